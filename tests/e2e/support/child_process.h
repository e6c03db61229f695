// A child process for end-to-end tests: started with an explicit environment and resource limits,
// its standard output and error captured to files, waited for with a deadline. It leads a process
// group of its own, which ends with it (see kill_now), and it is ended when the test program ends.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace virel::e2e {

struct Limit {
  int resource;  // RLIMIT_*
  rlim_t value;
};

struct ChildOptions {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;  // the child's whole environment
  std::vector<Limit> limits;
  std::string output_dir;  // stdout and stderr land in <output_dir>/stdout and /stderr
  // The child and all it starts are refused new namespaces (clone and unshare with a CLONE_NEW*
  // flag fail with EPERM; clone3, whose flags a filter cannot see, is not there), as a container's
  // seccomp profile or a kernel without user namespaces refuses them.
  bool without_namespaces = false;
};

class ChildProcess {
 public:
  explicit ChildProcess(ChildOptions options);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status, or nothing if the child is still running at the deadline. A child ended by a
  // signal gives 128 + the signal number.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool running();
  void kill_now();

  std::string standard_output() const;
  std::string standard_error() const;

 private:
  ChildOptions options_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to completion and returns its exit status (for helpers such as ImageMagick).
int run_command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                std::string* output = nullptr);

std::string read_text_file(const std::string& path);

}  // namespace virel::e2e
