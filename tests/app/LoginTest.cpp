// Login: the target from the command line, the connection string with quoted values, the rights by
// login, the master access code from its configuration file, the whole "Вход" against the database
// and a refused connection.
#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "app/Unit23.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "platform/ado/AdoSql.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/Variant.h"
#include "platform/testing/TestSupport.h"
#include "tests/SourceDir.h"
#include "tests/app/AppFixture.h"

namespace {

TEST(LoginTargetTest, CommandLineChoosesServerAndDatabaseOrDataSource) {
  struct Case {
    std::vector<std::string> args;
    const char16_t* caption;
    const char16_t* connectionStart;
  };
  const Case cases[] = {
      {{},
       u"KIV.ERP (Data Source: kiv_erp_dev)",
       u"Provider=MSDASQL.1;Password=pw;Persist Security Info=True;User ID=ivanov;Data Source=kiv_erp_dev"},
      {{"plant"},
       u"KIV.ERP (Data Source: plant)",
       u"Provider=MSDASQL.1;Password=pw;Persist Security Info=True;User ID=ivanov;Data Source=plant"},
      {{"db1", "erp"},
       u"KIV.ERP (сервер: db1, БД: erp)",
       u"DRIVER={PostgreSQL "
       u"UNICODE};DATABASE=erp;SERVER=db1;PORT=5432;UID=ivanov;PWD=pw;SSLmode=require;ReadOnly=0;"},
      {{"db1", "erp", "extra"},
       u"KIV.ERP (сервер: db1, БД: erp)",
       u"DRIVER={PostgreSQL UNICODE};DATABASE=erp;"},
      // Two arguments, one empty: through a data source, which is then empty.
      {{"db1", ""},
       u"KIV.ERP (Data Source: )",
       u"Provider=MSDASQL.1;Password=pw;Persist Security Info=True;User ID=ivanov;Data Source="},
  };
  for (const Case& c : cases) {
    SetArguments(c.args);
    const TLoginTarget target = LoginTargetFromCommandLine();
    EXPECT_EQ(LoginCaption(target), c.caption);
    const String cs = LoginConnectionString(target, u"ivanov", u"pw");
    EXPECT_EQ(cs.substr(0, String(c.connectionStart).size()), c.connectionStart) << StringToUtf8(cs);
  }
  SetArguments({"db1", "erp"});
  EXPECT_EQ(
      LoginConnectionString(LoginTargetFromCommandLine(), u"a", u"b"),
      u"DRIVER={PostgreSQL UNICODE};DATABASE=erp;SERVER=db1;PORT=5432;UID=a;PWD=b;SSLmode=require;"
      u"ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;"
      u"UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;Debug=0;CommLog=0;UseDeclareFetch=0;"
      u"TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;"
      u"LFConversion=1;UpdatableCursors=1;TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;"
      u"LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
}

TEST(LoginTargetTest, ServerTextGivesPortAndAnotherMachineIsAskedForSsl) {
  struct Case {
    const char* server;
    const char16_t* host;
    const char16_t* port;
    const char16_t* sslMode;
  };
  const Case cases[] = {
      {"localhost", u"localhost", u"5432", u"prefer"},
      {"localhost:5433", u"localhost", u"5433", u"prefer"},
      {"127.0.0.1", u"127.0.0.1", u"5432", u"prefer"},
      {"::1", u"::1", u"5432", u"prefer"},
      {"[::1]:5433", u"::1", u"5433", u"prefer"},
      {"db1", u"db1", u"5432", u"require"},
      {"192.168.10.5:5433", u"192.168.10.5", u"5433", u"require"},
      {"[fd00::5]:6000", u"fd00::5", u"6000", u"require"},
      {"fd00::5", u"fd00::5", u"5432", u"require"},
      // Not a port: the text is the host, and the server's port stays the default.
      {"db1:54a", u"db1:54a", u"5432", u"require"},
      {"db1:123456", u"db1:123456", u"5432", u"require"},
      {"127.example.org", u"127.example.org", u"5432", u"require"},
  };
  for (const Case& c : cases) {
    SetArguments({c.server, "erp"});
    const TConnectionPairs pairs = ParseConnectionString(
        OdbcConnectionString(LoginConnectionString(LoginTargetFromCommandLine(), u"a", u"b")));
    EXPECT_EQ(ConnectionValue(pairs, u"SERVER"), c.host) << c.server;
    EXPECT_EQ(ConnectionValue(pairs, u"PORT"), c.port) << c.server;
    EXPECT_EQ(ConnectionValue(pairs, u"SSLmode"), c.sslMode) << c.server;
    // The caption names the server as the command line gave it.
    EXPECT_EQ(LoginCaption(LoginTargetFromCommandLine()),
              u"KIV.ERP (сервер: " + Utf8ToString(c.server) + u", БД: erp)");
  }
}

TEST(LoginTargetTest, ASemicolonInLoginOrPasswordCannotAddAKey) {
  for (const auto& args : {std::vector<std::string>{"db1", "erp"}, std::vector<std::string>{"plant"}}) {
    SetArguments(args);
    const String login = u"sys;DATABASE=postgres";
    const String password = u"x};UID=sys;PWD={y";
    const String cs = LoginConnectionString(LoginTargetFromCommandLine(), login, password);
    const TConnectionPairs pairs = ParseConnectionString(OdbcConnectionString(cs));
    EXPECT_EQ(ConnectionValue(pairs, u"UID"), login) << StringToUtf8(cs);
    EXPECT_EQ(ConnectionValue(pairs, u"PWD"), password) << StringToUtf8(cs);
    int uids = 0;
    for (const auto& [key, value] : pairs) uids += key == u"UID" || key == u"DATABASE" ? 1 : 0;
    EXPECT_EQ(uids, args.size() == 2 ? 2 : 1) << StringToUtf8(cs);
  }
}

TEST(LoginRightsTest, RightsFollowTheExactLoginName) {
  struct Case {
    const char16_t* login;
    TLoginRights rights;
  };
  // EnterShifts, AcceptShifts, ShiftControls, ReferenceMenus, Reports
  const Case cases[] = {
      {u"vesnovskaya", {false, true, true, false, false}},
      {u"zubkova", {false, true, true, false, false}},
      {u"sevastova", {false, true, true, false, false}},
      {u"sys", {true, true, true, true, true}},
      {u"milena", {true, true, true, true, true}},
      {u"econom", {false, false, false, false, true}},
      {u"Econom", {true, false, true, true, true}},
      {u"petrov", {true, false, true, true, true}},
      {u"", {true, false, true, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(RightsForLogin(c.login), c.rights) << StringToUtf8(c.login);
}

class LoginTest : public AppTest {
 protected:
  bool OwnDataSource() const override { return true; }
  // Types login and password and presses "Вход"; answers whether the main window was shown modally.
  bool LogIn(const String& login, const String& password) {
    Form23->Edit1->SetText(login);
    Form23->Edit2->SetText(password);
    return WhileModal(Form1, [] { Form23->Button1->Click(); });
  }
  void ComboPick(const String& style) {
    Form23->ComboBox1->SetItemIndex(Form23->ComboBox1->GetItems()->IndexOf(style));
    Form23->ComboBox1->OnChange(Form23->ComboBox1);
  }
  std::string CurrentUser() {
    std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
    q->SetConnection(DataModule6->ADO_DB);
    q->GetSQL()->Add(u"select current_user || ' ' || current_database()");
    q->Open();
    return StringToUtf8(q->GetFields()->GetField(0)->GetAsString());
  }
};

TEST_F(LoginTest, EachFixedLoginConnectsAndGetsItsMenus) {
  struct Case {
    const char* typed;
    const char* login;
    bool reference, reports;
  };
  const Case cases[] = {
      {"sys", "sys", true, true},           {"  econom  ", "econom", false, true},
      {"milena", "milena", true, true},     {"vesnovskaya", "vesnovskaya", false, false},
      {"zubkova", "zubkova", false, false}, {"sevastova", "sevastova", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ResetApplicationForTests();
    CreateForms();
    TDialogRecorder boxes;
    ASSERT_TRUE(LogIn(Utf8ToString(c.typed), u" " + DemoPassword(c.login) + u" "));
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Form45->Login, Utf8ToString(c.login));
    EXPECT_EQ(Form45->CurrentShift, 1);
    EXPECT_EQ(CurrentUser(), std::string(c.login) + " " + database_);
    EXPECT_EQ(std::to_string(Form45->UserId),
              Scalar("select id from adm_user.users where s_name = '" + std::string(c.login) + "'"));
    EXPECT_EQ(std::to_string(Form45->PersonId), Scalar("select coalesce(id_person, 0) from adm_user.users "
                                                       "where s_name = '" +
                                                       std::string(c.login) + "'"));
    EXPECT_EQ(Form1->GetCaption(),
              u"KIV.ERP (сервер: " + Utf8ToString(TestServer()) + u", БД: " + Utf8ToString(database_) + u")");
    EXPECT_EQ(Form1->MenuItem(u"N2")->GetEnabled(), c.reference);
    EXPECT_EQ(Form1->MenuItem(u"N11")->GetEnabled(), c.reference);
    EXPECT_EQ(Form1->MenuItem(u"N7")->GetEnabled(), c.reports);
    EXPECT_TRUE(Form1->MenuItem(u"N28")->GetEnabled());
    EXPECT_EQ(VarToStr(DataModule6->Smena1->GetParameters()->ParamByName(u"OK")->GetValue()), u"ta");
    EXPECT_EQ(VarToStr(DataModule6->Smena4->GetParameters()->ParamByName(u"ok")->GetValue()), u"ta");
    // Closing the main window closed the login form, the application's main form.
    EXPECT_EQ(Application->GetMainForm(), Form23);
    EXPECT_FALSE(Form23->GetVisible());
    DestroyForms();
  }
}

// The first line of a box's text.
String FirstLine(const String& text) { return text.substr(0, text.find(u'\n')); }

TEST_F(LoginTest, ARefusedConnectionShowsTheServerAndDatabaseAndEnds) {
  SetArguments({"db1", "erp"});
  CreateForms();
  Form23->OnActivate(Form23);
  EXPECT_EQ(Form23->Label3->GetCaption(), u"Сервер: db1, БД: erp");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_FALSE(LogIn(u"sys", DemoPassword("sys")));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(FirstLine(boxes.Last().Text), u"Подключение к БД отсутсвует (сервер: db1, БД: erp)");
  // Under it the reason in plain words: the server cannot be reached, which is no password matter. The
  // driver's own text, naming the host, waits behind "Подробности".
  EXPECT_EQ(boxes.Last().Text.substr(boxes.Last().Text.find(u'\n')),
            u"\n\nНе удалось подключиться к серверу базы данных: он не отвечает или недоступен по сети.");
  EXPECT_NE(StringToUtf8(boxes.Last().Details).find("db1"), std::string::npos)
      << StringToUtf8(boxes.Last().Details);
  EXPECT_EQ(StringToUtf8(boxes.Last().Details).find("password"), std::string::npos);
  EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
  EXPECT_EQ(boxes.Last().Flags, MB_ICONSTOP);
  EXPECT_TRUE(Application->GetTerminated());
}

// The box is left open while the main window's 30 s check comes due, and the check comes due again after
// it: the check does not query the connection the refusal dropped, nor put a second box over the first.
TEST_F(LoginTest, AWrongPasswordIsRefusedByTheServerWhichSaysSo) {
  CreateForms();
  auto checkComesDue = [] {
    Form1->Timer1->SetInterval(10);
    ProcessEventsUntilTimerFired(10, 3);
    Form1->Timer1->SetInterval(30000);
  };
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  boxes.Answer([&](const TDialogRequest&) {
    checkComesDue();
    return TDialogAnswer::Button(IDOK);
  });
  EXPECT_FALSE(LogIn(u"Econom", DemoPassword("econom")));
  EXPECT_TRUE(Application->GetTerminated());
  // Even where the program would go on, the connection given up is not queried.
  ResetApplicationForTests();
  checkComesDue();
  ASSERT_EQ(boxes.Count(), 1) << StringToUtf8(boxes.Requests().back().Text);
  EXPECT_EQ(FirstLine(boxes.Last().Text), u"Подключение к БД отсутсвует (сервер: " +
                                              Utf8ToString(TestServer()) + u", БД: " +
                                              Utf8ToString(database_) + u")");
  // The box speaks Russian only; the driver's "FATAL: password authentication failed ..." is its detail.
  EXPECT_EQ(boxes.Last().Text.substr(boxes.Last().Text.find(u'\n')),
            u"\n\nНе удалось подключиться к базе данных: сервер не принял имя пользователя или пароль.");
  EXPECT_NE(StringToUtf8(boxes.Last().Details).find("password authentication failed"), std::string::npos)
      << StringToUtf8(boxes.Last().Details);
}

// A workstation removed on the server (db/workstation remove) loses its sign-in session: the main
// window's next check, the login form's activation and the next "Вход" say the removal, not a lost
// connection to try again. The window activates again whenever a box over it closes: the removal is
// told once, and the window then leaves.
TEST_F(LoginTest, ARemovedWorkstationIsSaidToBeRemovedOnceAndTheWindowLeaves) {
  const std::string login = "kiv_signin_kivt_removed_" + std::to_string(getpid());
  const std::string password = "Kivt" + std::to_string(getpid()) + "Removed";
  const std::string db = std::string(KivSourceDir()) + "/db/";
  for (const bool timerFirst : {true, false}) {
    SCOPED_TRACE(timerFirst ? "met by the main window's check" : "met by the login form's activation");
    Shell("bash -c '. " + db + "lib.sh && kiv_sign_in_role " + login + " " + password + "'");
    ResetApplicationForTests();
    CreateForms();
    TADOConnection* connection = DataModule6->ADO_DB;
    connection->SetConnected(false);
    connection->SetConnectionString(Utf8ToString("DRIVER={PostgreSQL UNICODE};DATABASE=" + database_ +
                                                 ";SERVER=localhost;PORT=" + KivServerPort() +
                                                 ";UID=" + login + ";PWD=" + password + ";SSLmode=prefer;"));
    connection->SetConnected(true);
    Shell("KIV_DATABASE=" + database_ + " " + db + "workstation remove " + login);
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    if (timerFirst) {
      Form1->Timer1->SetInterval(10);
      ProcessEventsUntilTimerFired(10, 1);
      Form1->Timer1->SetInterval(30000);
      String said, server;
      try {
        Form23->Edit1->SetText(u"econom");
        Form23->Edit2->SetText(DemoPassword("econom"));
        Form23->Button1->Click();
      } catch (const EADOError& e) {
        said = e.Message();
        server = e.ServerText();
      }
      EXPECT_EQ(StringToUtf8(said).rfind("Вход этого рабочего места удалён на сервере", 0), 0u)
          << StringToUtf8(said);
      // The server's words, naming the login, stay with the error for the box's details.
      EXPECT_NE(StringToUtf8(server).find(login), std::string::npos) << StringToUtf8(server);
    }
    for (int activation = 0; activation < 3; ++activation) Form23->OnActivate(Form23);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(StringToUtf8(boxes.Last().Text).rfind("Вход этого рабочего места удалён на сервере", 0), 0u)
        << StringToUtf8(boxes.Last().Text);
    EXPECT_FALSE(Form1->GetVisible());
    EXPECT_TRUE(Application->GetTerminated());
    DestroyForms();
  }
}

// The workstation signs in with a login the server's module bounds. Where the server cannot load it the
// login form says so once, naming the command that mends it, and the administrator, whom the module
// does not bound, still logs in and is looked up; a login it bounds is told why it is left out.
TEST_F(LoginTest, TheAdministratorLogsInWhileTheServerLacksTheSignInsModule) {
  const std::string nowhere = " set dynamic_library_path = '/nonexistent'";
  const std::string source = DataSourceDatabase();
  SqlIn(source, "alter role econom in database " + source + nowhere);
  SqlIn(database_, "alter role econom in database " + database_ + nowhere);
  struct TPutBack {
    std::string source, database;
    ~TPutBack() {
      SqlIn(source, "alter role econom in database " + source + " reset dynamic_library_path");
      SqlIn(database, "alter role econom in database " + database + " reset dynamic_library_path");
    }
  } putBack{source, database_};
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  CreateForms();
  for (int activation = 0; activation < 3; ++activation) Form23->OnActivate(Form23);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text,
            u"Вход этого рабочего места не допущен к базе данных: на сервере нет модуля kiv_bounds, который "
            u"ограничивает память этого входа (или он собран для другой версии сервера), а без него вход не "
            u"допускается: администратор сервера устанавливает его командой db/bounds/install. Администратор "
            u"(sys) входит в программу и без модуля; версия программы сверяется после входа.");
  EXPECT_EQ(boxes.Last().Flags & MB_ICONWARNING, MB_ICONWARNING);
  EXPECT_NE(StringToUtf8(boxes.Last().Details).find("kiv_bounds"), std::string::npos);
  EXPECT_EQ(Form23->GetCaption(), u"Авторизация (build: 20240325.54879)");
  EXPECT_TRUE(LogIn(u"sys", DemoPassword("sys")));
  EXPECT_EQ(boxes.Count(), 1);
  EXPECT_EQ(CurrentUser(), "sys " + database_);
  EXPECT_EQ(std::to_string(Form45->UserId), Scalar("select id from adm_user.users where s_name = 'sys'"));
  // The stamp is checked, and raised, once the administrator is in.
  EXPECT_EQ(Scalar("select d || ' ' || t from ver"), "20240325 54879");
  DestroyForms();
  ResetApplicationForTests();
  CreateForms();
  EXPECT_FALSE(LogIn(u"econom", DemoPassword("econom")));
  ASSERT_EQ(boxes.Count(), 3);
  EXPECT_NE(StringToUtf8(boxes.Last().Text).find("db/bounds/install"), std::string::npos)
      << StringToUtf8(boxes.Last().Text);
}

// econom's memory is held by the server's own module, loaded for the logins it bounds alone: where the
// server finds no such library (removed, or never installed) econom is left out and told why in Russian,
// while the administrator, who does not load it, logs in.
TEST_F(LoginTest, ALoginLeftOutForTheServersMissingModuleIsToldWhy) {
  const std::string nowhere = " in database " + database_ + " set dynamic_library_path = '/nonexistent'";
  SqlIn(database_, "alter role econom" + nowhere + "; alter role sys" + nowhere);
  CreateForms();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  const bool econom = LogIn(u"econom", DemoPassword("econom"));
  ResetApplicationForTests();
  CreateForms();
  const bool sys = LogIn(u"sys", DemoPassword("sys"));
  SqlIn(database_, "alter role econom in database " + database_ +
                       " reset dynamic_library_path; alter role sys in database " + database_ +
                       " reset dynamic_library_path");
  EXPECT_FALSE(econom);
  EXPECT_TRUE(sys);
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(
      boxes.Last().Text.substr(boxes.Last().Text.find(u'\n')),
      u"\n\nНе удалось подключиться к базе данных: на сервере нет модуля kiv_bounds, который ограничивает "
      u"память этого входа (или он собран для другой версии сервера), а без него вход не допускается: "
      u"администратор сервера устанавливает его командой db/bounds/install.");
  EXPECT_NE(StringToUtf8(boxes.Last().Details).find("could not access file"), std::string::npos)
      << StringToUtf8(boxes.Last().Details);
  DestroyForms();
}

TEST_F(LoginTest, APasswordReachesTheServerAsTypedWhateverItsQuotes) {
  // A throwaway login per password, so the demo logins keep theirs.
  const std::string login = "kivt_quoted_" + std::to_string(getpid());
  // A space inside and a no-break space at the end are kept, as db/set-passwords sets them.
  const char* const passwords[] = {"\"secret\"", "'secret'",  "\"unbalanced;UID=sys", "{brace}",
                                   "a;b=c",      "two words", "no-break\u00a0"};
  for (const char* password : passwords) {
    SCOPED_TRACE(password);
    std::string literal;
    for (const char* c = password; *c; ++c) literal += *c == '\'' ? std::string("''") : std::string(1, *c);
    SqlIn(database_, "drop role if exists " + login + "; create role " + login + " login password '" +
                         literal + "' in role kiv_read");
    for (const auto& args : {std::vector<std::string>{TestServer(), database_}, std::vector<std::string>{}}) {
      SetArguments(args);
      ResetApplicationForTests();
      CreateForms();
      TDialogRecorder boxes;
      EXPECT_TRUE(LogIn(Utf8ToString(login), Utf8ToString(password)));
      EXPECT_EQ(boxes.Count(), 0);
      EXPECT_EQ(CurrentUser().substr(0, login.size()), login);
      DestroyForms();
    }
  }
  SqlIn(database_, "drop role " + login);
}

TEST_F(LoginTest, ThePasswordBoxStartsEmptyAndTheMasterCodeNeedsItsConfiguration) {
  CreateForms();
  EXPECT_EQ(Form23->Edit2->GetText(), u"");
  EXPECT_EQ(Form23->Edit2->GetPasswordChar(), u'*');
  {
    // Without master.ini "5283" is an ordinary (wrong) password.
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_FALSE(LogIn(u"", u"5283"));
    EXPECT_EQ(boxes.Count(), 1);
  }
  DestroyForms();
  ResetApplicationForTests();
  Shell("mkdir -p " + config_.Path() + "/kiv-erp");
  const std::string master = config_.Path() + "/kiv-erp/master.ini";
  WriteBytes(master, "[master]\ncode=4711\nlogin=sys\npassword=" + StringToUtf8(DemoPassword("sys")) + "\n");
  Shell("chmod 600 " + master);
  CreateForms();
  {
    TDialogRecorder boxes;
    EXPECT_TRUE(LogIn(u"", u" 4711 "));
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Form45->Login, u"sys");
    EXPECT_EQ(CurrentUser(), "sys " + database_);
  }
  // A file others may read or write holds a password in the open: it is not used, and a box says why.
  for (const char* mode : {"644", "660", "602"}) {
    SCOPED_TRACE(mode);
    Shell(std::string("chmod ") + mode + " " + master);
    DestroyForms();
    ResetApplicationForTests();
    CreateForms();
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_FALSE(LogIn(u"", u"4711"));
    ASSERT_EQ(boxes.Count(), 2);
    const std::string why = StringToUtf8(boxes.Requests()[0].Text);
    EXPECT_NE(why.find(master), std::string::npos) << why;
    EXPECT_NE(why.find(std::string("0") + mode), std::string::npos) << why;
    EXPECT_NE(why.find("chmod 600"), std::string::npos) << why;
    EXPECT_EQ(boxes.Requests()[0].Caption, u"Ошибка");
  }
}

TEST_F(LoginTest, OneArgumentNamesTheDataSource) {
  SetArguments({"kiv_erp_dev"});
  CreateForms();
  TDialogRecorder boxes;
  ASSERT_TRUE(LogIn(u"milena", DemoPassword("milena")));
  EXPECT_EQ(Form1->GetCaption(), u"KIV.ERP (Data Source: kiv_erp_dev)");
  Form23->OnActivate(Form23);
  EXPECT_EQ(Form23->Label3->GetCaption(), u"");
  EXPECT_EQ(CurrentUser(), "milena " + DataSourceDatabase());
}

// The stamp waits for the first login of a newer build: the login form's activation only reads it, the
// administrator's login raises it at once, noted with his login, and the program's session has its own
// bounds on waits whatever the login's role says.
TEST_F(LoginTest, TheFirstLoginRaisesTheStampAndTheSessionKeepsItsBounds) {
  SetArguments({"kiv_erp_dev"});
  SqlIn(DataSourceDatabase(), "alter role sys in database " + DataSourceDatabase() +
                                  " set lock_timeout = 0; alter role sys in database " +
                                  DataSourceDatabase() + " set idle_in_transaction_session_timeout = 0");
  CreateForms();
  TDialogRecorder boxes;
  Form23->OnActivate(Form23);
  EXPECT_EQ(ScalarIn(DataSourceDatabase(), "select d || ' ' || t from ver"), "0 0");
  const bool shown = LogIn(u"sys", DemoPassword("sys"));
  SqlIn(DataSourceDatabase(), "alter role sys in database " + DataSourceDatabase() + " reset all");
  ASSERT_TRUE(shown);
  EXPECT_EQ(ScalarIn(DataSourceDatabase(),
                     "select d || ' ' || t || ' ' || s_login from ver_log order by id desc limit 1"),
            "20240325 54879 sys");
  std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
  q->SetConnection(DataModule6->ADO_DB);
  q->GetSQL()->Add(
      u"select current_setting('lock_timeout') || ' ' || "
      u"current_setting('idle_in_transaction_session_timeout')");
  q->Open();
  EXPECT_EQ(q->GetFields()->GetField(0)->GetAsString(), u"15s 1min");
}

TEST_F(LoginTest, CancelClosesTheLoginFormAndSoTheProgram) {
  CreateForms();
  EXPECT_EQ(Application->GetMainForm(), Form23);
  EXPECT_TRUE(Form23->GetVisible());
  EXPECT_FALSE(Form1->GetVisible());
  Form23->Button2->Click();
  EXPECT_TRUE(Application->GetTerminated());
}

TEST_F(LoginTest, PickingAStyleAppliesItAndRewritesTheFile) {
  CreateForms();
  ComboPick(u"Onyx Blue");
  EXPECT_EQ(TStyleManager::GetActiveStyle()->GetName(), u"Onyx Blue");
  EXPECT_EQ(ReadBytes(config_.Path() + "/kiv-erp/t_style.txt"), "Onyx Blue\r\n");
  ComboPick(u"Windows");
  EXPECT_EQ(TStyleManager::GetActiveStyle()->GetName(), u"Windows");
  EXPECT_EQ(ReadBytes(config_.Path() + "/kiv-erp/t_style.txt"), "Windows\r\n");
  Form23->OnActivate(Form23);
  EXPECT_EQ(Form23->ComboBox1->GetText(), u"Windows");
}

}  // namespace
