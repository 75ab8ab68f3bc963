#include <filesystem>
#include <system_error>

#include "rom/nds_rom.h"
#include "trim/trim_run.h"
#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/megabyte_text.h"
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

void TrimRun::CopySaveFile(const std::string& target) {
  const std::string save = ResolveIgnoringCase(WithExtension(CurrentPath, ".SAV"));
  if (DiskFileExists(save)) {
    CopyDiskFile(save, target);
  }
}

void TrimRun::TrimPlainRom() {
  const bool permanent = options_.PermanentTrim;
  if (state_.QuickRename) {
    QuickRenamePlainRom();
  }

  if (!DiskFileExists(CurrentPath)) {
    Log("Error opening " + CurrentPath + ", Skipping file");
    return;
  }
  RomRecord rom = OpenRom(CurrentPath);
  const bool wifi = HasWifiBlock(*rom);
  const std::int64_t trimmed = TrimmedSize(*rom);
  const bool validHeader = HeaderChecksumValid(*rom);
  CloseRom(rom);
  const std::int64_t length = FileLength(CurrentPath);
  if (length < 0) {
    Log("Error opening " + CurrentPath + ", Skipping file");
    return;
  }

  const std::string& output = options_.CustomOutputPath;
  const std::string fileName = FileNameOf(CurrentPath);
  const std::string baseName = BaseNameOf(CurrentPath);

  if (trimmed < length) {
    if (!options_.UseCustomOutput && permanent && !validHeader) {
      // Cutting a file in place is only safe when it really is a ROM.
      Log("Not trimmed: " + fileName + " has no valid DS header checksum, file left unchanged");
      return;
    }
    state_.UntrimmedTotal += length;
    state_.TrimmedTotal += trimmed;
    if (options_.UseCustomOutput && options_.SeparateFolders) {
      const std::string folder = JoinPath(output, baseName);
      CreateFolders(folder);
      const std::string copy = JoinPath(folder, fileName);
      CopyDiskFilePrefix(CurrentPath, copy, trimmed);
      CopySaveFile(JoinPath(folder, baseName + ".SAV"));
      CurrentPath = copy;
    } else if (options_.UseCustomOutput) {
      CopySaveFile(JoinPath(output, baseName + ".SAV"));
      const std::string copy = JoinPath(output, fileName);
      CopyDiskFilePrefix(CurrentPath, copy, trimmed);
      CurrentPath = copy;
    } else if (!permanent) {
      const std::string copy = WithExtension(CurrentPath, "_trim.NDS");
      CopyDiskFilePrefix(CurrentPath, copy, trimmed);
      CurrentPath = copy;
    } else {
      CutInPlace(CurrentPath, trimmed);
    }
    ++TrimmedCount_;
    Log("Trimmed " + FileNameOf(CurrentPath) + (wifi ? " (Has Wifi)" : "") +
        " Saved : " + MegabyteText(length - trimmed) + " MB");
    return;
  }

  if (!options_.UseCustomOutput) {
    Log("File already trimmed, skipping...");
    return;
  }
  CopySaveFile(JoinPath(output, baseName + ".SAV"));
  if (options_.SeparateFolders) {
    const std::string folder = JoinPath(output, baseName);
    CreateFolders(folder);
    CopyDiskFile(CurrentPath, JoinPath(folder, fileName));
  } else {
    CopyDiskFile(CurrentPath, JoinPath(output, fileName));
  }
  Log("Copied file " + fileName + " to : " + output);
  ++TrimmedCount_;
}

}  // namespace kelvra
