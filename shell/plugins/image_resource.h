// An image a page made (image plugin), held in the resource table; menus take them as icons.
#pragma once

#include "core/icon/image.h"
#include "plugins/resource_table.h"

namespace virel {

class ImageResource final : public Resource {
 public:
  explicit ImageResource(Image image) : image(std::move(image)) {}
  std::string_view kind() const override { return "image"; }
  const Image image;
};

}  // namespace virel
