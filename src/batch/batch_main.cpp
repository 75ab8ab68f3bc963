// kelvra-batch: the runs of the window, without a window. stdout carries exactly the
// status-log lines; errors go to stderr.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive_kind.h"
#include "batch/batch_options.h"
#include "batch/terminal_progress.h"
#include "database_update/update_release_database.h"
#include "identify/identify_rom.h"
#include "rename/rename_run.h"
#include "rename/undo_rename.h"
#include "state/app_state.h"
#include "state/chosen_dat.h"
#include "state/dry_run.h"
#include "state/ini_file.h"
#include "state/options_loader.h"
#include "state/rename_journal.h"
#include "state/run_host.h"
#include "state/save_convert.h"
#include "state/startup.h"
#include "trim/trim_run.h"
#include "untrim/untrim_run.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/scratch_lock.h"

#include <csignal>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The signal that interrupted a dry run, 0 while none did. A signal handler may only set a
// flag of this type; the run looks at it where a cancel takes effect.
volatile std::sig_atomic_t interruptedBy = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

#ifndef _WIN32
extern "C" void OnInterrupt(int signal) {
  if (interruptedBy == 0) {
    interruptedBy = signal;
    constexpr char kLine[] = "kelvra-batch: interrupted; the dry run stops and removes what it unpacked\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  }
}

// Ctrl+C and SIGTERM stop a dry run as a cancel does: what it unpacked into its scratch folder
// goes before the process ends, by the same signal.
void StopDryRunOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// After the cleanup: ends the process as the signal would have, so that a shell sees it.
void EndAsInterrupted() {
  if (interruptedBy != 0) {
    std::fflush(stdout);
    std::signal(interruptedBy, SIG_DFL);
    std::raise(interruptedBy);
  }
}
#else
void StopDryRunOnInterrupt() {}
void EndAsInterrupted() {}
#endif

class BatchHost final : public kelvra::RunHost {
 public:
  BatchHost(kelvra::RunOptions options, kelvra::batch::TerminalProgress& progress)
      : options_(std::move(options)), progress_(progress) {}
  kelvra::RunOptions CurrentOptions() override { return options_; }
  void EntryStarted(const std::string& name, std::int64_t bytes) override { progress_.EntryStarted(name, bytes); }
  void Progress(std::size_t done, std::size_t total) override { progress_.EntryDone(done, total); }
  void UnpackProgress(std::int64_t bytes) override { progress_.Unpacked(bytes); }
  bool CancelRequested() override { return interruptedBy != 0; }

 private:
  kelvra::RunOptions options_;
  kelvra::batch::TerminalProgress& progress_;
};

std::string Absolute(const std::string& path) {
  std::error_code ec;
  return kelvra::WithoutTrailingSeparator(
      kelvra::FromFsPath(fs::absolute(kelvra::ToFsPath(path), ec).lexically_normal()));
}

// One run per scratch folder: a window or another batch run of the same program folder
// finishes first.
std::optional<kelvra::ScratchFolderLock> LockScratchFolder(const kelvra::AppState& state) {
  return kelvra::ScratchFolderLock::Acquire(state.cacheFolder, [&] {
    std::cerr << "kelvra-batch: waiting for another Kelvra run to finish with " << state.TempFolder << '\n';
  });
}

// A scratch folder of the dry run's own, outside the program's folders, gone with it.
class PrivateScratch {
 public:
  PrivateScratch() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    // A name nobody holds: create_directory reports whether it made the folder itself.
    for (int attempt = 0; attempt < 100 && !ec; ++attempt) {
      const fs::path folder = base / ("kelvra-dry-run-" + std::to_string(random()));
      if (fs::create_directory(folder, ec) && !ec) {
        fs::permissions(folder, fs::perms::owner_all, ec);
        path_ = kelvra::FromFsPath(folder);
        return;
      }
    }
    throw std::runtime_error("kelvra-batch: cannot make a scratch folder for the dry run in " +
                             kelvra::FromFsPath(base));
  }
  PrivateScratch(const PrivateScratch&) = delete;
  PrivateScratch& operator=(const PrivateScratch&) = delete;
  ~PrivateScratch() {
    std::error_code ec;
    fs::remove_all(kelvra::ToFsPath(path_), ec);
  }
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Whether the run unpacks or copies into the scratch folder: all but a trim of plain ROMs.
bool UsesScratchFolder(const kelvra::AppState& state, kelvra::batch::Command command) {
  if (command != kelvra::batch::Command::Trim) {
    return true;
  }
  return std::any_of(
      state.SourceFileList.entries.begin(), state.SourceFileList.entries.end(),
      [](const kelvra::SourceEntry& entry) { return entry.selected && kelvra::ArchiveKindOf(entry.name).has_value(); });
}

// The renaming options and RepackAs as start-up reads them (the file is only read); the
// trim options only from the flags, so a script trims in place only when it says so.
kelvra::RunOptions OptionsFor(const kelvra::batch::BatchOptions& parsed, kelvra::ProgramStartup& startup,
                              const std::string& sourceFolder) {
  const std::unique_ptr<kelvra::IniFile> settings = startup.OpenSettings();
  kelvra::RunOptions options = kelvra::LoadRunOptions(*settings, sourceFolder);
  options.PermanentTrim = parsed.options.PermanentTrim;
  options.UseCustomOutput = parsed.options.UseCustomOutput;
  options.CustomOutputPath = options.UseCustomOutput ? Absolute(parsed.options.CustomOutputPath) : std::string();
  options.SeparateFolders = parsed.options.SeparateFolders;
  options.paddingCheck = parsed.options.paddingCheck;
  if (parsed.repackAs) {
    options.RepackAs = *parsed.repackAs;
  }
  return options;
}

// A run that went through all its files but failed on some of them says so to a script.
int EndStatus(const kelvra::AppState& state) {
  return state.failedEntries > 0 ? 3 : 0;
}

// Not while a rename run of this program folder may be moving the same files.
int RunUndo(kelvra::AppState& state, const std::string& runId) {
  const auto lock = LockScratchFolder(state);
  if (!kelvra::UndoRenameRun(state, runId)) {
    std::cerr << "kelvra-batch: the rename journal " << state.dataFolder << kelvra::kRenameJournalFileName
              << (runId.empty() ? std::string(" holds no run") : " holds no run " + runId) << '\n';
    return 1;
  }
  return 0;
}

// Each file on its own; a save that cannot be converted is a line, not an error.
int RunSaveConvert(const kelvra::batch::BatchOptions& parsed) {
  const kelvra::SaveFormat to = parsed.saveFormat == "dsv" ? kelvra::SaveFormat::DeSmuME : kelvra::SaveFormat::Raw;
  const auto print = [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  for (const std::string& name : parsed.names) {
    kelvra::ConvertSave(Absolute(name), to, print);
  }
  return 0;
}

int Run(const kelvra::batch::BatchOptions& parsed) {
  if (parsed.command == kelvra::batch::Command::SaveConvert) {
    return RunSaveConvert(parsed);  // touches only the files it is given: no program folder
  }
  kelvra::AppState state;
  // Start-up prints nothing; a run follows at once, so it needs its scratch folder.
  kelvra::ProgramStartup startup(state,
                                 {.logSteps = false, .scratchFolderRequired = true, .writesNothing = parsed.dryRun});
  startup.SetProgramFolder(parsed.programFolder.empty() ? std::string() : Absolute(parsed.programFolder));
  kelvra::batch::TerminalProgress progress(stderr);
  const auto print = [&progress](const std::string& line) {
    progress.Clear();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  // With --json stdout carries only the JSON lines.
  state.StatusLog.SetListener(parsed.json ? std::function<void(const std::string&)>() : print);
  // Whatever the command: what a killed run left half done is set right first. A dry run
  // changes nothing, this included.
  if (!parsed.dryRun) {
    startup.RecoverUnfinishedChanges();
  }
  if (!parsed.datPath.empty()) {
    // A DAT that cannot be read ends the run before anything is touched.
    state.datPath = Absolute(parsed.datPath);
    kelvra::ChosenDat(state);
  }

  if (parsed.command == kelvra::batch::Command::UpdateDb) {
    // Not while another run of this program folder may read the database.
    const auto lock = LockScratchFolder(state);
    BatchHost host(parsed.options, progress);
    kelvra::UpdateReleaseDatabase(state, host);
    return 0;
  }
  if (parsed.command == kelvra::batch::Command::Undo) {
    return RunUndo(state, parsed.runId);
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

  const kelvra::RunOptions options = OptionsFor(parsed, startup, state.SourceFolder);
  // A dry run: the run's own steps over a scratch folder of its own, each change to a file said
  // on stdout instead of made; no lock, no TEMP, no journal.
  std::optional<PrivateScratch> dryScratch;
  std::optional<kelvra::DryRun> dryRun;
  std::optional<kelvra::ScratchFolderLock> lock;
  if (parsed.dryRun) {
    dryScratch.emplace();
    state.TempFolder = dryScratch->Path();
    dryRun.emplace(print);
    state.dryRun = &*dryRun;
    state.StatusLog.SetListener([&dryRun](const std::string& line) { dryRun->Logged(line); });
  } else if (UsesScratchFolder(state, parsed.command)) {
    // A trim of plain ROMs never uses the scratch folder: it neither waits for it nor needs a
    // program folder where the lock file can be made.
    lock = LockScratchFolder(state);
    startup.MakeScratchFolder();
  }

  BatchHost host(options, progress);
  state.jobs = parsed.jobs != 0 ? parsed.jobs : kelvra::LoadJobs(*startup.OpenSettings());

  startup.LoadReleaseDatabase();
  if (parsed.command == kelvra::batch::Command::Identify) {
    kelvra::IdentifyRom(state, host, parsed.json ? std::function<void(const std::string&)>(print) : nullptr);
    return EndStatus(state);
  }
  if (parsed.command == kelvra::batch::Command::Untrim) {
    kelvra::UntrimFiles(state, host, {options.UseCustomOutput ? options.CustomOutputPath : std::string()});
    return EndStatus(state);
  }
  if (parsed.command == kelvra::batch::Command::Rename) {
    if (!state.ReleaseDatabaseLoaded) {
      std::cerr << "kelvra-batch: rename needs the release database " << state.ReleaseDatabaseFilePath()
                << " (a readable and writable file)\n";
      return 1;
    }
    kelvra::RenameFiles(state, host);
    return EndStatus(state);
  }
  if (parsed.quickRename && !state.ReleaseDatabaseLoaded) {
    // The window disables this command without a database; so does the batch tool.
    std::cerr << "kelvra-batch: --quick-rename needs the release database " << state.ReleaseDatabaseFilePath()
              << " (a readable and writable file)\n";
    return 1;
  }
  state.QuickRename = parsed.quickRename;
  kelvra::TrimFiles(state, host);
  return EndStatus(state);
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
  if (parsed->request == kelvra::batch::Request::Help) {
    std::cout << kelvra::batch::HelpText(parsed->helpFor);
    return 0;
  }
  if (parsed->request == kelvra::batch::Request::Version) {
    std::cout << kelvra::batch::VersionText();
    return 0;
  }
  if (parsed->dryRun) {
    StopDryRunOnInterrupt();
  }
  int status = 1;
  try {
    status = Run(*parsed);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << e.what() << '\n';
  }
  EndAsInterrupted();
  return status;
}
