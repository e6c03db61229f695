// One client per profile on Windows: a named mutex in the session's namespace and a message-only
// window, both named after the profile (instance_name()).
//
// The mutex says which process is the profile's client; the system closes it with that process,
// however it ends, so a client that crashed never keeps the next one from starting. A later launch
// finds the running client's message window, lets it take the foreground (AllowSetForegroundWindow,
// which only the launch the person just started may give) and hands it the request as WM_COPYDATA.
// This is how Windows applications keep to one instance: the session's namespace keeps other
// sessions' clients apart, as their profiles are.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/startup/instance.h"
#include "core/window/shell_platform.h"
#include "win32/handle_win32.h"

namespace virel::win32 {

class ProfileInstance {
 public:
  ProfileInstance() = default;
  ~ProfileInstance();
  ProfileInstance(const ProfileInstance&) = delete;
  ProfileInstance& operator=(const ProfileInstance&) = delete;

  // As ShellPlatform::claim_instance().
  Result<std::optional<InstanceReply>> claim(const std::string& name, const InstanceRequest& request,
                                             InstanceRequested requested);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  KernelHandle mutex_;
  HWND window_ = nullptr;
  InstanceRequested requested_;
};

}  // namespace virel::win32
