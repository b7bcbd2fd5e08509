// What the Debian package holds, and what Debian's own tools say of it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>

#include "package_files.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "support/gbk_text.h"
#include "support/temp_dir.h"

using namespace package_testing;

namespace {

const Text kDesktopEntry = "usr/share/applications/io.vantrelo.Vantrelo.desktop";
const Text kMetainfo = "usr/share/metainfo/io.vantrelo.Vantrelo.metainfo.xml";

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = PackagePath();
    ASSERT_FALSE(package_.empty()) << "no package in " << VANTRELO_PACKAGE_DIR;
    root_ = dir_ / "root/";
    ASSERT_TRUE(UnpackPackage(root_));
  }
  CommandResult Run(const Text& program, const Text& argumentsBefore, const Text& file) {
    return RunCommand(program + " " + argumentsBefore + QuoteCommandLineArgument(file));
  }

  TempDir dir_;
  Text package_;
  Text root_;
};

TEST_F(PackageTest, HoldsTheProgramItsMenuEntryIconAndMetadata) {
  EXPECT_EQ(FilesUnder(root_), (std::vector<Text>{
                                   "usr/bin/vantrelo",
                                   kDesktopEntry,
                                   "usr/share/doc/vantrelo/changelog.gz",
                                   "usr/share/doc/vantrelo/copyright",
                                   "usr/share/icons/hicolor/scalable/apps/io.vantrelo.Vantrelo.svg",
                                   "usr/share/man/man1/vantrelo.1.gz",
                                   kMetainfo,
                               }));
  struct stat status;
  ASSERT_EQ(0, ::stat(ToUtf8(root_ + "usr/bin/vantrelo").c_str(), &status));
  EXPECT_EQ(status.st_mode & 07777, 0755u);
  // Stripped: no debugging sections are left.
  const CommandResult sections = Run("readelf", "-S -W ", root_ + "usr/bin/vantrelo");
  ASSERT_EQ(sections.exitCode, 0) << sections.output;
  EXPECT_EQ(sections.output.find(".debug_info"), std::string::npos);

  const CommandResult desktop = Run("desktop-file-validate", "", root_ + kDesktopEntry);
  EXPECT_EQ(desktop.exitCode, 0) << desktop.output;
  EXPECT_EQ(desktop.output.find("error"), std::string::npos) << desktop.output;
  const std::string entry = ReadWholeFile(root_ + kDesktopEntry).value_or("");
  for (const char* line : {"\nExec=vantrelo\n", "\nIcon=io.vantrelo.Vantrelo\n",
                           "\nName=Vantrelo\n", "\nCategories=AudioVideo;Video;Network;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  EXPECT_NE(entry.find("\nName[zh_CN]="), std::string::npos);

  const CommandResult metainfo = Run("appstreamcli", "validate --no-net ", root_ + kMetainfo);
  EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output;

  const std::string icon =
      ReadWholeFile(root_ + "usr/share/icons/hicolor/scalable/apps/io.vantrelo.Vantrelo.svg")
          .value_or("");
  EXPECT_NE(icon.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
}

// The names of the packages in a Depends field ("a (>= 1), b | c").
std::set<std::string> PackageNames(const std::string& depends) {
  std::set<std::string> names;
  std::string item;
  std::istringstream in(depends);
  while (std::getline(in, item, ',')) {
    std::istringstream alternatives(item);
    std::string alternative;
    while (std::getline(alternatives, alternative, '|')) {
      std::istringstream words(alternative);
      std::string name;
      if (words >> name) names.insert(name);
    }
  }
  return names;
}

TEST_F(PackageTest, DependsOnFfmpegAndOnEveryLibraryTheProgramLinks) {
  const CommandResult depends =
      RunCommand("dpkg-deb -f " + QuoteCommandLineArgument(package_) + " Depends");
  ASSERT_EQ(depends.exitCode, 0) << depends.output;
  const std::set<std::string> names = PackageNames(depends.output);
  EXPECT_TRUE(names.count("ffmpeg")) << depends.output;

  const Text program = root_ + "usr/bin/vantrelo";
  const CommandResult dynamic = Run("readelf", "-d -W ", program);
  ASSERT_EQ(dynamic.exitCode, 0) << dynamic.output;
  // Where the loader finds each library on this system.
  const CommandResult loaded = Run("ldd", "", program);
  ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
  std::istringstream lines(dynamic.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const size_t open = line.find('['), close = line.find(']');
    ASSERT_NE(close, std::string::npos) << line;
    const std::string library = line.substr(open + 1, close - open - 1);
    const size_t entry = loaded.output.find("\t" + library + " => /");
    ASSERT_NE(entry, std::string::npos) << library << " is not loaded: " << loaded.output;
    const size_t pathStart = loaded.output.find('/', entry);
    std::string path =
        loaded.output.substr(pathStart, loaded.output.find(' ', pathStart) - pathStart);
    // The library's multiarch folder and name: /lib and /usr/lib are one
    // folder, and the package may name either.
    const size_t folder = path.rfind('/', path.rfind('/') - 1);
    const CommandResult owners =
        RunCommand("dpkg-query -S " + QuoteCommandLineArgument("*" + path.substr(folder)));
    ASSERT_EQ(owners.exitCode, 0) << path << ": " << owners.output;
    // "package[:arch][, package…]: path" per line; one of them must be named.
    bool named = false;
    std::istringstream ownerLines(owners.output);
    std::string ownerLine;
    while (std::getline(ownerLines, ownerLine)) {
      std::istringstream packages(ownerLine.substr(0, ownerLine.find(": ")));
      std::string package;
      while (std::getline(packages, package, ',')) {
        package.erase(0, package.find_first_not_of(' '));
        named = named || names.count(package.substr(0, package.find(':')));
      }
    }
    EXPECT_TRUE(named) << library << " comes with " << owners.output
                       << "which the package does not depend on: " << depends.output;
  }
  // Qt, libcurl and PCRE2 at least.
  for (const char* library : {"libQt6Widgets.so.6", "libcurl.so.4", "libpcre2-8.so.0"})
    EXPECT_NE(dynamic.output.find(library), std::string::npos) << library;
}

TEST_F(PackageTest, LintianFindsNoError) {
  const CommandResult lintian = Run("lintian", "--fail-on error --tag-display-limit 0 ", package_);
  EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
  // Its warnings and notes are for the reader of the log.
  std::cout << lintian.output;
}

}  // namespace
