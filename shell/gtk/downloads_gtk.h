// A web view's downloads on Linux: WebKitGTK's download, navigation and context-menu signals read
// into the window's download machine (core/policy/window_downloads.h), and the strip it shows,
// a bar below the web view that takes its own room.
//
// WebKitGTK 2.50 writes a download into "<destination>.wkdownload" and renames that onto the
// destination when complete (as its file calls show: both are opened as GLib replaces a file,
// which writes through a link found at the name, the intermediate one keeping a backup of what it
// replaces as "<destination>.wkdownload~"; the rename replaces the destination). The destination is
// the core's claimed, empty "<name>.part", which the download may therefore overwrite; the engine's
// two names are claimed with it, so that no link can stand at any of them, and the backup of the
// empty claim goes when the download ends.
//
//   auto strip = std::make_unique<DownloadStrip>(web_view);
//   gtk_container_add(GTK_CONTAINER(window), strip->page());   // before the window is realized
//   connect_downloads(web_view, platform);
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/policy/window_primitives.h"

namespace virel::gtk {

class GtkPlatform;

// The web view's names beside the destination it is given: the file it writes into, and the
// backup of what stood there.
inline constexpr const char* kEngineSuffixes[] = {".wkdownload", ".wkdownload~"};

// The strip below a web view: a vertical box holds both, and the web view gives the strip its
// height while it shows. By keyboard: it takes the focus when it asks, Tab and Shift+Tab go round
// its buttons, Escape answers, and the focus goes back to the page once it asks no more.
class DownloadStrip {
 public:
  explicit DownloadStrip(WebKitWebView* web_view);
  ~DownloadStrip();
  DownloadStrip(const DownloadStrip&) = delete;
  DownloadStrip& operator=(const DownloadStrip&) = delete;

  // The box of the web view and the strip, for the window; GTK owns it once added.
  GtkWidget* page() const { return box_; }
  void show(const Strip& strip, StripAnswered answered);
  void hide();

 private:
  static void on_destroy(GtkWidget* bar, gpointer self);
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);
  static gboolean on_key(GtkWidget* bar, GdkEventKey* event, gpointer self);
  void answer(std::optional<std::size_t> button);
  bool holds_focus() const;
  void focus_page() const;

  WebKitWebView* web_view_;
  GtkWidget* box_ = nullptr;
  GtkWidget* bar_ = nullptr;
  GtkWidget* label_ = nullptr;
  std::vector<GtkWidget*> buttons_;
  std::vector<std::string> labels_;
  std::string text_;
  StripAnswered answered_;
  bool asks_ = false;
};

// Reads the web view's downloads into its window's machine.
void connect_downloads(WebKitWebView* web_view, GtkPlatform& platform);

}  // namespace virel::gtk
