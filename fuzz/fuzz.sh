#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each of them
# on its corpus (fuzz/corpus/TARGET: the seeds and every input that once
# found a fault, run first each time).
#   fuzz/fuzz.sh                      a short run of every target, as ./test.sh does
#   fuzz/fuzz.sh --seconds 600        a long run of every target
#   fuzz/fuzz.sh --seconds 60 hours   one target (names as in fuzz/*_fuzz.cpp)
#   fuzz/fuzz.sh --build-only         builds them and runs none
#   fuzz/fuzz.sh --no-build           runs what build/fuzz holds
# A fault stops the run with the target's report; the input that found it is
# kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=4
targets=()
build=yes
run=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds)
      seconds="$2"
      shift 2
      ;;
    --build-only)
      run=no
      shift
      ;;
    --no-build)
      build=no
      shift
      ;;
    -h | --help)
      sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      targets+=("${1%_fuzz}_fuzz")
      shift
      ;;
  esac
done

jobs=${FUZZ_JOBS:-$(nproc)}
mkdir -p build/fuzz
if [ "$build" = yes ] && ! { cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVN_FUZZ=ON -DVN_TESTS=OFF \
  -DVN_BENCH=OFF && cmake --build build/fuzz --target fuzzers -j "$jobs"; } >build/fuzz/build.log 2>&1; then
  grep -E "error|Error" -A3 build/fuzz/build.log | head -40
  echo "fuzz: the build failed; build/fuzz/build.log has it all"
  exit 1
fi
[ "$run" = yes ] || exit 0
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

mkdir -p build/fuzz/findings build/fuzz/logs
run_one() {
  local t="$1" seconds="$2"
  local work="build/fuzz/corpus/$t" seeds="fuzz/corpus/${t%_fuzz}"
  mkdir -p "$work"
  [ -d "$seeds" ] || { echo "fuzz $t: no corpus $seeds"; return 1; }
  if "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="build/fuzz/findings/$t-" "$work" "$seeds" \
    >"build/fuzz/logs/$t.log" 2>&1; then
    echo "fuzz $t: clean, $(grep -o 'Done [0-9]* runs' "build/fuzz/logs/$t.log" | tail -1 | cut -d' ' -f2) runs in ${seconds}s"
  else
    echo "fuzz $t: FAULT, see build/fuzz/logs/$t.log and build/fuzz/findings/"
    grep -E "ERROR|runtime error|SUMMARY|Test unit written" "build/fuzz/logs/$t.log" | head -5
    return 1
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c "run_one {} $seconds"
