/*
 * Finds the shared library of a data source's ODBC driver in the ini files and loads it on a
 * background thread. The constructor starts the thread, which resolves the name to a path and
 * passes it to dlopen; the destructor joins it. The lookups signal "not defined" by an empty
 * string, which moves the search to the next source or ends it without loading.
 */
#include "platform/ado/OdbcPreload.h"

#include <dlfcn.h>
#include <sql.h>

#include <cstdlib>

#include "platform/classes/IniFiles.h"
#include "platform/rtl/Utf.h"

namespace {

String Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? Utf8ToString(value) : String();
}

String SystemFolder() {
  const String folder = Environment("ODBCSYSINI");
  return folder.empty() ? String(u"/etc") : folder;
}

String DriverOf(const String& iniPath, const String& dataSource) {
  TMemIniFile ini(iniPath);
  return ini.ReadString(dataSource, u"Driver", u"");
}

// The folder the driver manager gives a driver named without one: "odbc" beside its own library.
String DriverFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SQLAllocHandle), &info) == 0 || !info.dli_fname) return {};
  const String library = Utf8ToString(info.dli_fname);
  const size_t slash = library.rfind(u'/');
  return slash == String::npos ? String() : library.substr(0, slash) + u"/odbc";
}

}  // namespace

String OdbcDriverLibrary(const String& dataSource) {
  if (dataSource.empty()) return {};
  String userIni = Environment("ODBCINI");
  if (userIni.empty() && !Environment("HOME").empty()) userIni = Environment("HOME") + u"/.odbc.ini";
  String driver = userIni.empty() ? String() : DriverOf(userIni, dataSource);
  if (driver.empty()) driver = DriverOf(SystemFolder() + u"/odbc.ini", dataSource);
  if (driver.empty()) return {};
  // A Driver value without a slash is a section name in the installed-drivers file, and the Driver
  // entry found there may again be a bare file name, which then gets the driver folder.
  if (driver.find(u'/') == String::npos) {
    const String installIni = Environment("ODBCINSTINI");
    driver =
        DriverOf(SystemFolder() + u"/" + (installIni.empty() ? String(u"odbcinst.ini") : installIni), driver);
    if (driver.empty()) return {};
  }
  if (driver.find(u'/') != String::npos) return driver;
  const String folder = DriverFolder();
  return folder.empty() ? driver : folder + u"/" + driver;
}

TOdbcDriverPreload::TOdbcDriverPreload(const String& dataSource)
    : thread_([dataSource] {
        // The name is captured by value because the thread can outlive the constructor's argument.
        // An exception leaving a thread's function would end the process.
        try {
          const String library = OdbcDriverLibrary(dataSource);
          // Left loaded: the connection opens the same library and finds it in place.
          if (!library.empty()) dlopen(StringToUtf8(library).c_str(), RTLD_NOW | RTLD_LOCAL);
        } catch (...) {  // an unreadable configuration only leaves the loading to the connection
        }
      }) {}

TOdbcDriverPreload::~TOdbcDriverPreload() { thread_.join(); }
