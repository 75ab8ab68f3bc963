#include "batch/batch_options.h"

#include <utility>

namespace kelvra::batch {

const char* const kUsage =
    "usage: kelvra-batch [--program-folder DIR] [--dat FILE] trim [--permanent] [--output DIR] [--separate-folders]\n"
    "                    [--quick-rename] [--no-padding-check] SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] [--dat FILE] identify [--json] SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] [--dat FILE] untrim [--output DIR] SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] update-db\n"
    "       kelvra-batch [--program-folder DIR] rename [--repack 7z|zip|nds|none] SOURCE_FOLDER [NAME ...]\n";

namespace {

// Where a flag may stand: before the command, or after one of the commands.
enum class FlagPlace : unsigned {
  BeforeCommand = 1U << 0,
  AfterTrim = 1U << 1,
  AfterRename = 1U << 2,
  AfterIdentify = 1U << 3,
  AfterUntrim = 1U << 4,
};

constexpr bool Accepts(FlagPlace accepted, FlagPlace place) {
  return (static_cast<unsigned>(accepted) & static_cast<unsigned>(place)) != 0;
}

// Whether a flag reads the word after it as its value.
enum class FlagValue { None, Next };

struct Flag {
  const char* name;
  FlagValue value;
  FlagPlace place;
  // Sets what the flag says; the reason when its value is refused, else empty.
  std::string (*apply)(BatchOptions& result, const std::string& value);
};

// RepackAs by its command-line word.
std::optional<RepackChoice> RepackChoiceNamed(const std::string& word) {
  static constexpr std::pair<const char*, RepackChoice> kWords[] = {{"7z", RepackChoice::SevenZip},
                                                                    {"zip", RepackChoice::Zip},
                                                                    {"nds", RepackChoice::Nds},
                                                                    {"none", RepackChoice::DontRepack}};
  for (const auto& [name, choice] : kWords) {
    if (word == name) {
      return choice;
    }
  }
  return std::nullopt;
}

constexpr Flag kFlags[] = {
    {"--program-folder", FlagValue::Next, FlagPlace::BeforeCommand,
     [](BatchOptions& r, const std::string& v) {
       r.programFolder = v;
       return std::string();
     }},
    {"--dat", FlagValue::Next, FlagPlace::BeforeCommand,
     [](BatchOptions& r, const std::string& v) {
       r.datPath = v;
       return std::string();
     }},
    {"--json", FlagValue::None, FlagPlace::AfterIdentify,
     [](BatchOptions& r, const std::string&) {
       r.json = true;
       return std::string();
     }},
    {"--output", FlagValue::Next, FlagPlace::AfterUntrim,
     [](BatchOptions& r, const std::string& v) {
       r.options.UseCustomOutput = true;
       r.options.CustomOutputPath = v;
       return std::string();
     }},
    {"--permanent", FlagValue::None, FlagPlace::AfterTrim,
     [](BatchOptions& r, const std::string&) {
       r.options.PermanentTrim = true;
       return std::string();
     }},
    {"--output", FlagValue::Next, FlagPlace::AfterTrim,
     [](BatchOptions& r, const std::string& v) {
       r.options.UseCustomOutput = true;
       r.options.CustomOutputPath = v;
       return std::string();
     }},
    {"--separate-folders", FlagValue::None, FlagPlace::AfterTrim,
     [](BatchOptions& r, const std::string&) {
       r.options.SeparateFolders = true;
       return std::string();
     }},
    {"--quick-rename", FlagValue::None, FlagPlace::AfterTrim,
     [](BatchOptions& r, const std::string&) {
       r.quickRename = true;
       return std::string();
     }},
    {"--no-padding-check", FlagValue::None, FlagPlace::AfterTrim,
     [](BatchOptions& r, const std::string&) {
       r.options.paddingCheck = false;
       return std::string();
     }},
    {"--repack", FlagValue::Next, FlagPlace::AfterRename,
     [](BatchOptions& r, const std::string& v) {
       r.repackAs = RepackChoiceNamed(v);
       return r.repackAs ? std::string() : "--repack takes 7z, zip, nds or none, not " + v;
     }},
};

struct CommandWord {
  const char* name;
  Command command;
  FlagPlace flags;         // the flags that may follow it
  bool takesSourceFolder;  // false: nothing may follow it
};

constexpr CommandWord kCommands[] = {
    {"trim", Command::Trim, FlagPlace::AfterTrim, true},
    {"identify", Command::Identify, FlagPlace::AfterIdentify, true},
    {"untrim", Command::Untrim, FlagPlace::AfterUntrim, true},
    {"rename", Command::Rename, FlagPlace::AfterRename, true},
    {"update-db", Command::UpdateDb, FlagPlace{}, false},
};

// Applies the flag args[i] (moving `i` past its value) where `place` allows it; the reason
// it is refused, or empty.
std::string ReadFlag(const std::vector<std::string>& args, std::size_t& i, FlagPlace place, BatchOptions& result) {
  const std::string& name = args[i];
  for (const Flag& flag : kFlags) {
    if (name != flag.name || !Accepts(flag.place, place)) {
      continue;
    }
    std::string value;
    if (flag.value == FlagValue::Next) {
      if (i + 1 >= args.size()) {
        return name + " needs a value";
      }
      value = args[++i];
    }
    return flag.apply(result, value);
  }
  return "unknown option " + name;
}

// The one way out of a refused command line.
std::nullopt_t Refuse(std::string& error, std::string reason) {
  error = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& args, std::string& error) {
  BatchOptions result;
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (std::string reason = ReadFlag(args, i, FlagPlace::BeforeCommand, result); !reason.empty()) {
      return Refuse(error, std::move(reason));
    }
  }
  if (i >= args.size()) {
    return Refuse(error, "no command given");
  }
  const CommandWord* command = nullptr;
  for (const CommandWord& word : kCommands) {
    if (args[i] == word.name) {
      command = &word;
      break;
    }
  }
  if (command == nullptr) {
    return Refuse(error, "unknown command " + args[i]);
  }
  result.command = command->command;
  if (!command->takesSourceFolder) {
    if (i + 1 < args.size()) {
      return Refuse(error, std::string(command->name) + " takes no arguments");
    }
    return result;
  }

  bool endOfOptions = false;
  for (++i; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && arg.starts_with("--")) {
      if (std::string reason = ReadFlag(args, i, command->flags, result); !reason.empty()) {
        return Refuse(error, std::move(reason));
      }
    } else if (result.sourceFolder.empty()) {
      result.sourceFolder = arg;
    } else {
      result.names.push_back(arg);
    }
  }
  if (result.sourceFolder.empty()) {
    return Refuse(error, "no SOURCE_FOLDER given");
  }
  // As in the window: an output folder rules out cutting the selected file in place.
  if (result.options.UseCustomOutput) {
    result.options.PermanentTrim = false;
  }
  return result;
}

}  // namespace kelvra::batch
