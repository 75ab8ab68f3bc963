#include "archive/entry_sink.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "util/file_io.h"
#include "util/io_error.h"

namespace kelvra {

namespace {

constexpr std::int64_t kPieceSize = std::int64_t{1} << 20U;

}  // namespace

TailCutter* CutterWanting(TailCutter* cutter, const std::string& path, std::int64_t size) {
  return cutter != nullptr && cutter->Wants(path, size) ? cutter : nullptr;
}

EntrySink::EntrySink(std::string path, std::int64_t size, TailCutter* cutter)
    : path_(std::move(path)), size_(size), cutter_(cutter), file_(path_) {
  if (cutter_ != nullptr && size_ > 0) {
    mode_ = Mode::Planning;
    Decide();
  }
}

void EntrySink::Write(const void* data, std::size_t size, std::int64_t offset) {
  std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), size);
  end_ = std::max(end_, offset + static_cast<std::int64_t>(size));
  if (mode_ != Mode::Whole && offset != next_) {
    if (mode_ == Mode::Holding) {
      ThrowIoError("Cannot write " + path_ + ": the archive handed its bytes out of order", EIO);
    }
    mode_ = Mode::Whole;
  }
  // Each part goes its own way: up to the point the plan waits for, up to the cut, past it.
  const auto advance = [&](std::int64_t count) {
    bytes = bytes.subspan(static_cast<std::size_t>(count));
    offset += count;
  };
  while (!bytes.empty() && mode_ == Mode::Planning) {
    const std::int64_t part = std::min(static_cast<std::int64_t>(bytes.size()), need_ - offset);
    file_.WriteAt(bytes.data(), static_cast<std::size_t>(part), offset);
    advance(part);
    next_ = offset;
    if (next_ >= need_) {
      Decide();
    }
  }
  if (mode_ == Mode::Holding && !bytes.empty() && offset < keep_) {
    const std::int64_t part = std::min(static_cast<std::int64_t>(bytes.size()), keep_ - offset);
    file_.WriteAt(bytes.data(), static_cast<std::size_t>(part), offset);
    advance(part);
    next_ = offset;
  }
  if (bytes.empty()) {
    return;
  }
  if (mode_ == Mode::Holding) {
    HoldBack(bytes, offset);
    return;
  }
  file_.WriteAt(bytes.data(), bytes.size(), offset);
  next_ = offset + static_cast<std::int64_t>(bytes.size());
}

void EntrySink::Commit() {
  file_.Commit();
  if (cutter_ != nullptr) {
    cutter_->Committed(path_, HeldBack(), size_);
  }
}

void EntrySink::Decide() {
  const TailPlan plan = cutter_->Plan(file_.Descriptor(), next_, size_);
  if (plan.need > next_) {
    need_ = plan.need;  // an entry that ends first is written whole
    return;
  }
  if (plan.keep < 0 || plan.keep >= size_) {
    mode_ = Mode::Whole;
    return;
  }
  mode_ = Mode::Holding;
  keep_ = plan.keep;
  checkTail_ = plan.checkTail;
  checker_ = PaddingChecker(keep_);
  if (!checkTail_) {
    return;
  }
  // What the plan needed past the cut is on the disk already: it is checked from there.
  std::vector<std::uint8_t> written(static_cast<std::size_t>(std::clamp<std::int64_t>(next_ - keep_, 0, kPieceSize)));
  while (checker_.NextOffset() < next_) {
    const std::int64_t at = checker_.NextOffset();
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(next_ - at, kPieceSize));
    const ReadResult got = ReadAt(file_.Descriptor(), written.data(), count, at);
    if (got.error != 0 || got.bytes != count) {
      ThrowIoError("Cannot read " + path_, got.error != 0 ? got.error : EIO);
    }
    checker_.Feed({written.data(), count});
  }
  if (checker_.FoundData()) {
    mode_ = Mode::Whole;  // all of it is written already
  }
}

void EntrySink::HoldBack(std::span<const std::uint8_t> bytes, std::int64_t offset) {
  next_ = offset + static_cast<std::int64_t>(bytes.size());
  if (!checkTail_) {
    return;
  }
  const PaddingResult held = checker_.Result();
  checker_.Feed(bytes);
  if (checker_.FoundData()) {
    WriteHeldFill(held, offset);
    file_.WriteAt(bytes.data(), bytes.size(), offset);
    mode_ = Mode::Whole;
  }
}

void EntrySink::WriteHeldFill(const PaddingResult& held, std::int64_t offset) {
  if (held.kind != PaddingKind::Fill) {
    return;  // nothing was held back
  }
  // Up to now the tail was one fill value throughout, so it is written back as that value.
  const std::vector<std::uint8_t> fill(
      static_cast<std::size_t>(std::clamp<std::int64_t>(offset - file_.End(), 0, kPieceSize)), held.fill);
  for (std::int64_t at = file_.End(); at < offset; at = file_.End()) {
    file_.WriteAt(fill.data(), static_cast<std::size_t>(std::min<std::int64_t>(offset - at, kPieceSize)), at);
  }
}

}  // namespace kelvra
