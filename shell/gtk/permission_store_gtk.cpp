/*
 * Loads, saves and deletes one file of permission answers, keeping no state between calls. Loading
 * checks the file's type and size, then reads and parses it; the first step that fails moves the
 * file aside and yields empty decisions. No failure is returned to the caller, who sees the same
 * empty result for damage as for a first run.
 */
#include "gtk/permission_store_gtk.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gtk/gobject_ptr.h"

namespace virel::gtk {
namespace {

// Larger than any honest file: one that is larger is damaged, and is not read into memory.
constexpr goffset kMaxFileSize = 1 << 20;

// Once the file is moved, the next load finds none and starts empty without a message. An earlier
// aside copy is replaced.
void set_aside(const std::filesystem::path& file, const std::string& reason) {
  const std::string aside = file.string() + ".damaged";
  if (g_rename(file.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "virel: %s: %s; set aside as %s, permissions will be asked again\n", file.c_str(),
                 reason.c_str(), aside.c_str());
  } else {
    // Copied first, since building the message may change errno.
    const int error = errno;
    std::fprintf(stderr, "virel: %s: %s, and it cannot be set aside (%s); permissions will be asked again\n",
                 file.c_str(), reason.c_str(), std::strerror(error));
  }
}

}  // namespace

PermissionDecisions load_permission_decisions(const std::filesystem::path& file) {
  GStatBuf status;
  if (g_stat(file.c_str(), &status) != 0) {
    const int error = errno;
    // A missing file is the normal first run, so it passes silently.
    if (error != ENOENT) set_aside(file, std::string("cannot be read: ") + std::strerror(error));
    return {};
  }
  // Tested before reading: a folder or pipe is set aside, as are 1048577 bytes, while 1048576
  // still pass.
  if (!S_ISREG(status.st_mode) || status.st_size > kMaxFileSize) {
    set_aside(file, "is not a decisions file");
    return {};
  }
  gchar* raw = nullptr;
  gsize length = 0;
  GErrorPtr error;
  if (!g_file_get_contents(file.c_str(), &raw, &length, error.out())) {
    set_aside(file, std::string("cannot be read: ") + error.message());
    return {};
  }
  // Frees the buffer on both returns below; a failed read leaves nothing to free.
  const GCharPtr contents{raw};
  auto parsed = PermissionDecisions::parse(std::string_view(contents.get(), length));
  if (!parsed) {
    set_aside(file, "is damaged (" + parsed.error().message + ")");
    return {};
  }
  return std::move(parsed).value();
}

void save_permission_decisions(const std::filesystem::path& file, const PermissionDecisions& decisions) {
  const std::string text = decisions.serialize();
  GErrorPtr error;
  // Mode 0600 makes a newly created file readable and writable by its owner alone.
  if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0600, error.out())) {
    // The answer still applies to this request; it is only not remembered.
    std::fprintf(stderr, "virel: cannot remember the answer to a permission request: %s\n", error.message());
  }
}

void forget_permission_decisions(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = permission_decisions_file(data_folder);
  if (g_unlink(file.c_str()) == 0) {
    std::printf("virel: forgot the answers to permission requests (%s)\n", file.c_str());
    // Shows the line at once even when output is piped and buffered.
    std::fflush(stdout);
  } else if (errno != ENOENT) {
    const int error = errno;
    std::fprintf(stderr, "virel: cannot forget the answers to permission requests in %s: %s\n", file.c_str(),
                 std::strerror(error));
  }
}

}  // namespace virel::gtk
