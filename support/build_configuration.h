// The site values fixed at build time (CMake cache variables of the same names, see
// cmake/Configuration.cmake): the vendor's servers, the gate servers, the official site and the
// connectivity probe. Only support/site_build_values.cpp and the tests include this: the core
// reads the values in force through support/site_file.h, where site.ini may replace them.
#pragma once

#include <string>
#include <string_view>

#include "support/program_version.h"

namespace config {

// host[:port] of the vendor's parking server on the intranet and over the extranet.
inline constexpr std::string_view kIntranetParking = EXITWATCH_INTRANET_PARKING;
inline constexpr std::string_view kExtranetParking = EXITWATCH_EXTRANET_PARKING;
// host[:port] of the exit camera's web page.
inline constexpr std::string_view kCamera = EXITWATCH_CAMERA;
// The gate servers the link check pings.
inline constexpr std::string_view kIntranetGate = EXITWATCH_INTRANET_GATE;
inline constexpr std::string_view kExtranetGate = EXITWATCH_EXTRANET_GATE;
inline constexpr std::string_view kOfficialSite = EXITWATCH_OFFICIAL_SITE;
// https://host[:port] without a path.
inline constexpr std::string_view kProbeSite = EXITWATCH_PROBE_SITE;

// The marker's bytes as UTF-8, whatever the execution character set: the probe searches the
// page's bytes for it undecoded. (A u8 prefix on one piece makes the whole literal UTF-8.) An
// array, so that its size is the text's and not a pointer's.
inline std::string ProbeMarker() {
  constexpr char8_t kMarker[] = u8"" EXITWATCH_PROBE_MARKER;
  return std::string(reinterpret_cast<const char*>(kMarker), sizeof(kMarker) - 1);
}

}  // namespace config
