#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test.
#   ./test.sh [CTEST ARGUMENTS]         ctest's arguments, -R NAME for one test
#   VN_TEST_DAY=2031-06-30 ./test.sh    the tests run on that day (below)
set -euo pipefail
cd "$(dirname "$0")"

. tools/ensure_packages.sh

# VN_TEST_DAY=YYYY-MM-DD runs the tests with the clock of their processes
# set to 08:00 of that day and running on from there (faketime). The builds
# keep the machine's clock, which their file times need, and so do the fuzz
# targets, which read no clock (libfaketime can hang in the start of their
# sanitizer).
on_day=()
if [ -n "${VN_TEST_DAY:-}" ]; then
  if ! [[ "$VN_TEST_DAY" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
    [ "$(date -u -d "$VN_TEST_DAY" +%F 2>/dev/null)" != "$VN_TEST_DAY" ]; then
    echo "test.sh: VN_TEST_DAY=$VN_TEST_DAY is not a day YYYY-MM-DD" >&2
    exit 2
  fi
  on_day=(faketime -f "@$VN_TEST_DAY 08:00:00")
fi

# How long each part took, said at the end (the CI machine's budget).
timings=""
part_began=$SECONDS
took() {
  timings="$timings$1 $((SECONDS - part_began)) s; "
  part_began=$SECONDS
}

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_SANITIZE=ON
cmake --build build/test -j "$jobs"
took "build/test"
# The programs the tests of label nfs run in their NFS guest, without
# AddressSanitizer, whose shadow does not fit the guest's address space
# (tests/nfs/nfs_suite.sh).
cmake -S . -B build/nfs -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_NFS_GUEST_BUILD=ON >/dev/null
cmake --build build/nfs -j "$jobs" --target platform_tests services_tests nfs_tests VNPY0802 \
  VNTRAC vninstall vndata stress_bench
took "build/nfs"
# The fuzz targets: a clang build of their own in build/fuzz.
fuzz_status=0
fuzz/fuzz.sh --build-only || fuzz_status=$?
took "build/fuzz"

export ASAN_OPTIONS=abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ ${#on_day[@]} -gt 0 ]; then
  echo "test.sh: the tests run on $VN_TEST_DAY (faketime)"
  # faketime comes before the sanitizer's run-time in the list of libraries;
  # the steady clock, which times waits and timeouts, stays the machine's.
  ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0
  export FAKETIME_DONT_FAKE_MONOTONIC=1
fi
# A failing test does not hide the fuzz run's findings: both run, and the
# run fails when either did. ctest's summary comes last again.
log=build/test/ctest-summary.log
tests_status=0
# The tests wait on their terminals, syncs and guest more than they
# compute: twice as many at once as there are cores keep the cores busy (no
# more than 16, beside the other work of a shared machine).
test_jobs=$((jobs * 2 > 16 ? 16 : jobs * 2))
"${on_day[@]}" ctest --test-dir build/test --output-on-failure -j "$test_jobs" "$@" 2>&1 |
  tee "$log" ||
  tests_status=$?
took "ctest"
# A short run of every fuzz target; fuzz/fuzz.sh --seconds 600 is the long
# run.
if [ "$fuzz_status" = 0 ]; then
  fuzz/fuzz.sh --no-build --seconds 4 || fuzz_status=$?
fi
took "fuzz run"
echo
echo "test.sh: ${timings%; }"
[ "$fuzz_status" = 0 ] || echo "test.sh: the fuzz run failed (exit $fuzz_status)"
sed -n '/^The following tests FAILED:/,$p' "$log" | grep -v '^Errors while running CTest' || true
grep -E '^[0-9]+% tests passed' "$log" || echo "test.sh: ctest gave no summary (exit $tests_status)"
[ "$tests_status" = 0 ] && [ "$fuzz_status" = 0 ]
