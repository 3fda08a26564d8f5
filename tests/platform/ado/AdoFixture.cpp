// Test support for the ADO components: per-test databases and the login's connection string.
#include "tests/platform/ado/AdoFixture.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/SourceDir.h"
#include "tests/SuperuserSql.h"

// The adjacent literals join into one string, so each piece except the last has to end with a
// semicolon. LoginConnectionString puts it at the very end, where none is needed.
const Char* const kLoginOptions =
    u"ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;"
    u"UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
    u"Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;"
    u"ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
    u"TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;"
    u"OptionalErrors=0;XaOpt=1";

// Returns what the command printed, or throws with that output when its status is not zero. The
// redirection is added to the end of the text, so in a chain of commands it covers the last one
// only.
std::string Shell(const std::string& command) {
  std::array<char, 4096> buffer;
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  // Called after the output is read to its end, so the command cannot hang on a full pipe; pclose
  // then waits for it and gives its status.
  const int status = pclose(pipe);
  if (status != 0) throw std::runtime_error(command + " failed:\n" + output);
  return output;
}

namespace {

std::string DbScript(const std::string& name) { return std::string(KivSourceDir()) + "/db/" + name; }

}  // namespace

// Takes the first line whose first word is the login and returns its second word. Lines with fewer
// than two words are passed over, and a file that cannot be opened ends in the same exception as
// an unknown login.
String DemoPassword(const String& login) {
  std::ifstream in(DbScript("demo-passwords"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, password;
    if (words >> name >> password && name == StringToUtf8(login)) return Utf8ToString(password);
  }
  throw std::runtime_error("no demo password for " + StringToUtf8(login));
}

void SuperuserSql(const std::string& database, const std::string& sql) { SuperuserQuery(database, sql); }

std::string PsqlText(const std::string& database, const std::string& sql) {
  return SuperuserQuery(database, sql);
}

String LoginConnectionString(const String& database, const String& login, const String& password) {
  return u"DRIVER={PostgreSQL UNICODE};DATABASE=" + database + u";SERVER=localhost;PORT=" +
         Utf8ToString(KivServerPort()) + u";UID=" + login + u";PWD=" + password + u";SSLmode=prefer;" +
         kLoginOptions;
}

// Builds the test's own database and opens connection_ to it as sys. The steps depend on each
// other: the schema needs the database, and the tests' tables need the schema.
void AdoTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("h8_") + info->name();
  for (char& c : name)
    c = (std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_');
  // Cutting to 40 characters leaves room for the process id within PostgreSQL's limit of 63 bytes
  // for a name. In process 4711, TransactionsCommitAndRollBack gives
  // h8_transactionscommitandrollback_4711.
  name = name.substr(0, 40) + "_" + std::to_string(getpid());
  // Set before the database is created, so TearDown tries to drop it even when a later step here
  // throws.
  database_ = name;
  CreateTestDatabase(database_);
  // sys owns the schema, which lets the login that connects below create tables in it.
  SuperuserSql(database_, "CREATE SCHEMA t AUTHORIZATION sys");
  owner_ = std::make_unique<TComponent>(nullptr);
  connection_ = new TADOConnection(owner_.get());
  connection_->SetLoginPrompt(false);
  connection_->SetConnectionString(
      LoginConnectionString(Utf8ToString(database_), u"sys", DemoPassword(u"sys")));
  connection_->Open();
}

void AdoTest::TearDown() {
  // Destroys the connection and the components made for the test before the drop, since PostgreSQL
  // by default refuses to drop a database with open sessions. connection_ pointed into the same
  // owner and is cleared with it.
  owner_.reset();
  connection_ = nullptr;
  if (!database_.empty()) {
    try {
      DropTestDatabase(database_);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Returns the query unopened; owner_ keeps it until TearDown. It takes the current
// cursorLocation_, which is how OnEveryRoad reaches the queries its body makes.
TADOQuery* AdoTest::Query(const String& sql) {
  auto* q = new TADOQuery(owner_.get());
  q->SetConnection(connection_);
  q->SetCursorLocation(cursorLocation_);
  q->SQL()->SetText(sql);
  return q;
}

void AdoTest::Exec(const String& sql) { connection_->Execute(sql); }

// Ends the login's sessions in this test's database, leaving out the one that runs the statement.
// With none to end, bool_and gives null and coalesce turns it into true.
void AdoTest::TerminateSessions(const std::string& login) {
  // The server waits up to the timeout for each process to end and answers false when one did not.
  const std::string ended =
      PsqlText(database_,
               "select coalesce(bool_and(pg_terminate_backend(pid, 20000)), true) from pg_stat_activity "
               "where datname = current_database() and usename = '" +
                   login + "' and pid <> pg_backend_pid()");
  if (ended != "t") throw std::runtime_error("a session did not end: " + ended);
}

// Runs body three times. Changes made on the first two roads stay and only the third is rolled
// back, so body must bear repetition.
void AdoTest::OnEveryRoad(const std::function<void(bool inTransaction)>& body) {
  struct Road {
    const char* name;
    TCursorLocation location;
    bool inTransaction;
  };
  for (const Road& road : {Road{"on its own through a cursor", clUseServer, false},
                           Road{"on its own in one round trip", clUseClient, false},
                           Road{"inside a transaction", clUseClient, true}}) {
    SCOPED_TRACE(road.name);
    cursorLocation_ = road.location;
    if (road.inTransaction) connection_->BeginTrans();
    body(road.inTransaction);
    if (road.inTransaction) connection_->RollbackTrans();
  }
  cursorLocation_ = clUseClient;
}

namespace {

// Puts the value in the second of three rows, with nulls before and after it, so that it is read
// in the middle of a result.
String ValueAmongRows(const String& expression) {
  return u"select g, case when g = 2 then " + expression +
         u" end as v from generate_series(1, 3) g order by g";
}

}  // namespace

// Next moves from row 1 to row 2, the one that holds the value.
TADOQuery* AdoTest::OpenValueAmongRows(const String& expression) {
  TADOQuery* q = Query(ValueAmongRows(expression));
  q->Open();
  q->Next();
  return q;
}

// The refusal may come from Open or from Next, so both stand inside the try. Afterwards the query
// must be closed, the transaction as it was, and the connection able to answer; a spoilt
// transaction would refuse the last select.
void AdoTest::ExpectValueRefused(const String& expression, const String& message, bool inTransaction) {
  TADOQuery* q = Query(ValueAmongRows(expression));
  try {
    q->Open();
    q->Next();
    ADD_FAILURE() << "read as " << StringToUtf8(q->FieldByName(u"v")->GetAsString());
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), StringToUtf8(message));
  }
  EXPECT_FALSE(q->GetActive());
  EXPECT_EQ(connection_->InTransaction(), inTransaction);
  EXPECT_EQ(Scalar(u"select 7"), u"7");
}

// Gives the first field of the first row as text, or an empty string when there are no rows. It
// runs on connection_, so it sees the changes of a transaction still open there. Its query does
// not take cursorLocation_ and is destroyed on return.
String AdoTest::Scalar(const String& sql) {
  std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
  q->SetConnection(connection_);
  q->SQL()->SetText(sql);
  q->Open();
  return q->IsEmpty() ? String() : q->GetFields()->GetField(0)->GetAsString();
}
