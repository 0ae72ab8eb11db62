#pragma once
// What the mount of a folder promises the other machines that share it.
#include <string>

// Whether a file name replaced in the folder of `path` (a file renamed over
// another) is seen as the new file at once by the other machines: true on
// a local file system; on NFS only when the mount has lookupcache=none (a
// client otherwise keeps the name's old file for a while and opens the
// deleted one). `mount_point` receives the mount the folder lies on.
bool names_seen_fresh(const std::string& path, std::string* mount_point);

// The same answer for `path` from the text of /proc/self/mounts (tests).
bool names_seen_fresh_in(const std::string& mounts, const std::string& path,
                         std::string* mount_point);
