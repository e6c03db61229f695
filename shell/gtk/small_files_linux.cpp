#include "gtk/small_files_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace virel::gtk {
namespace {

Error failure(const char* what, const std::string& path, int error) {
  return Error{std::string("cannot ") + what + " " + path + ": " + std::strerror(error)};
}

// Closes on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  bool close_checked() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole of the open regular file `file` (of `status`), up to `limit` bytes.
Result<std::optional<std::string>> read_whole(int file, const struct stat& status, const std::string& path,
                                              std::size_t limit) {
  if (!S_ISREG(status.st_mode)) return Error{path + " is not a regular file"};
  if (static_cast<unsigned long long>(status.st_size) > limit) {
    return Error{path + " is larger than " + std::to_string(limit) + " bytes"};
  }
  std::string contents;
  contents.resize(static_cast<std::size_t>(status.st_size));
  std::size_t got = 0;
  // A file that grows meanwhile is read up to its size at the start, plus one byte to notice it.
  while (true) {
    if (got == contents.size()) {
      if (contents.size() >= limit) break;
      contents.resize(contents.size() + 1);
    }
    const ssize_t part = ::read(file, contents.data() + got, contents.size() - got);
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return failure("read", path, errno);
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  if (got > limit) return Error{path + " is larger than " + std::to_string(limit) + " bytes"};
  contents.resize(got);
  return std::optional<std::string>(std::move(contents));
}

}  // namespace

Result<std::optional<std::string>> PosixFiles::read(const std::string& path, std::size_t limit) const {
  // O_NONBLOCK: a FIFO put in the file's place must not hold the caller; it is refused below.
  Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failure("read", path, errno);
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return failure("read", path, errno);
  return read_whole(file.get(), status, path, limit);
}

Result<std::optional<std::string>> PosixFiles::read_strict(const std::string& path, std::size_t limit) const {
  // Looked at before it is opened: opening a FIFO, even without waiting, would let its writer go on
  // into a pipe that nobody reads, and opening a device may act on it.
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return failure("read", path, errno);
  }
  if (S_ISLNK(named.st_mode)) return Error{path + " is a symbolic link, not the file itself"};
  if (!S_ISREG(named.st_mode)) return Error{path + " is not a regular file"};
  // What was put in its place since is not followed or waited on either, and fstat() has the last word.
  Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)};
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return Error{path + " is a symbolic link, not the file itself"};
    return failure("read", path, errno);
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return failure("read", path, errno);
  return read_whole(file.get(), status, path, limit);
}

Result<void> PosixFiles::replace(const std::string& path, std::string_view contents) {
  std::string temporary = path + ".XXXXXX";
  Descriptor file{mkostemp(temporary.data(), O_CLOEXEC)};  // mode 0600
  if (file.get() < 0) return failure("create a file beside", path, errno);
  bool written = write_all(file.get(), contents) && fsync(file.get()) == 0;
  int error = written ? 0 : errno;
  if (!file.close_checked() && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    return failure("write", temporary, error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renaming = errno;
    unlink(temporary.c_str());
    return failure("replace", path, renaming);
  }
  Descriptor folder{open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.get() >= 0) fsync(folder.get());
  return {};
}

Result<void> PosixFiles::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return failure("rename", from, errno);
  return {};
}

Result<void> PosixFiles::remove(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return failure("remove", path, errno);
  return {};
}

}  // namespace virel::gtk
