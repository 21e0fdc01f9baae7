// The floor of a listing: a depth-first walk with getdents64 in 64 KiB batches, one statx per
// entry (size, three dates) relative to the open folder, and one line per file with the
// numbers in decimal, written through a 1 MiB buffer; folders are entered, files get the line.
// No quoting, no date texts.
//
// With -j N, N threads take folders from one shared stack (up to N system calls in flight, as a
// device with a queue wants them), stat every entry the same way and print only the count of
// files: how far the device lets a walk scale, without the order or the output of a listing.
//
// With -i, the entries of each batch are stat'ed in inode order (where the inodes lie on the
// device), which a cold cache may reward.
//
// Usage: bare_walk [-i] FOLDER > list.txt
//        bare_walk [-i] -j N FOLDER
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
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

typedef void (*entry_fn)(int dirfd, const char* name, const struct statx* sx, void* ctx);

// -i: each batch's entries are stat'ed in the order of their inode numbers, not the folder's.
static int inode_order;

static int by_inode(const void* a, const void* b) {
  uint64_t x = (*(struct linux_dirent64* const*)a)->d_ino;
  uint64_t y = (*(struct linux_dirent64* const*)b)->d_ino;
  return x < y ? -1 : x > y;
}

// Every entry of an open folder but "." and "..", stat'ed, in getdents64 batches of 64 KiB.
static void read_folder(int dirfd, entry_fn each, void* ctx) {
  char* buf = malloc(65536);
  // A record takes at least 24 bytes.
  struct linux_dirent64** order = malloc(65536 / 24 * sizeof *order);
  long n;
  while ((n = syscall(SYS_getdents64, dirfd, buf, 65536)) > 0) {
    size_t count = 0;
    for (long pos = 0; pos < n;) {
      struct linux_dirent64* d = (struct linux_dirent64*)(buf + pos);
      pos += d->d_reclen;
      order[count++] = d;
    }
    if (inode_order) qsort(order, count, sizeof *order, by_inode);
    for (size_t i = 0; i < count; i++) {
      const char* name = order[i]->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct statx sx;
      if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME, &sx) == 0)
        each(dirfd, name, &sx, ctx);
    }
  }
  free(order);
  free(buf);
}

struct folder {
  char* path;  // ends with '/'
  size_t path_len;
};

static void walk(int dirfd, char* path, size_t path_len);

static void print_entry(int dirfd, const char* name, const struct statx* sx, void* ctx) {
  const struct folder* f = ctx;
  size_t name_len = strlen(name);
  if (S_ISDIR(sx->stx_mode)) {
    int child = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return;
    memcpy(f->path + f->path_len, name, name_len);
    f->path[f->path_len + name_len] = '/';
    walk(child, f->path, f->path_len + name_len + 1);
    close(child);
    return;
  }
  put(name, name_len);
  put(";", 1);
  put_u64(sx->stx_size);
  put(";", 1);
  put_u64((uint64_t)sx->stx_mtime.tv_sec);
  put(";", 1);
  put_u64((uint64_t)sx->stx_atime.tv_sec);
  put(";", 1);
  put_u64((uint64_t)sx->stx_btime.tv_sec);
  put(";", 1);
  put(f->path, f->path_len);
  put("\n", 1);
}

static void walk(int dirfd, char* path, size_t path_len) {
  struct folder f = {path, path_len};
  read_folder(dirfd, print_entry, &f);
}

// --- -j N: folders on a shared stack --------------------------------------------------------
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
static char** stack;
static size_t stack_used, stack_size;
static size_t busy;  // folders taken and not yet read through
static uint64_t files;

static void push(char* path) {  // under the lock
  if (stack_used == stack_size) {
    stack_size = stack_size ? stack_size * 2 : 1024;
    stack = realloc(stack, stack_size * sizeof *stack);
    if (!stack) exit(1);
  }
  stack[stack_used++] = path;
  pthread_cond_signal(&wake);
}

struct counted {
  const char* path;  // without the trailing '/'
  uint64_t files;
};

static void count_entry(int dirfd, const char* name, const struct statx* sx, void* ctx) {
  (void)dirfd;
  struct counted* c = ctx;
  if (!S_ISDIR(sx->stx_mode)) {
    c->files++;
    return;
  }
  size_t path_len = strlen(c->path), name_len = strlen(name);
  char* child = malloc(path_len + name_len + 2);
  if (!child) exit(1);
  memcpy(child, c->path, path_len);
  child[path_len] = '/';
  memcpy(child + path_len + 1, name, name_len + 1);
  pthread_mutex_lock(&lock);
  push(child);
  pthread_mutex_unlock(&lock);
}

static void* worker(void* unused) {
  (void)unused;
  struct counted c = {NULL, 0};
  pthread_mutex_lock(&lock);
  for (;;) {
    while (stack_used == 0 && busy > 0) pthread_cond_wait(&wake, &lock);
    if (stack_used == 0) break;  // nothing queued, nobody reading: done
    char* path = stack[--stack_used];
    busy++;
    pthread_mutex_unlock(&lock);
    int dirfd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd >= 0) {
      c.path = path;
      read_folder(dirfd, count_entry, &c);
      close(dirfd);
    }
    free(path);
    pthread_mutex_lock(&lock);
    if (--busy == 0 && stack_used == 0) pthread_cond_broadcast(&wake);
  }
  files += c.files;
  pthread_mutex_unlock(&lock);
  return NULL;
}

static int walk_parallel(const char* root, int threads) {
  push(strdup(root));
  pthread_t ids[64];
  for (int i = 0; i < threads; i++)
    if (pthread_create(&ids[i], NULL, worker, NULL) != 0) return 1;
  for (int i = 0; i < threads; i++) pthread_join(ids[i], NULL);
  printf("%llu\n", (unsigned long long)files);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "-i") == 0) {
    inode_order = 1;
    argv++;
    argc--;
  }
  if (argc == 4 && strcmp(argv[1], "-j") == 0) {
    int threads = atoi(argv[2]);
    if (threads < 1 || threads > 64) {
      fprintf(stderr, "bare_walk: -j takes 1 to 64\n");
      return 2;
    }
    return walk_parallel(argv[3], threads);
  }
  if (argc != 2) {
    fprintf(stderr, "usage: bare_walk [-i] FOLDER | bare_walk [-i] -j N FOLDER\n");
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
