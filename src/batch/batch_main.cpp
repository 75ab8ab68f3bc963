// kelvra-batch: the runs of the window, without a window. stdout carries exactly the
// status-log lines; errors go to stderr.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "batch/batch_options.h"
#include "database_update/update_release_database.h"
#include "identify/identify_rom.h"
#include "rename/rename_run.h"
#include "state/app_state.h"
#include "state/chosen_dat.h"
#include "state/ini_file.h"
#include "state/options_loader.h"
#include "state/run_host.h"
#include "state/startup.h"
#include "trim/trim_run.h"
#include "untrim/untrim_run.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/scratch_lock.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace fs = std::filesystem;

namespace {

class BatchHost final : public kelvra::RunHost {
 public:
  explicit BatchHost(kelvra::RunOptions options) : options_(std::move(options)) {}
  kelvra::RunOptions CurrentOptions() override { return options_; }

 private:
  kelvra::RunOptions options_;
};

std::string Absolute(const std::string& path) {
  std::error_code ec;
  return kelvra::WithoutTrailingSeparator(
      kelvra::FromFsPath(fs::absolute(kelvra::ToFsPath(path), ec).lexically_normal()));
}

// One run per scratch folder: a window or another batch run of the same program folder
// finishes first.
std::optional<kelvra::ScratchFolderLock> LockScratchFolder(const kelvra::AppState& state) {
  return kelvra::ScratchFolderLock::Acquire(state.ProgramFolder, [&] {
    std::cerr << "kelvra-batch: waiting for another Kelvra run to finish with " << state.TempFolder << '\n';
  });
}

int Run(const kelvra::batch::BatchOptions& parsed) {
  kelvra::AppState state;
  // Start-up prints nothing; a run follows at once, so it needs its scratch folder.
  kelvra::ProgramStartup startup(state, {.logSteps = false, .scratchFolderRequired = true});
  startup.SetProgramFolder(parsed.programFolder.empty() ? std::string() : Absolute(parsed.programFolder));
  const auto print = [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  // With --json stdout carries only the JSON lines.
  state.StatusLog.SetListener(parsed.json ? std::function<void(const std::string&)>() : print);
  if (!parsed.datPath.empty()) {
    // A DAT that cannot be read ends the run before anything is touched.
    state.datPath = Absolute(parsed.datPath);
    kelvra::ChosenDat(state);
  }

  if (parsed.command == kelvra::batch::Command::UpdateDb) {
    // Not while another run of this program folder may read the database.
    const auto lock = LockScratchFolder(state);
    BatchHost host(parsed.options);
    kelvra::UpdateReleaseDatabase(state, host);
    return 0;
  }

  state.SourceFolder = Absolute(parsed.sourceFolder);
  if (!kelvra::FolderCanBeOpened(state.SourceFolder)) {
    std::cerr << "kelvra-batch: cannot open source folder " << state.SourceFolder << '\n';
    return 1;
  }
  state.SourceFileList = kelvra::ReadSourceFileList(state.SourceFolder, state.FileTypeMask);
  if (parsed.names.empty()) {
    state.SourceFileList.SelectAll();
  } else {
    state.SourceFileList.SelectNames(parsed.names);
  }

  // The renaming options and RepackAs as start-up reads them (the file is only read); the
  // trim options only from the flags, so a script trims in place only when it says so.
  const std::unique_ptr<kelvra::IniFile> settings = startup.OpenSettings();
  kelvra::RunOptions options = kelvra::LoadRunOptions(*settings, state.SourceFolder);
  options.PermanentTrim = parsed.options.PermanentTrim;
  options.UseCustomOutput = parsed.options.UseCustomOutput;
  options.CustomOutputPath = options.UseCustomOutput ? Absolute(parsed.options.CustomOutputPath) : std::string();
  options.SeparateFolders = parsed.options.SeparateFolders;
  options.paddingCheck = parsed.options.paddingCheck;
  if (parsed.repackAs) {
    options.RepackAs = *parsed.repackAs;
  }
  const auto lock = LockScratchFolder(state);
  startup.MakeScratchFolder();

  BatchHost host(options);

  startup.LoadReleaseDatabase();
  if (parsed.command == kelvra::batch::Command::Identify) {
    kelvra::IdentifyRom(state, host, parsed.json ? std::function<void(const std::string&)>(print) : nullptr);
    return 0;
  }
  if (parsed.command == kelvra::batch::Command::Untrim) {
    kelvra::UntrimFiles(state, host, {options.UseCustomOutput ? options.CustomOutputPath : std::string()});
    return 0;
  }
  if (parsed.command == kelvra::batch::Command::Rename) {
    if (!state.ReleaseDatabaseLoaded) {
      std::cerr << "kelvra-batch: rename needs the release database " << state.ReleaseDatabaseFilePath()
                << " (a readable and writable file)\n";
      return 1;
    }
    kelvra::RenameFiles(state, host);
    return 0;
  }
  if (parsed.quickRename && !state.ReleaseDatabaseLoaded) {
    // The window disables this command without a database; so does the batch tool.
    std::cerr << "kelvra-batch: --quick-rename needs the release database " << state.ReleaseDatabaseFilePath()
              << " (a readable and writable file)\n";
    return 1;
  }
  state.QuickRename = parsed.quickRename;
  kelvra::TrimFiles(state, host);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // A file-size limit must fail the write, not kill the process.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto parsed = kelvra::batch::ParseBatchArguments(args, error);
  if (!parsed) {
    std::cerr << "kelvra-batch: " << error << '\n' << kelvra::batch::kUsage;
    return 2;
  }
  try {
    return Run(*parsed);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << e.what() << '\n';
    return 1;
  }
}
