// Answers the client's native questions from the test process, as a person would: wine runs every
// process under one wineserver, so the client's dialog is found among the desktop's windows and its
// buttons are clicked from here. No switch of the client is involved.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "win32/text_win32.h"

namespace virel::win32::test {

enum class Reply {
  press,    // the button whose label (mnemonic aside) contains the reply's text
  dismiss,  // the dialog's close box, as Escape
  close_owner,  // the window the dialog belongs to closes while it is open
  end_session,  // the session ends while it is open: WM_QUERYENDSESSION, then WM_ENDSESSION;
                // answered only when the window is gone as WM_ENDSESSION returns
};

struct DialogReply {
  Reply reply = Reply::press;
  std::vector<std::wstring> labels;  // any of these, one per language
};

struct SeenDialog {
  std::string title;
  std::string text;  // every control's text, one per line
  bool answered = false;
};

// Waits for dialogs titled with one of `titles`, one after another, and gives each the next reply.
class DialogAnswerer {
 public:
  DialogAnswerer(std::vector<std::wstring> titles, std::vector<DialogReply> replies)
      : titles_(std::move(titles)), replies_(std::move(replies)), thread_([this] { run(); }) {}
  ~DialogAnswerer() { finish(); }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  // The dialogs seen, in order; call once the client has ended.
  const std::vector<SeenDialog>& finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  static std::wstring text_of(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
  }
  static std::wstring without_mnemonic(std::wstring label) {
    std::erase(label, L'&');
    return label;
  }

  HWND find_dialog() const {
    struct Search {
      const DialogAnswerer* self;
      HWND found = nullptr;
    } search{this};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(data);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
          for (const std::wstring& title : s.self->titles_) {
            if (text_of(window) == title) s.found = window;
          }
          return s.found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  static std::vector<HWND> children(HWND dialog) {
    std::vector<HWND> all;
    EnumChildWindows(
        dialog, [](HWND child, LPARAM data) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
  }

  void run() {
    for (const DialogReply& reply : replies_) {
      HWND dialog = nullptr;
      while (!stop_ && (dialog = find_dialog()) == nullptr) Sleep(50);
      if (dialog == nullptr) return;
      Sleep(100);  // fully built
      SeenDialog seen{to_utf8(text_of(dialog)), {}, false};
      HWND button = nullptr;
      for (HWND child : children(dialog)) {
        const std::wstring text = text_of(child);
        if (!text.empty()) seen.text += to_utf8(text) + "\n";
        for (const std::wstring& label : reply.labels) {
          if (without_mnemonic(text).find(label) != std::wstring::npos) button = child;
        }
      }
      if (reply.reply == Reply::dismiss) {
        seen.answered = PostMessageW(dialog, WM_CLOSE, 0, 0) != FALSE;
      } else if (reply.reply == Reply::close_owner) {
        const HWND owner = GetWindow(dialog, GW_OWNER);
        seen.answered = owner != nullptr && PostMessageW(owner, WM_CLOSE, 0, 0) != FALSE;
      } else if (reply.reply == Reply::end_session) {
        // As the system sends them, one after the other, to the owner's thread. The system ends the
        // process once the second returns: by then the window must be gone.
        const HWND owner = GetWindow(dialog, GW_OWNER);
        DWORD_PTR result = 0;
        seen.answered = owner != nullptr &&
                        SendMessageTimeoutW(owner, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result) &&
                        result != FALSE &&
                        SendMessageTimeoutW(owner, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result) &&
                        !IsWindow(owner);
      } else if (button != nullptr) {
        seen.answered = PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
      }
      seen_.push_back(std::move(seen));
      // The next question is another dialog.
      for (int i = 0; i < 200 && IsWindow(dialog); ++i) Sleep(50);
    }
  }

  std::vector<std::wstring> titles_;
  std::vector<DialogReply> replies_;
  std::vector<SeenDialog> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace virel::win32::test
