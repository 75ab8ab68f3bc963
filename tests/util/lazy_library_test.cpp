#include "util/lazy_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace kelvra {
namespace {

// zlib stands in for the bound libraries: the test program links it, so what the forwarders
// return can be checked against the real functions.
LazyLibrary& Zlib() {
  static LazyLibrary library("libz.so.1");
  return library;
}

// Forwarders of the binding files' kind, named as zlib's own functions but kept apart from them.
// NOLINTBEGIN(readability-identifier-naming): zlib's names
namespace forwarded {
uLong compressBound(uLong sourceLen);
const char* zlibVersion();
int uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen);

KELVRA_LAZY_FUNCTION(Zlib(), compressBound, (uLong sourceLen), (sourceLen))
KELVRA_LAZY_FUNCTION(Zlib(), zlibVersion, (), ())
// As in the binding files: clang-format reads `(Bytef* dest` as a multiplication.
// clang-format off
KELVRA_LAZY_FUNCTION(Zlib(), uncompress, (Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen),
                     (dest, destLen, source, sourceLen))
// clang-format on
}  // namespace forwarded
// NOLINTEND(readability-identifier-naming)

TEST(LazyLibraryTest, ForwardersCallTheLibrarysOwnFunctionsWithEveryArgument) {
  // The same string, not an equal one: the call reached the library the program links.
  EXPECT_EQ(forwarded::zlibVersion(), ::zlibVersion());
  EXPECT_EQ(forwarded::compressBound(100000), ::compressBound(100000));
  EXPECT_EQ(KELVRA_LAZY_BIND(Zlib(), zlibVersion)(), ::zlibVersion());

  const std::string text(1000, 'k');
  Bytef packed[200];
  uLongf packedSize = sizeof packed;
  ASSERT_EQ(::compress(packed, &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  std::string unpacked(text.size() + 10, '\0');
  uLongf unpackedSize = unpacked.size();
  EXPECT_EQ(forwarded::uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &unpackedSize, packed, packedSize), Z_OK);
  unpacked.resize(unpackedSize);
  EXPECT_EQ(unpacked, text);
}

std::string Failure(LazyLibrary& library, const char* symbol) {
  try {
    library.Symbol(symbol);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST(LazyLibraryTest, ALibraryOrFunctionThatCannotBeLoadedIsNamedOnEveryCall) {
  LazyLibrary missing("libkelvra-missing.so.7");
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const std::string failure = Failure(missing, "compressBound");
    EXPECT_EQ(failure.rfind("Cannot load libkelvra-missing.so.7: ", 0), 0U) << failure;
    EXPECT_NE(failure.find("libkelvra-missing.so.7: cannot open shared object file"), std::string::npos) << failure;
  }
  EXPECT_EQ(Failure(Zlib(), "kelvra_missing"), "Cannot find kelvra_missing in libz.so.1");
  EXPECT_EQ(Failure(Zlib(), "compressBound"), "no failure");
}

}  // namespace
}  // namespace kelvra
