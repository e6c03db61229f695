/*
 * Checks the text form in which commands and their answers cross the web message channel. A
 * message is read into id, path, key and one body, the sender's origin is taken from its
 * document's address, and an answer is written back as JSON, with base64 standing in for raw
 * bytes.
 */
#include "core/bridge/command_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/base/text.h"

namespace virel {
namespace {

TEST(Base64, RoundTripsEveryTailAndRefusesWhatAtobWouldNot) {
  // One, two and three input bytes give two, one and no padding signs; the last pair is built with
  // a length because its NUL would end a plain literal.
  const std::vector<std::pair<std::string, std::string>> known = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& [raw, encoded] : known) {
    const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    EXPECT_EQ(base64_encode(bytes), encoded);
    EXPECT_EQ(base64_decode(encoded), bytes) << encoded;
  }
  // Refused are short or excess padding, a foreign character, padding at the front or in the
  // middle, and a space.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg==", "Zm 9"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(CommandMessage, ReadsTheBridgesMessageAndNothingElse) {
  const auto message = read_command_message(
      R"({"virel":"invoke","id":7,"path":"plugin%3Aapp%7Cversion","key":"k","body":"{\"a\":1}","bytes":"AAE="})");
  ASSERT_TRUE(message) << message.error().message;
  EXPECT_EQ(message->id, 7);
  EXPECT_EQ(message->path, "plugin%3Aapp%7Cversion");
  EXPECT_EQ(message->key, "k");
  // The seven characters of the arguments, one NUL and the bytes 0 and 1 decoded from AAE= make
  // ten.
  EXPECT_EQ(message->body, std::string("{\"a\":1}\0\0\x01", 10)) << "the arguments, a NUL, the raw bytes";
  for (const char* other : {"hello", "{}", R"({"virel":"answer","id":1,"path":"x","key":"k","body":"{}"})",
                            R"({"virel":"invoke","id":"1","path":"x","key":"k","body":"{}"})",
                            R"({"virel":"invoke","id":1,"path":"x","key":"k"})",
                            R"({"virel":"invoke","id":1,"path":"x","key":"k","body":"{}","bytes":"%%"})"}) {
    EXPECT_FALSE(read_command_message(other)) << other;
  }
}

// The page's origin comes from the document the engine names, never from the message.
TEST(CommandMessage, TheOriginIsTheSendingDocumentsOrigin) {
  // A port stays in the origin unless it is the scheme's default, so 443 goes from https and 8443
  // stays; an address without a host gives the text null.
  const std::pair<const char*, const char*> cases[] = {
      {"http://virel.localhost/index.html?x#y", "http://virel.localhost"},
      {"https://virel.tarvelin.cn:443/lesson", "https://virel.tarvelin.cn"},
      {"https://frame.example:8443/", "https://frame.example:8443"},
      {"virel://localhost/index.html", "virel://localhost"},
      {"virel://localhost:9/", "virel://localhost:9"},
      {"file:///C:/homework.html", "null"},
      {"about:blank", "null"},
      {"data:text/html,<p>", "null"},
      {"not an address", "null"},
  };
  for (const auto& [source, origin] : cases) EXPECT_EQ(origin_of_document(source), origin) << source;
}

TEST(CommandMessage, TheAnswerCarriesStatusTypeAndBodyOrBytes) {
  const HttpResponse json{400, {{"content-type", "application/json"}}, {'"', 'n', 'o', '"'}};
  EXPECT_EQ(command_answer_message(3, json),
            R"({"virel":"answer","id":3,"status":400,"type":"application/json","body":"\"no\""})");
  const HttpResponse raw{200, {{"content-type", "application/octet-stream"}}, {0, 255}};
  EXPECT_EQ(command_answer_message(4, raw),
            R"({"virel":"answer","id":4,"status":200,"type":"application/octet-stream","bytes":"AP8="})");
}

}  // namespace
}  // namespace virel
