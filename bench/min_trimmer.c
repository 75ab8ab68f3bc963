/* The yardstick of the copy-trim benchmark: the least a trimmer can do. Reads the used size
 * from the header (little-endian at 0x80) and copies that many bytes into the target through a
 * 1 MB buffer; no checks beyond the calls' own errors. Without arguments it only starts and
 * exits, which measures a minimal program's start-up. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kBufferSize = 1 << 20, kUsedSizeOffset = 0x80 };

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: min_trimmer SOURCE TARGET\n", stderr);
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  if (in < 0) {
    perror(argv[1]);
    return 1;
  }
  unsigned char field[4];
  if (pread(in, field, sizeof field, kUsedSizeOffset) != (ssize_t)sizeof field) {
    fputs("no header\n", stderr);
    return 1;
  }
  uint64_t left = (uint64_t)field[0] | (uint64_t)field[1] << 8 | (uint64_t)field[2] << 16 | (uint64_t)field[3] << 24;
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    perror(argv[2]);
    return 1;
  }
  char* buffer = malloc(kBufferSize);
  while (left > 0) {
    ssize_t got = read(in, buffer, left < kBufferSize ? (size_t)left : kBufferSize);
    if (got <= 0) {
      break;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer + done, (size_t)(got - done));
      if (put < 0) {
        perror(argv[2]);
        return 1;
      }
      done += put;
    }
    left -= (uint64_t)got;
  }
  free(buffer);
  return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
