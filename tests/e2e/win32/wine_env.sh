# Sourced by the wine checks: a throwaway wine prefix of their own with its
# own wineserver, and an Xvfb display when asked. Sets $wine and $dir; the
# caller's EXIT trap runs wine_env_cleanup. Skips (exit 77) where wine is
# missing.
#
#   QUORLIN_CHECK_WINEPREFIX  use this prefix instead of a new one under $dir
#   QUORLIN_XVFB_DISPLAY      the first display number to try (default 57)

wine=$(command -v wine64 || true)
[ -n "$wine" ] || { [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64; }
[ -n "$wine" ] || wine=$(command -v wine || true)
[ -n "$wine" ] || { echo "skipped: wine is not installed"; exit 77; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/quorlin-check.XXXXXX")
xvfb_pid=""
export WINEPREFIX="${QUORLIN_CHECK_WINEPREFIX:-$dir/prefix}"
export WINEARCH=win64 WINEDEBUG=-all
# No sound device here: without the audio drivers sndPlaySoundW returns at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
unset DISPLAY WAYLAND_DISPLAY

wine_env_cleanup() {
  WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$dir"
}

fail() {
  echo "FAIL: $*"
  for f in "$dir"/*.out "$dir"/*.err "$dir"/*.txt; do [ -s "$f" ] && { echo "-- $f"; cat "$f"; echo; }; done
  exit 1
}

# start_xvfb: the first free display from QUORLIN_XVFB_DISPLAY on; exports DISPLAY.
start_xvfb() {
  command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 77; }
  n=${QUORLIN_XVFB_DISPLAY:-57}
  last=$((n + 40))
  while [ "$n" -le "$last" ]; do
    if [ ! -e "/tmp/.X$n-lock" ]; then
      : >"$dir/xvfb.display"
      # -displayfd: Xvfb writes the number once it accepts connections.
      Xvfb ":$n" -nolisten tcp -screen 0 1024x768x24 -displayfd 3 3>"$dir/xvfb.display" 2>"$dir/xvfb.log" &
      xvfb_pid=$!
      i=0
      while [ ! -s "$dir/xvfb.display" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ $i -lt 100 ]; do
        sleep 0.1; i=$((i + 1))
      done
      if [ -s "$dir/xvfb.display" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
    fi
    n=$((n + 1))
  done
  fail "no free X display from ${QUORLIN_XVFB_DISPLAY:-57} to $last"
}

# start_wine: makes the prefix and keeps its wineserver alive between the
# programs, which spares each one wine's start-up.
start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -p 30 || fail "wineserver did not start"
  "$wine" wineboot -i >"$dir/wineboot.log" 2>&1 || fail "wineboot failed"
}
