// The bridge script's second transport in the real engine: a web view with the bridge (made by the
// core's bridge_script(), its endpoint an address that refuses every connection, so that every
// request fails) and, before it, a message channel of the kind the Windows engine gives its pages
// (window.chrome.webview: postMessage to the host, trusted "message" events back). Here the channel
// is a MessagePort, whose events the engine dispatches as trusted ones, and the host is a script
// kept out of the page's reach. The page then runs its commands, also after replacing the globals
// and prototypes the bridge uses and forging an answer, and the probe prints what it saw as one
// line of JSON.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "core/bridge/bridge_script.h"

namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// The host: reads each message as the Windows host does and answers on the other port, after a
// moment, so that a forged answer can come first.
constexpr const char* kChannel = R"JS((() => {
  const channel = new MessageChannel();
  const host = channel.port2;
  const seen = [];
  const parse = JSON.parse, stringify = JSON.stringify, later = setTimeout, apply = Reflect.apply;
  const own = Object.prototype.hasOwnProperty;
  channel.port1.postMessage = text => {
    const message = parse(text);
    seen.push(message);
    let answer = {virel: "answer", id: message.id, status: 200, type: "application/json", body: "\"1.0.0\""};
    if (message.path === "plugin%3Awindow%7Cset_title") {
      answer = {virel: "answer", id: message.id, status: 400, type: "application/json",
                body: "\"Command plugin:window|set_title not allowed by ACL\""};
    } else if (apply(own, message, ["bytes"])) {
      answer = {virel: "answer", id: message.id, status: 200, type: "application/octet-stream", bytes: "AP8="};
    }
    later(() => host.postMessage(answer), 50);
  };
  channel.port1.start();
  window.chrome = {webview: channel.port1};
  Object.defineProperty(window, "__SEEN__", {value: () => stringify(seen)});
})();)JS";

constexpr const char* kPage = R"HTML(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const out = {};
  const run = async (name, call) => {
    try { out[name] = {ok: await call()}; } catch (error) { out[name] = {error: String(error)}; }
  };
  await run("version", () => window.__VIREL__.invoke("plugin:app|version", {a: 1}));
  await run("refused", () => window.__VIREL__.invoke("plugin:window|set_title", {title: "x"}));
  await run("bytes", async () => Array.from(await window.__VIREL__.invoke("plugin:image|new", {}, new Uint8Array([0, 1, 2, 255]))));
  // A page that replaces what the bridge uses, then forges the answer to the next command.
  const seen = window.__SEEN__;
  const report = window.webkit.messageHandlers.report;
  const post = report.postMessage.bind(report);
  const realStringify = JSON.stringify, realParse = JSON.parse;
  JSON.stringify = () => "{\"virel\":\"invoke\",\"id\":99,\"path\":\"evil\",\"key\":\"\",\"body\":\"{}\"}";
  JSON.parse = () => ({virel: "answer", id: 4, status: 200, body: "\"from the page\""});
  window.chrome.webview.postMessage = () => { throw "replaced"; };
  Object.defineProperty(MessageEvent.prototype, "data", {get() { return {virel: "answer", id: 4, status: 200, body: "\"getter\""}; }});
  Object.defineProperty(Object.prototype, "bytes", {get() { return "AAAA"; }, configurable: true});
  Map.prototype.get = () => undefined;
  String.fromCharCode = () => "x";
  window.fetch = () => Promise.resolve(new Response("\"fetched\""));
  const forged = new MessageEvent("message", {data: {virel: "answer", id: 4, status: 200, type: "application/json", body: "\"forged\""}});
  const pending = window.__VIREL__.invoke("plugin:app|version", {b: 2});
  // The forged answer comes once the host has the message and before the host answers.
  while (realParse(seen()).length < 4) await new Promise(resolve => setTimeout(resolve, 5));
  window.chrome.webview.dispatchEvent(forged);
  try { out.hostile = {ok: await pending}; } catch (error) { out.hostile = {error: String(error)}; }
  delete Object.prototype.bytes;
  out.seen = seen();
  post(realStringify(out));
})();
</script>)HTML";

void reported(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  std::printf("%s\n", text);
  g_free(text);
  gtk_main_quit();
}

gboolean give_up(gpointer) {
  std::printf("no report within 30 s\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::report", G_CALLBACK(reported), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "report");
  for (const std::string& source : {std::string(kChannel), virel::bridge_script("http://127.0.0.1:9/", kKey)}) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://127.0.0.1:8/");
  g_timeout_add_seconds(30, give_up, nullptr);
  gtk_main();
  return 0;
}
