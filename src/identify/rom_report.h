#pragma once
// What identify tells about one ROM by its content: the header's facts, the padding, the
// hashes and the DAT's verdict, as log lines or as one JSON object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dat/dat_match.h"
#include "rom/rom_saves.h"
#include "rom/trim_verdict.h"
#include "state/status_log.h"

namespace kelvra {

// Where a ROM was found: a plain file, or a member of an archive.
struct RomPlace {
  std::string file;
  std::optional<std::string> entry;
};

// A save of the ROM, where the player would look for it: a file, or a member of the ROM's archive.
struct SaveReport {
  RomPlace place;
  RomSave save;
};

struct RomReport {
  RomPlace place;
  std::string error;  // non-empty: the file is not a ROM that could be read
  std::string key;
  std::string title;
  std::string gameCode;
  std::string unit;  // "DS", "DSi-enhanced", "DSi-only"
  bool headerCrcOk = false;
  std::int64_t size = 0;
  std::int64_t usedSize = 0;
  std::int64_t trimmedSize = 0;
  std::int64_t chipCapacity = 0;  // what the header's capacity byte says the cartridge holds
  PaddingResult padding;
  std::uint32_t crc32 = 0;
  Sha1Digest sha1{};
  std::optional<DatMatch> dat;
  std::vector<SaveReport> saves;
  TrimVerdict trim;
};

// The saves of the ROM at `path` (unpacked from `place.file` when `place.entry` is set).
std::vector<SaveReport> SavesOfRom(const std::string& path, const RomPlace& place);

// The line identify writes for a save.
std::string SaveLine(const SaveReport& report);

// Reads the ROM at `path` once; a file that is no ROM gets `error` set. Raises IoError
// only when the file stops being readable halfway.
// `trim`: the rules its trim would follow.
RomReport ExamineRom(const std::string& path, const RomPlace& place, const DatFile* dat, const TrimRules& trim);

// The trim rules for a ROM at `place`: one out of an archive is placed whole when it has no
// valid header; a plain one follows `plain`.
TrimRules TrimRulesFor(const RomPlace& place, const TrimRules& plain);

// Whether the DAT knows the ROM as a trimmed good dump that untrim can restore: the DAT's size
// must fit the cartridge the header names, or the hashes alone are taken on trust.
bool Restorable(const RomReport& report);

// One line of JSON, without the line break.
std::string ReportJson(const RomReport& report);
// The JSON line of a file that could not be identified at all.
std::string ErrorJson(const RomPlace& place, const std::string& error);

// The lines identify adds for a DAT: padding, hashes and the match.
void AppendDatLines(const RomReport& report, StatusLog& log);

}  // namespace kelvra
