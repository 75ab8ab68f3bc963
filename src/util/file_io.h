#pragma once
// Reading and writing an open file: the loops that go on after an interrupted call or a
// short transfer, written once. Results carry the system's error code instead of raising,
// so that each caller reports a failure in its own words.

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/unique_fd.h"

namespace kelvra {

struct ReadResult {
  std::size_t bytes = 0;  // read before the end of the file or the error
  int error = 0;          // 0, or the error code of the read that failed
};

// Writes all `size` bytes at the file position; 0, or the error code of the failed write.
[[nodiscard]] int WriteAll(const UniqueFd& file, const void* data, std::size_t size);
// Writes all `size` bytes at `offset`; 0, or the error code of the failed write.
[[nodiscard]] int WriteAllAt(const UniqueFd& file, const void* data, std::size_t size, std::int64_t offset);

// Reads `size` bytes from `offset`, fewer only where the file ends or a read fails.
ReadResult ReadAt(const UniqueFd& file, void* into, std::size_t size, std::int64_t offset);
// One read at the file position: at least one byte, or none at the end of the file.
ReadResult ReadSome(const UniqueFd& file, void* into, std::size_t size);
// Everything from the file position to the end; the error code of a failed read in `error`.
std::string ReadAll(const UniqueFd& file, int& error);

// The length of the open file, or -1 when it cannot be told.
std::int64_t FileLengthOf(const UniqueFd& file);

// Whether the open file is a regular file (no FIFO, device or folder).
bool IsRegularFile(const UniqueFd& file);

// Flushes the file's data to the disk; 0, or the error code.
[[nodiscard]] int SyncToDisk(const UniqueFd& file);

}  // namespace kelvra
