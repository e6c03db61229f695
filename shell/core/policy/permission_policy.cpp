/*
 * Decides permission requests from the page's URL and the remembered answers, and composes the
 * question for those left open. trustworthy_origin() comes first: a page without such an origin is
 * refused before any answer is looked up, and the origin it returns is the key for lookups and for
 * storing. A decision to ask carries that origin and the open kinds on to permission_prompt() and,
 * once answered, to remember_answer(). Apart from the decisions that remember_answer() updates,
 * nothing is changed here.
 */
#include "core/policy/permission_policy.h"

#include <algorithm>
#include <charconv>

namespace virel {
namespace {

// https://www.rfc-editor.org/rfc/rfc6761#section-6.3 and 127.0.0.0/8, [::1]
bool is_loopback_host(std::string_view host) {
  const std::string lower = ascii_lower(host);
  // The leading dot matters: "app.localhost" passes, "notlocalhost" does not.
  if (lower == "localhost" || lower.ends_with(".localhost") || lower == "[::1]") return true;
  // A dotted IPv4 literal of four decimal parts whose first is 127.
  int parts = 0;
  std::size_t start = 0;
  while (start <= lower.size()) {
    const std::size_t end = std::min(lower.find('.', start), lower.size());
    unsigned value = 0;
    const auto [ptr, error] = std::from_chars(lower.data() + start, lower.data() + end, value);
    // ptr must reach the end of the part, or "1x" would count as 1.
    if (error != std::errc{} || ptr != lower.data() + end || end == start || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    start = end + 1;
  }
  return parts == 4;
}

bool contains(std::span<const SitePermission> kinds, SitePermission kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

struct Words {
  std::string_view wants;     // between the site and the first phrase
  std::string_view and_word;  // between two nouns
  std::string_view then;      // between two phrases
  std::string_view use;       // before the device nouns
  std::string_view camera, microphone;
  std::string_view screen, notifications, geolocation, pointer_lock, media_keys, storage_access, clipboard;
  std::string_view title, allow, deny;
};

// Filled by position, and the members share one type: a swapped pair compiles and shows the wrong
// words. Keep the order of Words in both languages.
constexpr Words kChinese{" 想要", "和", "，并", "使用您的", "摄像头", "麦克风", "共享您的屏幕", "向您显示通知",
                         "获取您的位置", "锁定并隐藏鼠标指针", "播放受保护的内容",
                         "在您访问其他网站时使用它的 Cookie 和网站数据", "读取您的剪贴板", "权限请求",
                         "允许(_A)", "拒绝(_D)"};
constexpr Words kEnglish{" wants to ", " and ", " and ", "use your ", "camera", "microphone", "share your screen",
                         "show you notifications", "know your location", "lock and hide your mouse pointer",
                         "play protected content", "use its cookies and site data while you visit other sites",
                         "read your clipboard", "Permission request", "_Allow", "_Deny"};

// Empty for the camera and the microphone, which permission_prompt() reads as "skip, already
// named".
std::string_view phrase(const Words& words, SitePermission kind) {
  switch (kind) {
    case SitePermission::screen: return words.screen;
    case SitePermission::notifications: return words.notifications;
    case SitePermission::geolocation: return words.geolocation;
    case SitePermission::pointer_lock: return words.pointer_lock;
    case SitePermission::media_keys: return words.media_keys;
    case SitePermission::storage_access: return words.storage_access;
    case SitePermission::clipboard: return words.clipboard;
    case SitePermission::camera:
    case SitePermission::microphone: break;  // nouns, joined by the caller
  }
  return {};
}

std::string site_name(std::string_view origin) {
  constexpr std::string_view https = "https://";
  if (origin.starts_with(https)) return std::string(origin.substr(https.size()));
  return std::string(origin);
}

}  // namespace

std::optional<std::string> trustworthy_origin(const Url& page, const AssetOrigin& assets) {
  // Tested first, so the asset origin need not pass the scheme and host tests below.
  if (assets.owns(page)) return assets.serialize();
  const std::string scheme = ascii_lower(page.scheme);
  if (!page.has_authority || page.host.empty()) return std::nullopt;
  if (scheme == "https" || (scheme == "http" && is_loopback_host(page.host))) return page.ascii_origin();
  return std::nullopt;
}

PermissionDecision decide_permission(const Url& page, std::span<const SitePermission> kinds,
                                     const PermissionDecisions& remembered, const AssetOrigin& assets) {
  const std::optional<std::string> origin = trustworthy_origin(page, assets);
  // The default decision is a refusal. Without the test for no kinds, an empty request would run
  // through the loop unasked and come out as allowed.
  if (!origin || kinds.empty()) return {};
  PermissionDecision decision{PermissionOutcome::allow, *origin, {}};
  for (SitePermission kind : kinds) {
    // An entry for the screen, which parse() accepts from a file, has no effect here.
    const auto answer = kind == SitePermission::screen ? std::nullopt : remembered.find(*origin, kind);
    // One refusal drops the kinds collected so far. With the camera allowed and the microphone
    // unknown, the loop instead ends with asked = {microphone} and the outcome ask.
    if (answer == PermissionAnswer::deny) return {};
    if (!answer) decision.asked.push_back(kind);
  }
  if (!decision.asked.empty()) decision.outcome = PermissionOutcome::ask;
  return decision;
}

bool may_list_capture_devices(const Url& page, const PermissionDecisions& remembered, const AssetOrigin& assets) {
  const std::optional<std::string> origin = trustworthy_origin(page, assets);
  if (!origin) return false;
  // An optional without a value never equals allow, so an unanswered kind counts as not allowed.
  return remembered.find(*origin, SitePermission::camera) == PermissionAnswer::allow ||
         remembered.find(*origin, SitePermission::microphone) == PermissionAnswer::allow;
}

bool remember_answer(PermissionDecisions& remembered, const PermissionDecision& asked, PermissionAnswer answer) {
  if (asked.outcome != PermissionOutcome::ask) return false;
  bool changed = false;
  for (SitePermission kind : asked.asked) {
    if (kind == SitePermission::screen) continue;
    // remember() stands left of ||: the other way round, the first change would keep the later
    // kinds from being stored.
    changed = remembered.remember(asked.origin, kind, answer) || changed;
  }
  return changed;
}

PermissionPrompt permission_prompt(const PermissionDecision& asked, Language language) {
  const Words& words = language == Language::chinese ? kChinese : kEnglish;
  std::vector<std::string> phrases;
  const bool camera = contains(asked.asked, SitePermission::camera);
  const bool microphone = contains(asked.asked, SitePermission::microphone);
  // Both devices share one phrase, put first whatever the order of the request: "use your camera
  // and microphone", then " and know your location".
  if (camera || microphone) {
    std::string devices(words.use);
    if (camera) devices += words.camera;
    if (camera && microphone) devices += words.and_word;
    if (microphone) devices += words.microphone;
    phrases.push_back(std::move(devices));
  }
  for (SitePermission kind : asked.asked) {
    if (std::string_view text = phrase(words, kind); !text.empty()) phrases.emplace_back(text);
  }
  std::string message = site_name(asked.origin) + std::string(words.wants);
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (i > 0) message += words.then;
    message += phrases[i];
  }
  return {std::string(words.title), std::move(message), std::string(words.allow), std::string(words.deny)};
}

}  // namespace virel
