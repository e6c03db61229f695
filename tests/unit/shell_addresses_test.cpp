/*
 * Checks how ShellAddresses recognises the application's own addresses and builds the ones its
 * windows start from. Each object is made from a configuration and an origin form, which decides
 * whether assets and commands live under custom schemes or under http hosts ending in
 * ".localhost". The same object then judges parsed addresses and gives the command endpoint, start
 * address and origin of a window, so the tests cover both directions in both forms.
 */
#include "core/window/shell_addresses.h"

#include <gtest/gtest.h>

#include <string>

namespace virel {
namespace {

// The one string holds either a server address or a folder path, and the tests pass both kinds to
// show that they are treated differently.
ConfigRecord record_with_base(std::optional<std::string> asset_directory) {
  ConfigRecord config;
  config.build.asset_directory = std::move(asset_directory);
  return config;
}

// The parse result is dereferenced unchecked, so callers must pass text that WindowUrl accepts: a
// path such as "index.html" or a full address.
WindowRecord window(const char* url, bool https = false) {
  WindowRecord record;
  record.url = *WindowUrl::parse(url);
  record.use_https_scheme = https;
  return record;
}

// One rule decides whether an address is ours, for assets, commands and page origins alike: the
// same scheme, host and port byte for byte, and no user information.
TEST(ShellAddresses, OneRuleForOurAddressesInBothForms) {
  struct Case {
    AssetOriginForm form;
    const char* address;
    bool asset;
    bool command;
    bool local;
  };
  const Case cases[] = {
      {AssetOriginForm::custom_scheme, "virel://localhost", true, false, true},
      {AssetOriginForm::custom_scheme, "virel://localhost/index.html", true, false, true},
      {AssetOriginForm::custom_scheme, "virel://localhost:/", true, false, true},  // an empty port is none
      {AssetOriginForm::custom_scheme, "virel-ipc://localhost/plugin:app%7Cname", false, true, false},
      {AssetOriginForm::custom_scheme, "virel://user@localhost", false, false, false},
      {AssetOriginForm::custom_scheme, "virel://user:pw@localhost", false, false, false},
      {AssetOriginForm::custom_scheme, "virel-ipc://user@localhost/x", false, false, false},
      {AssetOriginForm::custom_scheme, "virel://localhost:8080", false, false, false},
      {AssetOriginForm::custom_scheme, "virel-ipc://localhost:1/x", false, false, false},
      {AssetOriginForm::custom_scheme, "virel://LOCALHOST", false, false, false},
      {AssetOriginForm::custom_scheme, "VIREL://localhost", false, false, false},
      {AssetOriginForm::custom_scheme, "virel://localhost.", false, false, false},
      {AssetOriginForm::custom_scheme, "virel://localhost.evil.test", false, false, false},
      {AssetOriginForm::custom_scheme, "virel-ipc://elsewhere/x", false, false, false},
      {AssetOriginForm::custom_scheme, "http://virel.localhost", false, false, false},
      {AssetOriginForm::custom_scheme, "https://virel.tarvelin.cn", false, false, false},
      {AssetOriginForm::http_host, "http://virel.localhost", true, false, true},
      {AssetOriginForm::http_host, "https://virel.localhost/x", true, false, true},
      {AssetOriginForm::http_host, "http://virel.localhost:80/", true, false, true},  // the default port
      {AssetOriginForm::http_host, "http://virel-ipc.localhost/plugin:app%7Cname", false, true, false},
      {AssetOriginForm::http_host, "http://user@virel.localhost", false, false, false},
      {AssetOriginForm::http_host, "http://virel.localhost:8080", false, false, false},
      {AssetOriginForm::http_host, "http://virel-ipc.localhost:81/x", false, false, false},
      {AssetOriginForm::http_host, "http://virel.localhost.evil.test", false, false, false},
      {AssetOriginForm::http_host, "http://virel.example.com", false, false, false},
      {AssetOriginForm::http_host, "http://evil.virel.localhost", false, false, false},
      {AssetOriginForm::http_host, "http://VIREL.localhost", false, false, false},
      {AssetOriginForm::http_host, "virel://localhost", false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh object per row, because the form is fixed at construction.
    const ShellAddresses addresses(ConfigRecord{}, c.form);
    const Url url = *Url::parse(c.address);
    EXPECT_EQ(addresses.is_asset_address(url), c.asset) << c.address;
    EXPECT_EQ(addresses.is_command_address(url), c.command) << c.address;
    EXPECT_EQ(addresses.classify(url).is_local(), c.local) << c.address;
  }
}

TEST(ShellAddresses, TheBaseAddressOfADevelopmentServerIsLocalByTheSameRule) {
  // The configured address is matched whole: another port (5174), another scheme (https) or added
  // user information each makes the address foreign, though the host is the same.
  const ShellAddresses addresses(record_with_base("http://127.0.0.1:5173"), AssetOriginForm::custom_scheme);
  EXPECT_TRUE(addresses.classify(*Url::parse("http://127.0.0.1:5173")).is_local());
  EXPECT_FALSE(addresses.classify(*Url::parse("http://user@127.0.0.1:5173")).is_local());
  EXPECT_FALSE(addresses.classify(*Url::parse("http://127.0.0.1:5174")).is_local());
  EXPECT_FALSE(addresses.classify(*Url::parse("https://127.0.0.1:5173")).is_local());
  // A directory is no base address: the asset origin is.
  EXPECT_FALSE(ShellAddresses(record_with_base("../ui"), AssetOriginForm::custom_scheme)
                   .classify(*Url::parse("http://127.0.0.1:5173"))
                   .is_local());
}

TEST(ShellAddresses, EndpointStartAddressesAndWindowOrigins) {
  // Both use the default configuration, so every difference below comes from the form alone.
  const ShellAddresses gtk(ConfigRecord{}, AssetOriginForm::custom_scheme);
  const ShellAddresses win(ConfigRecord{}, AssetOriginForm::http_host);
  EXPECT_EQ(gtk.command_endpoint(), "virel-ipc://localhost/");
  EXPECT_EQ(win.command_endpoint(), "http://virel-ipc.localhost/");

  EXPECT_EQ(gtk.start_address(window("index.html")), "virel://localhost/index.html");
  EXPECT_EQ(win.start_address(window("index.html")), "http://virel.localhost/index.html");
  // The window's https flag changes only the scheme of the start address; host and path stay as
  // they were.
  EXPECT_EQ(win.start_address(window("index.html", true)), "https://virel.localhost/index.html");
  // A window with a full address of its own starts there unchanged, without the asset origin in
  // front.
  EXPECT_EQ(gtk.start_address(window("https://virel.tarvelin.cn/index.html")), "https://virel.tarvelin.cn/index.html");

  // The origin is the start address without its path, and it follows the https flag in the same
  // way, so the two agree for a window.
  EXPECT_EQ(gtk.window_origin(window("https://virel.tarvelin.cn/index.html")), "https://virel.tarvelin.cn");
  EXPECT_EQ(gtk.window_origin(window("index.html")), "virel://localhost");
  EXPECT_EQ(win.window_origin(window("index.html", true)), "https://virel.localhost");
}

}  // namespace
}  // namespace virel
