#!/bin/sh
# nfs_station.sh 1|2 CMD [ARGS...]
# Inside the guest of nfs_guest.sh: runs CMD as a station of NFS client 1 or
# 2, in a mount namespace of its own in which that client's mount is at
# $NFS_COMPANY, the one path every station has to the company.
case $1 in
  1) mnt=$NFS_ST1 ;;
  2) mnt=$NFS_ST2 ;;
  *) echo "usage: $0 1|2 CMD [ARGS...]" >&2; exit 2 ;;
esac
shift
exec unshare --mount --propagation private sh -c 'mount --bind "$0" "$NFS_COMPANY" && exec "$@"' "$mnt" "$@"
