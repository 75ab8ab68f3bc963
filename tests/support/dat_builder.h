#pragma once
// Logiqx DAT files for tests, with hashes computed here (zlib, OpenSSL) from the bytes given.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvra::test {

struct DatGameSpec {
  std::string game;
  std::string rom;
  std::vector<std::uint8_t> bytes;  // the good dump
  std::string serial;               // empty: no serial attribute
};

std::string Sha1Hex(const std::vector<std::uint8_t>& bytes);
std::string Crc32Hex(const std::vector<std::uint8_t>& bytes);
// A <datafile> with one <game> holding one <rom> for each entry of `games`.
std::string BuildDat(const std::vector<DatGameSpec>& games);

}  // namespace kelvra::test
