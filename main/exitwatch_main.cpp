// The executable's entry: everything else is the program entry of app/.
#include "app/program.h"

int main() { return app::RunProgram(); }
