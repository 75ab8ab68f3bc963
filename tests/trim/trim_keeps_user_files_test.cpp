// A trim writes only what it was asked to: a different ROM, save or file that already bears
// the name of its output stays as it was, in every place a trim writes to, and the log says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/trim_fixture.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

// Every file below `folder` with its content; the program's own folder is not the user's.
Tree Files(const std::string& folder) {
  Tree files;
  // Keys are paths relative to the folder, so trees from different fixtures can be described
  // alike. Directories are left out: an empty folder created by a run does not count as a
  // difference.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = entry.path().lexically_relative(folder).string();
    if (entry.is_regular_file() && !relative.starts_with("prog/")) {
      files[relative] = ReadText(entry.path().string());
    }
  }
  return files;
}

// Turns bytes into a string, because the trees hold contents as ReadText returns them.
std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The expected result for a ROM without a wifi block, where the cut comes exactly at the used
// size.
std::string Trimmed(const RomSpec& spec) {
  auto bytes = BuildRom(spec);
  bytes.resize(spec.usedSize);
  return Text(bytes);
}

// The whole line must match, not a part of it, while its place in the log does not matter.
bool Holds(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One situation in which an output name is already taken. The functions receive the fixture as an
// argument because the table is built before any fixture exists, and each case runs in a fixture
// of its own.
struct Case {
  const char* name;
  // Writes the files, sets the options; returns the entries to trim.
  std::function<std::vector<std::string>(TrimFixture&)> setUp;
  // The files the run may change, relative to the test's folder, with their content after it.
  std::function<Tree(const TrimFixture&)> changes;
  // A line the log must hold ("{src}" and "{out}" stand for the folders).
  const char* line;
  int trimmed;  // the run's count
};

std::string Expand(std::string text, const TrimFixture& f) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{src}", f.source},
                                   std::pair<std::string, std::string>{"{out}", f.dir / "out"}}) {
    // Each search starts again at the front of the text, so the folder path put in must not
    // contain the placeholder itself, or the loop would not end.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

void UseOutput(TrimFixture& f, bool gameFolders) {
  f.dir.Folder("out");
  f.host.options.UseCustomOutput = true;
  f.host.options.CustomOutputPath = f.dir / "out";
  f.host.options.SeparateFolders = gameFolders;
}

// Two ROMs built the same way apart from the title. That is enough to make them different games,
// so neither may replace the other.
const RomSpec kA = Rom256KiB("ALPHA");  // NOLINT(cert-err58-cpp): a test constant
const RomSpec kB = Rom256KiB("BRAVO");  // NOLINT(cert-err58-cpp): a test constant

TEST(TrimKeepsUserFiles, ADifferentFileAtAnOutputNameStaysAndTheLogSaysSo) {
  const std::vector<Case> cases = {
      {"a different ROM beside an archive, under the name of its entry",
       [](TrimFixture& f) {
         // The whole image of ALPHA stands where BRAVO from the archive would go. Nothing may
         // change, and BRAVO is not counted.
         WriteRom(f.source + "/game.nds", kA);
         WriteArchive(ArchiveKind::Zip, f.source + "/other.zip", {FileEntry("game.nds", BuildRom(kB))});
         return std::vector<std::string>{"other.zip"};
       },
       [](const TrimFixture&) { return Tree{}; },
       "Not placed: game.nds: {src}/game.nds already exists and holds something else; it was kept", 0},
      {"two archives whose ROMs share a name",
       [](TrimFixture& f) {
         // The clash arises within the run: a.7z places ALPHA first, then b.rar meets it under the
         // same name. The earlier output wins, so the count is 1.
         WriteArchive(ArchiveKind::SevenZip, f.source + "/a.7z", {FileEntry("game.nds", BuildRom(kA))});
         WriteArchive(ArchiveKind::Rar, f.source + "/b.rar", {FileEntry("game.nds", BuildRom(kB))});
         return std::vector<std::string>{"a.7z", "b.rar"};
       },
       [](const TrimFixture&) {
         return Tree{{"src/game.nds", Trimmed(kA)}};
       },
       "Not placed: game.nds: {src}/game.nds already exists and holds something else; it was kept", 1},
      {"a different file under the name of the trimmed copy",
       [](TrimFixture& f) {
         // A loose ROM trimmed without an output folder is not overwritten but gets a copy named
         // Game_trim.NDS, so that is the name to occupy.
         WriteRom(f.source + "/Game.nds", kA);
         WriteText(f.source + "/Game_trim.NDS", "notes of the user's");
         return std::vector<std::string>{"Game.nds"};
       },
       [](const TrimFixture&) { return Tree{}; },
       "Not placed: Game.nds: {src}/Game_trim.NDS already exists and holds something else; it was kept", 0},
      {"a newer save in the output folder",
       [](TrimFixture& f) {
         // The save is copied as Game.SAV, with the extension in capitals, so the rival file needs
         // exactly that spelling. The ROM is placed and counted although its save is refused.
         UseOutput(f, false);
         WriteRom(f.source + "/Game.nds", kA);
         WriteText(f.source + "/Game.sav", "older progress");
         WriteText(f.dir / "out/Game.SAV", "newer progress, on the card");
         return std::vector<std::string>{"Game.nds"};
       },
       [](const TrimFixture&) {
         return Tree{{"out/Game.nds", Trimmed(kA)}};
       },
       "Not placed: Game.sav: {out}/Game.SAV already exists and holds something else; it was kept", 1},
      {"a newer save in the game's own folder",
       [](TrimFixture& f) {
         // The same clash one level deeper: the rival save lies in the folder the run itself would
         // create for the game.
         UseOutput(f, true);
         WriteRom(f.source + "/Game.nds", kA);
         WriteText(f.source + "/Game.sav", "older progress");
         f.dir.Folder("out/Game");
         WriteText(f.dir / "out/Game/Game.SAV", "newer progress, on the card");
         return std::vector<std::string>{"Game.nds"};
       },
       [](const TrimFixture&) {
         return Tree{{"out/Game/Game.nds", Trimmed(kA)}};
       },
       "Not placed: Game.sav: {out}/Game/Game.SAV already exists and holds something else; it was kept", 1},
      {"another ROM in the output folder, under the name of an untrimmed one copied there",
       [](TrimFixture& f) {
         UseOutput(f, false);
         // File size equals used size, so there is nothing to cut and the ROM is merely copied to
         // the output folder. That path must respect a different ROM there just as a trim does.
         RomSpec exact = kA;
         exact.fileSize = exact.usedSize;
         WriteRom(f.source + "/Game.nds", exact);
         WriteRom(f.dir / "out/Game.nds", kB);
         return std::vector<std::string>{"Game.nds"};
       },
       [](const TrimFixture&) { return Tree{}; },
       "Not placed: Game.nds: {out}/Game.nds already exists and holds something else; it was kept", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrimFixture f;
    const std::vector<std::string> names = c.setUp(f);
    // Takes the state before the run and lays only the permitted changes over it. Comparing whole
    // trees afterwards catches a lost, altered or extra file without naming each one.
    Tree expected = Files(f.dir.Path());
    for (const auto& [path, content] : c.changes(f)) {
      expected[path] = content;
    }
    const Lines lines = f.Trim(names);
    EXPECT_TRUE(Holds(lines, Expand(c.line, f))) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Holds(lines, "Successfully trimmed " + std::to_string(c.trimmed) + " roms"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(Files(f.dir.Path()), expected);
    // A refused ROM must not linger in the scratch folder.
    EXPECT_TRUE(ListTree(f.state.TempFolder).empty());
  }
}

// Trimming the same archive again finds its own earlier output: done, not a clash.
TEST(TrimKeepsUserFiles, ASecondTrimOfTheSameArchiveCountsItsEarlierOutputAsDone) {
  // Goes through all three kinds, each with a new fixture, so that the output of one kind cannot
  // pass for the earlier output of the next.
  for (const ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::Rar, ArchiveKind::SevenZip}) {
    SCOPED_TRACE(KindName(kind));
    TrimFixture f;
    const std::string archive = std::string("game") + ExtensionOf(kind);
    WriteArchive(kind, f.source + "/" + archive, {FileEntry("game.nds", BuildRom(kA))});
    f.Trim({archive});
    const Tree once = Files(f.dir.Path());
    const Lines lines = f.Trim({archive});
    // The second run reports the same saving as the first. It unpacks and cuts the full image
    // again, then finds the identical result already in place.
    EXPECT_TRUE(Holds(lines, "Unpacked, and trimmed game.nds; Saved : 0.19 MB")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Holds(lines, "Successfully trimmed 1 roms"));
    EXPECT_EQ(Files(f.dir.Path()), once);
    // Makes sure the first run really produced the trimmed ROM; otherwise two runs that did
    // nothing would satisfy the comparison above.
    EXPECT_EQ(once.at("src/game.nds"), Trimmed(kA));
  }
}

}  // namespace
}  // namespace kelvra
