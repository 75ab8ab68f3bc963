/*
 * Checks content hashing, DAT lookup and DAT parsing with generated ROMs and small DAT texts. A
 * ROM's bytes are hashed once and the hash is then extended by a run of fill bytes, which is how a
 * trimmed dump can match an entry of the full size. The match cases build the DAT from the same
 * ROMs they later cut, so each expected status follows from the fill, the cut and one changed
 * byte. Broken DAT texts must raise an error that names the fault and the source.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dat/dat_match.h"
#include "support/dat_builder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using Bytes = std::vector<std::uint8_t>;

ContentHash HashOf(const Bytes& bytes) {
  ContentHash hash;
  hash.Update(bytes);
  return hash;
}

TEST(ContentHash, HashesWithFillEqualThoseOfThePaddedBytes) {
  const Bytes head = {'N', 'D', 'S', 0x00, 0xFF, 0x7E};
  for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
    for (const std::int64_t count : {0, 1, 2, 3, 1000, 65537, (1 << 20) + 5}) {
      SCOPED_TRACE(std::to_string(fill) + " x " + std::to_string(count));
      Bytes padded = head;
      padded.resize(head.size() + static_cast<std::size_t>(count), fill);
      // Only the head is hashed; the fill is given as a byte and a count. One hash object answers
      // both the CRC and the SHA-1 question, so asking for one must not disturb the other.
      const ContentHash hash = HashOf(head);
      EXPECT_EQ(Crc32Text(hash.Crc32WithFill(fill, count)), test::Crc32Hex(padded));
      const Sha1Digest sha1 = hash.Sha1WithFill(fill, count);
      EXPECT_EQ(HexText(sha1.data(), sha1.size()), test::Sha1Hex(padded));
      EXPECT_EQ(Crc32Text(Crc32OfFill(fill, count)), test::Crc32Hex(Bytes(static_cast<std::size_t>(count), fill)));
    }
  }
}

struct MatchCase {
  const char* name;
  Bytes content;
  bool found;
  DatStatus status;
  std::uint8_t fill;
  const char* game;
};

// Builds a ROM of 0x8000 bytes with 0x1000 used, changes one byte at 0x200 and cuts the result.
// 0x200 lies in the used part, so the change survives a cut to 0x1000; a tweak of 0 changes
// nothing.
Bytes Rom(std::uint8_t fill, std::size_t cut, std::uint8_t tweak = 0) {
  test::RomSpec spec;
  spec.fill = fill;
  spec.usedSize = 0x1000;
  spec.iconOffset = 0;
  spec.fileSize = 0x8000;
  Bytes bytes = test::BuildRom(spec);
  bytes[0x200] ^= tweak;
  bytes.resize(cut);
  return bytes;
}

TEST(MatchInDat, GoodTrimmedGoodDifferentAndUnknown) {
  const std::string dat =
      test::BuildDat({{"Space Game (Europe)", "Space Game (Europe).nds", Rom(0xFF, 0x8000), "NTR-AXYE-EUR"},
                      {"Zero Game", "Zero Game.nds", Rom(0x00, 0x8000, 0x40), ""},
                      {"Half Game", "Half Game.nds", Rom(0xFF, 0x4000, 0x22), ""}});
  const DatFile file = DatFile::Parse(dat, "test.dat");
  EXPECT_EQ(file.Roms().size(), 3U);
  // Three ROMs give two sizes, each listed once and in ascending order.
  EXPECT_EQ(file.Sizes(), (std::vector<std::int64_t>{0x4000, 0x8000}));
  // The content cut to 0x1800 lacks 0x2800 bytes of the 0x4000 that Half Game has. The one cut to
  // 0x1010 ends in 16 zero bytes, so 0xFF padding cannot restore Space Game, and only the game
  // code finds that entry.
  const MatchCase cases[] = {
      {"AsIs", Rom(0xFF, 0x8000), true, DatStatus::Good, 0xFF, "Space Game (Europe)"},
      {"TrimmedFF", Rom(0xFF, 0x1000), true, DatStatus::TrimmedGood, 0xFF, "Space Game (Europe)"},
      {"Trimmed00", Rom(0x00, 0x1000, 0x40), true, DatStatus::TrimmedGood, 0x00, "Zero Game"},
      {"TrimmedToTheSmallerSize", Rom(0xFF, 0x1800, 0x22), true, DatStatus::TrimmedGood, 0xFF, "Half Game"},
      {"OneByteOff", Rom(0xFF, 0x1000, 0x01), true, DatStatus::Different, 0xFF, "Space Game (Europe)"},
      {"PartlyPaddedWithTheOtherFill", Rom(0x00, 0x1010), true, DatStatus::Different, 0xFF, "Space Game (Europe)"},
      {"Unknown", Rom(0xFF, 0x1000, 0x99), false, DatStatus::Good, 0xFF, ""},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The game code "AXYE" finds the serial only in the first entry; a 0x40 tweak keeps the
    // zero-filled game apart from it.
    const std::string code = std::string(c.name) == "Unknown" ? "ZZZZ" : "AXYE";
    const auto match = MatchInDat(file, HashOf(c.content), code);
    // Stops the test on a mismatch, so an empty match is not dereferenced below.
    ASSERT_EQ(match.has_value(), c.found);
    if (!c.found) {
      continue;
    }
    EXPECT_EQ(match->status, c.status);
    EXPECT_EQ(match->rom->game, c.game);
    // The fill tells which byte restores the full size, so it is compared for trimmed matches
    // only.
    if (c.status == DatStatus::TrimmedGood) {
      EXPECT_EQ(match->fill, c.fill);
    }
  }
}

TEST(DatFile, MalformedDatsRaiseAClearError) {
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad cases[] = {
      {"<datafile><game name=\"a\"><rom name=\"a\" size=\"1\"", "is not valid XML"},
      {"<datafile>\n<game>\n</datafile>", "is not valid XML: Start-end tags mismatch at line 3"},
      {"<mame><game/></mame>", "root element is <mame>, not <datafile>"},
      {"<datafile><game name=\"G\"><rom name=\"r\" size=\"x\" crc=\"00000000\"/></game></datafile>",
       "rom \"r\" of game \"G\" has no valid size"},
      {"<datafile><game name=\"G\"><rom name=\"r\" size=\"4\" crc=\"12\"/></game></datafile>",
       "rom \"r\" of game \"G\" has no valid crc"},
      {"<datafile><game name=\"G\"><rom name=\"r\" size=\"4\" crc=\"12345678\" sha1=\"abc\"/></game></datafile>",
       "has an invalid sha1"},
  };
  for (const Bad& c : cases) {
    try {
      (void)DatFile::Parse(c.text, "bad.dat");
      ADD_FAILURE() << c.text;
    } catch (const DatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.dat"), std::string::npos) << e.what();
    }
  }
  test::TempDir dir;
  EXPECT_THROW((void)DatFile::Load(dir / "missing.dat"), DatError);
}

}  // namespace
}  // namespace kelvra
