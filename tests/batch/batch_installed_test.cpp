/*
 * Runs the batch tool as an unprivileged user against a program folder that root owns, and checks
 * where its settings, scratch files and journal go instead. Each test builds a temporary tree as
 * root, hands the folders the tool may write to that user, and starts the tool with an explicit
 * environment that names HOME and, in some cases, the XDG folders. The outcome is read from the
 * file system afterwards: the folders that must exist, and the ones that must still be empty.
 * Changing owners takes root, so the tests skip themselves for anyone else.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::kNobody;
using test::ReadText;
using test::RunBatchAsNobody;
using test::TempDir;
using test::WriteText;

// Changes this one entry and nothing below it, so whatever root creates later inside a folder
// already handed over needs its own call. A failed assertion here leaves only this helper; the
// calling test is marked failed but runs on.
void GiveToNobody(const std::string& path) {
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
}

// A program folder the user cannot write: the copy is an installed one, and every file it makes
// goes into the XDG folders the environment names; the program folder stays as it was.
TEST(BatchInstalled, AReadOnlyProgramFolderUsesTheXdgFolders) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the tool as another user";
  }
  // The other user needs search permission on this root to reach anything below it, hence the 0755
  // that follows.
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  const std::string prog = dir.Folder("prog");  // root's, 0755: not writable for nobody
  const std::string roms = dir.Folder("roms");
  const std::string config = dir.Folder("config");
  const std::string cache = dir.Folder("cache");
  const std::string data = dir.Folder("data");
  const std::string home = dir.Folder("home");
  // The program folder is left out on purpose: it stays root's, and that is what makes the copy
  // count as an installed one.
  for (const std::string& folder : {roms, config, cache, data, home}) {
    GiveToNobody(folder);
  }
  ::chmod(prog.c_str(), 0755);
  fs::create_directories(config + "/kelvra");
  // The rename below can take the game's name only from here, since the program folder holds no
  // database.
  WriteText(config + "/kelvra/NDSRELS.INI",
            "[SPACEGAMEAXYEA3F]\r\nRelease No=7\r\nName=Star Harbour Racing\r\nCountry=EUR\r\nLanguages=English\r\n");
  GiveToNobody(config + "/kelvra");
  GiveToNobody(config + "/kelvra/NDSRELS.INI");
  test::RomSpec rom;
  rom.usedSize = 0x10000;
  rom.fileSize = 0x30000;
  test::WriteRom(roms + "/game.nds", rom);
  GiveToNobody(roms + "/game.nds");
  // An archive, so that the trim needs the scratch folder and its lock.
  test::WriteZip(roms + "/packed.zip", {test::FileEntry("packed.nds", test::BuildRom(rom))});
  GiveToNobody(roms + "/packed.zip");

  // Each variable names a folder outside home, so an empty home at the end proves that no default
  // was used.
  const std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + config, "XDG_CACHE_HOME=" + cache,
                                        "XDG_DATA_HOME=" + data};
  const auto trim = RunBatchAsNobody({"--program-folder", prog, "trim", roms}, env);
  ASSERT_EQ(trim.exitCode, 0) << trim.err;
  EXPECT_EQ(fs::file_size(roms + "/game_trim.NDS"), 0x10000U);
  EXPECT_TRUE(fs::is_directory(cache + "/kelvra/TEMP"));
  EXPECT_TRUE(Exists(cache + "/kelvra/TEMP.lock"));

  // All three runs get the same environment: the undo finds the journal this rename writes only
  // through the same data folder.
  const auto rename = RunBatchAsNobody({"--program-folder", prog, "rename", "--repack", "none", roms, "game.nds"}, env);
  ASSERT_EQ(rename.exitCode, 0) << rename.err;
  EXPECT_FALSE(Exists(roms + "/game.nds")) << rename.out;
  EXPECT_NE(ReadText(data + "/kelvra/rename-journal.jsonl").find("\"kind\":\"rename\""), std::string::npos);

  const auto undo = RunBatchAsNobody({"--program-folder", prog, "undo"}, env);
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_TRUE(Exists(roms + "/game.nds")) << undo.out;

  EXPECT_TRUE(fs::is_empty(prog)) << "an installed copy writes nothing beside the program";
  EXPECT_TRUE(fs::is_empty(home)) << "the XDG variables name every folder";
}

// Without the XDG variables an installed copy falls back to the folders below HOME.
TEST(BatchInstalled, WithoutXdgVariablesTheFoldersAreBelowHome) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the tool as another user";
  }
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  const std::string prog = dir.Folder("prog");
  const std::string roms = dir.Folder("roms");
  const std::string home = dir.Folder("home");
  GiveToNobody(roms);
  GiveToNobody(home);
  test::WriteZip(roms + "/packed.zip", {test::FileEntry("packed.nds", test::BuildRom(test::RomSpec{}))});
  GiveToNobody(roms + "/packed.zip");
  // A relative XDG path is not one: the default applies.
  const auto result =
      RunBatchAsNobody({"--program-folder", prog, "trim", roms}, {"HOME=" + home, "XDG_CACHE_HOME=relative/cache"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The cache folder shows that the relative value was ignored, the other two that an unset
  // variable gets its default.
  EXPECT_TRUE(fs::is_directory(home + "/.cache/kelvra/TEMP"));
  EXPECT_TRUE(fs::is_directory(home + "/.config/kelvra"));
  EXPECT_TRUE(fs::is_directory(home + "/.local/share/kelvra"));
  EXPECT_TRUE(fs::is_empty(prog));
}

// A dry run writes nothing, not even the XDG folders an installed copy would otherwise make.
TEST(BatchInstalled, ADryRunMakesNoFolders) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the tool as another user";
  }
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  const std::string prog = dir.Folder("prog");
  const std::string roms = dir.Folder("roms");
  const std::string home = dir.Folder("home");
  GiveToNobody(roms);
  GiveToNobody(home);
  test::RomSpec rom;
  rom.usedSize = 0x10000;
  rom.fileSize = 0x30000;
  test::WriteZip(roms + "/packed.zip", {test::FileEntry("packed.nds", test::BuildRom(rom))});
  GiveToNobody(roms + "/packed.zip");
  const auto archive = test::ReadBytes(roms + "/packed.zip");
  struct Case {
    const char* label;
    std::vector<std::string> env;
  };
  // Both cases keep every candidate folder below home, so one emptiness check covers them.
  const Case cases[] = {
      {"XDG variables",
       {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
        "XDG_DATA_HOME=" + home + "/data"}},
      {"below HOME", {"HOME=" + home}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto result = RunBatchAsNobody({"--program-folder", prog, "trim", "--dry-run", roms}, c.env);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // 0x30000 bytes are 196608 / 1048576 = 0.1875, printed as 0.19; the used 0x10000 bytes give
    // 0.0625, printed as 0.06.
    EXPECT_EQ(result.out, "would trim packed.nds from packed.zip: 0.19 MB → 0.06 MB into " + roms + "\n");
    EXPECT_TRUE(fs::is_empty(home)) << "a dry run makes no folders";
    EXPECT_TRUE(fs::is_empty(prog));
    EXPECT_EQ(test::ListTree(roms), std::vector<std::string>{"packed.zip"});
    EXPECT_EQ(test::ReadBytes(roms + "/packed.zip"), archive);
  }
}

}  // namespace
}  // namespace kelvra
