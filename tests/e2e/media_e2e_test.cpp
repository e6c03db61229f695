// Lesson media and live calls in the real engine, as a page of the service meets them.
//
// A lesson video in MP4 (H.264 with AAC sound, the usual format) needs decoders that Debian's
// engine does not bring itself: GStreamer's FFmpeg plugin, gstreamer1.0-libav, which
// scripts/install-deps installs and the Debian package depends on. Without it the engine calls the
// format unplayable and the video fails with error 4, so these tests fail on a machine that lacks it.
//
// Live calls: Debian 12's engine is built without peer connections, so a page has the camera and the
// microphone (getUserMedia, asked as in permissions_e2e_test.cpp) but no RTCPeerConnection, whatever
// the client's settings ask for. The test states it, and fails the day Debian's engine has them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/clicking_test.h"

namespace virel::e2e {
namespace {

const std::filesystem::path kFixtures = VIREL_E2E_MEDIA_FIXTURES;

class LessonMediaTest : public ClickingTest {};

// The person clicks to start the video, with its sound (the engine plays sound only after a gesture).
TEST_F(LessonMediaTest, AnMp4LessonVideoPlaysWithItsSound) {
  // The page the installed package's test plays too (tests/package/debian_install_test.sh).
  server().serve("/lesson.mp4", "video/mp4", read_text_file((kFixtures / "lesson.mp4").string()));
  unsigned long window = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, read_text_file((kFixtures / "lesson.html").string()), window);
  ASSERT_NE(window, 0u);
  click(window);
  const auto report = server().wait_for_report("lesson", 60s);
  ASSERT_TRUE(report) << client->standard_error();
  EXPECT_EQ(nlohmann::json::parse(*report),
            nlohmann::json::parse(R"({"canPlay":"probably","outcome":"played","tracks":{"audio":1,"video":1}})"))
      << "the engine lacks the decoders of H.264 or AAC: gstreamer1.0-libav (scripts/install-deps)";
}

// The formats lesson videos come in, as the engine judges them before it loads anything: H.264 of
// every profile a camera or an encoder writes, with AAC sound in its plain and its
// high-efficiency kind, and sound alone in MP4. WebM, which the engine plays with the plugins it
// depends on, is the control: where it fails too, the engine's media are off altogether.
TEST_F(LessonMediaTest, TheEngineCanPlayEveryProfileLessonVideosComeIn) {
  const std::vector<std::string> types = {
      R"(video/mp4; codecs="avc1.42E01E, mp4a.40.2")",  // Constrained Baseline, AAC-LC
      R"(video/mp4; codecs="avc1.4D401F, mp4a.40.2")",  // Main
      R"(video/mp4; codecs="avc1.640028, mp4a.40.2")",  // High
      R"(video/mp4; codecs="avc1.640028, mp4a.40.5")",  // High, HE-AAC
      R"(audio/mp4; codecs="mp4a.40.2")",
      R"(video/webm; codecs="vp9, opus")",
  };
  nlohmann::json expected = nlohmann::json::object();
  for (const std::string& type : types) expected[type] = "probably";
  server().serve("/index.html", "text/html", reporting_page("types", R"(
    const video = document.createElement('video');
    const answers = {};
    for (const type of )" + nlohmann::json(types).dump() + R"() answers[type] = video.canPlayType(type);
    return answers;)"));
  auto client = launch(VIREL_E2E_CLIENT);
  const auto report = server().wait_for_report("types", 30s);
  ASSERT_TRUE(report) << client->standard_error();
  EXPECT_EQ(nlohmann::json::parse(*report), expected);
}

class LiveCallsTest : public ClientTest {};

TEST_F(LiveCallsTest, PagesHaveCaptureButNoPeerConnectionsOnDebian12) {
  server().serve("/index.html", "text/html", reporting_page("calls", R"(
    const devices = navigator.mediaDevices;
    return {
      getUserMedia: typeof (devices && devices.getUserMedia),
      enumerateDevices: typeof (devices && devices.enumerateDevices),
      RTCPeerConnection: typeof RTCPeerConnection,
      webkitRTCPeerConnection: typeof webkitRTCPeerConnection,
      RTCSessionDescription: typeof RTCSessionDescription,
      RTCIceCandidate: typeof RTCIceCandidate,
    };)"));
  auto client = launch(VIREL_E2E_CLIENT);
  const auto report = server().wait_for_report("calls", 30s);
  ASSERT_TRUE(report) << client->standard_error();
  EXPECT_EQ(nlohmann::json::parse(*report), nlohmann::json::parse(R"({
    "getUserMedia": "function", "enumerateDevices": "function",
    "RTCPeerConnection": "undefined", "webkitRTCPeerConnection": "undefined",
    "RTCSessionDescription": "undefined", "RTCIceCandidate": "undefined"})"))
      << "what the engine offers live calls has changed: say so in the README's platform notes";
}

}  // namespace
}  // namespace virel::e2e
