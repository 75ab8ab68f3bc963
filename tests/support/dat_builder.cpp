/*
 * Writes DAT text whose size, CRC and SHA-1 are computed from each game's bytes, so an entry
 * matches exactly the ROM it was given.
 */
#include "support/dat_builder.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace kelvra::test {

std::string Sha1Hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest's length comes from OpenSSL: 20 bytes for SHA-1, so 40 hex digits.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 failed");
  }
  std::string text;
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    text += hex;
  }
  return text;
}

std::string Crc32Hex(const std::vector<std::uint8_t>& bytes) {
  const auto crc = static_cast<unsigned long>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  char hex[9];
  // Leading zeros are kept, so the text always has eight digits; empty input gives "00000000".
  std::snprintf(hex, sizeof hex, "%08lx", crc);
  return hex;
}

std::string BuildDat(const std::vector<DatGameSpec>& games) {
  std::string xml = "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Test</name></header>\n";
  for (const DatGameSpec& g : games) {
    // Names go in unescaped, so they must not contain quotes, "&" or "<".
    xml += "<game name=\"" + g.game + "\"><description>" + g.game + "</description><rom name=\"" + g.rom +
           "\" size=\"" + std::to_string(g.bytes.size()) + "\" crc=\"" + Crc32Hex(g.bytes) + "\" sha1=\"" +
           Sha1Hex(g.bytes) + "\"" + (g.serial.empty() ? "" : " serial=\"" + g.serial + "\"") + "/></game>\n";
  }
  return xml + "</datafile>\n";
}

}  // namespace kelvra::test
