// Trim benchmarks: copy-trim against the I/O limit, permanent trim against image size, and
// the peak memory of kelvra-batch. Prints one line per figure.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::RunProcess;

namespace {

// Each figure has its own subfolder with generated images, which a kelvra-batch child process
// trims; RunProcess hands back the seconds, peak memory and exit code that get printed. CopyTrim
// repeats its runs and compares medians. PermanentTrim times a single pass over many images, and
// PeakMemory makes one run per output mode.
constexpr std::uint64_t kMiB = 1 << 20;

void CopyTrim(const fs::path& work, int rounds) {
  const fs::path src = work / "copy";
  fs::create_directories(src);
  const std::string image = (src / "Game.nds").string();
  kelvra::bench::WriteRomImage(image, 32 * kMiB, 256 * kMiB);
  const std::string batch = kelvra::bench::BatchExecutable();
  std::vector<double> kelvra;
  std::vector<double> head;
  std::vector<double> cp;
  for (int i = 0; i < rounds; ++i) {
    // Removes the last round's result, so that every round creates its output anew.
    fs::remove(src / "Game_trim.NDS");
    kelvra.push_back(RunProcess({batch, "--program-folder", work.string(), "trim", src.string(), "Game.nds"}).seconds);
    // 33554432 is 32 MiB, the used size given to WriteRomImage above; the two must change
    // together. The shell is there for the redirection.
    head.push_back(
        RunProcess({"sh", "-c", "head -c 33554432 '" + image + "' > '" + (work / "head.nds").string() + "'"}).seconds);
    cp.push_back(RunProcess({"cp", image, (work / "cp.nds").string()}).seconds);
  }
  const double k = Median(kelvra);
  const double h = Median(head);
  const double c = Median(cp);
  // A ratio above 1 means kelvra took longer than the command it is compared with.
  std::printf(
      "copy-trim 256 MiB image, 32 MiB used: kelvra %.4f s, head -c %.4f s (ratio %.2f), cp whole %.4f s "
      "(ratio %.2f)\n",
      k, h, k / h, c, k / c);
}

void PermanentTrim(const fs::path& work, int images) {
  const fs::path src = work / "permanent";
  fs::create_directories(src);
  for (int i = 0; i < images; ++i) {
    kelvra::bench::WriteRomImage((src / ("Game" + std::to_string(i) + ".nds")).string(), 64 * 1024, 64 * kMiB, true);
  }
  // One process handles the whole folder, so its start-up is spread over all images in the
  // per-image figure. The exit code is printed because a run that failed early would look fast.
  const auto result = RunProcess(
      {kelvra::bench::BatchExecutable(), "--program-folder", work.string(), "trim", "--permanent", src.string()});
  std::printf("permanent trim of %d images of 64 MiB: %.3f s in all, %.3f ms per image (exit %d)\n", images,
              result.seconds, result.seconds * 1000 / images, result.exitCode);
}

void PeakMemory(const fs::path& work) {
  const fs::path src = work / "memory";
  fs::create_directories(src);
  const std::string image = (src / "Big.nds").string();
  struct Mode {
    const char* name;
    std::vector<std::string> flags;
  };
  const std::vector<Mode> modes = {{"copy beside", {}},
                                   {"output folder", {"--output", (work / "out").string(), "--separate-folders"}},
                                   {"permanent", {"--permanent"}}};
  for (const auto& mode : modes) {
    // Written again for each mode, since the permanent one shortens the image itself and would
    // leave the next mode nothing to trim.
    kelvra::bench::WriteRomImage(image, 256 * kMiB, 512 * kMiB);
    std::vector<std::string> argv{kelvra::bench::BatchExecutable(), "--program-folder", work.string(), "trim"};
    // The mode's flags go in before the two positional arguments, the folder and the file name.
    argv.insert(argv.end(), mode.flags.begin(), mode.flags.end());
    argv.push_back(src.string());
    argv.emplace_back("Big.nds");
    const auto result = RunProcess(argv);
    std::printf("peak memory trimming a 512 MiB image (%s): %.1f MiB (exit %d)\n", mode.name,
                static_cast<double>(result.maxRssKiB) / 1024, result.exitCode);
    // Modes that leave no such file are no problem: fs::remove then just returns false.
    fs::remove(src / "Big_trim.NDS");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-trim-bench";
  // Deletes everything in the folder given as the argument, so it must not hold anything worth
  // keeping.
  fs::remove_all(work);
  fs::create_directories(work);
  CopyTrim(work, 7);
  PermanentTrim(work, 1000);
  PeakMemory(work);
  fs::remove_all(work);
  return 0;
}
