// The driver library looked up for a data source before its connection: user definitions before
// system ones, driver names through odbcinst.ini, and nothing at all for what is not defined.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ado/OdbcPreload.h"
#include "platform/rtl/Utf.h"

namespace {

// Looks data sources up in configuration files the fixture writes itself. Before a test runs,
// three ini files are written to a fresh temporary directory and the ODBC environment variables
// are pointed there; afterwards the saved environment is put back and the directory removed. The
// tests compare the library path found for a source with the definitions written, rewrite one file
// midway, and build preload objects for sources that have nothing to load.
class OdbcDriverLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kiv_odbc_preload_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : {"ODBCINI", "ODBCSYSINI", "ODBCINSTINI", "HOME"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("ODBCINI", (dir_ + "/user.ini").c_str(), 1);
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    unsetenv("ODBCINSTINI");
    Write("user.ini",
          "[user_source]\nDriver=PostgreSQL Unicode\n[full_path]\nDriver=/opt/x/libdrv.so\n"
          "[no_such_driver]\nDriver=Nobody\n[both]\nDriver=/user/drv.so\n");
    // The source "both" has a different path in each file, so the answer tells which file won. The
    // driver name is in lower case here, which must still match the section "PostgreSQL Unicode".
    Write("odbc.ini", "[system_source]\nDriver=postgresql unicode\n[both]\nDriver=/system/drv.so\n");
    Write("odbcinst.ini", "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      // A variable that was unset is removed again, since one set to an empty string is not the
      // same to code that reads it.
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    for (const char* file : {"user.ini", "odbc.ini", "odbcinst.ini"}) unlink((dir_ + "/" + file).c_str());
    rmdir(dir_.c_str());
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }

  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(OdbcDriverLookup, FindsTheDriverLibraryOfADataSourceOrNothing) {
  const std::string library = StringToUtf8(OdbcDriverLibrary(u"user_source"));
  // A bare library name is given in the driver manager's driver folder.
  EXPECT_EQ(library.substr(library.rfind('/')), "/psqlodbcw.so");
  // Only the tail is compared, as the folder ahead of it depends on the machine.
  EXPECT_EQ(library.substr(library.size() - std::string("/odbc/psqlodbcw.so").size()), "/odbc/psqlodbcw.so");
  EXPECT_EQ(StringToUtf8(OdbcDriverLibrary(u"system_source")), library);
  EXPECT_EQ(StringToUtf8(OdbcDriverLibrary(u"full_path")), "/opt/x/libdrv.so");
  EXPECT_EQ(StringToUtf8(OdbcDriverLibrary(u"both")), "/user/drv.so");
  for (const Char* missing : {u"no_such_driver", u"undefined", u""})
    EXPECT_TRUE(OdbcDriverLibrary(missing).empty()) << StringToUtf8(missing);
  // The same source is looked up again after this change, so an answer remembered from the first
  // lookup would fail. An absolute path comes back as written.
  Write("odbcinst.ini", "[PostgreSQL Unicode]\nDriver=/lib/abs.so\n");
  EXPECT_EQ(StringToUtf8(OdbcDriverLibrary(u"user_source")), "/lib/abs.so");
}

TEST_F(OdbcDriverLookup, APreloadOfAnUndefinedSourceEndsQuietly) {
  TOdbcDriverPreload undefined(u"undefined");
  // This source is defined, but the fixture creates no file at its path. With no expectations
  // here, the test passes when both objects are made and destroyed without raising.
  TOdbcDriverPreload missingLibrary(u"full_path");
}

}  // namespace
