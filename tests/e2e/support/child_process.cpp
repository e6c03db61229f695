/*
 * Forks and execs a child whose environment, limits and output files are all fixed beforehand,
 * then follows it by polling waitpid. The constructor prepares every string and the filter before
 * fork, so the child makes only system calls until execve. Set-up failures in the child show up as
 * exit statuses 124 to 127, not as exceptions. Once status_ is set the child has been reaped and
 * its pid is not waited on or signalled again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace virel::e2e {
namespace {

// The pointers refer into `strings`, which must outlive them unchanged; the closing null is the
// end mark execve needs.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

constexpr unsigned kNewNamespaces =
    CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP;

// The seccomp filter of ChildOptions::without_namespaces (x86-64 system calls; others pass).
const sock_fprog& namespace_filter() {
  // Jump offsets count from the next instruction, so adding or removing one means recounting. For
  // unshare, 0 falls through to the flag test, while another call skips 3 to the final ALLOW.
  // ENOSYS for clone3 lets the C library fall back to clone, whose flags are readable in args[0].
  static sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kNewNamespaces, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  static const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return filter;
}

// A child ended by SIGKILL (9) gives 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// A file that cannot be opened reads as an empty string.
std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ChildProcess::ChildProcess(ChildOptions options) : options_(std::move(options)) {
  std::vector<std::string> argv = options_.argv;
  std::vector<std::string> env;
  for (const auto& [name, value] : options_.env) env.push_back(name + "=" + value);
  std::vector<char*> c_argv = c_strings(argv);
  std::vector<char*> c_env = c_strings(env);
  const std::string out_path = options_.output_dir + "/stdout";
  const std::string err_path = options_.output_dir + "/stderr";
  // Fetched before fork, so its statics are not first initialised in the child.
  const sock_fprog& filter = namespace_filter();

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. A test program that is itself ended (at
    // its deadline, or by a crash) takes its children with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, in which case no signal would come; a
    // changed parent pid reveals that.
    if (getppid() != parent) _exit(125);
    // Makes the group id equal to pid_, which kill_now relies on to reach the descendants.
    setpgid(0, 0);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    for (const Limit& limit : options_.limits) {
      // Soft and hard limit are the same, so an unprivileged child cannot raise it again.
      const rlimit value{limit.value, limit.value};
      if (setrlimit(limit.resource, &value) != 0) _exit(125);
    }
    if (options_.without_namespaces &&
        (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)) {
      _exit(124);
    }
    // No PATH search: argv[0] must be a path. execve returns only on failure, hence 127.
    execve(c_argv[0], c_argv.data(), c_env.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (running()) kill_now();
}

bool ChildProcess::running() {
  if (status_ || pid_ <= 0) return false;
  int status = 0;
  // WNOHANG returns 0 while the child lives; its pid means it was reaped here, so the status must
  // be kept now.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = decode_status(status);
    return false;
  }
  return true;
}

// Checks at least once, even with a zero timeout; at the deadline the child is left running.
std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

void ChildProcess::kill_now() {
  if (!running()) return;
  ::kill(-pid_, SIGKILL);  // the whole group: the engine's helper processes too
  int status = 0;
  // Reaps the group's leader only.
  waitpid(pid_, &status, 0);
  status_ = decode_status(status);
}

std::string ChildProcess::standard_output() const { return read_text_file(options_.output_dir + "/stdout"); }
std::string ChildProcess::standard_error() const { return read_text_file(options_.output_dir + "/stderr"); }

int run_command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                std::string* output) {
  char dir_template[] = "/tmp/virel-cmd-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) throw std::runtime_error("mkdtemp failed");
  std::optional<int> status;
  {
    ChildProcess child({argv, env, {}, dir});
    status = child.wait_for_exit(std::chrono::seconds(60));
    if (output) *output = child.standard_output() + child.standard_error();
  }
  std::remove((std::string(dir) + "/stdout").c_str());
  std::remove((std::string(dir) + "/stderr").c_str());
  rmdir(dir);
  // A command still running after 60 seconds gives -1.
  return status.value_or(-1);
}

}  // namespace virel::e2e
