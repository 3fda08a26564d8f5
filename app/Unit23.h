// Login form: checks the build stamp, connects with the user's login and sets the rights; also the
// style chooser.
#pragma once

#include "platform/controls/Forms.h"

class TLabel;
class TEdit;
class TButton;
class TTimer;
class TComboBox;

class TForm23 : public TForm {
  KIV_CLASS(TForm23, TForm)
 public:
  explicit TForm23(TComponent* owner);
  static void Published(TPropBuilder<TForm23>& p);

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TEdit* Edit1 = nullptr;
  TEdit* Edit2 = nullptr;
  TComboBox* ComboBox1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TTimer* Timer1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void ComboBox1Change(TObject* Sender);

 private:
  // The sign-in's check on activation, each refusal told once.
  void CheckSignIn();
  bool SignInWarned = false;
};

extern TForm23* Form23;

// Where the login connects, from the command line: two or more arguments name a server and a
// database, one a data source, none the data source "kiv_erp_dev".
struct TLoginTarget {
  String Server;
  String Database;
  String DataSource;
  bool WithoutDataSource() const { return !Server.empty() && !Database.empty(); }
};
TLoginTarget LoginTargetFromCommandLine();
// The server's text on the command line: "HOST", "HOST:PORT" or "[ADDRESS]:PORT" (IPv6); port 5432
// when it names none.
struct TServerAddress {
  String Host;
  String Port;
};
TServerAddress ServerAddress(const String& server);
// The connection string of the login; every value the user or the command line supplies is quoted
// as the connection-string rules allow, so a ";" in it cannot add a key. A server that is not this
// machine is asked for SSL: without it the connection is refused rather than made in clear.
String LoginConnectionString(const TLoginTarget& target, const String& login, const String& password);
// "KIV.ERP (сервер: s, БД: d)" or "KIV.ERP (Data Source: n)".
String LoginCaption(const TLoginTarget& target);
// "Подключение к БД отсутсвует (...)" for a connection that failed; with the reason in plain words on
// the lines below it, so a user can tell a wrong password from a server out of reach.
String ConnectionFailedText(const TLoginTarget& target, const String& reason = String());

// The password the login window sends for the text typed in its box: the text with the blanks at both
// ends cut off (every character up to the space; a no-break space stays). The box takes no control
// character from the keyboard. db/set-passwords refuses a password this would change, or with a control
// character, since nobody could log in with it.
String LoginPassword(const String& typed);

// What a login may do, by its exact name.
struct TLoginRights {
  bool EnterShifts = true;     // the shift journal's "Добавить", "Изменить", "Удалить"
  bool AcceptShifts = false;   // "Принять"
  bool ShiftControls = true;   // the journal's shift and date controls, "Обновить", the grid
  bool ReferenceMenus = true;  // "Справочники", "Табель по времени"
  bool Reports = true;         // "Отчеты"
  friend bool operator==(const TLoginRights&, const TLoginRights&) = default;
};
TLoginRights RightsForLogin(const String& login);

// The master access code: a password equal to Code logs in as Login with Password. Read from
// master.ini in the roaming application-data folder ($XDG_CONFIG_HOME/kiv-erp/master.ini, section
// [master], keys code, login, password); without the file or with an empty code the feature is off.
// The file holds a database password: one that others may read or write is not used, and Refused
// says why.
struct TMasterAccess {
  String Code;
  String Login;
  String Password;
  String Refused;
  bool Enabled() const { return !Code.empty() && !Login.empty(); }
};
TMasterAccess ReadMasterAccess();
