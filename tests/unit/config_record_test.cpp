/*
 * Checks the startup settings from single values up to the whole application context. The first
 * tests cover how window addresses are sorted and what a plain window record holds. The
 * CompiledApp tests pass the generated record and an icon maker through build_application_context
 * and compare the result with fixed values, so a change to the application's settings, page or
 * access rules has to be matched here. The last tests cover how the engine's runtime and data
 * folders are derived from those records.
 */
#include "core/startup/config_record.h"

#include <gtest/gtest.h>

#include "test_platform.h"

#include "core/startup/app_context.h"
#include "core/startup/data_folder.h"
#include "core/startup/fixed_runtime.h"

namespace virel {
namespace {

// The default window icon as the Linux client makes it.
IconMaker icon_maker() {
  // The platform is a temporary that is gone when the call returns, so the icon handed back must
  // not point into it.
  return [](std::span<const std::uint8_t> group) { return testing::TestPlatform().default_window_icon(group); };
}

TEST(WindowUrl, TellsLocalPathsFromAddresses) {
  struct Case {
    const char* text;
    WindowUrl::Kind kind;
  };
  // Text without a scheme is a path inside the app, http and https are external, and another
  // scheme, even data:, is custom.
  for (const Case& c : {Case{"index.html", WindowUrl::Kind::app}, Case{"sub/page.html", WindowUrl::Kind::app},
                        Case{"https://virel.tarvelin.cn/index.html", WindowUrl::Kind::external},
                        Case{"http://127.0.0.1:8080/", WindowUrl::Kind::external},
                        Case{"virel://localhost/", WindowUrl::Kind::custom},
                        Case{"data:text/html,hi", WindowUrl::Kind::custom}}) {
    auto url = WindowUrl::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->kind, c.kind) << c.text;
    // The text is kept as written, beside whatever was parsed from it.
    EXPECT_EQ(url->text, c.text);
  }
  // Text that starts like an address but does not parse is refused; it does not fall back to being
  // a local path.
  EXPECT_FALSE(WindowUrl::parse("https://exa mple.com/"));
  EXPECT_FALSE(WindowUrl::parse("https:no-host"));
}

TEST(WindowRecord, DefaultsAreTheShellsOwn) {
  const WindowRecord record;
  EXPECT_EQ(record.label, "main");
  EXPECT_TRUE(record.create);
  EXPECT_EQ(record.url.kind, WindowUrl::Kind::app);
  EXPECT_EQ(record.url.text, "index.html");
  EXPECT_EQ(record.width, 800);
  EXPECT_EQ(record.height, 600);
  // Joined with ||, so a single value that is set fails the check, though the failure does not
  // tell which one.
  EXPECT_FALSE(record.min_width || record.min_height || record.x || record.y || record.max_width);
  EXPECT_FALSE(record.center);
  EXPECT_TRUE(record.resizable && record.maximizable && record.minimizable && record.closable);
  EXPECT_TRUE(record.focus && record.focusable && record.visible && record.decorations && record.shadow);
  EXPECT_TRUE(record.drag_drop_enabled && record.allow_link_preview && record.general_autofill_enabled);
  EXPECT_FALSE(record.use_https_scheme || record.incognito || record.transparent || record.always_on_top);
  EXPECT_EQ(record.scroll_bar_style, ScrollBarStyle::standard);
  // Tests for a value rather than for false: an optional holding false would be a choice already
  // made, while here none is made.
  EXPECT_FALSE(record.devtools.has_value());
}

// The client's own record, as the build generated it from app/virel.conf.json.
TEST(CompiledApp, HoldsTheApplicationsChoices) {
  const ApplicationContext context = build_application_context(generated::compiled_app(), icon_maker());
  const ConfigRecord& config = context.config;
  EXPECT_EQ(config.product_name, "Virel");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "cn.tarvelin.virel");
  ASSERT_EQ(config.app.windows.size(), 1u);
  // A reference into context, which must therefore stay alive for the rest of the test.
  const WindowRecord& main = config.app.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Virel \xe6\x99\xba\xe6\x85\xa7\xe8\xaf\xbe\xe5\xa0\x82");
  // The size is in bytes: "Virel " takes 6 and the four Chinese characters 3 each, so 6 + 12 = 18.
  // A title damaged by a wrong source encoding would miss this number.
  EXPECT_EQ(main.title.size(), 18u);
  EXPECT_EQ(main.url.kind, WindowUrl::Kind::external);
  EXPECT_EQ(main.url.url.scheme, "https");
  EXPECT_EQ(main.url.url.path, "/index.html");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 820);
  EXPECT_EQ(main.min_width, 1080);
  EXPECT_EQ(main.min_height, 680);
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(config.app.security.content_security_policy);
  EXPECT_TRUE(config.app.security.response_headers.empty());
  EXPECT_EQ(config.app.security.pattern, "brownfield");
  EXPECT_FALSE(config.app.tray_icon);
  EXPECT_EQ(config.build.asset_directory, "../ui");
  EXPECT_EQ(config.bundle.icons, std::vector<std::string>{"icons/icon.ico"});
  EXPECT_EQ(config.bundle.web_engine_install_mode.kind, WebEngineInstallMode::Kind::download_bootstrapper);
  EXPECT_TRUE(config.plugins.empty());

  const PackageInfo& package = context.package;
  EXPECT_EQ(package.name, "Virel");
  EXPECT_EQ(package.version, (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(package.authors, "tarvelin");
  EXPECT_EQ(package.description, "Virel \xe6\x99\xba\xe6\x85\xa7\xe8\xaf\xbe\xe5\xa0\x82\xe6\xa1\x8c\xe9\x9d\xa2\xe5\xae\xa2\xe6\x88\xb7\xe7\xab\xaf");
  // Again bytes: 6 for "Virel " and 9 characters of 3 bytes, so 6 + 27 = 33.
  EXPECT_EQ(package.description.size(), 33u);
  EXPECT_EQ(package.package_name, "tarvelin-desktop");
}

// The rest of the context: the embedded page, the default window icon and the stored access rules.
TEST(CompiledApp, CarriesTheSplashPageTheIconAndTheRules) {
  const ApplicationContext context = build_application_context(generated::compiled_app(), icon_maker());
  // Must be an ASSERT, since the next line indexes the first asset and would read out of bounds on
  // an empty list.
  ASSERT_EQ(context.assets.iterate().size(), 1u);
  EXPECT_EQ(context.assets.iterate()[0].key, "/index.html");
  const auto page = context.assets.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 510u);
  EXPECT_TRUE(context.assets.policy_hashes("/index.html").empty());

  ASSERT_TRUE(context.default_icon);
  EXPECT_EQ(context.default_icon->width, 32u);
  EXPECT_EQ(context.default_icon->height, 32u);
  // Four bytes for each pixel: 32 * 32 * 4 = 4096.
  EXPECT_EQ(context.default_icon->rgba.size(), 4096u);

  const AccessRules& rules = context.access.rules();
  // These totals depend on the stored rules, so adding or removing a manifest or a grant means
  // changing them here.
  EXPECT_EQ(rules.manifests.size(), 10u);
  EXPECT_EQ(rules.grants.size(), 92u);
  EXPECT_TRUE(rules.denies.empty());
  EXPECT_FALSE(context.access.app_manifest());
  EXPECT_EQ(context.access.resolve("plugin:window|title", "main", "main", PageOrigin::local()).size(), 1u);
  // With no denies stored, the empty result comes from the lack of a matching grant. Reading the
  // title is granted to this window, setting it is not.
  EXPECT_TRUE(context.access.resolve("plugin:window|set_title", "main", "main", PageOrigin::local()).empty());
}

TEST(CompiledApp, ABadVersionFailsContextBuilding) {
  CompiledApp compiled = generated::compiled_app();
  // Two numbers instead of three do not make a version. The change is made on a local copy, and
  // building the context must throw rather than go on with a default.
  compiled.package.version = "1.0";
  EXPECT_THROW(build_application_context(compiled, icon_maker()), std::runtime_error);
}

TEST(FixedRuntime, OnlyTheFixedRuntimeModeNamesAFolder) {
  WebEngineInstallMode mode;  // download bootstrapper, as this application uses
  EXPECT_FALSE(fixed_runtime_folder(mode, std::filesystem::path("/opt/virel")));
  mode.kind = WebEngineInstallMode::Kind::fixed_runtime;
  mode.fixed_runtime_path = "engine/runtime";
  // A relative path is joined to the given folder, while the absolute one below replaces it, as
  // std::filesystem's / operator does.
  EXPECT_EQ(fixed_runtime_folder(mode, std::filesystem::path("/opt/virel")), std::filesystem::path("/opt/virel/engine/runtime"));
  mode.fixed_runtime_path = "/usr/lib/engine";
  EXPECT_EQ(fixed_runtime_folder(mode, std::filesystem::path("/opt/virel")), std::filesystem::path("/usr/lib/engine"));
  // Without a base folder there is no answer, even though the path set at this point is absolute.
  EXPECT_FALSE(fixed_runtime_folder(mode, std::nullopt));
}

TEST(DataFolder, IdentifierUnderTheUserFolderUnlessTheWindowNamesOne) {
  WindowRecord record;
  EXPECT_EQ(web_engine_data_folder(record, std::filesystem::path("/home/ada/.local/share"), "cn.tarvelin.virel"),
            std::filesystem::path("/home/ada/.local/share/cn.tarvelin.virel"));
  EXPECT_FALSE(web_engine_data_folder(record, std::nullopt, "cn.tarvelin.virel"));
  record.data_directory = "/srv/profile";
  // The window's own directory is used as it is, without the identifier added, and needs no user
  // folder.
  EXPECT_EQ(web_engine_data_folder(record, std::nullopt, "cn.tarvelin.virel"), std::filesystem::path("/srv/profile"));
}

}  // namespace
}  // namespace virel
