/*
 * Checks how the batch program reads its command line, by running it and looking at exit status,
 * stdout and stderr. Refused command lines must give status 2, an empty stdout, and one reason
 * followed by the usage on stderr. Help and version must give status 0 with their text on stdout
 * and nothing on stderr. The last test trims real ROM files to show where flags end and file names
 * begin. Each test works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::RunBatch;
using test::TempDir;
using Args = std::vector<std::string>;

// One refused command line and the reason expected for it, without the "kelvra-batch: " prefix
// that the loop adds.
struct UsageCase {
  Args args;  // after "--program-folder PROG" when `withProgram`
  bool withProgram;
  const char* message;
};

// Every way a command line is refused, with the one line that says why.
TEST(BatchUsage, EachRefusalNamesItsReason) {
  TempDir dir;
  const std::string prog = dir.Folder("prog");
  const std::string roms = dir.Folder("roms");
  // Flags belong to a command or to the program, so the same word can be valid in one place and
  // refused in another: --permanent is unknown before trim and after rename, and --program-folder
  // is unknown once the command has been read. A flag that needs a value takes the next word as it
  // stands, so "--repack --" complains about the value "--" instead of ending the flags.
  const std::vector<UsageCase> cases = {
      {{}, false, "no command given"},
      {{}, true, "no command given"},
      {{"--program-folder"}, false, "--program-folder needs a value"},
      {{"--bogus", "trim", roms}, false, "unknown option --bogus"},
      {{"--permanent", "trim", roms}, true, "unknown option --permanent"},
      {{"rename-all", roms}, true, "unknown command rename-all"},
      {{"update-db", "extra"}, true, "update-db takes no arguments"},
      {{"update-db", "--permanent"}, true, "update-db takes no arguments"},
      {{"trim"}, true, "no SOURCE_FOLDER given"},
      {{"trim", "--"}, true, "no SOURCE_FOLDER given"},
      {{"trim", "--permanent"}, true, "no SOURCE_FOLDER given"},
      {{"trim", "--bogus", roms}, true, "unknown option --bogus"},
      {{"trim", roms, "--output"}, true, "--output needs a value"},
      {{"trim", "--repack", "7z", roms}, true, "unknown option --repack"},
      {{"trim", "--program-folder", prog, roms}, true, "unknown option --program-folder"},
      {{"identify", "--output", roms}, true, "unknown option --output"},
      {{"identify", "--quick-rename", roms}, true, "unknown option --quick-rename"},
      {{"identify", "--repack", "zip", roms}, true, "unknown option --repack"},
      {{"rename", "--repack", "rar", roms}, true, "--repack takes 7z, zip, nds or none, not rar"},
      {{"rename", "--repack", "--", roms}, true, "--repack takes 7z, zip, nds or none, not --"},
      {{"rename", roms, "--repack"}, true, "--repack needs a value"},
      {{"rename", "--permanent", roms}, true, "unknown option --permanent"},
      {{"rename", "--separate-folders", roms}, true, "unknown option --separate-folders"},
      {{"rename"}, true, "no SOURCE_FOLDER given"},
      {{"undo", "one", "two"}, true, "undo takes one RUN-ID at most"},
      {{"undo", "--dry-run"}, true, "undo takes one RUN-ID at most"},
      {{"identify", "--dry-run", roms}, true, "unknown option --dry-run"},
      {{"save-convert", "a.sav"}, false, "save-convert needs --to raw or --to dsv"},
      {{"save-convert", "--to", "gba", "a.sav"}, false, "--to takes raw or dsv, not gba"},
      {{"save-convert", "--to", "raw"}, false, "no FILE given"},
      {{"trim", "--to", "raw", roms}, true, "unknown option --to"},
  };
  for (const UsageCase& c : cases) {
    // With withProgram set, {"trim"} is run as "--program-folder PROG trim"; without it the words
    // are passed alone, which lets a case check what is refused when no folder is named.
    Args args = c.withProgram ? Args{"--program-folder", prog} : Args{};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A failed EXPECT doesn't stop the loop, so the trace is what tells which command line a
    // failure belongs to.
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = RunBatch(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    // The newline straight after the message makes this an exact match of the first line: extra
    // words after the reason fail the test.
    EXPECT_TRUE(result.err.starts_with(std::string("kelvra-batch: ") + c.message + "\nusage: kelvra-batch "))
        << result.err;
  }
}

// One command line that asks for help, with words its answer must and must not contain. Both lists
// are plain substring searches over the whole of stdout.
struct HelpCase {
  Args args;
  const char* startsWith;             // the first line of the help
  std::vector<const char*> mentions;  // words the help names
  std::vector<const char*> omits;     // words it must not name
};

// Help and version go to stdout with exit status 0 and change nothing; the program's help names
// every command and flag, a command's help only its own flags.
TEST(BatchUsage, HelpAndVersionAnswerOnStdout) {
  TempDir dir;
  const std::string prog = dir.Folder("prog");
  const std::string roms = dir.Folder("roms");
  // This list is kept by hand, so a new command or flag is checked in the program's help only once
  // it is added here.
  const std::vector<const char*> everything = {"trim",
                                               "identify",
                                               "rename",
                                               "update-db",
                                               "undo",
                                               "--program-folder",
                                               "--permanent",
                                               "--output",
                                               "--separate-folders",
                                               "--quick-rename",
                                               "--repack",
                                               "--dry-run",
                                               "--help",
                                               "--version",
                                               "save-convert",
                                               "--to"};
  // Help wins wherever it stands: "bogus" after --help is not refused, -h still counts after a
  // folder and an --output value, and update-db accepts --help although it takes no arguments. A
  // command named before the flag selects that command's own help.
  const std::vector<HelpCase> cases = {
      {{"--help"}, "usage: kelvra-batch ", everything, {}},
      {{"-h"}, "usage: kelvra-batch ", everything, {}},
      {{"--program-folder", prog, "--help", "bogus"}, "usage: kelvra-batch ", everything, {}},
      {{"trim", "--help"},
       "usage: kelvra-batch [--program-folder DIR] trim ",
       {"--permanent", "--dry-run"},
       {"--repack", "undo"}},
      {{"trim", roms, "--output", "x", "-h"},
       "usage: kelvra-batch [--program-folder DIR] trim ",
       {"--quick-rename"},
       {"--repack"}},
      {{"rename", "--dry-run", "--help"},
       "usage: kelvra-batch [--program-folder DIR] rename ",
       {"--repack", "--dry-run"},
       {"--permanent"}},
      {{"update-db", "--help"}, "usage: kelvra-batch [--program-folder DIR] update-db", {}, {"--dry-run"}},
      {{"undo", "--help"}, "usage: kelvra-batch [--program-folder DIR] undo", {"RUN-ID"}, {"--dry-run"}},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = RunBatch(c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(c.startsWith)) << result.out;
    for (const char* word : c.mentions) {
      EXPECT_NE(result.out.find(word), std::string::npos) << word;
    }
    for (const char* word : c.omits) {
      EXPECT_EQ(result.out.find(word), std::string::npos) << word;
    }
  }

  // Every flag the help lists says what it does.
  std::istringstream help(RunBatch({"--help"}).out);
  // For a line such as "  --flag  Text", flag is 2 and gap is 8, the two spaces after the name;
  // the text found at 10 makes the line pass. The search for the gap starts at flag so that the
  // indentation isn't taken for it. A description must begin on the same line as its flag.
  for (std::string line; std::getline(help, line);) {
    const std::size_t flag = line.find_first_not_of(' ');
    // The npos test has to come first: compare throws std::out_of_range when its start lies beyond
    // the end of the line, as it would for a blank one.
    if (flag == std::string::npos || line.compare(flag, 2, "--") != 0) {
      continue;
    }
    const std::size_t gap = line.find("  ", flag);
    EXPECT_TRUE(gap != std::string::npos && line.find_first_not_of(' ', gap) != std::string::npos) << line;
  }

  const auto version = RunBatch({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "kelvra-batch 2.0\n");
  // One help case above was given this folder, so an empty folder shows that help wrote nothing
  // there. The check has to stay ahead of the trim run below, which gets the same folder.
  EXPECT_TRUE(std::filesystem::is_empty(prog)) << "help and version touch no program folder";

  // After "--" a "--help" is a file name, not a request for help.
  const auto named = RunBatch({"--program-folder", prog, "trim", roms, "--", "--help"});
  // No file called --help exists in the folder, and the run still ends with 0.
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_TRUE(named.out.starts_with("Starting Trimmer")) << named.out;
}

// Flags may follow the source folder; after "--" every word is a name, dashes or not.
TEST(BatchUsage, FlagsFollowTheFolderUntilTheDoubleDash) {
  TempDir dir;
  const std::string prog = dir.Folder("prog");
  const std::string roms = dir.Folder("roms");
  const std::string out = dir.Folder("out");
  test::RomSpec rom;
  // The data ends at 0x10000 of 0x30000 bytes, which leaves a tail of 0x20000 for the trim to cut.
  rom.usedSize = 0x10000;
  rom.fileSize = 0x30000;
  test::WriteRom(roms + "/--odd.nds", rom);
  // Both ROMs are built alike, so only the name given after "--" can explain why one is trimmed
  // and the other is not.
  test::WriteRom(roms + "/plain.nds", rom);
  // Before the "--", a word like --odd.nds would be refused as an unknown option. Here it narrows
  // the run to that one file of the source folder.
  const auto result = RunBatch({"--program-folder", prog, "trim", roms, "--output", out, "--", "--odd.nds"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(test::Exists(out + "/--odd.nds"));
  EXPECT_FALSE(test::Exists(out + "/plain.nds"));
  EXPECT_EQ(test::ReadBytes(out + "/--odd.nds").size(), 0x10000U);
  EXPECT_EQ(test::ReadBytes(roms + "/--odd.nds").size(), 0x30000U) << "an output folder leaves the source";
}

}  // namespace
}  // namespace kelvra
