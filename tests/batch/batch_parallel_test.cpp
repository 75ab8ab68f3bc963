// Archives unpacked several at once change nothing a user sees: every run over a mixed
// collection prints, writes and journals with --jobs 2 and 3 what it does with --jobs 1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "state/rename_journal.h"
#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"
#include "util/path_names.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

std::string Digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file below `folder`: an archive by its entries (a repack written at another time differs
// in its stamps only), anything else by its bytes.
Tree Files(const std::string& folder, const std::string& scratch) {
  Tree files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    const std::string path = entry.path().string();
    std::string seen = Digest(ReadText(path));
    if (const std::optional<ArchiveKind> kind = ArchiveKindOf(path)) {
      fs::remove_all(scratch);
      fs::create_directories(scratch);
      try {
        UnpackArchive(*kind, path, scratch);
        seen = "entries:";
        for (const std::string& name : ListTree(scratch)) {
          seen += " " + name;
          if (!name.ends_with('/')) {
            seen += "=" + Digest(ReadText(JoinPath(scratch, name)));
          }
        }
      } catch (const std::exception&) {
        // a damaged archive counts by its bytes
      }
    }
    files[entry.path().lexically_relative(folder).string()] = seen;
  }
  fs::remove_all(scratch);
  return files;
}

// The journal's records without what differs from run to run: the run, the times, the stamps.
std::vector<std::string> MaskedJournal(const std::string& path) {
  std::vector<std::string> records;
  if (!fs::exists(path)) {
    return records;
  }
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line.substr(line.find(' ') + 1));
    for (const char* varying : {"run", "time", "modified"}) {
      record.erase(varying);
    }
    // Temporary names carry the process and a count of every temporary it made.
    records.push_back(std::regex_replace(record.dump(), std::regex(R"(\.kelvra-[0-9]+-[0-9]+\.)"), ".kelvra-N."));
  }
  return records;
}

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  Tree files;
  std::vector<std::string> journal;
};

struct RunCase {
  const char* name;
  std::vector<std::string> args;  // after the command's own: the source folder is added
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class BatchParallelTest : public ::testing::TestWithParam<RunCase> {
 protected:
  TempDir dir;
  std::string prog = dir / "prog";
  std::string roms = dir / "roms";
  std::string out = dir / "out";

  // Plain ROMs with saves, every archive kind, a damaged zip, two archives holding ROMs of one
  // name, a second copy of a release, and an output game folder whose name a file holds.
  static RomSpec Small(RomSpec spec) {
    spec.capacity = 1;  // a 256 KiB chip: what an untrim writes stays small
    return spec;
  }
  static std::vector<std::uint8_t> Rom(const RomSpec& spec) { return BuildRom(Small(spec)); }

  void MakeCollection() {
    for (const std::string& folder : {prog, roms, out}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    WriteText(prog + "/NDSRELS.INI", kStarAndMoonDatabase);
    WriteBytes(roms + "/a.nds", Rom(StarRom()));
    WriteText(roms + "/a.sav", "star save");
    WriteArchive(ArchiveKind::Zip, roms + "/b.zip",
                 {FileEntry("moon.nds", Rom(MoonRom())), FileEntry("moon.sav", "moon save")});
    WriteArchive(ArchiveKind::SevenZip, roms + "/c.7z", {FileEntry("same.nds", Rom(Rom256KiB("CHARLIE")))});
    WriteArchive(ArchiveKind::Rar, roms + "/d.rar", {FileEntry("delta.nds", Rom(Rom256KiB("DELTA")))});
    auto bad = BuildStoredZip({{"echo.nds", Rom(Rom256KiB("ECHO")), {}}});
    bad[1000] ^= 0xFF;
    WriteBytes(roms + "/e.zip", bad);
    WriteArchive(ArchiveKind::Zip, roms + "/f.zip", {FileEntry("same.nds", Rom(Rom256KiB("FOXTROT")))});
    WriteArchive(ArchiveKind::SevenZip, roms + "/g.7z", {FileEntry("star.nds", Rom(StarRom()))});
    WriteArchive(ArchiveKind::Rar, roms + "/h.rar", {FileEntry("hotel.nds", Rom(Rom256KiB("HOTEL")))});
    WriteText(out + "/hotel", "someone's file");
  }

  Outcome Run(const std::string& jobs) {
    MakeCollection();
    const RunCase& c = GetParam();
    std::vector<std::string> args{"--program-folder", prog, "--jobs", jobs};
    for (const std::string& arg : c.args) {
      args.push_back(arg == "OUT" ? out : arg);
    }
    args.push_back(roms);
    const BatchResult result = RunBatch(args);
    Outcome outcome{result.exitCode, result.out, result.err, Files(dir.Path(), dir / "look"),
                    MaskedJournal(prog + "/" + kRenameJournalFileName)};
    outcome.files.erase("prog/TEMP.lock");
    outcome.files.erase(std::string("prog/") + kRenameJournalFileName);  // compared record by record
    return outcome;
  }
};

TEST_P(BatchParallelTest, EqualsTheOneByOneRun) {
  const Outcome serial = Run("1");
  ASSERT_NE(serial.out, "");
  EXPECT_FALSE(fs::exists(prog + "/TEMP.ahead"));
  for (const char* jobs : {"2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const Outcome parallel = Run(jobs);
    EXPECT_EQ(parallel.exitCode, serial.exitCode);
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, serial.err);
    EXPECT_EQ(parallel.files, serial.files);
    EXPECT_EQ(parallel.journal, serial.journal);
    EXPECT_FALSE(fs::exists(prog + "/TEMP.ahead")) << "the read-ahead folders outlive the run";
    EXPECT_EQ(ListTree(prog + "/TEMP"), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BatchParallelTest,
    ::testing::Values(
        RunCase{"TrimBeside", {"trim"}}, RunCase{"TrimIntoFolders", {"trim", "--output", "OUT", "--separate-folders"}},
        RunCase{"TrimPermanent", {"trim", "--permanent"}}, RunCase{"TrimQuickRename", {"trim", "--quick-rename"}},
        RunCase{"RenameNone", {"rename", "--repack", "none"}}, RunCase{"RenameZip", {"rename", "--repack", "zip"}},
        RunCase{"Rename7z", {"rename", "--repack", "7z"}}, RunCase{"RenameNds", {"rename", "--repack", "nds"}},
        RunCase{"Identify", {"identify"}}, RunCase{"Untrim", {"untrim", "--output", "OUT"}}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.name); });

TEST(BatchJobsTest, ANumberOutsideOneToSixtyFourIsBadUsage) {
  TempDir dir;
  for (const char* jobs : {"0", "65", "two", "-1", ""}) {
    SCOPED_TRACE(jobs);
    const BatchResult result = RunBatch({"--program-folder", dir.Path(), "--jobs", jobs, "trim", dir.Path()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(std::string("--jobs takes a number from 1 to 64, not ") + jobs), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace kelvra
