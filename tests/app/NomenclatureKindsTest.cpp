// Nomenclature kinds: the list opened from the menu shows the kinds with their departments, sorts both ways
// and closes with Esc; kinds are added, changed and deleted as typed; a kind's row opens its items with
// "Добавить" proposing the kind; a read-only login is refused by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit28.h"
#include "app/Unit29.h"
#include "app/Unit3.h"
#include "app/Unit6.h"
#include "app/Unit7.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Works the kinds list, its editor and the items screen through their own handlers, and compares
// what the screens show with what the database holds. WhenModal takes the form to wait for, the
// steps to run while it is open and the action that opens it, and tells whether it was shown. The
// screens and the tests share one query, DataModule6's nomenclature, so its cursor, sort and
// filter carry over from step to step. Tests that do not go through the menu open that query
// themselves before using the list.
class NomenclatureKindsTest : public ScreenTest {
 protected:
  TADOQuery* Kinds() { return DataModule6->nomenclature; }
  // Walks the shared query in its current sort order and leaves the cursor at the end, so a test
  // that needs a certain row must locate it afterwards.
  std::vector<std::string> ShownKinds() {
    std::vector<std::string> rows;
    for (Kinds()->First(); !Kinds()->GetEof(); Kinds()->Next())
      rows.push_back(StringToUtf8(Kinds()->FieldByName(u"s_caption")->GetAsString() + u"|" +
                                  Kinds()->FieldByName(u"s_department")->GetAsString()));
    return rows;
  }
  // Reads the row from the table itself, with the department's id instead of its name, so a stored
  // 0 is visible. The condition goes into the SQL as written, so quotes in it must already be
  // doubled.
  std::string StoredKind(const std::string& condition) {
    return Scalar("select s_caption || '|' || id_department from cmn_inventory_items.nomenclature where " +
                  condition);
  }
  // A fingerprint of the whole table: a change to any column of any row alters it, and ordering by
  // id makes it independent of the order in which rows are stored.
  const std::string kKindsTable =
      "select md5(string_agg(t::text, ',' order by t.id)) from cmn_inventory_items.nomenclature t";
};

TEST_F(NomenclatureKindsTest, TheMenuShowsTheKindsSortsBothWaysAndEscCloses) {
  StartAs("milena");
  // The "C" collation orders by bytes, so the expected string does not depend on the database's
  // locale.
  const std::string expected = Scalar(
      "select string_agg(n.s_caption || '|' || d.s_caption, ';' order by n.s_caption || '|' || d.s_caption "
      "collate \"C\") from cmn_inventory_items.nomenclature n join cmn_department.department d on d.id = "
      "n.id_department");
  std::vector<std::string> shown, descending, ascending;
  bool closed = false;
  EXPECT_TRUE(WhenModal(
      Form28,
      [&] {
        shown = ShownKinds();
        // The list opens sorted by caption ascending, so the first click turns it to descending
        // and the second brings back the opening order.
        ClickTitle(Form28->DBGridEh1, u"s_caption");
        descending = ShownKinds();
        ClickTitle(Form28->DBGridEh1, u"s_caption");
        ascending = ShownKinds();
        ClickTitle(Form28->DBGridEh1, u"s_department");
        // A new column starts descending and goes in front; the caption stays as the second key
        // with the direction its last click gave it.
        EXPECT_EQ(Kinds()->GetSort(), u"s_department DESC, s_caption ASC");
        SendKey(Form28->DBGridEh1, VK_ESCAPE);
        // Lets the key be handled before the modal result is read.
        ProcessPendingEvents();
        closed = Form28->GetModalResult() == mrCancel;
      },
      [&] { Form1->N9Click(nullptr); }));
  EXPECT_EQ(ascending, shown);
  // Reversed in place, so the descending list can be compared directly with the order shown at
  // opening.
  std::reverse(descending.begin(), descending.end());
  EXPECT_EQ(descending, shown);
  EXPECT_EQ(SortedJoined(shown), expected);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(Kinds()->GetActive());
}

TEST_F(NomenclatureKindsTest, AddChangeAndDeleteLandAsTyped) {
  StartAs("milena");
  Kinds()->Open();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  WhenModal(
      Form29,
      [&] {
        // Tag 1 marks the editor as opened for adding.
        EXPECT_EQ(Form29->GetTag(), 1);
        EXPECT_EQ(Form29->Edit1->GetText(), u"");
        EXPECT_GT(Form29->cb_department->GetRecordCount(), 1);
        // One space in front and two behind; the stored caption is expected without them, so the
        // editor must trim what was typed.
        Form29->Edit1->SetText(String(u" ") + kHostile + u"  ");
        SetLookupKey(Form29->p_department, 5);
        Form29->Button1Click(nullptr);
      },
      [&] { Form28->Button5Click(nullptr); });
  const std::string hostile = StringToUtf8(kHostile);
  // The caption contains an apostrophe, doubled here for SQL. It must come back unchanged,
  // followed by department 5.
  EXPECT_EQ(StoredKind("s_caption like 'O''Brien%'"), hostile + "|5");

  // Changed, with the department taken away: stored with 0 and still listed under "(нет)".
  Locate(Kinds(), u"s_caption", kHostile);
  // Remembered to check that the list returns to the same row after the change.
  const Integer recNo = Kinds()->GetRecNo();
  WhenModal(
      Form29,
      [&] {
        EXPECT_EQ(Form29->Edit1->GetText(), kHostile);
        EXPECT_EQ(LookupKey(Form29->p_department), 5);
        Form29->Edit1->SetText(String(kHostile) + u" 2");
        // -1 is the lookup's key for no choice, while the table receives 0, hence the "|0"
        // expected below.
        SetLookupKey(Form29->p_department, -1);
        Form29->Button1Click(nullptr);
      },
      [&] { Form28->Button2Click(nullptr); });
  EXPECT_EQ(StoredKind("s_caption like 'O''Brien%'"), hostile + " 2|0");
  EXPECT_EQ(Kinds()->GetRecNo(), recNo);
  EXPECT_EQ(Kinds()->FieldByName(u"s_caption")->GetAsString(), String(kHostile) + u" 2");

  // An empty name writes nothing and keeps the editor open.
  const std::string before = Scalar(kKindsTable);
  bool stayed = false;
  WhenModal(
      Form29,
      [&] {
        // Spaces alone count as an empty name.
        Form29->Edit1->SetText(u"   ");
        Form29->Button1Click(nullptr);
        // mrNone means that the editor has not been told to close. It is read here, while the form
        // is still open.
        stayed = Form29->GetModalResult() == mrNone;
      },
      [&] { Form28->Button5Click(nullptr); });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(boxes.Last().Text, u"Все поля должны быть заполнены!");
  EXPECT_EQ(Scalar(kKindsTable), before);

  // No keeps the kind; Yes deletes exactly it.
  Locate(Kinds(), u"s_caption", String(kHostile) + u" 2");
  // The fingerprint in before was taken after the rename, so it includes this kind and proves that
  // answering No kept it.
  boxes.AnswerButton(IDNO);
  Form28->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Caption, u"Удаление");
  EXPECT_EQ(Scalar(kKindsTable), before);
  boxes.AnswerButton(IDYES);
  Form28->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from cmn_inventory_items.nomenclature where s_caption like 'O''Brien%'"),
            "0");
  // Deleting the one kind must leave others in the list.
  EXPECT_FALSE(Kinds()->IsEmpty());

  // The filter box finds captions that start with the text; "Изменить" on an empty list opens nothing.
  Form28->Edit1->SetText(u"мет");
  // The text is typed in lower case while the captions begin with a capital, so the match ignores
  // case.
  EXPECT_EQ(Kinds()->GetRecordCount(), 3);  // Металлопрокат, Метизы, Металлоконструкции
  // The deleted kind's name matches nothing now, and its apostrophe must not break the filter
  // expression.
  Form28->Edit1->SetText(kHostile);
  ASSERT_TRUE(Kinds()->IsEmpty());
  // False here means that the editor never appeared.
  EXPECT_FALSE(WhenModal(
      Form29, [] {}, [&] { Form28->Button2Click(nullptr); }));
  Form28->Edit1->SetText(u"");
  // Clearing the box must switch filtering off.
  EXPECT_FALSE(Kinds()->GetFiltered());
}

TEST_F(NomenclatureKindsTest, AKindsRowOpensItsItemsAndAddProposesTheKind) {
  StartAs("milena");
  Kinds()->Open();
  Locate(Kinds(), u"s_caption", u"Стеллажи");
  const Integer kind = IntField(Kinds(), u"id");
  std::vector<std::string> marks;
  // -2 is neither an id nor the -1 of no choice, so a callback that never ran cannot pass for an
  // answer.
  Integer proposed = -2;
  EXPECT_TRUE(WhenModal(
      Form3,
      [&] {
        TDataSet* items = DataModule6->inventory_items;
        for (items->First(); !items->GetEof(); items->Next())
          marks.push_back(StringToUtf8(items->FieldByName(u"marka")->GetAsString()));
        // The item editor opens on top of the items screen; only the proposed kind is read and
        // nothing is saved.
        WhenModal(
            Form7, [&] { proposed = LookupKey(Form7->combo_nomenclature); },
            [] { Form3->Button1Click(nullptr); });
      },
      [&] {
        bool handled = false;
        // Columns and buttons count from zero, so this is the first button in the third column. It
        // belongs to the current row, which Locate has set to the chosen kind.
        Form28->DBGridEh1->GetColumns()->GetColumn(2)->GetCellButtons()->GetCellButton(0)->OnClick(nullptr,
                                                                                                   handled);
      }));
  EXPECT_EQ(SortedJoined(marks), Scalar("select string_agg(marka, ';' order by marka collate \"C\") from "
                                        "cmn_inventory_items.inventory_items where id_nom = " +
                                        std::to_string(kind)));
  EXPECT_EQ(proposed, kind);
  // The filter and the remembered kind must be gone after closing, or the next opening of the
  // items would still be narrowed to this kind.
  EXPECT_FALSE(DataModule6->inventory_items->GetFiltered());
  EXPECT_EQ(DataModule6->inventory_items->GetFilter(), u"");
  EXPECT_EQ(Form3->NomenclatureKindId, -1);
}

TEST_F(NomenclatureKindsTest, AReadOnlyLoginSeesTheServersRefusalAndTheListStays) {
  StartAs("econom");
  Kinds()->Open();
  const std::string before = Scalar(kKindsTable);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The same refusal is tried on both paths, first adding and then changing.
  for (bool adding : {true, false}) {
    // Changing works on the current row, so the row is located afresh in each round.
    Locate(Kinds(), u"s_caption", u"Метизы");
    bool stayed = false;
    WhenModal(
        Form29,
        [&] {
          Form29->Edit1->SetText(u"Крепёж");
          // Pressed as a user would press it, so the server's refusal ends up in a message box
          // instead of leaving the callback as an exception.
          AsUserEvent([] { Form29->Button1->Click(); });
          stayed = Form29->GetModalResult() == mrNone;
        },
        [&] {
          if (adding)
            Form28->Button5Click(nullptr);
          else
            Form28->Button2Click(nullptr);
        });
    EXPECT_TRUE(stayed);
    ASSERT_GE(boxes.Count(), 1);
    EXPECT_NE(boxes.Last().Text.find(u"Недостаточно прав"), String::npos) << StringToUtf8(boxes.Last().Text);
  }
  const Integer rows = Kinds()->GetRecordCount();
  Locate(Kinds(), u"s_caption", u"Метизы");
  // Yes answers the delete question; the default OK then closes the refusal.
  boxes.AnswerButton(IDYES);
  AsUserEvent([] { Form28->Button3Click(nullptr); });
  EXPECT_NE(boxes.Last().Text.find(u"Недостаточно прав"), String::npos);
  // The row must still be listed and current: the list may not drop it when the server has refused
  // the delete.
  EXPECT_EQ(Kinds()->GetRecordCount(), rows);
  EXPECT_EQ(Kinds()->FieldByName(u"s_caption")->GetAsString(), u"Метизы");
  EXPECT_EQ(Scalar(kKindsTable), before);
}

}  // namespace
