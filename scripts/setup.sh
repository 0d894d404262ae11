#!/usr/bin/env bash
# Installs what the build needs on Debian bookworm, only when something is missing (no apt call otherwise),
# then configures the build tree. Used by run.sh and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  cmake g++ ninja-build ccache mold pkg-config
  qt6-base-dev qt6-websockets-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev qt6-pdf-dev qt6-image-formats-plugins
  qt6-translations-l10n
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libssl-dev
  libqrencode-dev libzip-dev libcsv-dev libpoppler-cpp-dev librlottie-dev
  libgtest-dev libgmock-dev libbenchmark-dev libzxing-dev
  libsane-dev libsane1 libtesseract-dev libleptonica-dev tesseract-ocr-deu tesseract-ocr-eng
  fonts-roboto fonts-noto-core xvfb x11-utils
  zlib1g-dev libpcsclite-dev pcscd vsmartcard-vpcd
  libpq-dev postgresql-15
  libcurl4-openssl-dev python3 python3-aiosmtpd openssl
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
# npm fetches the SQLCipher amalgamation, the Montserrat and Advent Pro fonts and the symbol fonts; a machine may carry Node.js from elsewhere, so only the command counts.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

configure() {
  local build_dir="$1"; shift
  if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$build_dir" -G Ninja "$@"
  fi
}
