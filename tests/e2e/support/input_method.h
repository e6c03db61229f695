// A Chinese input method as people type with it in the client: IBus with its pinyin engine
// (ibus-libpinyin), on the test's own session bus (client_env() carries it), so that nothing of the
// machine's session is used or changed, and the bus activates nothing else.
//
//   InputMethod pinyin(client_env(), home() / "input-method");
//   auto client = launch(VIREL_E2E_CLIENT, pinyin.client_env());
//   xdotool(display_name(), {"type", "nihao"});   // the page shows the composition 你好
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "child_process.h"

namespace virel::e2e {

class InputMethod {
 public:
  // Starts IBus for clients of `env` (the test's home, display and bus) and selects the pinyin
  // engine; its processes write their output under `folder`. Throws std::runtime_error
  // naming what did not start.
  InputMethod(const std::map<std::string, std::string>& env, const std::filesystem::path& folder);
  ~InputMethod();
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;

  // What a client's environment adds to type through it.
  std::map<std::string, std::string> client_env() const;

 private:
  std::map<std::string, std::string> env_;
  std::unique_ptr<ChildProcess> ibus_;
};

}  // namespace virel::e2e
