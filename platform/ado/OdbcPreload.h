// Loading a data source's ODBC driver ahead of its connection, on a thread of its own, so that the
// dynamic loading of the driver and of its client libraries overlaps the program's start-up. The real
// connection loads what it needs in any case: a driver not found here costs nothing.
#pragma once

#include <thread>

#include "platform/rtl/Types.h"

// The driver library the ODBC configuration names for a data source: the user's definition (ODBCINI,
// else ~/.odbc.ini) before the system's (odbc.ini in ODBCSYSINI, else /etc), the driver's name looked
// up in odbcinst.ini there. A name without a folder is given in the driver manager's driver folder, as
// it loads it. Empty when the data source or its driver is not defined.
String OdbcDriverLibrary(const String& dataSource);

class TOdbcDriverPreload {
 public:
  explicit TOdbcDriverPreload(const String& dataSource);
  // Waits for the loading: the program does not end while the loader is busy on its behalf.
  ~TOdbcDriverPreload();
  TOdbcDriverPreload(const TOdbcDriverPreload&) = delete;
  TOdbcDriverPreload& operator=(const TOdbcDriverPreload&) = delete;

 private:
  std::thread thread_;
};
