#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "state/run_options.h"

namespace kelvra::batch {

enum class Command { Trim, Identify, UpdateDb, Rename, Undo, Untrim, SaveConvert };

// What the command line asks for besides a run.
enum class Request { Run, Help, Version };

struct BatchOptions {
  Request request = Request::Run;
  // With Request::Help: the command whose help is asked for; unset, the program's.
  std::optional<Command> helpFor;
  std::string programFolder;  // empty: the executable's folder
  std::string datPath;        // --dat: the DAT identify and untrim match against
  std::size_t jobs = 0;       // --jobs: archives unpacked at once; 0: the settings file or the cores
  bool json = false;          // identify --json: JSON Lines instead of log lines
  Command command = Command::Trim;
  // Only the trim options come from the flags; the rest are read from the settings file.
  // untrim: --output sets UseCustomOutput and CustomOutputPath as for trim.
  RunOptions options;
  bool quickRename = false;
  // rename: RepackAs from --repack; unset, the settings file decides.
  std::optional<RepackChoice> repackAs;
  std::string sourceFolder;
  std::vector<std::string> names;
  // trim and rename: say what would happen, change nothing.
  bool dryRun = false;
  // save-convert: the format to write (--to raw|dsv); its files are `names`.
  std::string saveFormat;
  // undo: the run to undo; empty, the last one.
  std::string runId;
};

// The parsed command line, or nullopt with `error` set for bad usage.
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

inline constexpr std::size_t kMostJobs = 64;  // as the settings file allows

// The text of --help (no command) or of COMMAND --help, made from the command and flag tables.
std::string HelpText(std::optional<Command> command);
// The text of --version.
std::string VersionText();

}  // namespace kelvra::batch
