// What the built-in plugins may ask of the platform, and nothing more: the monitors, the cursor,
// the desktop's theme, image decoding, reading one file a page names, the user's folders, the
// working directory, the path rules and how the client was installed. The shell implements it
// from its ShellPlatform and hands it to every call (Invocation::platform), so that a plugin never
// holds the platform that creates windows, runs the loop or writes the shell's own files.
//
//   for (const MonitorState& monitor : call.platform.monitors()) ...
//   auto bytes = call.platform.read_file(path, kMaxFileBytes);   // regular files only, no links
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/icon/image.h"
#include "core/path/path_rules.h"
#include "core/startup/config_record.h"
#include "core/window/geometry.h"

namespace virel {

// One monitor, in physical pixels.
struct MonitorState {
  std::string name;  // the connector or model, as the platform names it; may be empty
  Rect bounds;
  Rect work_area;
  double scale = 1.0;
  bool primary = false;
};

// The user's standard folders, as the platform defines them.
enum class UserFolder {
  home, temp, data, local_data, config, cache, runtime, fonts,
  desktop, documents, downloads, pictures, music, videos, public_share, templates,
};

class PluginPlatform {
 public:
  virtual ~PluginPlatform() = default;
  virtual std::vector<MonitorState> monitors() const = 0;  // the primary one marked
  virtual std::optional<std::array<std::int64_t, 2>> cursor_position() const = 0;  // physical pixels
  virtual Theme theme() const = 0;  // from the desktop's setting
  // PNG, JPEG, ICO and the other formats the platform reads, to RGBA. `admit` hears the size the
  // image declares before its pixels are allocated; its error refuses the image.
  virtual Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const = 0;
  // The whole file at `path` that a page named; nothing when there is none. Only a regular file
  // whose own name is no link is opened, and one larger than `limit` is not read (SmallFiles::
  // read_strict): a FIFO, a device or another program's pipe is refused without being opened.
  virtual Result<std::optional<std::string>> read_file(const std::string& path, std::size_t limit) const = 0;
  // A standard folder's absolute path, computed only (nothing is created); nothing when the
  // platform or this user has none.
  virtual std::optional<std::string> user_folder(UserFolder folder) const = 0;
  virtual std::string working_directory() const = 0;
  // How this system writes paths: what the path plugin computes with.
  virtual const PathRules& path_rules() const = 0;
  // How the running executable was installed: "deb" when the system's package `package_name`
  // holds it, nothing when it runs from a build tree or was copied by hand.
  virtual std::optional<std::string> installed_by(std::string_view package_name) const = 0;
};

}  // namespace virel
