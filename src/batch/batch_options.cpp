#include "batch/batch_options.h"

#include <utility>

namespace kelvra::batch {

const char* const kUsage =
    "usage: kelvra-batch [--program-folder DIR] trim [--permanent] [--output DIR] [--separate-folders]\n"
    "                    [--quick-rename] SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] identify SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] update-db\n"
    "       kelvra-batch [--program-folder DIR] rename [--repack 7z|zip|nds|none] SOURCE_FOLDER [NAME ...]\n";

namespace {

// RepackAs by its command-line word.
std::optional<RepackChoice> RepackChoiceNamed(const std::string& word) {
  static constexpr std::pair<const char*, RepackChoice> kWords[] = {
      {"7z", RepackChoice::SevenZip}, {"zip", RepackChoice::Zip}, {"nds", RepackChoice::Nds},
      {"none", RepackChoice::DontRepack}};
  for (const auto& [name, choice] : kWords) {
    if (word == name) {
      return choice;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& args, std::string& error) {
  BatchOptions result;
  std::size_t i = 0;
  auto value = [&](const std::string& flag) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      error = flag + " needs a value";
      return std::nullopt;
    }
    return args[++i];
  };

  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (args[i] == "--program-folder") {
      auto v = value(args[i]);
      if (!v) {
        return std::nullopt;
      }
      result.programFolder = *v;
    } else {
      error = "unknown option " + args[i];
      return std::nullopt;
    }
  }
  if (i >= args.size()) {
    error = "no command given";
    return std::nullopt;
  }
  if (args[i] == "trim") {
    result.command = Command::Trim;
  } else if (args[i] == "identify") {
    result.command = Command::Identify;
  } else if (args[i] == "rename") {
    result.command = Command::Rename;
  } else if (args[i] == "update-db") {
    result.command = Command::UpdateDb;
    if (i + 1 < args.size()) {
      error = "update-db takes no arguments";
      return std::nullopt;
    }
    return result;
  } else {
    error = "unknown command " + args[i];
    return std::nullopt;
  }
  const bool trim = result.command == Command::Trim;
  ++i;

  bool endOfOptions = false;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && arg.starts_with("--") && result.command == Command::Rename) {
      if (arg != "--repack") {
        error = "unknown option " + arg;
        return std::nullopt;
      }
      auto v = value(arg);
      if (!v) {
        return std::nullopt;
      }
      result.repackAs = RepackChoiceNamed(*v);
      if (!result.repackAs) {
        error = "--repack takes 7z, zip, nds or none, not " + *v;
        return std::nullopt;
      }
    } else if (!endOfOptions && arg.starts_with("--")) {
      if (!trim) {
        error = "unknown option " + arg;
        return std::nullopt;
      }
      if (arg == "--permanent") {
        result.options.PermanentTrim = true;
      } else if (arg == "--output") {
        auto v = value(arg);
        if (!v) {
          return std::nullopt;
        }
        result.options.UseCustomOutput = true;
        result.options.CustomOutputPath = *v;
      } else if (arg == "--separate-folders") {
        result.options.SeparateFolders = true;
      } else if (arg == "--quick-rename") {
        result.quickRename = true;
      } else {
        error = "unknown option " + arg;
        return std::nullopt;
      }
    } else if (result.sourceFolder.empty()) {
      result.sourceFolder = arg;
    } else {
      result.names.push_back(arg);
    }
  }
  if (result.sourceFolder.empty()) {
    error = "no SOURCE_FOLDER given";
    return std::nullopt;
  }
  // As in the window: an output folder rules out cutting the selected file in place.
  if (result.options.UseCustomOutput) {
    result.options.PermanentTrim = false;
  }
  return result;
}

}  // namespace kelvra::batch
