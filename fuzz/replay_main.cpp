// Replays saved inputs through a fuzz target without libFuzzer, so the debug and sanitizer
// builds check every corpus input on each test run. The arguments are files or folders (read
// recursively); an input fails the run only by crashing or by a sanitizer's report.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files an argument names, in a stable order; none when it names nothing readable.
std::vector<fs::path> InputsOf(const fs::path& argument) {
  std::vector<fs::path> inputs;
  std::error_code error;
  if (fs::is_directory(argument, error)) {
    for (const auto& entry : fs::recursive_directory_iterator(argument, error)) {
      if (entry.is_regular_file()) {
        inputs.push_back(entry.path());
      }
    }
    std::sort(inputs.begin(), inputs.end());
  } else if (fs::is_regular_file(argument, error)) {
    inputs.push_back(argument);
  }
  return inputs;
}

bool Replay(const fs::path& input) {
  std::error_code error;
  const auto size = static_cast<std::size_t>(fs::file_size(input, error));
  std::ifstream in(input, std::ios::binary);
  if (error || !in) {
    return false;
  }
  // A buffer of exactly the input's size, as libFuzzer passes, so a read past its end is caught.
  const auto data = std::make_unique<std::uint8_t[]>(size);
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) {
    return false;
  }
  LLVMFuzzerTestOneInput(data.get(), size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus folder or input file>...\n", argv[0]);
    return 2;
  }
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::vector<fs::path> inputs = InputsOf(argv[i]);
    // An empty or missing corpus would pass without checking anything.
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], argv[i]);
      return 2;
    }
    for (const auto& input : inputs) {
      // Flushed first: after a crash, the last line names the input that caused it.
      std::printf("Running: %s\n", input.c_str());
      std::fflush(stdout);
      if (!Replay(input)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
        return 2;
      }
      ++count;
    }
  }
  std::printf("Executed %zu inputs\n", count);
  return 0;
}
