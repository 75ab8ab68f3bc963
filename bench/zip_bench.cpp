// Trimming inside .zip archives against the 7z tool's extraction of the same archives: one
// archive, and a folder of six trimmed by one run against `7z x` of each one after another.
// Paired rounds (which goes first alternates), medians of the times and of the rounds' ratios.
// Usage: zip_bench [WORK_FOLDER] [ROUNDS]; KELVRA_BENCH_BASELINE_BATCH=PATH also sets each trim
// beside the same trim by another build's kelvra-batch.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::PackedImages;
using kelvra::bench::ProcessResult;
using kelvra::bench::RemoveImages;
using kelvra::bench::RunProcess;

namespace {

constexpr std::uint32_t kMiB = 1U << 20U;

// Paired rounds of `kelvra` and `yardstick` (each returns its run's seconds); prints the medians.
void Row(const std::string& row, const std::string& yardstickName, const std::function<double()>& kelvra,
         const std::function<double()>& yardstick, int rounds, const std::string& note) {
  std::vector<double> k;
  std::vector<double> y;
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    double kSeconds = 0;
    double ySeconds = 0;
    if (i % 2 == 0) {
      kSeconds = kelvra();
      ySeconds = yardstick();
    } else {
      ySeconds = yardstick();
      kSeconds = kelvra();
    }
    k.push_back(kSeconds);
    y.push_back(ySeconds);
    ratios.push_back(kSeconds / ySeconds);
  }
  std::printf("%s: kelvra %.1f ms, %s %.1f ms, ratio %.2f (%d rounds%s)\n", row.c_str(), Median(k) * 1000,
              yardstickName.c_str(), Median(y) * 1000, Median(ratios), rounds, note.c_str());
  std::fflush(stdout);
}

// A trim of every archive in `source` by `batch`; counts a failed run and the MiB it kept.
std::function<double()> TrimRun(const std::string& batch, const fs::path& work, const fs::path& source, int& failures,
                                double& keptMiB) {
  return [batch, work, source, &failures, &keptMiB] {
    RemoveImages(source);
    const ProcessResult r = RunProcess({batch, "--program-folder", work.string(), "trim", source.string()});
    failures += r.exitCode != 0 ? 1 : 0;
    std::uintmax_t kept = 0;
    for (const auto& entry : fs::directory_iterator(source)) {
      kept += entry.path().extension() == ".nds" ? entry.file_size() : 0;
    }
    keptMiB = static_cast<double>(kept) / kMiB;
    return r.seconds;
  };
}

void Compare(const std::string& row, const fs::path& work, const fs::path& source,
             const std::vector<std::string>& archives, const std::string& tool, int rounds) {
  const fs::path out = work / "7z-out";
  // One after another, as a shell loop would: one process per archive.
  std::string loop;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    loop += tool + " x -y -o'" + (out / std::to_string(i)).string() + "' '" + archives[i] + "' >/dev/null && ";
  }
  loop += "true";
  int failures = 0;
  double keptMiB = 0;
  const auto sevenZip = [&] {
    fs::remove_all(out);
    const ProcessResult r = RunProcess({"sh", "-c", loop});
    failures += r.exitCode != 0 ? 1 : 0;
    return r.seconds;
  };
  const auto kelvra = TrimRun(kelvra::bench::BatchExecutable(), work, source, failures, keptMiB);
  Row(row, "7z x", kelvra, sevenZip, rounds, "");
  std::printf("  %d failed runs, %.1f MiB kept by the last trim\n", failures, keptMiB);
  // The same trims by another build (the one before the deflate decoder, say), when named.
  if (const char* baseline = std::getenv("KELVRA_BENCH_BASELINE_BATCH"); baseline != nullptr && *baseline != '\0') {
    int baselineFailures = 0;
    double baselineKept = 0;
    Row(row, "baseline build", kelvra, TrimRun(baseline, work, source, baselineFailures, baselineKept), rounds,
        ", baseline " + std::string(baseline));
  }
  fs::remove_all(out);
  RemoveImages(source);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-zip-bench";
  const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 11;
  const std::string tool = kelvra::bench::SevenZipTool();
  if (tool.empty()) {
    std::printf("zip_bench: skipped, the 7z tool is missing\n");
    return 0;
  }
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path one = work / "one";
  Compare("one .zip, 128 MiB image, 64 MiB used", work, one,
          PackedImages(tool, one, "zip", ".zip", 1, 64 * kMiB, 128 * kMiB), tool, rounds);
  const fs::path six = work / "six";
  Compare("6 x .zip, 64 MiB images, 40 MiB used, one run vs 7z x one after another", work, six,
          PackedImages(tool, six, "zip", ".zip", 6, 40 * kMiB, 64 * kMiB), tool, rounds);
  fs::remove_all(work);
  return 0;
}
