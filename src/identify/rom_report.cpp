/*
 * Gathers what can be told about one ROM and its saves into a RomReport, then renders it as JSON
 * or log lines. ExamineRom works in stages: saves, size, header facts, one scan for padding and
 * hashes, the trim verdict and last the DAT match. A file refused on the way gets an error text
 * and an early return, so later fields keep their defaults and the error has to be checked before
 * they are used. ReportJson makes that check itself; AppendDatLines expects a report without an
 * error.
 */
#include "identify/rom_report.h"

#include <nlohmann/json.hpp>

#include "rom/nds_rom.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

// Any unit code other than 0x02 and 0x03, 0x00 included, is reported as plain DS.
std::string UnitName(const NDS_RomRecType& rom) {
  switch (rom.header[header::kUnitCode]) {
    case 0x02:
      return "DSi-enhanced";
    case 0x03:
      return "DSi-only";
    default:
      return "DS";
  }
}

std::string FillName(std::uint8_t fill) {
  return fill == 0xFF ? "0xFF" : "0x00";
}

nlohmann::json PlaceJson(const RomPlace& place) {
  nlohmann::json json;
  json["file"] = place.file;
  json["entry"] = place.entry ? nlohmann::json(*place.entry) : nlohmann::json(nullptr);
  return json;
}

// Header text holds any bytes: invalid UTF-8 is replaced rather than refused.
std::string JsonText(const nlohmann::json& json) {
  // Indent -1 keeps the object on one line, and line breaks inside strings are escaped, so a
  // report cannot spread over several lines.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json SaveJson(const SaveReport& report) {
  nlohmann::json json = PlaceJson(report.place);
  json["layout"] = SaveLayoutText(report.save.layout);
  json["format"] = SaveFormatText(report.save.format);
  json["raw_size"] = report.save.rawSize;
  json["problems"] = report.save.problems;
  return json;
}

}  // namespace

std::vector<SaveReport> SavesOfRom(const std::string& path, const RomPlace& place) {
  std::vector<SaveReport> reports;
  // Unpacked, the ROM's entry name ends its path: what comes before is the archive's root.
  const std::size_t root = place.entry && path.ends_with(*place.entry) ? path.size() - place.entry->size() : 0;
  for (RomSave& save : FindRomSaves(path)) {
    RomPlace where{save.path, std::nullopt};
    // The root length includes its last separator: for /tmp/x/games/a.nds with entry games/a.nds
    // it is 7, so the save /tmp/x/games/a.sav is reported as games/a.sav in the archive. A root of
    // 0, as for a plain file, leaves the save its full path.
    if (root > 0) {
      where = {place.file, save.path.substr(root)};
    }
    reports.push_back({std::move(where), std::move(save)});
  }
  return reports;
}

std::string SaveLine(const SaveReport& report) {
  const RomSave& save = report.save;
  std::string line = "  Save : " + (report.place.entry ? *report.place.entry + " in " : std::string()) +
                     report.place.file + " (" + SaveFormatText(save.format) + ", " + std::to_string(save.rawSize) +
                     " bytes)";
  for (const std::string& problem : save.problems) {
    line += "; " + problem;
  }
  return line;
}

TrimRules TrimRulesFor(const RomPlace& place, const TrimRules& plain) {
  if (!place.entry) {
    return plain;
  }
  // Only the header rule is replaced; the padding check still follows the caller's choice.
  return {InvalidHeaderRule::KeepWhole, plain.paddingCheck};
}

RomReport ExamineRom(const std::string& path, const RomPlace& place, const DatFile* dat, const TrimRules& trim) {
  RomReport report;
  report.place = place;
  // Looked up before any check on the file, so the report lists the saves even when the ROM itself
  // is refused.
  report.saves = SavesOfRom(path, place);
  report.size = FileLength(path);
  if (report.size < 0 || IsFolder(path)) {
    report.error = "cannot be read";
    return report;
  }
  if (report.size < static_cast<std::int64_t>(kHeaderSize)) {
    report.error = "not a DS ROM: shorter than a cartridge header";
    return report;
  }
  std::int64_t extentsEnd = 0;
  try {
    RomRecord rom = OpenRom(path);
    report.key = RomKey(*rom);
    report.title = CharsToText(&rom->header[header::kTitle], 12);
    // The length is given because the field has no terminator: exactly four bytes are taken, zero
    // bytes included.
    report.gameCode = std::string(reinterpret_cast<const char*>(&rom->header[header::kGameCode]), 4);
    report.unit = UnitName(*rom);
    report.headerCrcOk = HeaderChecksumValid(*rom);
    report.usedSize = ReadLe32(&rom->header[header::kUsedSize]);
    report.trimmedSize = TrimmedSize(*rom);
    report.chipCapacity = ChipCapacity(*rom);
    extentsEnd = HeaderExtentsEnd(*rom);
    CloseRom(rom);
  } catch (const IoError& e) {
    report.error = std::string("not a DS ROM: ") + e.what();
    return report;
  }
  // An IoError raised from here on is not turned into an error text but reaches the caller.
  const ContentScanner scan = ScanFile(path, report.trimmedSize);
  // Replaced by the count of bytes actually scanned, so that size, hashes and verdict speak of the
  // same data.
  report.size = scan.Hash().Size();
  report.padding = scan.Padding();
  // The scan has already found the padding, so the callback just hands it over and the file is not
  // read again for it.
  report.trim = JudgeTrim({report.size, report.trimmedSize, extentsEnd, report.headerCrcOk}, TrimRulesFor(place, trim),
                          [&report] { return report.padding; });
  if (report.trim.kind == TrimVerdictKind::NotDsRom) {
    // What the trim skips as a stray file is no ROM here either.
    report.error = "not a DS ROM: " + TrimVerdictText(report.trim);
    return report;
  }
  report.crc32 = scan.Hash().Crc32();
  report.sha1 = scan.Hash().Sha1();
  if (dat != nullptr) {
    report.dat = MatchInDat(*dat, scan.Hash(), report.gameCode);
  }
  return report;
}

bool Restorable(const RomReport& report) {
  // The match must be known to exist before it is read, so the order of the tests matters. With a
  // chip capacity of 33554432, a trimmed good match of that very size is restorable and one of
  // 67108864 is not.
  return report.dat && report.dat->status == DatStatus::TrimmedGood && report.dat->rom->size <= report.chipCapacity;
}

std::string ReportJson(const RomReport& report) {
  if (!report.error.empty()) {
    return ErrorJson(report.place, report.error);
  }
  nlohmann::json json = PlaceJson(report.place);
  json["key"] = report.key;
  json["title"] = report.title;
  json["game_code"] = report.gameCode;
  json["unit"] = report.unit;
  json["header_crc_ok"] = report.headerCrcOk;
  json["size"] = report.size;
  json["used_size"] = report.usedSize;
  json["trimmed_size"] = report.trimmedSize;
  json["padding"] = PaddingName(report.padding);
  if (report.padding.kind == PaddingKind::Data) {
    json["first_data_offset"] = report.padding.firstDataOffset;
  }
  json["trim"] = {{"verdict", TrimVerdictName(report.trim.kind)},
                  {"trimmed_size", report.trim.trimmed},
                  {"saved_bytes", report.trim.size - report.trim.trimmed}};
  if (report.trim.kind == TrimVerdictKind::DataInTail) {
    json["trim"]["first_data_offset"] = report.trim.firstDataOffset;
  }
  // Set as an empty array first, so a ROM without saves gives [] rather than a missing key.
  json["saves"] = nlohmann::json::array();
  for (const SaveReport& save : report.saves) {
    json["saves"].push_back(SaveJson(save));
  }
  json["crc32"] = Crc32Text(report.crc32);
  json["sha1"] = HexText(report.sha1.data(), report.sha1.size());
  if (!report.dat) {
    json["dat"] = nullptr;
  } else {
    const DatMatch& match = *report.dat;
    // The fill is given only for a trimmed good dump; for another status it is null, with the key
    // still present.
    json["dat"] = {{"game", match.rom->game},
                   {"rom", match.rom->name},
                   {"status", DatStatusName(match.status)},
                   {"size", match.rom->size},
                   {"fill", match.status == DatStatus::TrimmedGood ? nlohmann::json(FillName(match.fill))
                                                                   : nlohmann::json(nullptr)},
                   {"restorable", Restorable(report)}};
  }
  return JsonText(json);
}

std::string ErrorJson(const RomPlace& place, const std::string& error) {
  nlohmann::json json = PlaceJson(place);
  json["error"] = error;
  return JsonText(json);
}

// Call it only for a report made with a DAT: without one the match is empty too, and the log would
// say the ROM is not in the DAT.
void AppendDatLines(const RomReport& report, StatusLog& log) {
  if (report.padding.kind == PaddingKind::Data) {
    log.AppendLogLine("  Padding : data, first byte that is not padding at offset " +
                      std::to_string(report.padding.firstDataOffset));
  } else {
    log.AppendLogLine("  Padding : " + PaddingName(report.padding));
  }
  log.AppendLogLine("  CRC-32 : " + Crc32Text(report.crc32) +
                    ", SHA-1 : " + HexText(report.sha1.data(), report.sha1.size()));
  if (!report.dat) {
    log.AppendLogLine("  DAT : not in the DAT");
    return;
  }
  const DatMatch& match = *report.dat;
  const std::string game = match.rom->game;
  switch (match.status) {
    case DatStatus::Good:
      log.AppendLogLine("  DAT : good dump of " + game);
      break;
    case DatStatus::TrimmedGood:
      // The match and its status are settled here, so a false answer can only come from the size
      // exceeding the capacity, as the message says.
      if (!Restorable(report)) {
        log.AppendLogLine("  DAT : matches " + game + " by its hashes, but the DAT's size of " +
                          std::to_string(match.rom->size) + " bytes is more than its cartridge's capacity of " +
                          std::to_string(report.chipCapacity) + " bytes: not restorable");
        break;
      }
      log.AppendLogLine("  DAT : trimmed good dump of " + game + ", restorable with " + FillName(match.fill) +
                        " padding to " + std::to_string(match.rom->size) + " bytes");
      break;
    case DatStatus::Different:
      log.AppendLogLine("  DAT : different from " + game + " (same game code, other contents: a bad or modified dump)");
      break;
  }
}

}  // namespace kelvra
