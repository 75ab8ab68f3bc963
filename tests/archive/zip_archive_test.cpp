/*
 * Exercises UnpackZip and PackZip on archives from three sources: the fixture writer, byte-level
 * builders that can lie about sizes or damage data, and the 7z tool. Unpacking drops folders and
 * writes each file under its bare name, so the tests check for collisions, unusable names and
 * paths that lead upwards. Failures raise an error that names the archive and often the entry, and
 * must leave no partial file. Packing adds given files to an archive, keeps the entries already
 * there, and leaves the old file untouched when it fails. The tests that expect the deflate
 * decoder's own wording are built only when KELVRA_HAVE_ISAL is defined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "archive/archive_digests.h"
#include "archive/archive_error.h"
#include "archive/archive_test_util.h"
#include "archive/unpack_budget.h"
#include "archive/zip_archive.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Names = std::vector<std::string>;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class UnpackZipTest : public ::testing::Test {
 protected:
  // Declared first because the paths below are derived from it; members initialize in this order.
  TempDir dir;
  std::string scratch = dir.Folder("TEMP");
  std::string zip = dir / "game.zip";
};

TEST_F(UnpackZipTest, EntriesLandUnderTheirBareNamesAndTheLaterOneWins) {
  // Both "rom.nds" entries lose their folder and meet under one name, and the folder entry leaves
  // nothing behind.
  WriteZip(zip, {FolderEntry("a/"), FileEntry("a/rom.nds", "first"), FileEntry("b/c/rom.nds", "second"),
                 FileEntry("readme.txt", "hello")});
  int yields = 0;
  UnpackZip(zip, scratch, [&] { ++yields; });
  EXPECT_EQ(ListTree(scratch), (Names{"readme.txt", "rom.nds"}));
  EXPECT_EQ(ReadText(scratch + "/rom.nds"), "second");
  EXPECT_EQ(ReadText(scratch + "/readme.txt"), "hello");
  // A lower bound: the three file entries give at least three calls, and the number of chunks is
  // left open.
  EXPECT_GE(yields, 3) << "before each file entry, and with each chunk";
}

TEST_F(UnpackZipTest, ReadsWhatThe7zToolWrites) {
  const std::string source = dir.Folder("src");
  WriteBytes(source + "/rom.nds", BuildRom({}));
  WriteText(source + "/Pokémon.txt", "names");
  ASSERT_EQ(Run7z({"a", "-tzip", "-mx5", zip, source + "/rom.nds", source + "/Pokémon.txt"}), 0);
  UnpackZip(zip, scratch);
  EXPECT_EQ(ListTree(scratch), (Names{"Pokémon.txt", "rom.nds"}));
  EXPECT_EQ(ReadBytes(scratch + "/rom.nds"), BuildRom({}));
}

TEST_F(UnpackZipTest, ReplacesAFileOfTheSameNameButNeverAFolder) {
  WriteText(scratch + "/rom.nds", "old");
  // Being read-only does not protect the old file from replacement.
  MakeReadOnly(scratch + "/rom.nds");
  WriteZip(zip, {FileEntry("rom.nds", "new")});
  UnpackZip(zip, scratch);
  EXPECT_EQ(ReadText(scratch + "/rom.nds"), "new");

  std::filesystem::create_directory(scratch + "/dir.nds");
  // The bare name "dir.nds" is what collides; the message still quotes the entry's full path.
  WriteZip(zip, {FileEntry("x/dir.nds", "data")});
  EXPECT_EQ(ErrorOf([&] { UnpackZip(zip, scratch); }),
            "Cannot unpack " + zip + ": entry \"x/dir.nds\" would replace a folder of the same name");
}

TEST_F(UnpackZipTest, AMissingOrDamagedArchiveEndsTheRunNamingIt) {
  const std::string missing = dir / "missing.zip";
  // Finding the text at position 0 means the message starts with it. The rest is the reader's own
  // reason and is left open.
  EXPECT_EQ(ErrorOf([&] { UnpackZip(missing, scratch); }).rfind("Cannot unpack " + missing + ": ", 0), 0U);

  const std::string text = dir / "notes.zip";
  WriteText(text, "#mtree\nthis is only text\n");
  const std::string error = ErrorOf([&] { UnpackZip(text, scratch); });
  EXPECT_EQ(error.rfind("Cannot unpack " + text + ": ", 0), 0U) << error;

  auto bytes = BuildStoredZip({{"rom.nds", Pattern(3000, 1), {}}});
  bytes[100] ^= 0xFF;  // inside the stored data: the CRC no longer matches
  WriteBytes(zip, bytes);
  const std::string crc = ErrorOf([&] { UnpackZip(zip, scratch); });
  EXPECT_EQ(crc.rfind("Cannot unpack " + zip + ": entry \"rom.nds\" cannot be read: ", 0), 0U) << crc;

  auto whole = BuildStoredZip({{"rom.nds", Pattern(3000, 1), {}}});
  // A ZIP's end record takes 22 bytes when it has no comment, so cutting 40 removes it and also
  // the tail of the last directory record.
  whole.resize(whole.size() - 40);  // the end of the central directory is gone
  WriteBytes(zip, whole);
  EXPECT_EQ(ErrorOf([&] { UnpackZip(zip, scratch); }).rfind("Cannot unpack " + zip + ": ", 0), 0U);
  // Checked once for all four failures, since each of them unpacked into the same folder.
  EXPECT_TRUE(ListTree(scratch).empty());
}

TEST_F(UnpackZipTest, SizesThatLieOrAreTooLargeAreRefused) {
  struct Case {
    std::uint32_t declared;
    const char* expected;
  };
  // 0x80000000 is 2147483648, exactly 2 GiB, so the limit itself is refused. 0xFFFFFFF0 is larger
  // still but not 0xFFFFFFFF, the value that points to a zip64 size, so it counts as a plain size.
  // The last two lie in either direction about the 3000 stored bytes.
  const Case cases[] = {
      {0x80000000U, "entry \"rom.nds\" claims 2147483648 bytes; entries of 2 GiB or more are not handled"},
      {0xFFFFFFF0U, "entries of 2 GiB or more are not handled"},
      {5000, "entry \"rom.nds\""},  // more than the 3000 bytes stored
      {1000, "entry \"rom.nds\""},  // less than the 3000 bytes stored
  };
  for (const Case& c : cases) {
    WriteBytes(zip, BuildStoredZip({{"rom.nds", Pattern(3000, 2), c.declared}}));
    const std::string error = ErrorOf([&] { UnpackZip(zip, scratch); });
    // Searched for anywhere in the message, because the expected texts are fragments without the
    // archive's path.
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.declared << ": " << error;
    EXPECT_TRUE(ListTree(scratch).empty()) << c.declared;
  }
}

TEST_F(UnpackZipTest, UnusableBareNamesAreRefused) {
  // What counts is the part after the last separator. "a\\.." shows that a backslash separates
  // too, so its bare name is "..".
  for (const char* name : {"..", "a/..", ".", "a/.", "a\\.."}) {
    WriteBytes(zip, BuildStoredZip({{name, Bytes("data"), {}}}));
    const std::string error = ErrorOf([&] { UnpackZip(zip, scratch); });
    EXPECT_EQ(error.rfind("Cannot unpack " + zip + ": entry \"", 0), 0U) << name;
    EXPECT_TRUE(error.ends_with("\" has no usable file name")) << error;
    EXPECT_TRUE(ListTree(scratch).empty()) << name;
    // The parent is listed as well, because a ".." that got through would point there.
    EXPECT_EQ(ListTree(dir.Path()), (Names{"TEMP/", "game.zip"})) << name;
  }
}

TEST_F(UnpackZipTest, PathsThatLeadOutsideLandInsideUnderTheirBareName) {
  // Unlike the 7z unpacker, which refuses such paths, this one keeps only the last part:
  // "../../escape.nds" becomes "escape.nds" in the target.
  WriteBytes(zip, BuildStoredZip({{"../../escape.nds", Bytes("one"), {}},
                                  {"/abs/root.nds", Bytes("two"), {}},
                                  {"..\\win.nds", Bytes("three"), {}}}));
  UnpackZip(zip, scratch);
  EXPECT_EQ(ListTree(dir.Path()), (Names{"TEMP/", "TEMP/escape.nds", "TEMP/root.nds", "TEMP/win.nds", "game.zip"}));
}

TEST_F(UnpackZipTest, LinksAndEncryptedEntriesAreRefused) {
  // The good entry comes first, so the refusal is met partway through an archive that has already
  // begun to unpack.
  WriteZip(zip, {FileEntry("ok.txt", "fine"), LinkEntry("rom.nds", "/etc/passwd")});
  EXPECT_EQ(ErrorOf([&] { UnpackZip(zip, scratch); }),
            "Cannot unpack " + zip + ": entry \"rom.nds\" is a link; links are not unpacked");
  EXPECT_FALSE(Exists(scratch + "/rom.nds"));

  // Overwrites the archive from the first half; the last argument is the password the entry is
  // encrypted with.
  WriteZip(zip, {FileEntry("rom.nds", "secret")}, "password");
  EXPECT_EQ(ErrorOf([&] { UnpackZip(zip, scratch); }),
            "Cannot unpack " + zip + ": entry \"rom.nds\" is encrypted; Kelvra does not ask for passwords");
  EXPECT_FALSE(Exists(scratch + "/rom.nds"));
}

// ROM-like content: blocks that do not compress between blocks that compress well.
std::vector<std::uint8_t> MixedContent(std::size_t blocks) {
  std::vector<std::uint8_t> data;
  for (std::size_t i = 0; i < blocks; ++i) {
    // Even blocks are seeded with their index, so neighbouring ones differ; odd blocks are one
    // repeated byte. The length is blocks times 4096.
    const std::vector<std::uint8_t> block =
        i % 2 == 0 ? Pattern(4096, static_cast<std::uint8_t>(i)) : std::vector<std::uint8_t>(4096, 0x11);
    data.insert(data.end(), block.begin(), block.end());
  }
  return data;
}

TEST_F(UnpackZipTest, StoredDeflatedDescribedAndZip64EntriesUnpackAsThe7zToolReadsThem) {
  const std::vector<std::uint8_t> big = MixedContent(300);  // 1.2 MiB: more than one block each way
  const std::vector<std::uint8_t> small = Pattern(5000, 7);
  struct Case {
    const char* what;
    RawZipEntry first;
    RawZipEntry second;
  };
  // Descriptors put the sizes and CRC after the data, and zip64 moves sizes into an extra field.
  // The last case combines both and adds a folder in the name and an empty deflated entry.
  const Case cases[] = {
      {"deflated", {.name = "rom.nds", .data = big, .deflate = true}, {.name = "b.txt", .data = small}},
      {"descriptors",
       {.name = "rom.nds", .data = big, .deflate = true, .descriptor = true},
       {.name = "b.txt", .data = small, .descriptor = true}},
      {"zip64",
       {.name = "rom.nds", .data = big, .deflate = true, .zip64 = true},
       {.name = "b.txt", .data = small, .zip64 = true}},
      {"zip64 with descriptors",
       {.name = "x/rom.nds", .data = big, .deflate = true, .descriptor = true, .zip64 = true},
       {.name = "b.txt", .data = {}, .deflate = true, .descriptor = true, .zip64 = true}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> archive = BuildZip({c.first, c.second});
    WriteBytes(zip, archive);
    TempDir byTool;
    // The tool's result is an independent reference: if the builder made a malformed archive, this
    // fails before the unpacker is blamed.
    ASSERT_EQ(Run7z({"x", "-y", "-o" + byTool.Path(), zip}), 0) << c.what;
    int yields = 0;
    UnpackZip(zip, scratch, [&] { ++yields; });
    EXPECT_EQ(ListTree(scratch), (Names{"b.txt", "rom.nds"})) << c.what;
    const std::vector<std::uint8_t> rom = ReadBytes(scratch + "/rom.nds");
    EXPECT_TRUE(rom == c.first.data) << c.what;
    EXPECT_EQ(ReadBytes(scratch + "/b.txt"), c.second.data) << c.what;
    // The tool keeps "x/rom.nds" in its folder, so its copy is looked up by the full entry name,
    // while UnpackZip's copy has the bare one.
    EXPECT_TRUE(rom == ReadBytes(byTool / c.first.name)) << c.what;
    EXPECT_GE(yields, 5) << c.what << ": before each entry and with each block";
    // Unpacking must not change the archive.
    EXPECT_TRUE(ReadBytes(zip) == archive) << c.what;
    EXPECT_EQ(ListTree(dir.Path()), (Names{"TEMP/", "TEMP/b.txt", "TEMP/rom.nds", "game.zip"})) << c.what;
    // The target is shared by all cases, so without this an old file could pass for the next
    // case's output.
    std::filesystem::remove(scratch + "/rom.nds");
    std::filesystem::remove(scratch + "/b.txt");
  }
}

#ifdef KELVRA_HAVE_ISAL
TEST_F(UnpackZipTest, ADamagedEntryIsNamedWithWhatIsWrongAndLeavesNothing) {
  const std::vector<std::uint8_t> data = MixedContent(80);
  // The damage functions work on the packed bytes; half a deflate stream ends before its final
  // block is complete.
  const auto cutHalf = [](std::vector<std::uint8_t>& packed) { packed.resize(packed.size() / 2); };
  // In 0x07 the lowest bit marks the final block and the next two, both set, give type 3, which
  // Deflate reserves as invalid.
  const auto badBlockType = [](std::vector<std::uint8_t>& packed) { packed[0] = 0x07; };  // a final block of type 3
  struct Case {
    const char* what;
    RawZipEntry entry;
    std::string expected;
  };
  // Each case spoils one thing. The last declares 4096 bytes for 80 blocks of 4096, so the decoder
  // reaches the declared size with 323584 bytes still to come.
  const Case cases[] = {
      {"bad CRC of deflated data",
       {.name = "rom.nds", .data = data, .deflate = true, .crc = 0x12345678U},
       "cannot be read: its CRC-32 does not match the archive's (the data is damaged)"},
      {"bad CRC of stored data",
       {.name = "rom.nds", .data = data, .crc = 0x12345678U},
       "cannot be read: its CRC-32 does not match the archive's (the data is damaged)"},
      {"deflate stream cut short",
       {.name = "rom.nds", .data = data, .deflate = true, .damage = cutHalf},
       "is truncated: "},
      {"invalid deflate block",
       {.name = "rom.nds", .data = data, .deflate = true, .damage = badBlockType},
       "cannot be read: its compressed data is damaged"},
      {"more data than declared",
       {.name = "rom.nds", .data = data, .declaredSize = 4096, .deflate = true},
       "holds more data than the 4096 bytes it declares"},
  };
  for (const Case& c : cases) {
    // A good entry goes first, to show that what was finished before the damage is kept.
    const std::vector<std::uint8_t> archive = BuildZip({{.name = "ok.txt", .data = Bytes("fine")}, c.entry});
    WriteBytes(zip, archive);
    const std::string error = ErrorOf([&] { UnpackZip(zip, scratch); });
    const std::string prefix = "Cannot unpack " + zip + ": entry \"rom.nds\" " + c.expected;
    // Only the start is compared, since the truncation message goes on with details.
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << c.what;
    EXPECT_EQ(ListTree(scratch), (Names{"ok.txt"})) << c.what << ": no part of the damaged entry is left";
    EXPECT_TRUE(ReadBytes(zip) == archive) << c.what;
    std::filesystem::remove(scratch + "/ok.txt");
  }
}
TEST_F(UnpackZipTest, ZipsOfThe7zToolAndOfPackZipAreReadByTheDeflateDecoder) {
  // A CRC that does not match is worded by the decoder: the error tells which path read the entry.
  const std::string source = dir.Folder("src");
  WriteBytes(source + "/rom.nds", MixedContent(40));
  // Each maker writes the same archive path, and the loop then damages the result in the same way.
  const std::pair<const char*, std::function<void()>> makers[] = {
      {"7z tool",
       [&] {
         // A fatal assertion leaves only this lambda, not the test, so the loop still runs on
         // after a failure here.
         ASSERT_EQ(Run7z({"a", "-tzip", "-mx5", zip, source + "/rom.nds"}), 0);
       }},
      {"PackZip", [&] { PackZip(zip, {source + "/rom.nds"}); }},
  };
  for (const auto& [what, make] : makers) {
    // Needed because PackZip keeps entries already in an archive: the tool's copy, with its
    // altered CRC, would otherwise survive into the second round.
    std::filesystem::remove(zip);
    make();
    std::vector<std::uint8_t> bytes = ReadBytes(zip);
    const std::uint8_t central[] = {'P', 'K', 1, 2};
    // The last match is taken because the same four bytes could occur by chance in the compressed
    // data, which lies before the directory.
    const auto record = std::find_end(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
    ASSERT_NE(record, bytes.end()) << what;
    // The local header keeps the right CRC, so the error expected below also shows that the
    // directory's value is the one compared.
    record[16] ^= 0xFF;  // the CRC-32 of the central directory's record
    WriteBytes(zip, bytes);
    EXPECT_EQ(ErrorOf([&] { UnpackZip(zip, scratch); }),
              "Cannot unpack " + zip +
                  ": entry \"rom.nds\" cannot be read: its CRC-32 does not match the archive's (the data is damaged)")
        << what;
    EXPECT_TRUE(ListTree(scratch).empty()) << what;
  }
}
#endif

TEST_F(UnpackZipTest, CancelInsideAnEntryStopsItAndLeavesNoPartOfIt) {
  // 520 blocks of 4096 bytes are 2129920, a little more than the 2097152 of two MiB.
  const std::vector<std::uint8_t> data = MixedContent(520);  // just over 2 MiB: three blocks of output
  for (const bool deflate : {true, false}) {
    WriteBytes(zip, BuildZip({{.name = "rom.nds", .data = data, .deflate = deflate}}));
    int yields = 0;
    EXPECT_THROW(UnpackZip(zip, scratch,
                           [&] {
                             // The first call comes before the entry and the second with its first
                             // block, so the third stops it after some output has been produced.
                             // The exception must reach the caller as its own type, not wrapped in
                             // an archive error.
                             if (++yields == 3) {
                               throw UnpackCancelled{};
                             }
                           }),
                 UnpackCancelled)
        << deflate;
    EXPECT_EQ(yields, 3) << deflate << ": stopped at the second block";
    // Output from the first block must be gone too, for deflated and stored data alike.
    EXPECT_TRUE(ListTree(scratch).empty()) << deflate;
  }
}

class PackZipTest : public ::testing::Test {
 protected:
  // The entries of the archive as the 7z tool lists them, sorted.
  static Names ListWith7z(const std::string& archive) {
    // With -slt the tool prints one "Path = " line per entry, and -ba drops the header, which
    // would add such a line for the archive itself.
    std::string out;
    EXPECT_EQ(Run7z({"l", "-slt", "-ba", archive}, &out), 0) << out;
    Names names;
    std::size_t pos = 0;
    while ((pos = out.find("Path = ", pos)) != std::string::npos) {
      pos += 7;
      // If the last line had no newline, the huge count would simply be cut to the rest of the
      // text.
      names.push_back(out.substr(pos, out.find('\n', pos) - pos));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Extracted(const std::string& archive, const std::string& name) {
    // A fresh folder for each call, and the text is read before the folder is removed on return.
    TempDir out;
    EXPECT_EQ(Run7z({"x", "-y", "-o" + out.Path(), archive, name}), 0);
    return ReadText(out / name);
  }
  TempDir dir;
  // Lies inside the temporary folder, so the listings of that folder below contain "TEMP/" and the
  // source files.
  std::string source = dir.Folder("TEMP");
};

// Exactly the files it is given: whatever else lies beside them (the scratch folder's marker
// too) stays out, and a listed path that is no ordinary file is refused.
TEST_F(PackZipTest, PacksExactlyTheFilesGiven) {
  WriteText(source + "/rom.nds", "rom");
  WriteText(source + "/rom.sav", "save");
  WriteText(source + "/KELVRA-TEMP-FOLDER.txt", "marker");
  WriteText(source + "/.hidden", "hidden");
  dir.Folder("TEMP/sub");
  WriteText(source + "/sub/deep.txt", "deep");
  std::filesystem::create_symlink("/etc/hostname", source + "/link.txt");
  // The archive is created in the folder it packs from, so a scan of that folder would risk
  // picking up the archive itself.
  const std::string archive = source + "/self.zip";
  PackZip(archive, {source + "/rom.sav", source + "/rom.nds"});
  EXPECT_EQ(ListWith7z(archive), (Names{"rom.nds", "rom.sav"}));
  EXPECT_EQ(Extracted(archive, "rom.sav"), "save");
  EXPECT_EQ(Run7z({"t", archive}), 0);

  const auto before = ReadBytes(archive);
  // Each path is refused for its own reason: a link, a folder, the archive being written, and a
  // file that does not exist. A good file precedes it in the list, so the failure comes after a
  // valid one and must still leave the old bytes.
  for (const std::string& odd : {source + "/link.txt", source + "/sub", archive, source + "/missing.nds"}) {
    SCOPED_TRACE(odd);
    EXPECT_EQ(ErrorOf([&] { PackZip(archive, {source + "/rom.nds", odd}); }).rfind("Cannot pack " + archive, 0), 0U);
    EXPECT_EQ(ReadBytes(archive), before);
  }
}

// A file name that is not UTF-8 (an old share's Latin-1) is stored as the Latin-1 it stands
// for; libarchive was handed it raw and crashed once it had packed another archive.
TEST_F(PackZipTest, ANameThatIsNotUtf8IsStoredAsLatin1) {
  WriteText(source + "/a.nds", "first");
  // This pack is part of the test, not just setup: the crash needed an earlier archive in the same
  // process.
  PackZip(dir / "first.zip", {source + "/a.nds"});
  WriteText(source + "/caf\xe9.nds", "second");
  const std::string archive = dir / "second.zip";
  PackZip(archive, {source + "/caf\xe9.nds"});
  const auto entries = ZipEntryDigests(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1U);
  // The single byte 0xE9 in the file name must come back as the two-byte UTF-8 form of the same
  // letter.
  EXPECT_EQ(entries->front().name, "caf\u00e9.nds");
  EXPECT_EQ(entries->front().size, 6);
  EXPECT_EQ(Run7z({"t", archive}), 0);
}

TEST_F(PackZipTest, AnExistingArchiveKeepsItsEntriesAndTheirContent) {
  const std::string archive = dir / "out.zip";
  WriteZip(archive, {FileEntry("rom.nds", "old rom"), FileEntry("keep.txt", "kept")});
  // The name is already in the archive with other content. The old entry wins here, the reverse of
  // unpacking, where the later one does.
  WriteText(source + "/rom.nds", "new rom");
  WriteText(source + "/new.txt", "added");
  PackZip(archive, {source + "/rom.nds", source + "/new.txt"});
  EXPECT_EQ(ListWith7z(archive), (Names{"keep.txt", "new.txt", "rom.nds"}));
  EXPECT_EQ(Extracted(archive, "rom.nds"), "old rom");
  EXPECT_EQ(Extracted(archive, "new.txt"), "added");
  EXPECT_EQ(Extracted(archive, "keep.txt"), "kept");
  // No temporary file may remain beside the finished archive.
  EXPECT_EQ(ListTree(dir.Path()), (Names{"TEMP/", "TEMP/new.txt", "TEMP/rom.nds", "out.zip"}));
}

TEST_F(PackZipTest, ADamagedOrReadOnlyArchiveIsLeftAsItWas) {
  WriteText(source + "/rom.nds", "rom");
  const std::string damaged = dir / "damaged.zip";
  auto bytes = BuildStoredZip({{"a.txt", Pattern(500, 3), {}}});
  // A local header of 30 bytes and the 5-letter name put the data at byte 35 if there is no extra
  // field, so byte 60 falls inside it and breaks the CRC.
  bytes[60] ^= 0xFF;
  WriteBytes(damaged, bytes);
  // The existing entry has to be carried over, so its damage makes the whole pack fail although
  // the new file is fine.
  const std::string error = ErrorOf([&] { PackZip(damaged, {source + "/rom.nds"}); });
  EXPECT_EQ(error.rfind("Cannot pack " + damaged + ": ", 0), 0U) << error;
  EXPECT_EQ(ReadBytes(damaged), bytes);

  const std::string locked = dir / "locked.zip";
  WriteZip(locked, {FileEntry("a.txt", "a")});
  const auto before = ReadBytes(locked);
  MakeReadOnly(locked);
  // Here the message is compared in full, unlike the damaged case, where only its start is fixed.
  EXPECT_EQ(ErrorOf([&] { PackZip(locked, {source + "/rom.nds"}); }),
            "Cannot pack " + locked + ": the archive is read-only, in use or not a file");
  EXPECT_EQ(ReadBytes(locked), before);
  // Neither failure may leave a half-written archive behind.
  EXPECT_EQ(ListTree(dir.Path()), (Names{"TEMP/", "TEMP/rom.nds", "damaged.zip", "locked.zip"}));
}

}  // namespace
}  // namespace kelvra
