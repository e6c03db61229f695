// Nothing a page opens can trap the person: the print dialog opens only on the person's own click
// or key, once per gesture, and no question, dialog or grab keeps the client from closing on a
// signal or the close button. The rules are the core's (tests/unit/window_closing_test.cpp,
// window_print_test.cpp); these tests show them in the real engine and toolkit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "support/window_test.h"

namespace virel::e2e {
namespace {

class ClosingTest : public WindowTest {
 protected:
  void click(unsigned long window, int x = 30, int y = 30) {
    xdotool(display_name(), {"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
                             "click", "1"});
  }
  // The client's exit status after `signal_number`; nothing when it does not end within 15 s.
  static std::optional<int> ended_by(ChildProcess& client, int signal_number) {
    if (::kill(client.pid(), signal_number) != 0) return std::nullopt;
    return client.wait_for_exit(15s);
  }
};

// A frame of another site asks to print every 200 ms from the start, as the red team's page did.
std::string printing_page(const LoopbackServer& server) {
  return reporting_page("loaded", "document.body.insertAdjacentHTML('beforeend', '<iframe src=\"" +
                                      server.other_origin() + "/printing.html\" style=\"width:300px;height:200px;"
                                      "position:absolute;right:0;bottom:0\"></iframe>'); return 'ready';");
}
constexpr const char* kPrintingFrame = R"(<!doctype html><meta charset="utf-8"><body>frame<script>
  let calls = 0;
  setInterval(() => { ++calls; window.print(); }, 200);
  setTimeout(() => fetch('/report/asked', {method: 'POST', body: String(calls)}), 2500);
</script>)";

TEST_F(ClosingTest, APageOpensThePrintDialogOnlyOnceForEachClickAndASignalClosesIt) {
  server().serve("/printing.html", "text/html", kPrintingFrame);
  server().serve("/index.html", "text/html", printing_page(server()));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
  const auto asked = server().wait_for_report("asked", 30s);
  ASSERT_TRUE(asked) << client->standard_error();
  EXPECT_GE(std::stoi(*asked), 5) << "the frame did not keep asking";
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u) << "a print dialog opened without the person";

  // One click in the page: one dialog, which the frame's next requests do not open again once cancelled.
  click(window);
  const auto dialog = dialog_of(*client, window);
  ASSERT_TRUE(dialog) << "no print dialog after a click: " << client->standard_error();
  keys(*dialog, {"Escape"});
  for (int i = 0; i < 50 && x11().windows_of(client->pid()).size() > 1; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(x11().windows_of(client->pid()).size(), 1u) << "the print dialog stayed";
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u) << "the print dialog came back without a click";

  click(window);
  ASSERT_TRUE(dialog_of(*client, window)) << "no print dialog after the second click";
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(ended_by(*client, SIGTERM), 0) << client->standard_error();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
}

enum class Open { permission_question, page_alert, leave_question, print_dialog, file_chooser };
enum class Closed { by_signal, by_close_button };

struct HeldCase {
  const char* name;
  Open open;
  Closed closed;
};

void PrintTo(const HeldCase& held, std::ostream* out) { *out << held.name; }

class WhatIsOpenGivesWay : public ClosingTest, public ::testing::WithParamInterface<HeldCase> {};

// Whatever is open over the window, the client ends with 0 within a few seconds. (The engine lets
// its own alert go as the page is asked to close; the row shows that dismissing it ourselves, as the
// system's end does, keeps that so.)
TEST_P(WhatIsOpenGivesWay, AndTheClientEndsWithZero) {
  const HeldCase& held = GetParam();
  std::string executable = VIREL_E2E_CLIENT;
  switch (held.open) {
    case Open::permission_question:
      executable = VIREL_E2E_MEDIA_CLIENT;
      server().serve("/index.html", "text/html", reporting_page("loaded", R"(
        setTimeout(() => navigator.mediaDevices.getUserMedia({video: true}).then(
            () => fetch('/report/answer', {method: 'POST', body: 'allowed'}),
            (e) => fetch('/report/answer', {method: 'POST', body: e.name})), 100);
        return 'ready';)"));
      break;
    case Open::page_alert:
      server().serve("/index.html", "text/html", reporting_page("loaded", R"(
        setTimeout(() => { alert('hello'); fetch('/report/answer', {method: 'POST', body: 'dismissed'}); }, 300);
        return 'ready';)"));
      break;
    case Open::leave_question:
    case Open::print_dialog:
      server().serve("/index.html", "text/html", reporting_page("loaded", R"(
        addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'unsaved'; return 'unsaved'; });
        addEventListener('keydown', () => fetch('/report/typed', {method: 'POST', body: 'yes'}));
        return 'ready';)"));
      break;
    case Open::file_chooser:
      server().serve("/index.html", "text/html", reporting_page("loaded", R"(
        document.body.insertAdjacentHTML('beforeend', '<input type="file" style="position:absolute;left:0;top:0;width:200px;height:60px">');
        return 'ready';)"));
      break;
  }
  auto client = launch(executable);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
  switch (held.open) {
    case Open::permission_question:
      ASSERT_TRUE(dialog_of(*client, window)) << "no question: " << client->standard_error();
      break;
    case Open::page_alert:
      std::this_thread::sleep_for(1500ms);  // the alert is drawn inside the web view
      ASSERT_FALSE(server().wait_for_report("answer", 10ms));
      break;
    case Open::leave_question:
      // The engine asks only for a page that the person has clicked in and typed into.
      click(window, 50, 50);
      keys(window, {"a"});
      ASSERT_TRUE(server().wait_for_report("typed", 15s));
      x11().request_close(window);
      ASSERT_TRUE(dialog_of(*client, window)) << "no question on leaving: " << client->standard_error();
      break;
    case Open::print_dialog:
      click(window, 50, 50);
      keys(window, {"a", "ctrl+p"});
      ASSERT_TRUE(dialog_of(*client, window)) << "no print dialog: " << client->standard_error();
      break;
    case Open::file_chooser:
      click(window, 40, 30);
      ASSERT_TRUE(dialog_of(*client, window)) << "no file chooser: " << client->standard_error();
      break;
  }
  const auto sent = std::chrono::steady_clock::now();
  if (held.closed == Closed::by_signal) {
    EXPECT_EQ(ended_by(*client, SIGTERM), 0) << client->standard_error();
  } else {
    x11().request_close(window);
    if (held.open == Open::leave_question || held.open == Open::print_dialog) {
      // The page asks to stay: the person leaves.
      std::optional<unsigned long> question;
      for (int i = 0; i < 100 && !question; ++i) {
        const auto windows = x11().windows_of(client->pid());
        if (windows.size() == 2) question = windows[0] == window ? windows[1] : windows[0];
        if (!question) std::this_thread::sleep_for(100ms);
      }
      ASSERT_TRUE(question) << "no question on leaving after the print dialog gave way";
      keys(*question, {"alt+l"});  // 离开(_L)
    }
    EXPECT_EQ(client->wait_for_exit(15s), 0) << client->standard_error();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 8s);
}

INSTANTIATE_TEST_SUITE_P(
    Closing, WhatIsOpenGivesWay,
    ::testing::Values(HeldCase{"a permission question, then SIGTERM", Open::permission_question, Closed::by_signal},
                      HeldCase{"a permission question, then the close button", Open::permission_question,
                               Closed::by_close_button},
                      HeldCase{"the page's alert, then SIGTERM", Open::page_alert, Closed::by_signal},
                      HeldCase{"the question on leaving, then SIGTERM", Open::leave_question, Closed::by_signal},
                      HeldCase{"the print dialog, then SIGTERM", Open::print_dialog, Closed::by_signal},
                      HeldCase{"the print dialog, then the close button", Open::print_dialog, Closed::by_close_button},
                      HeldCase{"the file chooser, then SIGTERM", Open::file_chooser, Closed::by_signal}),
    [](const ::testing::TestParamInfo<HeldCase>& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name;
    });

// A local page of the plugins client holds a popup menu open (and with it the pointer and the
// keyboard) when the system ends the client.
TEST_F(ClosingTest, APopupMenuThatHoldsTheGrabGivesWayToASignal) {
  auto client = launch(VIREL_E2E_PLUGINS_CLIENT);
  ASSERT_TRUE(server().wait_for_report("popup-open", 60s)) << client->standard_error();
  EXPECT_FALSE(server().wait_for_report("popup-closed", 300ms));
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(ended_by(*client, SIGTERM), 0) << client->standard_error();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
}

}  // namespace
}  // namespace virel::e2e
