/*
 * Generates ROM images, packs them into archives and runs child processes while measuring their
 * wall time, exit code and peak memory. RunProcess is the base: SevenZipTool probes commands
 * through it and PackedImages packs through it, after WritePackableImage has written each image.
 * Both image writers work in 1 MiB blocks and put the header into the first block, with the
 * checksum last because it depends on the other fields. Apart from the files on disk the functions
 * share no state.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "rom/nds_rom.h"

namespace kelvra::bench {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& outPath) {
  // execvp takes pointers to mutable characters, so they point into this copy. `args` must stay
  // unchanged until the child has started, or the pointers dangle.
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  cargv.reserve(args.size() + 1);
  for (auto& a : args) {
    cargv.push_back(a.data());
  }
  cargv.push_back(nullptr);
  // The clock starts before the fork, so the time includes process creation and program start-up
  // for every contender alike.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  // The child ends in _exit, which runs no exit handlers and does not flush stdio buffers copied
  // from the parent. When the program cannot be started the exit code is 127, as in a shell, and
  // callers see an ordinary failure.
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(out, 1);
    ::dup2(null, 2);
    ::execvp(cargv[0], cargv.data());
    ::_exit(127);
  }
  int status = 0;
  // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest of
  // all children so far.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ProcessResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A child killed by a signal has no exit code; -1 makes it fail the callers' comparison with 0.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.maxRssKiB = usage.ru_maxrss;
  return result;
}

void WriteRomImage(const std::string& path, std::uint32_t usedSize, std::uint64_t fileSize, bool sparseTail) {
  std::vector<std::uint8_t> block(1 << 20);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // With a sparse tail the loop stops at the used size, but blocks stay whole: for 1.5 MiB used in
  // a larger image, the second block is still written with 0xFF in its upper half, and only what
  // follows is a hole.
  for (std::uint64_t at = 0; at < (sparseTail ? usedSize : fileSize); at += block.size()) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), fileSize - at));
    for (std::size_t i = 0; i < n; ++i) {
      block[i] = at + i < usedSize ? static_cast<std::uint8_t>((at + i) * 7) : 0xFF;
    }
    if (at == 0) {
      std::fill_n(block.begin(), kHeaderSize, std::uint8_t{0});
      const char title[] = "BENCHGAME";
      std::copy_n(title, 9, block.begin());
      for (int i = 0; i < 4; ++i) {
        block[header::kUsedSize + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(usedSize >> (8 * i));
      }
      const std::uint16_t crc = Crc16(block.data(), header::kHeaderCrc);
      block[header::kHeaderCrc] = static_cast<std::uint8_t>(crc);
      block[header::kHeaderCrc + 1] = static_cast<std::uint8_t>(crc >> 8U);
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
  }
  // The stream's buffered bytes have to reach the file before truncate extends it to its full
  // size.
  out.close();
  if (sparseTail) {
    ::truncate(path.c_str(), static_cast<off_t>(fileSize));
  }
}

// Only whole 1 MiB blocks are written, so `size` should be a multiple of 1 MiB; other sizes are
// rounded up.
void WritePackableImage(const std::string& path, std::uint32_t used, std::uint32_t size, std::uint32_t seed) {
  constexpr std::uint32_t kBlock = 1U << 20U;
  std::vector<std::uint8_t> block(kBlock);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The state runs on from block to block, so the noise does not start over at each MiB.
  std::uint32_t noise = seed;
  for (std::uint32_t at = 0; at < size; at += kBlock) {
    for (std::uint32_t i = 0; i < kBlock; ++i) {
      const std::uint32_t offset = at + i;
      if (offset >= used) {
        block[i] = 0xFF;
      } else if ((offset / 4096) % 2 == 0) {
        noise = noise * 1664525U + 1013904223U;
        // The top byte is taken because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        block[i] = static_cast<std::uint8_t>(noise >> 24U);
      } else {
        // The text has 25 characters, so the index 0 to 24 never reaches its terminating null.
        block[i] = static_cast<std::uint8_t>("LDR r0, [r1, #4]; BX lr; "[offset % 25]);
      }
    }
    if (at == 0) {
      std::fill_n(block.begin(), kHeaderSize, std::uint8_t{0});
      std::copy_n("BENCHGAME", 9, block.begin());
      for (int i = 0; i < 4; ++i) {
        // Little-endian: 64 MiB used is 0x04000000 and is stored as 00 00 00 04.
        block[header::kUsedSize + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(used >> (8 * i));
      }
      // A valid header checksum: only a real ROM is cut.
      const std::uint16_t crc = Crc16(block.data(), header::kHeaderCrc);
      block[header::kHeaderCrc] = static_cast<std::uint8_t>(crc);
      block[header::kHeaderCrc + 1] = static_cast<std::uint8_t>(crc >> 8U);
    }
    out.write(reinterpret_cast<const char*>(block.data()), kBlock);
  }
}

std::string SevenZipTool() {
  // Listing the formats needs no archive, and a missing command ends with 127, so the loop moves
  // on to the next name.
  for (const char* name : {"7z", "7zz"}) {
    if (RunProcess({name, "i"}).exitCode == 0) {
      return name;
    }
  }
  return {};
}

// Sorts its own copy, so the caller keeps the order of the rounds. An even count gives the upper
// middle value (1, 2, 3, 4 gives 3), and an empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string BatchExecutable() {
  return KELVRA_BATCH_EXE;
}

std::vector<std::string> PackedImages(const std::string& tool, const std::string& folder, const char* type,
                                      const char* extension, int count, std::uint32_t used, std::uint32_t size,
                                      const std::function<void(const std::string& image, int i)>& prepare) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  std::vector<std::string> archives;
  for (int i = 0; i < count; ++i) {
    // The image is written beside `folder`, not in it, so the folder ends up holding archives
    // only.
    const std::string image = (fs::path(folder).parent_path() / ("Game" + std::to_string(i) + ".nds")).string();
    WritePackableImage(image, used, size, 0x12345678U + static_cast<std::uint32_t>(i));
    if (prepare) {
      prepare(image, i);
    }
    const std::string archive = (fs::path(folder) / ("Game" + std::to_string(i) + extension)).string();
    RunProcess({tool, "a", std::string("-t") + type, "-mx5", archive, image});
    // Each image goes before the next is written, which keeps one unpacked image on disk at a
    // time.
    fs::remove(image);
    archives.push_back(archive);
  }
  return archives;
}

void RemoveImages(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".nds") {
      std::filesystem::remove(entry.path());
    }
  }
}

}  // namespace kelvra::bench
