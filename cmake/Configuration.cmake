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

# The values reach the code as UTF-8 string literals through these definitions; see
# support/build_configuration.h for how the core reads them.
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
