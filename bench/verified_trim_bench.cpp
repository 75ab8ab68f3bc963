// Verified trims: the padding check against reading the cut tail with dd, and loading a DAT of
// 8,000 games against Python's xml.etree on the same file. Prints one line per figure.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dat/dat_file.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::RunProcess;

namespace {

// Two separate measurements share one work folder. PaddingCheckTrim times whole child processes,
// the trim with and without its check and dd as the yardstick, so start-up is part of those
// figures. DatLoad times the parsing alone on both sides: DatFile::Load in this process, and
// ElementTree by a clock inside the Python script.
constexpr std::uint64_t kMiB = 1 << 20;

// Permanent trim of a 256 MiB image with 32 MiB used: the check reads the 224 MiB tail.
void PaddingCheckTrim(const fs::path& work, int rounds) {
  const fs::path src = work / "permanent";
  fs::create_directories(src);
  // Kept outside the folder that gets trimmed, so the master stays whole and can be copied again
  // for every run.
  const std::string master = (work / "master.nds").string();
  const std::string image = (src / "Game.nds").string();
  kelvra::bench::WriteRomImage(master, 32 * kMiB, 256 * kMiB);
  const std::string batch = kelvra::bench::BatchExecutable();
  std::vector<double> checked;
  std::vector<double> unchecked;
  std::vector<double> dd;
  for (int i = 0; i < rounds; ++i) {
    // Side by side on the same cached bytes: the tail is read once by dd, then by the trim.
    for (const bool check : {true, false}) {
      // The previous trim cut the image short, so each run starts from a full copy.
      fs::copy_file(master, image, fs::copy_options::overwrite_existing);
      // Skips 32 blocks of 1 MiB, the used part, and reads the other 224. It runs before both
      // kinds of trim, so dd collects two samples per round.
      dd.push_back(RunProcess({"dd", "if=" + image, "of=/dev/null", "bs=1M", "skip=32", "status=none"}).seconds);
      std::vector<std::string> argv{batch, "--program-folder", work.string(), "trim", "--permanent"};
      if (!check) {
        argv.emplace_back("--no-padding-check");
      }
      argv.push_back(src.string());
      (check ? checked : unchecked).push_back(RunProcess(argv).seconds);
    }
  }
  const double c = Median(checked);
  const double u = Median(unchecked);
  const double d = Median(dd);
  std::printf(
      "permanent trim, 224 MiB tail: with padding check %.4f s, without %.4f s, dd of the tail %.4f s "
      "(check/dd ratio %.2f)\n",
      c, u, d, c / d);
}

std::string GenerateDat(int games) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Nintendo - Nintendo DS (Bench)</name>"
      "<version>1</version></header>\n";
  char line[512];
  for (int i = 0; i < games; ++i) {
    // Sizes cycle through six powers of two, from 8 MiB for game 0 to 256 MiB for game 5. The odd
    // multiplier, taken modulo 2^32, gives every game a different crc: game 1 has 9e3779b1. An
    // entry needs about 340 bytes; snprintf would silently cut one that outgrew the buffer.
    std::snprintf(line, sizeof line,
                  "<game name=\"Bench Game %05d (Europe) (En,Fr,De)\">\n<description>Bench Game %05d (Europe) "
                  "(En,Fr,De)</description>\n<rom name=\"Bench Game %05d (Europe) (En,Fr,De).nds\" size=\"%d\" "
                  "crc=\"%08x\" md5=\"%032x\" sha1=\"%040x\" status=\"verified\" serial=\"NTR-%04X-EUR\"/>\n</game>\n",
                  i, i, i, 1 << (23 + i % 6), static_cast<unsigned>(i) * 2654435761U, i, i, i);
    xml += line;
  }
  return xml + "</datafile>\n";
}

void DatLoad(const fs::path& work, int rounds) {
  const std::string path = (work / "bench.dat").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first load.
  std::ofstream(path, std::ios::binary) << GenerateDat(8000);
  std::vector<double> ours;
  std::size_t roms = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const kelvra::DatFile dat = kelvra::DatFile::Load(path);
    // The clock stops while dat is still alive, so freeing it is not counted.
    ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    roms = dat.Roms().size();
  }
  // Python's own parse time, without the interpreter's start-up.
  const std::string out = (work / "python.txt").string();
  // The script repeats the parse as often as the loop above and prints its median in seconds,
  // which RunProcess sends to the file out. With -c, the path arrives as sys.argv[1].
  RunProcess({"python3", "-c",
              "import sys, time, statistics, xml.etree.ElementTree as ET\n"
              "times = []\n"
              "for _ in range(" +
                  std::to_string(rounds) +
                  "):\n"
                  "    t = time.perf_counter(); ET.parse(sys.argv[1]); times.append(time.perf_counter() - t)\n"
                  "print(statistics.median(times))\n",
              path},
             out);
  // Stays 0 if the script printed no number, and the line below then shows 0.00 ms.
  double python = 0;
  std::ifstream(out) >> python;
  const double o = Median(ours);
  std::printf("DAT load, 8000 games (%.1f MB, %zu roms): kelvra %.2f ms, python3 xml.etree %.2f ms (%.1fx faster)\n",
              static_cast<double>(fs::file_size(path)) / 1e6, roms, o * 1000, python * 1000, python / o);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-verified-trim-bench";
  // Empties the folder named on the command line before use; it is removed again at the end.
  fs::remove_all(work);
  fs::create_directories(work);
  PaddingCheckTrim(work, 7);
  DatLoad(work, 15);
  fs::remove_all(work);
  return 0;
}
