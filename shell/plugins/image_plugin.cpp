// The image plugin: RGBA images that pages make from pixels, from encoded bytes (PNG, JPEG, ICO
// and what else the platform reads) or from a file, held as resources of the page. Pixels travel
// as raw bytes beside the JSON arguments, and back as raw bytes. What a page holds in pixels is
// bounded by its budget (image_budget.h), checked before anything is decoded or copied.
#include "core/icon/icon.h"
#include "core/window/shell.h"
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"
#include "plugins/image_resource.h"

namespace virel {
namespace {

// Larger images are no icon or picture a page needs, and their pixels would not fit a command.
constexpr std::int64_t kMaxSide = kMaxImageSide;
constexpr std::size_t kMaxPixelBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

class ImageState final : public PluginState {
 public:
  explicit ImageState(SharedState shared) : shared(std::move(shared)) {}
  SharedState shared;
};

ImageBudget& budget_of(const Invocation& call) { return call.state_as<ImageState>().shared->images; }

Result<CommandValue> hold(const Invocation& call, Image image) {
  if (!image_size_allowed(image.width, image.height)) return Error{kImageTooLarge};
  auto held = budget_of(call).hold(call.webview_label, std::move(image));
  if (!held) return held.error();
  const std::uint64_t rid = call.state_as<ImageState>().shared->resources.add(
      call.webview_label, std::make_shared<ImageResource>(std::move(*held)));
  if (rid == 0) return Error{"this page holds too many resources"};
  return Json(rid);
}

// Decodes what a page sent or named, refusing before the pixels exist what its budget cannot take.
Result<CommandValue> decode_and_hold(const Invocation& call, std::span<const std::uint8_t> bytes) {
  const ImageBudget& budget = budget_of(call);
  const std::string_view webview = call.webview_label;
  auto image = call.platform.decode_image(bytes, [&](std::uint32_t width, std::uint32_t height) {
    return budget.admit(webview, std::uint64_t{width} * height * 4);
  });
  if (!image) return image.error();
  return hold(call, std::move(image).value());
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
  if (auto room = budget_of(call).admit(call.webview_label, expected); !room) return room.error();
  Image image{{call.bytes.begin(), call.bytes.end()}, static_cast<std::uint32_t>(*width),
              static_cast<std::uint32_t>(*height)};
  return hold(call, std::move(image));
}

Result<CommandValue> from_bytes(const Invocation& call) {
  if (call.bytes.empty()) return Error{"the image's bytes are missing: send them beside the arguments"};
  return decode_and_hold(call, call.bytes);
}

// Only a regular file is read, and no link is followed: a page may name any path, among them a
// FIFO that would hold the main thread or another program's pipe (/proc/<pid>/fd/0).
Result<CommandValue> from_path(const Invocation& call) {
  auto path = string_field(call.args, "path");
  if (!path) return path.error();
  if (path->empty() || path->find('\0') != std::string::npos) return Error{"argument path must name a file"};
  auto file = call.platform.read_file(*path, kMaxFileBytes);
  if (!file) return Error{"cannot read the image file: " + file.error().message};
  if (!*file) return Error{"cannot open the image file " + *path};
  const std::string& bytes = **file;
  return decode_and_hold(call, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::shared_ptr<ImageResource>> image_of(const Invocation& call) {
  auto rid = id_field(call.args, "rid");
  if (!rid) return rid.error();
  return call.state_as<ImageState>().shared->resources.get<ImageResource>(call.webview_label, *rid, "rid", "image");
}

Result<CommandValue> rgba(const Invocation& call) {
  auto image = image_of(call);
  if (!image) return image.error();
  return CommandValue((*image)->image->rgba);
}

Result<CommandValue> size(const Invocation& call) {
  auto image = image_of(call);
  if (!image) return image.error();
  return Json::Object{{"width", Json((*image)->image->width)}, {"height", Json((*image)->image->height)}};
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"new", &new_image}, {"from_bytes", &from_bytes}, {"from_path", &from_path}, {"rgba", &rgba}, {"size", &size},
};

}  // namespace

Result<std::shared_ptr<const Image>> ImageResource::menu_icon(ImageBudget& budget, std::string_view webview) const {
  if (menu_icon_) return menu_icon_;
  if (image->width <= kMenuIconSide && image->height <= kMenuIconSide) return menu_icon_ = image;
  std::optional<Image> small = scale_image(*image, kMenuIconSide, kMenuIconSide);
  if (!small) return Error{"the image cannot be made into an icon: out of memory"};
  auto held = budget.hold(webview, std::move(*small));
  if (!held) return held.error();
  return menu_icon_ = std::move(*held);
}

std::span<const ManifestPlugin::Command> image_plugin_commands() { return kCommands; }
std::unique_ptr<PluginState> make_image_state(const SharedState& shared) { return std::make_unique<ImageState>(shared); }

}  // namespace virel
