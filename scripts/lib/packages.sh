# ensure_packages PKG...: installs the Debian packages that are missing, quietly, and does
# nothing when all are there. Needs root for the install (as the README's commands run).
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building exitwatch and its tests needs.
EXITWATCH_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev openssl
  iputils-ping
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev libsm-dev
  # Keeping the machine awake: DPMS through libXext; the GUI tests start a session bus of their
  # own (dbus-daemon) to check the screensaver inhibit on.
  libxext-dev dbus-daemon
  # The fuzz harnesses: clang 14 with libFuzzer's runtime (libclang-rt-14-dev), llvm for the
  # llvm-symbolizer that names source lines in sanitizer reports, python3 for the GBK copies.
  clang libclang-rt-14-dev llvm python3
  # exitwatch.exe and its tests: the mingw-w64 cross compiler (posix threads, for std::thread
  # and std::mutex), its binutils (windres for the resources), and Wine to run the Windows
  # tests here; locales for the zh_CN.UTF-8 locale Wine needs to name files in Chinese.
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 locales
  # The chain's evader list: unixODBC and the PostgreSQL project's ODBC driver, and PostgreSQL 15,
  # which the evader list's tests start a server of (label `database`).
  unixodbc unixodbc-dev odbc-postgresql postgresql-15
)

# What running exitwatch for real needs beside the build: an X server of its own when there is
# no display (Xvfb), a window manager and a tray host for it (openbox, trayer), the Chinese font
# the login pictures were captured with (fonts-wqy-zenhei; see scripts/capture-login-pictures.sh),
# the demo site's interpreter and certificate tool, and the tools the demo and the end-to-end
# tests drive and inspect the desktop with (xdotool, wmctrl, xprop/xev/xdpyinfo, nft).
EXITWATCH_RUN_PACKAGES=(
  xvfb xauth openbox trayer fonts-wqy-zenhei
  python3 openssl
  xdotool wmctrl x11-utils nftables
)
