// The short display name of the running Windows version ("Windows 7", "Windows XP", ...).
//
// Start-up refuses to run on "Windows XP" and the automatic login picks its button pictures by
// "Windows 7", so the exact texts matter. Where the platform has no Windows version (Linux) the
// name is "".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/process.h"

namespace support {

// Where the two inputs come from that are read only when needed: the product kind number (asked
// for major versions 6 and above) and the registry's product name (read only for a 10.0
// version that is not a workstation).
struct OsNameSources {
  std::function<unsigned(unsigned major, unsigned minor)> productKind = platform::ReadProductKind;
  std::function<std::optional<std::string>()> productName = platform::ReadProductName;
};

// Names a version from its inputs: "" when the version is unknown or no name fits; a product
// kind outside the known list gives "获取失败，请检查版本:" + major + "." + minor.
std::string NameOsVersion(const platform::OsVersionInputs& inputs, const OsNameSources& sources = {});

// The name of the version this program runs on, read afresh at every call.
std::string GetOsName();

}  // namespace support
