// Counterparties: add with the full name only, edit, the contains filter, delete both ways, the
// "Заявки" text, and picking for an opener (a handler of its Tag, the purchase request of Tag 60, an
// empty list writing nothing).
#include <gtest/gtest.h>

#include "app/Unit14.h"
#include "app/Unit34.h"
#include "app/Unit6.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Utf.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Drives the counterparty list Form34 and its card Form14 by calling their click handlers, then
// checks the table by SQL. In WhenModal the last function opens the form and the one before it
// runs while the form is modal. Both tests share the data module's list, so its filter text,
// current row and Form34's Tag carry over from one step to the next and are set again where a step
// depends on them.
class CounterpartiesTest : public ScreenTest {
 protected:
  TADOQuery* List() { return DataModule6->jur_person; }
};

TEST_F(CounterpartiesTest, AddEditFilterAndDelete) {
  StartAs("milena");
  List()->Open();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  WhenModal(
      Form14,
      [&] {
        Form14->Edit1->SetText(kHostile);
        Form14->Button5Click(nullptr);
      },
      [&] { Form34->Button1Click(nullptr); });
  // The brackets make the empty short caption visible. A null in any of these columns would turn
  // the whole text null, so the fields left blank must be stored as empty strings.
  EXPECT_EQ(Scalar("select '[' || s_caption || ']' || s_full_caption || '|' || s_ogrn || '|' || s_inn from "
                   "cmn_contractor.jur_person where s_full_caption like 'O''Brien%'"),
            "[]" + StringToUtf8(kHostile) + "||");

  Locate(List(), u"s_caption", u"СтройМонтаж");
  // Saving the card must leave the list on the row that was edited, so its position is kept for
  // comparison.
  const Integer recNo = List()->GetRecNo();
  WhenModal(
      Form14,
      [&] {
        EXPECT_EQ(Form14->GetTag(), 0);
        EXPECT_EQ(Form14->Edit1->GetText(), u"ООО «СтройМонтаж»");
        EXPECT_EQ(Form14->Edit4->GetText(), u"1057746555811");
        EXPECT_EQ(Form14->Edit3->GetText(), u"7722334455");
        Form14->Edit2->SetText(u"Строй'Монтаж");
        Form14->Button5Click(nullptr);
      },
      [&] { Form34->Button2Click(nullptr); });
  EXPECT_EQ(Scalar("select s_caption from cmn_contractor.jur_person where id = 2"), "Строй'Монтаж");
  EXPECT_EQ(List()->GetRecNo(), recNo);

  // Contains, in any case, quotes included.
  const struct {
    const char16_t* typed;
    int rows;
  } cases[] = {{u"монтаж", 1}, {u"Й'М", 1}, {u"СТАЛЬ", 1}, {u"zz", 0}};
  // The pattern Й'М matches through the short caption just saved, as the full one has no quote; it
  // also shows that a typed quote is searched for as plain text.
  for (const auto& c : cases) {
    Form34->Edit1->SetText(c.typed);
    EXPECT_EQ(List()->GetRecordCount(), c.rows) << StringToUtf8(c.typed);
  }
  // The last pattern left the list empty, and the row to delete must be findable again.
  Form34->Edit1->SetText(u"");

  Locate(List(), u"s_full_caption", kHostile);
  // Answers are used in order: the first click gets No and the row stays, the second gets Yes and
  // it goes.
  boxes.AnswerButton(IDNO).AnswerButton(IDYES);
  Form34->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from cmn_contractor.jur_person where s_full_caption like 'O''Brien%'"),
            "1");
  Form34->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from cmn_contractor.jur_person where s_full_caption like 'O''Brien%'"),
            "0");

  // "Заявки" lists the counterparties of purchase requests; closing puts the whole list back.
  Form34->CheckBox1->SetChecked(true);
  EXPECT_EQ(List()->GetRecordCount(), 2);
  TCloseAction action = caHide;
  Form34->FormClose(nullptr, action);
  List()->Open();
  EXPECT_EQ(List()->GetRecordCount(), std::stoi(Scalar("select count(*) from cmn_contractor.jur_person")));
}

TEST_F(CounterpartiesTest, PickingForAnOpener) {
  StartAs("milena");
  List()->Open();
  Integer pickedId = -1;
  String pickedCaption;
  // The handler is found by the number in Form34's Tag, so the key and the Tag set below must
  // agree. Starting from -1 shows whether it ran at all.
  Form34->Pickers[43] = [&](Integer id, const String& caption) {
    pickedId = id;
    pickedCaption = caption;
  };
  Form34->SetTag(43);
  Locate(List(), u"s_caption", u"Краски Урала");
  EXPECT_TRUE(WhenModal(
      Form34, [&] { Form34->Button2Click(nullptr); }, [&] { Form34->ShowModal(); }));
  EXPECT_EQ(pickedId, 4);
  EXPECT_EQ(pickedCaption, u"ООО «Краски Урала»");

  // An empty list writes nothing and closes; an unknown Tag leaves the list open.
  pickedId = -1;
  Form34->Edit1->SetText(u"нет такого");
  bool closed = false;
  WhenModal(
      Form34,
      [&] {
        Form34->Button2Click(nullptr);
        // Read while the form is still modal: mrNone means the click has not asked it to close.
        closed = Form34->GetModalResult() != mrNone;
      },
      [&] {
        List()->Open();
        Form34->ShowModal();
      });
  EXPECT_TRUE(closed);
  EXPECT_EQ(pickedId, -1);
  Form34->Edit1->SetText(u"");
  // No handler was registered here for Tag 5, so the same click must leave the modal result at
  // mrNone and turn closed back to false.
  Form34->SetTag(5);
  WhenModal(
      Form34,
      [&] {
        Form34->Button2Click(nullptr);
        closed = Form34->GetModalResult() != mrNone;
      },
      [&] {
        List()->Open();
        Form34->ShowModal();
      });
  EXPECT_FALSE(closed);

  // Tag 60: the current purchase request takes the counterparty at once.
  auto* requests =
      dynamic_cast<TDataSet*>(Application->FindComponent(u"Form60")->FindComponent(u"purchase_doc"));
  // The cast gives null when the component is not a dataset, and the steps below would dereference
  // it.
  ASSERT_NE(requests, nullptr);
  requests->Open();
  Locate(requests, u"id", u"3");
  const Integer recNo = requests->GetRecNo();
  Form34->SetTag(60);
  List()->Open();
  Locate(List(), u"s_caption", u"СтройМонтаж");
  WhenModal(
      Form34, [&] { Form34->Button2Click(nullptr); }, [&] { Form34->ShowModal(); });
  // The pick is already in the table, under СтройМонтаж's id 2, before anything is saved on the
  // request's side.
  EXPECT_EQ(Scalar("select id_jur_person from stk_purchase.purchase_doc where id = 3"), "2");
  // The open request list must show the new counterparty and still stand on request 3, without the
  // test reopening or locating it.
  EXPECT_EQ(requests->GetRecNo(), recNo);
  EXPECT_EQ(requests->FieldByName(u"id")->GetAsInteger(), 3);
  EXPECT_EQ(requests->FieldByName(u"id_jur_person")->GetAsInteger(), 2);
  requests->Close();
}

}  // namespace
