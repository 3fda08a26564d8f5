// Test support for the reference-data screens.
#include "tests/app/ScreenFixture.h"

#include <algorithm>

#include "app/Unit23.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "tests/SourceDir.h"

void ScreenTest::StartAs(const std::string& login) {
  CreateForms();
  DataModule6->ADO_DB->SetConnected(false);
  DataModule6->ADO_DB->SetConnectionString(LoginConnectionString({u"localhost", Utf8ToString(database_), u""},
                                                                 Utf8ToString(login), DemoPassword(login)));
  DataModule6->ADO_DB->SetConnected(true);
}

bool ScreenTest::WhenModal(TForm* form, const std::function<void()>& inside,
                           const std::function<void()>& opener) {
  bool seen = false;
  TTimer timer(nullptr);
  timer.SetInterval(5);
  timer.OnTimer = TNotifyEvent([&](TObject*) {
    if (!form->IsModal() || seen) return;
    seen = true;
    timer.SetEnabled(false);
    inside();
    if (form->IsModal()) form->Close();
  });
  timer.SetEnabled(true);
  opener();
  timer.SetEnabled(false);
  return seen;
}

void ScreenTest::Locate(TDataSet* data, const char16_t* field, const String& value) {
  for (data->First(); !data->GetEof(); data->Next())
    if (data->FieldByName(field)->GetAsString() == value) return;
  ADD_FAILURE() << "no row with " << StringToUtf8(field) << " = " << StringToUtf8(value);
}

void ScreenTest::ClickTitle(TDBGridEh* grid, const char16_t* field) {
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    if (column->GetFieldName() == field) grid->OnTitleClick(grid, column);
  }
}

void ScreenTest::HeldElsewhere(const std::string& sql, double seconds) {
  WriteBytes(config_.File("held.sql"), "set application_name = 'kiv_held';\nbegin;\n" + sql +
                                           ";\nselect pg_sleep(" + std::to_string(seconds) + ");\ncommit;\n");
  // The script goes in on standard input: the server's account may not read the test's folder.
  WriteBytes(config_.File("held.sh"), ". " + std::string(KivSourceDir()) + "/db/lib.sh\nkiv_psql -d " +
                                          database_ + " < " + config_.File("held.sql") + "\n");
  Shell("bash " + config_.File("held.sh") + " >/dev/null 2>&1 &");
  for (int i = 0;
       i < 500 && Scalar("select count(*) from pg_stat_activity where application_name = 'kiv_held' "
                         "and wait_event = 'PgSleep' and datname = '" +
                         database_ + "'") != "1";
       ++i)
    Shell("sleep 0.01");
}

void ScreenTest::WaitHeld() {
  for (int i = 0; i < 1000 && Scalar("select count(*) from pg_stat_activity where application_name = "
                                     "'kiv_held' and datname = '" +
                                     database_ + "'") != "0";
       ++i)
    Shell("sleep 0.01");
}

std::string SortedJoined(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  std::string joined;
  for (const std::string& r : rows) joined += (joined.empty() ? "" : ";") + r;
  return joined;
}

void AsUserEvent(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    Application->HandleException(nullptr, std::current_exception());
  }
}
