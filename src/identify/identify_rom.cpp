/*
 * Reports on ROMs either as log lines or, when a JSON callback is set, as one object each.
 * IdentifyRom walks the selected entries and sends plain ROMs to IdentifyRomFile and archives to
 * IdentifyArchiveFile, which comes back to IdentifyRomFile with the unpacked ROM. One
 * IdentifyOutput serves the whole run, with its trim rules refreshed for each entry.
 */
#include "identify/identify_rom.h"

#include <optional>

#include "archive/archive_kind.h"
#include "archive/unpack_progress.h"
#include "identify/identify_archive.h"
#include "rom/nds_rom.h"
#include "state/chosen_dat.h"
#include "state/name_builder.h"
#include "state/selected_entries.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/megabyte_text.h"
#include "util/padding_check.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

std::string SizeText(std::int64_t bytes) {
  return MegabyteText(bytes) + "MB (" + std::to_string(bytes) + " bytes)";
}

std::string ImageKind(const NDS_RomRecType& rom) {
  // Any unit code other than 2 and 3 is reported as plain DS.
  switch (rom.header[header::kUnitCode]) {
    case 0x02:
      return "DSi-enhanced (plays on DS and DSi)";
    case 0x03:
      return "DSi only";
    default:
      return "DS";
  }
}

// Says in words why there is no release to show: a null database and an unknown key give different
// texts. An empty number or language list prints as "(none)".
std::string ReleaseText(const ReleaseDatabase* database, const std::string& key) {
  if (database == nullptr) {
    return "no release database loaded";
  }
  if (!database->HasRelease(key)) {
    return "not in the release database";
  }
  const std::string number = database->ReadReleaseValue(key, "Release No");
  const std::string languages = database->ReadReleaseValue(key, "Languages");
  return "number " + (number.empty() ? std::string("(none)") : number) + ", name " +
         database->ReadReleaseValue(key, "Name") + ", country " + database->ReadReleaseValue(key, "Country") +
         ", languages " + (languages.empty() ? std::string("(none)") : languages) + " (" +
         LanguageCount(*database, key) + ")";
}

}  // namespace

// Writes a control byte as two hex digits, high half first: a line feed, 10, becomes "\x0A". Bytes
// from 128 up pass unchanged, and so does a backslash already in the text.
std::string PrintableText(const std::string& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : text) {
    // Where char is signed, bytes from 128 up would be negative and wrongly pass the "below 32"
    // test.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      result += "\\x";
      result += kDigits[byte >> 4U];
      result += kDigits[byte & 0xFU];
    } else {
      result += c;
    }
  }
  return result;
}

void IdentifyRomFile(const std::string& path, const std::string& name, const ReleaseDatabase* database, StatusLog& log,
                     const IdentifyOutput& output, const RomPlace& place) {
  if (output.jsonLine) {
    output.jsonLine(
        ReportJson(ExamineRom(path, place.file.empty() ? RomPlace{path, {}} : place, output.dat, output.trim)));
    return;
  }
  log.AppendLogLine("Identify : " + name);
  const std::int64_t length = FileLength(path);
  // A negative length marks a file that could not be measured; folders are turned away with the
  // same line.
  if (length < 0 || IsFolder(path)) {
    log.AppendLogLine("  Cannot read " + name + ", skipped");
    return;
  }
  if (length < static_cast<std::int64_t>(kHeaderSize)) {
    log.AppendLogLine("  Not a DS ROM: the file is shorter than a cartridge header (" + std::to_string(length) +
                      " bytes)");
    return;
  }
  RomRecord rom;
  try {
    rom = OpenRom(path);
  } catch (const IoError& e) {
    log.AppendLogLine(std::string("  Not a DS ROM: ") + e.what());
    return;
  }
  // Stays empty when reading fails below. The report then goes on, with the reason in `unknown`
  // printed in place of the trimmed size.
  std::optional<TrimVerdict> verdict;
  std::string unknown;
  try {
    const TrimFacts facts{length, TrimmedSize(*rom), HeaderExtentsEnd(*rom), HeaderChecksumValid(*rom)};
    // The padding check is handed over as a function, so the file is read for it only if JudgeTrim
    // calls it.
    verdict = JudgeTrim(facts, TrimRulesFor(place, output.trim),
                        [&path, &facts] { return CheckFilePadding(path, facts.trimmed); });
  } catch (const IoError& e) {
    unknown = e.what();
  }
  if (verdict && verdict->kind == TrimVerdictKind::NotDsRom) {
    // What the trim skips as a stray file is no ROM here either.
    log.AppendLogLine("  Not a DS ROM: " + TrimVerdictText(*verdict));
    // This early return needs its own CloseRom, as the normal one comes after the header lines.
    CloseRom(rom);
    return;
  }
  const std::string key = RomKey(*rom);
  log.AppendLogLine("  Key : " + PrintableText(key));
  log.AppendLogLine("  Title : " + PrintableText(CharsToText(&rom->header[header::kTitle], 12)) + ", game code : " +
                    PrintableText(std::string(reinterpret_cast<const char*>(&rom->header[header::kGameCode]), 4)));
  log.AppendLogLine("  Image : " + ImageKind(*rom));
  log.AppendLogLine(std::string("  Header checksum : ") + (HeaderChecksumValid(*rom) ? "valid" : "not valid"));
  log.AppendLogLine("  File size : " + SizeText(length));
  log.AppendLogLine("  Trimmed size : " + (verdict ? TrimVerdictText(*verdict) : "unknown, " + unknown));
  log.AppendLogLine(std::string("  Wireless block : ") + (HasWifiBlock(*rom) ? "yes" : "no"));
  log.AppendLogLine("  Release : " + ReleaseText(database, key));
  // The header lines above still read the record, so it is closed only now; the steps below work
  // from the path.
  CloseRom(rom);
  for (const SaveReport& save : SavesOfRom(path, place)) {
    log.AppendLogLine(SaveLine(save));
  }
  // With a DAT, the file is examined once more by path, and its lines follow the saves.
  if (output.dat != nullptr) {
    AppendDatLines(ExamineRom(path, place, output.dat, output.trim), log);
  }
}

void IdentifyRom(AppState& state, RunHost& host, const std::function<void(const std::string&)>& jsonLine) {
  // The DAT is chosen once for the run; `trim` is filled in per entry below.
  IdentifyOutput output{ChosenDat(state), jsonLine, {}};
  state.StatusLog.AppendLogLine("Identifying " + std::to_string(state.SourceFileList.SelectedCount()) + " files");
  // Null stands for "not loaded", which ReleaseText reports as such.
  const ReleaseDatabase* database = state.ReleaseDatabaseLoaded ? &state.ReleaseDatabase : nullptr;
  const SelectedEntryRules rules{"Identify cancelled: the remaining files were not looked at.",
                                 EntrySelection::LeftToStep, ListAfterRun::Unchanged, true};
  ForEachSelectedEntry(state, host, rules, [&](const SelectedEntry& entry) {
    // Identify promises what a trim with the options as they are would do.
    const RunOptions& options = entry.options;
    // Refuse applies only to a permanent trim without custom output; if either option differs, an
    // invalid header is judged by the Cut rule.
    output.trim = {
        options.PermanentTrim && !options.UseCustomOutput ? InvalidHeaderRule::Refuse : InvalidHeaderRule::Cut,
        options.paddingCheck};
    if (entry.kind == ".NDS") {
      IdentifyRomFile(entry.path, entry.name, database, state.StatusLog, output);
    } else if (ArchiveKindOf(entry.path)) {
      // Lives for this one archive, so unpacking progress reaches the host only while it is
      // handled here.
      const UnpackProgressScope progress([&host](std::int64_t bytes) { host.UnpackProgress(bytes); });
      IdentifyArchiveFile(
          entry.path, entry.name, state.TempFolder, database, state.StatusLog, [&host] { host.YieldPoint(); }, output);
    } else if (output.jsonLine) {
      output.jsonLine(ErrorJson({entry.path, {}}, "skipped, only ROMs and archives are identified"));
    } else {
      state.StatusLog.AppendLogLine("Identify : " + entry.name + " skipped, only ROMs and archives are identified");
    }
  });
}

}  // namespace kelvra
