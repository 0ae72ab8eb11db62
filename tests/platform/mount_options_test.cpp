/*
 * Finds the mount a path lies on in a table laid out like /proc/mounts, and tells whether replaced
 * names are seen fresh there.
 */
#include "platform/mount_options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kMounts[] =
    "/dev/sda1 / ext4 rw,relatime 0 0\n"
    "srv:/export /company nfs4 rw,vers=4.1,hard,lookupcache=none,local_lock=none 0 0\n"
    "srv:/export /plain nfs4 rw,vers=4.1,hard,local_lock=none 0 0\n"
    "srv:/old /old\\040files nfs rw,vers=3,lookupcache=positive 0 0\n"
    "tmpfs /plain/scratch tmpfs rw 0 0\n";

TEST(MountOptions, ReplacedNamesAreFreshOnlyOffNfsOrWithLookupcacheNone) {
  struct Case {
    const char* path;
    bool fresh;
    const char* mount;
  };
  // The longest mount point matching whole path components wins: "/plainly" is not under "/plain",
  // and the tmpfs inside an NFS mount counts as local. The table's \040 stands for a space.
  const Case cases[] = {
      {"/home/user/data", true, "/"},
      {"/company/user", true, "/company"},
      {"/company", true, "/company"},
      {"/plain/data", false, "/plain"},
      {"/plainly/data", true, "/"},
      {"/old files/data", false, "/old files"},
      {"/plain/scratch/x", true, "/plain/scratch"},
  };
  for (const Case& c : cases) {
    std::string mount;
    EXPECT_EQ(names_seen_fresh_in(kMounts, c.path, &mount), c.fresh) << c.path;
    EXPECT_EQ(mount, c.mount) << c.path;
  }
}

TEST(MountOptions, ThisMachinesTemporaryFolderIsLocal) {
  std::string mount;
  EXPECT_TRUE(names_seen_fresh("/tmp/x", &mount));
  // Which mount holds /tmp differs between machines, so its name is left open.
  EXPECT_FALSE(mount.empty());
}

}  // namespace
