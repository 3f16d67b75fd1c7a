// The X session manager (XSMP, the protocol X desktops use to end a session): when the session
// is about to end, the program is asked as it is by the close button, and No keeps the session
// from ending. Without a session manager (no SESSION_MANAGER in the environment) nothing here
// runs.
//
// The manager's "save yourself" for a shutdown asks for the right to interact; once the manager
// grants it, the application's close handler runs as a queued app event. No cancels the
// shutdown. Yes ends the program inside the handler (std::exit), so the answer that the session
// may go on is sent on the way out.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/gui_backend.h"

namespace platform::gui {
namespace {

struct Session {
  SmcConn connection = nullptr;
  guint watch = 0;
  bool interacting = false;  // the close handler runs for the manager's question
};

Session gSession;

void Disconnect() {
  if (gSession.watch != 0) g_source_remove(gSession.watch);
  gSession.watch = 0;
  if (gSession.connection != nullptr) SmcCloseConnection(gSession.connection, 0, nullptr);
  gSession.connection = nullptr;
  gSession.interacting = false;
}

// The answer to the manager's question, then the end of this save-yourself.
void Answer(bool sessionMayEnd) {
  if (gSession.connection == nullptr || !gSession.interacting) return;
  gSession.interacting = false;
  SmcInteractDone(gSession.connection, sessionMayEnd ? False : True);
  SmcSaveYourselfDone(gSession.connection, True);
  IceFlush(SmcGetIceConnection(gSession.connection));
}

// The program ends while its close handler runs (Yes): the session may end.
void AnswerOnExit() {
  Answer(true);
  Disconnect();
}

void OnInteract(SmcConn, SmPointer) {
  gSession.interacting = true;
  PostAppEvent([] {
    const bool mayEnd = Handlers().closeRequested ? Handlers().closeRequested(CloseReason::kSessionEnding) : true;
    Answer(mayEnd);
  });
}

void OnSaveYourself(SmcConn connection, SmPointer, int, Bool shutdown, int interactStyle, Bool) {
  // Nothing of the program's state needs saving; only a shutdown that lets clients ask is one
  // the operator may refuse.
  if (!shutdown || interactStyle == SmInteractStyleNone ||
      !SmcInteractRequest(connection, SmDialogNormal, OnInteract, nullptr)) {
    SmcSaveYourselfDone(connection, True);
  }
}

void OnDie(SmcConn, SmPointer) {
  // The session ends now: leave as the close button's Yes does, through the window's end.
  Disconnect();
  PostAppEvent([] {
    if (GtkWindow* window = MainGtkWindow()) gtk_widget_destroy(GTK_WIDGET(window));
  });
}

void OnSaveComplete(SmcConn, SmPointer) {}

void OnShutdownCancelled(SmcConn connection, SmPointer) {
  // Another client refused: this save-yourself is over. A question still up stays the
  // operator's to answer, as a close question.
  if (!gSession.interacting) return;
  gSession.interacting = false;
  SmcSaveYourselfDone(connection, True);
}

gboolean OnIceReadable(gint, GIOCondition, gpointer) {
  if (gSession.connection == nullptr) return G_SOURCE_REMOVE;
  if (IceProcessMessages(SmcGetIceConnection(gSession.connection), nullptr, nullptr) == IceProcessMessagesIOError) {
    gSession.watch = 0;
    Disconnect();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// The properties a manager expects of a client. The program is started by the desktop's
// auto-start entry, never restarted by the session.
void SetProperties(SmcConn connection) {
  std::string exe = "exitwatch";
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) exe.assign(buffer, static_cast<size_t>(n));
  std::string user = g_get_user_name();
  char restartNever = SmRestartNever;

  SmPropValue exeValue{static_cast<int>(exe.size()), exe.data()};
  SmPropValue userValue{static_cast<int>(user.size()), user.data()};
  SmPropValue styleValue{1, &restartNever};
  SmProp program{const_cast<char*>(SmProgram), const_cast<char*>(SmARRAY8), 1, &exeValue};
  SmProp restart{const_cast<char*>(SmRestartCommand), const_cast<char*>(SmLISTofARRAY8), 1, &exeValue};
  SmProp clone{const_cast<char*>(SmCloneCommand), const_cast<char*>(SmLISTofARRAY8), 1, &exeValue};
  SmProp userId{const_cast<char*>(SmUserID), const_cast<char*>(SmARRAY8), 1, &userValue};
  SmProp style{const_cast<char*>(SmRestartStyleHint), const_cast<char*>(SmCARD8), 1, &styleValue};
  SmProp* properties[] = {&program, &restart, &clone, &userId, &style};
  SmcSetProperties(connection, 5, properties);
}

}  // namespace

void ConnectSessionManager() {
  if (gSession.connection != nullptr || g_getenv("SESSION_MANAGER") == nullptr) return;
  SmcCallbacks callbacks{};
  callbacks.save_yourself.callback = OnSaveYourself;
  callbacks.die.callback = OnDie;
  callbacks.save_complete.callback = OnSaveComplete;
  callbacks.shutdown_cancelled.callback = OnShutdownCancelled;
  char* clientId = nullptr;
  char error[256] = "";
  SmcConn connection = SmcOpenConnection(
      nullptr, nullptr, SmProtoMajor, SmProtoMinor,
      SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask | SmcShutdownCancelledProcMask, &callbacks,
      nullptr, &clientId, sizeof error, error);
  if (connection == nullptr) {
    g_printerr("exitwatch: no session manager connection: %s\n", error);
    return;
  }
  std::free(clientId);
  gSession.connection = connection;
  SetProperties(connection);
  gSession.watch = g_unix_fd_add(IceConnectionNumber(SmcGetIceConnection(connection)), G_IO_IN, OnIceReadable, nullptr);
  static bool exitHookInstalled = false;
  if (!exitHookInstalled) {
    exitHookInstalled = true;
    std::atexit(AnswerOnExit);
  }
}

}  // namespace platform::gui
