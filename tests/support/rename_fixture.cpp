/*
 * Sets up a source folder, a program folder and a small release database, then drives RenameFiles
 * over chosen entries and hands back the log. The ROM specs and the database text belong together:
 * the title, game code and secure area CRC of a spec spell the key its release is listed under.
 * Two further helpers run the 7z tool through a shell and turn what it unpacks or lists into names
 * a test can compare.
 */
#include "support/rename_fixture.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "rename/rename_run.h"
#include "support/archive_fixtures.h"
#include "util/fs_rules.h"

namespace kelvra::test {

RomSpec StarRom() {
  RomSpec spec;
  spec.usedSize = 0x10000;
  spec.fileSize = 0x20000;
  return spec;
}

// Only the three key parts change, so both ROMs have the same sizes.
RomSpec MoonRom() {
  RomSpec spec = StarRom();
  spec.title = "MOONGAME";
  spec.gameCode = "AMNE";
  spec.secureAreaCrc = 0x1234;
  return spec;
}

void WriteStarAndMoon(const std::string& folder) {
  WriteRom(folder + "/a.nds", StarRom());
  WriteZip(folder + "/b.zip", {FileEntry("rom.nds", BuildRom(MoonRom()))});
}

const std::vector<RepackWordCase>& RepackWordCases() {
  static const std::vector<RepackWordCase> cases = {
      {"7z", {"Moon Patrol.7z", "Star Harbour Racing.7z"}},
      {"zip", {"Moon Patrol.zip", "Star Harbour Racing.zip"}},
      {"nds", {"Moon Patrol.NDS", "Star Harbour Racing.NDS"}},
      {"none", {"Moon Patrol.zip", "Star Harbour Racing.NDS"}},
  };
  return cases;
}

// The first 0x200 bytes stay as BuildRom made them, which leaves the header and its checksum
// untouched; everything after is overwritten, icon block and fill included. The fixed start value
// gives the same bytes on each call.
std::vector<std::uint8_t> IncompressibleRom(const RomSpec& spec) {
  std::vector<std::uint8_t> bytes = BuildRom(spec);
  std::uint32_t x = 12345;
  for (std::size_t i = 0x200; i < bytes.size(); ++i) {
    x = x * 1103515245U + 12345U;
    bytes[i] = static_cast<std::uint8_t>(x >> 16U);
  }
  return bytes;
}

RenameFixture::RenameFixture() : source(dir.Folder("src")) {
  state.SetProgramFolder(dir.Folder("prog"));
  CreateFolders(state.TempFolder);
  state.SourceFolder = source;
  // The keys carry the CRC in hex without a leading zero: SPACEGAME, AXYE and 0x0A3F make
  // SPACEGAMEAXYEA3F.
  UseDatabase(
      "[SPACEGAMEAXYEA3F]\nRelease No=123\nName=Star Harbour Racing\nCountry=EUR\nLanguages=English\n"
      "[MOONGAMEAMNE1234]\nRelease No=77\nName=Moon Patrol\nCountry=USA\nLanguages=English\n");
}

void RenameFixture::UseDatabase(const std::string& text) {
  state.ReleaseDatabase = ReleaseDatabase::Parse(text);
  state.ReleaseDatabaseLoaded = true;
}

std::vector<std::string> RenameFixture::Rename(const std::vector<std::string>& names) {
  state.StatusLog.ClearLog();
  // The list is read anew before names are selected, as the assignment replaces the old list and
  // its selection.
  state.SourceFileList = ReadSourceFileList(source, state.FileTypeMask);
  state.SourceFileList.SelectNames(names);
  RenameFiles(state, host);
  return state.StatusLog.Lines();
}

std::vector<std::string> RenameFixture::SelectedNames() const {
  std::vector<std::string> names;
  for (const SourceEntry& entry : state.SourceFileList.entries) {
    if (entry.selected) {
      names.push_back(entry.name);
    }
  }
  return names;
}

std::vector<std::string> ContentBy7z(const std::string& archive, const TempDir& scratch, std::string* folder) {
  static std::atomic<int> counter{0};
  // The counter gives each call in this process its own folder, so files of an earlier unpacking
  // do not show up in the tree.
  const std::string out = scratch.Folder("7z-out-" + std::to_string(counter++));
  const std::string command = std::string(KELVRA_7Z_TOOL) + " x -y '-o" + out + "' '" + archive + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the 7z tool could not unpack " + archive);
  }
  if (folder != nullptr) {
    *folder = out;
  }
  return ListTree(out, true);  // the scratch folder's marker never belongs in an archive
}

std::vector<std::string> EntriesBy7z(const std::string& archive) {
  const std::string command = std::string(KELVRA_7Z_TOOL) + " l -slt -ba '" + archive + "' 2>/dev/null";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) {
    throw std::runtime_error("the 7z tool could not be started");
  }
  std::string listing;
  std::array<char, 4096> buffer{};
  for (std::size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
    listing.append(buffer.data(), got);
  }
  std::vector<std::string> names;
  constexpr std::string_view kPath = "Path = ";
  // With "Path = a.nds" as the first line, pos moves from 0 to 7 and the newline at 12 gives five
  // characters. A last line without a newline is taken to its end, since substr clips the huge
  // count.
  for (std::size_t pos = 0; (pos = listing.find(kPath, pos)) != std::string::npos;) {
    pos += kPath.size();
    names.push_back(listing.substr(pos, listing.find('\n', pos) - pos));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelvra::test
