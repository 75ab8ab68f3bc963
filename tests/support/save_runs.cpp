#include "support/save_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string_view>

#include "rom/rom_saves.h"
#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"

namespace kelvra::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAlphaDatabase =
    "[SPACEGAMEAXYEA3F]\r\nRelease No=1\r\nName=Alpha Run\r\nCountry=EUR\r\nLanguages=English\r\n";

// Whether a file of this name is a save of some layout (or the other game's).
bool LooksLikeSave(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path.ends_with(".sav") || path.ends_with(".dsv");
}

// The files of the user's folders: the program folder's are the program's.
Tree UserFiles(Tree tree) {
  std::erase_if(tree, [](const auto& file) { return file.first.starts_with("prog/"); });
  return tree;
}

// An untrimmed copy comes from a ROM cut to its used size: 64 KiB of a 128 KiB chip.
RomSpec TrimmedRom() {
  RomSpec trimmed;
  trimmed.capacity = 0;
  trimmed.fileSize = trimmed.usedSize;
  return trimmed;
}

std::vector<std::string> InFolders(const std::vector<std::string>& args, const std::string& roms,
                                   const std::string& out) {
  std::vector<std::string> result;
  result.reserve(args.size());
  for (const std::string& arg : args) {
    result.push_back(arg == "ROMS" ? roms : arg == "OUT" ? out : arg);
  }
  return result;
}

}  // namespace

Tree TreeOf(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree[fs::relative(entry.path(), root).string()] = ReadText(entry.path().string());
    }
  }
  return tree;
}

Tree TreeWithEntries(const std::string& root, const Tree& old, const TempDir& unpacked) {
  Tree tree = TreeOf(root);
  const Tree files = tree;
  for (const auto& [path, bytes] : files) {
    if ((path.ends_with(".zip") || path.ends_with(".7z")) && old.count(path) == 0) {
      std::string folder;
      for (const std::string& entry : ContentBy7z((fs::path(root) / path).string(), unpacked, &folder)) {
        const fs::path file = fs::path(folder) / entry;
        if (fs::is_regular_file(file)) {
          tree[path + '!' += entry] = ReadText(file.string());
        }
      }
    }
  }
  return tree;
}

std::set<std::string> Holding(const Tree& tree, const std::string& bytes) {
  std::set<std::string> paths;
  for (const auto& [path, content] : tree) {
    if (content == bytes) {
      paths.insert(path);
    }
  }
  return paths;
}

std::string LayoutSaveBytes(std::size_t layout) {
  const std::string raw(512, static_cast<char>('A' + layout));
  return std::string_view(kSaveLayouts.at(layout)).ends_with(".dsv") ? raw + MakeDesmumeFooter(512) : raw;
}

std::vector<SaveRunCase> SaveRunCases() {
  const auto sourceAnd = [](const std::vector<std::string>& copies) {
    std::vector<std::set<std::string>> places;
    for (std::size_t i = 0; i < kSaveLayouts.size(); ++i) {
      places.push_back({kSaveLayouts.at(i)});
      if (!copies[i].empty()) {
        places.back().insert(copies[i]);
      }
    }
    return places;
  };
  const std::vector<std::set<std::string>> renamed = {{"roms/Alpha Run.SAV"},
                                                      {"roms/Alpha Run.NDS.sav"},
                                                      {"roms/Alpha Run.dsv"},
                                                      {"roms/saves/Alpha Run.sav"},
                                                      {"roms/saves/Alpha Run.NDS.sav"}};
  const std::vector<std::string> toOut = {"out/a.SAV", "out/a.nds.sav", "out/a.dsv", "out/saves/a.sav",
                                          "out/saves/a.nds.sav"};
  return {
      // NAME.sav stays as it always has beside a "_trim" copy; the other layouts follow it.
      {"TrimBeside",
       {"trim", "ROMS", "a.nds"},
       sourceAnd({"", "roms/a_trim.NDS.sav", "roms/a_trim.dsv", "roms/saves/a_trim.sav", "roms/saves/a_trim.NDS.sav"})},
      {"TrimInPlace", {"trim", "--permanent", "ROMS", "a.nds"}, sourceAnd({"", "", "", "", ""})},
      {"TrimIntoOutputFolder", {"trim", "--output", "OUT", "ROMS", "a.nds"}, sourceAnd(toOut)},
      {"TrimIntoGameFolder",
       {"trim", "--output", "OUT", "--separate-folders", "ROMS", "a.nds"},
       sourceAnd({"out/a/a.SAV", "out/a/a.nds.sav", "out/a/a.dsv", "out/a/saves/a.sav", "out/a/saves/a.nds.sav"})},
      {"TrimQuickRename",
       {"trim", "--quick-rename", "ROMS", "a.nds"},
       {{"roms/Alpha Run.SAV"},
        {"roms/Alpha Run.NDS.sav", "roms/Alpha Run_trim.NDS.sav"},
        {"roms/Alpha Run.dsv", "roms/Alpha Run_trim.dsv"},
        {"roms/saves/Alpha Run.sav", "roms/saves/Alpha Run_trim.sav"},
        {"roms/saves/Alpha Run.NDS.sav", "roms/saves/Alpha Run_trim.NDS.sav"}},
       false,
       "Save found and renamed."},
      {"RenameInPlace", {"rename", "--repack", "none", "ROMS", "a.nds"}, renamed, true, "Found and renamed save file."},
      {"RenameAsNds", {"rename", "--repack", "nds", "ROMS", "a.nds"}, renamed, true, "Found and renamed save file."},
      {"RepackAsZip",
       {"rename", "--repack", "zip", "ROMS", "a.nds"},
       renamed,
       true,
       "Save a.sav renamed to Alpha Run.SAV"},
      {"RepackAs7z",
       {"rename", "--repack", "7z", "ROMS", "a.nds"},
       renamed,
       true,
       "Save a.sav renamed to Alpha Run.SAV"},
      {"UntrimInPlace", {"untrim", "ROMS", "a.nds"}, sourceAnd({"", "", "", "", ""}), false, "", true},
      {"UntrimIntoOutputFolder",
       {"untrim", "--output", "OUT", "ROMS", "a.nds"},
       sourceAnd(toOut),
       false,
       "Save a.sav copied to ",
       true},
  };
}

SaveRunFolders::SaveRunFolders(const SaveRunPlace& place, SaveSet saveSet, bool trimmedRom)
    : dir(place.base.empty() ? TempDir() : TempDir(place.base)),
      prog(place.programBase.empty() ? dir.Folder("prog") : programDir.emplace(place.programBase).Path()),
      roms(dir.Folder("roms")),
      saves(saveSet) {
  WriteText(prog + "/NDSRELS.INI", kAlphaDatabase);
  WriteRom(roms + "/a.nds", trimmedRom ? TrimmedRom() : RomSpec{});
  dir.Folder("roms/saves");
  for (std::size_t i = 0; i < (saves == SaveSet::EveryLayout ? kSaveLayouts.size() : 1U); ++i) {
    WriteText(dir / kSaveLayouts.at(i), LayoutSaveBytes(i));
  }
  WriteText(roms + "/b.sav", "another game's save");
  dir.Folder("out");
}

BatchResult SaveRunFolders::Batch(const std::vector<std::string>& args) const {
  std::vector<std::string> full{"--program-folder", prog};
  for (const std::string& arg : InFolders(args, roms, dir / "out")) {
    full.push_back(arg);
  }
  return RunBatch(full);
}

void SaveRunFolders::ExpectSavesAt(const std::vector<std::set<std::string>>& places, const std::string& out) const {
  const Tree tree = TreeOf(dir.Path());
  const std::size_t layouts = saves == SaveSet::EveryLayout ? kSaveLayouts.size() : 1U;
  std::set<std::string> every = {"roms/b.sav"};
  for (std::size_t i = 0; i < layouts; ++i) {
    EXPECT_EQ(Holding(tree, LayoutSaveBytes(i)), places.at(i)) << kSaveLayouts.at(i) << "\n" << out;
    every.insert(places.at(i).begin(), places.at(i).end());
  }
  EXPECT_EQ(ReadText(roms + "/b.sav"), "another game's save");
  // No save appears anywhere else, nor a temporary of the run's.
  for (const auto& [path, bytes] : tree) {
    EXPECT_TRUE(!LooksLikeSave(path) || every.count(path) == 1) << path << "\n" << out;
    EXPECT_EQ(path.find(".kelvra-"), std::string::npos) << path << "\n" << out;
  }
}

void PrintTo(const SaveRunCase& run, std::ostream* out) {
  *out << run.name;
}

void CheckSaveRun(const SaveRunCase& run, const SaveRunPlace& place, SaveSet saves) {
  const SaveRunFolders folders(place, saves, run.trimmedRom);
  const Tree before = TreeOf(folders.roms);
  const Tree everything = TreeOf(folders.dir.Path());
  const auto result = folders.Batch(run.args);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  folders.ExpectSavesAt(run.places, result.out);
  if (saves == SaveSet::NameSavAlone) {
    // The one line of the log that speaks of a save, where the run speaks of one.
    const std::regex save("\\b[Ss]ave\\b");
    std::vector<std::string> spoken;
    for (const std::string& line : result.Lines()) {
      if (std::regex_search(line, save)) {
        spoken.push_back(line.starts_with(run.saveLine) ? run.saveLine : line);
      }
    }
    EXPECT_EQ(spoken, run.saveLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{run.saveLine})
        << result.out;
  }
  // Nothing that was there is lost; a copying run leaves every file but the ROM it cuts or
  // grows in place where it was, as it was.
  const TempDir unpacked;
  const Tree after = TreeWithEntries(folders.dir.Path(), everything, unpacked);
  const bool copies = run.args[0] == "untrim" || (run.args[0] == "trim" && run.args[1] != "--quick-rename");
  for (const auto& [path, bytes] : everything) {
    if (path == "roms/a.nds") {
      continue;  // cut or grown in place, renamed or repacked
    }
    if (copies) {
      EXPECT_EQ(after.count(path) == 1 ? after.at(path) : std::string("(gone)"), bytes) << path;
    } else {
      EXPECT_FALSE(Holding(after, bytes).empty()) << path;
    }
  }
  const bool archive = run.args[0] == "rename" && (run.args[2] == "zip" || run.args[2] == "7z");
  if (archive) {
    // The ROM takes its new name inside the archive too, and the archive holds nothing else.
    const std::string packed = "roms/Alpha Run." + run.args[2];
    EXPECT_EQ(EntriesBy7z(folders.roms + "/Alpha Run." + run.args[2]), std::vector<std::string>{"Alpha Run.NDS"});
    // The scratch folder may keep its copy until the next run; the user's folders hold it once.
    const Tree user = UserFiles(after);
    const auto rom = BuildRom(RomSpec{});
    EXPECT_EQ(Holding(user, std::string(rom.begin(), rom.end())), std::set<std::string>{packed + "!Alpha Run.NDS"});
  }
  if (!run.undo) {
    return;
  }
  const auto undone = folders.Batch({"undo"});
  ASSERT_EQ(undone.exitCode, 0) << undone.err;
  if (archive) {
    // The source went once its repack held it: undo keeps the archive and says so, and the
    // saves take back the names they had, as NAME.sav always has.
    EXPECT_NE(undone.out.find("Cannot undo: " + folders.roms + "/a.nds was repacked as"), std::string::npos)
        << undone.out;
    std::vector<std::set<std::string>> where;
    where.reserve(kSaveLayouts.size());
    for (const char* layout : kSaveLayouts) {
      where.push_back({layout});
    }
    folders.ExpectSavesAt(where, undone.out);
    return;
  }
  EXPECT_EQ(TreeOf(folders.roms), before) << undone.out;
}

std::vector<ArchiveSaveRun> ArchiveSaveRuns() {
  const std::vector<std::string> renamed = {"roms/Alpha Run.SAV", "roms/Alpha Run.dsv", "roms/saves/Alpha Run.sav"};
  return {
      {"beside", {"trim", "ROMS"}, {"roms/a.SAV", "roms/a.dsv", "roms/saves/a.sav"}},
      {"output", {"trim", "--output", "OUT", "ROMS"}, {"out/a.SAV", "out/a.dsv", "out/saves/a.sav"}},
      {"game folder",
       {"trim", "--output", "OUT", "--separate-folders", "ROMS"},
       {"out/a/a.SAV", "out/a/a.dsv", "out/a/saves/a.sav"}},
      {"quick rename", {"trim", "--quick-rename", "ROMS"}, renamed, {}, {}, false, true},
      {"untrim beside", {"untrim", "ROMS"}, {"roms/a.SAV", "roms/a.dsv", "roms/saves/a.sav"}, {}, {}, true},
      {"untrim output",
       {"untrim", "--output", "OUT", "ROMS"},
       {"out/a.SAV", "out/a.dsv", "out/saves/a.sav"},
       {},
       {},
       true},
      // Renamed whole, the archive still holds its saves under the names they had: only a
      // repack writes an archive anew.
      {"rename", {"rename", "--repack", "none", "ROMS"}, {"", "", ""}, {}, {}, false, true},
      // The repack holds the ROM alone: the saves come beside it, and then the source may go.
      {"repack as 7z", {"rename", "--repack", "7z", "ROMS"}, renamed, {}, "roms/Alpha Run.7z!Alpha Run.NDS"},
      {"repack as nds",
       {"rename", "--repack", "nds", "ROMS"},
       renamed,
       {"roms/a.SAV", "roms/a.dsv", "roms/saves/a.sav"},
       "roms/Alpha Run.NDS"},
      // A zip holds the saves beside its ROM under its new name; a saves folder, which a zip's
      // bare entry names would lose, comes beside the archive.
      {"repack as zip",
       {"rename", "--repack", "zip", "ROMS"},
       {"roms/Alpha Run.zip!Alpha Run.SAV", "roms/Alpha Run.zip!Alpha Run.dsv", "roms/saves/Alpha Run.sav"},
       {},
       "roms/Alpha Run.zip!Alpha Run.NDS"},
  };
}

// What became of the source archive, and what a repack wrote.
void ExpectArchivesAfter(const ArchiveSaveRun& run, const std::string& root, const std::string& source,
                         const std::string& sourceBytes, const std::string& out) {
  if (run.args[0] == "rename" && run.args[2] != "none") {
    EXPECT_FALSE(Exists(root + "/" + source)) << "held everywhere, the source went\n" << out;
    if (run.args[2] != "nds") {
      // Every entry of the new archive is one of the ROM or one of its saves.
      const std::string packed = root + "/roms/Alpha Run." + run.args[2];
      const std::vector<std::string> expected =
          run.args[2] == "zip" ? std::vector<std::string>{"Alpha Run.NDS", "Alpha Run.SAV", "Alpha Run.dsv"}
                               : std::vector<std::string>{"Alpha Run.NDS"};
      EXPECT_EQ(EntriesBy7z(packed), expected) << out;
    }
    return;
  }
  // A trim or an untrim only reads the archive; a rename, quick or not, gives it the new name.
  const bool renames = run.args[0] == "rename" || run.args[1] == "--quick-rename";
  const std::set<std::string> held = Holding(TreeOf(root), sourceBytes);
  ASSERT_EQ(held.size(), 1U) << out;
  EXPECT_EQ(held.begin()->starts_with("roms/Alpha Run."), renames) << *held.begin() << "\n" << out;
}

void CheckArchiveSaveRun(ArchiveKind kind, const ArchiveSaveRun& run, const SaveRunPlace& place) {
  const TempDir dir = place.base.empty() ? TempDir() : TempDir(place.base);
  std::optional<TempDir> programDir;
  const std::string prog =
      place.programBase.empty() ? dir.Folder("prog") : programDir.emplace(place.programBase).Path();
  const std::string roms = dir.Folder("roms");
  const std::string out = dir.Folder("out");
  WriteText(prog + "/NDSRELS.INI", kAlphaDatabase);
  const std::vector<std::string> saves = {std::string(512, 'S'), std::string(512, 'D') + MakeDesmumeFooter(512),
                                          std::string(8192, 'F')};
  std::vector<FixtureEntry> entries = {FileEntry("a.nds", BuildRom(run.trimmedRom ? TrimmedRom() : RomSpec{})),
                                       FileEntry("a.sav", saves[0]), FileEntry("a.dsv", saves[1])};
  // A zip's entries come out under their bare names: its saves folder cannot be told.
  const bool withFolder = kind != ArchiveKind::Zip;
  if (withFolder) {
    entries.push_back(FileEntry("saves/a.sav", saves[2]));
  }
  const std::string source = "roms/g" + std::string(ExtensionOf(kind));
  WriteArchive(kind, dir / source, entries);
  std::vector<std::string> args{"--program-folder", prog};
  for (const std::string& arg : InFolders(run.args, roms, out)) {
    args.push_back(arg);
  }
  const Tree before = TreeOf(dir.Path());
  const auto result = RunBatch(args);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const TempDir unpacked;
  // A source renamed whole still holds its saves: only a repack's new archive is looked into.
  const bool repacks = run.args[0] == "rename" && run.args[2] != "none";
  const Tree tree = repacks ? TreeWithEntries(dir.Path(), before, unpacked) : TreeOf(dir.Path());
  const bool rar = kind == ArchiveKind::Rar;
  const std::vector<std::string>& places = rar && !run.rarPlaces.empty() ? run.rarPlaces : run.places;
  for (std::size_t i = 0; i < (withFolder ? 3U : 2U); ++i) {
    const std::set<std::string> expected =
        places[i].empty() ? std::set<std::string>{} : std::set<std::string>{places[i]};
    EXPECT_EQ(Holding(tree, saves[i]), expected) << result.out;
  }
  if (!run.romAt.empty()) {
    const auto rom = BuildRom(RomSpec{});
    // A RAR's ROM repacked as a ROM file keeps the name it had there.
    const std::string romAt = rar && run.args[2] == "nds" ? "roms/a.nds" : run.romAt;
    EXPECT_EQ(Holding(tree, std::string(rom.begin(), rom.end())), std::set<std::string>{romAt}) << result.out;
  }
  ExpectArchivesAfter(run, dir.Path(), source, before.at(source), result.out);
  if (run.undo) {
    // Undo gives the archive its name back; what came out of it stays as the run left it.
    Tree expected = UserFiles(TreeOf(dir.Path()));
    std::erase_if(expected, [&](const auto& file) { return file.second == before.at(source); });
    expected[source] = before.at(source);
    const auto undone = RunBatch({"--program-folder", prog, "undo"});
    ASSERT_EQ(undone.exitCode, 0) << undone.out << undone.err;
    EXPECT_EQ(UserFiles(TreeOf(dir.Path())), expected) << undone.out;
  }
}

}  // namespace kelvra::test
