#include <filesystem>
#include <optional>
#include <system_error>

#include "rom/nds_rom.h"
#include "trim/output_plan.h"
#include "trim/trim_run.h"
#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/megabyte_text.h"
#include "util/padding_check.h"
#include "util/path_names.h"

namespace kelvra {

namespace {

void CutInPlace(const std::string& path, std::int64_t length) {
  std::error_code ec;
  std::filesystem::resize_file(ToFsPath(path), static_cast<std::uintmax_t>(length), ec);
  if (ec) {
    ThrowIoError("Cannot cut " + path, ec.value());
  }
}

}  // namespace

bool TrimRun::TailIsPadding(const std::string& path, const std::string& name, std::int64_t trimmed) {
  if (!options_.paddingCheck) {
    return true;
  }
  const PaddingResult tail = CheckFilePadding(path, trimmed);
  if (tail.OnlyFill()) {
    return true;
  }
  Log("Not trimmed: " + name + " holds data after its trimmed size (first byte that is not padding at offset " +
      std::to_string(tail.firstDataOffset) + "), nothing was cut");
  return false;
}

void TrimRun::CopySaveFile(const std::string& target) {
  const std::string save = ResolveIgnoringCase(WithExtension(CurrentPath, ".SAV"));
  if (DiskFileExists(save)) {
    CopyDiskFile(save, target);
  }
}

struct TrimRun::RomFacts {
  std::int64_t size = 0;
  std::int64_t trimmed = 0;
  bool wifi = false;
  bool validHeader = false;
};

std::optional<TrimRun::RomFacts> TrimRun::ReadRomFacts() const {
  if (!DiskFileExists(CurrentPath)) {
    return std::nullopt;
  }
  RomFacts facts;
  RomRecord rom = OpenRom(CurrentPath);
  facts.wifi = HasWifiBlock(*rom);
  facts.trimmed = TrimmedSize(*rom);
  facts.validHeader = HeaderChecksumValid(*rom);
  CloseRom(rom);
  facts.size = FileLength(CurrentPath);
  if (facts.size < 0) {
    return std::nullopt;
  }
  return facts;
}

void TrimRun::TrimPlainRom() {
  if (state_.QuickRename) {
    QuickRenamePlainRom();
  }
  const auto rom = ReadRomFacts();
  if (!rom) {
    Log("Error opening " + CurrentPath + ", Skipping file");
    return;
  }
  const OutputPlan plan = PlanOutput(options_);
  if (rom->trimmed < rom->size) {
    WriteTrimmedRom(*rom, plan);
  } else {
    CopyUntrimmedRom(plan);
  }
}

void TrimRun::WriteTrimmedRom(const RomFacts& rom, const OutputPlan& plan) {
  const std::string fileName = FileNameOf(CurrentPath);
  const std::string baseName = BaseNameOf(CurrentPath);
  if (plan.place == OutputPlace::InPlace && !rom.validHeader) {
    // Cutting a file in place is only safe when it really is a ROM.
    Log("Not trimmed: " + fileName + " has no valid DS header checksum, file left unchanged");
    return;
  }
  if (!TailIsPadding(CurrentPath, fileName, rom.trimmed)) {
    return;
  }
  state_.UntrimmedTotal += rom.size;
  state_.TrimmedTotal += rom.trimmed;
  if (plan.place == OutputPlace::InPlace) {
    CutInPlace(CurrentPath, rom.trimmed);
  } else if (plan.place == OutputPlace::Beside) {
    const std::string copy = WithExtension(CurrentPath, "_trim.NDS");
    CopyDiskFilePrefix(CurrentPath, copy, rom.trimmed);
    CurrentPath = copy;
  } else {
    const std::string folder = plan.TargetFolder(state_.SourceFolder, fileName);
    const std::string copy = JoinPath(folder, fileName);
    const std::string save = JoinPath(folder, baseName + ".SAV");
    // The save is copied before the ROM into the output folder, after it into a game folder.
    if (plan.place == OutputPlace::OutputFolder) {
      CopySaveFile(save);
    }
    CopyDiskFilePrefix(CurrentPath, copy, rom.trimmed);
    if (plan.place == OutputPlace::GameFolder) {
      CopySaveFile(save);
    }
    CurrentPath = copy;
  }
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
  // Into the output folder itself, also when the ROM goes into a game folder.
  CopySaveFile(JoinPath(plan.outputFolder, BaseNameOf(CurrentPath) + ".SAV"));
  CopyDiskFile(CurrentPath, JoinPath(plan.TargetFolder(state_.SourceFolder, fileName), fileName));
  Log("Copied file " + fileName + " to : " + plan.outputFolder);
  ++TrimmedCount_;
}

}  // namespace kelvra
