// Keeps a second copy of the program from running beside the first on one desktop.
#include "support/single_instance_guard.h"

#include "platform/process.h"

namespace support {

void SingleInstanceGuard(std::string_view identifier) {
  if (!platform::AcquireInstanceLock(identifier)) platform::EndProgram(0);
}

}  // namespace support
