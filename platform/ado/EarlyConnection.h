// A database connection opened ahead, on a thread of its own, while the program is still starting: the
// connection that would otherwise be made later, in series with everything else, is made meanwhile and
// taken over when it is asked for.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "platform/ado/Odbc.h"
#include "platform/rtl/Types.h"

class TADOConnection;

// Starts connecting on a thread of its own. read runs first, on the caller's thread: it sets ConnectionString
// and ConnectionTimeout of a connection of its own (over their defaults) as the connection that is to
// take this one over will have them; when it raises or leaves the string empty nothing is started.
// The first TADOConnection that connects afterwards takes the connection over when it connects with
// the same string and timeout, waiting for the attempt if it is still under way; a failed attempt is
// then its failure, with the same message and diagnostics, and it does not try again. A connection
// that connects otherwise connects itself, and the early one is no longer offered. One at a time.
class TEarlyConnection {
 public:
  explicit TEarlyConnection(const std::function<void(TADOConnection& settings)>& read);
  // Waits for the attempt and closes the connection that nobody took.
  ~TEarlyConnection();
  TEarlyConnection(const TEarlyConnection&) = delete;
  TEarlyConnection& operator=(const TEarlyConnection&) = delete;

  // Whether a TADOConnection took the attempt (its connection or its failure).
  bool Taken() const;

  // Work for the thread that takes the attempt over, done there while it waits for the attempt still
  // under way rather than later: at most once, and not at all when the attempt has ended by then. What
  // it raises is dropped; the work is one that is done again, where it is needed, when it was not.
  void WhileWaiting(std::function<void()> work);
  // Work run aside on the connection once it is taken over (TOdbcConnection::RunAside): the taking
  // connect returns at once, and the link's next use waits for the work.
  void OnceTaken(std::function<void(TOdbcConnection&)> work);

 private:
  friend bool TakeEarlyConnection(const String&, int, TOdbcConnection&);

  bool taken_ = false;
  String odbcString_;
  int timeout_ = 0;
  std::function<void()> whileWaiting_;
  std::function<void(TOdbcConnection&)> onceTaken_;
  // Empty once taken, and when nothing was started.
  std::future<std::unique_ptr<TOdbcConnection>> attempt_;
};

// For TADOConnection's connect: moves the early connection made with this ODBC connection string and
// timeout into link and answers true; raises the early attempt's failure; answers false when there is
// no early connection, or one made otherwise (which is then no longer offered).
bool TakeEarlyConnection(const String& odbcConnectionString, int loginTimeoutSeconds, TOdbcConnection& link);
