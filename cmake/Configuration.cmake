# Build-time configuration: the vendor's servers, the gate servers, the official site and the
# connectivity probe. Defaults point at the demo vendor site on loopback; outside tools build
# exitwatch with their own values under these names.
set(EXITWATCH_INTRANET_PARKING "127.0.0.1:8480" CACHE STRING "Intranet parking server, host[:port]")
set(EXITWATCH_EXTRANET_PARKING "127.0.0.2:8480" CACHE STRING "Extranet parking server, host[:port]")
set(EXITWATCH_CAMERA "127.0.0.1:8481" CACHE STRING "Exit camera web page, host[:port]")
set(EXITWATCH_INTRANET_GATE "127.0.0.1" CACHE STRING "Intranet gate server, the host pinged")
set(EXITWATCH_EXTRANET_GATE "127.0.0.2" CACHE STRING "Extranet gate server, the host pinged")
set(EXITWATCH_OFFICIAL_SITE "http://127.0.0.1:8480/about" CACHE STRING "Official web site URL")
set(EXITWATCH_PROBE_SITE "https://127.0.0.1:8443" CACHE STRING "Connectivity probe site, https://host[:port], no path")
set(EXITWATCH_PROBE_MARKER "立即体验" CACHE STRING "UTF-8 text the probe site's home page shows")

# The values reach the code as UTF-8 string literals through these definitions, given only to
# support/site_build_values.cpp (see exitwatch_site_values in CMakeLists.txt); the core reads the
# values in force through support/site_file.h, where a booth's site.ini replaces them. The package
# (preset windows) is built with every value empty: the booth fills in site.ini.
set(EXITWATCH_CONFIG_DEFINITIONS
  EXITWATCH_INTRANET_PARKING="${EXITWATCH_INTRANET_PARKING}"
  EXITWATCH_EXTRANET_PARKING="${EXITWATCH_EXTRANET_PARKING}"
  EXITWATCH_CAMERA="${EXITWATCH_CAMERA}"
  EXITWATCH_INTRANET_GATE="${EXITWATCH_INTRANET_GATE}"
  EXITWATCH_EXTRANET_GATE="${EXITWATCH_EXTRANET_GATE}"
  EXITWATCH_OFFICIAL_SITE="${EXITWATCH_OFFICIAL_SITE}"
  EXITWATCH_PROBE_SITE="${EXITWATCH_PROBE_SITE}"
  EXITWATCH_PROBE_MARKER="${EXITWATCH_PROBE_MARKER}"
  EXITWATCH_VERSION="${PROJECT_VERSION}")

# The tests' own values, whatever the build was configured with: the demo site's loopback
# addresses, so that a build without values (the package's) still runs every test.
set(EXITWATCH_TEST_CONFIG_DEFINITIONS
  EXITWATCH_INTRANET_PARKING="127.0.0.1:8480"
  EXITWATCH_EXTRANET_PARKING="127.0.0.2:8480"
  EXITWATCH_CAMERA="127.0.0.1:8481"
  EXITWATCH_INTRANET_GATE="127.0.0.1"
  EXITWATCH_EXTRANET_GATE="127.0.0.2"
  EXITWATCH_OFFICIAL_SITE="http://127.0.0.1:8480/about"
  EXITWATCH_PROBE_SITE="https://127.0.0.1:8443"
  EXITWATCH_PROBE_MARKER="立即体验"
  EXITWATCH_VERSION="${PROJECT_VERSION}")
