#include "core/policy/new_window_policy.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/base/text.h"

namespace virel {
namespace {

// Schemes that run script in, or hand local or in-memory content to, whatever opens them.
constexpr std::array<std::string_view, 7> kRefusedSchemes{"javascript", "file",        "data", "blob",
                                                          "filesystem", "view-source", "about"};

bool is_same_origin_page(const Url& target, std::string_view start_origin) {
  const std::string scheme = ascii_lower(target.scheme);
  if (scheme != "http" && scheme != "https") return false;
  return target.userinfo.empty() && target.ascii_origin() == ascii_lower(start_origin);
}

bool is_about_blank(const Url& target) {
  return ascii_lower(target.scheme) == "about" && target.path == "blank" && !target.has_authority;
}

}  // namespace

LinkTarget new_window_target(const Url& target, std::string_view start_origin, const AssetOrigin& assets,
                             const AssetOrigin& commands) {
  // The endpoint answers commands, not pages; in its http form it would otherwise go to the browser.
  // Compared as origins, case-insensitively: no spelling of it is a page. (Its custom-scheme form is
  // refused by scheme below.)
  if (target.ascii_origin() == commands.serialize()) return LinkTarget::refused;
  if (assets.owns(target) || is_same_origin_page(target, start_origin) || is_about_blank(target)) {
    return LinkTarget::client;
  }
  const std::string scheme = ascii_lower(target.scheme);
  if (scheme == "http" || scheme == "https") return target.host.empty() ? LinkTarget::refused : LinkTarget::browser;
  for (std::string_view refused : kRefusedSchemes) {
    if (scheme == refused) return LinkTarget::refused;
  }
  // Look-alikes of the shell's own origins (virel://localhost.evil.test) are no one else's to open.
  if (scheme == ascii_lower(assets.scheme()) || scheme == ascii_lower(commands.scheme())) return LinkTarget::refused;
  return LinkTarget::system_handler;
}

bool may_navigate_to(const Url& target) { return ascii_lower(target.scheme) != "file"; }

WindowRecord popup_record(const WindowRecord& opener, std::string label, const std::string& address) {
  WindowRecord record;
  record.label = std::move(label);
  if (auto url = WindowUrl::parse(address)) record.url = std::move(url).value();
  record.title = opener.title;
  record.center = true;
  record.visible = false;
  // One profile: the engine shares it between a page and the windows it opens.
  record.data_directory = opener.data_directory;
  record.data_store_identifier = opener.data_store_identifier;
  record.incognito = opener.incognito;
  record.proxy_url = opener.proxy_url;
  record.use_https_scheme = opener.use_https_scheme;
  record.user_agent = opener.user_agent;
  record.javascript_disabled = opener.javascript_disabled;
  record.devtools = opener.devtools;
  record.drag_drop_enabled = opener.drag_drop_enabled;
  return record;
}

namespace {

// `wanted` (physical pixels) within [low, low + room - size]: as asked where it fits, else against
// the nearer edge.
std::int64_t fit(std::int64_t wanted, std::int64_t size, std::int64_t low, std::int64_t room) {
  return std::clamp(wanted, low, low + std::max<std::int64_t>(room - size, 0));
}

// Far beyond any screen, but with room to add and subtract.
constexpr double kFar = 1e12;

std::int64_t physical(double css, double scale) {
  const double value = std::round(css * scale);
  if (value != value) return 0;
  return static_cast<std::int64_t>(std::clamp(value, -kFar, kFar));
}

// Characters that would let a title hide or reorder what follows it.
bool hides_text(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool is_space(char32_t c) { return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
                                   c == 0x202F || c == 0x205F || c == 0x3000; }

char32_t decode_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
  switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

Rect popup_placement(const PopupFeatures& features, const Monitor& monitor, const std::optional<Rect>& opener) {
  const double scale = monitor.scale > 0 ? monitor.scale : 1.0;
  const Rect area = monitor.work_area.value_or(monitor.bounds);
  const auto side = [&](const std::optional<double>& asked, double otherwise, std::int64_t room) {
    const double css = asked && *asked == *asked ? std::max(*asked, kPopupMinimumSide) : otherwise;
    return std::clamp<std::int64_t>(physical(css, scale), 1, std::max<std::int64_t>(room, 1));
  };
  Rect placed;
  placed.width = side(features.width, kPopupDefaultWidth, area.width);
  placed.height = side(features.height, kPopupDefaultHeight, area.height);
  const Rect around = opener.value_or(area);
  const std::int64_t x = features.left ? monitor.bounds.x + physical(*features.left, scale)
                                       : around.x + (around.width - placed.width) / 2;
  const std::int64_t y = features.top ? monitor.bounds.y + physical(*features.top, scale)
                                      : around.y + (around.height - placed.height) / 2;
  placed.x = fit(x, placed.width, area.x, area.width);
  placed.y = fit(y, placed.height, area.y, area.height);
  return placed;
}

std::string popup_title(std::string_view page_title, std::string_view origin) {
  const std::string text = utf8_lossy(page_title);
  std::string shown;
  std::size_t characters = 0;
  bool space = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::max<std::size_t>(utf8_sequence_length(text, at), 1);
    const char32_t c = decode_at(text, at, length);
    if (hides_text(c) || is_space(c)) {
      space = !shown.empty();
    } else {
      if (characters == kPopupTitleCharacters) {
        shown += "…";
        break;
      }
      if (space) shown += ' ';
      space = false;
      shown.append(text, at, length);
      ++characters;
    }
    at += length;
  }
  if (shown.empty()) return std::string(origin);
  return shown + " — " + std::string(origin);
}

std::string next_popup_label(const std::function<bool(std::string_view)>& taken) {
  for (unsigned n = 1;; ++n) {
    std::string label = "popup-" + std::to_string(n);
    if (!taken(label)) return label;
  }
}

}  // namespace virel
