// The car park's own values: site.ini beside the executable names the vendor's servers, the
// camera, the gate servers, the official site, the connectivity probe, the login's user and
// password, the camera page's login, the exit names written into record lines and the texts by
// which the vendor's pages are recognised. The build's values (support/build_configuration.h and
// support/site_build_values.cpp) stand wherever the file is silent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace support {

inline constexpr const char* kSiteFileName = "site.ini";
// No site file comes near this; a larger one is something else saved under the name.
inline constexpr std::uint64_t kLargestSiteFile = 64 * 1024;

// Why a file the booth put beside the program (site.ini, a picture) could not be read, in GBK,
// beginning with its path; "" when it was read or is missing.
std::string CappedReadProblem(const platform::CappedRead& read, std::string_view path, std::uint64_t maxBytes);

// The values in force. Addresses and the marker are ASCII or UTF-8 as written; the other texts
// are GBK (core text): they are typed into a page, written into record lines or searched for in
// a page's text.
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
  std::string cameraUser;       // the camera page's login
  std::string cameraPassword;
  std::string southExitName;    // written into the south lane's record lines
  std::string eastExitName;     // written into the east lane's record lines
  std::string loginPageText;    // shown by the vendor's login page: start-up waits for it
  std::string welcomeText;      // the exit page's greeting: the login waits for it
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
  // the key and what is wrong; or the keys that neither the file nor the build fills in. It
  // never holds the value of a key whose value is not shown (a password): see IsValueShown.
  std::string refusal;
};

// The build's values and the login's default user and password. Defined apart from the core
// (support/site_build_values.cpp), so each program links the values it was built with.
Site BuiltInSite();

// Reads site.ini's text over `defaults`. The text may be UTF-8 (with or without a byte-order
// mark), UTF-16 with a byte-order mark, or GBK. `fileName` only names the file in a refusal.
SiteReading ParseSiteText(std::string_view bytes, const Site& defaults, std::string_view fileName);

// False for the keys whose value is never written anywhere (refusals, the booth check, logs):
// the passwords. Unknown keys are shown.
bool IsValueShown(std::string_view key);

// What refusals and the booth check write in place of a value that is not shown.
inline constexpr const char* kValueNotShown = "(值未显示)";

// The texts of `site` (the logins, the exit names, the page texts, the marker) as the booth
// check shows them, in GBK: "user=admin, password=(值未显示), ..." in the template's order, a
// password given as kValueNotShown and one left empty as "".
std::string SiteTextsAsShown(const Site& site);

// The program's folder (its path in UTF-8) as a refusal shows it when code page 936 cannot hold
// its whole name: each character it cannot hold written as "U+XXXX" (a byte that is no UTF-8
// as "\xNN"), the rest as it is, in GBK; empty when every character can be held. Such a folder
// cannot be used: its GBK name has '?' in those places and names no file there.
std::string FolderNotInGbk(std::string_view utf8Folder);

// Reads site.ini from the run directory (a missing file means the build's values) and keeps
// the result in force when it can be used. A run directory whose name code page 936 cannot
// hold refuses, naming the folder (FolderNotInGbk): site.ini, rez.ini and the record files
// could be neither read nor written there.
SiteReading LoadSiteFile();

// The values in force: the build's until LoadSiteFile (or a test) puts others in place.
const Site& CurrentSite();
void UseSite(const Site& site);

}  // namespace support
