// The selected-entry loop with archives unpacked ahead on other threads: every step's unpack
// gives what it gives one entry after another, and nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_kind.h"
#include "archive/entry_sink.h"
#include "state/app_state.h"
#include "state/cancellable_unpack.h"
#include "state/selected_entries.h"
#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"
#include "util/scratch_lock.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

constexpr std::int64_t kKeep = 0x3000;

std::string Digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file below `folder` by its digest; `withMarker` lists the scratch marker too.
Tree Files(const std::string& folder, bool withMarker = false) {
  Tree files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_regular_file() && (withMarker || name != kScratchMarkerName)) {
      files[name] = Digest(ReadText(entry.path().string()));
    }
  }
  return files;
}

// Keeps the first kKeep bytes of every .nds entry and drops the rest unseen, as a trim would;
// counts what it is asked.
class HeadCutter : public TailCutter {
 public:
  explicit HeadCutter(std::string recipe) : recipe_(std::move(recipe)) {}
  bool Wants(const std::string& path, std::int64_t /*size*/) override {
    ++wants;
    return path.size() > 4 && path.substr(path.size() - 4) == ".nds";
  }
  TailPlan Plan(const UniqueFd& /*file*/, std::int64_t /*written*/, std::int64_t /*size*/) override {
    return {.need = 0, .keep = kKeep, .checkTail = false};
  }
  void Committed(const std::string& path, bool heldBack, std::int64_t size) override {
    commits.push_back(FileNameOf(path) + (heldBack ? " held back of " : " whole of ") + std::to_string(size));
  }
  [[nodiscard]] std::string Recipe() const override { return recipe_; }

  int wants = 0;
  std::vector<std::string> commits;

 private:
  std::string recipe_;
};

// What one entry's step saw: its unpacked files, what its cutter was told, whether it unpacked itself.
struct Seen {
  Tree files;
  std::vector<std::string> commits;
  bool unpackedItself = false;
  bool operator==(const Seen&) const = default;
};

struct Outcome {
  std::vector<std::string> log;
  std::map<std::string, Seen> seen;
  Tree source;
};

class ReadAheadLoopTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string cache = dir.Folder("cache");
  std::string roms = dir.Folder("roms");
  std::string temp = JoinPath(cache, "TEMP");
  std::string ahead = temp + ".ahead";

  // A plain ROM, a damaged zip and good archives of every kind, each with a save.
  void MakeCollection() {
    WriteArchive(ArchiveKind::Zip, roms + "/a.zip",
                 {FileEntry("a.nds", BuildRom(Rom256KiB("ALPHA"))), FileEntry("a.sav", "alpha save")});
    auto bad = BuildStoredZip({{"b.nds", BuildRom(Rom256KiB("BRAVO")), {}}});
    bad[1000] ^= 0xFF;
    WriteBytes(roms + "/b.zip", bad);
    WriteArchive(ArchiveKind::SevenZip, roms + "/c.7z",
                 {FileEntry("c.nds", BuildRom(Rom256KiB("CHARLIE"))), FileEntry("saves/c.sav", "charlie save")});
    WriteArchive(ArchiveKind::Rar, roms + "/d.rar", {FileEntry("d.nds", BuildRom(Rom256KiB("DELTA")))});
    WriteRom(roms + "/e.nds", Rom256KiB("ECHO"));
    WriteArchive(ArchiveKind::Zip, roms + "/f.zip", {FileEntry("f.nds", BuildRom(Rom256KiB("FOXTROT")))});
  }

  // Whether a worker has unpacked `name` ahead; waits for it a while.
  bool ReadAheadHolds(const std::string& name) const {
    for (int i = 0; i < 4000; ++i) {
      std::error_code ec;
      for (const auto& entry : fs::recursive_directory_iterator(ahead, ec)) {
        if (entry.path().filename() == name) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // One run of the loop with `jobs`; `before` runs at the start of each entry's step.
  Outcome Run(std::size_t jobs, TestHost& host, const std::function<void(const SelectedEntry&)>& before = {},
              const std::string& stepRecipe = "head") {
    AppState state;
    state.TempFolder = temp;
    state.SourceFolder = roms;
    state.jobs = jobs;
    auto lock = ScratchFolderLock::TryAcquire(cache);
    EXPECT_TRUE(lock.has_value());
    MakeScratchFolder(temp);
    state.SourceFileList = ReadSourceFileList(roms);
    state.SourceFileList.SelectAll();
    Outcome outcome;
    const SelectedEntryRules rules{"cancelled", EntrySelection::ClearedBeforeStep, ListAfterRun::Unchanged, false};
    const ReadAhead::CutterMaker maker = [] { return std::make_unique<HeadCutter>("head"); };
    ForEachSelectedEntry(
        state, host, rules,
        [&](const SelectedEntry& entry) {
          if (before) {
            before(entry);
          }
          const std::optional<ArchiveKind> kind = ArchiveKindOf(entry.path);
          if (!kind) {
            return;
          }
          HeadCutter cutter(stepRecipe);
          ClearScratchFolder(temp);
          Seen& seen = outcome.seen[entry.name];
          seen.unpackedItself = true;
          // As the archive steps unpack: a cancel stops it, also while a worker still has the archive.
          if (!UnpackCancellably(state, host, entry.path, [&](const std::function<void()>& check) {
                UnpackArchive(*kind, entry.path, temp, check, &cutter);
              })) {
            outcome.seen.erase(entry.name);
            return;
          }
          seen.files = Files(temp);
          seen.commits = cutter.commits;
          seen.unpackedItself = cutter.wants > 0;
          ClearScratchFolder(temp);
        },
        maker);
    outcome.log = state.StatusLog.Lines();
    outcome.source = Files(roms);
    EXPECT_EQ(Files(temp, true), (Tree{{kScratchMarkerName, Files(temp, true)[kScratchMarkerName]}}));
    EXPECT_FALSE(fs::exists(ahead)) << "the read-ahead folders stay after the run";
    return outcome;
  }
};

TEST_F(ReadAheadLoopTest, EveryStepUnpacksWhatItWouldOneAfterAnother) {
  MakeCollection();
  const Tree before = Files(roms);
  TestHost serialHost;
  const Outcome serial = Run(1, serialHost);
  TestHost host;
  bool served = false;
  const Outcome parallel = Run(2, host, [&](const SelectedEntry& entry) {
    if (entry.name == "a.zip") {
      served = ReadAheadHolds("c.nds");  // a later archive is unpacked while the first is handled
    }
  });
  EXPECT_TRUE(served);
  EXPECT_EQ(parallel.log, serial.log);
  EXPECT_EQ(parallel.source, before);
  EXPECT_EQ(serial.source, before);
  // Each archive's files and what the cutter was told are the same; the read-ahead ones were not decoded again.
  ASSERT_EQ(parallel.seen.size(), serial.seen.size());
  for (const auto& [name, seen] : serial.seen) {
    EXPECT_EQ(parallel.seen.at(name).files, seen.files) << name;
    EXPECT_EQ(parallel.seen.at(name).commits, seen.commits) << name;
    EXPECT_TRUE(seen.unpackedItself) << name;
  }
  EXPECT_FALSE(parallel.seen.at("c.7z").unpackedItself);
  const auto charlie = BuildRom(Rom256KiB("CHARLIE"));
  EXPECT_EQ(parallel.seen.at("c.7z").files.at("c.nds"), Digest(std::string(charlie.begin(), charlie.begin() + kKeep)));
  // The damaged zip fails in the step as it always did.
  EXPECT_NE(std::find(parallel.log.begin(), parallel.log.end(), "Error handling b.zip, skipping file"),
            parallel.log.end());
}

// What a worker unpacked is not used where the archive changed since, or where the step cuts by other rules.
TEST_F(ReadAheadLoopTest, AChangedArchiveOrOtherRulesAreUnpackedAfresh) {
  MakeCollection();
  TestHost host;
  bool readAhead = false;
  const auto changed = BuildRom(Rom256KiB("CHANGED"));
  const Outcome outcome = Run(2, host, [&](const SelectedEntry& entry) {
    if (entry.name == "a.zip") {
      readAhead = ReadAheadHolds("c.nds");
      WriteArchive(ArchiveKind::SevenZip, roms + "/c.7z", {FileEntry("c.nds", changed)});
    }
  });
  EXPECT_TRUE(readAhead);
  EXPECT_TRUE(outcome.seen.at("c.7z").unpackedItself);
  EXPECT_EQ(outcome.seen.at("c.7z").files,
            (Tree{{"c.nds", Digest(std::string(changed.begin(), changed.begin() + kKeep))}}));

  TestHost otherHost;
  bool otherAhead = false;
  const Outcome other = Run(
      2, otherHost,
      [&](const SelectedEntry& entry) {
        otherAhead = otherAhead || (entry.name == "a.zip" && ReadAheadHolds("c.nds"));
      },
      "whole tail checked");
  EXPECT_TRUE(otherAhead);
  for (const auto& [name, seen] : other.seen) {
    EXPECT_TRUE(seen.unpackedItself) << name;
  }
}

// A cancel after the first entry: the run ends with its line, the workers stop, their folders go,
// and no archive was touched.
TEST_F(ReadAheadLoopTest, ACancelStopsEveryWorkerAndLeavesNothing) {
  MakeCollection();
  const Tree before = Files(roms);
  TestHost host;
  host.cancelAfter = 1;
  const Outcome outcome = Run(3, host);
  EXPECT_EQ(outcome.log, (std::vector<std::string>{"cancelled"}));
  EXPECT_EQ(outcome.seen.size(), 1U);
  EXPECT_EQ(outcome.source, before);
}

// A source folder where the read-ahead folders go would be emptied by them: refused before anything.
TEST_F(ReadAheadLoopTest, ASourceInsideTheReadAheadFoldersIsRefused) {
  roms = ahead + "/roms";
  fs::create_directories(roms);
  MakeCollection();
  const Tree before = Files(roms);
  AppState state;
  state.TempFolder = temp;
  state.SourceFolder = roms;
  state.jobs = 2;
  auto lock = ScratchFolderLock::TryAcquire(cache);
  ASSERT_TRUE(lock.has_value());
  state.SourceFileList = ReadSourceFileList(roms);
  state.SourceFileList.SelectAll();
  TestHost host;
  int steps = 0;
  try {
    ForEachSelectedEntry(state, host, {"cancelled", EntrySelection::ClearedBeforeStep, ListAfterRun::Unchanged, false},
                         [&](const SelectedEntry&) { ++steps; });
    ADD_FAILURE() << "the run went on";
  } catch (const RunEndingError& e) {
    EXPECT_NE(std::string(e.what()).find("lies inside the temp folder " + ahead), std::string::npos) << e.what();
  }
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(Files(roms), before);
}

// Cancelled at several points, between entries or inside an unpack: every entry is done as one
// after another would do it, or not at all; the scratch folders are left empty (Run checks).
TEST_F(ReadAheadLoopTest, ACancelAnywhereLeavesEachEntryDoneOrUntouched) {
  MakeCollection();
  const Tree before = Files(roms);
  TestHost wholeHost;
  const Outcome whole = Run(1, wholeHost);
  for (const int entries : {0, 1, 2, 4}) {
    SCOPED_TRACE("after " + std::to_string(entries) + " entries");
    TestHost serialHost;
    serialHost.cancelAfter = entries;
    const Outcome serial = Run(1, serialHost);
    TestHost host;
    host.cancelAfter = entries;
    const Outcome parallel = Run(2, host);
    EXPECT_EQ(parallel.log, serial.log);
    ASSERT_EQ(parallel.seen.size(), serial.seen.size());
    for (const auto& [name, seen] : serial.seen) {
      EXPECT_EQ(parallel.seen.at(name).files, seen.files) << name;
    }
    EXPECT_EQ(parallel.source, before);
  }
  for (const int yields : {1, 2, 5, 20, 80}) {
    SCOPED_TRACE("after " + std::to_string(yields) + " yields");
    TestHost host;
    host.cancelAfterYields = yields;
    const Outcome parallel = Run(2, host);
    // Archives read ahead yield less than unpacks do: a run may end before the cancel came. The
    // cancel may also stop the last entry's unpack, after which no entry is left to skip.
    ASSERT_FALSE(parallel.log.empty());
    const bool cancelled = std::any_of(parallel.log.begin(), parallel.log.end(), [](const std::string& line) {
      return line == "cancelled" || line.find(" cancelled; ") != std::string::npos;
    });
    if (!cancelled) {
      EXPECT_EQ(parallel.log, whole.log);
      EXPECT_EQ(parallel.seen.size(), whole.seen.size());
    }
    for (const auto& [name, seen] : parallel.seen) {
      EXPECT_EQ(seen.files, whole.seen.at(name).files) << name;
      EXPECT_EQ(seen.commits, whole.seen.at(name).commits) << name;
    }
    EXPECT_EQ(parallel.source, before);
  }
}

}  // namespace
}  // namespace kelvra
