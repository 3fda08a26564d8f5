// The data module: numbers for SQL text, the stored connection that must open at creation, and the
// shared queries, which all open on the demo data with their persistent fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "app/Unit23.h"
#include "app/Unit6.h"
#include "erp/StartupForms.h"
#include "platform/ado/EarlyConnection.h"
#include "platform/controls/Dialogs.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/SourceDir.h"
#include "tests/app/AppFixture.h"

namespace {

TEST(ToDbDecimalTest, ReplacesTheFirstSeparatorWithTheDatabasesDelimiter) {
  struct Case {
    const char16_t* input;
    const char16_t* delimiter;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"12,5", u".", u"12.5"},
      {u"12.5", u".", u"12.5"},
      {u"7", u".", u"7"},
      {u"", u".", u"0"},
      {u"", u",", u"0"},
      {u"1,5,5", u".", u"1.5,5"},
      {u"1.234,5", u".", u"1.234.5"},
      {u"12.5", u",", u"12,5"},
      {u"0,75", u".", u"0.75"},
      {u" 3,5", u".", u" 3.5"},
      {u"abc", u".", u"abc"},
      {u"-0,5", u".", u"-0.5"},
      // An empty delimiter (an empty or new table ver) must not glue the digits together.
      {u"12,5", u"", u"12.5"},
      {u"12.5", u"", u"12.5"},
  };
  std::unique_ptr<TDataModule6> module(new TDataModule6(nullptr));
  for (const Case& c : cases) {
    module->SetDecimalDelimiter(c.delimiter);
    EXPECT_EQ(module->ToDbDecimal(c.input), c.result) << StringToUtf8(c.input);
  }
}

class DataModuleTest : public AppTest {};

TEST_F(DataModuleTest, SharedQueriesOpenWithTheirPersistentFields) {
  CreateForms();
  TDataModule6* dm = DataModule6;
  dm->operation->GetParameters()->ParamByName(u"id_proc_tech")->SetValue(1);
  dm->app_spec->GetParameters()->ParamByName(u"ii_id1")->SetValue(1);
  dm->app_spec->GetParameters()->ParamByName(u"ii_id2")->SetValue(1);
  for (TADOQuery* q : {dm->Smena1, dm->Smena2, dm->Smena3, dm->Smena4}) {
    q->GetParameters()->ParamByName(u"data")->SetValue(VarFromDateTime(EncodeDate(2024, 3, 1)));
    q->GetParameters()->ParamByName(u"OK")->SetValue(String(u"ta"));
  }
  for (TADOQuery* q : {dm->H_Tabel_1, dm->H_Tabel_2, dm->H_Tabel_3}) {
    q->GetParameters()->ParamByName(u"mnth")->SetValue(3);
    q->GetParameters()->ParamByName(u"yea")->SetValue(2024);
  }
  const std::pair<TCustomADODataSet*, bool> lists[] = {
      {dm->workers, true},
      {dm->department, true},
      {dm->staffpos, true},
      {dm->role, true},
      {dm->jur_person, true},
      {dm->nomenclature, true},
      {dm->operation_type, true},
      {dm->inventory_items, true},
      {dm->proc_tech, true},
      {dm->operation, false},
      {dm->msm, true},
      {dm->stock, true},
      {dm->stock_in, true},
      {dm->app_doc, true},
      {dm->app_spec, false},
      {dm->spec_out, false},
      {dm->Smena1, false},
      {dm->Smena2, false},
      {dm->Smena3, false},
      {dm->Smena4, false},
      {dm->H_Tabel_1, false},
      {dm->H_Tabel_2, false},
      {dm->H_Tabel_3, false},
      {dm->ver, true},
  };
  for (const auto& [query, hasRows] : lists) {
    SCOPED_TRACE(StringToUtf8(query->GetName()));
    ASSERT_NO_THROW(query->Open());
    if (hasRows) {
      EXPECT_GT(query->GetRecordCount(), 0);
    }
    // Persistent fields come from the resource, one component per field, named after the query.
    ASSERT_GT(query->GetFieldCount(), 0);
    EXPECT_EQ(query->GetFields()->GetField(0)->GetOwner(), dm);
    query->Close();
  }
  dm->department->Open();
  EXPECT_TRUE(dynamic_cast<TAutoIncField*>(dm->department->FieldByName(u"id")));
  EXPECT_TRUE(dm->department->FieldByName(u"s_parent")->GetReadOnly());
  dm->inventory_items->Open();
  EXPECT_TRUE(dynamic_cast<TFMTBCDField*>(dm->inventory_items->FieldByName(u"cost_price")));
  EXPECT_FALSE(dm->inventory_items->Locate(u"id", 0, {}));  // the "none" item is left out
}

// The program starts the module's connection ahead from the module's resource: the module must find
// the very settings it connects with, or the early connection is wasted.
TEST_F(DataModuleTest, TheModuleTakesOverTheConnectionStartedFromItsResource) {
  const std::unique_ptr<TEarlyConnection> early = ConnectDataModuleAhead();
  CreateForms();
  EXPECT_TRUE(early->Taken());
  EXPECT_TRUE(DataModule6->ADO_DB->GetConnected());
}

// The sign-in through the data source says which of its parts failed, from the driver's records as a
// refused sign-in, an unknown address, a removed workstation, the server's missing module and the rest
// give them.
TEST(DataSourceTest, TheBoxSaysWhichPartOfTheSignInFailed) {
  struct Case {
    const char16_t* state;
    const char16_t* driver;
    const char16_t* said;
  };
  const Case cases[] = {
      {u"IM002", u"[unixODBC][Driver Manager]Data source name not found", u"он не описан"},
      {u"08001", u"could not translate host name \"db1.office\" to address",
       u"адрес сервера из его описания не найден"},
      {u"08001", u"connection to server at \"192.0.2.2\", port 5433 failed: Connection refused",
       u"сервер по адресу и порту из его описания не отвечает"},
      {u"08001", u"server does not support SSL, but SSL was required", u"сервер не шифрует подключения"},
      {u"08001", u"FATAL:  pg_hba.conf rejects connection for host \"192.0.2.7\", user \"kiv_signin_ws\"",
       u"на сервере нет входа рабочего места из его описания"},
      {u"08001", u"FATAL:  no pg_hba.conf entry for host \"10.0.0.7\", user \"kiv_signin_ws\"",
       u"сервер не открыт для этого компьютера"},
      {u"08001", u"FATAL:  password authentication failed for user \"kiv_signin_ws\"",
       u"сервер не принял пароль входа рабочего места"},
      {u"08001", u"FATAL:  database \"kiv_erq\" does not exist", u"на сервере нет базы из его описания"},
      {u"08001", u"FATAL:  could not access file \"kiv_bounds\": No such file or directory",
       u"на сервере нет модуля kiv_bounds"},
      {u"08001",
       u"FATAL:  incompatible library \"/usr/lib/postgresql/15/lib/kiv_bounds.so\": version mismatch",
       u"на сервере нет модуля kiv_bounds"},
      {u"08001", u"FATAL:  something new", u"он не описан или его база недоступна"},
  };
  for (const Case& c : cases) {
    const String text =
        DataSourceUnreachableText(u"Provider=MSDASQL.1;Data Source=plant", {{c.state, 0, c.driver}});
    EXPECT_NE(text.find(String(u"«plant»: ") + c.said), String::npos) << StringToUtf8(text);
    // The driver's words stay out of the box's text.
    EXPECT_EQ(StringToUtf8(text).find("FATAL"), std::string::npos);
  }
}

// The driver manager reads its data sources once per process: the test runs in a process of its own.
TEST(DataSourceTest, ADataSourceThatCannotConnectStopsTheProgramWithTheError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTempFolder folder;
  const std::string ini = folder.File("odbc.ini");
  WriteBytes(ini, "[kiv_erp_dev]\nDriver=PostgreSQL Unicode\nServername=localhost\nPort=" +
                      std::string(KivServerPort()) +
                      "\nDatabase=happ_no_such_database\nUsername=econom\nPassword=" +
                      StringToUtf8(DemoPassword("econom")) + "\n");
  // As the program starts, with the connection started ahead, and without it.
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "started ahead" : "connected by the module");
    EXPECT_EXIT(
        {
          setenv("ODBCINI", ini.c_str(), 1);
          setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
          const std::unique_ptr<TEarlyConnection> early = ahead ? ConnectDataModuleAhead() : nullptr;
          InitTestApplication();
          TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
          SetArguments({});
          RunProgram(0, nullptr, [] { CreateAccountingForms(); });
          const bool stopped = boxes.Count() == 1 && Form1 == nullptr && Form23 == nullptr &&
                               Application->GetMainForm() == nullptr && (!early || early->Taken());
          std::fprintf(stderr, "boxes %d: %s\ndetails: %s\n", boxes.Count(),
                       boxes.Count() ? StringToUtf8(boxes.Last().Text).c_str() : "",
                       boxes.Count() ? StringToUtf8(boxes.Last().Details).c_str() : "");
          _exit(stopped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "boxes 1: Не удалось подключиться к базе данных через источник данных ODBC "
        "«kiv_erp_dev»[^\n]*tools/run[^\n]*tools/run --server СЕРВЕР --login ВХОД[^\n]*администратор "
        "сервера\\.\ndetails: .*happ_no_such_database.* does not exist");
  }
}

}  // namespace
