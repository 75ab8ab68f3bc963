/*
 * Builds archives in a temporary source folder, repacks or renames them, and checks what is left
 * by content and by log. The first test walks a table of single archives, each with a function
 * that writes the source and returns the contents that must survive. The later tests deal with RAR
 * volume sets, where one selected file stands for several, and with unrelated files that merely
 * have a volume's name. They share the digest helpers at the top, which compare by size and CRC-32
 * so that renamed files are still recognised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_digests.h"
#include "support/archive_fixtures.h"
#include "support/option_printers.h"
#include "support/rar_builder.h"
#include "support/rename_fixture.h"
#include "util/file_digest.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

// Odd archives under a repack: before the run every ROM and save is listed by size and
// CRC-32; after it, each must still be held somewhere in the source folder (a plain file or
// an archive member), and the log must say why a source stayed.

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// The first field stays empty because Held looks at size and CRC alone. The checksum starts from 0
// and takes all the bytes in one step.
FileDigest DigestOf(const Bytes& bytes) {
  return {"", static_cast<std::int64_t>(bytes.size()), UpdateCrc32(0, bytes.data(), bytes.size())};
}

// The bytes of an archive of `kind` holding `entries`, written through a file in `dir`.
Bytes ArchiveBytes(const TempDir& dir, ArchiveKind kind, const std::vector<FixtureEntry>& entries,
                   const std::string& passphrase = {}) {
  // The file name depends on the kind alone, so two zips made in the same folder go through the
  // same inner.zip. The bytes are read back before returning, and a later call does not affect
  // them.
  const std::string path = dir / (std::string("inner") + ExtensionOf(kind));
  if (passphrase.empty()) {
    WriteArchive(kind, path, entries);
  } else {
    // A passphrase leads to a zip whatever the kind says, so pass one together with
    // ArchiveKind::Zip only, or extension and content disagree.
    WriteZip(path, entries, passphrase);
  }
  return ReadBytes(path);
}

// Every file's digest below `folder`, and for an archive its members' as well.
std::vector<FileDigest> HeldBelow(const std::string& folder) {
  std::vector<FileDigest> held;
  for (const std::string& name : ListTree(folder)) {
    const std::string path = JoinPath(folder, name);
    // An entry of the tree without a digest is passed over. An archive adds its own digest here
    // and its members' below, so it counts both as a file and as a container.
    if (auto digest = DigestOfFile(path)) {
      held.push_back(*digest);
    }
    if (const auto kind = ArchiveKindOf(path)) {
      // Members are listed one level deep. A ROM in an archive inside another archive does not
      // count as held, which is the point: it would still need unpacking twice.
      if (auto members = ArchiveEntryDigests(*kind, path)) {
        held.insert(held.end(), members->begin(), members->end());
      }
    }
  }
  return held;
}

// Names are ignored on purpose, since a run turns rom.nds into Star Harbour Racing.NDS without
// changing its content.
bool Held(const std::vector<FileDigest>& held, const FileDigest& wanted) {
  return std::any_of(held.begin(), held.end(),
                     [&](const FileDigest& d) { return d.size == wanted.size && d.crc == wanted.crc; });
}

bool HasLine(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool AnyLineStartsWith(const Lines& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
}

// One row of the table: the source to write, the repack to ask for, and the outcome for the source
// and the log.
struct Case {
  const char* name;
  ArchiveKind kind;
  RepackChoice repackAs;
  // Writes the source (and anything beside it) and returns the ROMs and saves it holds.
  std::function<std::vector<Bytes>(RenameFixture&, const std::string& source)> write;
  bool sourceDeleted;
  // An empty text skips the check for an exact line; the check for a "Kept" line is made either
  // way.
  std::string line;  // a line the log must hold; may name "{src}"
};

// The source's name is put together from the archive kind when the case runs, so the table uses a
// placeholder. The 5 is the length of "{src}", and the first occurrence alone is replaced.
std::string Expand(std::string text, const std::string& source) {
  if (const auto at = text.find("{src}"); at != std::string::npos) {
    text.replace(at, 5, source);
  }
  return text;
}

TEST(SourceDeletionTest, ASourceGoesOnlyWhenEveryRomAndSaveIsHeld) {
  const Bytes star = BuildRom(StarRom());
  RomSpec otherStar = StarRom();
  // Both dumps would get the same new name, but their digests differ, so keeping one of them does
  // not make up for losing the other.
  otherStar.fill = 0x00;  // the same release, other bytes: a second dump
  const Bytes star2 = BuildRom(otherStar);
  const Bytes moon = BuildRom(MoonRom());
  const Bytes save = {'s', 'a', 'v', 'e', 1, 2, 3};
  // The inner archives are made here, outside the fixture's source folder, so they cannot turn up
  // as held files. The folder must outlive the loop below, because the table's functions refer to
  // it.
  TempDir work;

  // The functions capture the ROMs and the work folder by reference and are called in the loop
  // further down, while these locals still exist.
  const std::vector<Case> cases = {
      {"two regions under one bare name", ArchiveKind::Zip, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         // Unpacking drops the folders, so EU/Game.nds and US/Game.nds would land on one Game.nds
         // and one dump would be lost.
         WriteArchive(ArchiveKind::Zip, f.Src(src), {FileEntry("EU/Game.nds", star), FileEntry("US/Game.nds", star2)});
         return std::vector<Bytes>{star, star2};
       },
       false, "Kept {src}: it holds more than one file named Game.nds, which unpack over each other."},
      {"two inner archives", ArchiveKind::Zip, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         const Bytes disc1 = ArchiveBytes(work, ArchiveKind::Zip, {FileEntry("a.nds", star)});
         const Bytes disc2 = ArchiveBytes(work, ArchiveKind::Zip, {FileEntry("b.nds", moon)});
         // Each inner zip holds a different ROM. With one of them unpacked, the repack could carry
         // over one ROM of the two, so the source has to stay.
         WriteArchive(ArchiveKind::Zip, f.Src(src), {FileEntry("disc1.zip", disc1), FileEntry("disc2.zip", disc2)});
         return std::vector<Bytes>{star, moon};
       },
       false, "Kept {src}: it holds more than one archive (disc1.zip, disc2.zip), and only one is unpacked."},
      {"an encrypted inner archive", ArchiveKind::Zip, RepackChoice::Zip,
       [&](RenameFixture& f, const std::string& src) {
         // The exact wording is not fixed for this case, but as the source must stay, the log
         // still needs a line that starts with "Kept pack.zip:".
         const Bytes inner = ArchiveBytes(work, ArchiveKind::Zip, {FileEntry("moon.nds", moon)}, "secret");
         WriteArchive(ArchiveKind::Zip, f.Src(src), {FileEntry("star.nds", star), FileEntry("inner.zip", inner)});
         return std::vector<Bytes>{star, moon};
       },
       false, ""},
      {"a password-protected inner 7z", ArchiveKind::Zip, RepackChoice::Zip,
       [&](RenameFixture& f, const std::string& src) {
         WriteBytes(work / "moon.nds", moon);
         const std::string inner = work / "locked.7z";
         // The option -mhe=on encrypts the 7z header too, so not even the member names can be
         // listed without the password. The quotes keep a path with spaces in one piece for the
         // shell.
         const std::string command = std::string(KELVRA_7Z_TOOL) + " a -psecret -mhe=on '" + inner + "' '" +
                                     (work / "moon.nds") + "' >/dev/null 2>&1";
         EXPECT_EQ(std::system(command.c_str()), 0);
         WriteArchive(ArchiveKind::Zip, f.Src(src),
                      {FileEntry("star.nds", star), FileEntry("inner.7z", ReadBytes(inner))});
         return std::vector<Bytes>{star, moon};
       },
       false, "Kept {src}: the archive inner.7z inside it cannot be opened (encrypted, damaged or no archive)."},
      {"an inner 7z that is no archive", ArchiveKind::SevenZip, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         // The name makes this an archive as far as the run is concerned. Its content cannot be
         // opened, so nobody can say whether a ROM is in it, and the source stays.
         WriteArchive(ArchiveKind::SevenZip, f.Src(src),
                      {FileEntry("star.nds", star), FileEntry("inner.7z", "only text, named as an archive")});
         return std::vector<Bytes>{star};
       },
       false, "Kept {src}: the archive inner.7z inside it cannot be opened (encrypted, damaged or no archive)."},
      {"a ROM and its save, repacked as 7z", ArchiveKind::Zip, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         // A 7z repack packs the ROM alone. The save therefore goes beside the new archive under
         // the ROM's new name, and with both held the source can go.
         WriteArchive(ArchiveKind::Zip, f.Src(src), {FileEntry("rom.nds", star), FileEntry("rom.sav", save)});
         return std::vector<Bytes>{star, save};
       },
       true, "Save rom.sav placed beside Star Harbour Racing.7z as Star Harbour Racing.SAV"},
      {"a ROM and its save in RAR, repacked as 7z", ArchiveKind::Rar, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         WriteArchive(ArchiveKind::Rar, f.Src(src), {FileEntry("rom.nds", star), FileEntry("rom.sav", save)});
         return std::vector<Bytes>{star, save};
       },
       true, "Save rom.sav placed beside Star Harbour Racing.7z as Star Harbour Racing.SAV"},
      {"a ROM and its save in 7z, repacked as NDS", ArchiveKind::SevenZip, RepackChoice::Nds,
       [&](RenameFixture& f, const std::string& src) {
         // With an NDS repack there is no archive at the end: ROM and save both lie in the folder
         // as plain files, which the digests find directly.
         WriteArchive(ArchiveKind::SevenZip, f.Src(src), {FileEntry("rom.nds", star), FileEntry("rom.sav", save)});
         return std::vector<Bytes>{star, save};
       },
       true, "Save rom.sav placed beside Star Harbour Racing.NDS as Star Harbour Racing.SAV"},
      {"a save whose place is taken", ArchiveKind::Zip, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         WriteArchive(ArchiveKind::Zip, f.Src(src), {FileEntry("rom.nds", star), FileEntry("rom.sav", save)});
         // This file has the name the save would get but other content. It must not be
         // overwritten, so the save from the archive has nowhere to go and the source is kept for
         // its sake.
         WriteText(f.Src("Star Harbour Racing.SAV"), "an older save");
         return std::vector<Bytes>{star, save};
       },
       false, "Kept {src}: its save rom.sav is neither in Star Harbour Racing.7z nor beside it."},
      {"a ROM and its save, repacked as zip", ArchiveKind::Zip, RepackChoice::Zip,
       [&](RenameFixture& f, const std::string& src) {
         // A zip repack takes the save into the new archive, so no line about placing it is
         // expected, and the digest is found among the zip's members.
         WriteArchive(ArchiveKind::Zip, f.Src(src), {FileEntry("rom.nds", star), FileEntry("rom.sav", save)});
         return std::vector<Bytes>{star, save};
       },
       true, ""},
      {"an ordinary RAR archive", ArchiveKind::Rar, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         // The plain case: a single ROM, nothing else to lose, so the RAR is replaced by the 7z.
         WriteArchive(ArchiveKind::Rar, f.Src(src), {FileEntry("rom.nds", star)});
         return std::vector<Bytes>{star};
       },
       true, ""},
      {"a readme beside the ROM, which a 7z repack leaves out", ArchiveKind::Rar, RepackChoice::SevenZip,
       [&](RenameFixture& f, const std::string& src) {
         // A file that is neither ROM nor save keeps the source as well when the output leaves it
         // out. Repacked as a zip, it would have been taken along.
         WriteArchive(ArchiveKind::Rar, f.Src(src), {FileEntry("rom.nds", star), FileEntry("readme.txt", "hi")});
         return std::vector<Bytes>{star};
       },
       false, "Kept {src}: Star Harbour Racing.7z does not hold its file readme.txt."},
      {"an emulator save and a patch beside the ROM, which a zip repack takes along", ArchiveKind::SevenZip,
       RepackChoice::Zip,
       [&](RenameFixture& f, const std::string& src) {
         // The same kind of extra files under a zip repack: they travel with the ROM, so nothing
         // remains that would hold the source back.
         WriteArchive(
             ArchiveKind::SevenZip, f.Src(src),
             {FileEntry("rom.nds", star), FileEntry("rom.dsv", "emulator save"), FileEntry("fix.ips", "PATCH")});
         return std::vector<Bytes>{star};
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for every case, so that no output or log line of one case can satisfy the
    // next.
    RenameFixture f;
    f.host.options.RepackAs = c.repackAs;
    const std::string source = std::string("pack") + ExtensionOf(c.kind);
    const std::vector<Bytes> kept = c.write(f, source);
    // Read before the run, because afterwards the file may be gone or changed.
    const Bytes sourceBytes = ReadBytes(f.Src(source));
    const Lines lines = f.Rename({source});

    EXPECT_EQ(PathExists(f.Src(source)), !c.sourceDeleted);
    if (PathExists(f.Src(source))) {
      // A source that stays holds all it held, the archives inside it included.
      EXPECT_EQ(ReadBytes(f.Src(source)), sourceBytes);
    } else {
      // The folder is searched after the run, so the contents may be found as plain files or
      // inside the new archive; where they are does not matter here.
      const auto held = HeldBelow(f.source);
      for (const Bytes& bytes : kept) {
        EXPECT_TRUE(Held(held, DigestOf(bytes))) << "a ROM or save of " << bytes.size() << " bytes is gone";
      }
    }
    if (!c.line.empty()) {
      EXPECT_TRUE(HasLine(lines, Expand(c.line, source))) << ::testing::PrintToString(lines);
    }
    // A source that stays says so; one that goes was never said to stay.
    EXPECT_EQ(AnyLineStartsWith(lines, "Kept " + source + ":"), !c.sourceDeleted) << ::testing::PrintToString(lines);
    // The scratch folder must be emptied in every case, also when the run decided to keep the
    // source.
    EXPECT_TRUE(f.ScratchContent().empty());
  }
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

// Writes "game.partN.rar" for N = 1..; their names.
std::vector<std::string> WriteVolumeSet(RenameFixture& f, const Bytes& rom) {
  RarSpec spec;
  RarEntry entry;
  entry.name = "rom.nds";
  entry.data = rom;
  spec.entries.push_back(entry);
  // The added 1 rounds the volume size up so that the ROM fits into three. With 1000 bytes the
  // size is 334, giving 334, 334 and 332; a size of 333 would leave one byte for a fourth volume.
  const auto volumes = BuildRarVolumes(RarVersion::Rar5, spec, rom.size() / 3 + 1);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    // The index starts at 0 and the part numbers at 1, so the first volume is game.part1.rar.
    names.push_back("game.part" + std::to_string(i + 1) + ".rar");
    WriteBytes(f.Src(names.back()), volumes[i]);
  }
  return names;
}

TEST(RarVolumeSetTest, IsRenamedAndDeletedAsOne) {
  const Bytes star = BuildRom(StarRom());
  {
    SCOPED_TRACE("renamed together");
    RenameFixture f;
    f.host.options.RepackAs = RepackChoice::DontRepack;
    const auto names = WriteVolumeSet(f, star);
    // Everything below names three parts, so another number of volumes ends the test here.
    ASSERT_EQ(names.size(), 3U);
    // Only the first volume is selected; the other two must follow because they belong to it.
    const Lines lines = f.Rename({names[0]});
    EXPECT_TRUE(HasLine(lines, "Renamed from game.part1.rar to Star Harbour Racing.part1.rar"));
    EXPECT_TRUE(HasLine(lines,
                        "Its other volumes were renamed with it: Star Harbour Racing.part2.rar, "
                        "Star Harbour Racing.part3.rar"));
    EXPECT_EQ(f.SourceContent(),
              (std::vector<std::string>{"Star Harbour Racing.part1.rar", "Star Harbour Racing.part2.rar",
                                        "Star Harbour Racing.part3.rar"}));
  }
  {
    SCOPED_TRACE("one name taken: none renamed");
    RenameFixture f;
    f.host.options.RepackAs = RepackChoice::DontRepack;
    const auto names = WriteVolumeSet(f, star);
    // The names for parts 1 and 2 are free and only the third is taken. A rename that went volume
    // by volume and stopped there would leave a set split between two names, which can no longer
    // be opened as one.
    WriteText(f.Src("Star Harbour Racing.part3.rar"), "someone else's file");
    const Lines lines = f.Rename({names[0]});
    EXPECT_TRUE(HasLine(lines,
                        "Could not rename game.part1.rar to Star Harbour Racing.part1.rar, the archive keeps "
                        "its name."));
    // All three old names are expected beside the foreign file. It comes first because capital
    // letters sort before small ones.
    EXPECT_EQ(f.SourceContent(), (std::vector<std::string>{"Star Harbour Racing.part3.rar", "game.part1.rar",
                                                           "game.part2.rar", "game.part3.rar"}));
    EXPECT_EQ(ReadText(f.Src("Star Harbour Racing.part3.rar")), "someone else's file");
  }
  {
    SCOPED_TRACE("repacked, then deleted together");
    RenameFixture f;
    f.host.options.RepackAs = RepackChoice::SevenZip;
    const auto names = WriteVolumeSet(f, star);
    f.Rename({names[0]});
    // All three volumes must be gone, though just the first was selected. One left behind would be
    // a useless fragment.
    EXPECT_EQ(f.SourceContent(), (std::vector<std::string>{"Star Harbour Racing.7z"}));
    const auto held = HeldBelow(f.source);
    EXPECT_TRUE(Held(held, DigestOf(star)));
  }
}

}  // namespace
}  // namespace kelvra

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

// What is done to the archive: a rename in place without repacking, or a 7z repack that deletes
// it.
enum class Run { Rename, RepackAndDelete };

// One row: the archive's files, a possible bystander, and the folder's sorted content when the run
// is over.
struct NeighbourCase {
  const char* what;
  Run run;
  std::vector<std::string> archive;  // one name: a single-volume archive; more: a volume set
  std::string neighbour;             // a file named like a later volume; none when empty
  std::vector<std::string> after;    // the source folder after the run
};

// A file named like one of a set's volumes belongs to the set only when its own header says so:
// beside a single-volume archive it stays, byte for byte, whatever the run does to the archive.
// (The quick rename of a trim: trim_in_archive_test.)
TEST(RarVolumeSetTest, OnlyVolumesTheHeadersNameAreRenamedOrDeletedWithTheArchive) {
  const Bytes star = BuildRom(StarRom());
  // A single .part1.rar is renamed to a name without a part number, as the second case shows,
  // because it is no set. The last case is the counterpart: files named .rar, .r00 and .r01 that
  // really are one set must all go together.
  const std::vector<NeighbourCase> cases = {
      {"rename, .r00 beside a single .rar",
       Run::Rename,
       {"game.rar"},
       "game.r00",
       {"Star Harbour Racing.rar", "game.r00"}},
      {"rename, .part2.rar beside a single .part1.rar",
       Run::Rename,
       {"game.part1.rar"},
       "game.part2.rar",
       {"Star Harbour Racing.rar", "game.part2.rar"}},
      {"repack and delete, .r00 beside a single .rar",
       Run::RepackAndDelete,
       {"game.rar"},
       "game.r00",
       {"Star Harbour Racing.7z", "game.r00"}},
      {"repack and delete, .part2.rar beside a single .part1.rar",
       Run::RepackAndDelete,
       {"game.part1.rar"},
       "game.part2.rar",
       {"Star Harbour Racing.7z", "game.part2.rar"}},
      {"repack and delete, an old-named set",
       Run::RepackAndDelete,
       {"game.rar", "game.r00", "game.r01"},
       "",
       {"Star Harbour Racing.7z"}},
  };
  for (const NeighbourCase& c : cases) {
    SCOPED_TRACE(c.what);
    RenameFixture f;
    RarSpec spec;
    RarEntry entry;
    entry.name = "rom.nds";
    entry.data = star;
    spec.entries.push_back(entry);
    // One name means an archive whose headers know of no further volume, so the neighbour's name
    // is the only thing that suggests a set.
    if (c.archive.size() == 1) {
      WriteBytes(f.Src(c.archive[0]), BuildRar(RarVersion::Rar4, spec));
    } else {
      const auto volumes = BuildRarVolumes(RarVersion::Rar5, spec, star.size() / 3 + 1);
      // The loop below uses the volume number as an index into the case's names, so the counts
      // must agree before it starts.
      ASSERT_EQ(volumes.size(), c.archive.size());
      for (std::size_t i = 0; i < volumes.size(); ++i) {
        WriteBytes(f.Src(c.archive[i]), volumes[i]);
      }
    }
    // Someone's own file; a real archive when it takes a RAR's name.
    Bytes neighbourBytes = ProseBytes(900);
    // Here the neighbour is a complete archive with its own notes.txt, so it can be opened and its
    // headers show it is no continuation. A .r00 neighbour stays plain text bytes.
    if (c.neighbour.ends_with(".rar")) {
      RarSpec other;
      RarEntry notes;
      notes.name = "notes.txt";
      notes.data = neighbourBytes;
      other.entries.push_back(notes);
      neighbourBytes = BuildRar(RarVersion::Rar5, other);
    }
    // The set case has no neighbour; without this test it would write to an empty file name.
    if (!c.neighbour.empty()) {
      WriteBytes(f.Src(c.neighbour), neighbourBytes);
    }

    f.host.options.RepackAs = c.run == Run::Rename ? RepackChoice::DontRepack : RepackChoice::SevenZip;
    // The run gets the first file alone, so whatever happens to the others is decided by the run
    // itself.
    f.Rename({c.archive[0]});

    // The list is compared as a whole, so it catches a neighbour renamed or deleted as well as a
    // volume left behind.
    EXPECT_EQ(f.SourceContent(), c.after) << ::testing::PrintToString(f.state.StatusLog.Lines());
    if (!c.neighbour.empty()) {
      EXPECT_EQ(ReadBytes(f.Src(c.neighbour)), neighbourBytes);
    }
    // The ROM must be found whole, in the renamed RAR or in the new 7z, whichever the case asked
    // for.
    EXPECT_TRUE(Held(HeldBelow(f.source), DigestOf(star)));
  }
}

}  // namespace
}  // namespace kelvra
