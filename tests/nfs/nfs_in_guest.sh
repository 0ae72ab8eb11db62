#!/bin/sh
# Run by nfs_suite.sh inside the guest (see nfs_guest.sh for its variables).
b=$NFS_PASS_BUILD
rc=0
echo "== sharing and region locks: the test on NFS client 1, its other stations on client 2"
env TMPDIR="$NFS_ST1" VN_OTHER_CLIENT="$NFS_ST1:$NFS_ST2" "$b/tests/platform_tests" \
  --gtest_filter='DosFilesTest.TruncatingCreate*:DosFilesTest.AnotherOpen*:DosFilesTest.ALockThatMeets*:DosFilesTest.WaitedLocks*:DosFilesTest.NetworkReads*' ||
  rc=1
env TMPDIR="$NFS_ST1" VN_OTHER_CLIENT="$NFS_ST1:$NFS_ST2" "$b/tests/services_tests" \
  --gtest_filter='LockTest.*:FileOpTest.ExclusiveAndShared*' || rc=1
echo "== stations on two clients, each with the company at $NFS_COMPANY"
env TMPDIR="$NFS_COMPANY" "$NFS_STATION" 1 "$b/tests/nfs_tests" || rc=1
exit $rc
