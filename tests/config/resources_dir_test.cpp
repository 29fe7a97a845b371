#include "unitys/resources_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ResourcesDir, IsTheFolderBesideTheExecutable) {
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(unitys::resources_dir(), exe.parent_path() / "resources");
  // Only the path is built; the folder need not exist.
  EXPECT_EQ(unitys::resources_dir().filename(), "resources");
}

}  // namespace
