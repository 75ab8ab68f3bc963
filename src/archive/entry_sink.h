#pragma once
// Where the bytes of one unpacked entry go. Normally every byte lands in the entry's file.
// An unpack's caller that cuts files after the unpack (the trim step) may instead have an
// entry written only up to its cut: the bytes past it are checked as they arrive and never
// reach the disk. When they turn out to hold data, the entry is written whole after all.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "archive/unpacked_file.h"
#include "util/padding_check.h"
#include "util/unique_fd.h"

namespace kelvra {

// What becomes of an entry's bytes, told from its first ones.
struct TailPlan {
  std::int64_t need = 0;   // above the bytes written so far: ask again once this many are
  std::int64_t keep = -1;  // the bytes written; -1 (or the entry's size): all of them
  bool checkTail = true;   // data past `keep` means the entry is written whole; false drops it unseen
};

// The caller's side of an unpack that may hold back tails.
class TailCutter {
 public:
  TailCutter() = default;
  TailCutter(const TailCutter&) = delete;
  TailCutter& operator=(const TailCutter&) = delete;
  virtual ~TailCutter() = default;

  // Asked before an entry's data: whether the entry unpacked to `path`, declaring `size`
  // bytes (-1: unknown), may lose its tail.
  virtual bool Wants(const std::string& path, std::int64_t size) = 0;
  // Asked with the first `written` bytes of the entry in `file` (0 at first), until the
  // plan's `need` is not above `written`.
  virtual TailPlan Plan(const UniqueFd& file, std::int64_t written, std::int64_t size) = 0;
  // A wanted entry is complete at `path`: `heldBack` when the file holds only the bytes up
  // to the plan's cut (and perhaps a few the plan read past it) of its `size`.
  virtual void Committed(const std::string& path, bool heldBack, std::int64_t size) = 0;
  // What decides its answers besides the files: two cutters of one recipe answer alike.
  [[nodiscard]] virtual std::string Recipe() const { return {}; }
};

// `cutter` when it is given and wants the entry, else null.
TailCutter* CutterWanting(TailCutter* cutter, const std::string& path, std::int64_t size);

class EntrySink {
 public:
  // Creates the entry's temporary file beside `path` (see UnpackedFile). `cutter`: null, or
  // one that wants this entry (CutterWanting).
  EntrySink(std::string path, std::int64_t size, TailCutter* cutter);

  // The next bytes of the entry at `offset`. The readers hand them in order; a chunk out of
  // order before the plan is decided has the entry written whole. Raises IoError.
  void Write(const void* data, std::size_t size, std::int64_t offset);
  // One past the furthest byte handed over, written or not.
  [[nodiscard]] std::int64_t End() const { return end_; }
  // Renames the file into place and tells the cutter; raises IoError.
  void Commit();
  // Whether the file lacks the tail past the cut.
  [[nodiscard]] bool HeldBack() const { return mode_ == Mode::Holding; }

 private:
  enum class Mode { Whole, Planning, Holding };
  // Asks the cutter once `need_` bytes are written, and follows its plan.
  void Decide();
  // Bytes past the cut: checked, and written only once they hold data.
  void HoldBack(std::span<const std::uint8_t> bytes, std::int64_t offset);
  // Writes the held-back fill up to `offset`: the entry is written whole from here on.
  void WriteHeldFill(const PaddingResult& held, std::int64_t offset);

  std::string path_;
  std::int64_t size_;
  TailCutter* cutter_;
  UnpackedFile file_;
  Mode mode_ = Mode::Whole;
  std::int64_t need_ = 0;
  std::int64_t keep_ = 0;
  bool checkTail_ = true;
  PaddingChecker checker_{0};
  std::int64_t next_ = 0;  // where the next chunk is expected
  std::int64_t end_ = 0;
};

}  // namespace kelvra
