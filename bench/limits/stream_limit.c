/* The practical limit of a streaming pass over a file: read a buffer,
 * transform it, write it, in the plainest C loop that does each job. The
 * stream benchmark runs it beside the program on the same files, so the
 * program's figures are ratios to what the machine can do at all.
 *
 *   stream_limit invert   BUFFER IN OUT
 *   stream_limit add      BUFFER IN OUT OFFSET
 *   stream_limit multiply BUFFER IN OUT FACTOR
 *   stream_limit dump     BUFFER IN OUT      lump to "%3d:%4d%4d%4d\r\n" lines
 *   stream_limit undump   BUFFER IN OUT      such lines back to bytes
 *   stream_limit --durable MODE ...         the result written beside OUT,
 *                                           synced, renamed into place and
 *                                           the folder synced
 *
 * BUFFER is the size of each read and write in bytes (the text side's, for
 * the two table passes). The output is created anew, as the program creates
 * its own; --durable puts it in place as the subcommands put theirs. It is
 * given every advantage the program could not take: the transform runs in
 * place, a table is read only in the layout the dump writes, nothing is
 * checked but the system calls. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void die(const char* why) {
  perror(why);
  exit(1);
}

/* Buffers start a memory page, as the program's do: the kernel's copy into
 * one 16 bytes past a page's start (where malloc puts a large block) runs
 * at a fraction of its speed on AMD processors. */
static void* page_buffer(size_t n) {
  void* p = aligned_alloc(4096, (n + 4095) / 4096 * 4096);
  if (!p) die("aligned_alloc");
  return p;
}

/* Lines of text per pass for a buffer of about `size` bytes: a multiple of
 * 2048, so that the text of each pass is whole pages and every read and
 * write of it starts a page of the file too. */
static size_t table_lines(size_t size) {
  const size_t lines = size / 18 / 2048 * 2048;
  return lines ? lines : 2048;
}

/* Up to n bytes, fewer only at the end of the file. */
static size_t read_full(int fd, unsigned char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r < 0) die("read");
    if (r == 0) break;
    got += (size_t)r;
  }
  return got;
}

static void write_all(int fd, const unsigned char* buf, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, buf, n);
    if (w <= 0) die("write");
    buf += w;
    n -= (size_t)w;
  }
}

/* Each loop is written so the compiler turns it into vector code: saturating
 * byte adds, and for the factor 16-bit fixed point (the high half of
 * (v * 256) * m, rounded), exact for the factors it is given. */
static void invert_bytes(unsigned char* buf, size_t n) {
  for (size_t i = 0; i < n; ++i) buf[i] = (unsigned char)~buf[i];
}

static void add_bytes(unsigned char* buf, size_t n, int offset) {
  if (offset >= 0) {
    const unsigned char k = (unsigned char)(offset > 255 ? 255 : offset);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char s = (unsigned char)(buf[i] + k);
      buf[i] = s < buf[i] ? 255 : s;
    }
  } else {
    const unsigned char k = (unsigned char)(offset < -255 ? 255 : -offset);
    for (size_t i = 0; i < n; ++i) buf[i] = buf[i] > k ? (unsigned char)(buf[i] - k) : 0;
  }
}

static void multiply_bytes(unsigned char* buf, size_t n, double factor) {
  int shift = 16;
  while (shift > 9 && factor * (1 << shift) >= 65535.5) --shift;
  const unsigned short m = (unsigned short)(factor * (1 << shift) + 0.5);
  const unsigned short half = (unsigned short)(1 << (shift - 9));
  const int down = shift - 8;
  for (size_t i = 0; i < n; ++i) {
    const unsigned short high =
        (unsigned short)(((unsigned)(unsigned short)(buf[i] << 8) * m) >> 16);
    const unsigned short r = (unsigned short)((unsigned short)(high + half) >> down);
    buf[i] = (unsigned char)(r > 255 ? 255 : r);
  }
}

static void map_bytes(const char* op, const char* arg, unsigned char* buf, size_t n) {
  if (strcmp(op, "invert") == 0) {
    invert_bytes(buf, n);
  } else if (strcmp(op, "add") == 0) {
    add_bytes(buf, n, atoi(arg));
  } else {
    multiply_bytes(buf, n, atof(arg));
  }
}

static void map_file(const char* op, const char* arg, size_t size, int in, int out) {
  unsigned char* buf = page_buffer(size);
  for (;;) {
    ssize_t n = read(in, buf, size);
    if (n < 0) die("read");
    if (n == 0) break;
    map_bytes(op, arg, buf, (size_t)n);
    write_all(out, buf, (size_t)n);
  }
  free(buf);
}

static void dump_file(size_t size, int in, int out) {
  static char label[256][4], field[256][4];
  for (int v = 0; v < 256; ++v) {
    char s[8];
    snprintf(s, sizeof s, "%3d:", v);
    memcpy(label[v], s, 4);
    snprintf(s, sizeof s, "%4d", v);
    memcpy(field[v], s, 4);
  }
  const size_t lines = table_lines(size);
  unsigned char* lump = page_buffer(3 * lines);
  char* text = page_buffer(18 * lines);
  unsigned counter = 0;
  for (;;) {
    const size_t n = read_full(in, lump, 3 * lines);
    char* p = text;
    for (size_t i = 0; i + 3 <= n; i += 3, p += 18) {
      memcpy(p, label[counter++ & 255], 4);
      memcpy(p + 4, field[lump[i]], 4);
      memcpy(p + 8, field[lump[i + 1]], 4);
      memcpy(p + 12, field[lump[i + 2]], 4);
      p[16] = '\r';
      p[17] = '\n';
    }
    write_all(out, (unsigned char*)text, (size_t)(p - text));
    if (n < 3 * lines) break;
  }
  free(lump);
  free(text);
}

/* Lines exactly as the dump writes them, 18 characters: a blank counts as
 * the digit 0, since ' ' & 15 is 0. */
static void undump_file(size_t size, int in, int out) {
  const size_t lines = table_lines(size);
  unsigned char* text = page_buffer(18 * lines);
  unsigned char* lump = page_buffer(3 * lines);
  for (;;) {
    const size_t n = read_full(in, text, 18 * lines);
    unsigned char* q = lump;
    for (const unsigned char* p = text; p + 18 <= text + n; p += 18, q += 3) {
      q[0] = (unsigned char)((p[5] & 15) * 100 + (p[6] & 15) * 10 + (p[7] & 15));
      q[1] = (unsigned char)((p[9] & 15) * 100 + (p[10] & 15) * 10 + (p[11] & 15));
      q[2] = (unsigned char)((p[13] & 15) * 100 + (p[14] & 15) * 10 + (p[15] & 15));
    }
    write_all(out, lump, (size_t)(q - lump));
    if (n < 18 * lines) break;
  }
  free(text);
  free(lump);
}

/* The folder of a path, for syncing the rename: "." when it names none. */
static void folder_of(const char* path, char* folder, size_t size) {
  const char* slash = strrchr(path, '/');
  if (!slash) {
    snprintf(folder, size, ".");
  } else {
    snprintf(folder, size, "%.*s", (int)(slash - path + 1), path);
  }
}

int main(int argc, char** argv) {
  const int durable = argc > 1 && strcmp(argv[1], "--durable") == 0;
  argv += durable;
  argc -= durable;
  if (argc < 5) {
    fprintf(
        stderr,
        "usage: stream_limit [--durable] invert|add|multiply|dump|undump BUFFER IN OUT [VALUE]\n");
    return 2;
  }
  const char* op = argv[1];
  const size_t size = (size_t)strtoul(argv[2], NULL, 10);
  const int in = open(argv[3], O_RDONLY);
  if (in < 0) die(argv[3]);
  char written[4096];
  snprintf(written, sizeof written, durable ? "%s.limit-tmp" : "%s", argv[4]);
  const int out = open(written, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) die(written);
  if (strcmp(op, "dump") == 0) {
    dump_file(size, in, out);
  } else if (strcmp(op, "undump") == 0) {
    undump_file(size, in, out);
  } else {
    map_file(op, argc > 5 ? argv[5] : "0", size, in, out);
  }
  if (durable && fsync(out) != 0) die("fsync");
  if (close(out) != 0) die("close");
  close(in);
  if (durable) {
    if (rename(written, argv[4]) != 0) die("rename");
    char folder[4096];
    folder_of(argv[4], folder, sizeof folder);
    const int dir = open(folder, O_RDONLY);
    if (dir < 0 || fsync(dir) != 0) die(folder);
    close(dir);
  }
  return 0;
}
