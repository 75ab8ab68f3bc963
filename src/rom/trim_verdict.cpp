/*
 * Decides whether an image can be cut to its used size, and puts the decision into a sentence or a
 * fixed name. JudgeTrim leaves the look at the tail for last and stops at the first check that
 * settles the matter; only when none objects does it state a size below the file's own.
 * TrimVerdictText and TrimVerdictName then need nothing but the verdict or its kind.
 */
#include "rom/trim_verdict.h"

#include "util/megabyte_text.h"

namespace kelvra {

namespace {

std::string SizeText(std::int64_t bytes) {
  return MegabyteText(bytes) + "MB (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

TrimVerdict JudgeTrim(const TrimFacts& facts, const TrimRules& rules, const std::function<PaddingResult()>& tail) {
  TrimVerdict verdict;
  verdict.size = facts.size;
  // Stays the whole size in every verdict but WouldCut, so size - trimmed is 0 unless something
  // can be cut.
  verdict.trimmed = facts.size;
  verdict.extentsEnd = facts.extentsEnd;
  verdict.usedSize = facts.trimmed;
  // Comes before the header rules: with nothing to cut, a bad header is reported as NotDsRom
  // whatever the rule.
  if (facts.trimmed >= facts.size) {
    verdict.kind = facts.validHeader ? TrimVerdictKind::AlreadyTrimmed : TrimVerdictKind::NotDsRom;
    return verdict;
  }
  if (!facts.validHeader && rules.invalidHeader == InvalidHeaderRule::Refuse) {
    verdict.kind = TrimVerdictKind::NoValidHeader;
    return verdict;
  }
  if (!facts.validHeader && rules.invalidHeader == InvalidHeaderRule::KeepWhole) {
    verdict.kind = TrimVerdictKind::KeptWhole;
    return verdict;
  }
  // A used size of 1000 with a binary ending at byte 1200 would lose 200 bytes of it, so the cut
  // is refused.
  if (facts.trimmed < facts.extentsEnd) {
    verdict.kind = TrimVerdictKind::HeaderNamesMore;
    return verdict;
  }
  if (rules.paddingCheck) {
    // Called only here, so earlier verdicts cost no look at the tail; it must hold a function when
    // paddingCheck is on.
    const PaddingResult padding = tail();
    if (!padding.OnlyFill()) {
      verdict.kind = TrimVerdictKind::DataInTail;
      verdict.firstDataOffset = padding.firstDataOffset;
      return verdict;
    }
  }
  verdict.kind = TrimVerdictKind::WouldCut;
  verdict.trimmed = facts.trimmed;
  return verdict;
}

std::string TrimVerdictText(const TrimVerdict& verdict) {
  switch (verdict.kind) {
    case TrimVerdictKind::NotDsRom:
      return "no valid DS header checksum, and nothing after the used size to cut";
    case TrimVerdictKind::AlreadyTrimmed:
      return SizeText(verdict.trimmed) + ", already trimmed";
    case TrimVerdictKind::KeptWhole:
      return SizeText(verdict.size) + ", a trim would place it whole: no valid DS header checksum";
    case TrimVerdictKind::WouldCut:
      return SizeText(verdict.trimmed) + ", a trim would save " + SizeText(verdict.size - verdict.trimmed);
    case TrimVerdictKind::NoValidHeader:
      return SizeText(verdict.size) + ", a trim in place would refuse it: no valid DS header checksum";
    case TrimVerdictKind::HeaderNamesMore:
      return SizeText(verdict.size) + ", a trim would refuse it: the header names data up to byte " +
             std::to_string(verdict.extentsEnd) + ", beyond the used size of " + std::to_string(verdict.usedSize) +
             " bytes";
    case TrimVerdictKind::DataInTail:
      return SizeText(verdict.size) + ", a trim would refuse it: data after the used size (first byte that is " +
             "not padding at offset " + std::to_string(verdict.firstDataOffset) + ")";
  }
  // Reached only by a kind without a case above; a new one needs its text here and its name in
  // TrimVerdictName.
  return {};
}

std::string TrimVerdictName(TrimVerdictKind kind) {
  switch (kind) {
    case TrimVerdictKind::NotDsRom:
      return "not_a_ds_rom";
    case TrimVerdictKind::AlreadyTrimmed:
      return "already_trimmed";
    case TrimVerdictKind::KeptWhole:
      return "kept_whole";
    case TrimVerdictKind::WouldCut:
      return "would_cut";
    case TrimVerdictKind::NoValidHeader:
      return "refused_no_valid_header";
    case TrimVerdictKind::HeaderNamesMore:
      return "refused_header_names_more";
    case TrimVerdictKind::DataInTail:
      return "refused_data_in_tail";
  }
  return {};
}

}  // namespace kelvra
