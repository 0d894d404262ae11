#!/usr/bin/env bash
# Starts the program on a virtual X server (Xvfb) with a fresh home folder (so a fresh data folder) and
# saves screenshots of its splash and of the page that follows it, the login page, to
# BUILD_DIR/tests/screenshots/splash.png and login.png. Fails when the window does not fill the screen with
# the background colour, the logo is missing from the centre, the start-up does not end on a page or had to
# reset the local database, or the program ends early.
#   tests/e2e/screenshot.sh [BUILD_DIR]      (default: build/ of this checkout; run after building)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
PROGRAM="$BUILD_DIR/bin/lumrik"
GRAB="$BUILD_DIR/tests/lumrik_screen_grab"
OUT_DIR="$BUILD_DIR/tests/screenshots"
BACKGROUND="06675f"
# The ground of the pages (the theme's scaffold background), where the login page's gradient starts.
PAGE_BACKGROUND="088177"

for tool in "$PROGRAM" "$GRAB"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build first" >&2; exit 1; }
done
for command in Xvfb; do
  command -v "$command" >/dev/null || { echo "missing $command (Debian package xvfb)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
GRAB_PID=""
cleanup() {
  local pid
  for pid in $GRAB_PID $APP_PID $XVFB_PID; do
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

# Watches the screen from before the program starts: the splash shows only until the first page is up.
mkdir -p "$OUT_DIR"
"$GRAB" --watch "$OUT_DIR/splash.png" "$OUT_DIR/login.png" "$PAGE_BACKGROUND" 90 >"$WORK/grab.out" 2>"$WORK/grab.err" &
GRAB_PID=$!
for _ in $(seq 600); do
  grep -q '^watching$' "$WORK/grab.out" 2>/dev/null && break
  kill -0 "$GRAB_PID" 2>/dev/null || break
  sleep 0.05
done
grep -q '^watching$' "$WORK/grab.out" || { echo "the screen grab did not start:" >&2; cat "$WORK/grab.err" >&2; exit 1; }

# A fresh home: nothing of the user's own data or settings is read or touched.
mkdir -p "$WORK/home"
HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_CACHE_HOME="$WORK/home/.cache" "$PROGRAM" >"$WORK/lumrik.log" 2>&1 &
APP_PID=$!

if ! wait "$GRAB_PID"; then
  echo "no splash followed by a page on the screen:" >&2
  cat "$WORK/grab.err" >&2
  echo "--- program output" >&2
  cat "$WORK/lumrik.log" >&2
  exit 1
fi
report="$(cat "$WORK/grab.out")"
echo "$report"
echo "screenshots: $OUT_DIR/splash.png $OUT_DIR/login.png"
corner="$(sed -n 's/^splash-corner //p' <<<"$report")"
differing="$(sed -n 's/^splash-centre-differing //p' <<<"$report")"
page_corner="$(sed -n 's/^page-corner //p' <<<"$report")"
if [[ "$corner" != "$BACKGROUND" ]]; then
  echo "expected the background #$BACKGROUND to fill the screen, found #$corner" >&2
  exit 1
fi
if (( differing < 1280 )); then
  echo "expected the logo in the centre of the screen, only $differing pixels differ from the background" >&2
  exit 1
fi
if [[ "$page_corner" != "$PAGE_BACKGROUND" ]]; then
  echo "expected the page ground #$PAGE_BACKGROUND after the splash, found #$page_corner" >&2
  exit 1
fi
kill -0 "$APP_PID" 2>/dev/null || { echo "the program ended early:" >&2; cat "$WORK/lumrik.log" >&2; exit 1; }
if grep -q "initServiceLocator fehlgeschlagen" "$WORK/lumrik.log"; then
  echo "the start-up had to reset the local database of a fresh data folder:" >&2
  cat "$WORK/lumrik.log" >&2
  exit 1
fi
if ! grep -q "No existing session on startup" "$WORK/lumrik.log"; then
  echo "the start-up did not reach the sign-in listener:" >&2
  cat "$WORK/lumrik.log" >&2
  exit 1
fi
