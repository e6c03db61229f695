// An image a page made (image plugin), held in the resource table; menus show it as an icon. The
// pixels are charged to the page (image_budget.h) for as long as anything holds them.
#pragma once

#include <memory>

#include "core/icon/image.h"
#include "plugins/image_budget.h"
#include "plugins/resource_table.h"

namespace virel {

class ImageResource final : public Resource {
 public:
  explicit ImageResource(std::shared_ptr<const Image> image) : image(std::move(image)) {}
  std::string_view kind() const override { return "image"; }

  // The picture a menu item shows: the image itself when it is small, else one copy of it at
  // kMenuIconSide, made once and shared by every item that shows it, and charged to the page as well.
  Result<std::shared_ptr<const Image>> menu_icon(ImageBudget& budget, std::string_view webview) const;

  // Menus show icons at 16 to 48 pixels (the small icon size at up to 300 %).
  static constexpr std::uint32_t kMenuIconSide = 64;

  const std::shared_ptr<const Image> image;

 private:
  mutable std::shared_ptr<const Image> menu_icon_;
};

}  // namespace virel
