#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

. tools/ensure_packages.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_SANITIZE=ON
cmake --build build/test -j "$jobs"
# The programs the tests of label nfs run in their NFS guest, without
# AddressSanitizer, whose shadow does not fit the guest's address space
# (tests/nfs/nfs_suite.sh).
cmake -S . -B build/nfs -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_NFS_GUEST_BUILD=ON >/dev/null
cmake --build build/nfs -j "$jobs" --target platform_tests services_tests nfs_tests VNPY0802 \
  VNTRAC vninstall vndata stress_bench
export ASAN_OPTIONS=abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A failing test does not hide the fuzz run's findings: both run, and the
# run fails when either did. ctest's summary comes last again.
log=build/test/ctest-summary.log
tests_status=0
ctest --test-dir build/test --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" ||
  tests_status=$?
# A short run of every fuzz target (a clang build of its own in build/fuzz);
# fuzz/fuzz.sh --seconds 600 is the long run.
fuzz_status=0
fuzz/fuzz.sh --seconds 4 || fuzz_status=$?
echo
[ "$fuzz_status" = 0 ] || echo "test.sh: the fuzz run failed (exit $fuzz_status)"
sed -n '/^The following tests FAILED:/,$p' "$log" | grep -v '^Errors while running CTest' || true
grep -E '^[0-9]+% tests passed' "$log" || echo "test.sh: ctest gave no summary (exit $tests_status)"
[ "$tests_status" = 0 ] && [ "$fuzz_status" = 0 ]
