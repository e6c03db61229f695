// The application builder: the shell's defaults and the application's setup hook, prepared before
// the application context exists.
//
//   Builder builder = Builder::with_defaults().setup(&setup);
#pragma once

#include <functional>
#include <utility>

#include "core/base/result.h"
#include "core/policy/command_line.h"
#include "core/window/window.h"

namespace virel {

using SetupHook = std::function<Result<void>(App&)>;

class Builder {
 public:
  static Builder with_defaults() { return Builder(); }

  Builder&& setup(SetupHook hook) && {
    setup_ = std::move(hook);
    return std::move(*this);
  }

  // What the command line asked for this launch.
  Builder&& launch(LaunchOptions options) && {
    launch_ = options;
    return std::move(*this);
  }

  const SetupHook& setup_hook() const { return setup_; }
  const LaunchOptions& launch_options() const { return launch_; }

 private:
  Builder() = default;
  SetupHook setup_;
  LaunchOptions launch_;
};

}  // namespace virel
