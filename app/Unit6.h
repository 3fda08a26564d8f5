// The data module: the one database connection, the general commands, the build-stamp table, the
// login's user query and the shared queries that several screens show or pick from.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ado/ADODB.h"
#include "platform/ado/Odbc.h"
#include "platform/controls/Forms.h"

class TEarlyConnection;

class TDataModule6 : public TDataModule {
  KIV_CLASS(TDataModule6, TDataModule)
 public:
  explicit TDataModule6(TComponent* owner);
  static void Published(TPropBuilder<TDataModule6>& p);

  TADOConnection* ADO_DB = nullptr;
  TADOCommand* cmd_all = nullptr;
  TADOCommand* DelSmena = nullptr;
  TADOCommand* H_Tabel_ins = nullptr;
  TADOQuery* Control = nullptr;
  TADOTable* ver = nullptr;
  TADOQuery* user = nullptr;

  TADOQuery* workers = nullptr;
  TADOQuery* department = nullptr;
  TADOQuery* staffpos = nullptr;
  TADOQuery* role = nullptr;
  TADOQuery* jur_person = nullptr;
  TADOQuery* nomenclature = nullptr;
  TADOQuery* operation_type = nullptr;
  TADOQuery* inventory_items = nullptr;
  TADOQuery* proc_tech = nullptr;
  TADOQuery* operation = nullptr;
  TADOTable* msm = nullptr;
  TADOQuery* stock = nullptr;
  TADOQuery* stock_in = nullptr;
  TADOQuery* app_doc = nullptr;
  TADOQuery* app_spec = nullptr;
  TADOQuery* spec_out = nullptr;
  TADOQuery* Smena1 = nullptr;
  TADOQuery* Smena2 = nullptr;
  TADOQuery* Smena3 = nullptr;
  TADOQuery* Smena4 = nullptr;
  TADOQuery* H_Tabel_1 = nullptr;
  TADOQuery* H_Tabel_2 = nullptr;
  TADOQuery* H_Tabel_3 = nullptr;
  // Sums of the shift records of a period per worker (w_Report) and per product (i_Report).
  TADOQuery* w_Report = nullptr;
  TADOQuery* i_Report = nullptr;

  // A number typed by the user as the text of a numeric literal: "" becomes "0", the first ","
  // (or else the first ".") becomes the database's decimal delimiter.
  String ToDbDecimal(const String& text) const;
  const String& GetDecimalDelimiter() const { return DecimalDelimiter; }
  // Set from table ver by the build-stamp check; an empty delimiter counts as ".".
  void SetDecimalDelimiter(const String& value) { DecimalDelimiter = value; }

  // Whether ADO_DB is connected with the login of the user who logged in, rather than with the
  // workstation's sign-in login of the data source; set by the login form.
  bool ConnectedAsUser = false;
  // Why the server turned the workstation's sign-in login away at start-up, when the cause is its
  // missing module (the server's words): the program goes on without it, so that an administrator,
  // whom the module does not bound, still logs in. Empty when the sign-in connected.
  std::vector<TOdbcDiagnostic> SignInWithoutModule;
  // Set once the server has refused the sign-in for good (its login removed or given a new password)
  // and the user has been told: nothing is asked of it again.
  bool SignInRefused = false;

 private:
  void DataModuleCreate(TObject* Sender);
  void ADO_DBAfterConnect(TObject* Sender);
  String DecimalDelimiter;
};

extern TDataModule6* DataModule6;

// The server's day, for the date boxes and periods that start at "today": the rows are dated by the
// server's clock (now(), current_date), and a client's clock may be a day off it. The client's own day
// while the data module is not connected.
TDateTime ServerToday();

// Starts the connection that the data module opens when it is created (ADO_DB as its resource stores
// it) on a thread of its own, for the module to take over.
std::unique_ptr<TEarlyConnection> ConnectDataModuleAhead();

// The session settings the program gives every connection it makes, over whatever the login's role
// says: dates and names as the statements are written, and waits, statements and open transactions
// bounded, so that a session holding locks cannot stop the others' writes for good.
const Char* SessionSettingsSql();

// What the user is told when the data source of the connection before login cannot be connected: the
// source's name, which of its description, the server's address, the workstation's sign-in login or its
// password failed (as far as the driver's records tell), and how it is set up. The driver's reason is
// the box's detail.
String DataSourceUnreachableText(const String& connectionString,
                                 const std::vector<TOdbcDiagnostic>& reason = {});

// Runs fn, which reads through the workstation's sign-in login (before a user logged in). When its
// connection is down and the server refuses the sign-in again, the removal of that login (or a new
// password given it) is raised in plain words, not a lost connection that the next action would mend:
// removing a workstation on the server ends its sessions.
void OnSignIn(const std::function<void()>& fn);

// Why the server turned a login away, when the cause is the server's module that bounds the memory of
// the sign-in and read-only logins: they connect only with it loaded, and where the server lacks it (or
// has one built for another version) the administrator installs it. Empty for any other refusal.
String BoundsModuleMissingWords(const std::vector<TOdbcDiagnostic>& reason);

// What the login form says when the workstation's sign-in was turned away for the server's missing
// module: why, the command that mends it, and that an administrator logs in all the same.
String SignInWithoutModuleText();
