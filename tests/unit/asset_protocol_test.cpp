/*
 * Checks the whole response of AssetProtocol: the status, the header list in its exact order, and
 * the body. Each test builds an AssetFixture from key and text pairs, puts an AssetProvider over
 * the fixture's table and a protocol over that provider and the security settings, then sends
 * addresses through answer(). The table points at the compressed bytes the fixture holds, so the
 * fixture must outlive the provider, and stored bytes are damaged before the table is taken. One
 * list of path cases drives both the intact and the damaged table.
 */
#include "core/assets/asset_protocol.h"

#include <gtest/gtest.h>

#include "asset_fixture.h"
#include "core/assets/brotli_decoder.h"

namespace virel {
namespace {

using testing::AssetFixture;
using testing::bytes_of;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kStartOrigin = "https://virel.tarvelin.cn";
// U+FFFD, the replacement character, in UTF-8. It has to stand above kPathCases, which
// concatenates it while being initialised: within one source file, such objects are initialised in
// the order of their definitions.
const std::string kFffd = "\xEF\xBF\xBD";

std::string text_of(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

// The protocol gets an address that the request entry has parsed.
HttpResponse answer(const AssetProtocol& protocol, std::string_view url, std::string_view window_origin) {
  // An address that does not parse is a mistake in the test's own data, so it throws and fails the
  // test instead of being compared with a response.
  const Result<Url> parsed = Url::parse(url);
  if (!parsed) throw std::runtime_error("not an address: " + std::string(url));
  return protocol.respond(*parsed, window_origin);
}

// The page, and one asset under a nested key.
std::vector<std::pair<std::string, std::string>> small_site() {
  // The second key has no extension, so its name gives no hint of a type, and "/a/b/c" can show
  // that a longer path does not stop at a shorter key.
  return {{"/index.html", testing::splash_page()}, {"/a/b", "the asset a/b\n"}};
}

struct PathCase {
  std::string url;
  std::string path;        // P: what a not-found body names and the content type is derived from
  std::string served_key;  // the asset served when the table is intact
  std::string type;
};

// Request paths as the engine hands them over, after its own canonicalisation.
const std::vector<PathCase> kPathCases = {
    {"virel://localhost", "index.html", "/index.html", "text/html"},
    {"virel://localhost/", "index.html", "/index.html", "text/html"},
    {"virel://localhost/index.html", "index.html", "/index.html", "text/html"},
    {"virel://localhost/index.html/", "index.html", "/index.html", "text/html"},
    {"virel://localhost/%69ndex.html", "index.html", "/index.html", "text/html"},
    {"virel://localhost/index", "index", "/index.html", "text/html"},  // the ".html" candidate
    {"virel://localhost/index.html?x=1#top", "index.html", "/index.html", "text/html"},
    {"virel://localhost?x=/a/b", "index.html", "/index.html", "text/html"},
    {"virel://localhost#/a/b", "index.html", "/index.html", "text/html"},
    // Absent assets get the page, and the page's type: it is detected before the name is looked at.
    {"virel://localhost/app.js", "app.js", "/index.html", "text/html"},
    {"virel://localhost/styles/main.css", "styles/main.css", "/index.html", "text/html"},
    {"virel://localhost/a/b/c", "a/b/c", "/index.html", "text/html"},
    {"virel://localhost/a/../index.html", "a/../index.html", "/index.html", "text/html"},
    {"virel://localhost/a%5Cb", "a\\b", "/a/b", "text/html"},  // an escaped backslash separates too
    {"virel://localhost/a/b/", "a/b", "/a/b", "text/html"},
    {"virel://localhost//", "", "/index.html", "text/html"},  // one "/" each from the end and the start
    {"virel://localhost//app.js", "/app.js", "/index.html", "text/html"},
    {"virel://localhost/%zz%4/%", "%zz%4/%", "/index.html", "text/html"},  // invalid escapes stay as written
    {"virel://localhost/%FF%C3", kFffd + kFffd, "/index.html", "text/html"},
    {"virel://localhost/%E2%82x.css", kFffd + "x.css", "/index.html", "text/html"},
    {"virel://localhost/caf%C3%A9", "caf\xC3\xA9", "/index.html", "text/html"},
    {"http://virel.localhost/app.js", "app.js", "/index.html", "text/html"},  // the http-host form
};

// No path here is refused: a name without an asset still gets status 200 and the page.
TEST(AssetProtocol, ServesThePathEdgeCases) {
  AssetFixture fixture(small_site());
  const AssetProvider assets(fixture.table(), PolicyHashes{});
  const SecuritySettings security;
  const AssetProtocol protocol(assets, security);
  // "null" is how an opaque origin is written. It must come back in the header as given, like any
  // other origin.
  for (const std::string_view window_origin : {kStartOrigin, std::string_view("null")}) {
    for (const PathCase& c : kPathCases) {
      SCOPED_TRACE(c.url);
      const HttpResponse response = answer(protocol, c.url, window_origin);
      EXPECT_EQ(response.status, 200);
      // Comparing whole lists also catches an extra, missing or reordered header, which looking up
      // single names would not.
      EXPECT_EQ(response.headers, (Headers{{"access-control-allow-origin", std::string(window_origin)},
                                           {"content-type", c.type}}));
      // value() throws when the key has no decodable asset, so a mistyped `served_key` fails the
      // test rather than matching by accident.
      EXPECT_EQ(response.body, assets.get(c.served_key).value());
    }
  }
}

// Every stored asset is damaged, the page included. With the page intact, an absent name would
// fall back to it and be answered with 200.
TEST(AssetProtocol, ADamagedTableAnswersNotFoundForEveryPath) {
  const std::vector<std::uint8_t> good = testing::brotli_compress(testing::splash_page());
  std::vector<std::uint8_t> flipped = good;
  // Inverts bytes 0, 7, 14 and so on. Byte 0 is among them, so the damage begins in the stream
  // header.
  for (std::size_t i = 0; i < flipped.size(); i += 7) flipped[i] ^= 0xFF;
  const std::pair<const char*, std::vector<std::uint8_t>> damages[] = {
      {"truncated to half", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}},
      {"last byte cut off", {good.begin(), good.end() - 1}},
      {"bytes flipped", flipped},
      {"empty", {}},
  };
  for (const auto& [name, damaged] : damages) {
    SCOPED_TRACE(name);
    // Fatal on purpose: if the damaged stream still decoded, the expectations below would test
    // nothing.
    ASSERT_FALSE(decode_brotli(damaged)) << "the damage must make the stream undecodable";
    AssetFixture fixture(small_site());
    // Replaces the bytes before fixture.table() is called, because assigning to a vector can move
    // its buffer or change its length, and a table taken earlier would still describe the old one.
    for (std::vector<std::uint8_t>& stored : fixture.all_stored()) stored = damaged;
    const AssetProvider assets(fixture.table(), PolicyHashes{});
    const SecuritySettings security;
    const AssetProtocol protocol(assets, security);
    for (const PathCase& c : kPathCases) {
      SCOPED_TRACE(c.url);
      const HttpResponse response = answer(protocol, c.url, kStartOrigin);
      EXPECT_EQ(response.status, 500);
      // The order is the reverse of a successful response: here the content type comes before the
      // origin.
      EXPECT_EQ(response.headers, (Headers{{"content-type", "text/plain"},
                                           {"access-control-allow-origin", std::string(kStartOrigin)}}));
      // The body names the requested path, not the last key tried: "/app.js" gives "asset not
      // found: app.js", and "/%69ndex.html" gives the decoded "index.html".
      EXPECT_EQ(text_of(response.body), "asset not found: " + c.path);
    }
    // The same message once more as a literal, independent of the `path` column.
    EXPECT_EQ(text_of(answer(protocol, "virel://localhost/", kStartOrigin).body), "asset not found: index.html");
  }
}

// The rows cover both sources of a type and the order between them. "/styles/site" shows that the
// candidates do not include ".css": it gets the page, not the style sheet.
TEST(AssetProtocol, TypeOfOtherAssetsComesFromDetectionOrTheExtension) {
  // The PNG signature and the start of its first chunk, 8 bytes each. The explicit lengths matter
  // because the second literal begins with zero bytes, where a plain string constructor would stop
  // and leave it empty.
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string("\0\0\0\rIHDR", 8);
  AssetFixture fixture({{"/index.html", testing::splash_page()},
                        {"/styles/site.css", "body { margin: 0 }\n"},
                        {"/logo.png", png},
                        {"/icon.svg", "<!-- drawn by hand -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"},
                        {"/notes.txt", "<p>a note</p>\n"},
                        {"/docs/index.html", "<p>docs</p>\n"},
                        {"/broken.html", "<p>\xFF</p>\n"},
                        {"/raw.bin", "\xFF\xFE\xFD"}});
  const AssetProvider assets(fixture.table(), PolicyHashes{});
  const SecuritySettings security;
  const AssetProtocol protocol(assets, security);
  const struct {
    std::string_view path;
    std::string_view type;
    // An owning string, because the PNG body contains zero bytes that must take part in the
    // comparison.
    std::string body;
  } cases[] = {
      {"/styles/site.css", "text/css", "body { margin: 0 }\n"},
      {"/logo.png", "image/png", png},
      {"/icon.svg", "image/svg+xml", "<!-- drawn by hand -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"},
      {"/notes.txt", "text/html", "<p>a note</p>\n"},  // detected HTML wins over the extension
      {"/docs", "text/html", "<p>docs</p>\n"},         // the "/index.html" candidate
      {"/styles/site", "text/html", testing::splash_page()},
      {"/broken.html", "text/html", "<p>" + kFffd + "</p>\n"},  // pages are re-encoded as valid UTF-8
      {"/raw.bin", "application/octet-stream", "\xFF\xFE\xFD"},  // not a page: the bytes go out as stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResponse response = answer(protocol, "virel://localhost" + std::string(c.path), kStartOrigin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, (Headers{{"access-control-allow-origin", std::string(kStartOrigin)},
                                         {"content-type", std::string(c.type)}}));
    EXPECT_EQ(text_of(response.body), c.body);
  }
}

TEST(AssetProtocol, ConfiguredHeadersComeFirstAndThePolicyLast) {
  AssetFixture fixture({{"/index.html", testing::splash_page()}});
  const AssetProvider assets(fixture.table(), PolicyHashes{});
  SecuritySettings security;
  // Both the order and the letter case of these names must survive into the response.
  security.response_headers = {{"Cross-Origin-Opener-Policy", "same-origin"}, {"X-Frame-Options", "DENY"}};
  // A non-empty policy adds a fifth header. The tests that leave the settings at their defaults
  // expect none.
  security.content_security_policy = "default-src 'self'";
  const AssetProtocol protocol(assets, security);
  EXPECT_EQ(answer(protocol, "virel://localhost/", kStartOrigin).headers,
            (Headers{{"Cross-Origin-Opener-Policy", "same-origin"},
                     {"X-Frame-Options", "DENY"},
                     {"access-control-allow-origin", std::string(kStartOrigin)},
                     {"content-type", "text/html"},
                     {"content-security-policy", "default-src 'self'"}}));

  // Without its last byte the compressed page no longer decodes, which turns the same request into
  // the not-found answer. The table is then taken again so that its entry has the shorter length.
  fixture.stored("/index.html").pop_back();
  const AssetProvider damaged(fixture.table(), PolicyHashes{});
  // The not-found answer carries neither the configured headers nor the policy, although the
  // settings are unchanged.
  EXPECT_EQ(answer(AssetProtocol(damaged, security), "virel://localhost/", kStartOrigin).headers,
            (Headers{{"content-type", "text/plain"}, {"access-control-allow-origin", std::string(kStartOrigin)}}));
}

// Header names compare without regard to case: a configured header that the protocol sets itself
// gives one header, the protocol's value, never two.
TEST(AssetProtocol, AConfiguredHeaderOfTheProtocolsOwnNameGivesWay) {
  AssetFixture fixture({{"/index.html", testing::splash_page()}});
  const AssetProvider assets(fixture.table(), PolicyHashes{});
  SecuritySettings security;
  // Three of these names can clash with the protocol's own, each in a different letter case from
  // the one it writes. "X-Frame-Options" never clashes and shows that the rest keep their relative
  // order.
  security.response_headers = {{"Access-Control-Allow-Origin", "*"},
                               {"X-Frame-Options", "DENY"},
                               {"CONTENT-TYPE", "text/plain"},
                               {"Content-Security-Policy", "script-src 'none'"}};
  // No policy is set in the settings yet, so the protocol writes no such header itself and the
  // configured Content-Security-Policy stays, in its configured place.
  EXPECT_EQ(answer(AssetProtocol(assets, security), "virel://localhost/", kStartOrigin).headers,
            (Headers{{"X-Frame-Options", "DENY"},
                     {"Content-Security-Policy", "script-src 'none'"},
                     {"access-control-allow-origin", std::string(kStartOrigin)},
                     {"content-type", "text/html"}}));
  // Now the protocol has a policy of its own to write. The configured one disappears from the
  // second place, and the protocol's value comes last.
  security.content_security_policy = "default-src 'self'";
  EXPECT_EQ(answer(AssetProtocol(assets, security), "virel://localhost/", kStartOrigin).headers,
            (Headers{{"X-Frame-Options", "DENY"},
                     {"access-control-allow-origin", std::string(kStartOrigin)},
                     {"content-type", "text/html"},
                     {"content-security-policy", "default-src 'self'"}}));
}

// The page that ships: a plain UTF-8 splash that the protocol serves as HTML.
TEST(AssetProtocol, TheSplashPageIsServedAsHtml) {
  const std::string page = testing::splash_page();
  // Pins the exact length in bytes, so any edit to the page has to change this number too.
  EXPECT_EQ(page.size(), 510u);
  // The page must stand alone: no scripts, no linked or embedded resources, no forms. The "\r"
  // entry catches line endings converted to CRLF, which would also change the size.
  for (std::string_view forbidden : {"<script", "<link", "<img", "<form", "http-equiv", "\r"}) {
    EXPECT_EQ(page.find(forbidden), std::string::npos) << forbidden;
  }
  AssetFixture fixture({{"/index.html", page}});
  const AssetProvider assets(fixture.table(), PolicyHashes{});
  const SecuritySettings security;
  const HttpResponse response = answer(AssetProtocol(assets, security), "virel://localhost", kStartOrigin);
  EXPECT_EQ(response.body, bytes_of(page));  // valid UTF-8: unchanged by the re-encoding
  // With default settings no configured header comes first, so index 0 is the origin and index 1
  // the content type.
  EXPECT_EQ(response.headers[1], (std::pair<std::string, std::string>{"content-type", "text/html"}));
}

}  // namespace
}  // namespace virel
