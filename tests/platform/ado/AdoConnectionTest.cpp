// TADOConnection against the real server: both connection-string forms, failures, transactions, events
// and a connection that the server drops in the middle of a session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/FreePort.h"
#include "tests/SourceDir.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

using AdoConnectionTest = AdoTest;

// A user data source in the account's odbc.ini, removed again however the test ends.
class UserDataSource {
 public:
  // Runs the script through the shell and throws on a non-zero status. The destructor does not run
  // for an object whose constructor threw, so a failed definition is not removed. Both values
  // enter the command unquoted and must stay plain words; letters, digits and underscores, as the
  // test passes, will do.
  UserDataSource(const std::string& name, const std::string& database) : name_(name) {
    const std::string define =
        std::string(KivSourceDir()) + "/db/define-odbc-source --dsn " + name + " --database " + database;
    if (std::system(define.c_str()) != 0) throw std::runtime_error("cannot define " + name);
  }
  // The script's status is not looked at, so a failed removal does not fail the test.
  ~UserDataSource() {
    std::system(
        (std::string(KivSourceDir()) + "/db/define-odbc-source --dsn " + name_ + " --remove").c_str());
  }

 private:
  std::string name_;
};

TEST_F(AdoConnectionTest, TheLoginsDataSourceFormConnectsThroughAUserDataSource) {
  // Data source names are short in ODBC (32 characters).
  const std::string dsn = "kiv_h8_" + std::to_string(getpid());
  // Declared before the connection, so it is destroyed after it: the connection goes first, then
  // the source it was opened through.
  UserDataSource source(dsn, database_);
  TADOConnection c(nullptr);
  c.SetLoginPrompt(false);
  // This form names no database, so the database checked below can only come from the data source.
  // The login is econom rather than the fixture's sys, and the query on current_user confirms
  // which one the server took.
  c.SetConnectionString(u"Provider=MSDASQL.1;Password=" + DemoPassword(u"econom") +
                        u";Persist Security Info=True;User ID=econom;Data Source=" + Utf8ToString(dsn));
  ASSERT_NO_THROW(c.SetConnected(true));
  EXPECT_TRUE(c.GetConnected());
  EXPECT_EQ(c.GetDefaultDatabase(), Utf8ToString(database_));
  std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
  q->SetConnection(&c);
  q->SQL()->SetText(u"select current_user::text as who");
  q->Open();
  EXPECT_EQ(q->FieldByName(u"who")->GetAsString(), u"econom");
}

// The order under test is BeforeConnect, the refused login, OnConnectComplete with the error, then
// the exception. AfterConnect stays silent, because the connection was not made.
TEST_F(AdoConnectionTest, ARefusedLoginRaisesTheDriversTextAndTellsTheEvents) {
  TADOConnection c(nullptr);
  c.SetConnectionString(LoginConnectionString(Utf8ToString(database_), u"sys", u"wrong"));
  int before = 0, after = 0;
  String reported;
  c.BeforeConnect = [&](TObject*) { ++before; };
  c.AfterConnect = [&](TObject*) { ++after; };
  // Keeps the text for comparison with the exception's. If this handler did not run, reported
  // would stay empty and the comparison would fail, since the exception's text is known to hold
  // the driver's words.
  c.OnConnectComplete = [&](TADOConnection*, EADOError* error, TEventStatus& status) {
    if (error) reported = error->Message();
    EXPECT_EQ(status, esErrorsOccured);
  };
  try {
    c.Open();
    // FAIL records the failure and returns from the test. It does not throw, so the handler below
    // does not mistake it for the refusal.
    FAIL() << "a wrong password was accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"password authentication failed"), String::npos) << StringToUtf8(e.Message());
    EXPECT_EQ(reported, e.Message());
  }
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(c.GetConnected());
  EXPECT_GE(c.Errors()->Count(), 1);
}

TEST_F(AdoConnectionTest, ARefusedConnectionSaysWhyInRussianAboveTheDriversText) {
  const String db = Utf8ToString(database_);
  const TRefusingPort refusing;
  struct Case {
    String connection;
    String lead;
    // Looked for anywhere in the message, whereas lead must equal its first line.
    const char* detail;
  };
  const Case cases[] = {
      {LoginConnectionString(db, u"sys", u"wrong"),
       u"Не удалось подключиться к базе данных: сервер не принял имя пользователя или пароль.",
       "password authentication failed"},
      {LoginConnectionString(db + u"_none", u"sys", DemoPassword(u"sys")),
       u"Не удалось подключиться к базе данных: на сервере нет такой базы данных.", "does not exist"},
      {u"DRIVER={PostgreSQL UNICODE};DATABASE=" + db + u";SERVER=127.0.0.1;PORT=" +
           IntToStr(refusing.Port()) + u";UID=sys;PWD=x",
       u"Не удалось подключиться к серверу базы данных: он не отвечает или недоступен по сети.", "127.0.0.1"},
      {u"DSN=kiv_no_such_source_" + IntToStr(getpid()),
       u"Не удалось подключиться к базе данных: не найден источник данных ODBC или его драйвер.", ""},
      {u"   ", u"Не задана строка подключения к базе данных.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.connection));
    TADOConnection connection(nullptr);
    connection.SetConnectionString(c.connection);
    try {
      connection.Open();
      // ADD_FAILURE does not return, so the remaining cases still run.
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
      const String text = e.Message();
      // With no line break, find gives npos and substr returns the whole text, so a one-line
      // message is compared in full.
      EXPECT_EQ(text.substr(0, text.find(u'\n')), c.lead) << StringToUtf8(text);
      EXPECT_NE(StringToUtf8(text).find(c.detail), std::string::npos) << StringToUtf8(text);
    }
    EXPECT_FALSE(connection.GetConnected());
  }
}

TEST_F(AdoConnectionTest, TransactionsCommitAndRollBack) {
  Exec(u"create table t.tx(id int)");
  EXPECT_FALSE(connection_->InTransaction());
  connection_->BeginTrans();
  EXPECT_TRUE(connection_->InTransaction());
  // The refused second BeginTrans must leave the first transaction running: the insert and the
  // rollback that follow still belong to it.
  EXPECT_THROW(connection_->BeginTrans(), EDatabaseError);
  Exec(u"insert into t.tx values (1)");
  connection_->RollbackTrans();
  EXPECT_EQ(Scalar(u"select count(*) from t.tx"), u"0");
  connection_->BeginTrans();
  Exec(u"insert into t.tx values (2)");
  connection_->CommitTrans();
  EXPECT_FALSE(connection_->InTransaction());
  // Autocommit again: a second connection sees the row at once.
  Exec(u"insert into t.tx values (3)");
  TADOConnection other(nullptr);
  other.SetConnectionString(connection_->GetConnectionString());
  other.Open();
  // Touches the rows with ids 2 and 3, since 1 was rolled back. Were the last insert still waiting
  // in an open transaction, this connection would see one row only.
  EXPECT_EQ(other.Execute(u"update t.tx set id = id"), 2);
}

// After an error PostgreSQL refuses further statements in the transaction until it is rolled back,
// wholly or to a savepoint. The cases check that CommitTrans reports this instead of passing for a
// success, and that it ends the transaction either way.
TEST_F(AdoConnectionTest, AFailedStatementSpoilsItsTransactionUnlessTheCallerRollsBackToItsSavepoint) {
  Exec(u"create table t.spoilt(id int primary key)");
  struct Case {
    const char* name;
    bool savepoint;  // the caller's own, rolled back to after the failure
    bool goOn;       // a statement after the failure
    // The ids left in the table afterwards, in order and joined by commas. In the savepoint case 1
    // is inserted before the savepoint and survives, the duplicate is undone, and 2 is added
    // before the commit, which gives "1,2".
    const char16_t* saved;
  };
  const Case cases[] = {
      {"failure last", false, false, u""},
      {"caller goes on", false, true, u""},
      {"savepoint", true, true, u"1,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(u"delete from t.spoilt");
    connection_->BeginTrans();
    Exec(u"insert into t.spoilt values (1)");
    if (c.savepoint) Exec(u"savepoint mine");
    // The same primary key twice is the failure; the server reports it at once, not at commit.
    EXPECT_THROW(Exec(u"insert into t.spoilt values (1)"), EDatabaseError);
    if (c.savepoint) Exec(u"rollback to savepoint mine");
    // Nothing runs outside the transaction nor is reported saved when the server dropped it.
    if (c.goOn && c.savepoint) {
      Exec(u"insert into t.spoilt values (2)");
    } else if (c.goOn) {
      // Refused because the transaction is already spoilt, although the value 2 itself would be
      // accepted.
      EXPECT_THROW(Exec(u"insert into t.spoilt values (2)"), EDatabaseError);
    }
    if (c.savepoint) {
      connection_->CommitTrans();
    } else {
      EXPECT_THROW(connection_->CommitTrans(), EDatabaseError);
    }
    EXPECT_FALSE(connection_->InTransaction());
    EXPECT_EQ(Scalar(u"select coalesce(string_agg(id::text, ',' order by id), '') from t.spoilt"), c.saved);
  }
  // The connection goes on with a new transaction.
  connection_->BeginTrans();
  // Relies on the savepoint case being the last: the table is emptied only at the start of a case,
  // so 1 and 2 are still there and the result is "1,2,3".
  Exec(u"insert into t.spoilt values (3)");
  connection_->CommitTrans();
  EXPECT_EQ(Scalar(u"select string_agg(id::text, ',' order by id) from t.spoilt"), u"1,2,3");
}

// The query object outlives the closing and keeps its SQL and its connection, which is why it can
// simply be opened again.
TEST_F(AdoConnectionTest, ClosingTheConnectionClosesItsDataSets) {
  TADOQuery* q = Query(u"select 1 as n");
  q->Open();
  connection_->Close();
  EXPECT_FALSE(q->GetActive());
  q->Open();  // reopens the connection on demand
  EXPECT_TRUE(connection_->GetConnected());
  EXPECT_EQ(q->FieldByName(u"n")->GetAsInteger(), 1);
}

TEST_F(AdoConnectionTest, AConnectionDroppedByTheServerRaisesAndTheProgramGoesOn) {
  TADOQuery* q = Query(u"select pg_backend_pid() as pid");
  q->Open();
  // The process number of this connection's own server session. The query is closed before that
  // session is ended, so the next Open has to send a statement over the dead connection.
  const String pid = q->FieldByName(u"pid")->GetAsString();
  q->Close();
  // Sent through a separate superuser session, so the tested connection learns of the loss only
  // when it is next used.
  SuperuserSql(database_, "select pg_terminate_backend(" + StringToUtf8(pid) + ")");
  String first;
  try {
    q->Open();
    FAIL() << "a dead connection answered";
  } catch (const EDatabaseError& e) {
    first = e.Message();
    EXPECT_FALSE(first.empty());
  }
  EXPECT_FALSE(q->GetActive());
  // Plain words alone: the server's own text stays in the error list.
  EXPECT_EQ(first.rfind(u"Связь с сервером базы данных потеряна.", 0), 0u) << StringToUtf8(first);
  // Unlike a refused connection, where the driver's text follows the first line, the message here
  // has a single line.
  EXPECT_EQ(first.find(u"\n"), String::npos) << StringToUtf8(first);
  // Must be read before the next statement, which connects anew and may change the list.
  EXPECT_NE(connection_->Errors()->GetItem(0).Description.find(u"terminating connection"), String::npos);
  EXPECT_FALSE(connection_->GetConnected());
  // The next statement connects again by itself.
  EXPECT_EQ(Scalar(u"select 41 + 1"), u"42");
  EXPECT_TRUE(connection_->GetConnected());
}

}  // namespace
