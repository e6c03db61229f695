#include "gtk/download_files_linux.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace virel::gtk {
namespace {

DownloadFailure failure_of(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return DownloadFailure::disk_full;
    case EACCES:
    case EPERM:
    case EROFS: return DownloadFailure::access_denied;
    case ENAMETOOLONG: return DownloadFailure::name_too_long;
    case EFBIG: return DownloadFailure::too_large;
    default: return DownloadFailure::other;
  }
}

FileStep step_of(int error) { return error == EEXIST ? FileStep::taken() : FileStep::failed(failure_of(error)); }

// The file system has no such call, or not for this file system.
bool unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM ||
         error == EMLINK || error == EXDEV;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies the whole of `from` into a new file at `to`, which nothing may stand at.
FileStep copy_into_new(int from, const std::string& to, mode_t mode) {
  Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.get() < 0) return step_of(errno);
  char buffer[64 * 1024];
  off_t at = 0;
  while (true) {
    const ssize_t read_now = pread(from, buffer, sizeof buffer, at);
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now == 0) break;
    if (read_now < 0 || !write_all(out.get(), buffer, static_cast<std::size_t>(read_now))) {
      const int error = errno;
      unlink(to.c_str());
      return FileStep::failed(failure_of(error));
    }
    at += read_now;
  }
  if (fsync(out.get()) != 0 || close(out.release()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    return FileStep::failed(failure_of(error));
  }
  return FileStep::done();
}

}  // namespace

FileStep PosixDownloadFiles::make_folder(const std::string& path) {
  // Each folder on the way; one that exists (or a link to one, as a desktop may keep Downloads
  // elsewhere) is used as it is.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat status {};
    if (mkdir(part.c_str(), 0755) != 0 && (errno != EEXIST || stat(part.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
      return FileStep::failed(errno == EEXIST ? DownloadFailure::access_denied : failure_of(errno));
    }
    if (end == std::string::npos) return FileStep::done();
  }
}

bool PosixDownloadFiles::taken(const std::string& path) const {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

FileStep PosixDownloadFiles::claim(const std::vector<std::string>& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const int fd = open(paths[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      continue;
    }
    const int error = errno;
    for (std::size_t made = 0; made < i; ++made) unlink(paths[made].c_str());
    return step_of(error);
  }
  return FileStep::done();
}

FileStep PosixDownloadFiles::give_name(const std::string& from, const std::string& to) {
  for (Naming naming : {Naming::rename, Naming::link, Naming::copy}) {
    if (const std::optional<FileStep> step = give_name_by(naming, from, to)) return *step;
  }
  return FileStep::failed(DownloadFailure::other);
}

std::optional<FileStep> PosixDownloadFiles::give_name_by(Naming naming, const std::string& from, const std::string& to) {
  Descriptor file(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0) return FileStep::failed(failure_of(errno));
  if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileStep::failed(DownloadFailure::access_denied);
  // Readable and writable as the engine made it, never executable; on the file itself. A file
  // system without modes (FAT, exFAT) shows what its mount says, whatever is asked.
  const mode_t mode = status.st_mode & 0666;
  if ((status.st_mode & 07777) != mode) fchmod(file.get(), mode);
  int error = 0;
  switch (naming) {
    case Naming::rename:
      if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return FileStep::done();
      }
      error = errno;
      break;
    case Naming::link:
      // Without AT_SYMLINK_FOLLOW: a link at `from` would be linked as itself, which the open above refused.
      if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        unlink(from.c_str());
        return FileStep::done();
      }
      error = errno;
      break;
    case Naming::copy: {
      const FileStep copied = copy_into_new(file.get(), to, mode);
      if (copied.ok()) unlink(from.c_str());
      return copied;
    }
  }
  if (unsupported(error)) return std::nullopt;
  return step_of(error);
}

void PosixDownloadFiles::release(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) unlink(path.c_str());
}

}  // namespace virel::gtk
