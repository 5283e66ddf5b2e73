#!/usr/bin/env bash
# Remakes docs/*.png (each view and the entry editor on a small sample book) in a real X window.
# Needs the ci build (./run or ./test builds it) and installs the X and accessibility tools it uses.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(xvfb xauth xdotool dbus python3-pyatspi at-spi2-core gir1.2-atspi-2.0 imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
export CCACHE_BASEDIR="$PWD"
cmake --preset ci >/dev/null
cmake --build --preset ci --target plovane
/usr/bin/python3 tools/screenshots.py build/ci/src/plovane docs
ls -l docs/*.png
