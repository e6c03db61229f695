/*
 * Builds the self-contained HTML page shown in place of one that failed, and recognises the
 * address its button leads to. failure_page_html() takes its words from the load_failure functions
 * and escapes them before joining them into the markup. Its form submits to kRetryAddress, and
 * PageRecovery::navigation_requested() tests navigations with is_retry_address(), so both sides
 * rely on that one constant.
 */
#include "core/policy/failure_page.h"

#include "core/base/url.h"

namespace virel {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input, so the ampersand of a reference just written is not escaped a
  // second time.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

bool is_retry_address(std::string_view address) {
  const Result<Url> url = Url::parse(address);
  const Result<Url> retry = Url::parse(kRetryAddress);
  // Path and query are not compared, since submitting the form adds a "?". Port 80 is the default
  // of http, so naming it changes nothing, while another port or any user info makes it a
  // different address.
  return url && retry && ascii_lower(url->scheme) == retry->scheme && url->has_authority && url->userinfo.empty() &&
         ascii_lower(url->host) == retry->host && (!url->port || url->port == 80);
}

std::string failure_page_html(const LoadFailure& failure, Language language) {
  // Escaped once here for both places that use it, the title and the heading.
  const std::string headline = html_escape(failure_headline(language));
  // A form rather than a script, so that Retry works in windows that turn scripts off.
  return std::string("<!DOCTYPE html>\n<html lang=\"") + (language == Language::chinese ? "zh" : "en") +
         "\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
         "<title>" + headline + "</title>\n<style>\n"
         "html, body { height: 100%; margin: 0 }\n"
         "body { display: flex; align-items: center; justify-content: center; background: #f5f5f6; color: #1a1a1a; "
         "font-family: -apple-system, \"Microsoft YaHei\", sans-serif }\n"
         "main { max-width: 32em; padding: 2em; text-align: center }\n"
         "h1 { font-size: 1.4em; font-weight: 600; margin: 0 0 .8em }\n"
         "p { margin: 0 0 1.6em; line-height: 1.6 }\n"
         "button { font: inherit; padding: .5em 2em; border: 1px solid #c8c8cc; border-radius: 6px; "
         "background: #fff; color: inherit; cursor: pointer }\n"
         "</style>\n</head>\n<body>\n<main>\n<h1>" + headline + "</h1>\n<p id=\"reason\">" +
         html_escape(failure_reason(failure, language)) + "</p>\n<form method=\"get\" action=\"" +
         std::string(kRetryAddress) + "\"><button type=\"submit\" autofocus>" + html_escape(retry_label(language)) +
         "</button></form>\n</main>\n</body>\n</html>\n";
}

}  // namespace virel
