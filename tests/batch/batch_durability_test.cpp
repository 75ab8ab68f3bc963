// The order of the system calls that make a run safe against a power loss: what replaces a
// source is flushed, and its folder too, before the source goes. Seen through strace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

constexpr const char* kDatabase =
    "[SPACEGAMEAXYEA3F]\r\nRelease No=123\r\nName=Star Harbour Racing\r\nCountry=EUR\r\nLanguages=English\r\n";

// The index of the first line at or after `from` that holds every part; npos when none.
std::size_t Find(const std::vector<std::string>& lines, std::size_t from, const std::vector<std::string>& parts) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    bool all = true;
    for (const std::string& part : parts) {
      all = all && lines[i].find(part) != std::string::npos;
    }
    if (all) {
      return i;
    }
  }
  return std::string::npos;
}

TEST(BatchDurabilityTest, TheRepackedFileAndItsFolderAreFlushedBeforeTheSourceIsDeleted) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  struct Case {
    const char* repack;
    const char* source;
    const char* output;
  };
  for (const Case& c : {Case{"zip", "a.nds", "Star Harbour Racing.zip"}, Case{"7z", "b.zip", "Star Harbour Racing.7z"},
                        Case{"nds", "c.7z", "Star Harbour Racing.NDS"}}) {
    SCOPED_TRACE(c.repack);
    TempDir dir;
    const std::string prog = dir.Folder("prog");
    const std::string roms = dir.Folder("roms");
    WriteText(prog + "/NDSRELS.INI", kDatabase);
    const std::string source = roms + "/" + c.source;
    if (std::string(c.source) == "a.nds") {
      WriteRom(source, StarRom());
    } else {
      WriteArchive(std::string(c.source).ends_with(".zip") ? ArchiveKind::Zip : ArchiveKind::SevenZip, source,
                   {FileEntry("rom.nds", BuildRom(StarRom()))});
    }
    const std::string trace = dir / "trace";
    // LeakSanitizer cannot run under ptrace: an instrumented build checks for leaks elsewhere.
    std::string command = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -y -qq -o " + trace;
    command += " -e trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat ";
    command += std::string(KELVRA_BATCH_EXE) + " --program-folder " + prog;
    command += std::string(" rename --repack ") + c.repack + " " + roms + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_FALSE(Exists(source));
    ASSERT_TRUE(Exists(roms + "/" + c.output));

    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    // The source leaves its name (deleted, or first moved aside to be deleted).
    const std::size_t deleted = Find(lines, 0, {"\"" + source + "\""});
    ASSERT_NE(deleted, std::string::npos);
    // The new file's own flush, then the rename that gives it its name, then its folder's flush.
    const std::size_t placed = Find(lines, 0, {"rename", "\"" + roms + "/" + c.output + "\""});
    ASSERT_LT(placed, deleted);
    const std::size_t fileFlushed = Find(lines, 0, {"fsync(", c.output});
    EXPECT_LT(fileFlushed, placed);
    const std::size_t folderFlushed = Find(lines, placed, {"fsync(", "<" + roms + ">"});
    EXPECT_LT(folderFlushed, deleted);
  }
}

}  // namespace
}  // namespace kelvra
