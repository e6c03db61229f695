#include "gtk/web_sandbox_gtk.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>

#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"  // desktop_language()

namespace virel::gtk {
namespace {

// Where Debian's WebKitGTK runs bubblewrap from (a path compiled into the engine).
constexpr char kBubblewrap[] = "/usr/bin/bwrap";
constexpr char kEngineSwitch[] = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// The engine's reading of its switch: set to anything but "0", the empty value included.
bool switched_off() {
  const char* value = g_getenv(kEngineSwitch);
  return value != nullptr && std::strcmp(value, "0") != 0;
}

// bubblewrap's own first line, or what ended it.
std::string first_line(const char* output, int status) {
  std::string text = output != nullptr ? output : "";
  text = text.substr(0, text.find('\n'));
  if (!text.empty()) return text;
  GErrorPtr error;
  g_spawn_check_wait_status(status, error.out());
  return std::string(kBubblewrap) + ": " + error.message();
}

// Runs bubblewrap with the namespaces that the engine asks for its web processes (bubblewrap adds
// a user namespace itself when the user is not root), the /proc and /dev it mounts in them and the
// system folders it cannot do without. Its exit status is the answer: an empty reason when it worked.
std::string try_bubblewrap() {
  const char* argv[] = {kBubblewrap, "--unshare-uts", "--unshare-pid", "--unshare-net", "--die-with-parent",
                        "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev",
                        "--ro-bind", "/sys/block", "/sys/block", "--ro-bind", "/sys/bus", "/sys/bus",
                        "--ro-bind", "/sys/class", "/sys/class", "--ro-bind", "/sys/dev", "/sys/dev",
                        "--ro-bind", "/sys/devices", "/sys/devices", "--", kBubblewrap, "--version", nullptr};
  gchar* said = nullptr;
  int status = 0;
  GErrorPtr error;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_CLOEXEC_PIPES), nullptr, nullptr,
                    nullptr, &said, &status, error.out())) {
    return error.message();
  }
  GCharPtr output{said};
  if (g_spawn_check_wait_status(status, nullptr)) return {};
  return first_line(said, status);
}

std::string refusal(const std::string& reason) {
  return "cannot confine web content: the web engine's sandbox cannot start here: " + reason +
         ". It needs namespaces, which a system refuses where user namespaces are turned off (the sysctl settings "
         "kernel.unprivileged_userns_clone=1, user.max_user_namespaces above 0 and "
         "kernel.apparmor_restrict_unprivileged_userns=0 allow them) or a container forbids them, and the system's "
         "/proc, /dev and /sys. Ask the computer's administrator to allow them. To show pages without the sandbox, "
         "where a page that breaks into the engine can read and change every file you can, start the client with " +
         std::string(kEngineSwitch) + "=1";
}

gboolean close_refusal(gpointer dialog) {
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  return G_SOURCE_CONTINUE;
}

// The person's side of the refusal, in the client's language; the details go to standard error.
void show_refusal(const std::string& title) {
  const bool chinese = desktop_language() == Language::chinese;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                             chinese ? "无法在沙盒中显示网页" : "Pages cannot be shown in the sandbox");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      chinese ? "为了保护您的文件，本客户端只在网页引擎的沙盒中显示网页，但这台电脑的系统不允许创建沙盒所需的命名空间。"
                "请联系电脑的管理员；客户端在标准错误输出中说明了可以怎么做。"
              : "To keep your files safe, the client shows pages only in the web engine's sandbox, but this "
                "computer's system refuses the namespaces that the sandbox needs. Ask the computer's administrator; "
                "the client's message on standard error says what can be done.");
  gtk_dialog_add_button(GTK_DIALOG(dialog), chinese ? "关闭(_C)" : "_Close", GTK_RESPONSE_CLOSE);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // The system's request to end (a logout, `kill`) closes it, as it would close a window.
  guint watches[3];
  int i = 0;
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) watches[i++] = g_unix_signal_add(number, &close_refusal, dialog);
  gtk_dialog_run(GTK_DIALOG(dialog));
  for (const guint watch : watches) g_source_remove(watch);
  gtk_widget_destroy(dialog);
}

// bubblewrap's answer, on a thread of its own from start_sandbox_check() on.
std::future<std::string>& pending_check() {
  static std::future<std::string> check;
  return check;
}

// Once per process: whether the sandbox can start, and the message when it cannot.
const Result<void>& sandbox_state(const std::string& title) {
  static const Result<void> state = [&]() -> Result<void> {
    if (switched_off()) {
      std::fprintf(stderr,
                   "virel: the web engine's sandbox is off (%s is set): a page that breaks into the engine can read "
                   "and change every file you can\n",
                   kEngineSwitch);
      return {};
    }
    start_sandbox_check();
    const std::string reason = pending_check().get();
    if (reason.empty()) return {};
    show_refusal(title);
    return Error{refusal(reason)};
  }();
  return state;
}

}  // namespace

void start_sandbox_check() {
  if (!switched_off() && !pending_check().valid()) pending_check() = std::async(std::launch::async, &try_bubblewrap);
}

Result<void> confine_web_content(WebKitWebContext* context, const std::string& title) {
  const Result<void>& state = sandbox_state(title);
  if (!state) return state;
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  return {};
}

}  // namespace virel::gtk
