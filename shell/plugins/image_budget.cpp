/*
 * Counts pixel bytes per web view in a ledger that the budget and its images share. hold asks
 * admit, adds the charge and returns a pointer whose last copy, when it goes, runs the refund.
 */
#include "plugins/image_budget.h"

#include <map>
#include <string>

namespace virel {

struct ImageBudget::Ledger {
  std::size_t per_page;
  std::map<std::string, std::size_t, std::less<>> held;

  void refund(const std::string& webview, std::size_t bytes) {
    const auto found = held.find(webview);
    if (found == held.end()) return;
    // Capped at what is held, so the unsigned count cannot wrap.
    found->second -= std::min(found->second, bytes);
    if (found->second == 0) held.erase(found);
  }
};

struct ImageBudget::Charged {
  Charged(Image image, std::shared_ptr<Ledger> ledger, std::string webview)
      : image(std::move(image)), ledger(std::move(ledger)), webview(std::move(webview)) {}
  // The image is const, so the size refunded equals the size charged.
  ~Charged() { ledger->refund(webview, image.rgba.size()); }
  Charged(const Charged&) = delete;
  Charged& operator=(const Charged&) = delete;

  const Image image;
  const std::shared_ptr<Ledger> ledger;
  const std::string webview;
};

ImageBudget::ImageBudget(std::size_t bytes_per_page) : ledger_(std::make_shared<Ledger>(Ledger{bytes_per_page, {}})) {}

Result<void> ImageBudget::admit(std::string_view webview, std::uint64_t bytes) const {
  const std::size_t now = held(webview);
  // The first test keeps the subtraction from wrapping. With 200 of 256 MiB held, 56 more fit and
  // 57 do not.
  if (bytes > ledger_->per_page || now > ledger_->per_page - bytes) {
    return Error{"the images of this page would hold more than " + std::to_string(ledger_->per_page >> 20) +
                 " MiB of pixels: close those it no longer needs (plugin:resources|close)"};
  }
  return {};
}

Result<std::shared_ptr<const Image>> ImageBudget::hold(std::string_view webview, Image image) {
  const std::size_t bytes = image.rgba.size();
  if (auto room = admit(webview, bytes); !room) return room.error();
  auto charged = std::make_shared<Charged>(std::move(image), ledger_, std::string(webview));
  if (bytes > 0) ledger_->held[std::string(webview)] += bytes;
  // Points at the image but owns the whole Charged.
  return std::shared_ptr<const Image>(charged, &charged->image);
}

std::size_t ImageBudget::held(std::string_view webview) const {
  const auto found = ledger_->held.find(webview);
  return found != ledger_->held.end() ? found->second : 0;
}

}  // namespace virel
