# Sourced by run.sh and test.sh: installs the Debian packages the build and
# the tests need when they are missing (as root), or names the command that
# does.
# clang and its run-time libraries build the fuzz targets (fuzz/fuzz.sh).
# libhpdf-dev sets the PDF printer's pages; the printer tests read them with
# poppler-utils and print through a CUPS scheduler of their own. The tests
# of label nfs boot a user-mode Linux guest with the kernel NFS server
# (tests/nfs/nfs_guest.sh). faketime runs the tests on another day
# (VN_TEST_DAY of test.sh). index_bench measures the key index against
# SQLite and LMDB (libsqlite3-dev, liblmdb-dev).
packages="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libsqlite3-dev liblmdb-dev clang libclang-rt-dev libhpdf-dev poppler-utils cups-daemon cups-client user-mode-linux nfs-kernel-server kmod e2fsprogs iproute2 util-linux faketime"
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
