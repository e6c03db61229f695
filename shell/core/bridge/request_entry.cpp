#include "core/bridge/request_entry.h"

#include <memory>
#include <utility>

#include "core/base/json.h"
#include "core/bridge/bridge_script.h"

namespace virel {
namespace {

// An address of our hosts that neither protocol serves: answered, so that it goes nowhere else. No
// access-control header: no page learns anything from it.
HttpResponse not_served() {
  const std::string text = "this address is not served by the client";
  return HttpResponse{404, {{"content-type", "text/plain"}, {"cache-control", "no-store"}}, {text.begin(), text.end()}};
}

// A refusal because the engine lost part of the request on the way (its Origin header, its body):
// the bridge then sends the command over the engine's message channel, where it has one
// (command_message.h). The page reads the mark across origins only where it is exposed.
HttpResponse lost_on_the_way(HttpResponse response) {
  response.headers.emplace_back(std::string(kTransportHeader), "lost");
  response.headers.emplace_back("access-control-expose-headers", std::string(kTransportHeader));
  return response;
}

// A command's answer that may come before run() returns (most do) or after: before, it is the
// entry's own answer; after, it goes to the backend's callback.
struct PendingAnswer {
  std::optional<std::string> allow_origin;
  bool returned = false;
  std::optional<HttpResponse> now;
  ResponseReply later;
};

}  // namespace

RequestOutcome RequestEntry::serve(const EngineRequest& request, const RequestSite& site, const CommandRunner& run,
                                   ResponseReply later) const {
  const Result<Url> url = Url::parse(request.url);
  if (url && addresses_.is_asset_address(*url)) return assets_.respond(*url, site.window_origin);
  if (url && addresses_.is_command_address(*url)) return serve_command(*url, request, site, run, std::move(later));
  if (addresses_.names_our_host(request.url)) return not_served();
  return NotOurs{};
}

RequestOutcome RequestEntry::serve_command(const Url& url, const EngineRequest& request, const RequestSite& site,
                                           const CommandRunner& run, ResponseReply later) const {
  const auto header = [&](std::string_view name) {
    return request.header ? request.header(name) : std::optional<std::string>();
  };
  const std::optional<std::string> origin = header("Origin");
  // A preflight carries no key (the engine sends none of the request's own headers with it), so it
  // is answered before the key is looked at.
  if (request.method == "OPTIONS") {
    const std::optional<std::string> method = header("Access-Control-Request-Method");
    const std::optional<std::string> headers = header("Access-Control-Request-Headers");
    return CommandProtocol::preflight(origin, method, headers);
  }
  const std::optional<std::string> key = header(kInvokeKeyHeader);
  const auto view = [](const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
  };
  CommandHeadOutcome head = commands_.admit({url, request.method, view(origin), view(key)}, site.window_label,
                                            site.webview_label);
  if (auto* refusal = std::get_if<HttpResponse>(&head)) {
    return origin ? std::move(*refusal) : lost_on_the_way(std::move(*refusal));
  }
  if (auto* drop = std::get_if<CommandDrop>(&head)) return Dropped{std::string(drop->why)};
  auto& admission = std::get<CommandAdmission>(head);

  Result<std::optional<std::vector<std::uint8_t>>> body =
      request.body ? request.body(CommandProtocol::kMaxBodyBytes) : std::optional<std::vector<std::uint8_t>>();
  if (!body) return CommandProtocol::response(body.error(), admission.allow_origin);
  const bool lost = !*body || (*body)->empty();
  Result<CommandBody> parsed = parse_command_body(admission.command, std::move(body).value());
  if (!parsed) {
    HttpResponse refusal = CommandProtocol::response(parsed.error(), admission.allow_origin);
    return lost ? lost_on_the_way(std::move(refusal)) : refusal;
  }

  auto pending = std::make_shared<PendingAnswer>();
  pending->allow_origin = admission.allow_origin;
  pending->later = std::move(later);
  run(admission, std::move(parsed).value(),
      [pending](Result<CommandValue> result) {
        HttpResponse response = CommandProtocol::response(result, pending->allow_origin);
        if (!pending->returned) {
          if (!pending->now) pending->now = std::move(response);
        } else if (pending->later) {
          std::exchange(pending->later, nullptr)(std::move(response));
        }
      });
  pending->returned = true;
  if (pending->now) {
    pending->later = nullptr;
    return std::move(*pending->now);
  }
  return Later{};
}

}  // namespace virel
