// Runs over a folder of archives with several unpacked at once (kelvra-batch --jobs) against
// the 7z tool's extraction of the same archives, one after another and two at a time; --jobs 1
// against another build (today's main, say); and a rename that repacks six zips as 7z with two
// jobs against one. Paired rounds (which goes first rotates), medians of the rounds' ratios.
// Usage: parallel_bench [WORK_FOLDER] [ROUNDS]; KELVRA_BENCH_BASELINE_BATCH=PATH adds the
// --jobs 1 row against that build's kelvra-batch.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "rom/nds_rom.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::PackedImages;
using kelvra::bench::ProcessResult;
using kelvra::bench::RemoveImages;
using kelvra::bench::RunProcess;

namespace {

constexpr std::uint32_t kMiB = 1U << 20U;

// Game `i`'s header: its own game code and a valid checksum, so each is its own release.
std::string PatchHeader(const fs::path& image, int i) {
  // Opening for both reading and writing keeps the existing contents; output mode alone would
  // truncate the image.
  std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
  std::vector<std::uint8_t> header(kelvra::kHeaderSize);
  file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  // Image 0 gets BGAE and image 5 BGFE. The letter allows 26 distinct games, 0 to 25.
  const std::string code = std::string("BG") + static_cast<char>('A' + i) + "E";
  std::copy(code.begin(), code.end(), header.begin() + kelvra::header::kGameCode);
  // Computed after the code is in place, since the game code is part of the checksummed bytes.
  const std::uint16_t crc = kelvra::Crc16(header.data(), kelvra::header::kHeaderCrc);
  header[kelvra::header::kHeaderCrc] = static_cast<std::uint8_t>(crc);
  header[kelvra::header::kHeaderCrc + 1] = static_cast<std::uint8_t>(crc >> 8U);
  // The read left the position behind the header, and a file stream needs a seek between reading
  // and writing anyway.
  file.seekp(0);
  file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  // The key comes from kelvra's own RomKey over the patched header, so the database entry matches
  // what the program derives from the ROM.
  kelvra::NDS_RomRecType record;
  std::copy(header.begin(), header.end(), record.header.begin());
  return kelvra::RomKey(record);
}

// `count` archives of realistic images (see PackedImages), each game its own release; the
// release database text that knows them.
std::vector<std::string> MakeArchives(const std::string& tool, const fs::path& folder, const char* type,
                                      const char* extension, int count, std::uint32_t used, std::uint32_t size,
                                      std::string* database = nullptr) {
  // PackedImages calls this after writing an image and before packing it, so the archive holds the
  // patched header. Capturing by reference is fine because the calls end before MakeArchives
  // returns.
  return PackedImages(tool, folder.string(), type, extension, count, used, size, [&](const std::string& image, int i) {
    const std::string key = PatchHeader(image, i);
    if (database != nullptr) {
      *database += "[" + key + "]\r\nRelease No=" + std::to_string(i + 1) + "\r\nName=Bench Game " + std::to_string(i) +
                   "\r\nCountry=EUR\r\nLanguages=English\r\n\r\n";
    }
  });
}

// Rounds of `contenders` (seconds each), the first one rotating; the medians of each one's time
// and of the first one's ratio to each other.
void Rows(const std::vector<std::string>& rows, const std::vector<std::string>& names,
          const std::vector<std::function<double()>>& contenders, int rounds) {
  // Contender 0 is the reference. `names` runs parallel to `contenders`, while `rows` has one
  // entry fewer: rows[k - 1] labels the comparison with contender k.
  std::vector<std::vector<double>> times(contenders.size());
  std::vector<std::vector<double>> ratios(contenders.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> seconds(contenders.size());
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      // With three contenders, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Results are stored
      // by contender, not by running order, so the rotation does not mix them up.
      const std::size_t which = (k + static_cast<std::size_t>(round)) % contenders.size();
      seconds[which] = contenders[which]();
    }
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      times[k].push_back(seconds[k]);
      // Dividing times of the same round cancels slow drift of the machine. The printed ratio is
      // the median of these, so it can differ from the quotient of the two printed medians; below
      // 1 the reference was faster.
      ratios[k].push_back(seconds[0] / seconds[k]);
    }
  }
  for (std::size_t k = 1; k < contenders.size(); ++k) {
    std::printf("%s: %s %.1f ms, %s %.1f ms, ratio %.2f (%d rounds)\n", rows[k - 1].c_str(), names[0].c_str(),
                Median(times[0]) * 1000, names[k].c_str(), Median(times[k]) * 1000, Median(ratios[k]), rounds);
  }
  std::fflush(stdout);
}

// A contender for Rows that also gathers failures and peak memory over its rounds. Hand it over
// with std::ref: std::function would otherwise store a copy, and the counts here would stay 0.
struct Trim {
  std::string batch;
  fs::path work;
  fs::path source;
  std::vector<std::string> extra;  // before the command
  int failures = 0;
  long peakKiB = 0;

  double operator()() {
    // Images from an earlier run, its own or another contender's, go first. This is outside the
    // returned time, which covers the process alone.
    RemoveImages(source);
    std::vector<std::string> argv{batch, "--program-folder", work.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"trim", source.string()});
    const ProcessResult r = RunProcess(argv);
    failures += r.exitCode != 0 ? 1 : 0;
    peakKiB = std::max(peakKiB, r.maxRssKiB);
    return r.seconds;
  }
};

// Builds the shell command once and returns a contender that runs it. The closure holds its own
// copies of the command and the folder, because the parameters are references that may be gone
// when it is called.
std::function<double()> SevenZipExtraction(const std::string& tool, const fs::path& out,
                                           const std::vector<std::string>& archives, bool twoAtATime) {
  std::string command;
  if (twoAtATime) {
    // printf repeats its format for each argument, giving xargs one archive path per line.
    command = "printf '%s\\n'";
    for (const std::string& archive : archives) {
      command += " '" + archive + "'";
    }
    // -P2 keeps two extractions running and -I{} starts one per line. Each unpacks into a folder
    // named after its archive, such as Game0.7z, so two running at once never write to the same
    // place.
    command += " | xargs -P2 -I{} sh -c '" + tool + " x -y -o\"" + out.string() + "/$(basename {})\" {} >/dev/null'";
  } else {
    for (std::size_t i = 0; i < archives.size(); ++i) {
      // The && chain stops at the first failing extraction and passes its exit code on. The
      // closing "true" completes the last &&, and makes an empty list a valid command.
      command += tool + " x -y -o'" + (out / std::to_string(i)).string() + "' '" + archives[i] + "' >/dev/null && ";
    }
    command += "true";
  }
  return [command, out] {
    // Clearing the old output is not timed, but the start of the shell is.
    fs::remove_all(out);
    const ProcessResult r = RunProcess({"sh", "-c", command});
    if (r.exitCode != 0) {
      std::printf("  the 7z tool failed\n");
    }
    return r.seconds;
  };
}

void SixArchives(const std::string& tool, const fs::path& work, const char* type, const char* extension, int rounds,
                 const char* baseline) {
  const fs::path source = work / (std::string("six-") + type);
  const auto archives = MakeArchives(tool, source, type, extension, 6, 40 * kMiB, 64 * kMiB);
  Trim trim{kelvra::bench::BatchExecutable(), work, source, {"--jobs", "2"}};
  const std::string what = std::string("6 x ") + extension + " (64 MiB images, 40 MiB used), one run --jobs 2";
  // The extractions may share one output folder, since they run one after another and each clears
  // it first.
  Rows({what + " vs 7z x one after another", what + " vs 7z x two at a time"}, {"kelvra", "7z x", "7z x -P2"},
       {std::ref(trim), SevenZipExtraction(tool, work / "7z-out", archives, false),
        SevenZipExtraction(tool, work / "7z-out", archives, true)},
       rounds);
  std::printf("  %d failed runs, peak memory %.1f MiB\n", trim.failures, static_cast<double>(trim.peakKiB) / 1024);
  // An unset and an empty variable both mean no baseline row.
  if (baseline != nullptr && *baseline != '\0') {
    Trim one{kelvra::bench::BatchExecutable(), work, source, {"--jobs", "1"}};
    // The baseline gets no --jobs option and so runs with its own default. Both trims work on the
    // same archives, which is possible because each clears the images before it starts.
    Trim before{baseline, work, source, {}};
    Rows({std::string("6 x ") + extension + ", --jobs 1 vs the baseline build"}, {"kelvra --jobs 1", "baseline"},
         {std::ref(one), std::ref(before)}, rounds);
    std::printf("  %d failed runs\n", one.failures + before.failures);
  }
  // The archives remain until main removes the whole work folder.
  RemoveImages(source);
  fs::remove_all(work / "7z-out");
}

// Renaming changes the folder it works on, so the packed zips are kept as a master set and every
// run gets a fresh copy.
void RenameRepack(const std::string& tool, const fs::path& work, int rounds) {
  const fs::path pristine = work / "rename-zips";
  std::string database;
  MakeArchives(tool, pristine, "zip", ".zip", 6, 10 * kMiB, 16 * kMiB, &database);
  const fs::path program = work / "rename-program";
  fs::create_directories(program);
  std::ofstream(program / "NDSRELS.INI", std::ios::binary) << database;
  const fs::path source = work / "rename-source";
  int failures = 0;
  // A factory for contenders. `jobs` is captured by value because it is a parameter that ends with
  // this call; the rest is captured by reference and lives until Rows has returned.
  const auto rename = [&](const char* jobs) {
    return [&, jobs] {
      fs::remove_all(source);
      fs::create_directories(source);
      for (const auto& entry : fs::directory_iterator(pristine)) {
        fs::copy_file(entry.path(), source / entry.path().filename());
      }
      const ProcessResult r = RunProcess({kelvra::bench::BatchExecutable(), "--program-folder", program.string(),
                                          "--jobs", jobs, "rename", "--repack", "7z", source.string()});
      // An exit code of 0 alone does not count as success: all six zips must have become .7z
      // files.
      int repacked = 0;
      for (const auto& entry : fs::directory_iterator(source)) {
        repacked += entry.path().extension() == ".7z" ? 1 : 0;
      }
      failures += r.exitCode != 0 || repacked != 6 ? 1 : 0;
      return r.seconds;
    };
  };
  Rows({"rename --repack 7z of 6 zips (16 MiB images, 10 MiB used), --jobs 2 vs --jobs 1"}, {"--jobs 2", "--jobs 1"},
       {rename("2"), rename("1")}, rounds);
  std::printf("  %d failed runs\n", failures);
  fs::remove_all(source);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-parallel-bench";
  const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 7;
  const std::string tool = kelvra::bench::SevenZipTool();
  if (tool.empty()) {
    std::printf("parallel_bench: skipped, the 7z tool is missing\n");
    // A missing tool counts as a skip, not a failure, hence the exit code 0.
    return 0;
  }
  const char* baseline = std::getenv("KELVRA_BENCH_BASELINE_BATCH");
  fs::remove_all(work);
  fs::create_directories(work);
  SixArchives(tool, work, "7z", ".7z", rounds, baseline);
  SixArchives(tool, work, "zip", ".zip", rounds, nullptr);
  const fs::path one = work / "one-zip";
  const auto archive = MakeArchives(tool, one, "zip", ".zip", 1, 64 * kMiB, 128 * kMiB);
  // No --jobs option here: with one archive the row shows the program's default run.
  Trim trim{kelvra::bench::BatchExecutable(), work, one, {}};
  Rows({"one .zip, 128 MiB image, 64 MiB used, vs 7z x"}, {"kelvra", "7z x"},
       {std::ref(trim), SevenZipExtraction(tool, work / "7z-out", archive, false)}, rounds);
  RenameRepack(tool, work, rounds);
  fs::remove_all(work);
  return 0;
}
