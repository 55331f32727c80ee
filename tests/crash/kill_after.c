/* Preloaded into the program by the crash-consistency test: counts the calls that change
 * files (rename, unlink, fsync, write, close and their relatives) on paths that contain
 * KILL_AFTER_PATH, and kills the process with SIGKILL right after the KILL_AFTER_AT-th
 * one returns, as a power cut or `kill -9` would at that instant.
 *
 *   KILL_AFTER_PATH  counted calls are those on a path containing this text (required)
 *   KILL_AFTER_AT    1-based number of the call to die after; unset or 0: never
 *   KILL_AFTER_LOG   file that gets one line "<call> <path>" per counted call
 *   KILL_AFTER_NO_SYNC  when set, fsync and fdatasync return at once without syncing
 *                    (still counted): a killed process loses nothing that is in the page
 *                    cache, so only a power cut could tell the difference, and skipping
 *                    the disk waits keeps the test fast
 *
 * A run with only KILL_AFTER_LOG lists every step of a write path, so the test can then
 * kill after each of them in turn. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static long g_count;
static __thread int g_inside; /* calls made by this file itself are not counted */

static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

static int skip_sync(void) {
  const char* v = getenv("KILL_AFTER_NO_SYNC");
  return v && *v;
}

static int path_matches(const char* path) {
  const char* want = getenv("KILL_AFTER_PATH");
  return path && want && *want && strstr(path, want) != NULL;
}

static int fd_path(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
  if (n <= 0) return 0;
  out[n] = '\0';
  return 1;
}

static void log_call(const char* call, const char* path) {
  const char* log = getenv("KILL_AFTER_LOG");
  if (!log || !*log) return;
  const int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[PATH_MAX + 64];
  const int n = snprintf(line, sizeof line, "%s %s\n", call, path);
  if (n > 0) syscall(SYS_write, fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
  syscall(SYS_close, fd);
}

/* Called after the real call returned. */
static void counted(const char* call, const char* path) {
  if (g_inside || !path_matches(path)) return;
  g_inside = 1;
  pthread_mutex_lock(&g_lock);
  const long n = ++g_count;
  log_call(call, path);
  const char* at = getenv("KILL_AFTER_AT");
  const long kill_at = at ? strtol(at, NULL, 10) : 0;
  if (kill_at > 0 && n == kill_at) syscall(SYS_kill, getpid(), SIGKILL);
  pthread_mutex_unlock(&g_lock);
  g_inside = 0;
}

static void counted_fd(const char* call, int fd, const char* known_path) {
  if (g_inside) return;
  char path[PATH_MAX];
  if (known_path) {
    counted(call, known_path);
  } else if (fd_path(fd, path, sizeof path)) {
    counted(call, path);
  }
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = next_symbol("rename");
  const int r = real(from, to);
  counted("rename", path_matches(to) ? to : from);
  return r;
}

int renameat(int fromdir, const char* from, int todir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = next_symbol("renameat");
  const int r = real(fromdir, from, todir, to);
  counted("rename", path_matches(to) ? to : from);
  return r;
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real) real = next_symbol("renameat2");
  const int r = real(fromdir, from, todir, to, flags);
  counted("rename", path_matches(to) ? to : from);
  return r;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = next_symbol("unlink");
  const int r = real(path);
  counted("unlink", path);
  return r;
}

int unlinkat(int dir, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (!real) real = next_symbol("unlinkat");
  const int r = real(dir, path, flags);
  counted("unlink", path);
  return r;
}

int remove(const char* path) {
  static int (*real)(const char*);
  if (!real) real = next_symbol("remove");
  const int r = real(path);
  counted("unlink", path);
  return r;
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = next_symbol("fsync");
  const int r = skip_sync() ? 0 : real(fd);
  counted_fd("fsync", fd, NULL);
  return r;
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real) real = next_symbol("fdatasync");
  const int r = skip_sync() ? 0 : real(fd);
  counted_fd("fsync", fd, NULL);
  return r;
}

ssize_t write(int fd, const void* buf, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = next_symbol("write");
  const ssize_t r = real(fd, buf, n);
  counted_fd("write", fd, NULL);
  return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (!real) real = next_symbol("pwrite");
  const ssize_t r = real(fd, buf, n, at);
  counted_fd("write", fd, NULL);
  return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  static ssize_t (*real)(int, const void*, size_t, off64_t);
  if (!real) real = next_symbol("pwrite64");
  const ssize_t r = real(fd, buf, n, at);
  counted_fd("write", fd, NULL);
  return r;
}

int close(int fd) {
  static int (*real)(int);
  if (!real) real = next_symbol("close");
  /* The name is only known while the descriptor is open. */
  char path[PATH_MAX];
  const int known = !g_inside && fd_path(fd, path, sizeof path) && path_matches(path);
  const int r = real(fd);
  if (known) counted("close", path);
  return r;
}
