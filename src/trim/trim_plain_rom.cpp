#include <cerrno>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "rom/nds_rom.h"
#include "rom/trim_verdict.h"
#include "state/save_follow.h"
#include "trim/output_plan.h"
#include "trim/trim_run.h"
#include "util/change_journal.h"
#include "util/disk_files.h"
#include "util/file_io.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/megabyte_text.h"
#include "util/padding_check.h"
#include "util/path_names.h"

namespace kelvra {
namespace {

// The system's text for an error code, e.g. "Permission denied".
std::string SystemErrorText(int errorCode) {
  return std::generic_category().message(errorCode);
}

}  // namespace

std::string TrimRun::RefusalLine(const TrimVerdict& verdict, const std::string& name) {
  switch (verdict.kind) {
    case TrimVerdictKind::NoValidHeader:
      return "Not trimmed: " + name + " has no valid DS header checksum, file left unchanged";
    case TrimVerdictKind::HeaderNamesMore:
      return "Not trimmed: the header of " + name + " names data up to byte " + std::to_string(verdict.extentsEnd) +
             ", beyond its used size of " + std::to_string(verdict.usedSize) + " bytes; file left unchanged";
    case TrimVerdictKind::DataInTail:
      return "Not trimmed: " + name + " holds data after its trimmed size (first byte that is not padding at offset " +
             std::to_string(verdict.firstDataOffset) + "), nothing was cut";
    default:
      return {};
  }
}

std::string TrimRun::DryTargetFolder(const OutputPlan& plan, const std::string& romName) const {
  // TargetFolder as it would be, without making the game's folder.
  return plan.place == OutputPlace::GameFolder ? JoinPath(plan.outputFolder, BaseNameOf(romName))
                                               : plan.TargetFolder(state_.SourceFolder, romName);
}

void TrimRun::CopySaveFile(const std::string& target) {
  const std::string save = ResolveIgnoringCase(WithExtension(CurrentPath, ".SAV"));
  if (DiskFileExists(save)) {
    gate_.Copy(save, target, -1, MayReplace::Identical);
  }
}

void TrimRun::FollowOtherSaves(const std::string& source, const std::string& copy, bool withBeside) {
  const SaveFollow follow{gate_, state_.dryRun, [this](const std::string& line) { Log(line); }};
  // What an archive left in the scratch folder changes from entry to entry: looked up afresh.
  const bool unpacked = source.starts_with(WithTrailingSeparator(state_.TempFolder));
  const std::vector<RomSave> saves =
      unpacked ? SavesToFollow(source, withBeside) : SavesToFollow(saveFinder_, source, withBeside);
  FollowSaves(follow, saves, source, copy, SaveMove::Copy);
}

struct TrimRun::RomFacts {
  UniqueFd file;  // the one opening of the step: header, sizes and the cut all go through it
  std::int64_t size = 0;
  std::int64_t trimmed = 0;
  std::int64_t extentsEnd = 0;  // what the header itself names ends here
  bool wifi = false;
  bool validHeader = false;
};

std::optional<TrimRun::RomFacts> TrimRun::ReadRomFacts(bool forCut, std::string& reason) const {
  RomFacts facts;
  // A copy only reads its source, so a read-only ROM (mount, card, immutable file) is copied;
  // only a cut in place needs write access. A FIFO never blocks the run.
  facts.file = UniqueFd::Open(
      CurrentPath,
      {.access = forCut ? FileAccess::ReadWrite : FileAccess::Read, .followLink = false, .nonBlocking = true});
  struct stat status {};
  if (!facts.file.IsOpen() || ::fstat(facts.file.Get(), &status) != 0) {
    reason = SystemErrorText(errno);
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = S_ISDIR(status.st_mode) ? SystemErrorText(EISDIR) : "Not a regular file";
    return std::nullopt;
  }
  // A read-only ROM is the user's word that it stays as it is, even for root.
  if (forCut && (status.st_mode & S_IWUSR) == 0) {
    reason = SystemErrorText(EACCES);
    return std::nullopt;
  }
  facts.size = static_cast<std::int64_t>(status.st_size);
  const RomRecord rom = ReadRom(facts.file, CurrentPath);
  facts.wifi = HasWifiBlock(*rom, facts.file);
  facts.trimmed = TrimmedSize(*rom, facts.file);
  facts.extentsEnd = HeaderExtentsEnd(*rom);
  facts.validHeader = HeaderChecksumValid(*rom);
  return facts;
}

void TrimRun::TrimPlainRom() {
  if (state_.QuickRename) {
    QuickRenamePlainRom();
  }
  const OutputPlan plan = PlanOutput(options_);
  std::string reason;
  auto rom = ReadRomFacts(plan.place == OutputPlace::InPlace, reason);
  if (!rom) {
    Log("Error opening " + CurrentPath + ", Skipping file");
    Log("Reason: " + reason);
    return;
  }
  // Cutting a file in place is only safe when it really is a ROM.
  const TrimRules rules{plan.place == OutputPlace::InPlace ? InvalidHeaderRule::Refuse : InvalidHeaderRule::Cut,
                        options_.paddingCheck};
  const TrimVerdict verdict =
      JudgeTrim({rom->size, rom->trimmed, rom->extentsEnd, rom->validHeader}, rules,
                [&rom, this] { return CheckFilePadding(rom->file, CurrentPath, rom->trimmed); });
  switch (verdict.kind) {
    case TrimVerdictKind::NotDsRom:
      // Nothing to cut and no DS header: a stray file named .nds, not a trimmed ROM.
      Log(FileNameOf(CurrentPath) + " is not a Nintendo DS ROM, skipping");
      break;
    case TrimVerdictKind::AlreadyTrimmed:
    case TrimVerdictKind::KeptWhole:  // not with these rules
      CopyUntrimmedRom(plan);
      break;
    case TrimVerdictKind::WouldCut:
      WriteTrimmedRom(*rom, plan);
      break;
    case TrimVerdictKind::NoValidHeader:
    case TrimVerdictKind::HeaderNamesMore:
    case TrimVerdictKind::DataInTail:
      Log(RefusalLine(verdict, FileNameOf(CurrentPath)));
      break;
  }
}

void TrimRun::DryTrim(const RomFacts& rom, const OutputPlan& plan) {
  const std::string fileName = FileNameOf(CurrentPath);
  state_.UntrimmedTotal += rom.size;
  state_.TrimmedTotal += rom.trimmed;
  const std::string where = plan.place == OutputPlace::InPlace ? " in place"
                            : plan.place == OutputPlace::Beside
                                ? " as " + FileNameOf(WithExtension(CurrentPath, "_trim.NDS"))
                                : " into " + DryTargetFolder(plan, fileName);
  state_.dryRun->Would("would trim " + fileName + ": " + MegabyteText(rom.size) + " MB → " + MegabyteText(rom.trimmed) +
                       " MB" + where);
  if (plan.place != OutputPlace::InPlace) {
    // Into an output folder NAME.sav goes too, as the real run copies it.
    FollowOtherSaves(CurrentPath,
                     plan.place == OutputPlace::Beside ? WithExtension(CurrentPath, "_trim.NDS")
                                                       : JoinPath(DryTargetFolder(plan, fileName), fileName),
                     plan.IntoOutputFolder());
  }
  ++TrimmedCount_;
}

void TrimRun::WriteTrimmedRom(RomFacts& rom, const OutputPlan& plan) {
  const std::string fileName = FileNameOf(CurrentPath);
  const std::string baseName = BaseNameOf(CurrentPath);
  if (state_.dryRun != nullptr) {
    DryTrim(rom, plan);
    return;
  }
  const std::string source = CurrentPath;
  if (plan.place == OutputPlace::InPlace) {
    Journaled(Cutting(CurrentPath, rom.size), [&] {
      if (::ftruncate(rom.file.Get(), static_cast<off_t>(rom.trimmed)) != 0) {
        ThrowIoError("Cannot cut " + CurrentPath, errno);
      }
      return true;
    });
    rom.file.Close(CurrentPath);
  } else if (plan.place == OutputPlace::Beside) {
    // An earlier copy of this ROM gives way; a different file of that name stays.
    const std::string copy = WithExtension(CurrentPath, "_trim.NDS");
    if (!Reached(gate_.Copy(CurrentPath, copy, rom.trimmed, MayReplace::SameRom))) {
      return;
    }
    CurrentPath = copy;
    FollowOtherSaves(source, copy);
  } else {
    const std::string folder = plan.TargetFolder(state_.SourceFolder, fileName);
    const std::string copy = JoinPath(folder, fileName);
    const std::string save = JoinPath(folder, baseName + ".SAV");
    // The save is copied before the ROM into the output folder, after it into a game folder.
    if (plan.place == OutputPlace::OutputFolder) {
      CopySaveFile(save);
    }
    if (!Reached(gate_.Copy(CurrentPath, copy, rom.trimmed, MayReplace::SameRom))) {
      return;
    }
    if (plan.place == OutputPlace::GameFolder) {
      CopySaveFile(save);
    }
    FollowOtherSaves(source, copy);
    CurrentPath = copy;
  }
  state_.UntrimmedTotal += rom.size;
  state_.TrimmedTotal += rom.trimmed;
  ++TrimmedCount_;
  Log("Trimmed " + FileNameOf(CurrentPath) + (rom.wifi ? " (Has Wifi)" : "") +
      " Saved : " + MegabyteText(rom.size - rom.trimmed) + " MB");
}

void TrimRun::CopyUntrimmedRom(const OutputPlan& plan) {
  if (!plan.IntoOutputFolder()) {
    Log("File already trimmed, skipping...");
    return;
  }
  const std::string fileName = FileNameOf(CurrentPath);
  if (DryRun* dry = state_.dryRun) {
    dry->Would("would copy " + fileName + " untrimmed into " + DryTargetFolder(plan, fileName));
    FollowOtherSaves(CurrentPath, JoinPath(DryTargetFolder(plan, fileName), fileName),
                     plan.place == OutputPlace::OutputFolder);
    ++TrimmedCount_;
    return;
  }
  // Into the output folder itself, also when the ROM goes into a game folder.
  CopySaveFile(JoinPath(plan.outputFolder, BaseNameOf(CurrentPath) + ".SAV"));
  const std::string copy = JoinPath(plan.TargetFolder(state_.SourceFolder, fileName), fileName);
  if (!Reached(gate_.Copy(CurrentPath, copy, -1, MayReplace::SameRom))) {
    return;
  }
  FollowOtherSaves(CurrentPath, copy);
  Log("Copied file " + fileName + " to : " + plan.outputFolder);
  ++TrimmedCount_;
}

}  // namespace kelvra
