// The two browser panes' events and addresses: the camera page login on every completed camera
// document, right clicks kept from both panes' pages, and the parking pane's new-window
// requests redirected into the pane itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace page {

enum class Network { kIntranet, kExtranet };

// "http://" + the parking server of `network` + `path` ("/webpark/", "/webpark", ...).
std::string ParkingAddress(Network network, std::string_view path);
// "http://" + the exit camera + `path` ("" at start-up and from the menu, "/" after a switch
// back to the intranet).
std::string CameraAddress(std::string_view path);

// The camera's web page login, run on every completed document of the camera pane (a document
// completing while a login runs makes the login run once more after it, never inside it).
// Elements that are not on the page make their step do nothing.
void CameraPageLogin();

// The parking pane asks for a new window: with downloads on ("关闭文件下载功能") the pane
// itself loads the address, otherwise it goes to the in-and-out choice page of the configured
// network. No window ever opens.
void RedirectNewWindow(const std::string& address, bool& cancel);

// Pane event handlers of MainWindow.
void OnDocumentCompleted(platform::Pane pane, const std::string& address);
void OnNewWindowRequested(platform::Pane pane, const std::string& address, bool& cancel);

}  // namespace page
