#include "core/policy/window_closing.h"

namespace virel {

LeavePageQuestion leave_page_question(Language language) {
  if (language == Language::chinese) {
    return {"要离开此页面吗？", "页面提示你所做的更改可能不会保存。", "留下(_S)", "离开(_L)"};
  }
  return {"Leave this page?", "The page says that changes you made may not be saved.", "_Stay", "_Leave"};
}

}  // namespace virel
