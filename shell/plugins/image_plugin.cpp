// The image plugin: RGBA images that pages make from pixels, from encoded bytes (PNG, JPEG, ICO
// and what else the platform reads) or from a file, held as resources of the page. Pixels travel
// as raw bytes beside the JSON arguments, and back as raw bytes.
#include <fstream>
#include <limits>

#include "core/window/shell.h"
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"
#include "plugins/image_resource.h"

namespace virel {
namespace {

// Larger images are no icon or picture a page needs, and their pixels would not fit a command.
constexpr std::int64_t kMaxSide = kMaxImageSide;
constexpr std::size_t kMaxPixelBytes = std::size_t{64} << 20;
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{64} << 20;

class ImageState final : public PluginState {
 public:
  explicit ImageState(SharedState shared) : shared(std::move(shared)) {}
  SharedState shared;
};

Result<CommandValue> hold(const Invocation& call, Image image) {
  if (!image_size_allowed(image.width, image.height)) return Error{kImageTooLarge};
  const std::uint64_t rid = call.state_as<ImageState>().shared->resources.add(
      call.webview_label, std::make_shared<ImageResource>(std::move(image)));
  if (rid == 0) return Error{"this page holds too many resources"};
  return Json(rid);
}

Result<CommandValue> new_image(const Invocation& call) {
  auto width = integer_field(call.args, "width", 1, kMaxSide);
  if (!width) return width.error();
  auto height = integer_field(call.args, "height", 1, kMaxSide);
  if (!height) return height.error();
  const std::size_t expected = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4;
  if (expected > kMaxPixelBytes) return Error{"argument width x height is more than 64 MiB of pixels"};
  if (call.bytes.size() != expected) {
    return Error{"the RGBA bytes number " + std::to_string(call.bytes.size()) + ", and width x height x 4 is " +
                 std::to_string(expected)};
  }
  Image image{{call.bytes.begin(), call.bytes.end()}, static_cast<std::uint32_t>(*width),
              static_cast<std::uint32_t>(*height)};
  return hold(call, std::move(image));
}

Result<CommandValue> from_bytes(const Invocation& call) {
  if (call.bytes.empty()) return Error{"the image's bytes are missing: send them beside the arguments"};
  auto image = call.window.shell().platform().decode_image(call.bytes);
  if (!image) return image.error();
  return hold(call, std::move(image).value());
}

Result<CommandValue> from_path(const Invocation& call) {
  auto path = string_field(call.args, "path");
  if (!path) return path.error();
  if (path->empty() || path->find('\0') != std::string::npos) return Error{"argument path must name a file"};
  std::ifstream file(*path, std::ios::binary);
  if (!file) return Error{"cannot open the image file " + *path};
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + file.gcount());
    if (bytes.size() > kMaxFileBytes) return Error{"the image file " + *path + " is larger than 64 MiB"};
  }
  if (file.bad()) return Error{"cannot read the image file " + *path};
  auto image = call.window.shell().platform().decode_image(bytes);
  if (!image) return image.error();
  return hold(call, std::move(image).value());
}

Result<std::shared_ptr<ImageResource>> image_of(const Invocation& call) {
  auto rid = id_field(call.args, "rid");
  if (!rid) return rid.error();
  return call.state_as<ImageState>().shared->resources.get<ImageResource>(call.webview_label, *rid, "rid", "image");
}

Result<CommandValue> rgba(const Invocation& call) {
  auto image = image_of(call);
  if (!image) return image.error();
  return CommandValue((*image)->image.rgba);
}

Result<CommandValue> size(const Invocation& call) {
  auto image = image_of(call);
  if (!image) return image.error();
  return Json::Object{{"width", Json((*image)->image.width)}, {"height", Json((*image)->image.height)}};
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"new", &new_image}, {"from_bytes", &from_bytes}, {"from_path", &from_path}, {"rgba", &rgba}, {"size", &size},
};

}  // namespace

std::span<const ManifestPlugin::Command> image_plugin_commands() { return kCommands; }
std::unique_ptr<PluginState> make_image_state(const SharedState& shared) { return std::make_unique<ImageState>(shared); }

}  // namespace virel
