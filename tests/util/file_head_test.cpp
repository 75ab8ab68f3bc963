/*
 * Compares the head reader with the existence check on plain, linked, special and missing entries,
 * and checks that the bytes read stop at the limit or the end of the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "util/disk_files.h"
#include "util/file_head.h"

namespace kelvra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The head answers DiskFileExists exactly, for every kind of entry.
TEST(ReadFileHead, AgreesWithDiskFileExistsAndReadsWhatAPlainOpenReads) {
  test::TempDir dir;
  const Bytes data{1, 2, 3, 4, 5, 6};
  test::WriteBytes(dir / "file", data);
  test::WriteBytes(dir / "read-only", data);
  test::MakeReadOnly(dir / "read-only");
  test::WriteBytes(dir / "short", {9, 8});
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  // It has no writer, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Bytes four(data.begin(), data.begin() + 4);
  for (const Case& c : {Case{"file", four}, Case{"read-only", four}, Case{"short", {9, 8}}, Case{"link", four},
                        Case{"folder", {}}, Case{"fifo", {}}, Case{"missing", {}}}) {
    SCOPED_TRACE(c.name);
    const FileHead head = ReadFileHead(dir / c.name, 4);
    EXPECT_EQ(head.bytes, c.bytes);
    // Compared with the live answer, since a privileged user may open the read-only file for
    // writing.
    EXPECT_EQ(head.readWrite, DiskFileExists(dir / c.name));
  }
  // Guards against both functions agreeing on false for everything.
  EXPECT_TRUE(ReadFileHead(dir / "file", 4).readWrite);
}

}  // namespace
}  // namespace kelvra
