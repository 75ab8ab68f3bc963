/*
 * Turns the words of a command line into a BatchOptions or a reason for refusing them, and builds
 * the help text from the same tables. ParseBatchArguments reads options up to the command, looks
 * the command up, scans the rest for a help request, and then reads flags and free words in one
 * loop. kFlags and kCommands drive both parsing and help, with a bit mask deciding which flags a
 * command takes. Helpers report failure as a non-empty reason, which Refuse hands to the caller.
 * The index into the words is passed by reference, so that a flag can step over its own value.
 */
#include "batch/batch_options.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace kelvra::batch {

// Written by hand, unlike HelpText, so a new flag or command has to be added here as well. The
// extern declaration in the header gives this pointer external linkage; a const at namespace scope
// would otherwise be private to this file.
const char* const kUsage =
    "usage: kelvra-batch [--program-folder DIR] [--dat FILE] trim [--permanent] [--output DIR] [--separate-folders]\n"
    "                    [--quick-rename] [--no-padding-check] SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] [--dat FILE] identify [--json] SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] [--dat FILE] untrim [--output DIR] SOURCE_FOLDER [NAME ...]\n"
    "       kelvra-batch [--program-folder DIR] update-db\n"
    "       kelvra-batch [--program-folder DIR] rename [--repack 7z|zip|nds|none] SOURCE_FOLDER [NAME ...]\n"
    "                    (trim and rename also take --dry-run)\n"
    "       kelvra-batch [--program-folder DIR] undo [RUN-ID]\n"
    "       kelvra-batch save-convert --to raw|dsv FILE ...\n"
    "       kelvra-batch --help | --version | COMMAND --help\n"
    "       (--jobs N before trim, rename, identify or untrim: archives unpacked at once)\n";

namespace {

// Where a flag may stand: before the command, or after one of the commands.
enum class FlagPlace : unsigned {
  // Each place is its own bit, so one flag can stand after several commands: --dry-run holds 2 | 4
  // = 6 and is found by trim (2) and by rename (4). A new command with flags of its own needs an
  // unused bit.
  BeforeCommand = 1U << 0,
  AfterTrim = 1U << 1,
  AfterRename = 1U << 2,
  AfterIdentify = 1U << 3,
  AfterUntrim = 1U << 4,
  AfterSaveConvert = 1U << 5,
};

// One shared bit is enough. FlagPlace{} has no bits, so it accepts nothing.
constexpr bool Accepts(FlagPlace accepted, FlagPlace place) {
  return (static_cast<unsigned>(accepted) & static_cast<unsigned>(place)) != 0;
}

// A scoped enum has no | of its own, hence the casts. The result may match no enumerator, which
// the fixed underlying type allows.
constexpr FlagPlace Either(FlagPlace a, FlagPlace b) {
  return static_cast<FlagPlace>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Whether a flag reads the word after it as its value.
enum class FlagValue { None, Next };

// `apply` is a plain function pointer, so a row's lambda cannot capture: it works only through its
// two parameters. A flag with FlagValue::None is handed an empty `value`.
struct Flag {
  const char* name;
  FlagValue value;
  FlagPlace place;
  // Sets what the flag says; the reason when its value is refused, else empty.
  std::string (*apply)(BatchOptions& result, const std::string& value);
};

// RepackAs by its command-line word.
std::optional<RepackChoice> RepackChoiceNamed(const std::string& word) {
  // Matching is exact and minds case, so "7Z" is not found.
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

// A name may have several rows if their places differ, as --output does. Row order is also the
// order in the help text. A flag given twice is applied twice, so the last value stays.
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
    {"--jobs", FlagValue::Next, FlagPlace::BeforeCommand,
     [](BatchOptions& r, const std::string& v) {
       // Three digits at most keep std::stoul from throwing on a number too large for it, and the
       // digit test keeps out the signs and blanks it would accept. "064" becomes 64 and passes,
       // "100" is converted and then fails the range test, and "-1" becomes 0.
       const bool digits =
           !v.empty() && v.size() <= 3 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
       r.jobs = digits ? static_cast<std::size_t>(std::stoul(v)) : 0;
       // In BatchOptions a 0 means that no number was given, so a typed 0 is refused just like a
       // word that is no number.
       return r.jobs >= 1 && r.jobs <= kMostJobs
                  ? std::string()
                  : "--jobs takes a number from 1 to " + std::to_string(kMostJobs) + ", not " + v;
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
       // An unset optional marks a word that is not in the list; "none" gives a set one holding
       // DontRepack, and so passes.
       r.repackAs = RepackChoiceNamed(v);
       return r.repackAs ? std::string() : "--repack takes 7z, zip, nds or none, not " + v;
     }},
    {"--to", FlagValue::Next, FlagPlace::AfterSaveConvert,
     [](BatchOptions& r, const std::string& v) {
       // Stored before it is checked, as in --jobs: a refusal makes ParseBatchArguments return
       // nullopt, so the bad value never reaches its caller.
       r.saveFormat = v;
       return v == "raw" || v == "dsv" ? std::string() : "--to takes raw or dsv, not " + v;
     }},
    {"--dry-run", FlagValue::None, Either(FlagPlace::AfterTrim, FlagPlace::AfterRename),
     [](BatchOptions& r, const std::string&) {
       r.dryRun = true;
       return std::string();
     }},
};

struct CommandWord {
  const char* name;
  Command command;
  FlagPlace flags;         // the flags that may follow it
  bool takesSourceFolder;  // false: nothing may follow it
};

// save-convert is marked as taking a source folder so that its files go through the common loop;
// SaveConvertArguments then moves the first one back among the names. Row order is the order of
// the commands in the help text.
constexpr CommandWord kCommands[] = {
    {"trim", Command::Trim, FlagPlace::AfterTrim, true},
    {"identify", Command::Identify, FlagPlace::AfterIdentify, true},
    {"untrim", Command::Untrim, FlagPlace::AfterUntrim, true},
    {"rename", Command::Rename, FlagPlace::AfterRename, true},
    {"update-db", Command::UpdateDb, FlagPlace{}, false},
    {"undo", Command::Undo, FlagPlace{}, false},
    {"save-convert", Command::SaveConvert, FlagPlace::AfterSaveConvert, true},
};

// The words that ask for help rather than a run, wherever a flag may stand.
bool AsksForHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

// Applies the flag args[i] (moving `i` past its value) where `place` allows it; the reason
// it is refused, or empty.
std::string ReadFlag(const std::vector<std::string>& args, std::size_t& i, FlagPlace place, BatchOptions& result) {
  // This reference stays on the flag's own word after `i` has moved to the value.
  const std::string& name = args[i];
  for (const Flag& flag : kFlags) {
    // Name and place are tested together because the search must go on after a match by name
    // alone: for `trim --output D` the untrim row comes first and is passed over. A flag in the
    // wrong place, such as --json after trim, ends as an unknown option.
    if (name != flag.name || !Accepts(flag.place, place)) {
      continue;
    }
    std::string value;
    if (flag.value == FlagValue::Next) {
      if (i + 1 >= args.size()) {
        return name + " needs a value";
      }
      // The next word is taken whatever it looks like, so `--output --dry-run` names a folder
      // "--dry-run". `i` is left on the value, and the calling loop's own ++i goes on to the word
      // after it.
      value = args[++i];
    }
    return flag.apply(result, value);
  }
  return "unknown option " + name;
}

// What --help says of each command and flag. A command or flag missing here is still listed,
// by its name alone.
struct CommandHelp {
  Command command;
  const char* arguments;
  const char* summary;
};

constexpr CommandHelp kCommandHelp[] = {
    {Command::Trim, "SOURCE_FOLDER [NAME ...]",
     "Cuts the unused tail off the ROMs in SOURCE_FOLDER (loose .nds, or inside .zip, .rar, .7z);\n"
     "by default the trimmed copy goes beside the source."},
    {Command::Identify, "SOURCE_FOLDER [NAME ...]", "Names the release each ROM is, from the release database."},
    {Command::Rename, "SOURCE_FOLDER [NAME ...]",
     "Renames the ROMs from the release database, repacking them as the settings or --repack say;\n"
     "each run is written to the rename journal."},
    {Command::UpdateDb, "", "Downloads the release database afresh."},
    {Command::Undo, "[RUN-ID]",
     "Renames back what a rename run renamed (default: the last run), where it is still as the run\n"
     "left it; says what it cannot undo."},
    {Command::SaveConvert, "--to raw|dsv FILE ...",
     "Writes each save beside itself in the other format: a DeSmuME .dsv as the raw NAME.sav of\n"
     "flash carts and other emulators, or a raw save as a .dsv; never over a different file."},
};

struct FlagHelp {
  // The key is the name without a place, so both --output rows of kFlags share one help row.
  const char* name;
  const char* value;  // the name of its value, or empty
  const char* summary;
};

constexpr FlagHelp kFlagHelp[] = {
    {"--program-folder", "DIR", "use DIR as the program folder (settings, database, TEMP)"},
    {"--dat", "FILE", "a Logiqx DAT to match ROMs against (identify, untrim)"},
    {"--jobs", "N", "unpack up to N archives at once (default: the settings file, else the number of cores)"},
    {"--permanent", "", "cut the ROM itself rather than writing a trimmed copy"},
    {"--output", "DIR", "write the trimmed ROMs into DIR"},
    {"--separate-folders", "", "with --output: one folder per game"},
    {"--quick-rename", "", "give the trimmed ROMs their release database names"},
    {"--no-padding-check", "", "cut even where the tail holds something other than padding"},
    {"--repack", "7z|zip|nds|none", "what each renamed ROM becomes (default: the settings file)"},
    {"--dry-run", "", "change nothing; print what would happen to each file"},
    {"--json", "", "print one JSON object per ROM instead of the log lines"},
    {"--to", "raw|dsv", "the format to write"},
};

std::string FlagLine(const Flag& flag) {
  std::string head = flag.name;
  const char* summary = "";
  for (const FlagHelp& help : kFlagHelp) {
    // The string_view makes this compare characters; two plain char pointers would compare
    // addresses.
    if (std::string_view(help.name) == flag.name) {
      if (*help.value != '\0') {
        head += std::string(" ") + help.value;
      }
      summary = help.summary;
    }
  }
  // An unchanged head means no value name was found, so a generic one shows that the flag still
  // reads a value.
  if (flag.value == FlagValue::Next && head == flag.name) {
    head += " VALUE";
  }
  // Pads to 28 columns so that the summaries line up, yet keeps two blanks after a long head:
  // "--repack 7z|zip|nds|none" has 24 characters and is filled to 28, while a head of 30 would
  // grow to 32.
  head.resize(std::max<std::size_t>(head.size() + 2, 28), ' ');
  return "  " + head + summary + "\n";
}

// The result points into the static table, so nobody frees it. It is nullptr when the command has
// no row, and CommandSection then writes just the name and the flags.
const CommandHelp* HelpOf(Command command) {
  for (const CommandHelp& help : kCommandHelp) {
    if (help.command == command) {
      return &help;
    }
  }
  return nullptr;
}

// The indent goes before the first line and after each newline, and a newline closes the text.
// `text` must not end in a newline itself, or a line of blanks would follow.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string out = indent;
  for (const char c : text) {
    out += c;
    if (c == '\n') {
      out += indent;
    }
  }
  return out + "\n";
}

std::string CommandSection(const CommandWord& word) {
  const CommandHelp* help = HelpOf(word.command);
  std::string text = std::string("  ") + word.name;
  if (help != nullptr && *help->arguments != '\0') {
    text += std::string(" ") + help->arguments;
  }
  text += "\n";
  if (help != nullptr) {
    text += Indented(help->summary, "      ");
  }
  for (const Flag& flag : kFlags) {
    if (word.flags != FlagPlace{} && Accepts(flag.place, word.flags)) {
      // FlagLine begins with two blanks of its own, so flags stand six columns in.
      text += "    " + FlagLine(flag);
    }
  }
  return text;
}

// The options before the command; `i` ends at the command. A request for help or the version
// ends them. The reason they are refused, or empty.
std::string ReadOptionsBeforeCommand(const std::vector<std::string>& args, std::size_t& i, BatchOptions& result) {
  // "-h" needs its own test because it lacks the "--" that keeps the loop going; another word with
  // a single dash ends the loop and is looked up as a command. For `--jobs 4 trim`, ReadFlag
  // leaves `i` at 1, ++i makes it 2, and the loop stops on "trim".
  for (i = 0; i < args.size() && (args[i].starts_with("--") || AsksForHelp(args[i])); ++i) {
    if (AsksForHelp(args[i])) {
      result.request = Request::Help;
      return {};
    }
    // Not a row of kFlags, so it is understood before the command only.
    if (args[i] == "--version") {
      result.request = Request::Version;
      return {};
    }
    if (std::string reason = ReadFlag(args, i, FlagPlace::BeforeCommand, result); !reason.empty()) {
      return reason;
    }
  }
  return {};
}

const CommandWord* CommandNamed(const std::string& word) {
  for (const CommandWord& command : kCommands) {
    if (word == command.name) {
      return &command;
    }
  }
  return nullptr;
}

// Whether a word after the command at `commandAt`, before any "--", asks for help.
bool AsksForHelpAfter(const std::vector<std::string>& args, std::size_t commandAt) {
  // This scan does not know which words are values, so `trim --output --help` asks for help too.
  // In `trim DIR -- --help` the last word is a name.
  for (std::size_t k = commandAt + 1; k < args.size() && args[k] != "--"; ++k) {
    if (AsksForHelp(args[k])) {
      return true;
    }
  }
  return false;
}

// The words after a command that takes no source folder: none, or undo's one RUN-ID. The
// reason they are refused, or empty.
std::string ReadArgumentsOf(const CommandWord& command, const std::vector<std::string>& args, std::size_t commandAt,
                            BatchOptions& result) {
  // This cannot wrap below zero, because commandAt is the index of an existing word.
  const std::size_t rest = args.size() - commandAt - 1;
  if (rest == 0) {
    return {};
  }
  if (command.command != Command::Undo) {
    return std::string(command.name) + " takes no arguments";
  }
  // A leading dash is refused so that a mistyped flag is not taken for a run.
  if (rest == 1 && !args[commandAt + 1].starts_with("-")) {
    result.runId = args[commandAt + 1];
    return {};
  }
  return std::string(command.name) + " takes one RUN-ID at most";
}

// The one way out of a refused command line.
std::nullopt_t Refuse(std::string& error, std::string reason) {
  // nullopt_t converts to any std::optional, so callers can return this call directly. Nothing
  // else writes `error`, so after a successful parse it still holds what the caller left in it.
  error = std::move(reason);
  return std::nullopt;
}

// save-convert's arguments are files, each on its own, and it needs a format.
std::optional<BatchOptions> SaveConvertArguments(BatchOptions result, std::string& error) {
  if (!result.sourceFolder.empty()) {
    // The first FILE was read as the source folder: it goes first again.
    result.names.push_back(std::exchange(result.sourceFolder, {}));
    // For files a b c the loop left a in sourceFolder and b c in names; the push made that b c a,
    // and this turns it into a b c. The push also ensures that end() - 1 exists.
    std::rotate(result.names.begin(), result.names.end() - 1, result.names.end());
  }
  if (result.saveFormat.empty()) {
    return Refuse(error, "save-convert needs --to raw or --to dsv");
  }
  if (result.names.empty()) {
    return Refuse(error, "no FILE given");
  }
  return result;
}

}  // namespace

// `args` must not include the program's own name, since its first word is already read as an
// option or the command.
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& args, std::string& error) {
  BatchOptions result;
  std::size_t i = 0;
  if (std::string reason = ReadOptionsBeforeCommand(args, i, result); !reason.empty()) {
    return Refuse(error, std::move(reason));
  }
  // Words after an early --help or --version are not looked at, so `--version nonsense` still
  // prints the version.
  if (result.request != Request::Run) {
    return result;
  }
  if (i >= args.size()) {
    return Refuse(error, "no command given");
  }
  const CommandWord* command = CommandNamed(args[i]);
  if (command == nullptr) {
    return Refuse(error, "unknown command " + args[i]);
  }
  result.command = command->command;
  // Comes before the arguments are checked, so `trim --bogus --help` shows help instead of
  // refusing --bogus.
  if (AsksForHelpAfter(args, i)) {
    result.request = Request::Help;
    result.helpFor = command->command;
    return result;
  }
  if (!command->takesSourceFolder) {
    if (std::string reason = ReadArgumentsOf(*command, args, i, result); !reason.empty()) {
      return Refuse(error, std::move(reason));
    }
    return result;
  }

  bool endOfOptions = false;
  for (++i; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!endOfOptions && arg == "--") {
      // Only the first "--" is dropped; a later one is an ordinary word, as is a name that begins
      // with dashes.
      endOfOptions = true;
    } else if (!endOfOptions && arg.starts_with("--")) {
      if (std::string reason = ReadFlag(args, i, command->flags, result); !reason.empty()) {
        return Refuse(error, std::move(reason));
      }
    } else if (result.sourceFolder.empty()) {
      // The first free word is the folder wherever the flags stand: `trim --dry-run DIR A B` gives
      // DIR and the names A and B. A word with a single dash, such as "-x", counts as free.
      result.sourceFolder = arg;
    } else {
      result.names.push_back(arg);
    }
  }
  // Has to precede the source folder test, as save-convert has its own required arguments and has
  // to empty sourceFolder.
  if (result.command == Command::SaveConvert) {
    return SaveConvertArguments(std::move(result), error);
  }
  if (result.sourceFolder.empty()) {
    return Refuse(error, "no SOURCE_FOLDER given");
  }
  // As in the window: an output folder rules out cutting the selected file in place.
  if (result.options.UseCustomOutput) {
    // Done after the loop so that the order of --output and --permanent does not matter.
    result.options.PermanentTrim = false;
  }
  return result;
}

// Gives one command's section, or the whole program's text when no command is given. In the usage
// line save-convert is tested first, because its takesSourceFolder is true as well.
std::string HelpText(std::optional<Command> command) {
  if (command) {
    for (const CommandWord& word : kCommands) {
      if (word.command == *command) {
        return std::string("usage: kelvra-batch [--program-folder DIR] ") + word.name + " [OPTIONS]" +
               (word.command == Command::SaveConvert ? " FILE ..."
                : word.takesSourceFolder             ? " SOURCE_FOLDER [NAME ...]"
                                                     : "") +
               "\n\n" + CommandSection(word);
      }
    }
  }
  std::string text =
      "usage: kelvra-batch [--program-folder DIR] COMMAND [OPTIONS] [ARGUMENTS]\n"
      "\n"
      "Trims and renames Nintendo DS ROMs, loose or in archives, without a window. Standard output\n"
      "carries the status log lines of the run; errors go to standard error.\n"
      "\n"
      "Options before the command:\n";
  for (const Flag& flag : kFlags) {
    if (Accepts(flag.place, FlagPlace::BeforeCommand)) {
      text += FlagLine(flag);
    }
  }
  // Neither -h nor --version is in kFlags, so these two lines are written by hand, with blanks to
  // match the column FlagLine pads to.
  text += "  -h, --help                  show this help, or a command's with COMMAND --help\n";
  text += "  --version                   show the version\n\nCommands:\n";
  for (const CommandWord& word : kCommands) {
    text += CommandSection(word);
  }
  text +=
      "\nExit status: 0 when the run ended, 1 on an error that ended it, 2 on a usage error, 3 when\n"
      "the run ended but some files could not be handled (each has its lines).\n"
      "See kelvra-batch(1).\n";
  return text;
}

std::string VersionText() {
  return std::string("kelvra-batch ") + KELVRA_VERSION + "\n";
}

}  // namespace kelvra::batch
