// exitwatch --take-login-pictures: a technician at the booth clicks the login button, the menu
// head 运行状态 and its entry 通道监控 on the vendor's real pages, and the program cuts its own
// login pictures around the clicks, as this machine draws them, into the folder "pictures".
#pragma once

namespace app {

// How the run ended.
inline constexpr int kPicturesTaken = 0;
inline constexpr int kPicturesSiteFileRefused = 1;
inline constexpr int kPicturesWrongScreen = 2;   // not 1920 pixels wide
inline constexpr int kPicturesCancelled = 3;     // Esc, or the window closed
inline constexpr int kPicturesNotWritten = 4;    // the folder or a file could not be written

// Shows the vendor's login page of the network type in rez.ini (never creating the file) in the
// window laid out as for the login, fills the form as the login does, and guides the technician
// through the three clicks in the window's title. Each click is held back from the page; the
// picture cut around it must be found by the login's own search exactly there, else the step
// repeats; then the program takes that step of the login itself. At the end the three pictures of
// this system's set are written, each whole, and a notice sums up. Returns the exit code.
int RunTakeLoginPictures();

}  // namespace app
