// Random small collections put through random sequences of runs of kelvra-batch, checked
// after every run: no byte of the user's data is lost, nothing beside the run's folders
// changes, no temporary is left, and undoing every rename run gives the names back.
// A failing case prints its seed; KELVRA_RANDOM_SEED=N replays that seed alone, and
// KELVRA_RANDOM_KEEP=DIR also copies its folders there before the first run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive_digests.h"
#include "archive/archive_kind.h"
#include "state/rename_journal.h"
#include "support/archive_fixtures.h"
#include "support/dat_builder.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"
#include "util/file_digest.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using namespace test;  // NOLINT: fixture helpers

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

constexpr int kStepsPerSequence = 6;
// Seeds chosen from 1-100 to cover every run, each repack and each kind of sequence; all of
// 1-100 pass. 1, 4, 11 and 45 found faults once (a zip repack of a name that is not UTF-8
// crashed; undo gave such a name back with U+FFFD; a plain ROM's copy was taken for a leftover).
constexpr std::uint32_t kSeeds[] = {1, 4, 5, 11, 13, 28, 41, 45, 51, 57, 64, 68, 70, 74, 80, 98};

// The releases the database knows: game code and name.
struct Release {
  const char* code;
  const char* name;
};
constexpr Release kReleases[] = {{"AXYE", "Alpha Run"}, {"BXYE", "Beta Run"},    {"CXYE", "Gamma Run"},
                                 {"DXYE", "Delta Run"}, {"EXYE", "Epsilon Run"}, {"FXYE", "Zeta Run"}};
constexpr const char* kUnknownCode = "QXYE";  // in no database

std::string DatabaseText() {
  std::string text;
  int number = 1;
  for (const Release& release : kReleases) {
    text += std::string("[SPACEGAME") + release.code + "A3F]\r\nRelease No=" + std::to_string(number++) +
            "\r\nName=" + release.name + "\r\nCountry=EUR\r\nLanguages=English\r\n";
  }
  return text;
}

std::uint32_t CrcOf(const Bytes& bytes, std::size_t length) {
  return UpdateCrc32(0, bytes.data(), length);
}

// One piece of the user's data: a file's bytes or an archive entry's.
struct Value {
  std::string label;  // where it was first, for the failure message
  Bytes bytes;
  // A ROM may also be present as a prefix of at least this length (the rest was pure fill).
  std::size_t shortest = 0;
};

// --- The generator: a source folder of 3 to 8 items, sometimes an output folder. ---

class CollectionGenerator {
 public:
  explicit CollectionGenerator(std::mt19937& rng) : rng_(rng) {}

  // Writes the collection into `source` (and sometimes saves into `output`); every value
  // it holds.
  std::vector<Value> Write(const std::string& source, const std::string& output) {
    const int items = Between(3, 8);
    for (int i = 0; i < items; ++i) {
      switch (Between(0, 6)) {
        case 0:
        case 1:
          PlainRom(source, i, false);
          break;
        case 2:
        case 3:
          Archive(source, "", i);
          break;
        case 4:
          CaseTwins(source, i);
          break;
        case 5:
          Loose(source, i);
          break;
        default:
          PlainRom(source, i, true);
          break;
      }
    }
    Output(output);
    return values_;
  }

  // Every ROM written, as a DAT knows its good dump.
  [[nodiscard]] const std::vector<DatGameSpec>& DatGames() const { return datGames_; }

 private:
  // Sometimes an output folder that already holds saves at database names: a flash cart
  // with the user's newer progress.
  void Output(const std::string& output) {
    if (Chance()) {
      fs::create_directories(output);
      for (int i = Between(1, 2); i > 0; --i) {
        const std::string save = std::string(kReleases[Between(0, 5)].name).append(".sav");
        const std::string path = JoinPath(output, save);
        if (!fs::exists(path)) {
          WriteBytes(path, Other("out/" + save, 512));
        }
      }
    }
  }

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool Chance() { return Between(0, 1) == 1; }

  Bytes Noise(std::size_t size) {
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) {
      b = static_cast<std::uint8_t>(Between(0, 255));
    }
    return bytes;
  }

  // A name stem: spaces, UTF-8 beyond ASCII, brackets; unique by its number.
  std::string Stem(int index, bool allowLatin1) {
    static const char* const kStems[] = {"game", "My Game (v1.1) [!]", "Ünïcødé ゲーム", "a'b & c", "x"};
    if (allowLatin1 && Between(0, 5) == 0) {
      return "caf\xe9 " + std::to_string(index);  // Latin-1: not valid UTF-8
    }
    return std::string(kStems[Between(0, 4)]) + " " + std::to_string(index);
  }

  // A ROM of a known game (sometimes an unknown one) with its own bytes and a fill tail.
  Bytes Rom(const std::string& label, const Release* release = nullptr) {
    RomSpec spec;
    if (release == nullptr && Between(0, 7) != 0) {
      release = &kReleases[Between(0, 5)];
    }
    spec.gameCode = release != nullptr ? release->code : kUnknownCode;
    spec.capacity = 1;  // 256 KiB: an unverified untrim stays small
    spec.usedSize = 0x8000U * static_cast<std::uint32_t>(Between(1, 3));
    spec.fileSize = 0x20000;
    spec.fill = Chance() ? 0xFF : 0x00;
    Bytes bytes = BuildRom(spec);
    const Bytes noise = Noise(spec.usedSize - 0x4000);
    std::copy(noise.begin(), noise.end(), bytes.begin() + 0x4000);
    bytes[spec.usedSize - 1] = spec.fill == 0xFF ? 0x01 : 0xFE;  // the data ends exactly there
    values_.push_back({label, bytes, spec.usedSize});
    datGames_.push_back({"Game " + std::to_string(datGames_.size()), "game.nds", bytes, ""});
    return bytes;
  }

  Bytes Other(const std::string& label, std::size_t size) {
    Bytes bytes = Noise(size);
    values_.push_back({label, bytes, bytes.size()});
    return bytes;
  }

  // A plain ROM, sometimes with its save; under its database name when `named` (a
  // collection renamed before), where a ROM of the same game may want that name too.
  void PlainRom(const std::string& source, int index, bool named) {
    const Release& release = kReleases[Between(0, 5)];
    std::string stem = named ? release.name : Stem(index, true);
    if (fs::exists(source + "/" + stem + ".NDS")) {
      stem = Stem(index, false);
    }
    const std::string rom = stem + (named ? ".NDS" : ".nds");
    WriteBytes(source + "/" + rom, named ? Rom(rom, &release) : Rom(rom));
    if (Chance()) {
      const std::string save = stem + (Chance() ? ".sav" : ".SAV");
      WriteBytes(source + "/" + save, Other(save, 512));
    }
  }

  // A zip, 7z or RAR holding a ROM, sometimes its save and a readme.
  void Archive(const std::string& source, const std::string& name, int index) {
    static constexpr ArchiveKind kKinds[] = {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Rar};
    const ArchiveKind kind = kKinds[Between(0, 2)];
    const std::string file = (name.empty() ? Stem(index, false) : name) + ExtensionOf(kind);
    const std::string entryStem = Chance() ? "rom" : Stem(index, false);
    std::vector<FixtureEntry> entries{FileEntry(entryStem + ".nds", Rom(file + ":" + entryStem + ".nds"))};
    if (Chance()) {
      entries.push_back(FileEntry(entryStem + ".sav", Other(file + ":" + entryStem + ".sav", 512)));
    }
    if (Between(0, 3) == 0) {
      entries.push_back(FileEntry("readme.txt", Other(file + ":readme.txt", 300)));
    }
    WriteArchive(kind, source + "/" + file, entries);
  }

  // Two archives whose names differ only in case: two files on ext4.
  void CaseTwins(const std::string& source, int index) {
    Archive(source, "Twin " + std::to_string(index), index);
    Archive(source, "twin " + std::to_string(index), index);
  }

  // A readme or an emulator save of no ROM.
  void Loose(const std::string& source, int index) {
    const std::string name = Chance() ? "readme " + std::to_string(index) + ".txt" : Stem(index, false) + ".dsv";
    WriteBytes(source + "/" + name, Other(name, 700));
  }

  std::mt19937& rng_;
  std::vector<Value> values_;
  std::vector<DatGameSpec> datGames_;
};

// --- The folders of one case and what is in them. ---

struct Folders {
  TempDir dir;
  std::string program = dir.Folder("prog");
  std::string source = dir.Folder("src");
  std::string outside = dir.Folder("outside");  // another user's files beside the source
  std::string output = dir / "out";
  std::string dat = dir / "games.dat";
};

struct Digest {
  std::int64_t size;
  std::uint32_t crc;
  bool operator==(const Digest&) const = default;
  bool operator<(const Digest& other) const { return std::tie(size, crc) < std::tie(other.size, other.crc); }
};

// Every file below `folder` (recursive) by relative path, with its size and CRC-32.
std::map<std::string, Digest> TreeDigests(const std::string& folder) {
  std::map<std::string, Digest> files;
  if (!fs::exists(folder)) {
    return files;
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      const Bytes bytes = ReadBytes(entry.path().string());
      files[fs::relative(entry.path(), folder).string()] = {static_cast<std::int64_t>(bytes.size()),
                                                            CrcOf(bytes, bytes.size())};
    }
  }
  return files;
}

// Every byte-string present in these folders: each file's bytes and each archive entry's.
std::set<Digest> PresentContent(const std::vector<std::string>& folders) {
  std::set<Digest> present;
  for (const std::string& folder : folders) {
    for (const auto& [name, digest] : TreeDigests(folder)) {
      present.insert(digest);
      const std::string path = JoinPath(folder, name);
      if (const auto kind = ArchiveKindOf(path)) {
        for (const FileDigest& entry : ArchiveEntryDigests(*kind, path).value_or(std::vector<FileDigest>{})) {
          present.insert({entry.size, entry.crc});
        }
      }
    }
  }
  return present;
}

bool IsPresent(const Value& value, const std::set<Digest>& present) {
  for (const Digest& digest : present) {
    const auto size = static_cast<std::size_t>(digest.size);
    if (size >= value.shortest && size <= value.bytes.size() && digest.crc == CrcOf(value.bytes, size)) {
      return true;
    }
  }
  return false;
}

// Names of the files and folders anywhere below `folder` that hold ".kelvra-".
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : fs::exists(folder) ? ListTree(folder) : std::vector<std::string>{}) {
    if (name.find(".kelvra-") != std::string::npos) {
      found.push_back(name);
    }
  }
  return found;
}

// The checker itself: a ROM counts whole or cut in its fill, never cut into its data.
TEST(CollectionInvariantTest, AValueIsPresentWholeOrTrimmedInItsFillOnly) {
  Bytes rom(0x100, 0x11);
  rom.resize(0x200, 0xFF);
  const Value value{"rom", rom, 0x100};
  const auto digestOf = [&](std::size_t length) {
    return Digest{static_cast<std::int64_t>(length), CrcOf(rom, length)};
  };
  EXPECT_TRUE(IsPresent(value, {digestOf(0x200)}));
  EXPECT_TRUE(IsPresent(value, {digestOf(0x100)}));
  EXPECT_TRUE(IsPresent(value, {digestOf(0x180)}));
  EXPECT_FALSE(IsPresent(value, {digestOf(0xFF)}));
  Bytes other = rom;
  other[5] = 0x12;
  EXPECT_FALSE(IsPresent(value, {{0x200, CrcOf(other, 0x200)}}));
  EXPECT_FALSE(IsPresent(value, {}));
}

// --- The runs a sequence draws from. ---

// What a run may do to the names and bytes of the source's files, for the undo check.
enum class Effect {
  None,          // a dry run: no file changes at all
  Renames,       // only renames, each in the rename journal
  AddsFiles,     // new files; the source's files keep their names and bytes
  ChangesFiles,  // cuts, grows, repacks, deletes or renames without the journal
};

struct Step {
  const char* name;
  Args (*args)(const Folders& f);
  Effect effect;
};

// clang-format off
constexpr Step kSteps[] = {
    {"trim", [](const Folders& f) { return Args{"trim", f.source}; }, Effect::AddsFiles},
    {"trim --permanent", [](const Folders& f) { return Args{"trim", "--permanent", f.source}; }, Effect::ChangesFiles},
    {"trim --output", [](const Folders& f) { return Args{"trim", "--output", f.output, f.source}; }, Effect::AddsFiles},
    {"trim --output --separate-folders",
     [](const Folders& f) { return Args{"trim", "--output", f.output, "--separate-folders", f.source}; }, Effect::AddsFiles},
    {"trim --quick-rename", [](const Folders& f) { return Args{"trim", "--quick-rename", f.source}; }, Effect::ChangesFiles},
    {"trim --permanent --quick-rename",
     [](const Folders& f) { return Args{"trim", "--permanent", "--quick-rename", f.source}; }, Effect::ChangesFiles},
    {"rename --repack 7z", [](const Folders& f) { return Args{"rename", "--repack", "7z", f.source}; }, Effect::ChangesFiles},
    {"rename --repack zip", [](const Folders& f) { return Args{"rename", "--repack", "zip", f.source}; }, Effect::ChangesFiles},
    {"rename --repack nds", [](const Folders& f) { return Args{"rename", "--repack", "nds", f.source}; }, Effect::ChangesFiles},
    {"rename --repack none", [](const Folders& f) { return Args{"rename", "--repack", "none", f.source}; }, Effect::Renames},
    {"untrim", [](const Folders& f) { return Args{"--dat", f.dat, "untrim", f.source}; }, Effect::ChangesFiles},
    {"untrim --output", [](const Folders& f) { return Args{"--dat", f.dat, "untrim", "--output", f.output, f.source}; },
     Effect::AddsFiles},
    {"undo", [](const Folders&) { return Args{"undo"}; }, Effect::Renames},
    {"trim --permanent --dry-run",
     [](const Folders& f) { return Args{"trim", "--permanent", "--dry-run", f.source}; }, Effect::None},
    {"trim --quick-rename --dry-run",
     [](const Folders& f) { return Args{"trim", "--quick-rename", "--dry-run", f.source}; }, Effect::None},
    {"rename --repack 7z --dry-run",
     [](const Folders& f) { return Args{"rename", "--repack", "7z", "--dry-run", f.source}; }, Effect::None},
    {"rename --repack none --dry-run",
     [](const Folders& f) { return Args{"rename", "--repack", "none", "--dry-run", f.source}; }, Effect::None},
};
// clang-format on

std::vector<const Step*> StepsUpTo(Effect most) {
  std::vector<const Step*> steps;
  for (const Step& step : kSteps) {
    if (step.effect <= most) {
      steps.push_back(&step);
    }
  }
  return steps;
}

// --- The test. ---

std::vector<std::uint32_t> Seeds() {
  if (const char* replay = std::getenv("KELVRA_RANDOM_SEED")) {
    return {static_cast<std::uint32_t>(std::stoul(replay))};
  }
  return {std::begin(kSeeds), std::end(kSeeds)};
}

class CollectionFuzzTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  BatchResult Batch(const Args& rest) const {
    Args args{"--program-folder", f.program};
    args.insert(args.end(), rest.begin(), rest.end());
    return RunBatch(args);
  }

  // The invariant after a run: every value somewhere in the run's folders, the outside
  // folder and the tree around them as they were, no temporary left, the scratch folder empty.
  void CheckInvariant() const {
    const std::set<Digest> present = PresentContent({f.source, f.output});
    for (const Value& value : values) {
      EXPECT_TRUE(IsPresent(value, present)) << "lost: " << value.label << " (" << value.bytes.size() << " bytes)";
    }
    EXPECT_EQ(TreeDigests(f.outside), outsideBefore) << "the outside folder changed";
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(f.dir.Path())) {
      top.insert(entry.path().filename().string());
    }
    top.erase("out");
    EXPECT_EQ(top, (std::set<std::string>{"games.dat", "outside", "prog", "src"}));
    EXPECT_EQ(Temporaries(f.source), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(f.output), std::vector<std::string>{});
    // A rename of a plain ROM leaves its copy in the scratch folder until the next run empties
    // it; nothing else of ours may stay there, and the folder stays Kelvra's own.
    const std::string scratch = f.program + "/TEMP";
    if (fs::exists(scratch)) {
      EXPECT_TRUE(fs::exists(scratch + "/" + kScratchMarkerName)) << "the scratch folder lost its marker";
      EXPECT_EQ(Temporaries(scratch), std::vector<std::string>{});
    }
  }

  // Undoes every rename run of the journal, newest first. Afterwards no rename is left that
  // undo could have taken back: a file still as the run left it, its old name free.
  void UndoEveryRun() const {
    const std::vector<JournalAction> journal = ReadJournal(f.program + "/rename-journal.jsonl");
    std::vector<std::string> runs;
    for (const JournalAction& action : journal) {
      if (std::find(runs.begin(), runs.end(), action.run) == runs.end()) {
        runs.push_back(action.run);
      }
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      const BatchResult undone = Batch({"undo", *run});
      EXPECT_EQ(undone.exitCode, 0) << "undo " << *run << "\n" << undone.out << undone.err;
    }
    for (const JournalAction& action : journal) {
      const bool asLeft = StampOf(action.to) == FileStamp{action.size, action.modified};
      EXPECT_FALSE(action.action == "rename" && asLeft && !fs::exists(action.from))
          << "not renamed back: " << action.to << " to " << action.from;
    }
  }

  Folders f;
  std::vector<Value> values;
  std::map<std::string, Digest> outsideBefore;
};

TEST_P(CollectionFuzzTest, NoRunLosesDataAndUndoGivesTheNamesBack) {
  const std::uint32_t seed = GetParam();
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: KELVRA_RANDOM_SEED=" + std::to_string(seed) + ")");

  CollectionGenerator generator(rng);
  values = generator.Write(f.source, f.output);
  WriteText(f.program + "/NDSRELS.INI", DatabaseText());
  WriteText(f.dat, BuildDat(generator.DatGames()));
  WriteRom(f.outside + "/Alpha Run.NDS", RomSpec{.gameCode = "AXYE"});
  WriteText(f.outside + "/Alpha Run.sav", "another user's progress");
  WriteZip(f.outside + "/game 0.zip", {FileEntry("game 0.nds", ProseBytes(0x3000))});
  outsideBefore = TreeDigests(f.outside);
  const std::vector<std::string> namesBefore = ListTree(f.source);
  CheckInvariant();  // the checker reads every value back before any run
  if (const char* keep = std::getenv("KELVRA_RANDOM_KEEP")) {
    fs::copy(f.dir.Path(), keep, fs::copy_options::recursive);  // the collection, to replay by hand
  }

  // A third of the sequences only rename (and dry-run and undo), a third also add copies:
  // for those undo can promise the names back.
  const Effect most = std::array{Effect::Renames, Effect::AddsFiles, Effect::ChangesFiles}[rng() % 3];
  const std::vector<const Step*> pool = StepsUpTo(most);
  std::string trail;
  for (int i = 0; i < kStepsPerSequence; ++i) {
    const Step& step = *pool[rng() % pool.size()];
    trail += std::string(i == 0 ? "" : ", ") + step.name;
    SCOPED_TRACE("steps: " + trail);
    const auto treeBefore = TreeDigests(f.dir.Path());
    const BatchResult result = Batch(step.args(f));
    const bool nothingToUndo = std::string(step.name) == "undo" && result.err.find("holds no run") != std::string::npos;
    EXPECT_TRUE(result.exitCode == 0 || nothingToUndo) << result.out << result.err;
    if (step.effect == Effect::None) {
      EXPECT_EQ(TreeDigests(f.dir.Path()), treeBefore) << "a dry run changed a file\n" << result.out;
    }
    CheckInvariant();
  }

  SCOPED_TRACE("steps: " + trail + ", undo of every run");
  UndoEveryRun();
  // What ran, for the record of a CI log.
  std::cout << "seed " << seed << ": " << namesBefore.size() << " files, " << values.size() << " values; " << trail
            << ", undo of every run\n";
  CheckInvariant();
  const std::vector<std::string> namesAfter = ListTree(f.source);
  if (most == Effect::Renames) {
    EXPECT_EQ(namesAfter, namesBefore);
  } else if (most == Effect::AddsFiles) {
    for (const std::string& name : namesBefore) {
      EXPECT_NE(std::find(namesAfter.begin(), namesAfter.end(), name), namesAfter.end()) << name << " is not back";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CollectionFuzzTest, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param) {
                           return "seed_" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace kelvra
