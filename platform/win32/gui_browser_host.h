// The system's WebBrowser control hosted in a pane window: the few OLE container objects it needs
// (gui_browser_host.cpp), shared with the pane functions (gui_browser.cpp) and their tests.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include "platform/desktop.h"

namespace win32 {

class BrowserSite;    // the control's client site, in-place frame and UI handler
class BrowserEvents;  // the control's event sink

// One pane's browser control. Empty until HostBrowser succeeded; UnhostBrowser empties it again.
struct HostedBrowser {
  platform::Pane pane = platform::Pane::kParking;
  IOleObject* object = nullptr;
  IWebBrowser2* browser = nullptr;
  BrowserSite* site = nullptr;
  BrowserEvents* events = nullptr;
  DWORD eventsCookie = 0;  // 0 while the event sink is not connected
};

// Creates the control in-place in `paneWindow`, filling it, with its events connected. OLE must
// be initialised (EnsureOle). False (logged, `host` left empty) when the control cannot be made.
bool HostBrowser(HostedBrowser& host, platform::Pane pane, HWND paneWindow);
// Disconnects the events, closes the control and releases every reference the host holds.
void UnhostBrowser(HostedBrowser& host);
// Makes the control fill a pane window that now measures `width` x `height`.
void PlaceBrowser(const HostedBrowser& host, int width, int height);
// Offers a key message to the control (Tab, Enter, Backspace for "back"); true when it took it.
bool TranslateBrowserKey(const HostedBrowser& host, MSG& message);

// The document mode of a document object ("documentMode": 5 to 11), 0 when it tells none.
int DocumentModeOf(IDispatch* document);

// Whether a top document completed in the control (its location is then the page it shows).
bool ShowsDocument(const HostedBrowser& host);

// The object the control raises its events on, as the control holds it (for the tests).
IDispatch* BrowserEventSink(const HostedBrowser& host);
// The pane's hosted control; its `browser` is null before the pane's first navigation.
const HostedBrowser& PaneBrowser(platform::Pane pane);

// The browser's own shortcuts, refused in the panes: reload (F5, Ctrl+R, Ctrl+F5), a new window
// (Ctrl+N), the browser's dialogs (open: Ctrl+O and Ctrl+L; print: Ctrl+P; find: Ctrl+F and F3;
// save: Ctrl+S) and the zoom (Ctrl with plus, minus or 0, of either keyboard part). `control`
// and `alt` are the modifier keys' states with the key. Editing keys, Tab, Enter,
// Backspace (back) and the arrows stay the page's.
bool IsRefusedBrowserKey(UINT message, WPARAM key, bool control, bool alt);
bool IsRefusedBrowserKey(const MSG& message);  // the modifiers as they were with the message

// How a zoom setting of a pane's control is read (`in` null) or set (`out` null):
// IWebBrowser2::ExecWB with `command` OLECMDID_OPTICAL_ZOOM (the page's zoom, in percent) or
// OLECMDID_ZOOM (the text size, 0 smallest to 4 largest). Tests put their own in its place, as
// Wine's control has no document to zoom.
using ZoomCommand = HRESULT (*)(platform::Pane pane, IWebBrowser2* browser, OLECMDID command, VARIANT* in,
                                VARIANT* out);
ZoomCommand& Zoom();

// How a key message reaches a control: IOleInPlaceActiveObject::TranslateAccelerator. Tests put
// their own in its place to see which messages are offered to which pane.
using BrowserKeyTranslator = HRESULT (*)(platform::Pane pane, IOleInPlaceActiveObject* control, MSG& message);
BrowserKeyTranslator& BrowserKeyTranslation();

}  // namespace win32
