#include "util/padding_check.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "util/file_io.h"
#include "util/io_error.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20U;
constexpr std::size_t kWordsPerBlock = 8;
constexpr std::size_t kBlockSize = kWordsPerBlock * sizeof(std::uint64_t);

// Whether a 64-byte block holds only `pattern` (the fill in every byte of a word): eight
// independent XOR/OR steps with no branch, which the compiler turns into vector operations.
bool BlockIsFill(const std::uint8_t* block, std::uint64_t pattern) {
  std::uint64_t words[kWordsPerBlock];
  std::memcpy(words, block, kBlockSize);
  std::uint64_t diff = 0;
  for (const std::uint64_t word : words) {
    diff |= word ^ pattern;
  }
  return diff == 0;
}

}  // namespace

std::string PaddingName(const PaddingResult& result) {
  switch (result.kind) {
    case PaddingKind::None:
      return "none";
    case PaddingKind::Fill:
      return result.fill == 0xFF ? "0xFF" : "0x00";
    case PaddingKind::Data:
      break;
  }
  return "data";
}

std::size_t FirstNotFill(std::span<const std::uint8_t> bytes, std::uint8_t fill) {
  const std::uint64_t pattern = 0x0101010101010101ULL * fill;
  std::size_t i = 0;
  while (i + kBlockSize <= bytes.size() && BlockIsFill(bytes.data() + i, pattern)) {
    i += kBlockSize;
  }
  for (; i < bytes.size(); ++i) {
    if (bytes[i] != fill) {
      return i;
    }
  }
  return bytes.size();
}

void PaddingChecker::Feed(std::span<const std::uint8_t> chunk) {
  if (chunk.empty()) {
    return;
  }
  if (next_ == start_) {
    firstByte_ = chunk.front();
  }
  lastByte_ = chunk.back();
  // Usually one pass: in a chunk of one fill the scan for the other stops at its first byte.
  for (auto [first, fill] : {std::pair{&firstNotFf_, std::uint8_t{0xFF}}, std::pair{&firstNotZero_, std::uint8_t{0}}}) {
    if (*first < 0) {
      if (const std::size_t at = FirstNotFill(chunk, fill); at < chunk.size()) {
        *first = next_ + static_cast<std::int64_t>(at);
      }
    }
  }
  next_ += static_cast<std::int64_t>(chunk.size());
}

PaddingResult PaddingChecker::Result() const {
  if (next_ == start_) {
    return {};
  }
  if (firstNotFf_ < 0) {
    return {PaddingKind::Fill, 0xFF, -1};
  }
  if (firstNotZero_ < 0) {
    return {PaddingKind::Fill, 0x00, -1};
  }
  const auto isFill = [](std::uint8_t b) { return b == 0xFF || b == 0x00; };
  if (!isFill(lastByte_) && !isFill(firstByte_)) {
    return {PaddingKind::Data, 0xFF, start_};
  }
  const std::uint8_t fill = isFill(lastByte_) ? lastByte_ : firstByte_;
  return {PaddingKind::Data, fill, fill == 0xFF ? firstNotFf_ : firstNotZero_};
}

PaddingResult CheckFilePadding(const std::string& path, std::int64_t start) {
  const UniqueFd file = UniqueFd::Open(path, {});
  if (!file.IsOpen()) {
    ThrowIoError("Cannot open " + path, errno);
  }
  return CheckFilePadding(file, path, start);
}

PaddingResult CheckFilePadding(const UniqueFd& file, const std::string& path, std::int64_t start) {
  static thread_local std::vector<std::uint8_t> buffer(kReadSize);
  PaddingChecker checker(start);
  // Past the first data byte too: where the tail ends tells which fill it was meant to be.
  for (;;) {
    const ReadResult got = ReadAt(file, buffer.data(), buffer.size(), checker.NextOffset());
    if (got.error != 0) {
      ThrowIoError("Cannot read " + path, got.error);
    }
    if (got.bytes == 0) {
      break;
    }
    checker.Feed({buffer.data(), got.bytes});
  }
  return checker.Result();
}

}  // namespace kelvra
