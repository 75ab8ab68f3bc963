// The scratch folder never reaches beyond itself, and always empties: a folder Kelvra did not
// make is never emptied, nothing of the user's may lie inside it, and what an archive
// unpacked goes again whatever its stored mode, also for an ordinary user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rar_builder.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"
#include "util/scratch_folder.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every entry below `folder` (through a link to it) with the content of each file.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> tree;
  const fs::path root = fs::canonical(folder);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    tree[name] = entry.is_directory() ? std::string("<folder>") : ReadText(entry.path().string());
  }
  return tree;
}

class BatchScratchFolderTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::vector<std::string> Args(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog, "trim"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }
  void WriteSourceZip(const std::string& folder) const {
    WriteZip(folder + "/game.zip", {FileEntry("rom.nds", BuildRom(StarRom()))});
  }

  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string temp = prog + "/TEMP";
  std::string roms = dir.Folder("roms");
};

// Every run that unpacks refuses such a folder before it deletes anything, untrim included.
TEST_F(BatchScratchFolderTest, AScratchFolderThatIsNotKelvrasOwnIsNeverEmptied) {
  struct Case {
    const char* label;
    bool link;  // TEMP is a link to a folder of the user's; otherwise a folder holding a file
  };
  for (const char* command : {"trim", "untrim", "identify"}) {
    for (const Case c : {Case{"link", true}, Case{"foreign files", false}}) {
      SCOPED_TRACE(std::string(command) + ", " + c.label);
      fs::remove_all(temp);
      const std::string users = dir.Folder(std::string("users-") + command + (c.link ? "-link" : "-files"));
      WriteText(users + "/photo.jpg", "precious");
      WriteText(users + "/notes.txt", "mine");
      if (c.link) {
        fs::create_directory_symlink(users, temp);
      } else {
        fs::create_directory(temp);
        WriteText(temp + "/photo.jpg", "precious");
      }
      WriteSourceZip(roms);
      const auto usersBefore = Contents(users);
      const auto tempBefore = Contents(temp);
      const auto result = RunBatch({"--program-folder", prog, command, roms});
      EXPECT_EQ(result.exitCode, 1) << result.out;
      EXPECT_TRUE(Contains(result.err, "The temp folder " + temp)) << result.err;
      EXPECT_TRUE(Contains(result.err, c.link ? "is a link" : "holds files Kelvra did not put there")) << result.err;
      EXPECT_EQ(Contents(users), usersBefore);
      EXPECT_EQ(Contents(temp), tempBefore);
      EXPECT_TRUE(Exists(roms + "/game.zip"));
    }
  }
}

// A run killed while it empties TEMP (a power loss, kill -9) leaves the marker: the folder is
// still Kelvra's, and the next run empties it and works. Killed at each deletion in turn.
TEST_F(BatchScratchFolderTest, ARunKilledWhileEmptyingTheScratchFolderLeavesItUsable) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  WriteSourceZip(roms);
  for (int kill = 1; kill <= 6; ++kill) {
    SCOPED_TRACE("killed at deletion " + std::to_string(kill));
    fs::remove_all(temp);
    MakeScratchFolder(temp);
    // What an earlier run left: the next one empties it first.
    for (const char* name : {"a.nds", "b.sav", "c.txt", "d.nds"}) {
      WriteText(temp + "/" + name, name);
    }
    fs::create_directory(temp + "/sub");
    WriteText(temp + "/sub/e.txt", "e");
    const std::string command =
        "strace -f -qq -o /dev/null -e trace=unlink,unlinkat,rmdir -e "
        "inject=unlink,unlinkat,rmdir:signal=SIGKILL:when=" +
        std::to_string(kill) + " " + KELVRA_BATCH_EXE + " --program-folder " + prog + " trim " + roms + " >" +
        (dir / "out") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_NE(status, 0) << "the run was not killed";
    EXPECT_TRUE(Exists(temp + "/" + kScratchMarkerName));

    fs::remove(roms + "/rom.nds");
    const auto next = RunBatch(Args({roms}));
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(fs::file_size(roms + "/rom.nds"), StarRom().usedSize) << next.out;
    EXPECT_EQ(ListTree(temp), Names{});
    EXPECT_TRUE(Exists(temp + "/" + kScratchMarkerName));
  }
}

TEST_F(BatchScratchFolderTest, AnEmptyScratchFolderIsTakenOverAndKeptMarkedAndEmpty) {
  fs::create_directory(temp);
  WriteSourceZip(roms);
  const auto result = RunBatch(Args({roms}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(fs::file_size(roms + "/rom.nds"), StarRom().usedSize);
  EXPECT_EQ(ListTree(temp), Names{});
  EXPECT_TRUE(Exists(temp + "/" + kScratchMarkerName));
}

TEST_F(BatchScratchFolderTest, ASourceOrOutputFolderInsideTheScratchFolderIsRefused) {
  MakeScratchFolder(temp);
  const std::string inside = temp + "/collection";
  fs::create_directory(inside);
  WriteSourceZip(inside);
  const auto fromInside = RunBatch(Args({inside}));
  EXPECT_EQ(fromInside.exitCode, 1);
  EXPECT_TRUE(Contains(fromInside.err, "The source folder " + inside + " lies inside the temp folder " + temp))
      << fromInside.err;
  EXPECT_TRUE(Exists(inside + "/game.zip"));

  // The same folder reached through a link.
  fs::create_directory_symlink(temp, dir / "shortcut");
  WriteSourceZip(roms);
  const auto intoInside = RunBatch(Args({"--output", dir / "shortcut/collection", roms}));
  EXPECT_EQ(intoInside.exitCode, 1);
  EXPECT_TRUE(Contains(intoInside.err, "The output folder")) << intoInside.err;
  EXPECT_TRUE(Exists(inside + "/game.zip"));
  EXPECT_TRUE(Exists(roms + "/game.zip"));
}

TEST_F(BatchScratchFolderTest, AnArchiveThatFailsLeavesTheScratchFolderEmpty) {
  WriteSourceZip(roms);
  // The game's folder cannot be made: a file holds its name.
  WriteText(dir.Folder("out") + "/rom", "not a folder");
  const auto result = RunBatch(Args({"--output", dir / "out", "--separate-folders", roms}));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_TRUE(Contains(result.out, "Reason: Cannot create folder")) << result.out;
  EXPECT_TRUE(Contains(result.out, "Unpacked succesfully.")) << "the error came after the unpacking";
  EXPECT_EQ(ListTree(temp), Names{});
  EXPECT_TRUE(Exists(temp + "/" + kScratchMarkerName));
}

TEST_F(BatchScratchFolderTest, OnlyARunThatUsesTheScratchFolderTakesItsLock) {
  fs::create_directory(prog + "/TEMP.lock");  // the lock file cannot be opened
  WriteRom(roms + "/plain.nds", StarRom());
  const auto plain = RunBatch(Args({roms}));
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(fs::file_size(roms + "/plain_trim.NDS"), StarRom().usedSize) << plain.out;
  EXPECT_FALSE(Exists(temp)) << "not made for a run that does not use it";

  WriteSourceZip(roms);
  const auto archive = RunBatch(Args({roms, "game.zip"}));
  EXPECT_EQ(archive.exitCode, 1);
  EXPECT_TRUE(Contains(archive.err, "Cannot lock the scratch folder")) << archive.err;
  EXPECT_FALSE(Exists(roms + "/rom.nds"));
}

// An ordinary user: entries stored with mode 000 are unpacked readable and writable, so the
// ROM is trimmed and the scratch folder empties, run after run.
TEST_F(BatchScratchFolderTest, AnOrdinaryUserEmptiesEntriesStoredWithoutPermissions) {
  if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  }
  RarSpec spec;
  for (const char* name : {"rom.nds", "readme.txt"}) {
    RarEntry entry;
    entry.name = name;
    entry.data = std::string(name) == "rom.nds" ? BuildRom(StarRom()) : std::vector<std::uint8_t>{'h', 'i'};
    entry.unixMode = 0;
    spec.entries.push_back(entry);
  }
  for (const RarVersion version : {RarVersion::Rar4, RarVersion::Rar5}) {
    SCOPED_TRACE(version == RarVersion::Rar4 ? "RAR 4" : "RAR 5");
    WriteBytes(roms + "/game.rar", BuildRar(version, spec));
    fs::remove(roms + "/rom.nds");
    fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string chown = "chown -R 65534:65534 " + prog + " " + roms;
    ASSERT_EQ(std::system(chown.c_str()), 0);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                  std::string(KELVRA_BATCH_EXE) + " --program-folder " + prog + " trim " + roms + " >" +
                                  (dir / "out") + " 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "out");
      EXPECT_EQ(fs::file_size(roms + "/rom.nds"), StarRom().usedSize) << ReadText(dir / "out");
      EXPECT_EQ(ListTree(temp), Names{});
      EXPECT_TRUE(Exists(temp + "/" + kScratchMarkerName));
    }
  }
}

}  // namespace
}  // namespace kelvra
