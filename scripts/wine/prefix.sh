# ensure_wine_prefix: makes $WINEPREFIX once (under a lock, so tests started side by side do not
# both make it) and leaves no wineserver behind. Needs WINE, WINESERVER, WINE_LOCALE and the Wine
# settings of run.sh in the environment.
ensure_wine_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.exitwatch-ready" ]; then
      rm -rf "$WINEPREFIX"
      DISPLAY= "${WINE_LOCALE[@]}" "$WINE" wineboot -i >/dev/null 2>&1
      DISPLAY= "${WINE_LOCALE[@]}" "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      "${WINE_LOCALE[@]}" "$WINESERVER" -w
      touch "$WINEPREFIX/.exitwatch-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
