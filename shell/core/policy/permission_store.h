// The person's remembered answers to permission requests, one store per profile, shared by every
// window of it. The answers live in the profile's decisions file (permissions.json), which is read
// once, when a window of the profile first needs an answer, and then kept as one copy in memory;
// each answer that changes what is remembered replaces the file at once, through the platform's
// small files. A file that cannot be read, is not a regular file, is larger than 1 MiB or is not a
// decisions file is set aside as <file>.damaged, with one line on standard error, and the person is
// asked again. A private window's store, and one of a profile without a folder, keep the answers in
// memory, for the launch.
//
//   PermissionStores stores(files, {.forget = false, .complain = to_stderr, .tell = to_stdout});
//   PermissionStore& store = stores.persistent("/home/ada/.local/share/cn.tarvelin.virel/permissions.json");
//   store.decisions().find("https://virel.tarvelin.cn", SitePermission::camera);  // reads the file once
//   store.remember(asked, PermissionAnswer::allow);                               // replaces it
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/small_files.h"
#include "core/path/path_rules.h"
#include "core/policy/permission_decisions.h"
#include "core/policy/permission_policy.h"
#include "core/startup/config_record.h"

namespace virel {

// One line for the person running the client (standard error, or standard output), without its end.
using SayLine = std::function<void(const std::string& line)>;

class PermissionStore {
 public:
  // Larger than any honest decisions file: a larger one is damaged, and is not read into memory.
  static constexpr std::size_t kFileLimit = std::size_t{1} << 20;

  // The answers of the file at `file` (UTF-8), or of memory alone without one; what goes wrong with
  // the file is said through `complain`.
  PermissionStore(SmallFiles& files, std::optional<std::string> file, SayLine complain);
  PermissionStore(const PermissionStore&) = delete;
  PermissionStore& operator=(const PermissionStore&) = delete;

  // What is remembered; the first call reads the file.
  const PermissionDecisions& decisions();
  // Records the person's answer to an asked decision, and replaces the file when that changed what
  // it holds. A file that cannot be written is said on standard error; the answer is then kept in
  // memory, for the launch.
  void remember(const PermissionDecision& asked, PermissionAnswer answer);
  // Forgets every answer: the file is removed (said through `tell` when there was one) and what was
  // read from it dropped. Whether the answers are gone; a file that cannot be removed is said
  // through `complain`, and it is read again by the next launch.
  bool forget(const SayLine& tell);

  bool persistent() const { return file_.has_value(); }

 private:
  void load();
  void set_aside(const std::string& what);

  SmallFiles& files_;
  std::optional<std::string> file_;
  SayLine complain_;
  PermissionDecisions decisions_;
  bool loaded_ = false;
};

// The stores of one launch, owned by the shell.
class PermissionStores {
 public:
  struct Options {
    bool forget = false;  // --forget-permissions: each profile's file is removed when first used
    SayLine complain;     // standard error
    SayLine tell;         // standard output
  };
  PermissionStores(SmallFiles& files, Options options) : files_(files), options_(std::move(options)) {}

  // The store of the profile whose decisions file is `file`, the same for every window of it; made
  // (and, when forgetting, its file removed) the first time, before any of its windows asks.
  PermissionStore& persistent(const std::string& file);
  // A store in memory under `key`: a private window's session, or the profiles without a folder.
  PermissionStore& in_memory(const std::string& key);

 private:
  SmallFiles& files_;
  Options options_;
  std::map<std::string, std::unique_ptr<PermissionStore>> files_stores_;
  std::map<std::string, std::unique_ptr<PermissionStore>> memory_stores_;
};

// The decisions file of a window's profile (UTF-8): in the web engine's data folder of the window,
// which is its own `dataDirectory` or the user's local data folder with the application's
// identifier, joined by the platform's `rules`. Nothing when the window has no such folder.
std::optional<std::string> permission_decisions_path(const WindowRecord& record,
                                                     const std::optional<std::string>& local_data_folder,
                                                     std::string_view identifier, const PathRules& rules);

}  // namespace virel
