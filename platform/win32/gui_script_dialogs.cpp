// A page's alert() and confirm(): answered at once without a box, logged, and shown to the
// operator afterwards when the operator's own use of the page raised them.
#include "platform/common/json_text.h"
#include "platform/desktop.h"
#include "platform/win32/gui_backend.h"
#include "platform/win32/win_text.h"

namespace win32 {
namespace {

// The title the system's browser gives a page's message box on a Chinese Windows.
constexpr wchar_t kPageMessageTitle[] = L"来自网页的消息";
constexpr int kPageMessageTimeoutMs = 10000;
constexpr int kExclamationStyle = 48;

const char* KindName(ScriptDialog kind) {
  switch (kind) {
    case ScriptDialog::kAlert: return "alert";
    case ScriptDialog::kConfirm: return "confirm";
  }
  return "?";
}

}  // namespace

bool AnswerScriptDialog(platform::Pane pane, ScriptDialog kind, const std::wstring& text) {
  const bool duringDomCall = InDomCall();
  LogEvent("script-dialog", std::string("\"pane\":\"") + PaneName(pane) + "\",\"kind\":\"" + KindName(kind) +
                                "\",\"text\":" + platform::JsonText(WideToUtf8(text)) + ",\"answer\":true" +
                                ",\"during_dom_call\":" + (duringDomCall ? "true" : "false"));
  if (!duringDomCall) {
    PostPaneEvent([gbkText = WideToGbk(text)] {
      platform::ShowTimedNotice(WideToGbk(kPageMessageTitle), gbkText, kPageMessageTimeoutMs, kExclamationStyle);
    });
  }
  return true;
}

}  // namespace win32
