// Resources that pages make (images, menus and their items), held for the web view that made them
// under a numeric id. A page reaches only its own: another web view's id is as unknown to it as an
// id never given. A web view whose page is gone loses all of them.
//
//   std::uint64_t rid = table.add("main", std::make_shared<ImageResource>(...));
//   auto image = table.get<ImageResource>("main", rid, "rid");   // Result<std::shared_ptr<...>>
//   table.drop_webview("main");
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace virel {

class Resource {
 public:
  virtual ~Resource() = default;
  virtual std::string_view kind() const = 0;  // "image", "menu", ... for errors
};

class ResourceTable {
 public:
  // A page may hold this many resources at once.
  static constexpr std::size_t kMaxPerWebview = 65536;

  // The new resource's id, or 0 when the web view holds kMaxPerWebview already.
  std::uint64_t add(std::string_view webview, std::shared_ptr<Resource> resource);
  // The resource `id` of this web view, as a T; the error names `field`.
  template <class T>
  Result<std::shared_ptr<T>> get(std::string_view webview, std::uint64_t id, std::string_view field,
                                 std::string_view what) const {
    std::shared_ptr<Resource> found = find(webview, id);
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed) return Error{"argument " + std::string(field) + " names no " + std::string(what) + " of this page"};
    return typed;
  }
  std::shared_ptr<Resource> find(std::string_view webview, std::uint64_t id) const;
  bool remove(std::string_view webview, std::uint64_t id);
  void drop_webview(std::string_view webview);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string webview;
    std::shared_ptr<Resource> resource;
  };
  std::map<std::uint64_t, Entry> entries_;
  std::map<std::string, std::size_t, std::less<>> counts_;
  std::uint64_t next_id_ = 1;
};

}  // namespace virel
