// The engine's web-resource requests for our two hosts, and the pages' web messages, translated:
// each goes to the window's one request entry in the core (request_entry.h), which answers the
// asset origin (http://virel.localhost), the command endpoint (http://virel-ipc.localhost), and
// refuses the rest of our hosts; this file only reads the engine's request and writes its response.
#pragma once

#include <functional>
#include <string>

#include "core/window/shell.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

// Answers `args` if its request is one of ours; leaves every other request to the engine.
void answer_web_resource_request(ShellWindow& window, const ComPtr<ICoreWebView2Environment>& environment,
                                 ICoreWebView2WebResourceRequestedEventArgs* args);

// A web message of the page (the web view's or a frame's WebMessageReceived): a command message is
// answered through `post` (the sender's PostWebMessageAsJson), now or later; others get nothing.
void answer_web_message(ShellWindow& window, ICoreWebView2WebMessageReceivedEventArgs* args,
                        std::function<void(const std::wstring& json)> post);

// The engine's response object for `response`: the body in a memory stream, the headers in order.
Result<ComPtr<ICoreWebView2WebResourceResponse>> make_response(ICoreWebView2Environment* environment,
                                                               const HttpResponse& response);

}  // namespace virel::win32
