// The application builder: the shell's defaults and the application's setup hook, prepared before
// the application context exists.
//
//   Builder builder = Builder::with_defaults().setup(&setup);
#pragma once

#include <functional>
#include <utility>

#include "core/window/window.h"
#include "core/base/result.h"

namespace virel {

using SetupHook = std::function<Result<void>(App&)>;

class Builder {
 public:
  static Builder with_defaults() { return Builder(); }

  Builder&& setup(SetupHook hook) && {
    setup_ = std::move(hook);
    return std::move(*this);
  }

  const SetupHook& setup_hook() const { return setup_; }

 private:
  Builder() = default;
  SetupHook setup_;
};

}  // namespace virel
