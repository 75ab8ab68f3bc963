#pragma once
// The trim step's side of an archive's unpacking: a ROM it is going to cut is written only
// up to its trimmed size, the rest is padding-checked as it is unpacked. The decision rests
// on the same facts the step reads after the unpack, so both always agree.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/entry_sink.h"
#include "rom/trim_verdict.h"
#include "util/unique_fd.h"

namespace kelvra {

// The names the archive step takes for ROMs (FindFirstOf's masks).
inline constexpr std::array<const char*, 2> kRomMasks = {"*.nds", "*.NDS"};

// What the trim step reads of an unpacked ROM of `length` bytes through its open file.
struct UnpackedRomFacts {
  std::string key;
  bool wifi = false;
  bool validHeader = false;  // only a real ROM may be cut, or replace a file at its target
  std::int64_t trimmed = 0;  // never beyond the length
  std::int64_t extentsEnd = 0;
  // Whether the step cuts it, the padding check aside: a real ROM with something after its
  // used part, which holds everything its header names.
  [[nodiscard]] bool Cuttable(std::int64_t length) const {
    return JudgeTrim({length, trimmed, extentsEnd, validHeader}, {InvalidHeaderRule::KeepWhole, false}, {}).kind ==
           TrimVerdictKind::WouldCut;
  }
};

// Raises IoError as ReadRom and TrimmedSize do. `file` may hold only the first RomReadsEnd bytes.
UnpackedRomFacts ReadUnpackedRomFacts(const UniqueFd& file, const std::string& path, std::int64_t length);

class RomTailCutter : public TailCutter {
 public:
  // `checkTail`: the padding check is on; without it the tail is dropped unseen.
  explicit RomTailCutter(bool checkTail) : checkTail_(checkTail) {}

  bool Wants(const std::string& path, std::int64_t size) override;
  TailPlan Plan(const UniqueFd& file, std::int64_t written, std::int64_t size) override;
  void Committed(const std::string& path, bool heldBack, std::int64_t size) override;
  [[nodiscard]] std::string Recipe() const override { return checkTail_ ? "rom, tail checked" : "rom, tail dropped"; }

  // The entry's full size when the file at `path` was written without its tail, which was
  // then padding (or not checked); nullopt when the file is the whole entry.
  [[nodiscard]] std::optional<std::int64_t> HeldBackSize(const std::string& path) const;

 private:
  struct HeldBack {
    std::string path;
    std::int64_t size;
  };
  bool checkTail_;
  std::vector<HeldBack> held_;
};

}  // namespace kelvra
