// Technological processes: a new process saved once (its id from its own insert, even when another
// insert happens at the same time), its operations added, changed and deleted with the total
// following, the filter (with the one-item filter kept) and the title-click sort, and delete.
#include <gtest/gtest.h>

#include "app/ListScreen.h"
#include "app/Unit10.h"
#include "app/Unit33.h"
#include "app/Unit4.h"
#include "app/Unit6.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Drives the process list (Form4), the process editor (Form33) and the operation dialog (Form10)
// through their handlers, then checks the rows in the database as well as what the forms show. The
// windows nest: the list's button opens the editor, and the editor's button opens the dialog from
// inside the editor's own modal run. In each WhenModal call the last function opens the form and
// the one before it acts while the form is up. The list is the dataset shared through DataModule6,
// so its filter, sort and current row carry over from one step to the next, as do the forms' tags.
class ProcessesTest : public ScreenTest {
 protected:
  TADOQuery* List() { return DataModule6->proc_tech; }
  // Calls the grid's title handler directly for the column bound to the field. A field with no
  // column clicks nothing and reports nothing.
  void ClickTitle(const char16_t* field) {
    TDBGridColumns* columns = Form4->DBGrid1->GetColumns();
    for (int i = 0; i < columns->GetCount(); ++i)
      if (columns->GetItem(i)->GetFieldName() == field) Form4->DBGrid1TitleClick(columns->GetItem(i));
  }
  // Adds an operation through the dialog with the given type, result and typed price.
  void AddOperation(Integer type, Integer state, const String& price, String* proposed = nullptr) {
    WhenModal(
        Form10,
        [&] {
          // Read before anything is typed: this is the order number the dialog proposes. The
          // helper leaves it as it is, so the proposed number is the one saved.
          if (proposed) *proposed = Form10->Edit1->GetText();
          Form10->OperationTypeId = type;
          Form10->cb_operation_state->SetKeyValue(Variant(state));
          Form10->Edit3->SetText(price);
          Form10->Button1Click(nullptr);
        },
        [&] { Form33->Button1Click(nullptr); });
  }
};

// The trigger's row fires the trigger again, and the test on the caption 'другой' is what ends
// that chain after one extra row.
TEST_F(ProcessesTest, NewProcessAndItsOperations) {
  StartAs("milena");
  // Another client inserting a process right after ours: the editor keeps its own id.
  Sql("create function public.kiv_other_insert() returns trigger language plpgsql as $$ begin "
      "if new.s_caption <> 'другой' then insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, "
      "id_gds) "
      "values ('другой', 16, 1); end if; return new; end $$; "
      "create trigger kiv_other after insert on mnf_proc_tech.proc_tech for each row execute function "
      "public.kiv_other_insert()");
  List()->Open();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // Queued for the save question below; boxes with no queued answer get OK.
  boxes.AnswerButton(IDYES);
  Integer newId = 0;
  String proposed1, proposed2;
  WhenModal(
      Form33,
      [&] {
        EXPECT_EQ(Form33->GetTag(), 1);
        // A process not yet saved has no id for operations to refer to, so adding them is enabled
        // after the save.
        EXPECT_FALSE(Form33->Button1->GetEnabled());
        Form33->ProductId = 16;
        Form33->Edit2->SetText(u"Опора регулируемая");
        Form33->SourceItemId = 1;
        Form33->Edit4->SetText(u"Лист г/к 2 мм 1250х2500");
        // The leading space must be gone from the stored caption, which is compared with kHostile
        // alone.
        Form33->Edit3->SetText(String(u" ") + kHostile);
        Form33->Button6->Click();
        // Taken while the editor still holds this process: the same form is opened again below for
        // another new one.
        newId = Form33->ProcTechId;
        EXPECT_EQ(boxes.Last().Text, u"Сохранить изменения?");
        EXPECT_EQ(boxes.Last().Caption, u"Сохраннение");
        EXPECT_EQ(Form33->GroupBox1->GetCaption(), u"Техпроцесс № " + IntToStr(newId));
        EXPECT_TRUE(Form33->Button1->GetEnabled());
        // Unchanged: nothing asked, nothing written.
        const int asked = boxes.Count();
        Form33->Button6->Click();
        EXPECT_EQ(boxes.Count(), asked);

        AddOperation(3, 1, u"12,5", &proposed1);
        AddOperation(5, 0, u"", &proposed2);
        EXPECT_EQ(DataModule6->operation->GetRecordCount(), 2);
        // The operation with the empty price adds nothing: 12,5 and no price total 12.5.
        EXPECT_EQ(Form33->full_price->FieldByName(u"full_price")->GetAsFloat(), 12.5);

        // Change the first operation's price; delete the second, answering No first.
        DataModule6->operation->First();
        WhenModal(
            Form10,
            [&] {
              EXPECT_EQ(Form10->OperationTypeId, 3);
              EXPECT_EQ(Form10->cb_operation_state->GetText(), u"Заготовки");
              // A point is taken as the decimal mark here, as the comma was in 12,5.
              Form10->Edit3->SetText(u"7.25");
              Form10->Button1Click(nullptr);
            },
            [&] { Form33->Button2Click(nullptr); });
        // The second operation has the higher order number, so it is the last row. No leaves both
        // rows, Yes leaves the first, and the total falls to its new price, 7.25.
        DataModule6->operation->Last();
        boxes.AnswerButton(IDNO).AnswerButton(IDYES);
        Form33->Button3Click(nullptr);
        EXPECT_EQ(DataModule6->operation->GetRecordCount(), 2);
        Form33->Button3Click(nullptr);
        EXPECT_EQ(DataModule6->operation->GetRecordCount(), 1);
        EXPECT_EQ(Form33->full_price->FieldByName(u"full_price")->GetAsFloat(), 7.25);
      },
      [&] { Form4->Button1Click(nullptr); });
  ASSERT_NE(newId, 0);
  // The trigger's row has the same product 16 and material 1, so the caption is what shows that
  // newId belongs to the editor's own row.
  EXPECT_EQ(
      Scalar("select s_caption || '|' || id_inventory_items || '|' || id_gds from mnf_proc_tech.proc_tech "
             "where id = " +
             std::to_string(newId)),
      StringToUtf8(kHostile) + "|16|1");
  EXPECT_EQ(proposed1, u"1");
  EXPECT_EQ(proposed2, u"2");
  // Order 1, type 3, state 1, the changed price with four decimals, and product 16, which was
  // chosen for the process and not in the operation dialog.
  EXPECT_EQ(
      Scalar(
          "select orderby || '|' || id_type || '|' || id_state || '|' || price || '|' || id_inventory_items "
          "from mnf_operation.operation where id_proc_tech = " +
          std::to_string(newId)),
      "1|3|1|7.2500|16");

  // Without a product or material no operation can be added.
  WhenModal(
      Form33,
      [&] {
        // The handler is called directly because the button starts disabled for a new process; the
        // handler has to refuse by itself.
        Form33->Button1Click(nullptr);
        EXPECT_EQ(boxes.Last().Text, u"Необходимо выбрать издение и материал.");
      },
      [&] { Form4->Button1Click(nullptr); });

  // Deleting the process takes its operations with it.
  Reopen(List());
  Locate(List(), u"id", IntToStr(newId));
  boxes.AnswerButton(IDYES);
  Form4->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"Удалить строку (будет удалена вся спецификация ТП)?");
  EXPECT_EQ(
      Scalar("select count(*) from mnf_operation.operation where id_proc_tech = " + std::to_string(newId)),
      "0");
}

TEST_F(ProcessesTest, FilterKeepsTheItemFilterAndTitleClicksToggleTheSort) {
  StartAs("milena");
  List()->Open();
  Form4->SetTag(0);
  Form4->Edit1->SetText(u"заготовка");
  EXPECT_EQ(List()->GetRecordCount(), 3);
  Form4->Edit1->SetText(u"");
  // With tag 0 an emptied box switches the filter off altogether.
  EXPECT_FALSE(List()->GetFiltered());

  // Opened for one item: its processes only, also while the box filters and after it is emptied.
  Form4->SetTag(2);
  Form4->ItemId = 12;
  Form4->ItemCaption = u"Стеллаж СТ-2000";
  Form4->Edit1->SetText(u"полка");
  // The typed text narrows the item's processes and does not replace the item filter, so a text
  // that item 12 lacks gives an empty list.
  EXPECT_TRUE(List()->IsEmpty());
  Form4->Edit1->SetText(u"стел");
  EXPECT_EQ(List()->GetRecordCount(), 1);
  Form4->Edit1->SetText(u"");
  EXPECT_EQ(List()->GetRecordCount(), 1);
  EXPECT_EQ(List()->FieldByName(u"id")->GetAsInteger(), 1);
  Form4->SetTag(0);
  // The box is already empty, so it is filled and emptied again to have the filter rebuilt without
  // the item.
  Form4->Edit1->SetText(u"x");
  Form4->Edit1->SetText(u"");

  // A known starting order. Each click below works on the sort the click before it left, so the
  // order of the cases matters: s_caption goes to DESC, then to ASC, s_gds changes nothing, and
  // full_price and id replace the sort. The double space in "s_caption  ASC" is part of the
  // compared text.
  List()->SetSort(u"s_ii ASC");
  const struct {
    const char16_t* field;
    const char16_t* sort;
  } clicks[] = {{u"s_caption", u"s_caption DESC, s_ii, id ASC"},
                {u"s_caption", u"s_caption  ASC"},
                {u"s_gds", u"s_caption  ASC"},
                {u"full_price", u"full_price DESC, s_ii, id ASC"},
                {u"id", u"id ASC"}};
  for (const auto& c : clicks) {
    ClickTitle(c.field);
    EXPECT_EQ(List()->GetSort(), c.sort) << StringToUtf8(c.field);
  }
  // The sort is id ASC at this point, so one click puts the highest total first.
  ClickTitle(u"full_price");
  List()->First();
  EXPECT_EQ(List()->FieldByName(u"full_price")->GetAsFloat(), 72.5);  // 35.5 + 12 + 20 + 5

  // Back from the editor the list keeps its order and stands on the process edited.
  List()->Next();
  // The second row is used, so a list that merely jumped back to its top would fail the check.
  const Integer edited = List()->FieldByName(u"id")->GetAsInteger();
  EXPECT_TRUE(WhenModal(
      Form33, [] {}, [] { Form4->Button2Click(nullptr); }));
  EXPECT_EQ(List()->GetSort(), u"full_price DESC, s_ii, id ASC");
  EXPECT_EQ(List()->FieldByName(u"id")->GetAsInteger(), edited);
}

TEST_F(ProcessesTest, TheOperationDialogRefusesPastedTextThatIsNoNumberAndANumberTheRouteHas) {
  StartAs("milena");
  List()->Open();
  Locate(List(), u"id", u"1");
  // The count shows an added or lost row, the sum a changed price.
  const std::string operations = "select count(*) || '|' || sum(price) from mnf_operation.operation";
  const std::string before = Scalar(operations);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // One field is wrong in each case: a bad position goes with the good price 5, a bad price with
  // position 9. INF is there because common number parsers accept it as a value, and 100000000000
  // lies just 0.0001 above the largest price allowed.
  const struct {
    const char16_t* position;
    const char16_t* price;
    const char16_t* error;
  } cases[] = {
      {kHostile, u"5", u"Номер по порядку должен быть целым положительным числом."},
      // The route's first step is its lowest number: a number it has already is refused.
      {u"2", u"5",
       u"В техпроцессе уже есть операция с номером по порядку 2: операция не записана. Выберите другой "
       u"номер."},
      {u"0", u"5", u"Номер по порядку должен быть целым положительным числом."},
      {u"9", kHostile, u"Поле «Цена». Здесь нужно число: цифры и одна запятая, например 12,5."},
      {u"9", u"1,2,3", u"Поле «Цена». Здесь нужно число: цифры и одна запятая, например 12,5."},
      {u"9", u"INF", u"Поле «Цена». Здесь нужно число: цифры и одна запятая, например 12,5."},
      {u"9", u"100000000000",
       u"Поле «Цена». Число слишком большое: здесь можно указать не больше 99999999999,9999."}};
  WhenModal(
      Form33,
      [&] {
        for (const auto& c : cases) {
          SCOPED_TRACE(StringToUtf8(String(c.position) + u" / " + c.price));
          bool stayed = false;
          WhenModal(
              Form10,
              [&] {
                Form10->OperationTypeId = 3;
                Form10->cb_operation_state->SetKeyValue(Variant(1));
                // SetText puts the text in without key presses, as a paste does, so the check made
                // on saving has to catch it.
                Form10->Edit1->SetText(c.position);
                Form10->Edit3->SetText(c.price);
                Form10->Button1Click(nullptr);
                // Read inside the dialog's run: mrNone right after the handler means that the
                // refusal left the dialog open.
                stayed = Form10->GetModalResult() == mrNone;
              },
              [&] { Form33->Button1Click(nullptr); });
          EXPECT_TRUE(stayed);
          EXPECT_EQ(boxes.Last().Text, c.error);
        }
      },
      [&] { Form4->Button2Click(nullptr); });
  EXPECT_EQ(Scalar(operations), before);
}

}  // namespace
