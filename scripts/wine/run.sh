#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: run.sh [--display|--keep-display] PROGRAM.exe [ARGS...]
#
# The Wine prefix is the build's own (EXITWATCH_WINEPREFIX, made on first use): no engine
# installers (mscoree and mshtml off), unmanaged X windows (closing a window managed by no window
# manager otherwise waits about two seconds), and code page 936, which Wine chooses from
# LC_ALL=zh_CN.UTF-8 (file names with Chinese characters also need that locale on the host; see
# below). --display gives the program an Xvfb screen of its own (1920 x 1080) with a tray host, so
# that Wine's tray icons dock there instead of opening a tray window at +0+0 over the screen.
# --keep-display runs it on the caller's $DISPLAY (an end-to-end test's screen, which brings its
# own tray host).
# The program's exit code is the script's.
set -euo pipefail

with_display=0
keep_display=0
case "${1:-}" in
  --display) with_display=1; shift ;;
  --keep-display) keep_display=1; shift ;;
esac
[ $# -ge 1 ] || { echo "usage: $0 [--display|--keep-display] PROGRAM.exe [ARGS...]" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
export WINEPREFIX="${EXITWATCH_WINEPREFIX:-$repo/build/windows/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
WINE="${WINE:-/usr/lib/wine/wine64}"
WINESERVER="${WINESERVER:-/usr/lib/wine/wineserver}"

# Wine names the host's files in the character set of the host's locale: without a zh_CN.UTF-8
# locale it cannot even create a file with a Chinese name. Where the host has none generated, one
# made for the build from the locales package serves (LOCPATH).
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  locales="$(dirname "$WINEPREFIX")/locale"
  if [ ! -d "$locales/zh_CN.UTF-8" ]; then
    mkdir -p "$locales"
    staging="$(mktemp -d "$locales/.zh_CN.XXXXXX")"
    localedef -i zh_CN -f UTF-8 "$staging/zh_CN.UTF-8" >/dev/null 2>&1 || true
    mv -T "$staging/zh_CN.UTF-8" "$locales/zh_CN.UTF-8" 2>/dev/null || true
    rm -rf "$staging"
  fi
  export LOCPATH="$locales"
fi
# Wine's programs get the locale in their own environment only: set in this shell, it would make
# bash itself warn where the locale exists only under LOCPATH.
WINE_LOCALE=(env LC_ALL=zh_CN.UTF-8)

source "$here/prefix.sh"
ensure_wine_prefix

xvfb_pid=""
tray_pid=""
cleanup() {
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ "$with_display" = 1 ]; then
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 20 number <&"$fd" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  trayer --edge bottom --align right --widthtype pixel --width 200 --height 28 >/dev/null 2>&1 &
  tray_pid=$!
  for _ in $(seq 50); do
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.1
  done
elif [ "$keep_display" = 0 ]; then
  unset DISPLAY
fi

status=0
"${WINE_LOCALE[@]}" "$WINE" "$@" || status=$?
# The program's wineserver ends a moment after its last process; wait for it so the next run
# starts clean.
"${WINE_LOCALE[@]}" "$WINESERVER" -w || true
exit "$status"
