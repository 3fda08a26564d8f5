// A connection started ahead on a thread of its own: the first connect with the same settings takes it
// over, a connect with other settings connects itself, and a failed attempt is the connect's failure.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/ado/EarlyConnection.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

// A port on this machine that accepts connections and closes them, counting them: a server the driver
// cannot log in to. Held, it closes them only once released, and the driver waits for it until then.
class TClosingServer {
 public:
  explicit TClosingServer(bool held = false)
      : socket_(::socket(AF_INET, SOCK_STREAM, 0)), released_(release_.get_future().share()) {
    if (!held) Release();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (int client; (client = ::accept(socket_, nullptr, nullptr)) >= 0;) {
        // Counted before the close that the driver waits for.
        ++accepted_;
        released_.wait();
        ::close(client);
      }
    });
  }
  ~TClosingServer() {
    Release();
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    thread_.join();
  }
  TClosingServer(const TClosingServer&) = delete;
  TClosingServer& operator=(const TClosingServer&) = delete;

  int Port() const { return port_; }
  int TakeAccepted() { return accepted_.exchange(0); }
  void Release() {
    if (!releasedOnce_.exchange(true)) release_.set_value();
  }

 private:
  int socket_;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::promise<void> release_;
  std::shared_future<void> released_;
  std::atomic<bool> releasedOnce_{false};
  std::thread thread_;
};

class EarlyConnectionTest : public AdoTest {
 protected:
  // The login's string to the test's database, its sessions named so that the test can find them.
  String ConnectionString(const String& application) const {
    return LoginConnectionString(Utf8ToString(database_), u"sys", DemoPassword(u"sys")) +
           u";pqopt={application_name=" + application + u"}";
  }
  // The server processes of the sessions so named (comma-separated), once there are count of them.
  std::string SessionsOnceThereAre(const String& application, int count) const {
    const std::string sql =
        "select count(*) || ':' || coalesce(string_agg(pid::text, ','), '') "
        "from pg_stat_activity where datname = '" +
        database_ + "' and application_name = '" + StringToUtf8(application) + "'";
    const std::string prefix = std::to_string(count) + ":";
    for (int i = 0; i < 200; ++i) {
      const std::string sessions = PsqlText(database_, sql);
      if (sessions.compare(0, prefix.size(), prefix) == 0) return sessions.substr(prefix.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the sessions " + StringToUtf8(application) + " never came to " +
                             std::to_string(count));
  }
  static std::string ServerProcess(TADOConnection& connection) {
    std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
    q->SetConnection(&connection);
    q->SQL()->SetText(u"select pg_backend_pid()::text as pid");
    q->Open();
    return StringToUtf8(q->FieldByName(u"pid")->GetAsString());
  }
};

TEST_F(EarlyConnectionTest, TheFirstConnectWithTheSameSettingsTakesTheSessionOver) {
  const String text = ConnectionString(u"kiv_early");
  TEarlyConnection early([&](TADOConnection& settings) { settings.SetConnectionString(text); });
  const std::string session = SessionsOnceThereAre(u"kiv_early", 1);
  TADOConnection c(nullptr);
  c.SetConnectionString(text);
  int completed = 0;
  c.OnConnectComplete = [&](TADOConnection*, EADOError* error, TEventStatus& status) {
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(status, esOK);
    ++completed;
  };
  c.Open();
  EXPECT_TRUE(early.Taken());
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(ServerProcess(c), session);
  EXPECT_EQ(SessionsOnceThereAre(u"kiv_early", 1), session);
}

TEST_F(EarlyConnectionTest, AConnectWithOtherSettingsConnectsItselfAndTheEarlySessionEndsWithIt) {
  struct Case {
    const char* name;
    String earlyApplication;  // empty: the settings are left without a string
    int earlyTimeout;
    bool readFails;
  };
  const Case cases[] = {
      {"another string", u"kiv_early_other", 15, false},
      {"another login timeout", u"kiv_early", 7, false},
      {"settings that cannot be read", u"kiv_early", 15, true},
      {"no string", u"", 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String text = ConnectionString(u"kiv_early");
    {
      const String earlyText = c.earlyApplication.empty() ? String() : ConnectionString(c.earlyApplication);
      TEarlyConnection early([&](TADOConnection& settings) {
        settings.SetConnectionString(earlyText);
        settings.SetConnectionTimeout(c.earlyTimeout);
        if (c.readFails) throw EADOError(u"unreadable");
      });
      TADOConnection first(nullptr);
      first.SetConnectionString(text);
      ASSERT_NO_THROW(first.Open());
      EXPECT_FALSE(early.Taken());
      if (!earlyText.empty() && !c.readFails) {
        // The early session waits for nobody now: a connect with its very settings makes its own.
        TADOConnection second(nullptr);
        second.SetConnectionString(earlyText);
        second.SetConnectionTimeout(c.earlyTimeout);
        ASSERT_NO_THROW(second.Open());
        EXPECT_FALSE(early.Taken());
        EXPECT_NE(ServerProcess(second), ServerProcess(first));
      }
    }
    // Every session ends with its connection, the early one that nobody took too.
    EXPECT_NO_THROW(SessionsOnceThereAre(u"kiv_early", 0));
    EXPECT_NO_THROW(SessionsOnceThereAre(u"kiv_early_other", 0));
  }
}

TEST_F(EarlyConnectionTest, AFailedAttemptIsTheConnectsFailureAndIsNotMadeAgain) {
  TClosingServer server;
  const String text = u"DRIVER={PostgreSQL UNICODE};SERVER=127.0.0.1;PORT=" + IntToStr(server.Port()) +
                      u";DATABASE=kiv;UID=sys;PWD=x;SSLmode=prefer";
  TADOConnection direct(nullptr);
  direct.SetConnectionString(text);
  String directMessage;
  try {
    direct.Open();
    FAIL() << "a server that closes every connection let the driver in";
  } catch (const EADOError& e) {
    directMessage = e.Message();
  }
  const int attempt = server.TakeAccepted();
  ASSERT_GT(attempt, 0);

  TEarlyConnection early([&](TADOConnection& settings) { settings.SetConnectionString(text); });
  TADOConnection c(nullptr);
  c.SetConnectionString(text);
  String reported;
  c.OnConnectComplete = [&](TADOConnection*, EADOError* error, TEventStatus& status) {
    if (error) reported = error->Message();
    EXPECT_EQ(status, esErrorsOccured);
  };
  try {
    c.Open();
    FAIL() << "the early attempt's failure was lost";
  } catch (const EADOError& e) {
    EXPECT_EQ(e.Message(), directMessage);
    EXPECT_EQ(reported, directMessage);
  }
  EXPECT_TRUE(early.Taken());
  EXPECT_FALSE(c.GetConnected());
  EXPECT_EQ(c.Errors()->Count(), direct.Errors()->Count());
  EXPECT_EQ(server.TakeAccepted(), attempt) << "the connect tried again after the early attempt failed";
}

TEST_F(EarlyConnectionTest, TheWorkGivenToTheTakingThreadRunsThereWhileTheAttemptIsUnderWay) {
  TClosingServer server(true);
  const String text = u"DRIVER={PostgreSQL UNICODE};SERVER=127.0.0.1;PORT=" + IntToStr(server.Port()) +
                      u";DATABASE=kiv;UID=sys;PWD=x;SSLmode=prefer";
  // Held by the server, the attempt ends only when released or when the login time runs out.
  constexpr int kLoginSeconds = 20;
  const auto start = std::chrono::steady_clock::now();
  TEarlyConnection early([&](TADOConnection& settings) {
    settings.SetConnectionString(text);
    settings.SetConnectionTimeout(kLoginSeconds);
  });
  int runs = 0;
  std::thread::id ranOn;
  early.WhileWaiting([&] {
    ++runs;
    ranOn = std::this_thread::get_id();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kLoginSeconds))
        << "the work waited for the attempt's end";
    server.Release();
    throw std::runtime_error("the work's own failure");
  });
  TADOConnection c(nullptr);
  c.SetConnectionString(text);
  c.SetConnectionTimeout(kLoginSeconds);
  EXPECT_THROW(c.Open(), EADOError) << "the work's failure took the place of the attempt's";
  EXPECT_TRUE(early.Taken());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(server.TakeAccepted(), 1) << "the connect tried again after the early attempt failed";
}

TEST_F(EarlyConnectionTest, WorkAsideOnTheSessionTakenOverIsDoneBeforeTheSessionIsUsedAgain) {
  for (const bool raises : {false, true}) {
    SCOPED_TRACE(raises ? "a work that raises" : "a work that ends well");
    const String text = ConnectionString(u"kiv_early_aside");
    std::atomic<bool> done{false};
    std::atomic<bool> gateTimedOut{false};
    // The work stays under way until the test is about to use the session again: a connect that waited
    // for it would wait for the gate's bound instead, and be seen to.
    std::promise<void> using_;
    std::shared_future<void> usingSoon = using_.get_future().share();
    {
      TEarlyConnection early([&](TADOConnection& settings) { settings.SetConnectionString(text); });
      early.OnceTaken([&](TOdbcConnection& link) {
        if (usingSoon.wait_for(std::chrono::seconds(60)) != std::future_status::ready) gateTimedOut = true;
        TOdbcStatement statement(link);
        statement.Execute(u"select set_config('kiv.aside', 'done', false)", {});
        done = true;
        if (raises) throw EADOError(u"the work's own failure");
      });
      TADOConnection c(nullptr);
      c.SetConnectionString(text);
      ASSERT_NO_THROW(c.Open());
      EXPECT_TRUE(early.Taken());
      EXPECT_FALSE(done) << "the connect waited for the work aside";
      std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
      q->SetConnection(&c);
      q->SQL()->SetText(u"select current_setting('kiv.aside', true) as aside");
      using_.set_value();
      q->Open();
      EXPECT_TRUE(done);
      EXPECT_FALSE(gateTimedOut) << "the connect waited for the work aside";
      EXPECT_EQ(q->FieldByName(u"aside")->GetAsString(), u"done");
    }
    EXPECT_NO_THROW(SessionsOnceThereAre(u"kiv_early_aside", 0));
  }
}

}  // namespace
