// Trimming inside archives: kelvra-batch trimming a ROM inside a .7z and a .zip against the
// 7z tool unpacking the same archive into a folder, side by side, and kelvra-batch's peak
// memory while it does so. Prints one line per figure.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::RunProcess;
using kelvra::bench::SevenZipTool;
using kelvra::bench::WritePackableImage;

namespace {

// Unsigned 32-bit, so 128 * kMiB (134,217,728) still fits the size parameters of
// WritePackableImage.
constexpr std::uint32_t kMiB = 1U << 20U;

// The archive is packed once, outside the timing, and each round then gives the same file to both
// contenders. `type` serves as the folder name, the extension and the tool's -t switch, so it must
// be a format name the tool knows.
void TrimInside(const fs::path& work, const std::string& tool, const char* type, int rounds) {
  const fs::path source = work / type;
  const fs::path out = work / (std::string(type) + "-7z-out");
  fs::create_directories(source);
  const std::string archive = (source / (std::string("Game.") + type)).string();
  RunProcess({tool, "a", std::string("-t") + type, "-mx5", archive, (work / "Game.nds").string()});
  const std::string batch = kelvra::bench::BatchExecutable();
  std::vector<double> kelvra;
  std::vector<double> sevenZip;
  long peakKiB = 0;
  int failures = 0;
  for (int i = 0; i < rounds; ++i) {
    // Trimming leaves Game.nds beside the archive. Removing it lets each round start from the
    // archive alone; in the first round there is nothing to remove, which fs::remove accepts.
    fs::remove(source / "Game.nds");
    const auto k = RunProcess({batch, "--program-folder", work.string(), "trim", source.string()});
    // A good round exits with 0 and leaves exactly the used 64 MiB (67,108,864 bytes) of the 128
    // MiB image. The exit code is tested first because file_size throws when the file is missing.
    failures += k.exitCode != 0 || fs::file_size(source / "Game.nds") != std::uintmax_t{64} * kMiB ? 1 : 0;
    kelvra.push_back(k.seconds);
    peakKiB = std::max(peakKiB, k.maxRssKiB);
    // The old output goes before the tool starts, so deleting it is not part of the measured time.
    fs::remove_all(out);
    sevenZip.push_back(RunProcess({tool, "x", "-y", "-o" + out.string(), archive}).seconds);
  }
  const double k = Median(kelvra);
  const double s = Median(sevenZip);
  // A ratio below 1 means kelvra was faster. Times are medians, while the memory figure is the
  // highest of all rounds.
  std::printf(
      "trim inside .%s (%.1f MiB archive, 128 MiB image, 64 MiB used): kelvra %.3f s, 7z x %.3f s, ratio %.2f; "
      "peak memory %.1f MiB; %d failed rounds\n",
      type, static_cast<double>(fs::file_size(archive)) / kMiB, k, s, k / s, static_cast<double>(peakKiB) / 1024,
      failures);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-archive-bench";
  const std::string tool = SevenZipTool();
  if (tool.empty()) {
    std::fprintf(stderr, "archive_bench: the 7z tool is needed\n");
    return 1;
  }
  const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 7;
  // The work folder is wiped here and again at the end, so a folder given as the first argument
  // loses whatever it held. Starting empty also matters to the tool's "a" command, which would
  // update an existing archive.
  fs::remove_all(work);
  fs::create_directories(work);
  WritePackableImage((work / "Game.nds").string(), 64 * kMiB, 128 * kMiB);
  TrimInside(work, tool, "7z", rounds);
  TrimInside(work, tool, "zip", rounds);
  fs::remove_all(work);
  return 0;
}
