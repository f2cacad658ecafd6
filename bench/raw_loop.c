/* The least a durable repair run must do, as the benchmark's floor: for each file named on
 * standard input, read it, append the repair key to its last section ([Control], as the benchmark
 * writes the files) in the file's encoding, write a temporary file, fsync it, rename it over the
 * file and fsync the folder. With --no-sync, the same without the syncs: the least any correct
 * program does. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char kKey[] = "Update201610/CorporateNo=1\r\n";

static int syncs = 1;

static int repair(const char* file) {
  int fd = open(file, O_RDONLY);
  if (fd < 0) return -1;
  static char buffer[1 << 20];
  ssize_t size = read(fd, buffer, sizeof buffer - 2 * sizeof kKey);
  close(fd);
  if (size < 0) return -1;
  const int utf16 = size >= 2 && (unsigned char)buffer[0] == 0xFF && (unsigned char)buffer[1] == 0xFE;
  for (const char* c = kKey; *c; ++c) {
    buffer[size++] = *c;
    if (utf16) buffer[size++] = 0;
  }
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.tmp", file);
  fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, buffer, (size_t)size) != size || (syncs && fsync(fd) != 0)) return -1;
  close(fd);
  if (rename(temp, file) != 0) return -1;
  if (!syncs) return 0;
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", file);
  const int dir = open(dirname(folder), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return -1;
  close(dir);
  return 0;
}

int main(int argc, char** argv) {
  syncs = !(argc > 1 && strcmp(argv[1], "--no-sync") == 0);
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = 0;
    if (*line && repair(line) != 0) {
      perror(line);
      return 1;
    }
  }
  return 0;
}
