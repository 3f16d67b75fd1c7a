// The two browser panes of the main window. Both lie on one rectangle; one is visible.
#pragma once

#include <string>

#include "platform/desktop.h"
#include "platform/window_id.h"

namespace platform {

// Starts loading `address`; completion arrives as a documentCompleted event.
void Navigate(Pane pane, const std::string& address);
void SetPaneVisible(Pane pane, bool visible);
bool IsPaneVisible(Pane pane);
// Raises the pane above the other pane, without moving, sizing or activating it.
void BringPaneToTop(Pane pane);
void SetPaneSize(Pane pane, int width, int height);
// The address the pane shows; "" before its first navigation.
std::string CurrentAddress(Pane pane);
// The pane's window, for the page driver, the picture search and the mouse.
WindowId PaneWindow(Pane pane);
void FocusPane(Pane pane);
// Keeps right clicks from reaching the page and its context menu from opening. Installing it
// again replaces the earlier hook, so a pane never carries more than one. False when the pane's
// document window cannot be found.
bool HookRightClicks(Pane pane);
// While on, left clicks on the pane (press, release, double click) never reach the page: each
// press arrives as EventHandlers::paneClickCaught instead. The program's own clicks
// (LeftClickAtCursor) are caught the same way, so it turns catching off before it clicks.
void CatchPaneClicks(Pane pane, bool catchThem);
// The document mode of the page the pane shows (5 to 11 on the Windows browser, whose older modes
// offer the page driver other calls); 0 where the engine has no modes or no page is shown.
int PaneDocumentMode(Pane pane);
// The address from which a pane loads `name`, a page carried inside the program itself (no file
// beside it, no network); "" where the build carries no pages.
std::string ProgramPageAddress(const std::string& name);

}  // namespace platform
