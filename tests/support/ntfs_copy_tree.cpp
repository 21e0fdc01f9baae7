// Test and benchmark tool: copies a folder tree (folders and file contents) into the root
// folder of an NTFS image file without mounting it, for the disk-image fixtures.
// Usage: ntfs_copy_tree IMAGE FOLDER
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
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/unistr.h>
}
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Makes pSource's entries in the NTFS folder pFolder; false on the first failure.
bool copy_folder(ntfs_inode* pFolder, const std::filesystem::path& pSource) {
  for (const auto& item : std::filesystem::directory_iterator(pSource)) {
    const bool folder = item.is_directory();
    ntfschar* name = nullptr;
    int length = ntfs_mbstoucs(item.path().filename().c_str(), &name);
    ntfs_inode* made = length > 0 ? ntfs_create(pFolder, const_cpu_to_le32(0), name,
                                                static_cast<u8>(length), folder ? S_IFDIR : S_IFREG)
                                  : nullptr;
    std::free(name);
    bool done = made != nullptr;
    if (done && folder) {
      done = copy_folder(made, item.path());
    } else if (done) {
      std::ifstream in(item.path(), std::ios::binary);
      std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ntfs_attr* content = ntfs_attr_open(made, AT_DATA, AT_UNNAMED, 0);
      done = content && (data.empty() || ntfs_attr_pwrite(content, 0, static_cast<s64>(data.size()),
                                                          data.data()) ==
                                             static_cast<s64>(data.size()));
      if (content) ntfs_attr_close(content);
    }
    if (made) ntfs_inode_close(made);
    if (!done) {
      std::perror(item.path().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ntfs_copy_tree IMAGE FOLDER\n");
    return 2;
  }
  ntfs_volume* volume = ntfs_mount(argv[1], NTFS_MNT_NONE);
  if (!volume) {
    std::perror(argv[1]);
    return 1;
  }
  ntfs_inode* root = ntfs_pathname_to_inode(volume, nullptr, "/");
  bool done = root && copy_folder(root, argv[2]);
  if (root) ntfs_inode_close(root);
  if (ntfs_umount(volume, FALSE) != 0) done = false;
  return done ? 0 : 1;
}
