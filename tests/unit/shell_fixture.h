// A shell on the test platform with the shipped access rules and two windows: `main` on the remote
// start page and `side`, both local-capable, so that commands can be sent as each page would.
#pragma once

#include <memory>
#include <string>

#include "core/window/shell.h"
#include "plugins/builtin_plugins.h"
#include "shipped_access_rules.h"
#include "test_platform.h"

namespace virel::testing {

inline WindowRecord window_record(std::string label, const char* url) {
  WindowRecord record;
  record.label = std::move(label);
  record.url = *WindowUrl::parse(url);
  record.title = "Virel 智慧课堂";
  return record;
}

struct ShellFixture {
  explicit ShellFixture(std::vector<WindowRecord> windows = {window_record("main", "https://virel.tarvelin.cn/index.html"),
                                                             window_record("side", "index.html")}) {
    ApplicationContext context;
    context.config.identifier = "cn.tarvelin.virel";
    context.config.app.windows = std::move(windows);
    context.package.name = "Virel";
    context.package.version = *SemVer::parse("1.0.0");
    context.access = AccessAuthority(rules.rules());
    shell = std::make_unique<Shell>(Builder::with_defaults(), std::move(context), platform, &builtin_plugins);
  }

  OwnedAccessRules rules = std::move(load_shipped_access_rules()).value();
  TestPlatform platform;
  std::unique_ptr<Shell> shell;
};

}  // namespace virel::testing
