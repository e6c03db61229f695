// The asset protocol from an arbitrary request URL and window origin, over two small tables: one
// whose splash page decodes, and one whose splash page is damaged, so that both answers occur.
//
// Input: one byte choosing the table (its lowest bit), the window origin up to a newline, then the
// request URL.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "asset_fixture.h"  // tests/unit: tables built in memory with the build's encoder settings
#include "core/assets/asset_path.h"
#include "core/assets/asset_protocol.h"
#include "core/base/text.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

// Every asset has content, so a found asset always gives a body.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"/index.html", virel::testing::splash_page()},
    {"/app.js", "console.log('virel');\n"},
    {"/docs/index.html", "<!doctype html><p>docs</p>\n"},
    {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"},
    {"/latin1.html", "<p>caf\xE9 \xFF</p>\n"},  // not UTF-8: served with replacements
    {"/broken.css", "body { color: red }\n"},   // its stream is damaged below
};

struct ServedTable {
  virel::testing::AssetFixture fixture;
  virel::AssetTable table;
  virel::AssetProvider assets;
  std::vector<std::vector<std::uint8_t>> bodies;  // each asset that decodes, as it is served

  explicit ServedTable(bool damage_splash_page)
      : fixture(kFiles), table(damaged(fixture, damage_splash_page)), assets(table, virel::PolicyHashes{}) {
    for (const auto& [key, content] : kFiles) {
      if (!assets.get(key)) continue;
      // Pages go out as UTF-8, with replacements; other assets as stored.
      const std::string served = key.ends_with(".html") ? virel::utf8_lossy(content) : content;
      bodies.emplace_back(served.begin(), served.end());
    }
  }

  static virel::AssetTable damaged(virel::testing::AssetFixture& fixture, bool damage_splash_page) {
    fixture.stored("/broken.css").pop_back();
    if (damage_splash_page) fixture.stored("/index.html").pop_back();
    return fixture.table();
  }
};

const virel::SecuritySettings& security() {
  static const virel::SecuritySettings settings = [] {
    virel::SecuritySettings s;
    s.response_headers = {{"x-frame-options", "DENY"}};
    s.content_security_policy = "default-src 'self'";
    return s;
  }();
  return settings;
}

std::vector<std::string_view> values_of(const virel::HttpResponse& response, std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [header, value] : response.headers) {
    if (header == name) values.push_back(value);
  }
  return values;
}

void check_not_found(const virel::HttpResponse& response, const virel::AssetProvider& assets) {
  expect(values_of(response, "content-type") == std::vector<std::string_view>{"text/plain"}, "a 500 is text/plain");
  expect(response.headers.size() == 2, "a 500 carries only its type and the origin");
  const std::string_view body(reinterpret_cast<const char*>(response.body.data()), response.body.size());
  constexpr std::string_view kPrefix = "asset not found: ";
  expect(body.starts_with(kPrefix), "a 500 names the page path it looked for");
  const std::string page(body.substr(kPrefix.size()));
  expect(virel::fuzz::is_valid_utf8(page), "the page path of a 500 is valid UTF-8");
  for (const std::string& candidate : {page, page + ".html", page + "/index.html", std::string("index.html")}) {
    expect(!assets.get(virel::asset_key(candidate)), "a 500 only when every candidate is absent");
  }
}

void check_found(const virel::HttpResponse& response, const ServedTable& served) {
  expect(!response.body.empty(), "a 200 carries a body");
  expect(std::find(served.bodies.begin(), served.bodies.end(), response.body) != served.bodies.end(),
         "a 200 carries exactly one asset as it is served (a page as valid UTF-8)");
  const std::vector<std::string_view> types = values_of(response, "content-type");
  expect(types.size() == 1 && !types[0].empty(), "a 200 carries one content type");
  expect(values_of(response, "x-frame-options").size() == 1, "a 200 carries the configured headers");
  expect(values_of(response, "content-security-policy").size() == 1, "a 200 carries the configured policy");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ServedTable intact(false);
  static const ServedTable damaged(true);
  virel::fuzz::FuzzFields fields(data, size);
  const ServedTable& served = (fields.byte() & 1) == 0 ? intact : damaged;
  const std::string_view window_origin = fields.line();
  const std::string_view url = fields.rest();

  // The request entry hands over only addresses it has parsed.
  const virel::Result<virel::Url> parsed = virel::Url::parse(url);
  if (!parsed) return 0;
  const virel::AssetProtocol protocol(served.assets, security());
  const virel::HttpResponse response = protocol.respond(*parsed, window_origin);

  expect(values_of(response, "access-control-allow-origin") == std::vector<std::string_view>{window_origin},
         "every answer names exactly the window origin");
  if (response.status == 200) {
    check_found(response, served);
  } else {
    expect(response.status == 500, "the status is 200 or 500");
    expect(&served == &damaged, "the intact table always finds its splash page");
    check_not_found(response, served.assets);
  }
  return 0;
}
