#include "core/bridge/command_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_fixture.h"

namespace virel {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class CommandProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture_.shell->build());
    ASSERT_TRUE(fixture_.shell->ready());
    key_ = InvokeKey(fixture_.platform.key).hex();
  }
  ShellWindow& window(std::string_view label) { return *fixture_.shell->find_shell_window(label); }

  // Both steps, as the backend runs them; the reply is taken as it comes.
  HttpResponse send(std::string_view label, const CommandRequestHead& head, std::string_view body = "") {
    CommandHeadOutcome outcome = window(label).admit_command(head);
    if (auto* refusal = std::get_if<HttpResponse>(&outcome)) return *refusal;
    if (std::holds_alternative<CommandDrop>(outcome)) return HttpResponse{0, {}, {}};
    HttpResponse answer{0, {}, {}};
    window(label).run_command(std::get<CommandAdmission>(std::move(outcome)), bytes_of(body),
                              [&](HttpResponse response) { answer = std::move(response); });
    return answer;
  }
  CommandRequestHead head(std::string_view command_path, std::optional<std::string_view> origin) {
    url_ = "virel-ipc://localhost/" + std::string(command_path);
    return {url_, "POST", origin, key_};
  }

  testing::ShellFixture fixture_;
  std::string key_;
  std::string url_;
};

constexpr std::string_view kLocal = "virel://localhost";
constexpr std::string_view kRemote = "https://virel.tarvelin.cn";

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
  const Case cases[] = {
      {"no Origin", "main", "virel-ipc://localhost/plugin:window%7Ctitle", "POST", std::nullopt, {}, 400,
       R"("missing Origin header")"},
      {"control character", "main", "virel-ipc://localhost/x", "POST", "virel://local\x01host", {}, 400,
       R"("Origin header value must be a string")"},
      {"opaque origin", "main", "virel-ipc://localhost/x", "POST", "null", {}, 400,
       R"("Origin header is not a valid URL")"},
      {"another key", "main", "virel-ipc://localhost/plugin:app%7Cversion", "POST", kLocal, std::string(32, 'f'), 0, ""},
      {"no key", "main", "virel-ipc://localhost/plugin:app%7Cversion", "POST", kLocal, std::string(), 0, ""},
      {"another host", "main", "virel-ipc://elsewhere/plugin:app%7Cversion", "POST", kLocal, {}, 0, ""},
      {"a port", "main", "virel-ipc://localhost:9/plugin:app%7Cversion", "POST", kLocal, {}, 0, ""},
      {"user information", "main", "virel-ipc://a@localhost/plugin:app%7Cversion", "POST", kLocal, {}, 0, ""},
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
    const std::string key = c.key.value_or(key_);
    const HttpResponse response = send(c.label, {c.url, c.method, c.origin, key});
    EXPECT_EQ(response.status, c.status) << c.what;
    EXPECT_EQ(text_of(response.body), c.body) << c.what;
  }
}

TEST_F(CommandProtocolTest, TheBodyStepParsesBoundsAndAnswers) {
  const std::string big(CommandProtocol::kMaxArgumentsBytes - 7, ' ');  // one byte past the limit
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string answer;
  };
  const Case cases[] = {
      {"empty means {}", "", 200, R"("Virel")"},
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
    const HttpResponse response = send("main", head("plugin:app%7Cname", kLocal), c.body);
    EXPECT_EQ(response.status, c.status) << c.what;
    if (!c.answer.empty()) {
      EXPECT_EQ(text_of(response.body), c.answer) << c.what;
    } else {
      EXPECT_TRUE(text_of(response.body).starts_with(R"("invalid arguments of plugin:app|name: )")) << c.what;
    }
    EXPECT_EQ(response.headers, (Headers{{"access-control-allow-origin", std::string(kLocal)},
                                         {"content-type", "application/json"},
                                         {"cache-control", "no-store"}}))
        << c.what;
  }
}

TEST(CommandBody, ArgumentsAndRawBytesSplitAtTheFirstNul) {
  auto parsed = parse_command_body("c", {'{', '"', 'w', '"', ':', '2', '}', 0, 0, 7, 0});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->args.serialize(), R"({"w":2})");
  EXPECT_EQ(parsed->bytes, (std::vector<std::uint8_t>{0, 7, 0}));
  parsed = parse_command_body("c", {0, 1});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->args.serialize(), "{}");
  EXPECT_EQ(parsed->bytes, (std::vector<std::uint8_t>{1}));
}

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
