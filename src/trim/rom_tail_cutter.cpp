#include "trim/rom_tail_cutter.h"

#include <algorithm>

#include "rom/nds_rom.h"
#include "util/file_identity.h"
#include "util/file_tree.h"
#include "util/io_error.h"
#include "util/path_names.h"

namespace kelvra {

UnpackedRomFacts ReadUnpackedRomFacts(const UniqueFd& file, const std::string& path, std::int64_t length) {
  const RomRecord record = ReadRom(file, path);
  UnpackedRomFacts facts;
  facts.key = RomKey(*record);
  facts.wifi = HasWifiBlock(*record, file, length);
  facts.validHeader = HeaderChecksumValid(*record);
  facts.trimmed = std::min<std::int64_t>(TrimmedSize(*record, file, length), length);
  facts.extentsEnd = HeaderExtentsEnd(*record);
  return facts;
}

bool RomTailCutter::Wants(const std::string& path, std::int64_t /*size*/) {
  // Every entry the step may take for its ROM, so that one replacing another is recorded.
  const std::string name = FileNameOf(path);
  return std::any_of(kRomMasks.begin(), kRomMasks.end(), [&](const char* mask) { return MaskMatches(mask, name); });
}

TailPlan RomTailCutter::Plan(const UniqueFd& file, std::int64_t written, std::int64_t size) {
  const std::int64_t head = std::min<std::int64_t>(size, kRomHeadSize);
  if (written < head) {
    return {.need = head};
  }
  try {
    const RomRecord record = ReadRom(file, {});
    if (const std::int64_t end = RomReadsEnd(*record, file, size); written < end) {
      return {.need = end};
    }
    const UnpackedRomFacts facts = ReadUnpackedRomFacts(file, {}, size);
    if (facts.Cuttable(size)) {
      return {.keep = facts.trimmed, .checkTail = checkTail_};
    }
  } catch (const IoError&) {
    // A header the step refuses: written whole, the step raises its error after the unpack.
  }
  return {};
}

void RomTailCutter::Committed(const std::string& path, bool heldBack, std::int64_t size) {
  // A later entry of the same name has replaced the file.
  std::erase_if(held_, [&](const HeldBack& held) { return SameFile(held.path, path); });
  if (heldBack) {
    held_.push_back({path, size});
  }
}

std::optional<std::int64_t> RomTailCutter::HeldBackSize(const std::string& path) const {
  for (const HeldBack& held : held_) {
    if (SameFile(held.path, path)) {
      return held.size;
    }
  }
  return std::nullopt;
}

}  // namespace kelvra
