// The libraries only some work needs (archives, the network, DAT hashes) are loaded when that
// work starts, not with the program: the loader's own trace (LD_DEBUG=files) shows which
// shared libraries a run opened.
#include <sys/wait.h>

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

constexpr std::array<const char*, 5> kLazySonames = {"libarchive.so.13", "libunrar.so.5", "libcurl.so.4",
                                                     "libcrypto.so.3", "libisal.so.2"};

// What reads a zip of stored and deflated entries: the deflate decoder where it is built in.
#ifdef KELVRA_HAVE_ISAL
constexpr const char* kPlainZipReader = "libisal.so.2";
#else
constexpr const char* kPlainZipReader = "libarchive.so.13";
#endif

// What a kelvra-batch run with these arguments and `environment` ("NAME=value ...") writes to
// standard error, and its exit status. The arguments are quoted for the shell.
std::string ErrorOutput(const std::string& environment, const std::vector<std::string>& args, int* status = nullptr) {
  std::string command = environment + " '" + std::string(KELVRA_BATCH_EXE) + "'";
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
    const int result = ::pclose(pipe);
    if (status != nullptr) {
      *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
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
      {"trim inside a zip", {"--program-folder", program, "trim", zipped}, {kPlainZipReader}},
      {"trim inside a rar", {"--program-folder", program, "trim", rared}, {"libunrar.so.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace = ErrorOutput("LD_DEBUG=files", c.args);
    ASSERT_NE(trace.find("file="), std::string::npos) << "no loader trace: " << trace.substr(0, 500);
    for (const std::string soname : kLazySonames) {
      const bool expected = std::find(c.loaded.begin(), c.loaded.end(), soname) != c.loaded.end();
      EXPECT_EQ(Loaded(trace, soname), expected) << soname;
    }
  }
}

// A library that cannot be loaded ends the run with its name, not with a crash or silence.
TEST(BatchLibraryLoading, ALibraryThatCannotLoadEndsTheRunNamingIt) {
#ifndef KELVRA_LAZY_LIBRARIES
  GTEST_SKIP() << "built with the libraries linked (KELVRA_LAZY_LIBRARIES off)";
#endif
  struct Case {
    const char* soname;
    std::string passphrase;  // an encrypted zip is read by libarchive, which refuses it
  };
  for (const Case& c : {Case{kPlainZipReader, ""}, Case{"libarchive.so.13", "secret"}}) {
    SCOPED_TRACE(c.soname);
    TempDir dir;
    const std::string program = dir.Folder("prog");
    const std::string broken = dir.Folder("lib");
    WriteText(broken + "/" + c.soname, "not a library");  // found first through LD_LIBRARY_PATH
    const std::string zipped = dir.Folder("zipped");
    RomSpec rom;
    WriteZip(zipped + "/Game.zip", {FileEntry("Game.nds", BuildRom(rom))}, c.passphrase);
    const std::vector<std::uint8_t> before = ReadBytes(zipped + "/Game.zip");
    int status = -1;
    const std::string errors =
        ErrorOutput("LD_LIBRARY_PATH='" + broken + "'", {"--program-folder", program, "trim", zipped}, &status);
    EXPECT_NE(errors.find("Cannot load " + std::string(c.soname)), std::string::npos) << errors;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadBytes(zipped + "/Game.zip"), before) << "the archive changed";
    EXPECT_EQ(ListTree(zipped), std::vector<std::string>{"Game.zip"}) << "something was left beside it";
  }
}

}  // namespace
}  // namespace kelvra
