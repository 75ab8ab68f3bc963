/*
 * Checks how save files are matched to a ROM by name, where they go when the ROM gets a new name,
 * and how their contents are judged. The search tests lay out real files in a temporary folder,
 * while the archive tests work on entry names alone. The remaining tests cover the DeSmuME footer,
 * written by MakeDesmumeFooter and read back, and the size rule that decides whether a save is
 * reported with a problem.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rom/rom_saves.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::TempDir;

// Filler for saves where the size matters and the content does not; a run of one letter cannot be
// mistaken for a footer.
std::string Bytes(std::size_t size, char fill = 'S') {
  return std::string(size, fill);
}

TEST(RomSaves, EveryLayoutIsFoundWithoutRegardToCase) {
  struct Case {
    std::string name;  // relative to the ROM's folder
    SaveLayout layout;
  };
  const std::vector<Case> cases = {
      {"Game.sav", SaveLayout::Beside},
      {"GAME.SAV", SaveLayout::Beside},
      {"Game.nds.sav", SaveLayout::BesideNds},
      {"game.NDS.Sav", SaveLayout::BesideNds},
      {"Game.dsv", SaveLayout::BesideDsv},
      {"saves/Game.sav", SaveLayout::SavesFolder},
      {"Saves/GAME.sav", SaveLayout::SavesFolder},
      {"saves/Game.nds.sav", SaveLayout::SavesFolderNds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so the single save found can only be the one just written.
    TempDir dir;
    std::filesystem::create_directories(std::filesystem::path(dir / c.name).parent_path());
    test::WriteText(dir / "Game.nds", "rom");
    test::WriteText(dir / c.name, Bytes(8192));
    const auto saves = FindRomSaves(dir / "Game.nds");
    ASSERT_EQ(saves.size(), 1U);
    // The path has the spelling found on disk, such as GAME.SAV, and not one composed from the
    // ROM's name.
    EXPECT_EQ(saves[0].path, dir / c.name);
    EXPECT_EQ(saves[0].layout, c.layout);
    EXPECT_EQ(saves[0].format, SaveFormat::Raw);
    EXPECT_EQ(saves[0].rawSize, 8192);
    EXPECT_TRUE(saves[0].problems.empty());
  }
}

TEST(RomSaves, AllLayoutsAtOnceInOrderAndNothingElse) {
  TempDir dir;
  dir.Folder("saves");
  test::WriteText(dir / "Game.nds", "rom");
  // Written in a different order from the one expected below, so the result cannot simply follow
  // the order of creation.
  for (const char* name : {"saves/Game.nds.sav", "Game.dsv", "Game.sav", "saves/Game.sav", "Game.nds.sav"}) {
    test::WriteText(dir / name, Bytes(512));
  }
  // Not saves of Game.nds: another game's, another extension, a folder, a link.
  test::WriteText(dir / "Gamer.sav", Bytes(512));
  test::WriteText(dir / "Game.srm", Bytes(512));
  dir.Folder("saves/Game.nds.dsv");
  std::filesystem::create_symlink(dir / "Gamer.sav", dir / "saves/Other.sav");
  const auto saves = FindRomSaves(dir / "Game.nds");
  std::vector<std::string> found;
  found.reserve(saves.size());
  for (const RomSave& save : saves) {
    // Drops the folder and the slash after it, leaving the path relative to the ROM's folder.
    found.push_back(save.path.substr(dir.Path().size() + 1));
  }
  // Saves beside the ROM come first, then those in the saves folder; within each group .sav
  // precedes .nds.sav.
  EXPECT_EQ(found,
            (std::vector<std::string>{"Game.sav", "Game.nds.sav", "Game.dsv", "saves/Game.sav", "saves/Game.nds.sav"}));
}

TEST(RomSaves, LinkIsNoSave) {
  TempDir dir;
  test::WriteText(dir / "Game.nds", "rom");
  test::WriteText(dir / "elsewhere.sav", Bytes(512));
  // The link has a fitting name and leads to a file of valid size, so being a link is the one
  // thing that rules it out.
  std::filesystem::create_symlink(dir / "elsewhere.sav", dir / "Game.dsv");
  EXPECT_TRUE(FindRomSaves(dir / "Game.nds").empty());
}

// The finder of a run lists a folder once; what it listed and is gone since is not reported,
// and a name made since in the layout's own spelling is found.
TEST(RomSaves, FinderOfARunSeesTheFolderAsItIs) {
  TempDir dir;
  dir.Folder("saves");
  test::WriteText(dir / "A.DSV", Bytes(512));
  test::WriteText(dir / "saves/B.sav", Bytes(512));
  // Shared by all the lookups below, so the later ones meet a listing made before the folder
  // changed.
  SaveFinder finder;
  // a.nds itself does not exist: the search goes by the ROM's name and folder and does not need
  // the file.
  ASSERT_EQ(finder.Find(dir / "a.nds").size(), 1U);
  ASSERT_EQ(finder.Find(dir / "b.nds").size(), 1U);
  // The name stays in the listing made earlier, so the finder has to check the disk before
  // reporting it.
  std::filesystem::remove(dir / "A.DSV");
  // Missing from the earlier listing, but spelled exactly as the name formed from c.nds, so asking
  // the disk for that name finds it.
  test::WriteText(dir / "c.nds.sav", Bytes(512));
  EXPECT_TRUE(finder.Find(dir / "a.nds").empty());
  const auto made = finder.Find(dir / "c.nds");
  ASSERT_EQ(made.size(), 1U);
  EXPECT_EQ(made[0].path, dir / "c.nds.sav");
  EXPECT_EQ(finder.Find(dir / "b.nds")[0].path, dir / "saves/B.sav");
}

TEST(RomSaves, TargetKeepsLayoutAndSpellingUnderTheNewName) {
  struct Case {
    std::string save;
    std::string expected;  // beside the ROM placed at out/New Name.nds
  };
  // The extension keeps the save's own spelling except in the first case, which turns to upper
  // case. A middle .nds comes from the new ROM name, so Game.NDS.SAV becomes New Name.nds.SAV. The
  // folder keeps its spelling too: Saves stays Saves.
  const std::vector<Case> cases = {
      {"Game.sav", "out/New Name.SAV"},  // as it always has been
      {"Game.nds.sav", "out/New Name.nds.sav"},
      {"Game.NDS.SAV", "out/New Name.nds.SAV"},
      {"Game.dsv", "out/New Name.dsv"},
      {"Game.DSV", "out/New Name.DSV"},
      {"saves/Game.sav", "out/saves/New Name.sav"},
      {"Saves/Game.nds.sav", "out/Saves/New Name.nds.sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    TempDir dir;
    std::filesystem::create_directories(std::filesystem::path(dir / c.save).parent_path());
    test::WriteText(dir / "Game.NDS", "rom");
    test::WriteText(dir / c.save, Bytes(512));
    const auto saves = FindRomSaves(dir / "Game.NDS");
    ASSERT_EQ(saves.size(), 1U);
    // The out folder does not exist here; the target is worked out from the paths without moving
    // anything.
    EXPECT_EQ(SaveTargetFor(saves[0], dir / "Game.NDS", dir / "out/New Name.nds"), dir / c.expected);
  }
}

TEST(RomSaves, EntriesOfAnArchive) {
  EXPECT_EQ(SaveLayoutOfEntry("Game.nds", "GAME.SAV"), SaveLayout::Beside);
  EXPECT_EQ(SaveLayoutOfEntry("Game.nds", "Game.nds.sav"), SaveLayout::BesideNds);
  EXPECT_EQ(SaveLayoutOfEntry("Game.nds", "Game.dsv"), SaveLayout::BesideDsv);
  EXPECT_EQ(SaveLayoutOfEntry("Game.nds", "saves/Game.sav"), SaveLayout::SavesFolder);
  // The folder part must be the ROM's own, with saves directly below it in any case. A save at the
  // top of the archive does not belong to a ROM inside dir, as a later check shows.
  EXPECT_EQ(SaveLayoutOfEntry("dir/Game.nds", "dir/SAVES/Game.nds.sav"), SaveLayout::SavesFolderNds);
  EXPECT_EQ(SaveLayoutOfEntry("Game.nds", "other/Game.sav"), std::nullopt);
  EXPECT_EQ(SaveLayoutOfEntry("dir/Game.nds", "Game.sav"), std::nullopt);
  EXPECT_EQ(SaveLayoutOfEntry("Game.nds", "Other.sav"), std::nullopt);
  EXPECT_EQ(SaveLayoutOfEntry("Game.nds", "Game.txt"), std::nullopt);
}

TEST(DesmumeFooter, LayoutOfTheFooter) {
  const std::string footer = MakeDesmumeFooter(65536);
  ASSERT_EQ(footer.size(), kDesmumeFooterSize);
  EXPECT_TRUE(footer.starts_with("|<--Snip above here to create a raw sav by excluding this DeSmuME savedata footer:"));
  EXPECT_TRUE(footer.ends_with("|-DESMUME SAVE-|"));
  // Six little-endian fields after the 82-byte text: written, padded, type, address bytes, size, version.
  const std::string fields = footer.substr(82, 24);
  // 65536 is 0x00010000, stored as 00 00 01 00. The explicit length of 24 is needed because the
  // literal begins with a NUL and would otherwise make an empty string.
  const std::string expected(
      "\x00\x00\x01\x00"
      "\x00\x00\x01\x00"
      "\x03\x00\x00\x00"
      "\x02\x00\x00\x00"
      "\x00\x00\x01\x00"
      "\x00\x00\x00\x00",
      24);
  EXPECT_EQ(fields, expected);
  // The footer is looked for at the end, so the bytes in front of it do not matter, nor does their
  // count agree with the sizes inside.
  const auto read = ReadDesmumeFooter("data" + footer);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->writtenSize, 65536U);
  EXPECT_EQ(read->paddedSize, 65536U);
  EXPECT_EQ(read->saveType, 3U);
  EXPECT_EQ(read->addressBytes, 2U);
  EXPECT_EQ(read->version, 0U);
  EXPECT_FALSE(ReadDesmumeFooter(footer.substr(0, kDesmumeFooterSize - 1)));
  // Long enough to hold a footer but without its text, so length alone is not accepted.
  EXPECT_FALSE(ReadDesmumeFooter(Bytes(200)));
}

TEST(DesmumeFooter, FactsAndProblems) {
  struct Case {
    std::string name;
    std::string bytes;
    SaveFormat format;
    std::int64_t rawSize;
    bool problem;
  };
  // 512 bytes of data under a footer that claims 1024. The raw size is counted from the bytes
  // present, giving 512, and the mismatch is reported even though 512 is a valid chip size.
  std::string shortened = Bytes(512) + MakeDesmumeFooter(1024);
  const std::vector<Case> cases = {
      {"raw chip", Bytes(8192), SaveFormat::Raw, 8192, false},
      {"raw odd size", Bytes(1000), SaveFormat::Raw, 1000, true},
      {"raw too small", Bytes(256), SaveFormat::Raw, 256, true},
      {"empty", "", SaveFormat::Raw, 0, true},
      {"dsv", Bytes(512) + MakeDesmumeFooter(512), SaveFormat::DeSmuME, 512, false},
      {"dsv odd size", Bytes(1000) + MakeDesmumeFooter(1000), SaveFormat::DeSmuME, 1000, true},
      {"dsv shorter than its footer says", shortened, SaveFormat::DeSmuME, 512, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view all = c.bytes;
    // InspectSave gets the last bytes and the full length, so a caller need not load the whole
    // save. For input no longer than a footer the start must be 0: the unsigned subtraction would
    // wrap for shorter input and substr would throw.
    const SaveFacts facts =
        InspectSave(all.substr(all.size() > kDesmumeFooterSize ? all.size() - kDesmumeFooterSize : 0),
                    static_cast<std::int64_t>(all.size()));
    EXPECT_EQ(facts.format, c.format);
    EXPECT_EQ(facts.rawSize, c.rawSize);
    EXPECT_EQ(!facts.problems.empty(), c.problem);
  }
}

// A valid size is a power of two and at least 512. 256 fails the minimum, and 1536 fails although
// it is a multiple of 512.
TEST(ChipSize, PowersOfTwoFrom512) {
  EXPECT_TRUE(IsChipSize(512));
  EXPECT_TRUE(IsChipSize(8192));
  EXPECT_TRUE(IsChipSize(1 << 20));
  EXPECT_FALSE(IsChipSize(256));
  EXPECT_FALSE(IsChipSize(0));
  EXPECT_FALSE(IsChipSize(8193));
  EXPECT_FALSE(IsChipSize(std::int64_t{3} * 512));
}

}  // namespace
}  // namespace kelvra
