// The site values fixed when a program is built (cmake/Configuration.cmake), compiled into each
// executable rather than into the core: the program takes the values it was configured with (none
// for the package, whose booth fills in site.ini), the tests a fixed set of their own.
#include "support/build_configuration.h"
#include "support/site_file.h"

namespace support {

Site BuiltInSite() {
  Site site;
  site.intranetParking = config::kIntranetParking;
  site.extranetParking = config::kExtranetParking;
  site.camera = config::kCamera;
  site.intranetGate = config::kIntranetGate;
  site.extranetGate = config::kExtranetGate;
  site.officialSite = config::kOfficialSite;
  site.probeSite = config::kProbeSite;
  site.probeMarkerUtf8 = config::ProbeMarker();
  // The vendor's account the booths are set up with.
  site.user = "admin";
  site.password = "305127";
  // The camera page's login, the exit names written into record lines and the texts by which
  // the vendor's login page and its exit page are recognised, as the booths have them.
  site.cameraUser = "admin";
  site.cameraPassword = "k9063842";
  site.southExitName = "南门出口";
  site.eastExitName = "东区出口";
  site.loginPageText = "北京蓝卡科技股份有限公司";
  site.welcomeText = "欢迎您";
  return site;
}

}  // namespace support
