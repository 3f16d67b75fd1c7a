// Whether the internet can be reached: a forced connection to a well-known public site, then
// its home page must show a known marker (a captive portal or an error page does not count).
#pragma once

#include <string>

namespace support {

// The probe against the site and marker in force (site.ini, or the build's values).
bool ConnectivityProbe();

// The probe against `site` (scheme, host and optional port, no path). No request is made when
// the connection check fails. The marker is searched for as plain bytes in the page "site/".
bool ConnectivityProbeAt(const std::string& site, const std::string& marker);

}  // namespace support
