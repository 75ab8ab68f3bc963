// Rename benchmark: the full rename run over 5,000 plain ROMs with a 10,000-release database,
// against a minimal loop that opens each file, reads its 512-byte header, closes it and
// renames it. Both run in this process, side by side, round by round; medians are printed.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "rename/rename_run.h"
#include "rom/nds_rom.h"
#include "state/app_state.h"
#include "state/run_host.h"
#include "util/text_utils.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;

namespace {

// Every figure rests on the same synthetic ROM images: KeyOf derives the database keys from the
// bytes that WriteRoms puts on disk, so file n belongs to release 2n. A round fills folders a and
// b alike, because both contenders rename their input away, and swaps which one goes first. Folder
// a is then filled again for a kelvra-batch process, which has the same database as a file in its
// program folder. One AppState serves all rounds, and TimeRenameRun renews its file list and log
// before the clock starts.
constexpr int kRoms = 5000;
constexpr int kReleases = 10000;
constexpr std::size_t kRomSize = std::size_t{16} * 1024;  // header and icon/title block; the rest is never read

// The fixed width keeps titles distinct, so no two ROMs get the same target name in the minimal
// loop: 42 gives GAME000042.
std::string Title(int i) {
  return "GAME" + kelvra::PadLeft(std::to_string(i), '0', 6);  // 10 of the 12 title bytes
}

// Release i's key: title, game code "A" + 3 letters + "E", secure-area checksum.
std::string GameCode(int i) {
  std::string code = "AAAAE";
  // Three base-26 digits, the highest first: 9998 is 14, 20, 14, so the letters are O, U, O. They
  // repeat only after 17,576 releases, well above kReleases.
  code[1] = static_cast<char>('A' + i / 676 % 26);
  code[2] = static_cast<char>('A' + i / 26 % 26);
  code[3] = static_cast<char>('A' + i % 26);
  return code.substr(0, 4);
}

std::vector<std::uint8_t> RomImage(int i) {
  std::vector<std::uint8_t> rom(kRomSize, 0xFF);
  std::fill_n(rom.begin(), kelvra::kHeaderSize, std::uint8_t{0});
  const std::string title = Title(i);
  std::copy(title.begin(), title.end(), rom.begin());
  const std::string code = GameCode(i);
  std::copy(code.begin(), code.end(), rom.begin() + kelvra::header::kGameCode);
  // Stays within 16 bits for every release: the last one, 9999, gives 0x370F.
  const auto crc = static_cast<std::uint16_t>(0x1000 + i);
  // Low byte first, as the header stores it: release 300 has 0x112C, written as 2C 11.
  rom[kelvra::header::kSecureAreaCrc] = static_cast<std::uint8_t>(crc);
  rom[kelvra::header::kSecureAreaCrc + 1] = static_cast<std::uint8_t>(crc >> 8U);
  // Sets the second-lowest byte of a little-endian offset whose other bytes are zero; 0x1000 lies
  // inside the 16 KiB image.
  rom[kelvra::header::kIconOffset + 1] = 0x10;  // 0x1000
  return rom;
}

std::string KeyOf(int i) {
  // The key comes from RomKey on a real header rather than from a format repeated here, so
  // database and ROMs agree even if the key's layout changes.
  const auto rom = RomImage(i);
  kelvra::NDS_RomRecType record;
  std::copy_n(rom.begin(), kelvra::kHeaderSize, record.header.begin());
  return kelvra::RomKey(record);
}

// 10,000 releases in the order a real file has them; the ROMs are every second one.
std::string DatabaseText() {
  std::string text;
  for (int i = 0; i < kReleases; ++i) {
    text += "[" + KeyOf(i) + "]\r\nRelease No=" + std::to_string(i + 1) + "\r\nName=Bench Game Number " +
            std::to_string(i) + "\r\nCountry=EUR\r\nLanguages=English,French,German\r\n\r\n";
  }
  return text;
}

void WriteRoms(const fs::path& folder) {
  // Clears out the files renamed in the round before, which would otherwise stay beside the new
  // ones.
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int n = 0; n < kRoms; ++n) {
    // The highest number used is 2 * 4999 = 9998, so each ROM has a release. Raising kRoms above
    // half of kReleases would break that.
    const auto rom = RomImage(2 * n);
    // TimeMinimalLoop rebuilds these names itself, so the pattern has to change in both places.
    std::ofstream out(folder / ("dump " + std::to_string(n) + ".nds"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  }
}

class BenchHost final : public kelvra::RunHost {
 public:
  kelvra::RunOptions CurrentOptions() override {
    kelvra::RunOptions options;
    options.RepackAs = kelvra::RepackChoice::DontRepack;  // rename in place
    options.IncludeReleaseNumber = true;
    options.DashReleaseNumber = true;
    options.IncludeCountryCode = true;
    options.IncludeLanguageCount = true;
    return options;
  }
};

double TimeRenameRun(kelvra::AppState& state, const fs::path& folder) {
  state.SourceFolder = folder.string();
  // Listing and selecting happen before the clock starts; only RenameFiles is timed.
  state.SourceFileList = kelvra::ReadSourceFileList(state.SourceFolder, state.FileTypeMask);
  state.SourceFileList.SelectAll();
  // Without this, the last line checked below could come from an earlier round.
  state.StatusLog.ClearLog();
  BenchHost host;
  const auto start = std::chrono::steady_clock::now();
  kelvra::RenameFiles(state, host);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string last = state.StatusLog.Lines().back();
  // Compared letter for letter with the run's closing log line, so a new wording there must be
  // copied here. A mismatch is only reported; the time still enters the median.
  if (last != "Renamed " + std::to_string(kRoms) + " ROMs succesfully") {
    std::fprintf(stderr, "rename run went wrong: %s\n", last.c_str());
  }
  return seconds;
}

// The least a renamer must do: open, read the header, close, rename.
double TimeMinimalLoop(const fs::path& folder) {
  // Source paths are built ahead of the clock, while the target names are part of the timed work.
  std::vector<std::string> names;
  names.reserve(kRoms);
  for (int n = 0; n < kRoms; ++n) {
    names.push_back((folder / ("dump " + std::to_string(n) + ".nds")).string());
  }
  const auto start = std::chrono::steady_clock::now();
  char header[512];
  int renamed = 0;
  for (const std::string& path : names) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
      continue;
    }
    ::close(fd);
    // The title field need not end in a zero byte, hence the limit of 12. Here it stops after 10
    // characters and gives a name such as GAME000042.NDS.
    const std::string target = (folder / (std::string(header, ::strnlen(header, 12)) + ".NDS")).string();
    renamed += ::rename(path.c_str(), target.c_str()) == 0 ? 1 : 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (renamed != kRoms) {
    std::fprintf(stderr, "minimal loop renamed %d files\n", renamed);
  }
  return seconds;
}

void RenameRunAgainstMinimalLoop(const fs::path& work, int rounds) {
  const std::string text = DatabaseText();
  kelvra::AppState state;
  state.SetProgramFolder(work.string());
  fs::create_directories(state.TempFolder);
  state.ReleaseDatabase = kelvra::ReleaseDatabase::Parse(text);
  state.ReleaseDatabaseLoaded = true;
  {
    // The inner block closes the stream, so the file is complete before a kelvra-batch process
    // starts.
    std::ofstream out(work / "NDSRELS.INI", std::ios::binary);
    out << text;
  }

  std::vector<double> run;
  std::vector<double> loop;
  std::vector<double> batch;
  const fs::path a = work / "a";
  const fs::path b = work / "b";
  for (int i = 0; i < rounds; ++i) {
    WriteRoms(a);
    WriteRoms(b);
    // Taking turns at going first spreads the effects of order, such as a warm cache, over both
    // sides.
    if (i % 2 == 0) {
      run.push_back(TimeRenameRun(state, a));
      loop.push_back(TimeMinimalLoop(b));
    } else {
      loop.push_back(TimeMinimalLoop(b));
      run.push_back(TimeRenameRun(state, a));
    }
    // The in-process run has already renamed the files in a, so the batch process needs a new set.
    WriteRoms(a);
    batch.push_back(kelvra::bench::RunProcess({kelvra::bench::BatchExecutable(), "--program-folder", work.string(),
                                               "rename", "--repack", "none", a.string()})
                        .seconds);
  }
  const double r = Median(run);
  const double l = Median(loop);
  std::printf(
      "rename run, %d plain ROMs, %d-release database: kelvra %.4f s, minimal loop %.4f s (ratio %.2f); "
      "kelvra-batch rename with start-up and database loading %.4f s\n",
      kRoms, kReleases, r, l, r / l, Median(batch));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-rename-bench";
  // Whatever folder is passed as the argument is emptied here and deleted at the end.
  fs::remove_all(work);
  fs::create_directories(work);
  RenameRunAgainstMinimalLoop(work, 5);
  fs::remove_all(work);
  return 0;
}
