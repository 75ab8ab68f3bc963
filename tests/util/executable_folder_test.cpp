#include "util/executable_folder.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra {
namespace {

// The folder holds this very test program.
TEST(ExecutableFolder, HoldsTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(FolderCanBeOpened(folder));
  EXPECT_TRUE(test::Exists(JoinPath(folder, "util_tests")));
  EXPECT_FALSE(IsFolder(JoinPath(folder, "util_tests")));
}

}  // namespace
}  // namespace kelvra
