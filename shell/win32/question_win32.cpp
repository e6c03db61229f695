/*
 * Asks a window's questions in task dialogs and hands each answer to a callback. ask() stores the
 * question under an id and queues State::show(), which runs the dialog's modal loop, looks the
 * entry up again and calls back with the index of the pressed answer, or with nothing. Other calls
 * can arrive during that loop: withdraw() erases the entry, so nobody is called, while
 * dismiss_all() marks it, so the callback gets nothing. The queued call holds the shared State
 * while the dialog runs, so show() can still look there after WindowQuestions has been destroyed.
 */
#include "win32/question_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <map>

#include "win32/handle_win32.h"
#include "win32/later_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// Button ids: the first answer's, the next one's, ...
constexpr int kFirstAnswer = 100;

using DialogCreated = void (*)(HWND dialog, LONG_PTR data);

// Shows the task dialog and returns the pressed button's id (IDCANCEL for Escape and the close box).
Result<int> show_task_dialog(HWND owner, const std::string& title, const std::string& message,
                             const std::vector<std::string>& answers, DialogCreated created, LONG_PTR data) {
  // The manifest's Common Controls 6 dependency makes this load version 6, the one with task dialogs.
  LibraryHandle comctl32{LoadLibraryW(L"comctl32.dll")};
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // The pointer is good only while `comctl32` holds the library, which it does until this function
  // returns, after the dialog has closed.
  const auto task_dialog = system_function<TaskDialogIndirectFn>(comctl32.get(), "TaskDialogIndirect");
  if (task_dialog == nullptr) return Error{"TaskDialogIndirect is missing: Common Controls 6 is not loaded"};
  auto wide_title = to_utf16(title);
  auto wide_message = to_utf16(message);
  if (!wide_title || !wide_message) return Error{"the question is not valid UTF-8"};
  std::vector<std::wstring> labels;
  for (const std::string& answer : answers) labels.push_back(win32_mnemonic(answer));
  std::vector<TASKDIALOG_BUTTON> buttons;
  // The buttons point into the labels' text, so `labels` must be complete first: growing it could
  // move the strings. The third answer gets id 102, well clear of IDCANCEL, which is 2.
  for (std::size_t i = 0; i < labels.size(); ++i) buttons.push_back({kFirstAnswer + static_cast<int>(i), labels[i].c_str()});
  struct Created {
    DialogCreated created;
    LONG_PTR data;
  } on_created{created, data};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  // No cancel button is among the answers, so Escape and the close box work only with the first
  // flag.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = wide_title->c_str();
  config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszMainInstruction = wide_title->c_str();
  config.pszContent = wide_message->c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  // Enter gives the first answer, so whoever builds a question must put the safe one first.
  config.nDefaultButton = kFirstAnswer;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&on_created);
  // A plain function pointer is needed, so the lambda captures nothing and finds `on_created`
  // through the callback data; that local outlives the dialog.
  config.pfCallback = [](HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) -> HRESULT {
    const auto* told = reinterpret_cast<const Created*>(data);
    if (notification == TDN_CREATED && told->created != nullptr) told->created(dialog, told->data);
    return S_OK;
  };
  int pressed = 0;
  if (const HRESULT shown = task_dialog(&config, &pressed, nullptr, nullptr); FAILED(shown)) {
    return Error{"the question cannot be shown: " + describe_hresult(shown)};
  }
  return pressed;
}

}  // namespace

struct WindowQuestions::State {
  struct Open {
    Question question;
    QuestionAnswered answered;
    HWND dialog = nullptr;  // once shown
    bool dismissed = false;  // answered with nothing, shown or not
  };
  HWND owner;
  std::map<QuestionId, Open> open;
  // Counts up before use, so the first id given is 1.
  QuestionId last = 0;

  void show(QuestionId id, const std::shared_ptr<State>& self);
};

WindowQuestions::WindowQuestions(HWND owner) : state_(std::make_shared<State>()) { state_->owner = owner; }

QuestionId WindowQuestions::ask(const Question& question, QuestionAnswered answered) {
  const QuestionId id = ++state_->last;
  // The caller still gets an id, but `answered` is dropped without a call, and withdrawing the id
  // does nothing.
  if (state_->owner == nullptr) return id;
  state_->open.emplace(id, State::Open{question, std::move(answered)});
  // The weak pointer lets a question whose WindowQuestions has gone before its turn pass unseen;
  // the lock then keeps the State alive through show().
  run_later([weak = std::weak_ptr<State>(state_), id] {
    if (auto state = weak.lock()) state->show(id, state);
  });
  return id;
}

void WindowQuestions::State::show(QuestionId id, const std::shared_ptr<State>& self) {
  const auto found = open.find(id);
  if (found == open.end()) return;  // withdrawn before it was shown
  if (found->second.dismissed) {
    // Taken out and erased before the call, because the callback may itself ask or withdraw and so
    // change the map.
    const QuestionAnswered answered = std::move(found->second.answered);
    open.erase(found);
    return answered(std::nullopt);
  }
  // Carries the id, not the iterator, since the entry can be erased while the dialog is open.
  struct Shown {
    std::weak_ptr<State> state;
    QuestionId id;
  } shown{self, id};
  // A copy, because the title and the answers are still read after the dialog, when the entry may
  // be gone.
  const Question question = found->second.question;
  const Result<int> pressed = show_task_dialog(
      owner, question.title, question.message, question.answers,
      [](HWND dialog, LONG_PTR data) {
        const auto* told = reinterpret_cast<const Shown*>(data);
        if (auto state = told->state.lock()) {
          // From here withdraw() and dismiss_all() can reach the window to close it.
          if (auto open = state->open.find(told->id); open != state->open.end()) open->second.dialog = dialog;
        }
      },
      reinterpret_cast<LONG_PTR>(&shown));
  // The dialog ran a modal loop: its owner, and this state, may be gone or have withdrawn it.
  const std::shared_ptr<State> state = shown.state.lock();
  if (!state) return;
  const auto asked = state->open.find(id);
  if (asked == state->open.end()) return;
  const QuestionAnswered answered = std::move(asked->second.answered);
  const bool dismissed = asked->second.dismissed;
  state->open.erase(asked);
  // A dialog that could not be shown still answers, with nothing, so that the asker is not left
  // waiting.
  if (!pressed) {
    std::fprintf(stderr, "virel: %s: %s\n", question.title.c_str(), pressed.error().message.c_str());
    std::fflush(stderr);
    return answered(std::nullopt);
  }
  // A dismissal outweighs the button, even an answer pressed just before the posted close.
  // Otherwise 101 gives index 1, and IDCANCEL gives 2 - 100 = -98, which is no answer.
  const int index = dismissed ? -1 : *pressed - kFirstAnswer;
  const bool chosen = index >= 0 && static_cast<std::size_t>(index) < question.answers.size();
  answered(chosen ? std::optional<std::size_t>(static_cast<std::size_t>(index)) : std::nullopt);
}

void WindowQuestions::withdraw(QuestionId question) {
  const auto found = state_->open.find(question);
  if (found == state_->open.end()) return;
  const HWND dialog = found->second.dialog;
  // Erased before the close is posted, so show() finds no entry when the loop ends. A question
  // still in the queue needs nothing more.
  state_->open.erase(found);
  // Closing it ends its modal loop; its answer is then nobody's.
  if (dialog != nullptr) PostMessageW(dialog, TDM_CLICK_BUTTON, kFirstAnswer, 0);
}

// The entries stay in the map, because show() has yet to call each callback. Those already marked
// are passed over, so no dialog gets a second close.
void WindowQuestions::dismiss_all() {
  for (auto& [id, open] : state_->open) {
    if (open.dismissed) continue;
    open.dismissed = true;
    if (open.dialog != nullptr) PostMessageW(open.dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
  }
}

// Each withdraw() erases an entry, so the loop takes the first one anew instead of holding an
// iterator. A second call, as from the destructor, finds the map empty.
void WindowQuestions::owner_gone() {
  while (!state_->open.empty()) withdraw(state_->open.begin()->first);
  state_->owner = nullptr;
}

}  // namespace virel::win32
