#!/usr/bin/env bash
# Installs what is missing, builds and starts the desktop program on its embedded backend.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ROOT/scripts/setup.sh"

BUILD_DIR="$ROOT/build"
configure "$BUILD_DIR"
cmake --build "$BUILD_DIR" -j"$(nproc)" --target lumrik

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found: starting without a visible window (QT_QPA_PLATFORM=offscreen)."
  export QT_QPA_PLATFORM=offscreen
fi
exec "$BUILD_DIR/bin/lumrik" "$@"
