/*
 * Checks which origin a window gets from the page it starts on and the form in which the app's
 * assets are served. Each start text goes through WindowUrl::parse, and window_origin combines the
 * result with the row's asset origin. An http or https page keeps its own host and any non-default
 * port, data: gives "null", and other schemes and local paths take the asset form.
 */
#include "core/assets/window_origin.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(WindowOrigin, FromTheStartPage) {
  const AssetOrigin custom{AssetOriginForm::custom_scheme, "virel"};
  const AssetOrigin http_host{AssetOriginForm::http_host, "virel"};
  // A copy, so the two host forms differ in the https flag alone.
  AssetOrigin https_host = http_host;
  https_host.https = true;
  const struct {
    const char* start;
    // A reference: the origins above must outlive the table.
    const AssetOrigin& assets;
    const char* origin;
  } cases[] = {
      {"data:text/html,<p>hi</p>", custom, "null"},
      {"DATA:text/plain,hi", http_host, "null"},
      {"https://virel.tarvelin.cn/index.html", custom, "https://virel.tarvelin.cn"},
      {"https://virel.tarvelin.cn:443/index.html", custom, "https://virel.tarvelin.cn"},  // the default port
      {"https://virel.tarvelin.cn:8443/index.html", custom, "https://virel.tarvelin.cn:8443"},
      {"http://127.0.0.1:8080/x", http_host, "http://127.0.0.1:8080"},
      {"http://example.com:80/", http_host, "http://example.com"},
      {"HTTPS://Virel.Tarvelin.CN/", custom, "https://virel.tarvelin.cn"},
      {"myapp://anything/page.html", custom, "myapp://localhost"},  // the asset form, for that scheme
      {"myapp://anything/page.html", http_host, "http://myapp.localhost"},
      {"MyApp://anything/", https_host, "https://myapp.localhost"},
      {"index.html", custom, "virel://localhost"},  // a local path: the asset origin itself
      {"sub/page.html", http_host, "http://virel.localhost"},
  };
  for (const auto& c : cases) {
    Result<WindowUrl> start = WindowUrl::parse(c.start);
    ASSERT_TRUE(start) << c.start;
    EXPECT_EQ(window_origin(*start, c.assets), c.origin) << c.start;
  }
}

}  // namespace
}  // namespace virel
