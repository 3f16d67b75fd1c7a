// The program entry: MainWindow's design and the table of its event handlers, handed to the
// desktop backend, which runs until the program ends.
#pragma once

namespace app {

// Returns the exit code when the program ends.
int RunProgram();

}  // namespace app
