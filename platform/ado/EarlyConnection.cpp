// The connection opened ahead on a thread of its own, and its taking over by the first connect.
#include "platform/ado/EarlyConnection.h"

#include <chrono>
#include <mutex>
#include <system_error>

#include "platform/ado/ADODB.h"
#include "platform/ado/AdoSql.h"
#include "platform/rtl/Strings.h"

namespace {

std::mutex gMutex;
// The early connection the next connect may take; null once a connect has looked at it.
TEarlyConnection* gOffered = nullptr;

}  // namespace

TEarlyConnection::TEarlyConnection(const std::function<void(TADOConnection& settings)>& read) {
  // The settings are read here, on the caller's thread: reading them touches the program's shared
  // resources and classes, which the thread must not race with.
  {
    TADOConnection settings(nullptr);
    try {
      read(settings);
      if (!Trim(settings.GetConnectionString()).empty())
        odbcString_ = OdbcConnectionString(settings.GetConnectionString());
      timeout_ = settings.GetConnectionTimeout();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the connection that reads the same settings meets it
      odbcString_.clear();
    }
  }
  if (odbcString_.empty()) return;
  try {
    attempt_ = std::async(std::launch::async, [text = odbcString_, timeout = timeout_] {
      auto link = std::make_unique<TOdbcConnection>();
      link->Connect(text, timeout);
      return link;
    });
  } catch (const std::system_error&) {  // no thread to spare: the connection connects itself, as it did
    return;
  }
  const std::lock_guard<std::mutex> lock(gMutex);
  gOffered = this;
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

void TEarlyConnection::WhileWaiting(std::function<void()> work) {
  const std::lock_guard<std::mutex> lock(gMutex);
  whileWaiting_ = std::move(work);
}

void TEarlyConnection::OnceTaken(std::function<void(TOdbcConnection&)> work) {
  const std::lock_guard<std::mutex> lock(gMutex);
  onceTaken_ = std::move(work);
}

bool TakeEarlyConnection(const String& odbcConnectionString, int loginTimeoutSeconds, TOdbcConnection& link) {
  std::future<std::unique_ptr<TOdbcConnection>> attempt;
  std::function<void()> work;
  std::function<void(TOdbcConnection&)> aside;
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    TEarlyConnection* offered = gOffered;
    gOffered = nullptr;
    if (!offered || offered->odbcString_ != odbcConnectionString || offered->timeout_ != loginTimeoutSeconds)
      return false;
    attempt = std::move(offered->attempt_);
    work = std::move(offered->whileWaiting_);
    aside = std::move(offered->onceTaken_);
    offered->taken_ = true;
  }
  if (work && attempt.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    try {
      work();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the work is done again where it is needed
    }
  }
  // The attempt's failure is raised here as the connect's own.
  link = std::move(*attempt.get());
  if (aside) link.RunAside(std::move(aside));
  return true;
}
