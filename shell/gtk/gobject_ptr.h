// Owning handles for GLib and GTK objects, so that every reference is released on every path.
//
//   GObjectPtr<WebKitWebContext> context{webkit_web_context_new()};   // unref'd when it goes
//   GErrorPtr error;  g_file_get_contents(path, &contents, &len, error.out());
#pragma once

#include <glib-object.h>

#include <memory>

namespace virel::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

class GErrorPtr {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }
  ~GErrorPtr() {
    if (raw_) g_error_free(raw_);
  }

 private:
  GError* raw_ = nullptr;
};

}  // namespace virel::gtk
