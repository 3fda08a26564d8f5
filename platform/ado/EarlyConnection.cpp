// The connection opened ahead on a thread of its own, and its taking over by the first connect.
#include "platform/ado/EarlyConnection.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/ado/ADODB.h"
#include "platform/ado/AdoSql.h"
#include "platform/rtl/Strings.h"

namespace {

std::mutex gMutex;
// Signalled when an early connection's settings are known.
std::condition_variable gKnown;
// The early connection the next connect may take; null once a connect has looked at it.
TEarlyConnection* gOffered = nullptr;

}  // namespace

TEarlyConnection::TEarlyConnection(std::function<void(TADOConnection& settings)> read) {
  std::future<std::unique_ptr<TOdbcConnection>> attempt;
  try {
    attempt = std::async(std::launch::async, [this, read = std::move(read)] { return Connect(read); });
  } catch (const std::system_error&) {  // no thread to spare: the connection connects itself, as it did
    return;
  }
  const std::lock_guard<std::mutex> lock(gMutex);
  attempt_ = std::move(attempt);
  gOffered = this;
}

std::unique_ptr<TOdbcConnection> TEarlyConnection::Connect(const std::function<void(TADOConnection&)>& read) {
  String text;
  int timeout = 0;
  {
    TADOConnection settings(nullptr);
    try {
      read(settings);
      if (!Trim(settings.GetConnectionString()).empty())
        text = OdbcConnectionString(settings.GetConnectionString());
      timeout = settings.GetConnectionTimeout();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the connection that reads the same settings meets it
    }
  }
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    odbcString_ = text;
    timeout_ = timeout;
    known_ = true;
  }
  gKnown.notify_all();
  if (text.empty()) return nullptr;
  auto link = std::make_unique<TOdbcConnection>();
  link->Connect(text, timeout);
  return link;
}

TEarlyConnection::~TEarlyConnection() {
  std::future<std::unique_ptr<TOdbcConnection>> attempt;
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    if (gOffered == this) gOffered = nullptr;
    attempt = std::move(attempt_);
  }
  if (!attempt.valid()) return;
  try {
    attempt.get();  // the connection nobody took closes as it goes
  } catch (...) {   // NOLINT(bugprone-empty-catch): a failed attempt nobody took was needed by no one
  }
}

bool TEarlyConnection::Taken() const {
  const std::lock_guard<std::mutex> lock(gMutex);
  return taken_;
}

bool TakeEarlyConnection(const String& odbcConnectionString, int loginTimeoutSeconds, TOdbcConnection& link) {
  std::future<std::unique_ptr<TOdbcConnection>> attempt;
  {
    std::unique_lock<std::mutex> lock(gMutex);
    TEarlyConnection* offered = gOffered;
    gOffered = nullptr;
    if (!offered) return false;
    gKnown.wait(lock, [offered] { return offered->known_; });
    if (offered->odbcString_.empty() || offered->odbcString_ != odbcConnectionString ||
        offered->timeout_ != loginTimeoutSeconds)
      return false;
    attempt = std::move(offered->attempt_);
    offered->taken_ = true;
  }
  // The attempt's failure is raised here as the connect's own.
  link = std::move(*attempt.get());
  return true;
}
