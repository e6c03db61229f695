/*
 * Sends commands the way a web page would and checks which are run, refused, dropped or left to
 * the engine. Most requests enter through a window's serve_request or a RequestEntry built by
 * hand, pass the checks on address, origin, key and permission, then have their body read and
 * split into arguments and raw bytes. The answer comes back in the outcome or through a callback.
 * The fixture builds a shell and keeps its key, which the requests must carry to be answered;
 * preflights are the exception. One table is run over web messages as well, to hold both
 * transports to the same rules.
 */
#include "core/bridge/command_protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "asset_fixture.h"
#include "core/bridge/bridge_script.h"
#include "core/bridge/request_entry.h"
#include "shell_fixture.h"

namespace virel {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Both helpers go by length and not by a terminator, so a NUL inside a body survives the
// conversion; the tests that put raw bytes after the arguments depend on it.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Each test gets its own shell, built and made ready before the first request. A failed assertion
// in SetUp keeps the test body from running, so no test works on a half-built shell.
class CommandProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture_.shell->build());
    ASSERT_TRUE(fixture_.shell->ready());
    // The key is made from the same bytes the fixture's platform holds, so a request carrying it
    // is taken by the windows as coming from their own page.
    key_ = InvokeKey(fixture_.platform.key).hex();
  }
  ShellWindow& window(std::string_view label) { return *fixture_.shell->find_shell_window(label); }

  // What a page sends, through the window's one request entry as the backend calls it; the reply
  // is taken as it comes. Status 0: dropped without an answer.
  struct Sent {
    std::string url;
    std::string method = "POST";
    // An absent origin or key means that the header is missing, which is a different case from a
    // header with an empty value.
    std::optional<std::string> origin;
    std::optional<std::string> key;
    std::optional<std::string> body;  // none: the engine handed over no body
  };
  // Plays the backend for one request: it offers the headers and the body through callbacks and
  // folds every kind of outcome into one response. The reply callback writes to a local of this
  // method, so a command used here has to answer before serve_request returns. If neither the
  // outcome nor the callback brings a response, the status stays 0 and the body empty, which is
  // how the tables write a dropped request.
  HttpResponse send(std::string_view label, const Sent& sent) {
    const EngineRequest request{
        sent.url, sent.method,
        [&](std::string_view name) -> std::optional<std::string> {
          if (name == "Origin") return sent.origin;
          if (name == kInvokeKeyHeader) return sent.key;
          return std::nullopt;
        },
        [&](std::size_t limit) -> Result<std::optional<std::vector<std::uint8_t>>> {
          if (!sent.body) return std::optional<std::vector<std::uint8_t>>();
          // At most one byte more than the limit is handed over: with a limit of 10, a body of 50
          // bytes arrives as 11. That is enough for the reader to see that the limit was passed,
          // and a shorter body arrives whole.
          return std::optional(bytes_of(std::string_view(*sent.body).substr(0, limit + 1)));
        }};
    HttpResponse answer{0, {}, {}};
    RequestOutcome outcome = window(label).serve_request(request, [&](HttpResponse response) { answer = std::move(response); });
    if (auto* now = std::get_if<HttpResponse>(&outcome)) return *now;
    // NotOurs would also leave status 0 and so look like a dropped request; this check keeps the
    // two apart.
    EXPECT_FALSE(std::holds_alternative<NotOurs>(outcome)) << sent.url;
    return answer;
  }
  // Fills in everything a well-formed command needs, with the right key, so that a test changes
  // only the part it is about.
  Sent command(std::string_view command_path, std::optional<std::string_view> origin, std::string body = "{}") {
    return {"virel-ipc://localhost/" + std::string(command_path), "POST",
            origin ? std::optional<std::string>(*origin) : std::nullopt, key_, std::move(body)};
  }

  testing::ShellFixture fixture_;
  std::string key_;
};

// The origin of the client's own pages on the custom scheme, and that of the remote start page,
// whose commands the tables below expect to be refused.
constexpr std::string_view kLocal = "virel://localhost";
constexpr std::string_view kRemote = "https://virel.tarvelin.cn";

// Every case sends the harmless body {}, so the result depends on the address, method, headers and
// window alone. Refusals by the command rules are JSON strings, with quotes, while an address that
// is not served gets plain text.
TEST_F(CommandProtocolTest, TheHeadRefusesDropsOrAdmits) {
  struct Case {
    const char* what;
    std::string_view label;
    std::string url;
    std::string_view method;
    std::optional<std::string_view> origin;
    std::optional<std::string> key;  // the right one when absent
    int status;                      // 0: dropped without an answer
    std::string body;
  };
  const std::string refused_title = R"("Command plugin:window|title not allowed by ACL")";
  // The %7C in an address is the bar between plugin and command, and the messages show it decoded.
  // A command outside the granted set is "not allowed by ACL", while one that passes that check
  // but has no implementation is "not found". An origin differing only in its port counts as
  // another origin.
  const Case cases[] = {
      {"no Origin", "main", "virel-ipc://localhost/plugin:window%7Ctitle", "POST", std::nullopt, {}, 400,
       R"("missing Origin header")"},
      {"control character", "main", "virel-ipc://localhost/x", "POST", "virel://local\x01host", {}, 400,
       R"("Origin header value must be a string")"},
      {"opaque origin", "main", "virel-ipc://localhost/x", "POST", "null", {}, 400,
       R"("Origin header is not a valid URL")"},
      {"another key", "main", "virel-ipc://localhost/plugin:app%7Cversion", "POST", kLocal, std::string(32, 'f'), 0, ""},
      {"no key", "main", "virel-ipc://localhost/plugin:app%7Cversion", "POST", kLocal, std::string(), 0, ""},
      {"another host", "main", "virel-ipc://elsewhere/plugin:app%7Cversion", "POST", kLocal, {}, 404,
       "this address is not served by the client"},
      {"a port", "main", "virel-ipc://localhost:9/plugin:app%7Cversion", "POST", kLocal, {}, 404,
       "this address is not served by the client"},
      {"user information", "main", "virel-ipc://a@localhost/plugin:app%7Cversion", "POST", kLocal, {}, 404,
       "this address is not served by the client"},
      {"GET", "main", "virel-ipc://localhost/plugin:app%7Cversion", "GET", kLocal, {}, 400,
       R"("commands are sent with POST")"},
      {"remote page", "main", "virel-ipc://localhost/plugin:window%7Ctitle", "POST", kRemote, {}, 400, refused_title},
      {"look-alike origin", "main", "virel-ipc://localhost/plugin:window%7Ctitle", "POST", "virel://localhost:1", {},
       400, refused_title},
      {"not granted", "main", "virel-ipc://localhost/plugin:window%7Cset_title", "POST", kLocal, {}, 400,
       R"("Command plugin:window|set_title not allowed by ACL")"},
      {"another window", "side", "virel-ipc://localhost/plugin:window%7Ctitle", "POST", kLocal, {}, 400, refused_title},
      {"admitted", "main", "virel-ipc://localhost/plugin:app%7Cversion", "POST", kLocal, {}, 200, R"("1.0.0")"},
      {"application command", "main", "virel-ipc://localhost/my_command", "POST", kLocal, {}, 400,
       R"("Command my_command not found")"},
      {"tray", "main", "virel-ipc://localhost/plugin:tray%7Cnew", "POST", kLocal, {}, 400, R"("Command new not found")"},
  };
  for (const Case& c : cases) {
    // An empty string is a value too, so the "no key" case sends an empty header and does not fall
    // back to the right key.
    const std::string key = c.key.value_or(key_);
    const std::optional<std::string> origin = c.origin ? std::optional<std::string>(*c.origin) : std::nullopt;
    const HttpResponse response = send(c.label, {c.url, std::string(c.method), origin, key, "{}"});
    EXPECT_EQ(response.status, c.status) << c.what;
    EXPECT_EQ(text_of(response.body), c.body) << c.what;
  }
}

TEST_F(CommandProtocolTest, TheBodyStepParsesBoundsAndAnswers) {
  // The text around the filler, {"a":" before and "} after, is 8 characters. With a limit of N,
  // the N - 7 spaces therefore make N + 1 characters, and dropping one space with substr(1) makes
  // exactly N, the largest size that is still accepted.
  const std::string big(CommandProtocol::kMaxArgumentsBytes - 7, ' ');  // one byte past the limit
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string answer;
  };
  // Three limits are told apart here. A body over the total limit is refused with the message
  // about arguments, even when its arguments are just {}. One raw byte too many stays under the
  // total limit, since the allowance for arguments is hardly used, and so gets the message about
  // bytes. The accepted case fills both allowances at once, so the total has to leave room for
  // both and for the NUL between them.
  const Case cases[] = {
      {"an object", R"({"any":[1,2,3]})", 200, R"("Virel")"},
      {"bytes after the arguments", std::string("{}\0\x01\x02", 5), 200, R"("Virel")"},
      {"not JSON", "{oops", 400, ""},
      {"arguments past 1 MiB", "{\"a\":\"" + big + "\"}", 400,
       R"("the arguments of plugin:app|name are too large")"},
      {"a whole body past 64 MiB", std::string("{}\0", 3) + std::string(CommandProtocol::kMaxBodyBytes, 'x'), 400,
       R"("the arguments of plugin:app|name are too large")"},
      // The largest image, 4096 x 4096 RGBA, beside arguments of their largest size: the arguments
      // do not eat into the allowance of the bytes.
      {"64 MiB of bytes beside 1 MiB of arguments",
       "{\"a\":\"" + big.substr(1) + "\"}" + std::string(1, '\0') + std::string(CommandProtocol::kMaxRawBytes, 'x'), 200,
       R"("Virel")"},
      {"a byte past 64 MiB of bytes", std::string("{}\0", 3) + std::string(CommandProtocol::kMaxRawBytes + 1, 'x'), 400,
       R"("the bytes sent with plugin:app|name are larger than 64 MiB")"},
  };
  for (const Case& c : cases) {
    const HttpResponse response = send("main", command("plugin:app%7Cname", kLocal, c.body));
    EXPECT_EQ(response.status, c.status) << c.what;
    // An empty expected answer stands for a parse failure: only the start of the message is
    // compared, because the rest is the parser's own wording.
    if (!c.answer.empty()) {
      EXPECT_EQ(text_of(response.body), c.answer) << c.what;
    } else {
      EXPECT_TRUE(text_of(response.body).starts_with(R"("invalid arguments of plugin:app|name: )")) << c.what;
    }
    // Refusals carry the same headers as successes. Without the allowed origin the page could not
    // read why its command failed, and no-store keeps one answer from being reused for a later
    // command.
    EXPECT_EQ(response.headers, (Headers{{"access-control-allow-origin", std::string(kLocal)},
                                         {"content-type", "application/json"},
                                         {"cache-control", "no-store"}}))
        << c.what;
  }
}

// The engine's CORS preflight of a command carries the Origin and what the POST will send, never
// the key: it is answered before the key is looked at, for any origin (so that a refusal can reach
// the page), and admits nothing but a POST with the key header.
TEST_F(CommandProtocolTest, APreflightIsAnsweredBeforeTheKeyAndAdmitsOnlyThePost) {
  struct Case {
    const char* what;
    std::optional<std::string> origin;
    std::optional<std::string> method;
    std::optional<std::string> headers;
    int status;
  };
  // The requested header name is compared without regard to case or surrounding spaces, and asking
  // for no header at all is fine. One extra name beside the key refuses the whole preflight, as
  // does a missing method or an Origin that is absent or not valid text.
  const Case cases[] = {
      {"a local page", std::string(kLocal), "POST", "virel-invoke-key", 204},
      {"the remote start page", std::string(kRemote), "POST", "virel-invoke-key", 204},
      {"an opaque origin reads its refusal too", "null", "POST", "virel-invoke-key", 204},
      {"the header as written, with spaces", std::string(kLocal), "POST", " Virel-Invoke-Key ", 204},
      {"no unsafe header at all", std::string(kLocal), "POST", std::nullopt, 204},
      {"another method", std::string(kLocal), "PUT", "virel-invoke-key", 403},
      {"no method", std::string(kLocal), std::nullopt, "virel-invoke-key", 403},
      {"another header beside the key", std::string(kLocal), "POST", "virel-invoke-key,x-other", 403},
      {"no Origin", std::nullopt, "POST", "virel-invoke-key", 403},
      {"an Origin that is not UTF-8", std::string("virel://\xff"), "POST", "virel-invoke-key", 403},
  };
  for (const Case& c : cases) {
    // There is no body reader here and the reply callback is null, so a preflight has to be
    // answered directly in the outcome, without reading a body or waiting for a command.
    const EngineRequest request{"virel-ipc://localhost/plugin:app%7Cversion", "OPTIONS",
                                [&](std::string_view name) -> std::optional<std::string> {
                                  if (name == "Origin") return c.origin;
                                  if (name == "Access-Control-Request-Method") return c.method;
                                  if (name == "Access-Control-Request-Headers") return c.headers;
                                  return std::nullopt;  // never the key
                                },
                                {}};
    RequestOutcome outcome = window("main").serve_request(request, nullptr);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome)) << c.what;
    const HttpResponse& response = std::get<HttpResponse>(outcome);
    EXPECT_EQ(response.status, c.status) << c.what;
    if (c.status == 204) {
      // The origin is sent back exactly as it came, even the text null, and not as a wildcard.
      // Every case that expects 204 has an origin, which the dereference relies on.
      EXPECT_EQ(response.headers, (Headers{{"access-control-allow-origin", *c.origin},
                                           {"access-control-allow-methods", "POST"},
                                           {"access-control-allow-headers", "Virel-Invoke-Key"},
                                           {"cache-control", "no-store"}}))
          << c.what;
    } else {
      // A refused preflight names no allowed origin, so the browser does not go on to send the
      // POST.
      EXPECT_EQ(response.headers, (Headers{{"cache-control", "no-store"}})) << c.what;
    }
    EXPECT_TRUE(response.body.empty()) << c.what;
  }
}

// An engine may hand over an intercepted POST without its body: the command is refused, never run
// with arguments it did not get.
TEST_F(CommandProtocolTest, ACommandWhoseBodyDidNotArriveIsRefusedNotRunWithoutArguments) {
  const std::string lost = R"("the arguments of plugin:app|name did not arrive: the web engine delivered the request without its body")";
  // A body that is absent and one that is present but empty must be treated alike, since either
  // may be what is left of a lost body. A page without arguments sends {} and so is never mistaken
  // for this.
  for (const std::optional<std::string>& body : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(body ? "an empty body" : "no body");
    Sent without = command("plugin:app%7Cname", kLocal);
    without.body = body;
    const HttpResponse refused = send("main", without);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(text_of(refused.body), lost) << "run with {}, it would have answered \"Virel\"";
    // Marked, readably across origins, so that the bridge sends it again over the message channel.
    EXPECT_EQ(refused.headers.back(), (std::pair<std::string, std::string>{"access-control-expose-headers", "virel-transport"}));
  }
}

// What the entry answers by address, on both forms of our origins: ours are served, an address of
// our hosts that we do not serve is refused, and only other hosts are left to the engine.
TEST(RequestEntry, EveryAddressOfOurHostsIsAnsweredAndNoOtherIs) {
  struct Case {
    AssetOriginForm form;
    const char* url;
    int status;  // 0: left to the engine
  };
  const Case cases[] = {
      {AssetOriginForm::custom_scheme, "virel://localhost/index.html", 200},
      {AssetOriginForm::custom_scheme, "virel://elsewhere/", 404},
      {AssetOriginForm::custom_scheme, "VIREL://localhost/", 404},
      {AssetOriginForm::custom_scheme, "virel-ipc://localhost:1/x", 404},
      {AssetOriginForm::custom_scheme, "https://virel.localhost/", 0},
      {AssetOriginForm::http_host, "http://virel.localhost/index.html", 200},
      {AssetOriginForm::http_host, "https://virel.localhost/index.html", 200},
      {AssetOriginForm::http_host, "http://virel.localhost:8080/", 404},
      {AssetOriginForm::http_host, "http://user@virel.localhost/", 404},
      {AssetOriginForm::http_host, "http://VIREL.localhost/", 404},
      {AssetOriginForm::http_host, "http://virel-ipc.localhost:81/plugin:app%7Cversion", 404},
      {AssetOriginForm::http_host, "http://virel.localhost/%%", 200},
      {AssetOriginForm::http_host, "http://virel.localhost.evil.test/", 0},
      {AssetOriginForm::http_host, "http://evil.test/?http://virel.localhost/", 0},
      {AssetOriginForm::http_host, "virel://localhost/", 0},
  };
  testing::ShellFixture fixture;
  const AccessAuthority authority(fixture.rules.rules());
  const InvokeKey key(std::array<std::uint8_t, 16>{});
  // The table holds a single page, yet the path /%% with its broken escapes is expected to give
  // 200 as well, so an unknown path on our host is not a 404.
  testing::AssetFixture files({{"/index.html", testing::splash_page()}});
  const AssetProvider provider(files.table(), PolicyHashes{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ConfigRecord config;
    const ShellAddresses addresses(config, c.form);
    const AssetProtocol assets(provider, config.app.security);
    const CommandProtocol commands(addresses, authority, key);
    const RequestEntry entry(addresses, assets, commands);
    // The request has no header or body readers, and there is no runner or reply callback. That
    // works because none of the addresses gets as far as running a command: those on the command
    // host all carry a port and stop at 404.
    const RequestOutcome outcome = entry.serve({c.url, "GET", {}, {}}, {"main", "main", "https://virel.tarvelin.cn"}, {}, nullptr);
    if (c.status == 0) {
      EXPECT_TRUE(std::holds_alternative<NotOurs>(outcome));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome));
    EXPECT_EQ(std::get<HttpResponse>(outcome).status, c.status);
  }
}

// A command that answers after the entry returned is Later, and its response reaches the backend's
// callback once; one that answers at once is the entry's own answer and the callback stays silent.
TEST(RequestEntry, ACommandAnsweredLaterReachesTheCallbackOnce) {
  testing::ShellFixture fixture;
  const AccessAuthority authority(fixture.rules.rules());
  const InvokeKey key(std::array<std::uint8_t, 16>{});
  const ConfigRecord config;
  const ShellAddresses addresses(config, AssetOriginForm::custom_scheme);
  testing::AssetFixture files({{"/index.html", testing::splash_page()}});
  const AssetProvider provider(files.table(), PolicyHashes{});
  const AssetProtocol assets(provider, config.app.security);
  const CommandProtocol commands(addresses, authority, key);
  const RequestEntry entry(addresses, assets, commands);
  const std::string body = "{}";
  // The same request serves both rounds, so the only difference between them is when the runner
  // answers.
  const EngineRequest request{"virel-ipc://localhost/plugin:app%7Cversion", "POST",
                              [&](std::string_view name) -> std::optional<std::string> {
                                if (name == "Origin") return std::string(kLocal);
                                if (name == kInvokeKeyHeader) return key.hex();
                                return std::nullopt;
                              },
                              [&](std::size_t) -> Result<std::optional<std::vector<std::uint8_t>>> {
                                return std::optional(bytes_of(body));
                              }};
  for (const bool at_once : {true, false}) {
    SCOPED_TRACE(at_once ? "at once" : "later");
    CommandAnswer kept;
    // Stands in for the real commands. It either answers before returning or moves the answer
    // object out, so that the test can call it after serve has returned.
    const CommandRunner run = [&](const CommandAdmission&, CommandBody, CommandAnswer answer) {
      if (at_once) return answer(Json("now"));
      kept = std::move(answer);
    };
    std::vector<HttpResponse> replies;
    const RequestOutcome outcome = entry.serve(request, {"main", "main", ""}, run, [&](HttpResponse response) {
      replies.push_back(std::move(response));
    });
    if (at_once) {
      ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome));
      EXPECT_EQ(text_of(std::get<HttpResponse>(outcome).body), R"("now")");
      EXPECT_TRUE(replies.empty());
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Later>(outcome));
    // Checked before the kept answer is called, which shows that the callback waits for the
    // command and is not run early with a placeholder.
    EXPECT_TRUE(replies.empty());
    kept(Json("later"));
    kept(Json("again"));  // a second answer goes nowhere
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(text_of(replies[0].body), R"("later")");
    // The origin header is still right although the entry returned long before, so the kept answer
    // has to carry the request's origin with it.
    EXPECT_EQ(replies[0].headers.front(), (std::pair<std::string, std::string>{"access-control-allow-origin", std::string(kLocal)}));
  }
}

// The same rules over both transports: a command request, and the same command as a web message
// from a document of that origin (whose origin the engine names, as the message's source).
TEST_F(CommandProtocolTest, TheRulesAreTheSameOverRequestsAndWebMessages) {
  // One row drives both transports. The request states its origin in a header, while the message
  // gives only the address of the sending document, from which the origin is worked out:
  // about:blank becomes null and is refused just like that header.
  struct Case {
    const char* what;
    std::string_view label;
    std::string origin;  // of the request
    std::string source;  // of the message
    std::string path;
    bool right_key;
    int status;  // 0: no answer
    std::string body;
  };
  const std::string acl_version = R"("Command plugin:app|version not allowed by ACL")";
  const Case cases[] = {
      {"a local page in main", "main", "virel://localhost", "virel://localhost/index.html", "plugin:app%7Cversion", true,
       200, R"("1.0.0")"},
      {"the remote start page", "main", "https://virel.tarvelin.cn", "https://virel.tarvelin.cn/lesson/1",
       "plugin:app%7Cversion", true, 400, acl_version},
      {"a local page in another window", "side", "virel://localhost", "virel://localhost/", "plugin:window%7Ctitle",
       true, 400, R"("Command plugin:window|title not allowed by ACL")"},
      {"a command not granted", "main", "virel://localhost", "virel://localhost/", "plugin:window%7Cset_title", true,
       400, R"("Command plugin:window|set_title not allowed by ACL")"},
      {"a look-alike origin", "main", "virel://localhost:1", "virel://localhost:1/", "plugin:app%7Cversion", true, 400,
       acl_version},
      {"an opaque origin", "main", "null", "about:blank", "plugin:app%7Cversion", true, 400,
       R"("Origin header is not a valid URL")"},
      {"another key", "main", "virel://localhost", "virel://localhost/", "plugin:app%7Cversion", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = c.right_key ? key_ : std::string(32, '0');
    const HttpResponse requested =
        send(c.label, {"virel-ipc://localhost/" + c.path, "POST", c.origin, key, std::string("{}")});
    EXPECT_EQ(requested.status, c.status);
    EXPECT_EQ(text_of(requested.body), c.body);

    // The body travels as a string holding JSON text, not as a nested object, so the same parser
    // can read it on both transports.
    const std::string message = Json(Json::Object{{"virel", Json("invoke")}, {"id", Json(5)}, {"path", Json(c.path)},
                                                  {"key", Json(key)}, {"body", Json("{}")}})
                                    .serialize();
    std::vector<std::string> answers;
    window(c.label).serve_message(c.source, message, [&](std::string answer) { answers.push_back(std::move(answer)); });
    if (c.status == 0) {
      EXPECT_TRUE(answers.empty());
      continue;
    }
    // Exactly one answer is expected, with the id 5 of the message, which is what lets a page
    // match answers to its calls. Its body is again JSON text in a string, so it equals the body
    // of the HTTP answer character by character.
    ASSERT_EQ(answers.size(), 1u);
    const Result<Json> answer = Json::parse(answers[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer->find("id"), Json(5));
    EXPECT_EQ(*answer->find("status"), Json(c.status));
    EXPECT_EQ(*answer->find("body"), Json(c.body));
  }
  // A message that is not the bridge's gets no answer.
  std::vector<std::string> answers;
  window("main").serve_message("virel://localhost/", R"({"hello":1})", [&](std::string a) { answers.push_back(a); });
  EXPECT_TRUE(answers.empty());
}

// Only the first NUL separates. The seven characters of {"w":2} are followed by it, and the
// remaining 0, 7, 0 are all data, later NULs included. When the NUL comes first the arguments are
// empty and read as {}, so raw bytes can be sent alone.
TEST(CommandBody, ArgumentsAndRawBytesSplitAtTheFirstNul) {
  auto parsed = parse_command_body("c", std::vector<std::uint8_t>{'{', '"', 'w', '"', ':', '2', '}', 0, 0, 7, 0});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->args.serialize(), R"({"w":2})");
  EXPECT_EQ(parsed->bytes, (std::vector<std::uint8_t>{0, 7, 0}));
  parsed = parse_command_body("c", std::vector<std::uint8_t>{0, 1});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->args.serialize(), "{}");
  EXPECT_EQ(parsed->bytes, (std::vector<std::uint8_t>{1}));
}

// A command value made of bytes becomes the response body unchanged, with the octet-stream type
// telling the page not to parse it as JSON. Base64 is needed only on the message channel, which
// carries text.
TEST(CommandResponse, RawBytesAreSentAsTheyAre) {
  const HttpResponse response =
      CommandProtocol::response(CommandValue(std::vector<std::uint8_t>{0, 255, 1}), std::string("virel://localhost"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, (std::vector<std::uint8_t>{0, 255, 1}));
  EXPECT_EQ(response.headers, (Headers{{"access-control-allow-origin", "virel://localhost"},
                                       {"content-type", "application/octet-stream"},
                                       {"cache-control", "no-store"}}));
}

}  // namespace
}  // namespace virel
