#!/usr/bin/env bash
# Starts the program on a virtual X server (Xvfb) with a fresh home folder and saves a screenshot of its
# splash to BUILD_DIR/tests/screenshots/splash.png. Fails when the window does not fill the screen with
# the background colour or the logo is missing from the centre.
#   tests/e2e/screenshot.sh [BUILD_DIR]      (default: build/ of this checkout; run after building)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
PROGRAM="$BUILD_DIR/bin/lumrik"
GRAB="$BUILD_DIR/tests/lumrik_screen_grab"
OUT_DIR="$BUILD_DIR/tests/screenshots"
BACKGROUND="06675f"

for tool in "$PROGRAM" "$GRAB"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build first" >&2; exit 1; }
done
for command in Xvfb xwininfo; do
  command -v "$command" >/dev/null || { echo "missing $command (Debian packages xvfb, x11-utils)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
cleanup() {
  local pid
  for pid in $APP_PID $XVFB_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
  [[ -s "$WORK/display" ]] && break
  sleep 0.1
done
[[ -s "$WORK/display" ]] || { echo "Xvfb did not start:" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$WORK/display")"
export QT_QPA_PLATFORM=xcb

# A fresh home: nothing of the user's own data or settings is read or touched.
mkdir -p "$WORK/home"
HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_CACHE_HOME="$WORK/home/.cache" "$PROGRAM" >"$WORK/lumrik.log" 2>&1 &
APP_PID=$!

# The splash shows for 5 s from the window's set-up at most: take the picture soon after the window maps.
mapped=""
for _ in $(seq 200); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"lumrik"'; then mapped=1; break; fi
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.05
done
if [[ -z "$mapped" ]]; then
  echo "the program's window did not appear:" >&2
  cat "$WORK/lumrik.log" >&2
  exit 1
fi
sleep 0.5

mkdir -p "$OUT_DIR"
report="$("$GRAB" "$OUT_DIR/splash.png")"
echo "$report"
echo "screenshot: $OUT_DIR/splash.png"
corner="$(sed -n 's/^corner //p' <<<"$report")"
differing="$(sed -n 's/^centre-differing //p' <<<"$report")"
if [[ "$corner" != "$BACKGROUND" ]]; then
  echo "expected the background #$BACKGROUND to fill the screen, found #$corner" >&2
  exit 1
fi
if (( differing < 1280 )); then
  echo "expected the logo in the centre of the screen, only $differing pixels differ from the background" >&2
  exit 1
fi
kill -0 "$APP_PID" 2>/dev/null || { echo "the program ended early:" >&2; cat "$WORK/lumrik.log" >&2; exit 1; }
