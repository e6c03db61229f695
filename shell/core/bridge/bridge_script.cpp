/*
 * Builds the JavaScript that links a page to the host: the bridge itself and the short scripts
 * that deliver events through it. In the template, invoke() sends a command with fetch; if that
 * fails or the answer is marked "lost", and the channel can post, viaChannel() repeats it as a
 * message and keeps its settling function in `sent` under the message's id until the answer
 * arrives. In the other direction, callback() stores a handler in `callbacks` under a number, and
 * the delivery scripts hand that number to deliver(). They do nothing in a window where the bridge
 * has not run.
 */
#include "core/bridge/bridge_script.h"

namespace virel {
namespace {

// Runs before any script of the page. Everything it calls is taken here, from the engine's own
// objects, and called with Reflect.apply, so that later replacements by the page have no effect.
// The key lives only in this closure: no object the page can reach holds it.
constexpr std::string_view kTemplate = R"JS((() => {
  "use strict";
  const W = window;
  const O = Object;
  if (O.prototype.hasOwnProperty.call(W, "__VIREL__")) return;
  const endpoint = "@ENDPOINT@";
  const key = "@KEY@";
  const apply = Reflect.apply;
  const create = O.create;
  const freeze = O.freeze;
  const defineProperty = O.defineProperty;
  const getter = (prototype, name) => O.getOwnPropertyDescriptor(prototype, name).get;
  const fetch = W.fetch;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const encodeComponent = encodeURIComponent;
  const P = Promise;
  const then = P.prototype.then;
  const responseOk = getter(Response.prototype, "ok");
  const responseHeaders = getter(Response.prototype, "headers");
  const responseText = Response.prototype.text;
  const responseBytes = Response.prototype.arrayBuffer;
  const headerGet = Headers.prototype.get;
  const U8 = Uint8Array;
  const typedArray = O.getPrototypeOf(U8.prototype);
  const viewBuffer = getter(typedArray, "buffer");
  const viewOffset = getter(typedArray, "byteOffset");
  const viewLength = getter(typedArray, "byteLength");
  const bufferLength = getter(ArrayBuffer.prototype, "byteLength");
  const isView = ArrayBuffer.isView;
  const u8Set = U8.prototype.set;
  const encoder = new TextEncoder();
  const encodeText = TextEncoder.prototype.encode;
  const M = Map;
  const mapGet = M.prototype.get;
  const mapSet = M.prototype.set;
  const mapDelete = M.prototype.delete;
  const callbacks = new M();
  let nextCallback = 1;

  // The engine's own message channel, where it has one (WebView2's chrome.webview): commands go
  // there when the request path fails. Its answers are taken only from the engine (isTrusted is
  // the event's own, unforgeable) and read with the getter taken here.
  let channel;
  try { channel = W.chrome && W.chrome.webview; } catch (error) {}
  const post = channel && channel.postMessage;
  const messageData = getter(MessageEvent.prototype, "data");
  const fromCharCode = String.fromCharCode;
  const charCodeAt = String.prototype.charCodeAt;
  const hasOwn = O.prototype.hasOwnProperty;
  const toBase64 = W.btoa;
  const fromBase64 = W.atob;
  const sent = new M();
  let nextMessage = 1;

  // The bytes of an ArrayBuffer or a typed array, as a view of their own memory.
  function bytesOf(value) {
    if (isView(value)) {
      try {
        return new U8(apply(viewBuffer, value, []), apply(viewOffset, value, []), apply(viewLength, value, []));
      } catch (error) {
        throw "the bytes must be an ArrayBuffer or a typed array";
      }
    }
    try {
      apply(bufferLength, value, []);
    } catch (error) {
      throw "the bytes must be an ArrayBuffer or a typed array";
    }
    return new U8(value);
  }

  function argumentsOf(command, args) {
    let json;
    try {
      json = apply(stringify, JSON, [args === undefined ? {} : args]);
    } catch (error) {
      throw "the arguments of " + command + " cannot be sent: " + error;
    }
    if (typeof json !== "string") throw "the arguments of " + command + " cannot be sent as JSON";
    return json;
  }

  function body(json, bytes) {
    if (bytes === undefined) return json;
    const raw = bytesOf(bytes);
    const text = apply(encodeText, encoder, [json]);
    const out = new U8(text.length + 1 + raw.length);
    apply(u8Set, out, [text, 0]);
    apply(u8Set, out, [raw, text.length + 1]);
    return out;
  }

  // The bytes as base64, read through no getter or setter that the page can replace: the chunks
  // are objects without a prototype.
  function base64(raw) {
    const length = apply(viewLength, raw, []);
    let text = "";
    for (let at = 0; at < length; at += 8192) {
      const chunk = create(null);
      chunk.length = length - at < 8192 ? length - at : 8192;
      for (let i = 0; i < chunk.length; ++i) chunk[i] = raw[at + i];
      text += apply(fromCharCode, null, chunk);
    }
    return apply(toBase64, W, [text]);
  }
  function unbase64(text) {
    const binary = apply(fromBase64, W, [text]);
    const out = new U8(binary.length);
    for (let at = 0; at < binary.length; ++at) out[at] = apply(charCodeAt, binary, [at]);
    return out;
  }

  // The command as a message to the host, answered by a message with the same id.
  function viaChannel(command, json, bytes, resolve, reject) {
    const id = nextMessage++;
    const message = create(null);
    message.virel = "invoke";
    message.id = id;
    message.path = encodeComponent(command);
    message.key = key;
    message.body = json;
    try {
      if (bytes !== undefined) message.bytes = base64(bytesOf(bytes));
    } catch (error) {
      return reject(error);
    }
    apply(mapSet, sent, [id, answer => {
      if (apply(hasOwn, answer, ["bytes"])) {
        if (answer.status >= 200 && answer.status < 300) return resolve(unbase64(answer.bytes));
        return reject("the host did not answer " + command);
      }
      let value = answer.body;
      try { value = apply(parse, JSON, [answer.body]); } catch (error) {}
      if (answer.status >= 200 && answer.status < 300) return resolve(value);
      reject(typeof value === "string" ? value : apply(stringify, JSON, [value]));
    }]);
    try {
      apply(post, channel, [apply(stringify, JSON, [message])]);
    } catch (error) {
      apply(mapDelete, sent, [id]);
      reject("the host did not answer " + command);
    }
  }
  if (typeof post === "function") {
    apply(EventTarget.prototype.addEventListener, channel, ["message", event => {
      if (event.isTrusted !== true) return;
      let answer;
      try { answer = apply(messageData, event, []); } catch (error) { return; }
      if (answer === null || typeof answer !== "object" || answer.virel !== "answer") return;
      const settle = apply(mapGet, sent, [answer.id]);
      if (settle === undefined) return;
      apply(mapDelete, sent, [answer.id]);
      settle(answer);
    }]);
  }

  function invoke(command, args, bytes) {
    return new P((resolve, reject) => {
      if (typeof command !== "string") return reject("the command name must be a string");
      const init = create(null);
      const headers = create(null);
      headers["@HEADER@"] = key;
      init.method = "POST";
      init.cache = "no-store";
      init.headers = headers;
      let json;
      try {
        json = argumentsOf(command, args);
        init.body = body(json, bytes);
      } catch (error) {
        return reject(error);
      }
      // A request that the engine fails (a preflight it does not pass), or that reached the host
      // without its Origin or body, goes again over the message channel, where there is one.
      const again = () => viaChannel(command, json, bytes, resolve, reject);
      const failed = () => typeof post === "function" ? again() : reject("the host did not answer " + command);
      const answered = response => {
        const ok = apply(responseOk, response, []);
        const received = apply(responseHeaders, response, []);
        if (typeof post === "function" && apply(headerGet, received, ["@TRANSPORT@"]) === "lost") return again();
        const type = apply(headerGet, received, ["content-type"]);
        if (ok && type === "application/octet-stream") {
          return apply(then, apply(responseBytes, response, []), [buffer => resolve(new U8(buffer)), failed]);
        }
        apply(then, apply(responseText, response, []), [text => {
          let value = text;
          try { value = apply(parse, JSON, [text]); } catch (error) {}
          if (ok) return resolve(value);
          reject(typeof value === "string" ? value : apply(stringify, JSON, [value]));
        }, failed]);
      };
      apply(then, apply(fetch, W, [endpoint + encodeComponent(command), init]), [answered, failed]);
    });
  }

  function callback(handler) {
    if (typeof handler !== "function") throw "a callback must be a function";
    const id = nextCallback++;
    apply(mapSet, callbacks, [id, handler]);
    return id;
  }
  function uncallback(id) { apply(mapDelete, callbacks, [id]); }
  function deliver(id, payload) {
    const handler = apply(mapGet, callbacks, [id]);
    if (handler !== undefined) handler(payload);
  }

  // Drag regions: a press on an element marked with @DRAG_ATTRIBUTE@ (or inside one) moves the
  // window, a double click toggles maximizing. The rules decide both commands like any other; the
  // element hears the outcome as a "virel-drag-region" event: {command, ok} or {command, error}.
  const addListener = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const closest = Element.prototype.closest;
  const CE = CustomEvent;
  const isElement = value => value instanceof Element;
  function region(event) {
    const target = event.target;
    if (!isElement(target)) return null;
    try { return apply(closest, target, ["[@DRAG_ATTRIBUTE@]"]); } catch (error) { return null; }
  }
  function drag(event, command) {
    const element = region(event);
    if (element === null || event.button !== 0) return;
    const tell = (key, value) => {
      const detail = create(null);
      detail.command = command;
      detail[key] = value;
      const init = create(null);
      init.detail = freeze(detail);
      try { apply(dispatch, element, [new CE("virel-drag-region", init)]); } catch (error) {}
    };
    apply(then, invoke(command, create(null)), [() => tell("ok", true), error => tell("error", error)]);
  }
  apply(addListener, W, ["mousedown", event => { if (event.detail <= 1) drag(event, "plugin:window|start_dragging"); }, true]);
  apply(addListener, W, ["dblclick", event => drag(event, "plugin:window|internal_toggle_maximize"), true]);

  defineProperty(W, "__VIREL__", {
    value: freeze({invoke, callback, uncallback, deliver}), enumerable: false, configurable: false, writable: false,
  });
})();
)JS";

// Fills in the first occurrence only, so a placeholder that stands in the template several times
// needs as many calls. A placeholder that is not found leaves the text unchanged and reports
// nothing, so a name misspelt on either side shows up only when the script runs. The value goes in
// as it is, without escaping.
void replace(std::string& text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

// The values land inside JavaScript string literals, so none may hold a double quote, a backslash
// or a line break. Running the result twice in one window is harmless: the template returns at
// once when `__VIREL__` exists, and the first endpoint and key stay in force. The request body it
// builds must match what the host splits: for the arguments {} and 4 raw bytes, body() allocates 2
// + 1 + 4 = 7 bytes, writes the text at 0 and the raw bytes at 3, and leaves the zero a new
// Uint8Array starts with at 2 as the separator.
std::string bridge_script(std::string_view endpoint, std::string_view key) {
  std::string script(kTemplate);
  // The template appends the encoded command directly to this, so it has to end with "/":
  // "plugin:app|version" is requested as the endpoint followed by "plugin%3Aapp%7Cversion".
  replace(script, "@ENDPOINT@", endpoint);
  // Both paths send this one constant: fetch in a header, the channel as the message's `key`
  // member.
  replace(script, "@KEY@", key);
  replace(script, "@HEADER@", kInvokeKeyHeader);
  // The template compares this header of an answer with "lost" before it looks at status or
  // content type, so a marked refusal is sent again and does not reach the page as an error,
  // provided the channel can post.
  replace(script, "@TRANSPORT@", kTransportHeader);
  replace(script, "@DRAG_ATTRIBUTE@", kDragRegionAttribute);
  // The second call is needed: the template names the attribute first in a JavaScript comment and
  // then in the selector given to closest(). With one call the selector would remain
  // "[@DRAG_ATTRIBUTE@]", which is not valid; closest() would throw, region() would return null,
  // and no press would move the window.
  replace(script, "@DRAG_ATTRIBUTE@", kDragRegionAttribute);
  return script;
}

// For handler 5 and the payload true the text is "window.__VIREL__ && window.__VIREL__.deliver(5,
// true);". The test in front keeps the script from throwing in a document without the bridge, and
// deliver() ignores a number that is no longer registered. There is no try around the call, so an
// exception from the callback leaves the script, unlike in event_fanout_script().
std::string event_delivery_script(std::uint64_t handler, const Json& payload) {
  // JSON text is a JavaScript literal; the object the page cannot replace is looked up afresh.
  return "window.__VIREL__ && window.__VIREL__.deliver(" + std::to_string(handler) + ", " + payload.serialize() +
         ");";
}

// Wraps all calls in one function whose parameters are deliver() as `d` and the payload as `p`.
// The callbacks run one after another in the order of `calls`, and all get the same payload
// object, so a change one of them makes to it is seen by those after it. With no calls the
// function body is empty and the script has no effect.
std::string event_fanout_script(std::string_view event, std::string_view source, std::string_view payload_json,
                                std::span<const EventListenerCall> calls) {
  // Serialising turns the name into a quoted and escaped literal, so a quote in it cannot end the
  // string early. It is done once here, as the text is the same for every listener.
  const std::string event_json = Json(std::string(event)).serialize();
  const std::string source_json = Json(std::string(source)).serialize();
  std::string script = "window.__VIREL__ && (function (d, p) {";
  // An estimate that spares regrowth while appending; the string still grows if it falls short.
  // With the event "tick", the source "main" and 3 listeners it adds 3 * (64 + 6 + 6) = 228 to the
  // other two sizes.
  script.reserve(script.size() + payload_json.size() + calls.size() * (64 + event_json.size() + source_json.size()));
  for (const EventListenerCall& call : calls) {
    // Each call has its own try, so that a throwing callback does not stop the loop's later calls.
    // `handler` selects the function in the page, while `listener` is only passed on as the
    // event's `id`; swapping them would call the wrong callback.
    script += "try { d(" + std::to_string(call.handler) + ", {\"event\":" + event_json +
              ",\"id\":" + std::to_string(call.listener) + ",\"payload\":p,\"source\":" + source_json +
              "}); } catch (e) {}";
  }
  // deliver() can be passed as a bare function because it uses no `this`. The arguments are
  // evaluated only after the `&&` test has passed, so the lookup cannot fail where the bridge is
  // absent.
  script += "})(window.__VIREL__.deliver, ";
  // Inserted unescaped as an argument, so it must be one complete JSON value that the caller has
  // already serialised.
  script += payload_json;
  script += ");";
  return script;
}

}  // namespace virel
