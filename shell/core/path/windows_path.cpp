/*
 * Does Windows path arithmetic on text by cutting the root off first and treating the remainder as
 * a list of names. split() finds the device, whether a separator roots the path, and the
 * remainder; components() applies "." and ".." to that remainder, and compose() writes the pieces
 * back with "\". normalize() runs these three in order, join() glues its parts and hands them to
 * normalize(), and resolve() gathers a device and a tail before composing. dirname() and
 * basename() skip the list and slice the given text after root_length().
 */
#include "core/path/windows_path.h"

#include <vector>

#include "core/path/path_parts.h"

namespace virel::windows_path {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A path split at its root: the device (a drive or a share, as written), whether a separator
// roots it, and what follows the device.
struct Split {
  std::string_view device;
  bool rooted = false;
  std::string_view rest;
};

// A share is tried before a drive and counts as rooted even when nothing follows it. "C:a" gives
// device "C:", not rooted, rest "a"; "\a" gives no device, rooted, rest "\a".
Split split(std::string_view path) {
  if (const std::size_t share = share_length(path); share != 0) return {path.substr(0, share), true, path.substr(share)};
  const std::size_t drive = drive_length(path);
  const std::string_view rest = path.substr(drive);
  return {path.substr(0, drive), !rest.empty() && is_separator(rest.front()), rest};
}

// The length of the whole root: the device and the one separator after it.
std::size_t root_length(std::string_view path) {
  const Split parts = split(path);
  return parts.device.size() + (!parts.rest.empty() && is_separator(parts.rest.front()) ? 1 : 0);
}

// The device as the results write it: a share's separators as "\".
std::string device_text(std::string_view device) {
  std::string out(device);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Letters outside ASCII must match byte for byte; "\\Srv\x" and "//srv/X" are the same device.
bool same_device(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool both_separators = is_separator(a[i]) && is_separator(b[i]);
    if (!both_separators && ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The components of `rest`, split at both separators, with "." and ".." applied.
std::vector<std::string_view> components(std::string_view rest, bool rooted) {
  // These are views into the text behind `rest`, which must outlive them; resolve() holds its tail
  // in a local until compose() has copied them.
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t end = at;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    add_component(out, rest.substr(at, end - at), rooted);
    at = end + 1;
  }
  return out;
}

std::string compose(std::string_view device, bool rooted, const std::vector<std::string_view>& parts) {
  std::string out = device_text(device);
  if (rooted) out += '\\';
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

// `keep` is the root's length, so "C:\" never shrinks to "C:", which means another folder.
std::string_view trim_trailing(std::string_view path, std::size_t keep) {
  while (path.size() > keep && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t drive_length(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' ? 2 : 0;
}

std::size_t share_length(std::string_view path) {
  if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
  std::size_t server_end = 2;
  while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
  if (server_end == 2 || server_end + 1 >= path.size()) return 0;  // no server, or no share after it
  std::size_t share_end = server_end + 1;
  while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
  // "\\server\share\x" gives 14. "\\server\\x" has an empty share name and gives 0, so split()
  // reads it as a rooted path without a device.
  return share_end == server_end + 1 ? 0 : share_end;
}

bool is_absolute(std::string_view path) { return split(path).rooted; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const Split parts = split(path);
  const std::vector<std::string_view> kept = components(parts.rest, parts.rooted);
  std::string out = compose(parts.device, parts.rooted, kept);
  // A root can stand by itself, while an unrooted path needs a name: "a\.." gives "." and "C:a\.."
  // gives "C:.".
  if (kept.empty()) return parts.rooted ? out : out + ".";  // "C:" is drive C's current folder
  if (is_separator(path.back())) out += '\\';
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  const std::string* first = nullptr;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (first == nullptr) first = &part;
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  if (first == nullptr) return ".";
  // Separators that only meet where parts join (["/", "/host/share"]) are one separator.
  const bool starts_share = first->size() >= 3 && is_separator((*first)[0]) && is_separator((*first)[1]) &&
                            !is_separator((*first)[2]);
  // Without this, {"/", "host/share"} would reach normalize() as "/\host/share", which
  // share_length() takes for a share; the leading run becomes one separator and the result is
  // "\host\share".
  if (!starts_share && is_separator(joined.front())) {
    const std::size_t past = joined.find_first_not_of("/\\");
    joined.replace(0, past == std::string::npos ? joined.size() : past, "\\");
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view base) {
  std::string device;
  std::string tail;
  bool rooted = false;
  // Takes one part from the right; true once a device and a root are known.
  const auto take = [&](std::string_view part) {
    if (part.empty()) return false;
    const Split split_part = split(part);
    // A part on another device is passed over whole: after "D:x", a base of "C:\cwd" adds nothing
    // and the result is "D:\x".
    if (!split_part.device.empty() && !device.empty() && !same_device(split_part.device, device)) return false;
    if (device.empty()) device = device_text(split_part.device);
    // A rooted tail takes no more text, yet the search goes on for a device: "\a" over the base
    // "C:\cwd" gives "C:\a".
    if (!rooted) {
      tail = std::string(split_part.rest) + "\\" + tail;
      rooted = split_part.rooted;
    }
    return rooted && !device.empty();
  };
  bool done = false;
  for (auto part = parts.rbegin(); part != parts.rend() && !done; ++part) done = take(*part);
  if (!done) take(base);
  return compose(device, true, components(tail, true));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  const std::size_t root = root_length(path);
  const std::string_view rest = trim_trailing(path, root).substr(root);
  std::size_t last = rest.size();
  while (last > 0 && !is_separator(rest[last - 1])) --last;
  // "C:\a" gives "C:\", "C:a" gives "C:", and a lone name gives ".".
  if (last == 0) return root != 0 ? std::string(path.substr(0, root)) : ".";
  return std::string(trim_trailing(path.substr(0, root + last), root));
}

std::string basename(std::string_view path, std::string_view suffix) {
  const std::size_t root = root_length(path);
  const std::string_view rest = trim_trailing(path, root).substr(root);
  std::size_t last = rest.size();
  while (last > 0 && !is_separator(rest[last - 1])) --last;
  std::string_view name = rest.substr(last);
  // A name equal to the suffix stays whole: ".txt" with the suffix ".txt" is still ".txt".
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return std::string(name);
}

// Going through basename() keeps a dot in a folder's name out of the search: "a.b\c" offers only
// "c".
std::string extname(std::string_view path) { return extension_of_name(basename(path)); }

}  // namespace virel::windows_path
