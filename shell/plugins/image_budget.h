// The pixels that a page holds, in its images and in the small versions of them that its menus
// show, charged to its web view against a budget per page. An image is returned to the budget when
// the last thing that holds it lets it go: the page closes the resources that use it, or the page
// goes. The limit of resources per page counts objects, not bytes; this counts the bytes.
//
//   auto held = budget.hold("main", std::move(image));   // Result<std::shared_ptr<const Image>>
//   if (!held) return held.error();   // "the images of this page would hold more than 256 MiB ..."
//   budget.admit("main", width * height * 4);            // asked before decoding, as well
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/base/result.h"
#include "core/icon/image.h"

namespace virel {

class ImageBudget {
 public:
  // Four images of the largest size a page may make (4096 x 4096 RGBA is 64 MiB): what a page needs
  // for its icons and pictures many times over, and a bound on what a page gone wrong can take.
  static constexpr std::size_t kBytesPerPage = std::size_t{256} << 20;

  explicit ImageBudget(std::size_t bytes_per_page = kBytesPerPage);

  // Whether `bytes` more fit in the page's budget; the refusal says what to do.
  Result<void> admit(std::string_view webview, std::uint64_t bytes) const;
  // `image`, charged to the page until the last copy of the pointer goes; refused when it does not fit.
  Result<std::shared_ptr<const Image>> hold(std::string_view webview, Image image);
  std::size_t held(std::string_view webview) const;  // bytes

 private:
  struct Ledger;
  struct Charged;                   // an image with its charge, given back when it goes
  std::shared_ptr<Ledger> ledger_;  // shared with the images, which may outlive this object
};

}  // namespace virel
