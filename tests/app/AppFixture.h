// Test support for the accounting core: a fresh database per test for the login's connection, the data
// source "kiv_erp_dev" of the connection before login pointed at a database of the test process (or the
// run's, which nobody writes) through a private odbc.ini (the driver manager reads that file once per
// process), a private configuration folder, and every form created as the program creates them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/Dialogs.h"
#include "platform/rtl/Types.h"

class TForm;

// A folder of its own under the temporary folder, removed with its files when the object goes.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; raises std::runtime_error with its output when it fails.
std::string Shell(const std::string& command);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// The command line the program gets (without the program's own name).
void SetArguments(const std::vector<std::string>& args);

// The server as the program's command line names the tests' one: "localhost", with its port when the
// scripts' server is not on the program's 5432 (KIV_PG_PORT).
std::string TestServer();

// Settings of the process that a test changes, put back when it goes.
class TEnvironment {
 public:
  ~TEnvironment();
  void Set(const char* name, const std::string& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A day as an SQL date literal: date 'YYYY-MM-DD'.
std::string SqlDate(TDateTime day);
// June 2026, a month the demo data never reaches: it is dated at most 45 days back from the day it is
// made, and no run is older than December 2026. For the tests whose month holds only their own records.
constexpr int kOwnYear = 2026;
constexpr int kOwnMonth = 6;

void SqlIn(const std::string& database, const std::string& sql);
std::string ScalarIn(const std::string& database, const std::string& sql);
// The database behind the data source "kiv_erp_dev" in this test process (made on first use, dropped
// at the end), reached before login as "econom"; for a test that writes there or reads what it wrote.
const std::string& DataSourceDatabase();
// Points the data source at a database of this process when own is true, or may point it at the run's
// shared one, which nobody writes; answers whether the database is the process's own. The first call
// of a process decides.
bool UseDataSource(bool own);

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the forms as start-up does (the main window, data module, login form, the 70 screens).
  void CreateForms();
  // Frees every form and the data module, as the end of the program does.
  void DestroyForms();
  // Runs SQL as the database superuser in the test's database.
  void Sql(const std::string& sql) { SqlIn(database_, sql); }
  // The first column of the first row as text.
  std::string Scalar(const std::string& sql) { return ScalarIn(database_, sql); }
  // The day the demo data was made, the "today" of its rows (db/seed.sql dates them from the server's
  // current_date then): read from its record of that day, as the template may be older than the server's
  // day when a run goes on past midnight, and the test's own clock may not be the server's.
  TDateTime DataDay();
  // Runs action while form is shown modally: a timer closes the form as soon as it is modal.
  // Answers whether the form was shown modally.
  bool WhileModal(TForm* form, const std::function<void()>& action);
  // Whether the test writes in the data source's database or reads what it wrote there.
  virtual bool OwnDataSource() const { return false; }

  std::string database_;
  TTempFolder config_;
  // Answers every box that a test does not answer itself, so that none waits for a person.
  TDialogRecorder unanswered_{TDialogAnswer::Button(IDOK)};
  TEnvironment env_;
};

// The password of a demo login.
String DemoPassword(const std::string& login);

// Set-up SQL by which issue or shipment line `line` holds qty on stock row `row` (SQL expressions): the
// hold, the row's reserve and the line's held together, as the database's holds keep them.
inline std::string HoldSql(const std::string& line, const std::string& row, const std::string& qty) {
  return "insert into stk_stocks.spec_out_hold as h (id_spec_out, id_row, qty) values ((" + line + "), (" +
         row + "), (" + qty +
         ")) on conflict on constraint spec_out_hold_one_per_row do update set qty = h.qty + "
         "excluded.qty; update stk_stocks.stock set reserve = reserve + (" +
         qty + ") where id = (" + row + "); update stk_stocks.spec_out set held = held + (" + qty +
         ") where id = (" + line + "); ";
}

// Set-up SQL by which the open issue or shipment lines meeting `where` hold the rest of their quantity in
// their warehouse's rows, through the database's own reserving (the owner's, which a shipment line takes
// too).
inline std::string ReserveSql(const std::string& where) {
  return "select stk_stocks.hold_reserve_rows(l.id, l.cnt_gds - l.held, array[l.id_stock], false) from "
         "stk_stocks.spec_out l where l.held < l.cnt_gds and (" +
         where + ") order by l.id; ";
}

// Set-up SQL by which the issue or shipment lines meeting `where` give up all they hold (the owner's own
// giving up, which a shipment line takes too).
inline std::string ReleaseSql(const std::string& where) {
  // Each line's giving up names the line as its document first, as the owner's functions do.
  return "do $release$ declare r record; begin for r in select l.id from stk_stocks.spec_out l where " +
         where +
         " order by l.id loop perform public.kiv_stock_document(stk_stocks.line_document_kind(r.id), r.id); "
         "perform stk_stocks.hold_take(r.id, null, false); end loop; end $release$; ";
}
