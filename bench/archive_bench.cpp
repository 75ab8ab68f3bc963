// Trimming inside archives: kelvra-batch trimming a ROM inside a .7z and a .zip against the
// 7z tool unpacking the same archive into a folder, side by side, and kelvra-batch's peak
// memory while it does so. Prints one line per figure.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "rom/nds_rom.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::RunProcess;

namespace {

constexpr std::uint32_t kMiB = 1U << 20U;

// A 128 MiB image with 64 MiB used. The used part alternates 4 KiB of noise with 4 KiB of
// repeating code-like bytes, so it packs to about half, as real game data does; the rest is
// 0xFF fill.
void WriteImage(const std::string& path, std::uint32_t used, std::uint32_t size) {
  std::vector<std::uint8_t> block(kMiB);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint32_t noise = 0x12345678;
  for (std::uint32_t at = 0; at < size; at += kMiB) {
    for (std::uint32_t i = 0; i < kMiB; ++i) {
      const std::uint32_t offset = at + i;
      if (offset >= used) {
        block[i] = 0xFF;
      } else if ((offset / 4096) % 2 == 0) {
        noise = noise * 1664525U + 1013904223U;
        block[i] = static_cast<std::uint8_t>(noise >> 24U);
      } else {
        block[i] = static_cast<std::uint8_t>("LDR r0, [r1, #4]; BX lr; "[offset % 25]);
      }
    }
    if (at == 0) {
      std::fill_n(block.begin(), kelvra::kHeaderSize, std::uint8_t{0});
      std::copy_n("BENCHGAME", 9, block.begin());
      for (int i = 0; i < 4; ++i) {
        block[kelvra::header::kUsedSize + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(used >> (8 * i));
      }
    }
    out.write(reinterpret_cast<const char*>(block.data()), kMiB);
  }
}

std::string SevenZipTool() {
  for (const char* name : {"7z", "7zz"}) {
    if (RunProcess({name, "i"}).exitCode == 0) {
      return name;
    }
  }
  return {};
}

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
    fs::remove(source / "Game.nds");
    const auto k = RunProcess({batch, "--program-folder", work.string(), "trim", source.string()});
    failures += k.exitCode != 0 || fs::file_size(source / "Game.nds") != std::uintmax_t{64} * kMiB ? 1 : 0;
    kelvra.push_back(k.seconds);
    peakKiB = std::max(peakKiB, k.maxRssKiB);
    fs::remove_all(out);
    sevenZip.push_back(RunProcess({tool, "x", "-y", "-o" + out.string(), archive}).seconds);
  }
  const double k = Median(kelvra);
  const double s = Median(sevenZip);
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
  fs::remove_all(work);
  fs::create_directories(work);
  WriteImage((work / "Game.nds").string(), 64 * kMiB, 128 * kMiB);
  TrimInside(work, tool, "7z", rounds);
  TrimInside(work, tool, "zip", rounds);
  fs::remove_all(work);
  return 0;
}
