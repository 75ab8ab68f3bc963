/*
 * Builds small RAR archives in a temporary folder, gives them volume-style names and checks which
 * files the library joins into one set. The path of the first file goes into RarVolumesOf, whose
 * result is compared by bare name and in order, while ReadRarVolumeFlags shows what one header
 * says about itself. The parameterized test runs for RAR 4 and RAR 5 under both naming styles, so
 * a rule that holds for just one pairing shows up. The plain test at the end covers input without
 * flags and ordinary single archives.
 */
#include "archive/rar_volumes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/path_names.h"

// A volume set is what the archives' own headers say, never what their names suggest.

namespace kelvra {
namespace {

using test::RarVersion;
using Bytes = std::vector<std::uint8_t>;

// The size decides how many volumes come out: 3000 bytes cut at 1100 need three, while 10 bytes
// make a tiny archive of their own.
test::RarSpec SpecOf(std::size_t size) {
  test::RarSpec spec;
  test::RarEntry entry;
  entry.name = "rom.nds";
  entry.data = Bytes(size, 0x5A);
  spec.entries.push_back(entry);
  return spec;
}

// "NAME.rar", "NAME.r00", … or "NAME.part1.rar", …: the name of the volume at `index`.
std::string VolumeName(bool partNaming, std::size_t index) {
  // The index counts from 0 but part names count from 1: index 2 is "game.part3.rar", or
  // "game.r01" in the old style, where index 0 has no number. One digit follows "r0", so old names
  // are well formed up to index 10.
  if (partNaming) {
    return "game.part" + std::to_string(index + 1) + ".rar";
  }
  return index == 0 ? "game.rar" : "game.r0" + std::to_string(index - 1);
}

std::vector<std::string> NamesOf(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) {
    names.push_back(FileNameOf(path));
  }
  return names;
}

struct Case {
  RarVersion version;
  bool partNaming;
};

class RarVolumesTest : public ::testing::TestWithParam<Case> {};

TEST_P(RarVolumesTest, ASetIsFoundFromItsHeadersAndAnUnrelatedNeighbourIsNot) {
  const Case c = GetParam();
  const auto volumes = test::BuildRarVolumes(c.version, SpecOf(3000), 1100);
  // Fatal on a mismatch, because the blocks below index into the volumes and names.
  ASSERT_EQ(volumes.size(), 3U);
  {
    SCOPED_TRACE("a real set");
    test::TempDir dir;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      names.push_back(VolumeName(c.partNaming, i));
      test::WriteBytes(dir / names.back(), volumes[i]);
    }
    // The whole list is compared, so the set must include the starting file and keep volume order.
    EXPECT_EQ(NamesOf(RarVolumesOf(dir / names[0])), names);
    const auto first = ReadRarVolumeFlags(dir / names[0]);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->volume && first->first);
    const auto second = ReadRarVolumeFlags(dir / names[1]);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->volume && !second->first);
  }
  {
    SCOPED_TRACE("a single-volume archive beside files named like its later volumes");
    test::TempDir dir;
    // This header does not mark a volume, so neither neighbour may join, although the third file
    // is a valid RAR.
    test::WriteBytes(dir / VolumeName(c.partNaming, 0), test::BuildRar(c.version, SpecOf(3000)));
    test::WriteText(dir / VolumeName(c.partNaming, 1), "someone's notes");
    test::WriteBytes(dir / VolumeName(c.partNaming, 2), test::BuildRar(c.version, SpecOf(10)));
    EXPECT_EQ(NamesOf(RarVolumesOf(dir / VolumeName(c.partNaming, 0))),
              std::vector<std::string>{VolumeName(c.partNaming, 0)});
  }
  {
    SCOPED_TRACE("a first volume beside volumes of other sets: a first volume, one in the wrong place");
    test::TempDir dir;
    test::WriteBytes(dir / VolumeName(c.partNaming, 0), volumes[0]);
    // The second name holds another first volume, which cannot continue a set. The third holds a
    // genuine later volume, one place too far along.
    test::WriteBytes(dir / VolumeName(c.partNaming, 1), volumes[0]);
    test::WriteBytes(dir / VolumeName(c.partNaming, 2), volumes[1]);
    const std::vector<std::string> found = NamesOf(RarVolumesOf(dir / VolumeName(c.partNaming, 0)));
    if (c.version == RarVersion::Rar5) {
      // The header numbers its volume: the second volume under the third's name is not one.
      EXPECT_EQ(found, std::vector<std::string>{VolumeName(c.partNaming, 0)});
    } else {
      // For RAR 4 the later volume is accepted in the wrong place, and the misfit at the second
      // name does not end the search.
      EXPECT_EQ(found, (std::vector<std::string>{VolumeName(c.partNaming, 0), VolumeName(c.partNaming, 2)}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RarVolumesTest,
                         ::testing::Values(Case{RarVersion::Rar4, true}, Case{RarVersion::Rar4, false},
                                           Case{RarVersion::Rar5, true}, Case{RarVersion::Rar5, false}),
                         [](const auto& param) {
                           // GoogleTest needs unique suffixes of plain letters and digits, such as
                           // "Rar4PartNames".
                           return std::string(param.param.version == RarVersion::Rar4 ? "Rar4" : "Rar5") +
                                  (param.param.partNaming ? "PartNames" : "OldNames");
                         });

TEST(RarVolumeFlagsTest, WhatIsNoReadableRarHasNoFlags) {
  test::TempDir dir;
  test::WriteText(dir / "notes.rar", "Rar! but not really");
  // A complete RAR 5 signature with one byte after it, so matching the signature alone is not
  // enough to get flags.
  test::WriteBytes(dir / "short.rar", Bytes{'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00, 0x01});
  EXPECT_FALSE(ReadRarVolumeFlags(dir / "notes.rar").has_value());
  EXPECT_FALSE(ReadRarVolumeFlags(dir / "short.rar").has_value());
  EXPECT_FALSE(ReadRarVolumeFlags(dir / "missing.rar").has_value());
  for (const RarVersion version : {RarVersion::Rar4, RarVersion::Rar5}) {
    test::WriteBytes(dir / "single.rar", test::BuildRar(version, SpecOf(10)));
    const auto single = ReadRarVolumeFlags(dir / "single.rar");
    ASSERT_TRUE(single.has_value());
    // An ordinary archive has flags that say it is no volume, unlike the unreadable files above,
    // which have none at all.
    EXPECT_FALSE(single->volume);
  }
}

}  // namespace
}  // namespace kelvra
