// The Linux window shell: GTK 3 windows, each with one WebKitGTK web view.
//
// build_and_run (core/startup/platform.h) makes an Application, builds it (GTK, the per-launch key, the
// bridge script, the plugins), delivers the ready event (windows, then the setup hook) and runs the
// GTK main loop until the last window is destroyed. Everything here runs on the main thread: the
// engine calls the scheme handlers there too.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/window/app.h"
#include "core/assets/asset_protocol.h"
#include "core/startup/builder.h"
#include "core/bridge/command_request.h"
#include "core/access/page_origin.h"
#include "gtk/gobject_ptr.h"
#include "plugins/builtin_plugins.h"

namespace virel::gtk {

class ShellWindow;

class Application final : public App {
 public:
  Application(Builder builder, ApplicationContext context);
  ~Application() override;

  Result<void> build();
  Result<void> ready();
  int run();

  Window* find_window(std::string_view label) override;
  std::vector<Window*> windows() override;
  const ApplicationContext& context() const override { return context_; }

  // What the scheme handlers and windows need.
  ShellWindow* window_for(WebKitWebView* web_view) const;
  const AssetOrigin& asset_origin() const { return asset_origin_; }
  const AssetProtocol& asset_protocol() const { return asset_protocol_; }
  const LocalOrigins& local_origins() const { return local_origins_; }
  const AccessAuthority& access() const { return context_.access; }
  const InvokeKey& invoke_key() const { return *invoke_key_; }
  std::span<Plugin* const> plugins() const { return plugins_.list(); }
  WebKitUserContentManager* user_content() const { return user_content_.get(); }
  GdkPixbuf* default_icon() const { return default_icon_.get(); }

  void window_destroyed(ShellWindow* window);

 private:
  Result<WebKitWebContext*> web_context_for(const WindowRecord& record);

  Builder builder_;
  ApplicationContext context_;
  AssetOrigin asset_origin_;
  AssetProtocol asset_protocol_;
  LocalOrigins local_origins_;
  BuiltinPlugins plugins_;
  std::optional<InvokeKey> invoke_key_;
  GObjectPtr<WebKitUserContentManager> user_content_;
  GObjectPtr<GdkPixbuf> default_icon_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> web_contexts_;  // by data folder
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  bool quitting_ = false;
};

}  // namespace virel::gtk
