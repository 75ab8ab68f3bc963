#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rom/nds_rom.h"
#include "state/source_file_list.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/test_host.h"
#include "support/trim_fixture.h"
#include "trim/trim_run.h"

// Only a real ROM replaces a file or is cut, and never below what its header names: each
// case lists the user's files before the run and finds every one unchanged after it.

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8U * i));
  }
}

// `spec`'s image with header fields set and the header checksum made valid again.
Bytes RomWith(const RomSpec& spec, const std::map<std::size_t, std::uint32_t>& fields) {
  Bytes bytes = BuildRom(spec);
  for (const auto& [at, value] : fields) {
    PutLe32(bytes, at, value);
  }
  const std::uint16_t crc = Crc16(bytes.data(), header::kHeaderCrc);
  bytes[header::kHeaderCrc] = static_cast<std::uint8_t>(crc);
  bytes[header::kHeaderCrc + 1] = static_cast<std::uint8_t>(crc >> 8U);
  return bytes;
}

// Used size 0x200, but the ARM9 binary lies at 0x4000..0x5000.
Bytes CodeBeyondUsedSize() {
  RomSpec spec = Rom256KiB();
  spec.usedSize = 0x200;
  return RomWith(spec, {{header::kArm9Offset, 0x4000}, {header::kArm9Size, 0x1000}});
}

// A DSi ROM whose ARM9i binary lies far beyond the DS used size.
Bytes DsiCodeBeyondUsedSize() {
  RomSpec spec = Rom256KiB();
  spec.unitCode = 0x02;
  spec.dsiUsedSize = 0x20000;
  return RomWith(spec, {{header::kArm9iOffset, 0x30000}, {header::kArm9iSize, 0x1000}});
}

struct Case {
  const char* name;
  std::function<void(TrimFixture&)> options;
  std::map<std::string, Bytes> files;  // written into the source folder; each must be there, unchanged, after
  std::string trimmed;                 // the entry the run is given
  std::string line;                    // a line the log must hold; "{src}" names the source folder
  std::vector<std::string> absent;     // names the run must not create
};

std::string Expand(std::string text, const std::string& source) {
  if (const auto at = text.find("{src}"); at != std::string::npos) {
    text.replace(at, 5, source);
  }
  return text;
}

TEST(TrimOddRomTest, OnlyARealRomReplacesOrIsCutAndNeverBelowItsHeader) {
  TempDir work;
  const auto archiveOf = [&](ArchiveKind kind, const std::vector<FixtureEntry>& entries) {
    const std::string path = work / (std::string("a") + ExtensionOf(kind));
    WriteArchive(kind, path, entries);
    return ReadBytes(path);
  };
  const Bytes good = BuildRom(Rom256KiB());
  const std::string text(720, 't');
  RomSpec badSpec = Rom256KiB();
  badSpec.validChecksum = false;
  const Bytes badChecksum = BuildRom(badSpec);  // with a tail to cut, were it a ROM
  const auto permanent = [](TrimFixture& f) { f.host.options.PermanentTrim = true; };
  const auto plain = [](TrimFixture&) {};
  const std::string codeLine =
      "Not trimmed: the header of Game.nds names data up to byte 20480, beyond its used size of 512 bytes; file left "
      "unchanged";

  std::vector<Case> cases = {
      {"code beyond the used size, permanent trim",
       permanent,
       {{"Game.nds", CodeBeyondUsedSize()}},
       "Game.nds",
       codeLine,
       {}},
      {"code beyond the used size, trimmed copy",
       plain,
       {{"Game.nds", CodeBeyondUsedSize()}},
       "Game.nds",
       codeLine,
       {"Game_trim.NDS"}},
      {"DSi code beyond the used size",
       permanent,
       {{"Game.nds", DsiCodeBeyondUsedSize()}},
       "Game.nds",
       "Not trimmed: the header of Game.nds names data up to byte 200704, beyond its used size of 131072 bytes; file "
       "left unchanged",
       {}},
  };
  for (const ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar}) {
    const std::string archive = std::string("extras") + ExtensionOf(kind);
    cases.push_back({"an image with a bad header checksum named as the user's ROM",
                     plain,
                     {{"Game.nds", good}, {archive, archiveOf(kind, {FileEntry("Game.nds", badChecksum)})}},
                     archive,
                     "Not placed: Game.nds from the archive has no valid DS header checksum and {src}/Game.nds already "
                     "exists; both were left as they were",
                     {}});
    cases.push_back({"a text file named as the user's ROM",
                     plain,
                     {{"Game.nds", good}, {archive, archiveOf(kind, {FileEntry("Game.nds", text)})}},
                     archive,
                     "Game.nds in " + archive + " is not a Nintendo DS ROM, skipping",
                     {}});
    cases.push_back({"code beyond the used size in an archive",
                     plain,
                     {{archive, archiveOf(kind, {FileEntry("Game.nds", CodeBeyondUsedSize())})}},
                     archive,
                     codeLine,
                     {"Game.nds"}});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.trimmed);
    TrimFixture f;
    c.options(f);
    for (const auto& [name, bytes] : c.files) {
      WriteBytes(f.source + "/" + name, bytes);
    }
    const Lines lines = f.Trim({c.trimmed});
    for (const auto& [name, bytes] : c.files) {
      EXPECT_EQ(ReadBytes(f.source + "/" + name), bytes) << name << " changed";
    }
    for (const std::string& name : c.absent) {
      EXPECT_FALSE(std::filesystem::exists(f.source + "/" + name)) << name;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), Expand(c.line, f.source)), lines.end())
        << ::testing::PrintToString(lines);
    // Nothing cut, nothing saved, and never a figure below zero.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("Saved : -") != std::string::npos || l.find("= -") != std::string::npos ||
             l.starts_with("Trimmed ") || l.starts_with("Unpacked, and trimmed");
    })) << ::testing::PrintToString(lines);
  }
}

TEST(TrimOddRomTest, AnImageAlreadyTrimmedInAnArchiveSavesNothing) {
  RomSpec shorter = Rom256KiB();
  shorter.usedSize = 0x90000;  // claims more than the file holds
  shorter.fileSize = 0x10000;
  TrimFixture f;
  WriteArchive(ArchiveKind::Zip, f.source + "/game.zip", {FileEntry("rom.nds", BuildRom(shorter))});
  const Lines lines = f.Trim({"game.zip"});
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unpacked, and trimmed rom.nds; Saved : 0.00 MB"), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Total of space saved = 0.00MB (0 bytes)"), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_EQ(ReadBytes(f.source + "/rom.nds"), BuildRom(shorter));
}

TEST(TrimOddRomTest, ACancelWhileUnpackingLeavesTheArchiveAndAnEmptyTempFolder) {
  for (const ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar}) {
    SCOPED_TRACE(KindName(kind));
    TrimFixture f;
    const std::string name = std::string("game") + ExtensionOf(kind);
    WriteArchive(kind, f.source + "/" + name,
                 {FileEntry("readme.txt", "hi"), FileEntry("rom.nds", BuildRom(Rom256KiB()))});
    const Bytes before = ReadBytes(f.source + "/" + name);
    // The user's cancel is heard while an archive unpacks, not only between entries of the list.
    TestHost host;
    host.cancelAfterYields = 2;  // asked before the first entry, then before the second
    f.state.SourceFileList = ReadSourceFileList(f.source, f.state.FileTypeMask);
    f.state.SourceFileList.SelectNames({name});
    TrimFiles(f.state, host);
    const Lines lines = f.state.StatusLog.Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Unpacking of " + name + " cancelled; the archive was left as it was."),
        lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(ListTree(f.state.TempFolder).empty());
    EXPECT_EQ(ReadBytes(f.source + "/" + name), before);
    EXPECT_EQ(ListTree(f.source), (std::vector<std::string>{name}));
  }
}

}  // namespace
}  // namespace kelvra
