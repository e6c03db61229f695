// The configuration record: the compiled-in settings with which an application hands itself to the
// window shell, and the package information beside it.
//
// Every member carries the shell's default, so a record built from an empty source is the shell's
// default application. The build generates a function that starts from these defaults and assigns
// only what the application's configuration source sets (see tools/). The record is built once on the
// context-builder thread and only read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/semver.h"
#include "core/base/url.h"

namespace virel {

// The page a window opens.
struct WindowUrl {
  enum class Kind {
    app,       // a path inside the local assets, such as "index.html"
    external,  // an absolute http or https address
    custom,    // an absolute address of any other scheme
  };
  Kind kind = Kind::app;
  std::string text = "index.html";  // as written: the local path, or the absolute address
  Url url;                          // the parsed address, for Kind::external and Kind::custom

  // Text that begins with a scheme must parse as an absolute address; anything else is a local path.
  static Result<WindowUrl> parse(std::string_view text);
};

struct Margin {
  std::uint32_t horizontal = 0;
  std::uint32_t vertical = 0;
};
using PreventOverflow = std::variant<bool, Margin>;

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };
enum class ScrollBarStyle { standard, fluent_overlay };

struct Position {
  double x = 0;
  double y = 0;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
};

// One entry of the window list. Key names in comments are the configuration source's.
struct WindowRecord {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::string title = "Virel";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;   // minWidth
  std::optional<double> min_height;  // minHeight
  bool center = false;

  std::optional<double> x;  // used only when both x and y are given
  std::optional<double> y;
  std::optional<double> max_width;   // maxWidth
  std::optional<double> max_height;  // maxHeight
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_bottom = false;          // alwaysOnBottom
  bool always_on_top = false;             // alwaysOnTop
  bool visible_on_all_workspaces = false; // visibleOnAllWorkspaces
  bool content_protected = false;         // contentProtected
  bool skip_taskbar = false;              // skipTaskbar
  std::optional<std::string> user_agent;  // userAgent
  bool drag_drop_enabled = true;          // dragDropEnabled
  std::optional<std::string> window_classname;  // windowClassname
  bool no_redirection_bitmap = false;     // noRedirectionBitmap
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;  // titleBarStyle
  std::optional<Position> traffic_light_position;          // trafficLightPosition
  bool hidden_title = false;                               // hiddenTitle
  bool accept_first_mouse = false;                         // acceptFirstMouse
  std::optional<std::string> tabbing_identifier;           // tabbingIdentifier
  std::optional<std::string> additional_browser_args;      // additionalBrowserArgs
  std::optional<WindowEffects> window_effects;             // windowEffects
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;                    // proxyUrl
  bool zoom_hotkeys_enabled = false;                       // zoomHotkeysEnabled
  bool browser_extensions_enabled = false;                 // browserExtensionsEnabled
  bool use_https_scheme = false;                           // useHttpsScheme
  std::optional<bool> devtools;
  std::optional<Color> background_color;                   // backgroundColor
  std::optional<BackgroundThrottling> background_throttling;  // backgroundThrottling
  bool javascript_disabled = false;                        // javascriptDisabled
  bool allow_link_preview = true;                          // allowLinkPreview
  bool disable_input_accessory_view = false;               // disableInputAccessoryView
  std::optional<std::string> data_directory;               // dataDirectory
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;  // dataStoreIdentifier
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;         // scrollBarStyle
  bool limit_navigations_to_app_bound_domains = false;     // limitNavigationsToAppBoundDomains
  std::optional<std::string> activity_name;                // activityName
  std::optional<std::string> created_by_activity_name;     // createdByActivityName
  std::optional<std::string> requested_by_scene_identifier;  // requestedBySceneIdentifier
  bool general_autofill_enabled = true;                    // generalAutofillEnabled
};

struct ResponseHeader {
  std::string name;
  std::string value;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;      // contentSecurityPolicy
  std::optional<std::string> dev_content_security_policy;  // devContentSecurityPolicy
  std::vector<ResponseHeader> response_headers;            // responseHeaders, in order
  bool freeze_prototype = false;                           // freezePrototype
  bool policy_rewrite_exemption = false;                   // policyRewriteExemption
  bool file_protocol_enabled = false;                      // fileProtocol.enabled
  std::vector<std::string> file_protocol_allowed_paths;    // fileProtocol.allowedPaths
  std::string pattern = "brownfield";
  std::vector<std::string> capabilities;                   // inline capability list
};

struct TrayIconSettings {
  std::optional<std::string> id;
  std::string icon_path;
  std::optional<std::string> tooltip;
};

struct ApplicationSettings {
  std::vector<WindowRecord> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> tray_icon;  // trayIcon
  // globalScriptObject: a second, global host-interface object beside the bridge. The bridge
  // (window.__VIREL__) is injected into every frame whatever this says; the build refuses true.
  bool global_script_object = false;
};

struct BuildSettings {
  std::optional<std::string> asset_directory;  // assetDirectory, relative to the configuration source
  std::optional<std::string> dev_server_url;  // devServerUrl
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::vector<std::string> features;
  std::vector<std::string> additional_watch_folders;
};

// How the installer provides the web engine. Only a fixed runtime, shipped beside the executable,
// matters at run time (see fixed_runtime.h).
struct WebEngineInstallMode {
  enum class Kind { download_bootstrapper, embed_bootstrapper, offline_installer, fixed_runtime, skip };
  Kind kind = Kind::download_bootstrapper;
  bool silent = true;
  std::string fixed_runtime_path;  // for Kind::fixed_runtime
};

struct BundleSettings {
  std::vector<std::string> icons;  // relative to the configuration source
  WebEngineInstallMode web_engine_install_mode;  // webEngineInstallMode
};

struct ConfigRecord {
  std::optional<std::string> product_name;  // productName
  std::optional<std::string> version;
  std::string identifier;
  std::optional<std::string> main_binary_name;  // mainBinaryName
  std::optional<std::string> schema;            // $schema
  ApplicationSettings app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, std::string> plugins;  // plugin name -> settings as JSON text
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

}  // namespace virel
