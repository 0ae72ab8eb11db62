#!/bin/bash
# nfs_suite.sh NFS_BUILD
# The tests of label nfs: boots the guest of nfs_guest.sh and runs there the
# platform's and the file operations' sharing and lock cases with this
# process on NFS client 1 and its other stations on client 2, then the
# station tests of nfs_tests (consoles, journals, the stress program, the
# check from the other client). NFS_BUILD holds the programs, built without
# AddressSanitizer (./test.sh makes it). Skipped (77, the reason said) when
# they are not built or no guest can be started.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: nfs_suite.sh NFS_BUILD}
for p in tests/platform_tests tests/services_tests tests/nfs_tests bin/VNPY0802 bin/VNTRAC \
  bin/vndata bin/vninstall bin/stress_bench; do
  if [ ! -x "$build/$p" ]; then
    echo "nfs tests skipped: $build/$p is not built (./test.sh builds $build)" >&2
    exit 77
  fi
done
export NFS_PASS_BUILD=$build
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$here/nfs_guest.sh" sh "$here/nfs_in_guest.sh"
