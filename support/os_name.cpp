// The short display name of the running Windows version.
#include "support/os_name.h"

#include <algorithm>
#include <array>

namespace support {
namespace {

// A productType equal to kWorkstation picks the desktop names; any other value, such as the tests'
// domain controller 2 or server 3, takes the server branch in versions 6 and 10.
constexpr unsigned kWorkstation = 1;
constexpr unsigned kAmd64 = 9;
constexpr unsigned kSuiteStorageServer = 0x2000;
constexpr unsigned kSuiteHomeServer = 0x8000;

// The product kinds the names are trusted for; any other kind means the name cannot be told.
constexpr std::array<unsigned, 25> kKnownProductKinds = {1,  2,  3,  4,  6,  7,  8,  9,  10,
                                                         11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                         20, 21, 22, 23, 25, 48, 121};

std::string NameFromTable(const platform::OsVersionInputs& v, const OsNameSources& sources) {
  const bool workstation = v.productType == kWorkstation;
  switch (v.major) {
    case 10:
      if (v.minor != 0) return "";
      if (workstation) return "Windows 10";
      return sources.productName().value_or("");
    case 6:
      switch (v.minor) {
        case 0: return workstation ? "Windows Vista" : "Windows Server 2008";
        case 1: return workstation ? "Windows 7" : "Windows Server 2008 R2";
        case 2: return workstation ? "Windows 8" : "Windows Server 2012";
        case 3: return workstation ? "Windows 8.1" : "Windows Server 2012 R2";
        default: return "";
      }
    case 5:
      switch (v.minor) {
        case 0: return "Windows 2000";
        case 1: return "Windows XP";
        case 2:
          if (v.serverR2) return "Windows Server 2003 R2, ";
          if (v.suiteMask & kSuiteStorageServer) return "Windows Storage Server 2003";
          if (v.suiteMask & kSuiteHomeServer) return "Windows Home Server";
          if (workstation && v.processorArchitecture == kAmd64) return "Windows XP Professional x64 Edition";
          return "Windows Server 2003, ";
        default: return "";
      }
    case 4:
      return v.minor == 10 ? "Windows 98" : "";
    default:
      return "";
  }
}

}  // namespace

std::string NameOsVersion(const platform::OsVersionInputs& inputs, const OsNameSources& sources) {
  if (!inputs.known) return "";
  std::string name = NameFromTable(inputs, sources);
  // The kind check runs after the table, so an unknown kind replaces even a good name: 6.2 with
  // kind 101 gives the failure text ending "6.2". 6.4 with known kind 48 stays "".
  if (inputs.major >= 6) {
    const unsigned kind = sources.productKind(inputs.major, inputs.minor);
    if (std::find(kKnownProductKinds.begin(), kKnownProductKinds.end(), kind) == kKnownProductKinds.end()) {
      name = "获取失败，请检查版本:" + std::to_string(inputs.major) + "." + std::to_string(inputs.minor);
    }
  }
  return name;
}

// Default sources and fresh inputs at each call, so nothing is cached between calls.
std::string GetOsName() { return NameOsVersion(platform::ReadOsVersionInputs()); }

}  // namespace support
