/*
 * Makes repeatable test data, turns a raised error into its message and runs the 7z tool through
 * the shell, reading all its output before asking for the exit status.
 */
#include "archive/archive_test_util.h"

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <exception>

namespace kelvra::test {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> data(size);
  std::uint32_t x = seed * 2654435761U + 1;
  for (auto& b : data) {
    x = x * 1103515245U + 12345U;
    // Takes the higher bits, as the lowest bits of such a generator repeat after a few steps.
    b = static_cast<std::uint8_t>(x >> 16U);
  }
  return data;
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

int Run7z(const std::vector<std::string>& args, std::string* output) {
  std::string command = KELVRA_7Z_TOOL;
  for (const std::string& arg : args) {
    std::string quoted = "'";
    for (char c : arg) {
      // A quote cannot be escaped inside single quotes, so it closes them, adds \' and opens them
      // again: it's becomes 'it'\''s'.
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    command += " " + quoted + "'";
  }
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  std::array<char, 4096> buffer{};
  std::string text;
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    text += buffer.data();
  }
  const int status = ::pclose(pipe);
  if (output != nullptr) {
    *output = text;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvra::test
