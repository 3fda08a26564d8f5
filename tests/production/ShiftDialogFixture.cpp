// Test support for the shift dialog's saves (tests/production/ShiftDialogFixture.h).
#include "tests/production/ShiftDialogFixture.h"

#include <gtest/gtest.h>

#include "app/DbAccess.h"
#include "app/Unit45.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/Unit11.h"
#include "production/Unit55.h"
#include "tests/app/ScreenWrites.h"

// Drives the shift journal and its record dialog through their own event handlers, so a test saves
// records by the same path as a user. NewLine prepares a line that is reserved and released, and
// Save then records pieces on it, returning the id. Save calls Journal itself, so each save starts
// from shift 1 of the test's day.
void ShiftDialogTest::Journal() {
  for (TADOQuery* q : {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4})
    q->GetParameters()->ParamByName(u"OK")->SetValue(String(u"ta"));
  Form45->DateT->SetDateTime(day_);
  Form45->DateTChange(nullptr);
  Form45->RadioButton1->SetChecked(true);
  Form45->CurrentShift = 1;
  Form45->SelectShiftQuery();
}

void ShiftDialogTest::As(const std::string& login) {
  Reconnect(login);
  Form45->Login = Utf8ToString(login);
}

std::string ShiftDialogTest::NewLine(int pieces) {
  const std::string line = Scalar(
      "insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) values "
      "(5, 13, 5, 10, " +
      std::to_string(pieces) + ", 1000, 760) returning id");
  // Opened only after the insert, so the new row is in the set; the double click acts on the
  // current row, hence the Locate.
  Form55->app_spec->Open();
  Locate(Form55->app_spec, u"id", Utf8ToString(line));
  Form55->DBGridEh1DblClick(nullptr);
  Form55->app_spec->Close();
  // The warehouse releases the blanks into production.
  ReleaseIssueLine(
      DataModule6->ADO_DB, DataModule6->cmd_all,
      std::stoi(Scalar("select min(id) from stk_stocks.spec_out where id_gds = 10 and id_app_spec=" + line)));
  EXPECT_EQ(Scalar("select state || '/' || accept from mnf_app.app_spec where id=" + line), "2/true");
  return line;
}

int ShiftDialogTest::Save(const std::string& line, const String& quantity, const std::vector<int>& members,
                          const std::function<void()>& inBrigadePhase) {
  Journal();
  // OK answers each box so that none blocks the run; the loop at the end turns each one recorded
  // into a failure.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  int id = 0;
  // The last lambda opens the dialog and the first runs while it is modal, so id is set by the
  // time WhenModal returns.
  EXPECT_TRUE(WhenModal(
      Form11,
      [&] {
        SetLookupKey(Form11->LCB_id_doc, kShelf);
        Form11->LCB_id_docCloseUp(nullptr);
        SetLookupKey(Form11->LCB_id_doc_item, std::stoi(line));
        Form11->LCB_id_doc_itemCloseUp(nullptr);
        // The name is only filler text: the worker is set by WorkerId, without opening the
        // personnel list.
        Form11->Edit1->SetText(u"работник");
        Form11->WorkerId = 10;
        Form11->Edit3->SetText(quantity);
        Form11->Edit6->SetText(u"0");
        Form11->Button1Click(nullptr);
        id = Form11->ShiftRecordId;
        if (inBrigadePhase) inBrigadePhase();
        // The personnel list is opened anew for each member, since one pick adds one worker.
        for (int member : members)
          WhenModal(
              Form5,
              [&] {
                Locate(DataModule6->workers, u"id", IntToStr(member));
                Form5->Button2Click(nullptr);
              },
              [] { Form11->Button7Click(nullptr); });
        // Splitting shares the pieces with the members: 6 pieces with one member listed become two
        // records of 3, and id stays that of the first.
        if (members.empty())
          Form11->Button2Click(nullptr);
        else
          Form11->Button9Click(nullptr);
      },
      [] { Form45->Button1Click(nullptr); }));
  for (const TDialogRequest& r : boxes.Requests())
    ADD_FAILURE() << StringToUtf8(r.Caption) << ": " << StringToUtf8(r.Text);
  return id;
}
