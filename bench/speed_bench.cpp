// Kelvra against its yardsticks, one row per figure: each round runs the two commands in turn
// (which goes first alternates), and a row prints the median time of each and the median of the
// rounds' ratios Kelvra/yardstick. Usage: speed_bench [WORK_FOLDER] [ROUNDS]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::ProcessResult;
using kelvra::bench::RunProcess;

namespace {

constexpr std::uint32_t kMiB = 1U << 20U;

struct Contender {
  std::vector<std::string> argv;
  std::function<void()> prepare;  // before each run, not timed
};

// Paired runs; prints "<row>: kelvra X ms, <yardstick> Y ms, ratio R" and the failed runs.
void Row(const std::string& row, const std::string& yardstickName, const Contender& kelvra, const Contender& yardstick,
         int rounds) {
  std::vector<double> k;
  std::vector<double> y;
  std::vector<double> ratios;
  int failures = 0;
  const auto run = [&failures](const Contender& c) {
    if (c.prepare) {
      c.prepare();
    }
    const ProcessResult r = RunProcess(c.argv);
    failures += r.exitCode != 0 && r.exitCode != 2 ? 1 : 0;  // 2: a usage message, as asked
    return r.seconds;
  };
  for (int i = 0; i < rounds; ++i) {
    double kSeconds = 0;
    double ySeconds = 0;
    if (i % 2 == 0) {
      kSeconds = run(kelvra);
      ySeconds = run(yardstick);
    } else {
      ySeconds = run(yardstick);
      kSeconds = run(kelvra);
    }
    k.push_back(kSeconds);
    y.push_back(ySeconds);
    ratios.push_back(kSeconds / ySeconds);
  }
  std::printf("%s: kelvra %.1f ms, %s %.1f ms, ratio %.2f (%d rounds, %d failed runs)\n", row.c_str(), Median(k) * 1000,
              yardstickName.c_str(), Median(y) * 1000, Median(ratios), rounds, failures);
  std::fflush(stdout);
}

void TrimInside(const fs::path& work, const std::string& tool, const std::string& type, int rounds) {
  const fs::path source = work / type;
  const fs::path out = work / (type + "-7z-out");
  fs::create_directories(source);
  const std::string archive = (source / ("Game." + type)).string();
  RunProcess({tool, "a", "-t" + type, "-mx5", archive, (work / "Game.nds").string()});
  Row("trim inside ." + type + ", 128 MiB image, 64 MiB used", "7z x",
      {{kelvra::bench::BatchExecutable(), "--program-folder", work.string(), "trim", source.string()},
       [source] { fs::remove(source / "Game.nds"); }},
      {{tool, "x", "-y", "-o" + out.string(), archive}, [out] { fs::remove_all(out); }}, rounds);
}

// Copy-trim of a 256 MiB image with 32 MiB used from `folder` into an output folder there.
void CopyTrim(const fs::path& work, const fs::path& folder, const std::string& row, int rounds) {
  const fs::path source = folder / "source";
  const fs::path out = folder / "out";
  fs::create_directories(source);
  const std::string image = (source / "Game.nds").string();
  kelvra::bench::WriteRomImage(image, 32 * kMiB, std::uint64_t{256} * kMiB);
  const auto empty = [out] {
    fs::remove_all(out);
    fs::create_directories(out);
  };
  Row(row, "C trimmer",
      {{kelvra::bench::BatchExecutable(), "--program-folder", work.string(), "trim", "--output", out.string(),
        source.string(), "Game.nds"},
       empty},
      {{KELVRA_MIN_TRIMMER_EXE, image, (out / "Game.nds").string()}, empty}, rounds);
}

// The same on a loop-mounted XFS image with reflink, where the copy can share its blocks.
void CopyTrimOnXfs(const fs::path& work, int rounds) {
  if (::geteuid() != 0) {
    std::printf("copy-trim on XFS: skipped, mounting needs root\n");
    return;
  }
  const fs::path image = work / "xfs.img";
  const fs::path mountPoint = work / "xfs";
  fs::create_directories(mountPoint);
  RunProcess({"truncate", "-s", "1G", image.string()});
  if (RunProcess({"mkfs.xfs", "-q", "-m", "reflink=1", image.string()}).exitCode != 0) {
    std::printf("copy-trim on XFS: skipped, mkfs.xfs failed (package xfsprogs)\n");
    return;
  }
  if (RunProcess({"mount", "-o", "loop", image.string(), mountPoint.string()}).exitCode != 0) {
    std::printf("copy-trim on XFS: skipped, the image does not mount (kernel without XFS?)\n");
    return;
  }
  CopyTrim(work, mountPoint, "copy-trim on XFS with reflink, 256 MiB image, 32 MiB used", rounds);
  RunProcess({"umount", mountPoint.string()});  // a loop device from mount -o loop detaches itself
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-speed-bench";
  const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 11;
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string tool = kelvra::bench::SevenZipTool();
  if (tool.empty()) {
    std::printf("trim inside archives: skipped, the 7z tool is missing\n");
  } else {
    kelvra::bench::WritePackableImage((work / "Game.nds").string(), 64 * kMiB, 128 * kMiB);
    TrimInside(work, tool, "zip", rounds);
    TrimInside(work, tool, "7z", rounds);
  }
  Row("start-up (kelvra-batch --help)", "C trimmer start-up", {{kelvra::bench::BatchExecutable(), "--help"}, {}},
      {{KELVRA_MIN_TRIMMER_EXE}, {}}, rounds * 10);
  CopyTrim(work, work / "copy", "copy-trim into an output folder, 256 MiB image, 32 MiB used", rounds);
  CopyTrimOnXfs(work, rounds);
  fs::remove_all(work);
  return 0;
}
