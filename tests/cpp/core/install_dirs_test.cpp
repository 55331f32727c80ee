// Finding the resources and pages from where the executable is: installed, in a build
// folder (at its top or below it), or neither.
#include "core/install_dirs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../temp_dir.h"

namespace {

namespace fs = std::filesystem;

class InstallDirsTest : public ::testing::Test {
 protected:
  void touch(const fs::path& file, const std::string& text = "") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  cw_test::TempDir tmp{"cw-install"};
  fs::path root = tmp.path();
};

TEST_F(InstallDirsTest, InstalledUnderAPrefix) {
  touch(root / "usr/bin/candlewick");
  fs::create_directories(root / "usr/share/candlewick/data");
  EXPECT_EQ(core::find_install_dirs(root / "usr/bin/candlewick"),
            (core::InstallDirs{root / "usr/share/candlewick/data", root / "usr/share/candlewick/ui"}));
}

TEST_F(InstallDirsTest, BuildFoldersNameTheirSourceTree) {
  // The source tree need not contain the build folder.
  const fs::path source = root / "src tree";
  touch(root / "out/CMakeCache.txt", "# comment\nCMAKE_BUILD_TYPE:STRING=Release\nCMAKE_HOME_DIRECTORY:INTERNAL=" +
                                         source.string() + "\nOTHER:INTERNAL=x\n");
  const core::InstallDirs want{source / "data", source / "ui"};
  for (const char* exe : {"out/candlewick", "out/src/shell/test_shell"}) {
    SCOPED_TRACE(exe);
    EXPECT_EQ(core::find_install_dirs(root / exe), want);
  }
}

TEST_F(InstallDirsTest, NeitherInstalledNorBuiltFallsBackToTheWorkingFolder) {
  const struct {
    const char* exe;
    const char* make;  // a folder that must not count as an install
  } cases[] = {
      {"opt/candlewick", nullptr},
      {"usr/bin/candlewick", nullptr},                      // no share/candlewick
      {"usr/libexec/candlewick", "usr/share/candlewick"},   // not in a bin folder
      {"build/candlewick", "build/CMakeCache.txt.old"},     // no cache file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    if (c.make) fs::create_directories(root / c.make);
    EXPECT_EQ(core::find_install_dirs(root / c.exe), (core::InstallDirs{"data", "ui"}));
  }
}

TEST_F(InstallDirsTest, ACacheWithoutTheSourceLineIsNoBuildFolder) {
  touch(root / "b/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Release\n");
  EXPECT_EQ(core::find_install_dirs(root / "b/candlewick"), (core::InstallDirs{"data", "ui"}));
}

}  // namespace
