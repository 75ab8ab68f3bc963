#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvra::test {

// Deterministic bytes that do not compress much.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed);

// The message of the error `action` raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& action);

// Runs the 7z tool with these arguments (quoted for the shell); its exit status.
int Run7z(const std::vector<std::string>& args, std::string* output = nullptr);

}  // namespace kelvra::test
