/*
 * Runs whole trims on real files in a temporary folder, with renaming from a release database
 * switched on, and checks both the log and what is left on disk. SetUp installs a database whose
 * single entry matches the default test ROM. A test then writes its files, sets the host's options
 * and calls Trim, which lists the folder afresh and returns the log without its closing lines. The
 * parameterised part sends awkward titles down the same path and counts folder entries to show
 * that nothing got out.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/ownership_probe.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "trim/trim_run.h"

namespace kelvra {
namespace {

using test::Exists;
using test::ReadText;
using test::RomOfSize;
using test::TempDir;
using test::WriteText;
using Lines = std::vector<std::string>;

// The default test ROM's key: title, game code, secure-area checksum in hexadecimal.
constexpr const char* kKey = "SPACEGAMEAXYEA3F";

class QuickRenameTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string source = dir.Folder("roms");
  AppState state;
  test::TestHost host;

  void SetUp() override {
    state.SetProgramFolder(dir.Folder("prog"));
    state.SourceFolder = source;
    state.QuickRename = true;
    // Only the key has to match the ROM. The name becomes the file name with .NDS added, and
    // release number 123 appears as 0123 when a test asks for it.
    UseDatabase(std::string("[") + kKey + "]\nRelease No=123\nName=Star Harbour Racing\nCountry=EUR\n");
  }

  // Replaces the whole database, so calling this after SetUp drops the default entry. The loaded
  // flag is a separate field and has to be set along with it.
  void UseDatabase(const std::string& text) {
    state.ReleaseDatabase = ReleaseDatabase::Parse(text);
    state.ReleaseDatabaseLoaded = true;
  }

  std::string Src(const std::string& name) const { return source + "/" + name; }

  // Does one complete run on the named files. Each call clears the log and lists the folder again,
  // so a test can change files between two runs and see only the second run's lines.
  Lines Trim(const std::vector<std::string>& names) {
    state.StatusLog.ClearLog();
    state.SourceFileList = ReadSourceFileList(source);
    state.SourceFileList.SelectNames(names);
    TrimFiles(state, host);
    Lines lines = state.StatusLog.Lines();
    // The size is unsigned, so the run must have logged at least four lines; with fewer, the
    // subtraction would wrap to a huge size.
    lines.resize(lines.size() - 4);  // the count and the three totals lines
    return lines;
  }

  [[nodiscard]] std::size_t EntryCount(const std::string& folder) const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
};

TEST_F(QuickRenameTest, RenamesTheRomThenItsSaveAndTrimsUnderTheNewName) {
  test::WriteRom(Src("Game.nds"), RomOfSize());
  WriteText(Src("Game.sav"), "save data");
  host.options.IncludeReleaseNumber = true;
  host.options.DashReleaseNumber = true;
  const std::string renamed = Src("0123 - Star Harbour Racing.NDS");
  EXPECT_EQ(Trim({"Game.nds"}), (Lines{"Starting Trimmer ( 1 ROMs)", "Save found and renamed.",
                                       "File successfully renamed from Game.nds to " + renamed,
                                       "Trimmed 0123 - Star Harbour Racing_trim.NDS Saved : 0.13 MB"}));
  EXPECT_FALSE(Exists(Src("Game.nds")));
  EXPECT_FALSE(Exists(Src("Game.sav")));
  EXPECT_EQ(ReadText(Src("0123 - Star Harbour Racing.SAV")), "save data");
  EXPECT_EQ(test::ReadBytes(renamed), test::BuildRom(RomOfSize())) << "the renamed ROM itself is not cut";
  EXPECT_EQ(std::filesystem::file_size(Src("0123 - Star Harbour Racing_trim.NDS")), 0x10000U);
}

TEST_F(QuickRenameTest, AnUnknownKeyKeepsTheName) {
  UseDatabase("[OTHERKEY]\nName=Other\n");
  test::WriteRom(Src("Game.nds"), RomOfSize());
  EXPECT_EQ(Trim({"Game.nds"}),
            (Lines{"Starting Trimmer ( 1 ROMs)", "No details found in release list, skipping rename...",
                   "Trimmed Game_trim.NDS Saved : 0.13 MB"}));
}

// A FIFO where a ROM should be: the key is read without waiting for a writer, and the run
// goes on to the next file holding nothing it opened and leaving nothing behind.
TEST_F(QuickRenameTest, AFifoInPlaceOfARomIsSkippedWithoutWaiting) {
  // A plain read-only open of a FIFO blocks until something opens it for writing, so a mistake
  // here shows as a hanging test, not as a wrong line.
  ASSERT_EQ(::mkfifo(Src("Game.nds").c_str(), 0644), 0);
  test::WriteRom(Src("Other.nds"), RomOfSize());
  // Made after the input files and before the run, so that the input files do not count as
  // leftovers.
  const test::OwnershipProbe probe({source, state.TempFolder});
  EXPECT_EQ(Trim({"Game.nds", "Other.nds"}),
            (Lines{"Starting Trimmer ( 2 ROMs)", "No details found in release list, skipping rename...",
                   "Error opening " + Src("Game.nds") + ", Skipping file", "Reason: Not a regular file",
                   "File successfully renamed from Other.nds to " + Src("Star Harbour Racing.NDS"),
                   "Trimmed Star Harbour Racing_trim.NDS Saved : 0.13 MB"}));
  EXPECT_EQ(probe.Leaks(),
            (Lines{"left in " + source + ": Star Harbour Racing.NDS",
                   "left in " + source + ": Star Harbour Racing_trim.NDS", "gone from " + source + ": Other.nds"}));
}

TEST_F(QuickRenameTest, ACorrectNameIsLeftAndACaseOnlyDifferenceIsRenamed) {
  test::WriteRom(Src("Star Harbour Racing.NDS"), RomOfSize());
  host.options.PermanentTrim = true;
  EXPECT_EQ(Trim({"Star Harbour Racing.NDS"}),
            (Lines{"Starting Trimmer ( 1 ROMs)", "File already correctly named, skipping rename...",
                   "Trimmed Star Harbour Racing.NDS Saved : 0.13 MB"}));

  // Changes only letter case on disk. The target differs from the present name by case alone, and
  // must be taken neither as already correct nor as occupied.
  std::filesystem::rename(Src("Star Harbour Racing.NDS"), Src("star harbour racing.nds"));
  EXPECT_EQ(Trim({"star harbour racing.nds"}),
            (Lines{"Starting Trimmer ( 1 ROMs)",
                   "File successfully renamed from star harbour racing.nds to " + Src("Star Harbour Racing.NDS"),
                   "File already trimmed, skipping..."}));
}

// An occupied target stops the ROM's rename, and the save then has to stay too, since the two
// belong together by their common stem Game. The trim still runs, under the old name.
TEST_F(QuickRenameTest, ATakenNameLeavesRomAndSaveTogether) {
  test::WriteRom(Src("Game.nds"), RomOfSize());
  WriteText(Src("Game.SAV"), "mine");
  WriteText(Src("Star Harbour Racing.NDS"), "someone else's file");
  EXPECT_EQ(Trim({"Game.nds"}), (Lines{"Starting Trimmer ( 1 ROMs)",
                                       "File unsuccessfully renamed from Game.nds to " + Src("Star Harbour Racing.NDS"),
                                       "Save Game.SAV left under its name, as its ROM was not renamed",
                                       "Trimmed Game_trim.NDS Saved : 0.13 MB"}));
  EXPECT_EQ(ReadText(Src("Game.SAV")), "mine");
  EXPECT_FALSE(Exists(Src("Star Harbour Racing.SAV")));
  EXPECT_EQ(ReadText(Src("Star Harbour Racing.NDS")), "someone else's file");
}

// Here the ROM's target is free and only the save's is taken. The ROM gets its new name, the save
// keeps the old one, and the log reports the split, with the save's line after the ROM's.
TEST_F(QuickRenameTest, ASaveThatCannotFollowIsReportedAndNothingIsReplaced) {
  test::WriteRom(Src("Game.nds"), RomOfSize());
  WriteText(Src("Game.sav"), "mine");
  WriteText(Src("Star Harbour Racing.SAV"), "an older save");
  host.options.PermanentTrim = true;
  EXPECT_EQ(Trim({"Game.nds"}), (Lines{"Starting Trimmer ( 1 ROMs)",
                                       "File successfully renamed from Game.nds to " + Src("Star Harbour Racing.NDS"),
                                       "Save Game.sav could not be renamed to Star Harbour Racing.SAV",
                                       "Trimmed Star Harbour Racing.NDS Saved : 0.13 MB"}));
  EXPECT_EQ(ReadText(Src("Game.sav")), "mine");
  EXPECT_EQ(ReadText(Src("Star Harbour Racing.SAV")), "an older save");
}

// The rename must be refused as well as the trim; otherwise the ROM would end up under a new name
// but untrimmed.
TEST_F(QuickRenameTest, AReadOnlyRomIsNotRenamedAndThenSkipped) {
  test::WriteRom(Src("Game.nds"), RomOfSize());
  test::MakeReadOnly(Src("Game.nds"));
  host.options.PermanentTrim = true;  // a copy-trim would only read it
  EXPECT_EQ(Trim({"Game.nds"}),
            (Lines{"Starting Trimmer ( 1 ROMs)",
                   "File unsuccessfully renamed from Game.nds to " + Src("Star Harbour Racing.NDS"),
                   "Error opening " + Src("Game.nds") + ", Skipping file", "Reason: Permission denied"}));
  EXPECT_TRUE(Exists(Src("Game.nds")));
}

TEST_F(QuickRenameTest, WithoutQuickRenameNothingIsRenamed) {
  state.QuickRename = false;
  test::WriteRom(Src("Game.nds"), RomOfSize());
  EXPECT_EQ(Trim({"Game.nds"}), (Lines{"Starting Trimmer ( 1 ROMs)", "Trimmed Game_trim.NDS Saved : 0.13 MB"}));
  EXPECT_TRUE(Exists(Src("Game.nds")));
}

struct HostileTitle {
  const char* title;
  const char* expectedName;  // nullptr: the file system refuses the name
};

// GoogleTest calls this to show the parameter. A null char pointer must not be streamed, hence the
// substitute word.
void PrintTo(const HostileTitle& c, std::ostream* os) {
  *os << (c.expectedName != nullptr ? c.expectedName : "refused");
}

class QuickRenameHostileTitles : public QuickRenameTest, public ::testing::WithParamInterface<HostileTitle> {};

TEST_P(QuickRenameHostileTitles, NeverLeaveTheSourceFolder) {
  UseDatabase(std::string("[") + kKey + "]\nName=" + GetParam().title + "\n");
  test::WriteRom(Src("Game.nds"), RomOfSize());
  host.options.PermanentTrim = true;
  const Lines lines = Trim({"Game.nds"});
  ASSERT_EQ(lines.size(), 3U);
  if (GetParam().expectedName != nullptr) {
    EXPECT_EQ(lines[1], "File successfully renamed from Game.nds to " + Src(GetParam().expectedName));
    EXPECT_TRUE(Exists(Src(GetParam().expectedName)));
    EXPECT_EQ(lines[2], std::string("Trimmed ") + GetParam().expectedName + " Saved : 0.13 MB");
  } else {
    EXPECT_TRUE(lines[1].starts_with("File unsuccessfully renamed from Game.nds to ")) << lines[1];
    EXPECT_EQ(lines[2], "Trimmed Game.nds Saved : 0.13 MB");
  }
  // Everything stays in the source folder, and nothing appears beside it.
  EXPECT_EQ(EntryCount(source), 1U);
  // A ROM moved out of the folder would make the count above 0 instead of 1; one that landed next
  // to roms would make this one 3.
  EXPECT_EQ(EntryCount(dir.Path()), 2U);  // prog and roms
}

// Slashes of both kinds turn into dashes, so ../../escape becomes ..-..-escape, a single name
// inside the folder. Characters such as * and | are ordinary in a Linux name and stay. The last
// title has about 280 characters, more than the 255 bytes that common Linux file systems allow for
// one name.
INSTANTIATE_TEST_SUITE_P(
    All, QuickRenameHostileTitles,
    ::testing::Values(HostileTitle{"../../escape", "..-..-escape.NDS"}, HostileTitle{"a/b\\c", "a-b-c.NDS"},
                      HostileTitle{"Star*<Wars>|", "Star*<Wars>|.NDS"}, HostileTitle{"/", "-.NDS"},
                      HostileTitle{"..", "...NDS"},
                      HostileTitle{"This title is far too long for any file system to take as one name, "
                                   "so the rename must fail plainly and leave the ROM where and as it was, "
                                   "under the name it had, trimmed as usual, with one clear line in the log "
                                   "that says the rename did not happen, and nothing written anywhere else",
                                   nullptr}));

}  // namespace
}  // namespace kelvra
