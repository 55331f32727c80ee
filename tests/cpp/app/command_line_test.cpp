// The command line a user reads: --help and --version answer without starting anything,
// and the man page (as the build writes it) describes the same options and environment as --help.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "core/version.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using testing_support::TempDir;

struct Output {
  int status;
  std::string out;
};

Output run_program(const std::string& args) {
  const std::string cmd = std::string(CANDLEWICK_EXE) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  return Output{WEXITSTATUS(::pclose(p)), out};
}

// The options (--name) and environment settings (CANDLEWICK_NAME, XDG_…) named in a text.
std::set<std::string> names_in(const std::string& text) {
  static const std::regex name(R"((--[a-z][a-z-]*[a-z])|\b((?:CANDLEWICK|XDG)_[A-Z_]*[A-Z]))");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

// A data folder that cannot be made: --help and --version must not get as far as start-up.
std::string unusable_data_dir(TempDir& tmp) {
  testing_support::write_file(tmp / "plain-file", "x");
  return "--data-dir " + (tmp / "plain-file" / "data").string();
}

TEST(CommandLine, HelpAndVersionAnswerBeforeStartUp) {
  TempDir tmp;
  const std::string data = unusable_data_dir(tmp);
  struct Case {
    std::string args;
    std::string starts_with;
  };
  for (const Case& c : {Case{"--help", "Usage: candlewick [OPTION]..."},
                        Case{"-h", "Usage: candlewick [OPTION]..."},
                        Case{data + " --help", "Usage: candlewick [OPTION]..."},
                        Case{"--serve 8080 --help", "Usage: candlewick [OPTION]..."},
                        Case{"--version", std::string("candlewick ") + core::kVersion + "\n"},
                        Case{data + " --version", std::string("candlewick ") + core::kVersion + "\n"}}) {
    const Output r = run_program(c.args);
    EXPECT_EQ(r.status, 0) << c.args << "\n" << r.out;
    EXPECT_TRUE(r.out.starts_with(c.starts_with)) << c.args << "\n" << r.out;
  }
  // After "call" the words are the command's own.
  const Output call = run_program(data + " call get_app_version --help");
  EXPECT_EQ(call.status, 1) << call.out;
}

TEST(CommandLine, AWrongArgumentPointsAtHelpWithoutStartingUp) {
  TempDir tmp;
  const Output r = run_program(unusable_data_dir(tmp) + " --no-such-flag");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out, "unknown argument: --no-such-flag (candlewick --help lists the options)\n");
}

TEST(CommandLine, HelpNamesEveryOptionAndSettingTheManPageDoes) {
  const Output help = run_program("--help");
  ASSERT_EQ(help.status, 0) << help.out;
  const std::set<std::string> in_help = names_in(help.out);
  for (const char* name : {"--data-dir", "--resource-dir", "--bible-catalog-url", "--bible-files-url",
                           "--update-host", "--ca-file", "--serve", "--displays", "--help", "--version",
                           "CANDLEWICK_DATA_DIR", "CANDLEWICK_RESOURCE_DIR", "CANDLEWICK_BIBLE_CATALOG_URL",
                           "CANDLEWICK_BIBLE_FILES_URL", "CANDLEWICK_UPDATE_HOST", "CANDLEWICK_CA_FILE",
                           "XDG_DATA_HOME"})
    EXPECT_TRUE(in_help.count(name)) << name << " is missing from --help:\n" << help.out;
  EXPECT_NE(help.out.find(" call COMMAND"), std::string::npos) << help.out;

  // roff writes a hyphen as \- ; read as plain text, the page must name the same set.
  std::string page = testing_support::read_file(fs::path(CANDLEWICK_BINARY_DIR) / "packaging" / "candlewick.1");
  ASSERT_FALSE(page.empty());
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  EXPECT_EQ(names_in(page), in_help);
}

}  // namespace
