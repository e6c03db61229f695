/*
 * Holds the remembered permission answers in memory, in front of a file that is read late and
 * replaced whole. Recording an answer goes through decisions() first, so the file's content is in
 * memory before anything is written over it. A file that fails to load leaves the answers empty
 * and is moved aside; trouble with the disk is told through complain_ and does not stop the
 * caller. The maps of stores give every window with the same key the same store.
 */
#include "core/policy/permission_store.h"

#include <utility>
#include <vector>

namespace virel {

PermissionStore::PermissionStore(SmallFiles& files, std::optional<std::string> file, SayLine complain)
    : files_(files), file_(std::move(file)), complain_(std::move(complain)) {}

const PermissionDecisions& PermissionStore::decisions() {
  if (!loaded_) load();
  return decisions_;
}

void PermissionStore::load() {
  // Set before the read, so that a file that fails is complained about once and not tried again at
  // each later call.
  loaded_ = true;
  if (!file_) return;
  auto text = files_.read(*file_, kFileLimit);
  if (!text) return set_aside(text.error().message);
  if (!*text) return;  // nothing remembered yet
  auto parsed = PermissionDecisions::parse(**text);
  if (!parsed) return set_aside(*file_ + ": is damaged (" + parsed.error().message + ")");
  decisions_ = std::move(parsed).value();
}

// The file stays for whoever wants to look at it, under a name this client never reads.
void PermissionStore::set_aside(const std::string& what) {
  const std::string aside = *file_ + ".damaged";
  if (auto moved = files_.rename(*file_, aside); moved) {
    complain_("virel: " + what + "; set aside as " + aside + ", permissions will be asked again");
  } else {
    complain_("virel: " + what + ", and it cannot be set aside (" + moved.error().message +
              "); permissions will be asked again");
  }
}

void PermissionStore::remember(const PermissionDecision& asked, PermissionAnswer answer) {
  decisions();  // what the file held first, so that the write keeps it
  if (!remember_answer(decisions_, asked, answer) || !file_) return;
  // After a failed write the answer stays in decisions_, so the next answer that changes something
  // writes the whole set again, this one included.
  if (auto written = files_.replace(*file_, decisions_.serialize()); !written) {
    complain_("virel: cannot remember the answer to a permission request: " + written.error().message);
  }
}

bool PermissionStore::forget(const SayLine& tell) {
  decisions_ = PermissionDecisions{};
  loaded_ = true;  // nothing is left to read, in memory or on disk
  if (!file_) return true;
  // Whether there is a file, without reading it: any file but an empty one fails a limit of none.
  auto there = files_.read(*file_, 0);
  // A read that succeeds without any text means that there is no file: nothing to remove, and
  // nothing to tell.
  if (there && !*there) return true;
  if (auto removed = files_.remove(*file_); !removed) {
    complain_("virel: cannot forget the answers to permission requests: " + removed.error().message);
    return false;
  }
  tell("virel: forgot the answers to permission requests (" + *file_ + ")");
  return true;
}

PermissionStore& PermissionStores::persistent(const std::string& file) {
  // A new key gets a null pointer here, which marks the first use. Forgetting therefore runs once
  // per file, and answers given later in the launch are kept.
  auto& store = files_stores_[file];
  if (!store) {
    store = std::make_unique<PermissionStore>(files_, file, options_.complain);
    if (options_.forget) store->forget(options_.tell);
  }
  return *store;
}

PermissionStore& PermissionStores::in_memory(const std::string& key) {
  auto& store = memory_stores_[key];
  if (!store) store = std::make_unique<PermissionStore>(files_, std::nullopt, options_.complain);
  return *store;
}

std::optional<std::string> permission_decisions_path(const WindowRecord& record,
                                                     const std::optional<std::string>& local_data_folder,
                                                     std::string_view identifier, const PathRules& rules) {
  std::vector<std::string> segments;
  // The window's own folder wins and is used without the identifier. An empty local data folder
  // counts as none.
  if (record.data_directory) {
    segments = {*record.data_directory};
  } else if (local_data_folder && !local_data_folder->empty()) {
    segments = {*local_data_folder, std::string(identifier)};
  } else {
    return std::nullopt;
  }
  segments.emplace_back("permissions.json");
  return rules.join(segments);
}

}  // namespace virel
