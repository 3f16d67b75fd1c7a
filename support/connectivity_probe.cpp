// Whether the internet can be reached: connection check, home page, marker search.
#include "support/connectivity_probe.h"

#include "platform/network.h"
#include "support/site_file.h"
#include "support/web_request.h"

namespace support {

bool ConnectivityProbe() {
  return ConnectivityProbeAt(CurrentSite().probeSite, CurrentSite().probeMarkerUtf8);
}

bool ConnectivityProbeAt(const std::string& site, const std::string& marker) {
  if (!platform::CheckConnection(UrlHost(site), UrlPort(site))) return false;
  // Cookies and headers of the answer do not matter here; only the page's bytes do.
  const std::string body = WebRequest(site + "/").body;
  return !body.empty() && body.find(marker) != std::string::npos;
}

}  // namespace support
