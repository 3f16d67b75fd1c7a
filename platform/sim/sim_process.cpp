// The sim's process services: an instance lock a test can say another copy holds, the command
// line's output kept for the tests, the executable's name, and Windows version inputs a test sets.
#include "platform/sim/sim_process.h"

#include <set>

namespace sim {
namespace {

// State shared by the sim's test controls and the platform functions below; ResetProcess replaces
// it whole.
struct ProcessState {
  // Lock names a test says another copy holds; std::less<> lets find take a string_view without
  // building a string.
  std::set<std::string, std::less<>> heldElsewhere;
  // Lock names this process took; nothing here removes a name, so a taken lock stays held until
  // ResetProcess.
  std::set<std::string, std::less<>> heldHere;
  OsVersion version;
  int productKindReads = 0;
  int productNameReads = 0;
  std::string commandLineOutput;
};
ProcessState gProcess;

}  // namespace

// Setting a name twice keeps one entry; clearing a name that was never set does nothing.
void SetInstanceLockHeldElsewhere(std::string_view name, bool held) {
  if (held) {
    gProcess.heldElsewhere.emplace(name);
  } else if (auto it = gProcess.heldElsewhere.find(name); it != gProcess.heldElsewhere.end()) {
    gProcess.heldElsewhere.erase(it);
  }
}

bool HoldsInstanceLock(std::string_view name) {
  return gProcess.heldHere.find(name) != gProcess.heldHere.end();
}

void SetOsVersion(const OsVersion& version) { gProcess.version = version; }
int ProductKindReads() { return gProcess.productKindReads; }
int ProductNameReads() { return gProcess.productNameReads; }

const std::string& CommandLineOutput() { return gProcess.commandLineOutput; }

void ResetProcess() { gProcess = ProcessState{}; }

}  // namespace sim

namespace platform {

// Fails only when a test marked the name held elsewhere; taking a name this process already holds
// succeeds again.
bool AcquireInstanceLock(std::string_view name) {
  if (sim::gProcess.heldElsewhere.find(name) != sim::gProcess.heldElsewhere.end()) return false;
  sim::gProcess.heldHere.emplace(name);
  return true;
}

// Each line gets a '\n' after it, so writes of "a" then "b" read back as "a\nb\n".
void WriteCommandLineOutput(std::string_view gbkLine) {
  sim::gProcess.commandLineOutput.append(gbkLine);
  sim::gProcess.commandLineOutput += '\n';
}

std::string ExecutableFileName() { return std::string(sim::kExecutableFileName); }

OsVersionInputs ReadOsVersionInputs() { return sim::gProcess.version.inputs; }

// Both arguments are ignored; each call counts as one read and returns the kind set by
// SetOsVersion.
unsigned ReadProductKind(unsigned, unsigned) {
  ++sim::gProcess.productKindReads;
  return sim::gProcess.version.productKind;
}

std::optional<std::string> ReadProductName() {
  ++sim::gProcess.productNameReads;
  return sim::gProcess.version.productName;
}

}  // namespace platform
