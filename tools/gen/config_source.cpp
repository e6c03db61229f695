// The configuration source (JSON) to C++ that builds the configuration record.
//
// The generated function starts from the record's defaults and assigns exactly the keys that the
// source sets, so that a key left out keeps the shell's default. Unknown keys and values of the
// wrong type stop the build with a message naming the key. Addresses are parsed when the function
// runs, while the application context is built.
#include "config_source.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "cpp_writer.h"

namespace virel::gen {
namespace {

// "${NAME}" in a text value is replaced by the build setting NAME; "$$" is a literal "$", so
// "$${NAME}" stays "${NAME}".
std::string substitute(const std::string& where, const std::string& text, const Defines& defines) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '$' || at + 1 == text.size()) {
      out += text[at];
    } else if (text[at + 1] == '$') {
      out += '$';
      ++at;
    } else if (text[at + 1] == '{') {
      const std::size_t close = text.find('}', at);
      if (close == std::string::npos) fail(where, "unterminated ${ in \"" + text + "\" (write $${ for a literal ${)");
      const std::string name = text.substr(at + 2, close - at - 2);
      const auto value = defines.find(name);
      if (value == defines.end()) {
        fail(where, "the build setting " + name + " is not defined (write $${ for a literal ${)");
      }
      out += value->second;
      at = close;
    } else {
      out += '$';
    }
  }
  return out;
}

class Emitter {
 public:
  explicit Emitter(const Defines& defines) : defines_(defines) {}

  std::string text(const std::string& where, const Json& value) {
    if (!value.is_string()) fail(where, "expected a text");
    return cpp_string(substitute(where, value.get<std::string>(), defines_));
  }
  std::string boolean(const std::string& where, const Json& value) {
    if (!value.is_boolean()) fail(where, "expected true or false");
    return value.get<bool>() ? "true" : "false";
  }
  std::string number(const std::string& where, const Json& value) {
    if (!value.is_number()) fail(where, "expected a number");
    const std::string written = value.dump();
    return written.find_first_of(".eE") == std::string::npos ? written + ".0" : written;
  }
  std::string u32(const std::string& where, const Json& value) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xffffffffu) fail(where, "expected an unsigned 32-bit number");
    return std::to_string(value.get<std::uint64_t>()) + "u";
  }
  std::string byte(const std::string& where, const Json& value) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) fail(where, "expected a number from 0 to 255");
    return std::to_string(value.get<std::uint64_t>());
  }
  std::string one_of(const std::string& where, const Json& value, const std::map<std::string, std::string>& choices) {
    if (value.is_string()) {
      if (auto found = choices.find(value.get<std::string>()); found != choices.end()) return found->second;
    }
    std::string list;
    for (const auto& [name, code] : choices) list += (list.empty() ? "" : ", ") + name;
    fail(where, "expected one of " + list);
  }
  std::string text_list(const std::string& where, const Json& value) {
    if (!value.is_array()) fail(where, "expected a list of texts");
    std::string out = "{";
    for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + text(where + "[" + std::to_string(i) + "]", value[i]);
    return out + "}";
  }
  std::string color(const std::string& where, const Json& value) {
    if (!value.is_array() || (value.size() != 3 && value.size() != 4)) fail(where, "expected [red, green, blue, alpha]");
    const std::string alpha = value.size() == 4 ? byte(where, value[3]) : "255";
    return "virel::Color{" + byte(where, value[0]) + ", " + byte(where, value[1]) + ", " + byte(where, value[2]) + ", " + alpha + "}";
  }

 private:
  const Defines& defines_;
};

// A key of an object: how its value becomes an assignment to `target`.
using Assign = std::function<std::string(Emitter&, const std::string& where, const Json& value)>;
struct Key {
  const char* name;
  Assign assign;
};

// A key that the record holds but this shell does not carry out: accepted only with the value that
// changes nothing (absent, for an optional key), refused otherwise, so that no setting is dropped.
Key unsupported(Key key, Json harmless = nullptr) {
  const std::string name = key.name;
  key.assign = [inner = key.assign, name, harmless](Emitter& e, const std::string& where, const Json& v) {
    if (v.is_null() && harmless.is_null()) return std::string();
    if (v != harmless) {
      fail(where, "this shell does not support \"" + name + "\"" +
                      (harmless.is_null() ? std::string() : " other than " + harmless.dump()));
    }
    return inner(e, where, v);
  };
  return key;
}

Assign set_text(std::string member) {
  return [member](Emitter& e, const std::string& where, const Json& v) { return member + " = " + e.text(where, v) + ";"; };
}
Assign set_bool(std::string member) {
  return [member](Emitter& e, const std::string& where, const Json& v) { return member + " = " + e.boolean(where, v) + ";"; };
}
Assign set_number(std::string member) {
  return [member](Emitter& e, const std::string& where, const Json& v) { return member + " = " + e.number(where, v) + ";"; };
}
Assign set_text_list(std::string member) {
  return [member](Emitter& e, const std::string& where, const Json& v) { return member + " = " + e.text_list(where, v) + ";"; };
}
Assign set_choice(std::string member, std::map<std::string, std::string> choices) {
  return [member, choices](Emitter& e, const std::string& where, const Json& v) {
    return member + " = " + e.one_of(where, v, choices) + ";";
  };
}

std::string emit_object(Emitter& e, const std::string& where, const Json& object, const std::vector<Key>& keys,
                        const std::string& indent) {
  if (!object.is_object()) fail(where, "expected an object");
  std::string out;
  for (const auto& [name, value] : object.items()) {
    const Key* key = nullptr;
    for (const Key& candidate : keys) {
      if (name == candidate.name) key = &candidate;
    }
    if (key == nullptr) fail(where, "unknown key \"" + name + "\"");
    // An assignment may be several statements, one per line; each gets the indentation.
    const std::string statements = key->assign(e, where + "." + name, value);
    std::size_t start = 0;
    while (start < statements.size()) {
      std::size_t end = statements.find('\n', start);
      if (end == std::string::npos) end = statements.size();
      if (end > start) out += indent + statements.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return out;
}

std::vector<Key> window_keys() {
  const std::string w = "window.";
  std::vector<Key> keys = {
      {"label", set_text(w + "label")},
      {"create", set_bool(w + "create")},
      {"url", [](Emitter& e, const std::string& where, const Json& v) {
         return "window.url = must(virel::WindowUrl::parse(" + e.text(where, v) + "));";
       }},
      {"title", set_text(w + "title")},
      {"width", set_number(w + "width")},
      {"height", set_number(w + "height")},
      {"minWidth", set_number(w + "min_width")},
      {"minHeight", set_number(w + "min_height")},
      {"center", set_bool(w + "center")},
      {"x", set_number(w + "x")},
      {"y", set_number(w + "y")},
      {"maxWidth", set_number(w + "max_width")},
      {"maxHeight", set_number(w + "max_height")},
      unsupported({"preventOverflow", [](Emitter& e, const std::string& where, const Json& v) {
         if (v.is_boolean()) return "window.prevent_overflow = virel::PreventOverflow{" + e.boolean(where, v) + "};";
         if (!v.is_object() || v.size() != 2 || !v.contains("width") || !v.contains("height")) {
           fail(where, "expected true, false or {\"width\": n, \"height\": n}");
         }
         return "window.prevent_overflow = virel::PreventOverflow{virel::Margin{" + e.u32(where, v["width"]) + ", " +
                e.u32(where, v["height"]) + "}};";
       }}),
      {"userAgent", set_text(w + "user_agent")},
      unsupported({"windowClassname", set_text(w + "window_classname")}),
      unsupported({"theme", set_choice(w + "theme", {{"light", "virel::Theme::light"}, {"dark", "virel::Theme::dark"}})}),
      unsupported({"titleBarStyle", set_choice(w + "title_bar_style", {{"visible", "virel::TitleBarStyle::visible"},
                                                           {"transparent", "virel::TitleBarStyle::transparent"},
                                                           {"overlay", "virel::TitleBarStyle::overlay"}})}, "visible"),
      unsupported({"trafficLightPosition", [](Emitter& e, const std::string& where, const Json& v) {
         if (!v.is_object() || !v.contains("x") || !v.contains("y") || v.size() != 2) fail(where, "expected {\"x\": n, \"y\": n}");
         return "window.traffic_light_position = virel::Position{" + e.number(where, v["x"]) + ", " + e.number(where, v["y"]) + "};";
       }}),
      unsupported({"tabbingIdentifier", set_text(w + "tabbing_identifier")}),
      unsupported({"additionalBrowserArgs", set_text(w + "additional_browser_args")}),
      unsupported({"windowEffects", [](Emitter& e, const std::string& where, const Json& v) {
         std::string out = "window.window_effects.emplace();\n";
         out += emit_object(e, where, v,
                            {{"effects", set_text_list("window.window_effects->effects")},
                             {"state", set_text("window.window_effects->state")},
                             {"radius", set_number("window.window_effects->radius")},
                             {"color", [](Emitter& e2, const std::string& at, const Json& c) {
                                return "window.window_effects->color = " + e2.color(at, c) + ";";
                              }}},
                            "");
         return out;
       }}),
      unsupported({"parent", set_text(w + "parent")}),
      {"proxyUrl", set_text(w + "proxy_url")},
      {"devtools", set_bool(w + "devtools")},
      {"backgroundColor", [](Emitter& e, const std::string& where, const Json& v) {
         return "window.background_color = " + e.color(where, v) + ";";
       }},
      unsupported({"backgroundThrottling", set_choice(w + "background_throttling",
                                          {{"disabled", "virel::BackgroundThrottling::disabled"},
                                           {"suspend", "virel::BackgroundThrottling::suspend"},
                                           {"throttle", "virel::BackgroundThrottling::throttle"}})}),
      {"dataDirectory", set_text(w + "data_directory")},
      unsupported({"dataStoreIdentifier", [](Emitter& e, const std::string& where, const Json& v) {
         if (!v.is_array() || v.size() != 16) fail(where, "expected a list of 16 bytes");
         std::string list;
         for (std::size_t i = 0; i < 16; ++i) list += (i ? ", " : "") + e.byte(where, v[i]);
         return "window.data_store_identifier = std::array<std::uint8_t, 16>{" + list + "};";
       }}),
      unsupported({"scrollBarStyle", set_choice(w + "scroll_bar_style", {{"default", "virel::ScrollBarStyle::standard"},
                                                             {"fluentOverlay", "virel::ScrollBarStyle::fluent_overlay"}})}, "default"),
      unsupported({"activityName", set_text(w + "activity_name")}),
      unsupported({"createdByActivityName", set_text(w + "created_by_activity_name")}),
      unsupported({"requestedBySceneIdentifier", set_text(w + "requested_by_scene_identifier")}),
  };
  // The third column: whether this shell carries the key out; a key it does not is accepted only
  // with its default value.
  struct Boolean {
    const char* name;
    const char* member;
    bool supported;
    bool default_value;
  };
  const Boolean booleans[] = {
      {"resizable", "resizable", true, true},
      {"maximizable", "maximizable", false, true},
      {"minimizable", "minimizable", false, true},
      {"closable", "closable", true, true},
      {"fullscreen", "fullscreen", true, false},
      {"maximized", "maximized", true, false},
      {"focus", "focus", true, true},
      {"focusable", "focusable", true, true},
      {"visible", "visible", true, true},
      {"decorations", "decorations", true, true},
      {"shadow", "shadow", false, true},
      {"transparent", "transparent", false, false},
      {"alwaysOnBottom", "always_on_bottom", true, false},
      {"alwaysOnTop", "always_on_top", true, false},
      {"visibleOnAllWorkspaces", "visible_on_all_workspaces", true, false},
      {"contentProtected", "content_protected", false, false},
      {"skipTaskbar", "skip_taskbar", true, false},
      {"dragDropEnabled", "drag_drop_enabled", true, true},
      {"noRedirectionBitmap", "no_redirection_bitmap", false, false},
      {"hiddenTitle", "hidden_title", false, false},
      {"acceptFirstMouse", "accept_first_mouse", false, false},
      {"incognito", "incognito", true, false},
      {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", false, false},
      {"browserExtensionsEnabled", "browser_extensions_enabled", false, false},
      {"useHttpsScheme", "use_https_scheme", true, false},
      {"javascriptDisabled", "javascript_disabled", true, false},
      {"allowLinkPreview", "allow_link_preview", true, true},
      {"disableInputAccessoryView", "disable_input_accessory_view", false, false},
      {"limitNavigationsToAppBoundDomains", "limit_navigations_to_app_bound_domains", false, false},
      {"generalAutofillEnabled", "general_autofill_enabled", true, true},
  };
  for (const Boolean& b : booleans) {
    const Key key{b.name, set_bool(w + b.member)};
    keys.push_back(b.supported ? key : unsupported(key, b.default_value));
  }
  return keys;
}

std::string emit_windows(Emitter& e, const std::string& where, const Json& windows) {
  if (!windows.is_array()) fail(where, "expected a list of window records");
  std::string out;
  const std::vector<Key> keys = window_keys();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    out += "{\n  virel::WindowRecord window;\n";
    out += emit_object(e, where + "[" + std::to_string(i) + "]", windows[i], keys, "  ");
    out += "  record.app.windows.push_back(std::move(window));\n}\n";
  }
  return out;
}

std::vector<Key> security_keys() {
  const std::string s = "record.app.security.";
  return {
      {"contentSecurityPolicy", set_text(s + "content_security_policy")},
      unsupported({"devContentSecurityPolicy", set_text(s + "dev_content_security_policy")}),
      {"responseHeaders", [](Emitter& e, const std::string& where, const Json& v) {
         if (!v.is_object()) fail(where, "expected an object of header names and values");
         std::string out;
         for (const auto& [name, value] : v.items()) {
           out += "record.app.security.response_headers.push_back({" + cpp_string(name) + ", " +
                  e.text(where + "." + name, value) + "});\n";
         }
         return out;
       }},
      unsupported({"freezePrototype", set_bool(s + "freeze_prototype")}, false),
      unsupported({"policyRewriteExemption", set_bool(s + "policy_rewrite_exemption")}, false),
      {"fileProtocol", [](Emitter& e, const std::string& where, const Json& v) {
         return emit_object(e, where, v,
                            {unsupported({"enabled", set_bool("record.app.security.file_protocol_enabled")}, false),
                             unsupported({"allowedPaths", set_text_list("record.app.security.file_protocol_allowed_paths")},
                                         Json::array())},
                            "");
       }},
      {"pattern", [](Emitter& e, const std::string& where, const Json& v) {
         // Pages send commands straight to the host; no isolation frame exists in this shell.
         if (v != "brownfield") fail(where, "only the \"brownfield\" pattern is supported");
         return "record.app.security.pattern = " + e.text(where, v) + ";";
       }},
      // The build resolves the capability files of the capabilities folder; an inline list would
      // be dropped, so it is refused.
      unsupported({"capabilities", set_text_list(s + "capabilities")}, Json::array()),
  };
}

std::vector<Key> app_keys() {
  return {
      {"windows", [](Emitter& e, const std::string& where, const Json& v) { return emit_windows(e, where, v); }},
      {"security", [](Emitter& e, const std::string& where, const Json& v) {
         return emit_object(e, where, v, security_keys(), "");
       }},
      unsupported({"trayIcon", [](Emitter& e, const std::string& where, const Json& v) {
         return "record.app.tray_icon.emplace();\n" +
                emit_object(e, where, v,
                            {{"id", set_text("record.app.tray_icon->id")},
                             {"iconPath", set_text("record.app.tray_icon->icon_path")},
                             {"tooltip", set_text("record.app.tray_icon->tooltip")}},
                            "");
       }}),
      unsupported({"globalScriptObject", set_bool("record.app.global_script_object")}, false),
  };
}

std::vector<Key> build_keys() {
  const std::string b = "record.build.";
  return {
      {"assetDirectory", set_text(b + "asset_directory")},
      unsupported({"devServerUrl", set_text(b + "dev_server_url")}),
      unsupported({"beforeDevCommand", set_text(b + "before_dev_command")}),
      unsupported({"beforeBuildCommand", set_text(b + "before_build_command")}),
      unsupported({"beforeBundleCommand", set_text(b + "before_bundle_command")}),
      unsupported({"features", set_text_list(b + "features")}, Json::array()),
      unsupported({"additionalWatchFolders", set_text_list(b + "additional_watch_folders")}, Json::array()),
  };
}

std::vector<Key> bundle_keys() {
  const std::string m = "record.bundle.web_engine_install_mode.";
  return {
      {"icons", set_text_list("record.bundle.icons")},
      {"webEngineInstallMode", [m](Emitter& e, const std::string& where, const Json& v) {
         return emit_object(
             e, where, v,
             {{"type", set_choice(m + "kind", {{"downloadBootstrapper", "virel::WebEngineInstallMode::Kind::download_bootstrapper"},
                                                {"embedBootstrapper", "virel::WebEngineInstallMode::Kind::embed_bootstrapper"},
                                                {"offlineInstaller", "virel::WebEngineInstallMode::Kind::offline_installer"},
                                                {"fixedRuntime", "virel::WebEngineInstallMode::Kind::fixed_runtime"},
                                                {"skip", "virel::WebEngineInstallMode::Kind::skip"}})},
              {"silent", set_bool(m + "silent")},
              {"path", set_text(m + "fixed_runtime_path")}},
             "");
       }},
  };
}

}  // namespace

ConfigSourceOutput compile_config_source(const Json& source, const Defines& defines) {
  Emitter e(defines);
  ConfigSourceOutput result;
  std::string body;
  const std::vector<Key> top = {
      {"$schema", set_text("record.schema")},
      {"productName", set_text("record.product_name")},
      {"version", set_text("record.version")},
      {"identifier", set_text("record.identifier")},
      {"mainBinaryName", set_text("record.main_binary_name")},
      {"package", [](Emitter& e2, const std::string& where, const Json& v) {
         // Checked here; the values reach the package information below.
         (void)emit_object(e2, where, v,
                           {{"authors", set_text("")}, {"description", set_text("")}, {"packageName", set_text("")}}, "");
         return std::string();
       }},
      {"app", [](Emitter& e2, const std::string& where, const Json& v) { return emit_object(e2, where, v, app_keys(), ""); }},
      {"build", [](Emitter& e2, const std::string& where, const Json& v) { return emit_object(e2, where, v, build_keys(), ""); }},
      {"bundle", [](Emitter& e2, const std::string& where, const Json& v) { return emit_object(e2, where, v, bundle_keys(), ""); }},
      unsupported({"plugins", [](Emitter&, const std::string& where, const Json& v) {
         if (!v.is_object()) fail(where, "expected an object of plugin settings");
         std::string out;
         for (const auto& [name, settings] : v.items()) {
           out += "record.plugins.emplace(" + cpp_string(name) + ", " + cpp_string(settings.dump()) + ");\n";
         }
         return out;
       }}, Json::object()),
  };
  body = emit_object(e, "configuration", source, top, "  ");
  if (!source.contains("identifier")) fail("configuration", "the identifier is required");

  auto text_or_empty = [&](const char* group, const char* key) -> std::string {
    const Json* object = group ? (source.contains(group) ? &source[group] : nullptr) : &source;
    if (object == nullptr || !object->contains(key)) return cpp_string("");
    return e.text(std::string("configuration.") + (group ? std::string(group) + "." : "") + key, (*object)[key]);
  };
  result.config_function = "virel::ConfigRecord config_record() {\n  virel::ConfigRecord record;\n" + body +
                           "  return record;\n}\n";
  result.package_initializer = "{" + text_or_empty(nullptr, "productName") + ", " + text_or_empty(nullptr, "version") +
                               ", " + text_or_empty("package", "authors") + ", " +
                               text_or_empty("package", "description") + ", " +
                               text_or_empty("package", "packageName") + "}";
  return result;
}

}  // namespace virel::gen
