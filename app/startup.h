// The start-up sequence run when MainWindow has been created: from a bare window to the
// automatic login, with the two refusals (platform, screen) and the two waits without limit.
#pragma once

namespace app {

// Runs once, as the creation-complete event of MainWindow. Returns after the automatic login,
// or never when the program ends inside it (refusal, a second copy, "退出" during a wait).
void OnMainWindowCreated();

}  // namespace app
