#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/run_options.h"

namespace kelvra::batch {

enum class Command { Trim, Identify, UpdateDb, Rename, Untrim };

struct BatchOptions {
  std::string programFolder;  // empty: the executable's folder
  std::string datPath;        // --dat: the DAT identify and untrim match against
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
};

// The parsed command line, or nullopt with `error` set for bad usage.
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace kelvra::batch
