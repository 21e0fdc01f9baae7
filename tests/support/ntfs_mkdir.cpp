// Test tool: makes folders in an NTFS image file without mounting it, for the disk-image
// fixtures (ntfscp copies files but makes no folders).
// Usage: ntfs_mkdir IMAGE PATH...  (each PATH, such as "/Docs/Sub", below an existing parent)
// clang-format off
// The library's headers expect the C headers and config.h's HAVE_ macros before them.
#include <stdarg.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#define HAVE_STDARG_H 1
extern "C" {
#include <ntfs-3g/volume.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/unistr.h>
}
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ntfs_mkdir IMAGE PATH...\n");
    return 2;
  }
  ntfs_volume* volume = ntfs_mount(argv[1], NTFS_MNT_NONE);
  if (!volume) {
    std::perror(argv[1]);
    return 1;
  }
  int status = 0;
  for (int i = 2; i < argc && status == 0; ++i) {
    std::string path = argv[i];
    auto slash = path.find_last_of('/');
    std::string parent = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    ntfs_inode* dir = ntfs_pathname_to_inode(volume, nullptr, parent.c_str());
    ntfschar* uname = nullptr;
    int length = dir ? ntfs_mbstoucs(name.c_str(), &uname) : -1;
    ntfs_inode* made =
        length > 0 ? ntfs_create(dir, const_cpu_to_le32(0), uname, static_cast<u8>(length), S_IFDIR)
                   : nullptr;
    if (!made) {
      std::perror(path.c_str());
      status = 1;
    } else {
      ntfs_inode_close(made);
    }
    std::free(uname);
    if (dir) ntfs_inode_close(dir);
  }
  if (ntfs_umount(volume, FALSE) != 0) status = 1;
  return status;
}
