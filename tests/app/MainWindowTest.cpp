// The main window: every menu item opens its screen and leaves its dataset closed, Esc and "Выход"
// close the window, and the database clean-up (No sends nothing; Yes empties production, stock and
// purchases in one transaction, keeps the reference data and ends the program).
#include <gtest/gtest.h>

#include <memory>

#include "app/Unit1.h"
#include "app/Unit23.h"
#include "app/Unit6.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/graphics/Images.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ScreenFixture.h"
#include "tests/platform/grids/CellAlignment.h"

namespace {

// Clicks the main form's menu items and checks what each click leaves behind in the forms, the
// shared data module and the database. CreateForms comes first in each test, because Form1,
// DataModule6 and the other screens are reached through it. A modal screen blocks its caller, so
// checks on an open window are handed over as callbacks or run from timers. The clean-up tests log
// in with ConnectAs, take Counts or ReferenceCounts as one string, answer the question box and
// compare the strings again.
class MainWindowTest : public AppTest {
 protected:
  // The connection as the given login, as "Вход" leaves it.
  void ConnectAs(const std::string& login) {
    // The login is part of the connection string, so the connection is dropped, given the new
    // string and opened again.
    DataModule6->ADO_DB->SetConnected(false);
    DataModule6->ADO_DB->SetConnectionString(
        LoginConnectionString({Utf8ToString(TestServer()), Utf8ToString(database_), u""}, Utf8ToString(login),
                              DemoPassword(login)));
    DataModule6->ADO_DB->SetConnected(true);
  }
  // Nine counts joined by spaces, so one string comparison covers them all. The last is not a
  // table's size but the number of items with a non-zero cost price: a clean-up has to reset those
  // prices while the item rows themselves stay, as ReferenceCounts checks.
  std::string Counts() {
    return Scalar(
        "select (select count(*) from mnf_app.app_doc) || ' ' || (select count(*) from mnf_app.app_spec) || "
        "' ' || "
        "(select count(*) from stk_stocks.stock) || ' ' || (select count(*) from stk_stocks.stock_in) || ' ' "
        "|| "
        "(select count(*) from stk_purchase.purchase_doc) || ' ' || (select count(*) from "
        "accounts_dep.smena) || ' ' "
        "|| (select count(*) from accounts_dep.h_tabel) || ' ' || (select count(*) from "
        "mnf_proc_tech.tp_operation) "
        "|| ' ' || (select count(*) from cmn_inventory_items.inventory_items where cost_price <> 0)");
  }
  // Twelve row counts of the tables a clean-up must leave alone. Only the number of rows is
  // compared, not their contents. proc_tech is counted here while its neighbour tp_operation is in
  // Counts, so the line between kept and emptied data runs through the same schema.
  std::string ReferenceCounts() {
    return Scalar(
        "select (select count(*) from cmn_department.department) || ' ' || (select count(*) from "
        "cmn_contractor.person) || ' ' || (select count(*) from hrms_staffpos.staffpos) || ' ' || (select "
        "count(*) "
        "from adm_role.roles) || ' ' || (select count(*) from adm_user.users) || ' ' || (select count(*) "
        "from "
        "cmn_contractor.jur_person) || ' ' || (select count(*) from cmn_inventory_items.nomenclature) || ' ' "
        "|| "
        "(select count(*) from cmn_inventory_items.inventory_items) || ' ' || (select count(*) from "
        "mnf_operation.operation_type) || ' ' || (select count(*) from mnf_proc_tech.proc_tech) || ' ' || "
        "(select "
        "count(*) from mnf_operation.operation) || ' ' || (select count(*) from ver)");
  }
};

// Runs one round per table row: mark the form's Tag, click the item, then look at the dataset and
// the Tag once the screen has closed.
TEST_F(MainWindowTest, EveryMenuItemOpensItsScreenAndClosesItsDatasetAfterwards) {
  CreateForms();
  struct Case {
    const char16_t* item;
    const char16_t* form;
    TDataSet* dataSet;  // the shared query the item opens, if any
    // The Tag expected after the click: 0 or 32 where the item sets it.
    int tag;            // 7 where the item leaves the Tag alone
  };
  TDataModule6* dm = DataModule6;
  const Case cases[] = {
      {u"N19", u"Form30", dm->department, 7}, {u"N1", u"Form5", dm->workers, 0},
      {u"N8", u"Form26", dm->staffpos, 7},    {u"N21", u"Form32", dm->role, 7},
      {u"N24", u"Form34", dm->jur_person, 0}, {u"N9", u"Form28", dm->nomenclature, 7},
      {u"N3", u"Form3", nullptr, 0},          {u"N6", u"Form8", dm->operation_type, 0},
      {u"N4", u"Form4", dm->proc_tech, 0},    {u"N20", u"Form35", dm->role, 0},
      {u"N30", u"Form59", nullptr, 7},        {u"N31", u"Form60", nullptr, 7},
      {u"N15", u"Form36", dm->stock, 0},      {u"N14", u"Form50", nullptr, 7},
      {u"N33", u"Form74", nullptr, 7},        {u"N25", u"Form46", nullptr, 7},
      {u"N26", u"Form55", nullptr, 7},        {u"N27", u"Form45", nullptr, 7},
      {u"N17", u"Form41", dm->app_doc, 0},    {u"N32", u"Form67", nullptr, 32},
      {u"N34", u"Form70", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.item));
    auto* form = dynamic_cast<TForm*>(Application->FindComponent(c.form));
    ASSERT_NE(form, nullptr);
    // 7 is a marker that no item in the table writes. N19 must leave it at 7, while N1 must turn
    // it into 0 and N32 into 32.
    form->SetTag(7);
    bool openWhileShown = false;
    TDataSet* data = c.dataSet;
    EXPECT_TRUE(WhileModal(form, [&] {
      // The dataset is closed again by the time the click returns, so its opening can only be seen
      // through an event while the screen is being shown.
      if (data) data->AfterOpen = TDataSetNotifyEvent([&](TDataSet*) { openWhileShown = true; });
      // "Заявки" stays disabled; its handler still opens its screen.
      if (String(c.item) == u"N26")
        Form1->N26Click(Form1);
      else
        Form1->MenuItem(c.item)->Click();
    }));
    // Rows without a shared query check only that the form was shown and what its Tag became.
    if (data) {
      EXPECT_TRUE(openWhileShown);
      EXPECT_FALSE(data->GetActive());
      // The handler holds a reference to openWhileShown, which ends with this round. dm->role
      // serves both N21 and N20, so a handler left in place would be called again with a dead
      // reference.
      data->AfterOpen = TDataSetNotifyEvent();
    }
    EXPECT_EQ(form->GetTag(), c.tag);
  }
  EXPECT_FALSE(Form1->MenuItem(u"N26")->GetEnabled());
  EXPECT_FALSE(Form1->MenuItem(u"N11")->GetVisible());
  EXPECT_FALSE(Form1->MenuItem(u"N7")->GetVisible());
  // Counts the top level of the menu only; nested items are not included.
  EXPECT_EQ(Form1->MainMenu1->GetItems()->GetCount(), 9);
}

// The form outlives each showing, so a box unticked by an earlier use would still be unticked. The
// menu item has to tick it again itself.
TEST_F(MainWindowTest, ShipmentsFromTheMenuOpenWithAllTicked) {
  CreateForms();
  auto* sources = dynamic_cast<TForm*>(Application->FindComponent(u"Form70"));
  ASSERT_NE(sources, nullptr);
  auto* all = dynamic_cast<TCheckBox*>(sources->FindComponent(u"CheckBox1"));
  ASSERT_NE(all, nullptr);
  // As a shipment request leaves it: unticked, filtered by its employee.
  all->SetChecked(false);
  EXPECT_TRUE(WhileModal(sources, [&] { Form1->MenuItem(u"N34")->Click(); }));
  EXPECT_TRUE(all->GetChecked());
}

TEST_F(MainWindowTest, TheJournalWiderThanTheDesktopKeepsItsExitButtonInSight) {
  CreateForms();
  auto* journal = dynamic_cast<TForm*>(Application->FindComponent(u"Form45"));
  ASSERT_NE(journal, nullptr);
  auto* exit = dynamic_cast<TControl*>(journal->FindComponent(u"Button4"));
  ASSERT_NE(exit, nullptr);
  const TRect work = Screen->GetWorkAreaRect();
  // On a desktop wide enough for the journal nothing would need shrinking and the checks below
  // would prove nothing, so the test stops here.
  ASSERT_GT(journal->GetWidth(), work.Width());  // as laid out, wider than this desktop
  EXPECT_TRUE(WhileModal(journal, [&] { Form1->MenuItem(u"N27")->Click(); }));
  EXPECT_LE(journal->GetWidth(), work.Width());
  // Left is relative to the button's parent, so the right edge is measured against that parent's
  // client width, not the form's.
  EXPECT_LE(exit->GetLeft() + exit->GetWidth(), exit->GetParent()->GetClientWidth());
  EXPECT_GE(exit->GetLeft(), 0);
}

// The journal's colour column, as wide as the journal has it, over a query of a colour's name: a name
// wider than the column shows its beginning, centred or not ("AL 7035 светло-сер" before).
TEST_F(MainWindowTest, TheJournalsColourColumnShowsALongColourNameFromItsBeginning) {
  CreateForms();
  ConnectAs("sys");
  auto* journal = dynamic_cast<TDBGrid*>(Application->FindComponent(u"Form45")->FindComponent(u"DBGrid2"));
  ASSERT_NE(journal, nullptr);
  // Stays 0 when no column shows s_caption_color; the assertion after the loop then stops the
  // test.
  Integer width = 0;
  for (Integer i = 0; i < journal->GetColumns()->GetCount(); ++i)
    if (journal->GetColumns()->GetItem(i)->GetFieldName() == u"s_caption_color")
      width = journal->GetColumns()->GetItem(i)->GetWidth();
  ASSERT_GT(width, 0);
  // The form owns the query, the source and the grid created below, so releasing it frees them
  // too.
  std::unique_ptr<TForm> form(new TForm(nullptr, 0));
  form->AfterConstruction();
  form->SetBounds(0, 0, 300, 200);
  auto* colours = new TADOQuery(form.get());
  colours->SetConnection(DataModule6->ADO_DB);
  colours->GetSQL()->SetText(
      u"select marka as s_caption_color from cmn_inventory_items.inventory_items where marka like 'RAL "
      u"7035%'");
  auto* source = new TDataSource(form.get());
  source->SetDataSet(colours);
  auto* grid = new TDBGrid(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 280, 160);
  grid->SetDataSource(source);
  TColumn* colour = grid->GetColumns()->Add();
  colour->SetFieldName(u"s_caption_color");
  colour->SetWidth(width);
  colours->Open();
  form->Show();
  ProcessPendingEvents();
  // Makes sure that the current row holds the very text measured next.
  ASSERT_EQ(colours->FieldByName(u"s_caption_color")->GetAsString(), u"RAL 7035 светло-серый");
  // The name must overflow the column; one that fits would rightly be drawn at a different place
  // under each alignment.
  ASSERT_GT(GridTextWidth(grid, u"RAL 7035 светло-серый"), width);
  // Picture 0 is the reference; 1 is the centred cell and 2 the right-aligned one. Equal pictures
  // mean that an overflowing text starts at the same place under each alignment.
  const auto pictures = CellUnderEachAlignment(grid, colour, 1, 1);
  EXPECT_TRUE(pictures[1] == pictures[0]) << "centred";
  EXPECT_TRUE(pictures[2] == pictures[0]) << "right-aligned";
}

TEST_F(MainWindowTest, EveryAccountingWindowCarriesTheProgramsIcon) {
  CreateForms();
  int forms = 0;
  for (Integer i = 0; i < Screen->GetCustomFormCount(); ++i) {
    TCustomForm* form = Screen->GetCustomForm(i);
    const String name = form->ClassName();
    // Keeps only classes named TForm followed by a digit: TForm28 passes, plain TForm is too
    // short. The length test comes first so that name[5] exists when it is read.
    if (name.size() < 6 || name.rfind(u"TForm", 0) != 0 || name[5] < u'0' || name[5] > u'9') continue;
    ++forms;
    EXPECT_FALSE(form->GetIcon()->GetEmpty()) << StringToUtf8(name);
    EXPECT_GE(form->GetIcon()->GetWidth(), 16) << StringToUtf8(name);
  }
  // Without this, a filter that matched no form would let the test pass unchecked.
  EXPECT_GT(forms, 0);
}

TEST_F(MainWindowTest, EscAndExitCloseTheWindow) {
  for (const char16_t* item : {u"N5", u"Esc"}) {
    SCOPED_TRACE(StringToUtf8(item));
    // Each way of closing gets newly built forms, so the second round does not inherit a window
    // closed by the first.
    CreateForms();
    EXPECT_TRUE(Form1->Button1->GetCancel());
    // ShowModal does not return until the window closes, so the click has to come from a timer
    // that fires inside its message loop.
    TTimer later(nullptr);
    later.SetInterval(5);
    later.OnTimer = TNotifyEvent([&](TObject*) {
      // Ticks that arrive before the window is modal are ignored and the timer keeps trying.
      if (!Form1->IsModal()) return;
      // Switched off before the click so that a further tick cannot press again while the window
      // is closing.
      later.SetEnabled(false);
      // Esc presses the zero-sized cancel button.
      if (String(item) == u"Esc")
        Form1->Button1->Click();
      else
        Form1->MenuItem(item)->Click();
    });
    later.SetEnabled(true);
    Form1->ShowModal();
    EXPECT_FALSE(Form1->GetVisible());
    DestroyForms();
  }
}

TEST_F(MainWindowTest, CleanUpAnsweredNoSendsNothing) {
  CreateForms();
  ConnectAs("sys");
  const std::string before = Counts();
  TDialogRecorder boxes(TDialogAnswer::Button(IDNO));
  Form1->MenuItem(u"N28")->Click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Очистить базу?");
  EXPECT_EQ(boxes.Last().Caption, u"Запрос");
  // MB_DEFBUTTON2 makes No the default button, which is what Enter on the box relies on.
  EXPECT_EQ(boxes.Last().Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(Counts(), before);
  // The query's text is still empty, so no clean-up statement was even prepared.
  EXPECT_EQ(DataModule6->Control->GetSQL()->GetCount(), 0);
  EXPECT_FALSE(Application->GetTerminated());
}

TEST_F(MainWindowTest, EnterOnTheCleanUpQuestionAnswersNo) {
  CreateForms();
  ConnectAs("sys");
  const std::string before = Counts();
  // The real box, as the user meets it: no hook answers it.
  const TDialogHook hook = SetDialogHook(nullptr);
  // Puts the hook back however the test ends; otherwise later tests would meet real boxes that
  // nobody answers.
  auto restore = MakeScopeExit([&] { SetDialogHook(hook); });
  String asked;
  bool stuck = false;
  TTimer enter(nullptr);
  TTimer unstick(nullptr);
  enter.SetInterval(20);
  // The menu click below is held up by the open box, so the key press comes from this timer, which
  // polls every 20 ms until a box with text is up.
  enter.OnTimer = TNotifyEvent([&](TObject*) {
    if (ActiveDialogText().empty()) return;
    enter.SetEnabled(false);
    // The text is read before Enter is sent, because the box may be gone afterwards.
    asked = ActiveDialogText();
    SendKeyToActiveDialog(VK_RETURN);
    // The three seconds of grace start only once Enter has been sent.
    unstick.SetEnabled(true);
  });
  // A box that Enter leaves open is closed by No, so that the failure is reported, not waited for.
  unstick.SetInterval(3000);
  unstick.SetEnabled(false);
  unstick.OnTimer = TNotifyEvent([&](TObject*) {
    unstick.SetEnabled(false);
    // Becomes true only if a box was still there to be clicked, meaning that Enter had not closed
    // it.
    stuck = ClickActiveDialogButton(u"Нет");
  });
  enter.SetEnabled(true);
  Form1->MenuItem(u"N28")->Click();
  EXPECT_EQ(asked, u"Очистить базу?");
  EXPECT_FALSE(stuck);
  EXPECT_EQ(Counts(), before);
  EXPECT_FALSE(Application->GetTerminated());
}

TEST_F(MainWindowTest, CleanUpEmptiesProductionStockAndPurchasesAndEndsTheProgram) {
  CreateForms();
  ConnectAs("sys");
  // Requires at least one app_doc row to begin with, or emptying would prove nothing. Counts
  // starts with that number: "0 5 ..." gives "0 " and fails, "12 5 ..." gives "12" and passes.
  ASSERT_NE(Counts().substr(0, 2), "0 ");
  const std::string reference = ReferenceCounts();
  TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
  Form1->MenuItem(u"N28")->Click();
  // One zero for each of the nine counts, the non-zero cost prices included.
  EXPECT_EQ(Counts(), "0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(ReferenceCounts(), reference);
  EXPECT_TRUE(Application->GetTerminated());
}

TEST_F(MainWindowTest, ARefusedCleanUpChangesNothingAndTheWindowStays) {
  CreateForms();
  // milena may not clean the database: the server refuses the first schema after the plain truncates.
  ConnectAs("milena");
  const std::string before = Counts();
  // Yes to the question, OK to the refusal's box.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // Queued for the first box only; the recorder's default OK then answers the refusal.
  boxes.AnswerButton(IDYES);
  AsUserEvent([] { Form1->MenuItem(u"N28")->Click(); });
  ASSERT_EQ(boxes.Count(), 2);
  // The message has to speak of missing rights in the user's language, without the server's raw
  // ERROR prefix.
  EXPECT_NE(boxes.Last().Text.find(u"прав"), String::npos) << StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(boxes.Last().Text.find(u"ERROR"), String::npos) << StringToUtf8(boxes.Last().Text);
  // The truncates that ran before the refusal must have been rolled back, so the counts are the
  // old ones.
  EXPECT_EQ(Counts(), before);
  EXPECT_FALSE(Application->GetTerminated());
  // A transaction left open would take in whatever the shared connection does next.
  EXPECT_FALSE(DataModule6->ADO_DB->GetInTransaction());
}

}  // namespace
