// The page a window shows in place of one it could not open: in the splash page's look (its
// colours and font stack, centred), a headline, the reason and a Retry button.
//
// It is no asset and has no rights: the backend shows it under an opaque origin, which the access
// rules refuse. Its Retry button only navigates to kRetryAddress, which the backend never loads:
// it retries the address it remembers when the failure page is the one showing, and ignores the
// address otherwise, so that no page can choose what a Retry opens.
//
//   std::string html = failure_page_html(LoadFailure{FailureKind::offline}, Language::chinese);
#pragma once

#include <string>
#include <string_view>

#include "core/policy/load_failure.h"

namespace virel {

inline constexpr std::string_view kRetryAddress = "about:virel-retry";

std::string failure_page_html(const LoadFailure& failure, Language language);

// `text` with the five HTML-significant characters as character references.
// The WHATWG HTML Standard, "character references"
std::string html_escape(std::string_view text);

}  // namespace virel
