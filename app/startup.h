// The start-up sequence run when MainWindow has been created: from a bare window to the
// automatic login, with the two refusals (platform, screen) and the two waits without limit.
#pragma once

namespace app {

// Runs once, as the creation-complete event of MainWindow. Returns after the automatic login,
// or never when the program ends inside it (refusal, a second copy, "退出" during a wait).
void OnMainWindowCreated();

// Reads site.ini and the folder "pictures" beside the executable and puts their values in force.
// When either cannot be trusted, a notice names the file, the line and what is wrong, and the
// program ends with exit code 1, having done nothing else.
void UseSiteFilesOrRefuse();

}  // namespace app
