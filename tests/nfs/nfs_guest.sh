#!/bin/bash
# nfs_guest.sh CMD [ARGS...]
# nfs_guest.sh --check     (only whether a guest can be started here)
# Runs CMD inside a User-Mode-Linux guest (Debian's user-mode-linux) whose
# root file system is this machine's / (hostfs: the build tree is at the same
# paths). In the guest the kernel NFS server exports an ext4 image on the
# guest's own loopback, mounted by two separate NFSv4.1 clients:
#   $NFS_ST1  client "station1" (server address 127.0.0.1)
#   $NFS_ST2  client "station2" (another host name and address 127.0.0.2, so
#             the server sees another client)
#   $NFS_COMPANY  an empty folder: tests/nfs/nfs_station.sh N CMD runs a
#             station with client N's mount there, in a mount namespace of
#             its own, so every station has the same path to the company
# No traffic leaves the guest. The exit status is CMD's; 77 (with the reason
# on stderr) when no guest can be started here; 125 when the guest started
# but never reported CMD's status (its logs are kept and named).
# Environment: NFS_OPTS (mount options, default vers=4.1,lookupcache=none),
# UML_MEM (default 1G), UML_TIMEOUT (seconds, default 900); variables named
# NFS_PASS_* , GTEST_* and UBSAN_OPTIONS are passed into the guest.
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 CMD [ARGS...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

cannot() {
  echo "nfs guest: cannot be started here: $*" >&2
  exit 77
}

[ "$(id -u)" = 0 ] || cannot "it needs root (the guest's NFS server and the stations' mount namespaces)"
need=""
command -v linux.uml >/dev/null || need="$need user-mode-linux"
command -v rpc.nfsd >/dev/null || need="$need nfs-kernel-server"
command -v mkfs.ext4 >/dev/null || need="$need e2fsprogs"
command -v modprobe >/dev/null || need="$need kmod"
command -v ip >/dev/null || need="$need iproute2"
command -v unshare >/dev/null || need="$need util-linux"
if [ -n "$need" ]; then
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need; } >/dev/null 2>&1 ||
    cannot "the packages$need are missing and cannot be installed"
fi
KV=$(ls /usr/lib/uml/modules 2>/dev/null | head -1)
[ -n "$KV" ] || cannot "user-mode-linux has no kernel modules in /usr/lib/uml/modules"
[ "$1" = --check ] && exit 0

W=$(mktemp -d /tmp/nfsguest.XXXXXX) || cannot "no scratch folder in /tmp"
mkdir -p "$W/modroot/lib/modules" "$W/export" "$W/st1" "$W/st2" "$W/company"
ln -s "/usr/lib/uml/modules/$KV" "$W/modroot/lib/modules/$KV"
{ truncate -s 2G "$W/disk.img" && mkfs.ext4 -q -F "$W/disk.img"; } ||
  cannot "the exported disk image cannot be made in $W"
printf '%q ' "$@" >"$W/cmd"
pwd >"$W/cwd"
: >"$W/env"
for v in $(compgen -e); do
  case $v in
    NFS_PASS_* | GTEST_* | UBSAN_OPTIONS) printf 'export %s=%q\n' "$v" "${!v}" >>"$W/env" ;;
  esac
done
OPTS=${NFS_OPTS:-vers=4.1,lookupcache=none}

cat >"$W/init" <<INIT
#!/bin/sh
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
W=$W
exec >\$W/guest.log 2>&1
: > \$W/started
mount -t proc proc /proc; mount -t sysfs sys /sys
mkdir -p /dev/pts && mount -t devpts -o ptmxmode=0666 devpts /dev/pts
mount -t tmpfs tmpfs /run; mount -t tmpfs tmpfs /var/lib/nfs
mkdir -p /var/lib/nfs/rpc_pipefs /var/lib/nfs/v4recovery
ip link set lo up; hostname station1
modprobe -d \$W/modroot nfsd && modprobe -d \$W/modroot nfsv4
mount -t nfsd nfsd /proc/fs/nfsd
mount -t rpc_pipefs sunrpc /var/lib/nfs/rpc_pipefs
mount -t ext4 /dev/ubda \$W/export && chmod 1777 \$W/export
rpcbind -w
exportfs -i -o rw,no_root_squash,no_subtree_check,insecure,fsid=0 127.0.0.1:\$W/export
rpc.mountd -N 2 -N 3 --no-udp
rpc.nfsd -N 3 --no-udp -G 10 -L 10 8
mount -t nfs4 -o $OPTS 127.0.0.1:/ \$W/st1 &&
unshare --uts sh -c "hostname station2; mount -t nfs4 -o $OPTS 127.0.0.2:/ \$W/st2" &&
grep nfs4 /proc/mounts && {
  cd "\$(cat \$W/cwd)"
  . \$W/env
  export NFS_ST1=\$W/st1 NFS_ST2=\$W/st2 NFS_COMPANY=\$W/company HOME=/root TMPDIR=/tmp
  export NFS_STATION=$here/nfs_station.sh
  sh -c "\$(cat \$W/cmd)" > \$W/cmd.out 2>&1
  echo \$? > \$W/rc
}
umount \$W/st2 \$W/st1; rpc.nfsd 0; umount \$W/export; sync
echo o > /proc/sysrq-trigger; sleep 10
INIT
chmod +x "$W/init"

timeout "${UML_TIMEOUT:-900}" linux.uml mem="${UML_MEM:-1G}" ubd0="$W/disk.img" \
  root=/dev/root rootfstype=hostfs rootflags=/ rw init="$W/init" con=null con0=null,fd:1 \
  >"$W/console.log" 2>&1
if [ ! -f "$W/started" ]; then
  tail -5 "$W/console.log" >&2
  rm -rf "$W"
  cannot "the user-mode-linux guest did not boot"
fi
[ -f "$W/cmd.out" ] && cat "$W/cmd.out"
if [ -f "$W/rc" ]; then
  rc=$(cat "$W/rc")
else
  echo "nfs guest: reported no exit status; see $W/guest.log and $W/console.log" >&2
  tail -20 "$W/guest.log" >&2
  rc=125
fi
[ "$rc" = 0 ] && [ -z "${KEEP_NFS_GUEST:-}" ] && rm -rf "$W"
exit "$rc"
