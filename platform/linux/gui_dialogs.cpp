// Notices that close themselves, the Yes/No question and the password window, each run
// modally in a nested main loop, so timers, hot-keys and the tray keep working while one is up.
//
// A modal dialog's grab keeps input from the windows of its window group. A dialog the main
// window owns joins the main window's group: while it is up, the main window's menu bar, panes
// and close box take no input, as Windows disables the owner of a message box, and GTK's grab
// stack lifts that only when the last such dialog closes. Any other dialog gets a group of its
// own. The tray icon and the hot-keys belong to no such group and stay live.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "platform/booth_log.h"
#include "platform/common/json_text.h"
#include "platform/desktop.h"
#include "platform/linux/gui_backend.h"

namespace platform {
namespace gui {
namespace {

// Message boxes break lines at "\r\n"; GTK labels want "\n".
std::string DialogText(const std::string& gbk) {
  std::string text = ToUtf8(gbk);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

GtkMessageType MessageTypeOf(int style) {
  switch (style) {
    case 16: return GTK_MESSAGE_ERROR;
    case 48: return GTK_MESSAGE_WARNING;
    case 64: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// Puts `dialog` into the main window's window group when the main window owns it, else into a
// group of its own.
void JoinGroup(GtkWindow* dialog, bool ownedByMainWindow) {
  GtkWindow* main = MainGtkWindow();
  if (ownedByMainWindow && main != nullptr) {
    gtk_window_group_add_window(gtk_window_get_group(main), dialog);
    return;
  }
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, dialog);
  g_object_unref(group);  // the dialog keeps it
}

// A message box over its owner; `ownedByMainWindow` makes the main window its owner even while
// the main window is off the screen (it is then shown inert if it comes back meanwhile).
GtkWidget* NewMessageDialog(const std::string& title, const std::string& text, GtkMessageType type,
                            GtkButtonsType buttons, bool ownedByMainWindow) {
  GtkWindow* onScreenOwner = DialogOwner();
  GtkWidget* dialog = gtk_message_dialog_new(onScreenOwner, GTK_DIALOG_MODAL, type, buttons, "%s",
                                             DialogText(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), DialogText(title).c_str());
  gtk_window_set_icon(GTK_WINDOW(dialog), ProgramIcon(48));
  gtk_window_set_position(GTK_WINDOW(dialog), onScreenOwner != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  JoinGroup(GTK_WINDOW(dialog), ownedByMainWindow || onScreenOwner != nullptr);
  return dialog;
}

// The operator sees notices only on the screen; each one is also written to stderr as one
// UTF-8 line, "exitwatch: notice {json}" when it goes up and "exitwatch: notice-closed {json}"
// when it goes away, so that a person at a terminal (and the end-to-end tests) can tell what the
// program said without a screenshot; exitwatch.log keeps the same line for a technician.
void LogDialog(const char* what, const std::string& fields) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                now.tv_nsec / 1000000);
  std::fprintf(stderr, "exitwatch: %s {\"time\":\"%s\",%s}\n", what, stamp, fields.c_str());
  std::fflush(stderr);
  WriteBoothLog(std::string(what) + " {" + fields + "}");
}

// GTK 3 message dialogs show no icon of their own any more: the stop sign, exclamation mark or
// information icon of the style goes left of the text, as in a Windows message box.
void AddStyleIcon(GtkWidget* dialog, int style) {
  const char* name = style == 16 ? "dialog-error" : style == 48 ? "dialog-warning" : style == 64 ? "dialog-information" : nullptr;
  if (name == nullptr) return;
  GtkWidget* messageArea = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GtkWidget* row = gtk_widget_get_parent(messageArea);
  if (row == nullptr || !GTK_IS_BOX(row)) return;
  GtkWidget* image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), image, 0);
  gtk_widget_show(image);
}

std::function<void(GtkDialog*, double)> gNoticeObserver;

// Notices, questions and password windows up now, for IsDialogUp.
int gDialogsUp = 0;
struct DialogUpScope {
  DialogUpScope() { ++gDialogsUp; }
  ~DialogUpScope() { --gDialogsUp; }
  DialogUpScope(const DialogUpScope&) = delete;
  DialogUpScope& operator=(const DialogUpScope&) = delete;
};

// A timed notice from its showing until it has left the screen.
struct OpenNotice {
  std::string logged;  // the title and text fields of its lines
  guint timeout = 0;   // the time-out's source while it waits
  bool closed = false;
};

// The notice leaves the screen, and its closing line is written, the moment it is answered or
// its time-out falls. gtk_dialog_run returns only once every wait nested inside it has
// returned: a tick, a pane's load or another notice that runs in its wait, and the waits nested
// in those, may keep it from returning long after; the notice must not stay up meanwhile.
void CloseNotice(GtkDialog* dialog, gint response, gpointer data) {
  auto* notice = static_cast<OpenNotice*>(data);
  if (notice->closed) return;
  notice->closed = true;
  --gDialogsUp;
  if (notice->timeout != 0) g_source_remove(notice->timeout);
  notice->timeout = 0;
  gtk_widget_hide(GTK_WIDGET(dialog));
  LogDialog("notice-closed", notice->logged + ",\"by\":\"" + (response == GTK_RESPONSE_NONE ? "timeout" : "answer") + "\"");
}

struct NoticeTimeout {
  GtkDialog* dialog = nullptr;
  OpenNotice* notice = nullptr;
};

gboolean OnNoticeTimeout(gpointer data) {
  auto* timeout = static_cast<NoticeTimeout*>(data);
  timeout->notice->timeout = 0;
  gtk_dialog_response(timeout->dialog, GTK_RESPONSE_NONE);
  return G_SOURCE_REMOVE;
}

// The password window: its outer size, and its controls' places in its client area.
constexpr int kPasswordWindowWidth = 262;
constexpr int kPasswordWindowHeight = 80;
constexpr Rect kPasswordBox{7, 17, 113, 20};
constexpr Rect kPasswordButton{127, 13, 80, 30};
constexpr const char* kPasswordWindowName = "exitwatch-password";

// The theme's least sizes of text boxes and buttons (padding, minimum heights, a text box's
// least width in characters) would push the controls past their places: the password window's
// controls get none.
void AllowPasswordWindowSizes() {
  static bool added = false;
  if (added) return;
  added = true;
  const std::string window = std::string("#") + kPasswordWindowName;
  const std::string rule = window + " entry, " + window +
                           " button { min-height: 0; min-width: 0; padding-top: 0; padding-bottom: 0; }";
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

struct PasswordWindow {
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;
  std::function<void(const std::string&)> onConfirm;
  bool confirming = false;  // a confirmation is queued or running
  bool done = false;
};

void Confirm(const std::shared_ptr<PasswordWindow>& state) {
  if (state->confirming || state->done) return;
  state->confirming = true;
  std::string typed = ToGbk(gtk_entry_get_text(GTK_ENTRY(state->entry)));
  PostAppEvent([state, typed = std::move(typed)] {
    if (state->done) return;  // closed by its close box meanwhile
    state->onConfirm(typed);
    state->done = true;
  });
}

}  // namespace

void SetNoticeObserver(std::function<void(GtkDialog*, double)> observer) { gNoticeObserver = std::move(observer); }

}  // namespace gui

bool IsDialogUp() { return gui::gDialogsUp > 0; }

void ShowTimedNotice(const std::string& title, const std::string& text, int timeoutMs, int style) {
  using namespace gui;
  const gint64 askedAt = g_get_monotonic_time();
  ++gDialogsUp;  // until CloseNotice
  OpenNotice notice;
  notice.logged = "\"title\":" + JsonText(ToUtf8(title)) + ",\"text\":" + JsonText(ToUtf8(text));
  LogDialog("notice", notice.logged + ",\"timeout_ms\":" + std::to_string(timeoutMs) + ",\"style\":" + std::to_string(style));
  // Owned by the active window, which is the main window when it is on the screen.
  GtkWidget* dialog = NewMessageDialog(title, text, MessageTypeOf(style), GTK_BUTTONS_NONE, false);
  AddStyleIcon(dialog, style);
  // The captions a Chinese Windows gives its message boxes, whatever the locale here; Enter or
  // Space answers, as on Windows.
  gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // A notice must be seen over the vendor's monitoring client, which stays on top.
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Connected before gtk_dialog_run connects its own, so it runs first on every response.
  g_signal_connect(dialog, "response", G_CALLBACK(CloseNotice), &notice);
  NoticeTimeout timeout{GTK_DIALOG(dialog), &notice};
  if (timeoutMs > 0) notice.timeout = g_timeout_add(static_cast<guint>(timeoutMs), OnNoticeTimeout, &timeout);
  if (gNoticeObserver) {
    gNoticeObserver(GTK_DIALOG(dialog), static_cast<double>(g_get_monotonic_time() - askedAt) / 1000.0);
  }
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  CloseNotice(GTK_DIALOG(dialog), response, &notice);  // when no response ended the run
  gtk_widget_destroy(dialog);
}

Answer AskYesNo(const std::string& title, const std::string& text) {
  using namespace gui;
  DialogUpScope up;
  const std::string logged = "\"title\":" + JsonText(ToUtf8(title)) + ",\"text\":" + JsonText(ToUtf8(text));
  LogDialog("question", logged);
  // Owned by the main window, shown or not: a second close question cannot come from it.
  GtkWidget* dialog = NewMessageDialog(title, text, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, true);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "是(_Y)", GTK_RESPONSE_YES);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "否(_N)", GTK_RESPONSE_NO);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  LogDialog("question-closed", logged + ",\"answer\":\"" + (response == GTK_RESPONSE_YES ? "yes" : "no") + "\"");
  return response == GTK_RESPONSE_YES ? Answer::kYes : Answer::kNo;  // Escape or the close box: No
}

void RunPasswordDialog(const std::string& caption, const std::function<void(const std::string&)>& onConfirm) {
  using namespace gui;
  DialogUpScope up;
  auto state = std::make_shared<PasswordWindow>();
  state->onConfirm = onConfirm;
  state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(state->window);
  gtk_widget_set_name(state->window, kPasswordWindowName);
  AllowPasswordWindowSizes();
  gtk_window_set_title(window, ToUtf8(caption).c_str());
  gtk_window_set_icon(window, ProgramIcon(48));
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  // Modal, with no owner: it stands centred on the screen rather than over the main window, and
  // being modal it keeps the main window inert while it is up.
  gtk_window_set_modal(window, TRUE);
  JoinGroup(window, true);

  // The controls at their places in the client area.
  GtkWidget* fixed = gtk_fixed_new();
  state->entry = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(state->entry), FALSE);
  gtk_entry_set_invisible_char(GTK_ENTRY(state->entry), '*');
  gtk_entry_set_input_purpose(GTK_ENTRY(state->entry), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_entry_set_width_chars(GTK_ENTRY(state->entry), 0);  // no wider than placed
  gtk_widget_set_size_request(state->entry, kPasswordBox.width, kPasswordBox.height);
  gtk_fixed_put(GTK_FIXED(fixed), state->entry, kPasswordBox.left, kPasswordBox.top);
  GtkWidget* button = gtk_button_new_with_label("确定");
  gtk_widget_set_size_request(button, kPasswordButton.width, kPasswordButton.height);
  gtk_fixed_put(GTK_FIXED(fixed), button, kPasswordButton.left, kPasswordButton.top);
  gtk_container_add(GTK_CONTAINER(state->window), fixed);

  using Shared = std::shared_ptr<PasswordWindow>;
  auto* handle = new Shared(state);  // one reference for the signal handlers, freed with the window
  g_signal_connect(state->entry, "activate", G_CALLBACK(+[](GtkEntry*, gpointer p) { Confirm(*static_cast<Shared*>(p)); }),
                   handle);
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) { Confirm(*static_cast<Shared*>(p)); }),
                   handle);
  // The close box ends the window without confirming anything.
  g_signal_connect(state->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     (*static_cast<Shared*>(p))->done = true;
                     return TRUE;
                   }),
                   handle);
  g_signal_connect(state->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { delete static_cast<Shared*>(p); }),
                   handle);

  // A fixed border with a close box, no minimise or maximise button; the outer size is the
  // window's size, the window manager's frame taken from the client area, centred on the screen.
  gtk_widget_realize(state->window);
  GdkWindow* gdkWindow = gtk_widget_get_window(state->window);
  gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(gdkWindow, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
  int frameWidth = 0;
  int frameHeight = 0;
  FrameExtentsBeforeMap(state->window, 200, frameWidth, frameHeight);
  gtk_widget_set_size_request(state->window, std::max(1, kPasswordWindowWidth - frameWidth),
                              std::max(1, kPasswordWindowHeight - frameHeight));
  gtk_window_move(window, (ScreenWidth() - kPasswordWindowWidth) / 2, (ScreenHeight() - kPasswordWindowHeight) / 2);

  gtk_widget_show_all(state->window);
  gtk_widget_grab_focus(state->entry);
  gtk_window_present(window);
  while (!state->done) g_main_context_iteration(nullptr, TRUE);
  gtk_widget_destroy(state->window);
}

}  // namespace platform
