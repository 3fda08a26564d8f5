// The norms dialog of an operation: opened from the processes screen for the current operation, new
// rows belong to that operation, a changed cell is written when its column is left, "Сохранить"
// writes the pending change, Esc discards it, and "Удалить" asks and keeps the last norm. Every write,
// the grid's own included, meets another user's change as the other writes do, whether the grid
// stands on the database query or on an in-memory copy of the norms.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/EditGuard.h"
#include "app/Unit4.h"
#include "app/Unit6.h"
#include "gridlib/memtable/ADODataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "production/Unit22.h"
#include "tests/app/ScreenFixture.h"

namespace {

class NormsTest : public ScreenTest {
 protected:
  void OpenOperation(int id) {
    TADOQuery* operations = DataModule6->operation;
    operations->Close();
    operations->GetParameters()->ParamByName(u"id_proc_tech")->SetValue(1);
    operations->Open();
    Locate(operations, u"id", IntToStr(id));
  }
  // Shows the dialog as the processes screen does and runs inside while it is shown.
  void WithNorms(const std::function<void()>& inside) {
    Form4->SetTag(0);
    Form4->CheckBox1->SetChecked(true);
    EXPECT_TRUE(WhenModal(Form22, inside, [] { Form4->DBGrid1DblClick(nullptr); }));
  }
  // Operation 10001's norms as the demo data has them: 20 at 35.5 with 10 %, 25 at 38 with 15 %.
  void DemoNorms() {
    Sql("delete from accounts_dep.norm where o_id = 10001; insert into accounts_dep.norm (o_id, norma, "
        "price, "
        "prize) values (10001, 20, 35.5, 10), (10001, 25, 38, 15)");
  }
  // Inside the shown dialog, inside runs on the list its grid stands on: the table the processes screen
  // opened, or an in-memory copy of the same norms read through a data driver.
  void OnNorms(bool inMemory, const std::function<void(TDataSet*)>& inside) {
    WithNorms([&] {
      std::unique_ptr<TMemTableEh> copy;
      TDataSet* list = Form22->norm;
      if (inMemory) {
        copy = std::make_unique<TMemTableEh>(nullptr);
        auto* driver = new TADODataDriverEh(copy.get());
        driver->SetADOConnection(DataModule6->ADO_DB);
        driver->SetSelectSQL(
            u"select id, o_id, norma, price, prize from accounts_dep.norm where o_id = 10001 order by norma");
        copy->SetDataDriver(driver);
        copy->SetFetchAllOnOpen(true);
        Form22->AttachNorms(copy.get());
        copy->Open();
        list = copy.get();
      }
      inside(list);
      if (inMemory) Form22->AttachNorms(Form22->norm);
      Form22->Button3Click(nullptr);
    });
  }
  std::string Norms(int operation) {
    return Scalar(
        "select string_agg(norma || ':' || price::float8 || ':' || prize, ' ' order by norma) from "
        "accounts_dep.norm where o_id = " +
        std::to_string(operation));
  }
};

TEST_F(NormsTest, EditingTheNormsOfAnOperation) {
  StartAs("milena");
  OpenOperation(10001);
  TADOTable* norm = Form22->norm;
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  WithNorms([&] {
    ASSERT_EQ(norm->GetRecordCount(), 2);
    EXPECT_EQ(norm->FieldByName(u"norma")->GetAsInteger(), 20);
    EXPECT_EQ(norm->FieldByName(u"price")->GetDisplayText(), u"35,50");
    // A change left with Esc is not written.
    Form22->DBGrid1ColEnter(nullptr);
    norm->FieldByName(u"price")->SetAsFloat(99);
    Form22->Button3Click(nullptr);
  });
  EXPECT_EQ(Norms(10001), "20:35.5:10 25:38:15");

  WithNorms([&] {
    // A changed cell is written when its column is left; a new row gets the operation.
    Form22->DBGrid1ColEnter(nullptr);
    norm->FieldByName(u"price")->SetAsFloat(1.2346);
    Form22->DBGrid1ColExit(nullptr);
    EXPECT_EQ(norm->FieldByName(u"price")->GetDisplayText(), u"1,235");
    norm->Append();
    norm->FieldByName(u"norma")->SetAsInteger(22);
    norm->FieldByName(u"price")->SetAsFloat(36);
    Form22->DBGrid1ColExit(nullptr);
    EXPECT_EQ(norm->GetRecordCount(), 3);
    // Delete asks; No keeps the row.
    boxes.AnswerButton(IDNO);
    Form22->Button2Click(nullptr);
    EXPECT_EQ(boxes.Last().Text, u"Удалить строку?");
    EXPECT_EQ(norm->GetRecordCount(), 3);
    // "Сохранить" writes the pending change and closes.
    Form22->DBGrid1ColEnter(nullptr);
    norm->FieldByName(u"prize")->SetAsInteger(7);
    Form22->Button1Click(nullptr);
  });
  const std::string after = Norms(10001);
  EXPECT_NE(after.find("20:1.2346:10"), std::string::npos) << after;
  EXPECT_NE(after.find("22:36:"), std::string::npos) << after;
  EXPECT_NE(after.find(":7"), std::string::npos) << after;

  // An operation without norms: the first typed norm is its own; the last norm cannot be deleted.
  OpenOperation(10002);
  WithNorms([&] {
    EXPECT_TRUE(norm->IsEmpty());
    Form22->DBGrid1ColEnter(nullptr);
    norm->FieldByName(u"norma")->SetAsInteger(40);
    Form22->DBGrid1ColExit(nullptr);
    // Said, not passed over in silence.
    const int asked = boxes.Count();
    Form22->Button2Click(nullptr);
    EXPECT_EQ(boxes.Count(), asked + 1);
    EXPECT_EQ(boxes.Last().Text,
              u"У операции остался один норматив: последний норматив удалить нельзя. Строка не удалена.");
    EXPECT_EQ(norm->GetRecordCount(), 1);
  });
  EXPECT_EQ(Norms(10002), "40:0:0");
}

TEST_F(NormsTest, ANewNormTakesItsPlaceInTheOrderAtOnce) {
  StartAs("milena");
  OpenOperation(10001);
  TADOTable* norm = Form22->norm;
  const auto shown = [norm] {
    std::string order;
    for (norm->First(); !norm->GetEof(); norm->Next())
      order += std::to_string(norm->FieldByName(u"norma")->GetAsInteger()) + " ";
    return order;
  };
  WithNorms([&] {
    // Norms 20 and 25; a norm of 10 typed in a new last row goes first as soon as its column is left,
    // and stays the current row.
    norm->Append();
    norm->FieldByName(u"norma")->SetAsInteger(10);
    Form22->DBGrid1ColExit(nullptr);
    EXPECT_EQ(norm->FieldByName(u"norma")->GetAsInteger(), 10);
    EXPECT_EQ(norm->GetRecNo(), 1);
    EXPECT_EQ(shown(), "10 20 25 ");
    Form22->Button3Click(nullptr);
  });
  EXPECT_EQ(Norms(10001), "10:0:0 20:35.5:10 25:38:15");
}

TEST_F(NormsTest, ANormChangedOrDeletedMeanwhileIsRefusedInRussianWhicheverWayItIsWritten) {
  StartAs("milena");
  const std::string changed = StringToUtf8(kRowChangedText);
  OpenOperation(10001);
  struct Case {
    const char* name;
    std::string meanwhile;                // another user's statement after the list was read
    std::function<void(TDataSet*)> post;  // how the edited row is written
    std::string said;                     // the last box; empty when none is shown
    std::string expected;                 // the operation's norms afterwards
  };
  const auto columnLeft = [](TDataSet*) { Form22->DBGrid1ColExit(nullptr); };
  const auto rowLeft = [](TDataSet* list) { AsUserEvent([list] { list->Next(); }); };
  const auto saved = [](TDataSet*) { Form22->Button1Click(nullptr); };
  const std::string elsewhere = "update accounts_dep.norm set price = 50 where o_id = 10001 and norma = 20";
  const std::string gone = "delete from accounts_dep.norm where o_id = 10001 and norma = 20";
  const Case cases[] = {
      {"nobody else: the column left writes", "", columnLeft, "", "20:41:10 25:38:15"},
      {"price changed elsewhere, the column left", elsewhere, columnLeft, changed, "20:50:10 25:38:15"},
      {"price changed elsewhere, the grid left the row", elsewhere, rowLeft, changed, "20:50:10 25:38:15"},
      {"price changed elsewhere, \"Сохранить\"", elsewhere, saved, changed, "20:50:10 25:38:15"},
      {"deleted elsewhere, the column left", gone, columnLeft, changed, "25:38:15"},
      {"deleted elsewhere, the grid left the row", gone, rowLeft, changed, "25:38:15"},
  };
  for (const bool inMemory : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inMemory ? ", in-memory list" : ", query"));
      DemoNorms();
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      OnNorms(inMemory, [&](TDataSet* list) {
        Locate(list, u"norma", u"20");
        Form22->DBGrid1ColEnter(nullptr);
        list->FieldByName(u"price")->SetAsFloat(41);
        if (!c.meanwhile.empty()) Sql(c.meanwhile);
        c.post(list);
        if (c.said.empty()) {
          EXPECT_EQ(boxes.Count(), 0) << StringToUtf8(boxes.Last().Text);
        } else {
          ASSERT_GE(boxes.Count(), 1);
          EXPECT_EQ(StringToUtf8(boxes.Last().Text), c.said);
          // The list shows the norms as they are now, nothing pending.
          EXPECT_EQ(list->GetState(), dsBrowse);
          EXPECT_EQ(list->GetRecordCount(), std::count(c.expected.begin(), c.expected.end(), ' ') + 1);
        }
      });
      EXPECT_EQ(Norms(10001), c.expected);
    }
  }
}

// A typed cell is bounded by its column before anything is written: the field's own parsing refused in
// English, and a number the column cannot hold reached the server.
TEST_F(NormsTest, ATypedCellTheColumnCannotHoldIsRefusedInRussianBeforeTheWrite) {
  StartAs("milena");
  OpenOperation(10001);
  const std::string noNumber = "Здесь нужно число: цифры и одна запятая, например 12,5.";
  struct Case {
    const Char* column;
    const Char* typed;
    std::string said;      // the refusal; empty when the cell takes it
    std::string expected;  // the norm of 20 afterwards
  };
  const Case cases[] = {
      {u"norma", u"2147483647", "", "2147483647:35.5:10"},
      {u"norma", u"2147483648", "Поле «Норматив». ", "20:35.5:10"},
      {u"norma", u"2,5", "Поле «Норматив». Здесь нужно целое число.", "20:35.5:10"},
      {u"prize", u"-1", "Поле «Премия, %». Число не может быть меньше нуля.", "20:35.5:10"},
      {u"prize", u"1e5", "Поле «Премия, %». " + noNumber, "20:35.5:10"},
      {u"price", u"INF", "Поле «Цена». " + noNumber, "20:35.5:10"},
      {u"price", u"NAN", "Поле «Цена». " + noNumber, "20:35.5:10"},
      {u"price", u"1.2.3", "Поле «Цена». " + noNumber, "20:35.5:10"},
      {u"price", u"10000000000000000000000", "Поле «Цена». ", "20:35.5:10"},
      {u"price", u"41,25", "", "20:41.25:10"},
  };
  for (const bool inMemory : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.column) + " " + StringToUtf8(c.typed) +
                   (inMemory ? ", in-memory list" : ""));
      DemoNorms();
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      OnNorms(inMemory, [&](TDataSet* list) {
        Locate(list, u"norma", u"20");
        Form22->DBGrid1ColEnter(nullptr);
        std::string said;
        try {
          list->FieldByName(c.column)->SetText(c.typed);
        } catch (const Exception& e) {
          said = StringToUtf8(e.Message());
        }
        EXPECT_EQ(said.substr(0, c.said.size()), c.said);
        EXPECT_EQ(said.empty(), c.said.empty()) << said;
        Form22->Button1Click(nullptr);
      });
      EXPECT_EQ(boxes.Count(), 0) << StringToUtf8(boxes.Last().Text);
      EXPECT_EQ(
          Scalar("select norma || ':' || price::float8 || ':' || prize from accounts_dep.norm where o_id = "
                 "10001 order by id limit 1"),
          c.expected);
    }
  }
}

TEST_F(NormsTest, TheLastNormStaysWhetherTheButtonOrTheGridsCtrlDelDeletes) {
  StartAs("milena");
  OpenOperation(10001);
  struct Way {
    const char* how;
    std::function<void()> press;
  };
  const Way ways[] = {{"button", [] { Form22->Button2Click(nullptr); }},
                      {"Ctrl+Del", [] { SendKey(Form22->DBGrid1, VK_DELETE, {ssCtrl}); }}};
  const std::string lastLeft =
      "У операции остался один норматив: последний норматив удалить нельзя. Строка не удалена.";
  for (const bool inMemory : {false, true}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.how) + (inMemory ? ", in-memory list" : ", query"));
      // Three norms: the current one goes after the question, asked in Russian.
      DemoNorms();
      Sql("insert into accounts_dep.norm (o_id, norma) values (10001, 30)");
      // Yes to the question, OK to every other box.
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      for (int i = 0; i < 8; ++i)
        boxes.Answer([](const TDialogRequest& r) {
          return TDialogAnswer::Button(r.Caption == u"Удаление" ? IDYES : IDOK);
        });
      OnNorms(inMemory, [&](TDataSet* list) {
        Locate(list, u"norma", u"30");
        way.press();
        ASSERT_EQ(boxes.Count(), 1) << StringToUtf8(boxes.Last().Text);
        EXPECT_EQ(boxes.Last().Text, u"Удалить строку?");
        EXPECT_EQ(list->GetRecordCount(), 2);
      });
      EXPECT_EQ(Norms(10001), "20:35.5:10 25:38:15");

      // Two shown, the other one deleted by another user before the question: nothing is asked.
      OnNorms(inMemory, [&](TDataSet* list) {
        Locate(list, u"norma", u"20");
        Sql("delete from accounts_dep.norm where o_id = 10001 and norma = 25");
        const int before = boxes.Count();
        way.press();
        ASSERT_EQ(boxes.Count(), before + 1) << StringToUtf8(boxes.Last().Text);
        EXPECT_EQ(StringToUtf8(boxes.Last().Text), lastLeft);
        EXPECT_EQ(list->GetRecordCount(), 1);
      });
      EXPECT_EQ(Norms(10001), "20:35.5:10");

      // Two shown, the other one being deleted by another user as the question is answered: the delete
      // waits for the operation and then counts one.
      DemoNorms();
      OnNorms(inMemory, [&](TDataSet* list) {
        Locate(list, u"norma", u"20");
        HeldElsewhere(
            "select 1 from mnf_operation.operation where id = 10001 for update; delete from "
            "accounts_dep.norm "
            "where o_id = 10001 and norma = 25");
        way.press();
        WaitHeld();
        EXPECT_EQ(StringToUtf8(boxes.Last().Text), lastLeft);
      });
      EXPECT_EQ(Norms(10001), "20:35.5:10");

      // One shown: the press says why nothing is deleted.
      OnNorms(inMemory, [&](TDataSet* list) {
        ASSERT_EQ(list->GetRecordCount(), 1);
        const int before = boxes.Count();
        way.press();
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_EQ(StringToUtf8(boxes.Last().Text), lastLeft);
      });
      EXPECT_EQ(Norms(10001), "20:35.5:10");
    }
  }
}

}  // namespace
