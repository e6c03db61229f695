// The file-system steps of a download, carried out by the platform on the names the core chose
// (window_downloads.h decides which names and when). Each step is safe where a link, another
// program or another download may stand at the same name: nothing is ever written or renamed
// through a link, and nothing is replaced. Paths are UTF-8.
//
//   files.claim({folder + "/report.pdf.part"})              // ours now, or `taken`
//   files.give_name(folder + "/report.pdf.part", folder + "/report.pdf")
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace virel {

// Why a download failed, in the words a person can act on (download_words.h has them).
enum class DownloadFailure {
  network,        // the connection broke or timed out
  server,         // the server refused or answered wrongly
  disk_full,
  access_denied,  // the folder cannot be written
  name_too_long,
  too_large,      // for the file system
  blocked,        // by a virus check or a policy
  shut_down,      // the window closed first
  other,
};

// The outcome of one step: done; the name is taken (by a file, a folder, a link, or another
// download); or failed, with the reason.
struct FileStep {
  enum class Outcome { done, taken, failed };
  Outcome outcome = Outcome::done;
  DownloadFailure failure = DownloadFailure::other;

  static FileStep done() { return {}; }
  static FileStep taken() { return {Outcome::taken}; }
  static FileStep failed(DownloadFailure failure) { return {Outcome::failed, failure}; }
  bool ok() const { return outcome == Outcome::done; }
};

// Where the desktop keeps downloads, as the platform reads it (download_folder() makes the choice),
// and how its file system names files.
struct DownloadFolders {
  std::optional<std::string> configured;  // the desktop's download folder, if it names one
  std::string home;
  bool windows_names = false;  // names as Windows can hold them (windows_file_name())
};

class DownloadFiles {
 public:
  virtual ~DownloadFiles() = default;
  virtual DownloadFolders folders() const = 0;
  // Makes the folder, with its parents.
  virtual FileStep make_folder(const std::string& path) = 0;
  // Whether anything stands at this name (a link pointing nowhere counts), or a download of this
  // process holds it.
  virtual bool taken(const std::string& path) const = 0;
  // Makes every one of `paths` this process's, all or none: taken when anything stands at one.
  // POSIX creates each as a new empty file that only a link-free, exclusive create could make;
  // Windows holds the names in memory, as its engine wants no file where it writes.
  virtual FileStep claim(const std::vector<std::string>& paths) = 0;
  // Gives the complete file at `from` (a name of ours) the name `to`, and releases `from`: never
  // replacing anything at `to` (taken then), never following a link at either, never leaving the
  // file executable. Where the file system cannot rename or link without replacing, the file is
  // copied into a new file made exclusively at `to`: it is never lost.
  virtual FileStep give_name(const std::string& from, const std::string& to) = 0;
  // Gives up a claim: what the claim made there goes, if it is still a plain file (never a link or
  // a folder); nothing else is removed.
  virtual void release(const std::string& path) = 0;
};

}  // namespace virel
