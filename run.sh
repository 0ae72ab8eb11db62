#!/usr/bin/env bash
# Builds everything and runs the payroll programs on the demo installation.
set -euo pipefail
cd "$(dirname "$0")"

packages="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libsqlite3-dev"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  else
    echo "Missing packages:$missing"
    echo "Install them with: sudo apt-get install -y$missing"
    exit 1
  fi
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVN_TESTS=OFF
cmake --build build/release -j "$(nproc)"
echo "Built everything in build/release/bin."
echo "The payroll programs to run come with the quick edit program; until then there is nothing to start."
