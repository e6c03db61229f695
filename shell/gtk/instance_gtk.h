// One client per profile on Linux: a lock and a socket in the user's runtime folder, both named
// after the profile (instance_name()).
//
// The lock (flock) says which process is the profile's client; the kernel releases it when that
// process ends, however it ends, so a client that crashed never keeps the next one from starting.
// The socket carries a later launch's request to it; both ends check that the other is the same
// user. Neither needs the session bus, which a client may not have (a kiosk session, ssh, a
// container), and both follow the profile rather than the session: one profile reached from two
// sessions is still one client, which the engine needs.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "core/startup/instance.h"
#include "core/window/shell_platform.h"
#include "gtk/gobject_ptr.h"

namespace virel::gtk {

class ProfileInstance {
 public:
  ProfileInstance() = default;
  ~ProfileInstance();
  ProfileInstance(const ProfileInstance&) = delete;
  ProfileInstance& operator=(const ProfileInstance&) = delete;

  // As ShellPlatform::claim_instance().
  Result<std::optional<InstanceReply>> claim(const std::string& name, InstanceRequest request,
                                             InstanceRequested requested);

 private:
  Result<void> listen(const std::string& socket_path, const std::string& name);
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection, GObject*, gpointer self);

  int lock_ = -1;
  std::string socket_path_;  // to remove at the end; empty for an abstract socket
  GObjectPtr<GSocketService> service_;
  InstanceRequested requested_;
};

}  // namespace virel::gtk
