#!/usr/bin/env bash
# Builds everything, makes the demo installation in demo/ when there is none
# and runs the payroll programs on it in this terminal, through the launcher.
#   ./run.sh             build, then the launcher's list of payroll programs
#   ./run.sh --new-demo  the same on a new demo installation (the old one,
#                        with every change made to its data, is removed)
set -euo pipefail
cd "$(dirname "$0")"

new_demo=no
for a in "$@"; do
  case "$a" in
    --new-demo) new_demo=yes ;;
    -h | --help)
      sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "run.sh: unknown option $a (./run.sh --help tells the options)" >&2
      exit 2
      ;;
  esac
done

. tools/ensure_packages.sh

# CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs; ninja's own default
# otherwise.
# A build folder made for a checkout elsewhere (this one was moved or
# copied) cannot be reused; it holds nothing but what the build makes.
cache=build/release/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$cache"; then
  echo "run.sh: build/release was made for another checkout; building it anew."
  rm -rf build/release
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVN_TESTS=OFF
cmake --build build/release
bin=build/release/bin
demo=demo

if [ "$new_demo" = yes ]; then rm -rf -- "$demo"; fi
if [ ! -e "$demo/env.sh" ]; then
  if [ -e "$demo" ] && [ -n "$(ls -A -- "$demo")" ]; then
    echo "run.sh: $demo/ holds files but no installation (no env.sh)."
    echo "Move it away, or run ./run.sh --new-demo to replace it."
    exit 1
  fi
  "$bin/vninstall" "$demo"
fi

# The installation names its folders and programs by absolute paths: a
# checkout that has moved leaves them pointing at the old place.
if ! grep -q "^export AUSER='$(pwd -P)/$demo/user/'\$" "$demo/env.sh" || [ ! -x "$demo/progs/VNTRAC" ]; then
  echo "run.sh: the demo installation in $demo/ was built for another place or build."
  echo "./run.sh --new-demo builds a new one (the changes made to its data are lost)."
  exit 1
fi
# An existing demo is kept, with whatever was changed in its data; new
# installation sources only take effect in a new demo.
stale=no
if [ -n "$(find install -type f -newer "$demo/env.sh" -print -quit)" ]; then
  stale=yes
  echo "Note: install/ has changed since $demo/ was built; ./run.sh --new-demo builds it again."
fi

if [ -t 0 ] && [ -t 1 ]; then
  if [ "$stale" = yes ]; then read -r -p "Press Enter to go on: "; fi
  cd "$demo"
  . ./env.sh
  exec "$APROGS/VNTRAC"
fi
echo "Built everything in $bin; the demo installation is in $demo/."
echo "Run the payroll programs in a terminal with ./run.sh, or by hand:"
echo "  cd $demo && . ./env.sh && \"\$APROGS/VNTRAC\""
