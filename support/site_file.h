// The car park's own values: site.ini beside the executable names the vendor's servers, the
// camera, the gate servers, the official site, the connectivity probe and the login's user and
// password. The build's values (support/build_configuration.h) stand wherever the file is silent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

inline constexpr const char* kSiteFileName = "site.ini";

// The values in force. Addresses and the marker are ASCII or UTF-8 as written; `user` and
// `password` are GBK (core text): they are typed into the vendor's page.
struct Site {
  std::string intranetParking;  // host[:port]
  std::string extranetParking;  // host[:port]
  std::string camera;           // host[:port]
  std::string intranetGate;     // host
  std::string extranetGate;     // host
  std::string officialSite;     // http(s)://...
  std::string probeSite;        // https://host[:port], no path
  std::string probeMarkerUtf8;  // searched for as UTF-8 bytes in the probe site's page
  std::string user;
  std::string password;
  bool relogin = true;          // log in again when the vendor ends the session
  // The chain's evader list: this car park's name as head office knows it (GBK) and the ODBC
  // connection string of head office's database (as written; it may hold a password and is
  // never shown). An empty connection string leaves the list off.
  std::string carPark;
  std::string evaderList;
};

// What reading the file gave: the values, whether the file was there, and the refusal when it
// cannot be trusted.
struct SiteReading {
  Site site;
  bool fileFound = false;
  // Empty when the values can be used. Otherwise the reason, in GBK, naming the file, the line,
  // the key and what is wrong; or the keys that neither the file nor the build fills in.
  std::string refusal;
};

// The build's values and the login's default user and password. Defined apart from the core
// (support/site_build_values.cpp), so each program links the values it was built with.
Site BuiltInSite();

// Reads site.ini's text over `defaults`. The text may be UTF-8 (with or without a byte-order
// mark), UTF-16 with a byte-order mark, or GBK. `fileName` only names the file in a refusal.
SiteReading ParseSiteText(std::string_view bytes, const Site& defaults, std::string_view fileName);

// Reads site.ini from the run directory (a missing file means the build's values) and keeps
// the result in force when it can be used.
SiteReading LoadSiteFile();

// The values in force: the build's until LoadSiteFile (or a test) puts others in place.
const Site& CurrentSite();
void UseSite(const Site& site);

}  // namespace support
