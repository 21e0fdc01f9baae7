// The floor of a listing: a depth-first walk with getdents64 in 64 KiB batches, one statx per
// entry (size, three dates) relative to the open folder, and one line per file with the
// numbers in decimal, written through a 1 MiB buffer; folders are entered, files get the line.
// No quoting, no date texts.
//
// Usage: bare_walk FOLDER > list.txt
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static char out[1 << 20];
static size_t used;

static void flush_out(void) {
  size_t done = 0;
  while (done < used) {
    ssize_t n = write(1, out + done, used - done);
    if (n <= 0) exit(1);
    done += (size_t)n;
  }
  used = 0;
}

static void put(const char* p, size_t n) {
  if (used + n > sizeof out) flush_out();
  memcpy(out + used, p, n);
  used += n;
}

static void put_u64(uint64_t v) {
  char b[24];
  int i = 24;
  do b[--i] = (char)('0' + v % 10);
  while ((v /= 10) != 0);
  put(b + i, (size_t)(24 - i));
}

static void walk(int dirfd, char* path, size_t path_len) {
  char* buf = malloc(65536);
  for (;;) {
    long n = syscall(SYS_getdents64, dirfd, buf, 65536);
    if (n <= 0) break;
    for (long pos = 0; pos < n;) {
      struct linux_dirent64* d = (struct linux_dirent64*)(buf + pos);
      pos += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct statx sx;
      if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME, &sx) != 0)
        continue;
      size_t name_len = strlen(name);
      if (S_ISDIR(sx.stx_mode)) {
        int child = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        memcpy(path + path_len, name, name_len);
        path[path_len + name_len] = '/';
        walk(child, path, path_len + name_len + 1);
        close(child);
        continue;
      }
      put(name, name_len);
      put(";", 1);
      put_u64(sx.stx_size);
      put(";", 1);
      put_u64((uint64_t)sx.stx_mtime.tv_sec);
      put(";", 1);
      put_u64((uint64_t)sx.stx_atime.tv_sec);
      put(";", 1);
      put_u64((uint64_t)sx.stx_btime.tv_sec);
      put(";", 1);
      put(path, path_len);
      put("\n", 1);
    }
  }
  free(buf);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_walk FOLDER\n");
    return 2;
  }
  static char path[1 << 16];
  size_t len = strlen(argv[1]);
  memcpy(path, argv[1], len);
  if (len == 0 || path[len - 1] != '/') path[len++] = '/';
  int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 1;
  walk(fd, path, len);
  close(fd);
  flush_out();
  return 0;
}
