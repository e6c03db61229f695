// From the path of a request for the asset origin to the key of an asset.
//
// The engine hands over the path still percent-encoded. It is decoded byte-wise (RFC 3986), the
// bytes are read as UTF-8 with every invalid sequence replaced, and the result is split into
// components under Windows path rules, so that a key means the same on every platform the client
// runs on: "/" and "\" both separate, and ".." is kept, never resolved, so it can only miss.
//
//   decode_request_path("/a%5Cb")   == "/a\\b"
//   asset_key("/a\\b")               == "/a/b"
//   asset_key("a/../index.html")     == "/a/../index.html"
#pragma once

#include <string>
#include <string_view>

namespace virel {

// Percent-decoding followed by utf8_lossy. Only "%" followed by two hex digits decodes; any other
// "%" stays as written.
std::string decode_request_path(std::string_view escaped);


// "/" + the path's components joined by "/": empty and "." components dropped, ".." kept, a leading
// drive ("C:") or share ("\\server\share") prefix kept as the first component, a share's separators
// written "\". No trailing "/"; "/" alone when there are no components. A key is its own key: a
// share prefix after one leading separator, as a key holds it, still counts as the prefix.
std::string asset_key(std::string_view path);

}  // namespace virel
