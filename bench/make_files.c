/* Writes the benchmark's product: NLB_DR4.ini naming N database folders C:\QOR\DR4\Data<k> and in
 * each a DRKANYO.INI of 2 to 4 KB, every tenth in UTF-16LE with a BOM, the others in code page 932,
 * CRLF, [Control] the last section.
 * Usage: make_files DRIVE_C N */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Code page 932: "; ＤＲ４ データベース設定" and "データ". */
static const char kTitle932[] = "; \x82\x63\x82\x71\x82\x53 \x83\x66\x81\x5B\x83\x5E\x83\x78\x81\x5B\x83\x58\x90\xDD\x92\xE8";
static const char kData932[] = "\x83\x66\x81\x5B\x83\x5E";

static void mkdirs(char* path) {
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(path, 0755) != 0 && errno != EEXIST) { perror(path); exit(1); }
    *p = '/';
  }
  if (mkdir(path, 0755) != 0 && errno != EEXIST) { perror(path); exit(1); }
}

/* Text of one file, ASCII apart from the two marks, which `japanese` writes in code page 932 and
 * `utf16` as UTF-16LE. */
static size_t body(char* out, int k, int utf16) {
  size_t n = 0;
  const size_t target = 2048 + (size_t)(k * 997 % 2048);
  char line[256];
#define PUT(s) do { const char* s_ = (s); size_t l_ = strlen(s_); memcpy(out + n, s_, l_); n += l_; } while (0)
  if (utf16) {
    PUT("; DR4 \x01\x02\r\n");  /* \x01\x02: replaced by データ below */
  } else {
    PUT(kTitle932);
    PUT("\r\n");
  }
  PUT("[Database]\r\nName=");
  PUT(utf16 ? "\x01\x02" : kData932);
  snprintf(line, sizeof line, "%d\r\nPath=C:\\QOR\\DR4\\Data%d\r\n", k, k);
  PUT(line);
  for (int i = 0; n < target - 60; ++i) {
    snprintf(line, sizeof line, "Field%03d=%08d,%08d,ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n", i, k, i);
    PUT(line);
  }
  PUT("[Control]\r\nLastUpdate=201604\r\n");
  return n;
}

static void write_file(const char* path, const char* bytes, size_t size) {
  FILE* f = fopen(path, "wb");
  if (!f || fwrite(bytes, 1, size, f) != size || fclose(f) != 0) { perror(path); exit(1); }
}

int main(int argc, char** argv) {
  if (argc != 3) { fprintf(stderr, "usage: make_files DRIVE_C N\n"); return 2; }
  const char* drive = argv[1];
  const int count = atoi(argv[2]);
  char path[4096];
  snprintf(path, sizeof path, "%s/Program Files (x86)/QOR/DR4", drive);
  mkdirs(path);
  snprintf(path, sizeof path, "%s/Program Files (x86)/QOR/DR4/NLB_DR4.ini", drive);
  FILE* nlb = fopen(path, "wb");
  if (!nlb) { perror(path); return 1; }
  fprintf(nlb, "%s\r\n", kTitle932);
  static char text[8192], out[16384];
  for (int k = 1; k <= count; ++k) {
    fprintf(nlb, "[DB%d]\r\nDbFolder=C:\\QOR\\DR4\\Data%d\r\nName=%s%d\r\n", k, k, kData932, k);
    snprintf(path, sizeof path, "%s/QOR/DR4/Data%d", drive, k);
    mkdirs(path);
    strcat(path, "/DRKANYO.INI");
    const int utf16 = k % 10 == 0;
    const size_t n = body(text, k, utf16);
    if (!utf16) {
      write_file(path, text, n);
      continue;
    }
    size_t m = 0;
    out[m++] = (char)0xFF;
    out[m++] = (char)0xFE;
    for (size_t i = 0; i < n; ++i) {
      if (text[i] == '\x01') {  /* データ */
        const unsigned short units[3] = {0x30C7, 0x30FC, 0x30BF};
        for (int u = 0; u < 3; ++u) { out[m++] = (char)(units[u] & 0xFF); out[m++] = (char)(units[u] >> 8); }
      } else if (text[i] != '\x02') {
        out[m++] = text[i];
        out[m++] = 0;
      }
    }
    write_file(path, out, m);
  }
  if (fclose(nlb) != 0) return 1;
  return 0;
}
