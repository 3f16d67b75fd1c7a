// The automatic login run once at start-up: fills the login form, finds the login button and
// the channel monitoring menu on the screen by picture, opens the exit page, arms the monitor.
#pragma once

namespace page {

void AutoLogin();

}  // namespace page
