// The libraries only some work needs (archives, the network, DAT hashes) are loaded when that
// work starts, not with the program: the loader's own trace (LD_DEBUG=files) shows which
// shared libraries a run opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

constexpr std::array<const char*, 4> kLazySonames = {"libarchive.so.13", "libunrar.so.5", "libcurl.so.4",
                                                     "libcrypto.so.3"};

// The loader's trace of a kelvra-batch run with these arguments (each one quoted for the shell).
std::string LoaderTrace(const std::vector<std::string>& args) {
  std::string command = "LD_DEBUG=files '" + std::string(KELVRA_BATCH_EXE) + "'";
  for (const std::string& a : args) {
    command += " '" + a + "'";
  }
  command += " 2>&1 >/dev/null";
  std::string trace;
  if (std::FILE* pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
      trace.append(buffer, got);
    }
    ::pclose(pipe);
  }
  return trace;
}

bool Loaded(const std::string& trace, const std::string& soname) {
  return trace.find("file=" + soname + " ") != std::string::npos;
}

TEST(BatchLibraryLoading, EachLibraryOnlyWithTheWorkThatNeedsIt) {
#ifndef KELVRA_LAZY_LIBRARIES
  GTEST_SKIP() << "built with the libraries linked (KELVRA_LAZY_LIBRARIES off)";
#endif
  TempDir dir;
  const std::string program = dir.Folder("prog");
  RomSpec rom;
  rom.usedSize = 0x10000;
  rom.fileSize = 0x40000;
  const std::string plain = dir.Folder("plain");
  WriteRom(plain + "/Game.nds", rom);
  const std::string zipped = dir.Folder("zipped");
  WriteZip(zipped + "/Game.zip", {FileEntry("Game.nds", BuildRom(rom))});
  const std::string rared = dir.Folder("rared");
  WriteArchive(ArchiveKind::Rar, rared + "/Game.rar", {FileEntry("Game.nds", BuildRom(rom))});

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> loaded;  // of kLazySonames; the others must stay unloaded
  };
  const std::vector<Case> cases = {
      {"help", {"--help"}, {}},
      {"trim of a plain ROM", {"--program-folder", program, "trim", plain}, {}},
      {"trim inside a zip", {"--program-folder", program, "trim", zipped}, {"libarchive.so.13"}},
      {"trim inside a rar", {"--program-folder", program, "trim", rared}, {"libunrar.so.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace = LoaderTrace(c.args);
    ASSERT_NE(trace.find("file="), std::string::npos) << "no loader trace: " << trace.substr(0, 500);
    for (const std::string soname : kLazySonames) {
      const bool expected = std::find(c.loaded.begin(), c.loaded.end(), soname) != c.loaded.end();
      EXPECT_EQ(Loaded(trace, soname), expected) << soname;
    }
  }
}

}  // namespace
}  // namespace kelvra
