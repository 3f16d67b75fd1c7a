// The executable's entry: everything else is the program entry of app/.
#include "app/program.h"
#include "platform/process.h"

// The program ends through EndProgram however its loop ended, so its output is flushed and no
// static destructor runs after the system's services (COM on Windows) are gone.
int main() { platform::EndProgram(app::RunProgram()); }
