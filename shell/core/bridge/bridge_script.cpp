#include "core/bridge/bridge_script.h"

namespace virel {
namespace {

// Runs before any script of the page, so the fetch it keeps is the engine's own. The page may read
// the key out of this function; it protects against requests that do not come through a page of
// this launch, not against the page itself, which the access rules judge by its origin.
constexpr std::string_view kTemplate = R"JS((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__VIREL__")) return;
  const endpoint = "@ENDPOINT@";
  const key = "@KEY@";
  const send = window.fetch.bind(window);
  async function invoke(command, args) {
    if (typeof command !== "string") throw "the command name must be a string";
    let body;
    try {
      body = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      throw "the arguments of " + command + " cannot be sent: " + error;
    }
    let response;
    try {
      response = await send(endpoint + encodeURIComponent(command), {
        method: "POST", body, cache: "no-store", headers: {"@HEADER@": key},
      });
    } catch (error) {
      throw "the host did not answer " + command;
    }
    const text = await response.text();
    let value = text;
    try { value = JSON.parse(text); } catch (error) {}
    if (response.ok) return value;
    throw typeof value === "string" ? value : JSON.stringify(value);
  }
  Object.defineProperty(window, "__VIREL__", {
    value: Object.freeze({invoke}), enumerable: false, configurable: false, writable: false,
  });
})();
)JS";

void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string bridge_script(std::string_view endpoint, std::string_view key) {
  std::string script(kTemplate);
  replace(script, "@ENDPOINT@", endpoint);
  replace(script, "@KEY@", key);
  replace(script, "@HEADER@", kInvokeKeyHeader);
  return script;
}

}  // namespace virel
