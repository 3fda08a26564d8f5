// Test support for the ADO components: a fresh database from the template for each test, a
// connection with the login's own connection string, and superuser SQL for setting up tables.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ado/ADODB.h"

// The login's three fixed option strings, as the login form appends them.
extern const Char* const kLoginOptions;

// What the user is told when the link to the server is lost.
inline constexpr const char* kLost = "Связь с сервером базы данных потеряна";

// The password of a demo login, from db/demo-passwords.
String DemoPassword(const String& login);

// Runs a shell command; raises std::runtime_error with its output when it fails.
std::string Shell(const std::string& command);

// Runs SQL as the database superuser (psql); raises std::runtime_error with psql's output on failure.
void SuperuserSql(const std::string& database, const std::string& sql);

// What psql prints for a query (unaligned, tuples only), without the last line break: the server's
// own text of values, read by an outside client.
std::string PsqlText(const std::string& database, const std::string& sql);

// The login's DSN-less connection string for a database on this machine.
String LoginConnectionString(const String& database, const String& login, const String& password);

// A fresh database (dropped afterwards), a connection to it as "sys", and a schema "t" owned by
// "sys" where tests create their own tables.
class AdoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A query on the connection with the text set, owned by the fixture.
  TADOQuery* Query(const String& sql);
  // Runs a statement through the connection.
  void Exec(const String& sql);
  // The first column of the first row of a query, as text ("" for null or no row).
  String Scalar(const String& sql);
  // Runs the body on every road of a query's rows: on its own a query is read through a cursor of the
  // server (as a large result is) or in one round trip (as a small one is), inside a transaction
  // (rolled back after) the plain way. Queries made by Query take the road.
  void OnEveryRoad(const std::function<void(bool inTransaction)>& body);
  // A query of one value (v) among others in a block of rows, so that one cell's road does not decide
  // the rest; opened, it stands on the value's row.
  TADOQuery* OpenValueAmongRows(const String& expression);
  // Opening the value's query is refused with the message, and leaves the link and the caller's
  // transaction as they were.
  void ExpectValueRefused(const String& expression, const String& message, bool inTransaction);

  // Ends the sessions of the login on the test's database (other than psql's own) and waits until
  // their processes are gone, so that each has sent its farewell and closed its link.
  void TerminateSessions(const std::string& login = "sys");

  std::string database_;
  std::unique_ptr<TComponent> owner_;
  TADOConnection* connection_ = nullptr;
  // Where Query's queries read their rows.
  TCursorLocation cursorLocation_ = clUseClient;
};
