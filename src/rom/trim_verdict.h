#pragma once
// What a trim makes of a ROM image, decided from the facts it reads. The trim acts on it and
// identify says it, so what identify promises is what the trim does.

#include <cstdint>
#include <functional>
#include <string>

#include "util/padding_check.h"

namespace kelvra {

enum class TrimVerdictKind {
  NotDsRom,         // no valid header and nothing to cut: a stray file, not a trimmed ROM
  AlreadyTrimmed,   // nothing after the used part
  KeptWhole,        // out of an archive with no valid header: placed as it is
  WouldCut,         // the tail goes
  NoValidHeader,    // refused: a cut in place needs a valid header checksum
  HeaderNamesMore,  // refused: the header names data beyond the used size
  DataInTail,       // refused: the tail holds something other than padding
};

// What a ROM image with no valid header checksum, but bytes after its used size, gets.
enum class InvalidHeaderRule {
  Refuse,     // a cut in place: only a real ROM is cut where it lies
  Cut,        // a trimmed copy: the source stays as it was
  KeepWhole,  // a ROM out of an archive: placed as it is
};

struct TrimFacts {
  std::int64_t size = 0;
  std::int64_t trimmed = 0;  // as TrimmedSize reads it
  std::int64_t extentsEnd = 0;
  bool validHeader = false;
};

struct TrimRules {
  InvalidHeaderRule invalidHeader = InvalidHeaderRule::Refuse;
  bool paddingCheck = true;
};

struct TrimVerdict {
  TrimVerdictKind kind = TrimVerdictKind::NotDsRom;
  std::int64_t size = 0;
  std::int64_t trimmed = 0;   // what the image is left at: its size unless it is cut
  std::int64_t usedSize = 0;  // where its used part ends, as TrimmedSize reads it
  std::int64_t extentsEnd = 0;
  std::int64_t firstDataOffset = -1;  // for DataInTail
  [[nodiscard]] bool Refused() const {
    return kind == TrimVerdictKind::NoValidHeader || kind == TrimVerdictKind::HeaderNamesMore ||
           kind == TrimVerdictKind::DataInTail;
  }
};

// `tail` reads what lies after the trimmed size; asked only when everything else allows the
// cut and the padding check is on. It may raise IoError, which passes on.
TrimVerdict JudgeTrim(const TrimFacts& facts, const TrimRules& rules, const std::function<PaddingResult()>& tail);

// The verdict in identify's words, after "Trimmed size : "; for NotDsRom, why not.
std::string TrimVerdictText(const TrimVerdict& verdict);
// Its name in JSON: "not_a_ds_rom", "already_trimmed", "kept_whole", "would_cut", "refused_no_valid_header",
// "refused_header_names_more", "refused_data_in_tail".
std::string TrimVerdictName(TrimVerdictKind kind);

}  // namespace kelvra
