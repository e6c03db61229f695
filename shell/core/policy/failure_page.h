// The page a window shows in place of one it could not open: in the splash page's look (its
// colours and font stack, centred), a headline, the reason and a Retry button.
//
// It is no asset and has no rights: the backend shows it under an opaque origin, which the access
// rules refuse. Its Retry button only navigates to kRetryAddress, an http address of a host that
// never resolves (RFC 6761 reserves .invalid), which both engines hand to the navigation decision
// like any page's navigation and which is cancelled there, never fetched. The window retries the
// address it remembers when the failure page is the one showing, and ignores the address
// otherwise, so that no page can choose what a Retry opens.
//
//   std::string html = failure_page_html(LoadFailure{FailureKind::offline}, Language::chinese);
//   is_retry_address("http://virel-retry.invalid/?") == true
#pragma once

#include <string>
#include <string_view>

#include "core/policy/load_failure.h"

namespace virel {

inline constexpr std::string_view kRetryAddress = "http://virel-retry.invalid/";

std::string failure_page_html(const LoadFailure& failure, Language language);

// Whether a navigation goes to the Retry address, with whatever path or query the form adds.
bool is_retry_address(std::string_view address);

// `text` with the five HTML-significant characters as character references.
// The WHATWG HTML Standard, "character references"
std::string html_escape(std::string_view text);

}  // namespace virel
