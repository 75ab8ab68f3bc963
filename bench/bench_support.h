#pragma once
// Small helpers for the benchmark drivers: fixtures, child processes, timing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvra::bench {

struct ProcessResult {
  int exitCode = -1;
  double seconds = 0;
  long maxRssKiB = 0;  // peak resident memory of the child
};

// Runs argv[0] with the arguments, stdout and stderr to /dev/null (or to `outPath`).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null");

// A ROM image of `fileSize` bytes whose first `usedSize` bytes are data and the rest 0xFF fill.
// `sparseTail` leaves the tail as a hole (cheap for many large images; reads still see zeros).
void WriteRomImage(const std::string& path, std::uint32_t usedSize, std::uint64_t fileSize, bool sparseTail = false);

// An image of `size` bytes whose first `used` bytes pack to about half, as real game data does
// (4 KiB of noise, then 4 KiB of repeating code-like bytes); the rest is 0xFF fill.
void WritePackableImage(const std::string& path, std::uint32_t used, std::uint32_t size,
                        std::uint32_t seed = 0x12345678);

// `count` packable images (each its own noise) packed by the 7z `tool` at -mx5 as
// Game<i><extension> (archive type `type`) in `folder`; `prepare` may change image `i` before it
// is packed. The archives' paths.
std::vector<std::string> PackedImages(const std::string& tool, const std::string& folder, const char* type,
                                      const char* extension, int count, std::uint32_t used, std::uint32_t size,
                                      const std::function<void(const std::string& image, int i)>& prepare = {});

// Removes the .nds images a run left in `folder`; the archives stay.
void RemoveImages(const std::string& folder);

// The 7z tool's command ("7z" or Debian's "7zz"); empty when neither runs.
std::string SevenZipTool();

double Median(std::vector<double> values);

// The kelvra-batch next to this benchmark's binary directory.
std::string BatchExecutable();

}  // namespace kelvra::bench
