// Notices, the close question and the password window on a real X screen (CTest runs these
// under Xvfb, without a window manager): what the main window does while one is up, and where
// the password window stands. Input comes the way the operator's does: X close requests as a
// window manager sends them, XTest clicks and key presses.
// Google Test first: the X headers define names (None, Bool) that its own headers use.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "design/main_window_design.h"
#include "platform/desktop.h"
#include "platform/browser_pane.h"
#include "platform/common/loopback_server_test.h"
#include "platform/linux/gui_backend.h"
#include "platform/screen.h"

namespace {

using platform::gui::MainGtkWindow;

constexpr int kHomeKey = 0x24;

int gCloseRequests = 0;
int gHotkeys = 0;
std::function<void()> gOnHotkey;
std::function<void()> gOnTick;
std::function<void(platform::Pane)> gOnDocument;

Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
Window XidOf(GtkWindow* window) { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))); }

// Waits, dispatching, until `ready` or `timeoutMs` passed; the last answer of `ready`.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 3000) {
  for (int waited = 0; !ready() && waited < timeoutMs; waited += 20) platform::DelayWithMessages(20);
  return ready();
}

// Runs `body` inside the program's own window, once it is on the screen, then destroys the
// window, which ends the event loop (and releases the hot-keys).
void WithMainWindow(const std::function<void()>& body) {
  gCloseRequests = 0;
  gHotkeys = 0;
  gOnHotkey = nullptr;
  gOnTick = nullptr;
  gOnDocument = nullptr;
  platform::EventHandlers handlers;
  handlers.timerTick = [](platform::Timer) {
    if (gOnTick) gOnTick();
  };
  handlers.documentCompleted = [](platform::Pane pane, const std::string&) {
    if (gOnDocument) gOnDocument(pane);
  };
  handlers.closeRequested = [](platform::CloseReason) {
    ++gCloseRequests;
    return false;
  };
  handlers.hotkey = [](int) {
    ++gHotkeys;
    if (gOnHotkey) gOnHotkey();
  };
  handlers.windowCreated = [&] {
    const bool mapped = WaitFor([] { return gtk_widget_get_mapped(GTK_WIDGET(MainGtkWindow())); });
    const bool hotkey = platform::RegisterHotkey(kHomeKey) != 0;
    EXPECT_TRUE(mapped);
    EXPECT_TRUE(hotkey);
    if (mapped && hotkey) body();
    gtk_widget_destroy(GTK_WIDGET(MainGtkWindow()));
  };
  platform::RunApplication(design::MakeMainWindowDesign(1920, 1080), handlers);
}

// Runs `body` with the window titled `title` once it is on the screen, from the event loop of
// whatever is waiting meanwhile (the dialog's own loop). The body must close the dialog whatever
// it finds, or the test waits for it. Titles are ASCII, the same in GBK and in UTF-8.
void WhenShown(const std::string& title, std::function<void(GtkWindow*)> body) {
  struct Watch {
    std::string title;
    std::function<void(GtkWindow*)> body;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* w = windows; w != nullptr; w = w->next) {
          GtkWindow* window = GTK_WINDOW(w->data);
          const char* title = gtk_window_get_title(window);
          if (title != nullptr && watch->title == title && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
        }
        g_list_free(windows);
        if (found == nullptr) return G_SOURCE_CONTINUE;
        watch->body(found);
        return G_SOURCE_REMOVE;
      },
      new Watch{title, std::move(body)}, [](gpointer data) { delete static_cast<Watch*>(data); });
}

// What a window manager sends when its close button is clicked.
void SendCloseRequest(GtkWindow* window) {
  Display* display = XDisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = XidOf(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
}

void PressKey(KeySym key) {
  Display* display = XDisplay();
  const KeyCode code = XKeysymToKeycode(display, key);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

GtkWidget* FirstChildOf(GtkWidget* container) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  GtkWidget* first = children != nullptr ? GTK_WIDGET(children->data) : nullptr;
  g_list_free(children);
  return first;
}

struct MainWindowInput {
  bool closeBox = false;  // a close request reached the application
  bool menuBar = false;   // a click on the menu bar opened its first menu
};

// Tries the main window's close box and its menu bar as the operator would.
MainWindowInput TryMainWindow() {
  GtkWindow* main = MainGtkWindow();
  GtkWidget* menuBar = FirstChildOf(FirstChildOf(GTK_WIDGET(main)));
  GtkWidget* head = FirstChildOf(menuBar);
  GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(head));
  EXPECT_FALSE(gtk_widget_get_mapped(menu));
  const int closeRequests = gCloseRequests;
  SendCloseRequest(main);
  GtkAllocation place;
  gtk_widget_get_allocation(head, &place);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(main)), &x, &y);
  platform::SetCursorPosition({x + place.x + place.width / 2, y + place.y + place.height / 2});
  platform::LeftClickAtCursor();
  MainWindowInput input;
  WaitFor([&] { return gCloseRequests > closeRequests && gtk_widget_get_mapped(menu); }, 1000);
  input.closeBox = gCloseRequests > closeRequests;
  input.menuBar = gtk_widget_get_mapped(menu);
  if (input.menuBar) gtk_menu_shell_cancel(GTK_MENU_SHELL(menuBar));
  platform::DelayWithMessages(100);
  return input;
}

bool HotkeyGetsThrough() {
  const int before = gHotkeys;
  PressKey(XK_Home);
  return WaitFor([&] { return gHotkeys > before; });
}

// While each dialog is up, the main window takes no input from its close box or its menu bar;
// the hot-keys still work, and the program knows a dialog is up; once the dialog is gone, the
// main window takes input again.
TEST(Dialogs, TheMainWindowIsInertWhileADialogIsUp) {
  struct Case {
    const char* what;
    const char* title;  // ASCII, the same in GBK and UTF-8
    std::function<void()> open;
    std::function<void(GtkWindow*)> close;
    bool hiddenWhenOpened;  // the main window is shown again (from the tray) while it is up
  };
  int confirmed = 0;
  const auto answer = [](gint response) {
    return [response](GtkWindow* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), response); };
  };
  const Case cases[] = {
      {"a notice", "notice",
       [] { platform::ShowTimedNotice("notice", "正文", 20000, 64); }, answer(GTK_RESPONSE_OK), false},
      {"the close question", "question",
       [] { platform::AskYesNo("question", "正文"); }, answer(GTK_RESPONSE_NO), false},
      {"the close question asked while the window was hidden", "question",
       [] { platform::AskYesNo("question", "正文"); }, answer(GTK_RESPONSE_NO), true},
      {"the password window", "password",
       [&] { platform::RunPasswordDialog("password", [&](const std::string&) { ++confirmed; }); },
       SendCloseRequest, false},
  };
  WithMainWindow([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      if (c.hiddenWhenOpened) platform::HideMainWindow();
      bool checked = false;
      WhenShown(c.title, [&](GtkWindow* dialog) {
        if (c.hiddenWhenOpened) {
          platform::ShowMainWindow();
          EXPECT_TRUE(WaitFor([] { return gtk_widget_get_mapped(GTK_WIDGET(MainGtkWindow())); }));
        }
        const MainWindowInput input = TryMainWindow();
        EXPECT_FALSE(input.closeBox);
        EXPECT_FALSE(input.menuBar);
        EXPECT_TRUE(HotkeyGetsThrough());
        EXPECT_TRUE(platform::IsDialogUp());
        checked = true;
        c.close(dialog);
      });
      c.open();
      ASSERT_TRUE(checked);
      EXPECT_FALSE(platform::IsDialogUp());
      const MainWindowInput input = TryMainWindow();
      EXPECT_TRUE(input.closeBox);
      EXPECT_TRUE(input.menuBar);
    }
    EXPECT_EQ(0, confirmed);  // the password window's close box confirms nothing
  });
}

// A notice that goes up while another is up (here from a hot-key) and closes first leaves the
// main window inert until the last one closes too.
TEST(Dialogs, TheMainWindowStaysInertUntilTheLastDialogCloses) {
  WithMainWindow([] {
    bool innerClosed = false;
    bool checked = false;
    gOnHotkey = [&] {
      platform::ShowTimedNotice("inner", "正文", 300, 64);
      innerClosed = true;
    };
    WhenShown("outer", [&](GtkWindow* outer) {
      PressKey(XK_Home);
      EXPECT_TRUE(WaitFor([&] { return innerClosed; }));
      const MainWindowInput input = TryMainWindow();
      EXPECT_FALSE(input.closeBox);
      EXPECT_FALSE(input.menuBar);
      checked = true;
      gtk_dialog_response(GTK_DIALOG(outer), GTK_RESPONSE_OK);
    });
    platform::ShowTimedNotice("outer", "正文", 20000, 64);
    ASSERT_TRUE(checked);
    const MainWindowInput input = TryMainWindow();
    EXPECT_TRUE(input.closeBox);
    EXPECT_TRUE(input.menuBar);
  });
}

// A timed notice closes at its time-out however deep the waits nested inside it go: here ticks
// each show a notice of their own inside the one before (so the outer notice's own wait cannot
// return until the last of them has), while the camera pane reloads itself and every load
// waits a little in its handler. Several rounds, since the fault showed in one run of two.
TEST(Dialogs, ATimedNoticeClosesOnTimeUnderNestedTicksNoticesAndReloads) {
  const loopback_test::LoopbackServer camera(loopback_test::SameReply(loopback_test::Response(
      "200 OK", "", "<html><body>camera<script>setTimeout(function(){location.reload();},150);</script></body></html>")));
  WithMainWindow([&] {
    int loads = 0;
    gOnDocument = [&](platform::Pane pane) {
      if (pane != platform::Pane::kCamera) return;
      ++loads;
      platform::DelayWithMessages(100);
    };
    platform::Navigate(platform::Pane::kCamera, "http://127.0.0.1:" + std::to_string(camera.port()) + "/");
    ASSERT_TRUE(WaitFor([&] { return loads > 0; }, 10000));
    for (int round = 0; round < 5; ++round) {
      constexpr int kOuterTimeoutMs = 400;
      constexpr int kNestedTicks = 8;
      int ticks = 0;
      int ticksRunning = 0;
      gOnTick = [&] {
        if (++ticks >= kNestedTicks) platform::SetTimerPeriod(platform::Timer::kGateWatch, 0);
        ++ticksRunning;
        platform::ShowTimedNotice("inner", "正文", 250, 64);
        --ticksRunning;
      };
      GtkWidget* outer = nullptr;
      gint64 shownAt = 0;
      WhenShown("outer", [&](GtkWindow* window) {
        outer = GTK_WIDGET(window);
        g_object_ref(outer);
        shownAt = g_get_monotonic_time();
      });
      // Looked at from a plain GLib timer, which no hold-back of app events delays.
      struct Look {
        GtkWidget** outer;
        int* ticksRunning;
        bool visible = true;
        int nestedTicks = 0;
        bool looked = false;
      } look{&outer, &ticksRunning};
      g_timeout_add(kOuterTimeoutMs + 500, [](gpointer data) -> gboolean {
        auto* l = static_cast<Look*>(data);
        l->visible = *l->outer != nullptr && gtk_widget_get_visible(*l->outer);
        l->nestedTicks = *l->ticksRunning;
        l->looked = true;
        return G_SOURCE_REMOVE;
      }, &look);
      platform::SetTimerPeriod(platform::Timer::kGateWatch, 120);
      platform::ShowTimedNotice("outer", "正文", kOuterTimeoutMs, 64);
      const double returnedAfterMs = static_cast<double>(g_get_monotonic_time() - shownAt) / 1000.0;
      WaitFor([&] { return look.looked; });
      platform::SetTimerPeriod(platform::Timer::kGateWatch, 0);
      ASSERT_NE(outer, nullptr);
      EXPECT_TRUE(look.looked);
      EXPECT_GE(look.nestedTicks, 2) << "round " << round << ": the ticks must still be nested when looked at";
      EXPECT_FALSE(look.visible) << "round " << round << ": the outer notice must be gone after its time-out";
      EXPECT_GT(returnedAfterMs, kOuterTimeoutMs + 500) << "round " << round << ": its wait was held by the nested ones";
      EXPECT_FALSE(platform::IsDialogUp());
      g_object_unref(outer);
    }
    EXPECT_GT(loads, 5) << "the camera pane must have reloaded meanwhile";
  });
}

// Two clicks on the close box while the program is busy reading a page (events held back) are
// one close request: the second must not ask again inside the first question.
TEST(Dialogs, CloseClicksWhileBusyAskOnce) {
  WithMainWindow([] {
    {
      platform::gui::DomWaitScope busy;
      SendCloseRequest(MainGtkWindow());
      SendCloseRequest(MainGtkWindow());
      platform::DelayWithMessages(300);
      EXPECT_EQ(0, gCloseRequests);
    }
    WaitFor([] { return gCloseRequests > 0; });
    platform::DelayWithMessages(300);
    EXPECT_EQ(1, gCloseRequests);
    // A later click asks again.
    SendCloseRequest(MainGtkWindow());
    EXPECT_TRUE(WaitFor([] { return gCloseRequests == 2; }));
  });
}

// The password window: no owner, centred on the screen (no window manager here, so its outer
// size is its client size), the masked text box and the button at their places, the focus in
// the text box, Enter confirming what was typed.
TEST(Dialogs, PasswordWindowLaidOutAndConfirmedWithEnter) {
  WithMainWindow([] {
    bool checked = false;
    WhenShown("password", [&](GtkWindow* window) {
      EXPECT_EQ(nullptr, gtk_window_get_transient_for(window));
      Display* display = XDisplay();
      Window owner = 0;
      EXPECT_EQ(0, XGetTransientForHint(display, XidOf(window), &owner));
      XWindowAttributes attributes{};
      XGetWindowAttributes(display, XidOf(window), &attributes);
      int left = 0;
      int top = 0;
      Window child = 0;
      XTranslateCoordinates(display, XidOf(window), DefaultRootWindow(display), 0, 0, &left, &top, &child);
      EXPECT_EQ(((1920 - 262) / 2), left);
      EXPECT_EQ(((1080 - 80) / 2), top);
      EXPECT_EQ(262, attributes.width);
      EXPECT_EQ(80, attributes.height);
      EXPECT_TRUE(gtk_window_get_modal(window));

      GtkWidget* entry = nullptr;
      GtkWidget* button = nullptr;
      GList* children = gtk_container_get_children(GTK_CONTAINER(FirstChildOf(GTK_WIDGET(window))));
      for (GList* c = children; c != nullptr; c = c->next) {
        if (GTK_IS_ENTRY(c->data)) entry = GTK_WIDGET(c->data);
        if (GTK_IS_BUTTON(c->data)) button = GTK_WIDGET(c->data);
      }
      g_list_free(children);
      checked = true;
      if (entry == nullptr || button == nullptr) {
        ADD_FAILURE() << "no text box or no button";
        SendCloseRequest(window);
        return;
      }
      // Laid out and given the focus a moment after it was mapped.
      EXPECT_TRUE(WaitFor([&] { return gtk_widget_get_allocated_width(button) > 1 && gtk_widget_has_focus(entry); }));
      GtkAllocation place;
      gtk_widget_get_allocation(entry, &place);
      EXPECT_EQ((std::vector<int>{7, 17, 113, 20}), (std::vector<int>{place.x, place.y, place.width, place.height}));
      gtk_widget_get_allocation(button, &place);
      EXPECT_EQ((std::vector<int>{127, 13, 80, 30}), (std::vector<int>{place.x, place.y, place.width, place.height}));
      EXPECT_EQ(platform::gui::ToUtf8("确定"), gtk_button_get_label(GTK_BUTTON(button)));
      EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
      EXPECT_EQ(static_cast<gunichar>('*'), gtk_entry_get_invisible_char(GTK_ENTRY(entry)));
      for (KeySym key : {XK_4, XK_7, XK_3, XK_space, XK_Return}) PressKey(key);
    });
    std::string typed = "(none)";
    platform::RunPasswordDialog("password", [&](const std::string& text) { typed = text; });
    EXPECT_TRUE(checked);
    EXPECT_EQ("473 ", typed);
  });
}

}  // namespace
