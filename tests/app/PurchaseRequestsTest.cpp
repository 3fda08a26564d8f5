// Purchase requests over the demo data: the list as psql sums it, the header dialog, the lines of a
// request drawn up (price, quantity, readiness, a new line, deletion) and of one in purchase, and the
// close question that puts a request into purchase.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/DbAccess.h"
#include "app/Unit1.h"
#include "app/Unit34.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "stock/Unit60.h"
#include "stock/Unit61.h"
#include "stock/Unit62.h"
#include "stock/Unit63.h"
#include "stock/Unit66.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Drives the purchase request screens by calling their event handlers directly, then compares the
// boxes shown and the stored rows with what is expected. Every test begins logged in as milena
// with the request list open, and each handler works on the list's current row, so a test first
// locates its request or line. The helpers nest: TypeInLine works on the lines window, so it is
// called inside WithLines, which keeps that window open while its callback runs. A TDialogRecorder
// answers the boxes and counts them, so an unexpected box fails a test as surely as a missing one.
class PurchaseRequestsTest : public ScreenTest {
 protected:
  // The base set-up comes first and the login before the list is opened; TearDown undoes this in
  // reverse, closing the list before the base class cleans up.
  void SetUp() override {
    ScreenTest::SetUp();
    StartAs("milena");
    Form60->purchase_doc->Open();
  }
  void TearDown() override {
    Form60->purchase_doc->Close();
    ScreenTest::TearDown();
  }
  // A line of a request: quantity/need/price/state.
  std::string PurchaseLine(int id) {
    // The casts fix the number of decimals, so results compare as plain text: a quantity of 7.25
    // reads 7.250 and a price of 1250.5 reads 1250.50.
    return Scalar(
        "select cnt::numeric(20,3) || '/' || cnt_need::numeric(20,3) || '/' || gds_price::numeric(20,2) || "
        "'/' || state from stk_purchase.purchase_spec where id = " +
        std::to_string(id));
  }
  // Runs inside while the lines of request doc are shown, as its double click opens them.
  void WithLines(int doc, const std::function<void()>& inside) {
    Locate(Form60->purchase_doc, u"id", IntToStr(doc));
    // WhenModal's result says whether the window came up. Without this check a window that failed
    // to open would skip every expectation in the callback unnoticed.
    EXPECT_TRUE(WhenModal(Form62, inside, [] { Form60->DBGridEh1DblClick(nullptr); }));
  }
  // Types value into the price (tag 0) or quantity (tag 1) dialog of the current line and presses
  // "Записать".
  void TypeInLine(int tag, const char16_t* value) {
    // The result is not checked here, so a dialog that did not open shows only in the caller's
    // later checks of the boxes or of the line.
    WhenModal(
        Form66,
        [&] {
          Form66->Edit1->SetText(value);
          Form66->Button1->Click();
        },
        [&] {
          bool handled = false;
          // Any tag but 0 opens the quantity dialog.
          if (tag == 0)
            Form62->DBGridEh1Columns3CellButtons0Click(nullptr, handled);
          else
            Form62->DBGridEh1Columns1CellButtons0Click(nullptr, handled);
        });
  }
};

// The rows are joined in the order the list gives them, while the query sorts by date, newest
// first, so the test also fixes the list's order.
TEST_F(PurchaseRequestsTest, TheListShowsEachRequestWithItsTotalAndState) {
  std::string shown;
  TDataSet* list = Form60->purchase_doc;
  for (list->First(); !list->GetEof(); list->Next())
    shown += (shown.empty() ? "" : ";") + StringToUtf8(list->FieldByName(u"id")->GetAsString()) + "/" +
             StringToUtf8(list->FieldByName(u"s_state")->GetAsString()) + "/" +
             StringToUtf8(FormatFloat(u"0.00", CurrentFloat(list, u"all_price")));
  // FormatFloat may write a decimal comma where the server's numeric text has a point. The format
  // has no thousands separator, so no other comma comes from the totals.
  for (char& c : shown)
    if (c == ',') c = '.';
  // The total is worked out again from the lines as price times quantity; coalesce gives 0.00 for
  // a request without lines, where sum alone would give null and drop the request from the joined
  // text.
  EXPECT_EQ(shown,
            Scalar("select string_agg(pd.id || '/' || case pd.state when 0 then 'Оформление' when 1 then "
                   "'Закупка' else 'Готово' end || '/' || coalesce((select sum(ps.gds_price*ps.cnt) from "
                   "stk_purchase.purchase_spec ps where ps.id_purchase_doc = pd.id), 0)::numeric(20,2), "
                   "';' order by pd.d_date desc) from stk_purchase.purchase_doc pd"));
}

TEST_F(PurchaseRequestsTest, OnlyARequestPastDrawingUpIsChangedOrDeletedWithItsLines) {
  // Request 3 is drawn up: neither "Изменить" nor "Удалить" does anything, and each says why.
  Locate(Form60->purchase_doc, u"id", u"3");
  {
    // This recorder lives only in this block, so the two refusals are not counted among the boxes
    // of the second half.
    TDialogRecorder told(TDialogAnswer::Button(IDOK));
    EXPECT_FALSE(WhenModal(
        Form61, [] {}, [] { Form60->Button2Click(nullptr); }));
    Form60->Button3Click(nullptr);
    ASSERT_EQ(told.Count(), 2);
    // Position 0 means the text begins with these words; what follows them is not compared.
    EXPECT_EQ(told.Requests()[0].Text.find(u"Заявка ещё оформляется"), 0u);
    EXPECT_EQ(told.Requests()[1].Text.find(u"Заявка ещё оформляется"), 0u);
  }
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_doc where id = 3"), "1");
  // Yes is the standing answer because the deletion below asks for confirmation.
  TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
  // Request 2 is in purchase: its header takes another supplier and date, then it goes with its lines
  // (its line 4 taken out of the receipt order that names it, which would keep the request).
  Sql("update stk_stocks.spec_in set id_purchase_spec = null where id_purchase_spec = 4");
  Locate(Form60->purchase_doc, u"id", u"2");
  EXPECT_TRUE(WhenModal(
      Form61,
      [] {
        // The dialog must come up with the stored supplier, 4, before it is changed to 3.
        EXPECT_EQ(Form61->ContractorId, 4);
        Form61->ContractorId = 3;
        Form61->DateTimePicker1->SetDate(EncodeDate(2026, 3, 5));
        Form61->Button1->Click();
      },
      [] { Form60->Button2Click(nullptr); }));
  // Supplier and date are the new ones; executor 13 was not touched in the dialog and has to
  // survive the save.
  EXPECT_EQ(Scalar("select id_jur_person || '/' || id_person || '/' || d_in from stk_purchase.purchase_doc "
                   "where id = 2"),
            "3/13/2026-03-05");
  // The list must still stand on request 2 after the save, because the deletion on the next line
  // takes the current row.
  EXPECT_EQ(IntField(Form60->purchase_doc, u"id"), 2);
  Form60->Button3Click(nullptr);
  // One box for both actions: saving the header asked nothing, only the deletion did.
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(StringToUtf8(boxes.Last().Text), "Удалить заявку (будут удалены все строки спецификации)?");
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_spec where id_purchase_doc = 2"), "0");
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_doc where id = 2"), "0");
}

TEST_F(PurchaseRequestsTest, TheSupplierIsSetFromTheListOnlyWhileTheRequestIsDrawnUp) {
  // Returns whether the supplier list opened at all, which is how a refusal is told from a choice
  // made.
  auto pickSupplier = [&](int doc, const char16_t* supplier) {
    Locate(Form60->purchase_doc, u"id", IntToStr(doc));
    return WhenModal(
        Form34,
        [&] {
          Locate(DataModule6->jur_person, u"id", supplier);
          Form34->Button2->Click();
        },
        [] {
          bool handled = false;
          Form60->DBGridEh1Columns2CellButtons0Click(nullptr, handled);
        });
  };
  EXPECT_TRUE(pickSupplier(3, u"4"));
  EXPECT_EQ(Scalar("select id_jur_person from stk_purchase.purchase_doc where id = 3"), "4");
  EXPECT_EQ(IntField(Form60->purchase_doc, u"id"), 3);
  // Request 2 is in purchase, so the list does not open and supplier 4 stays, though 3 was to be
  // picked.
  EXPECT_FALSE(pickSupplier(2, u"3"));
  EXPECT_EQ(Scalar("select id_jur_person from stk_purchase.purchase_doc where id = 2"), "4");
  // The supplier data set is shared through the data module, so it must not be left open once the
  // choice is over.
  EXPECT_FALSE(DataModule6->jur_person->GetActive());
}

TEST_F(PurchaseRequestsTest, ANewRequestNeedsItsExecutorAndSupplier) {
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  const std::string before = Scalar("select count(*) from stk_purchase.purchase_doc");
  WhenModal(
      Form61,
      [] {
        Form61->PersonId = 12;
        // 0 stands for no supplier chosen; with the executor given, this is the one field that can
        // cause the refusal.
        Form61->ContractorId = 0;
        Form61->Button1->Click();
        // A refused save keeps the dialog open, so the user can fill in the gap and press the
        // button again.
        EXPECT_TRUE(Form61->IsModal());
        Form61->ContractorId = 4;
        Form61->DateTimePicker1->SetDate(EncodeDate(2026, 4, 1));
        Form61->Button1->Click();
      },
      [] { Form60->Button1Click(nullptr); });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(StringToUtf8(boxes.Last().Text), "Все поля должны быть заполнены!");
  // Two presses, one new row: the refused one wrote nothing.
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_doc"), std::to_string(std::stoi(before) + 1));
  EXPECT_EQ(Scalar("select id_jur_person || '/' || id_person || '/' || d_in || '/' || state from "
                   "stk_purchase.purchase_doc order by id desc limit 1"),
            "4/12/2026-04-01/0");
}

// Four of the steps are refused, each with one box, and the texts are compared in order. A missing
// price is reported before a missing supplier; a quantity of 5.5 is refused against the need of 6,
// while 6 itself passes without a box.
TEST_F(PurchaseRequestsTest, ALineIsPricedGivenItsQuantityAndMadeReadyInThatOrderOfChecks) {
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  WithLines(3, [&] {
    // Price 0 and no supplier: the price is named first.
    Form62->DBGridEh1DblClick(nullptr);
    TypeInLine(0, u"1250,5");
    Form62->DBGridEh1DblClick(nullptr);
    TypeInLine(1, u"5,5");  // below the need of 6
    TypeInLine(1, u"6");
    TypeInLine(1, u"7,25");
    TypeInLine(1, u"x");
    // The supplier is set in the database while the window is open, so the next double click
    // passes only if the check sees the value now stored.
    Sql("update stk_purchase.purchase_doc set id_jur_person = 4 where id = 3");
    Form62->DBGridEh1DblClick(nullptr);
    // The refused "x" left the 7.25 typed before it in place.
    EXPECT_EQ(PurchaseLine(6), "7.250/6.000/1250.50/1");
    // A second double click takes the readiness back, from state 1 to 0.
    Form62->DBGridEh1DblClick(nullptr);
    EXPECT_EQ(PurchaseLine(6), "7.250/6.000/1250.50/0");
  });
  ASSERT_EQ(boxes.Count(), 4);
  const char* const texts[] = {"Цена не может быть 0!", "Необходимо указать контрагента!",
                               "Количество не может быть меньше потребности",
                               "Количество должно быть числом!"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(StringToUtf8(boxes.Requests()[i].Text), texts[i]);
}

TEST_F(PurchaseRequestsTest, ANewLineIsAddedOnceWithItsNeedEqualToItsQuantity) {
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The item's id is set directly instead of being picked; the text in Edit2 only fills the field.
  auto add = [&](int item, const char16_t* quantity, const char16_t* price) {
    WhenModal(
        Form63,
        [&] {
          EXPECT_EQ(Form63->GroupBox1->GetCaption(), u"Заявка на закупку № 3");
          Form63->Edit2->SetText(u"МТР");
          Form63->ItemId = item;
          Form63->Edit3->SetText(quantity);
          Form63->Edit1->SetText(price);
          Form63->Button1->Click();
        },
        [] { Form62->Button1Click(nullptr); });
  };
  WithLines(3, [&] {
    add(5, u"1", u"10");   // already in the request
    add(6, u"2,5", u"0");  // no price
    add(6, u"2,5", u"560,75");
    add(6, u"1", u"10");  // now it is there
  });
  ASSERT_EQ(boxes.Count(), 3);
  EXPECT_EQ(StringToUtf8(boxes.Requests()[0].Text), "Такая позиция есть в спецификации!");
  EXPECT_EQ(StringToUtf8(boxes.Requests()[1].Text), "Цена не может быть 0!");
  EXPECT_EQ(StringToUtf8(boxes.Requests()[2].Text), "Такая позиция есть в спецификации!");
  EXPECT_EQ(
      Scalar("select string_agg(id_gds || '/' || cnt::numeric(20,2) || '/' || cnt_need::numeric(20,2) || "
             "'/' || gds_price::numeric(20,2) || '/' || state, ';' order by id) from "
             "stk_purchase.purchase_spec where id_purchase_doc = 3"),
      "5/6.00/6.00/0.00/0;6/2.50/2.50/560.75/0");
  // The same item in another request is allowed.
  EXPECT_EQ(Scalar("select count(*) from stk_purchase.purchase_spec where id_gds = 6"), "2");

  // Another user adds item 7 while this save waits for the request: refused, the lines read again show it.
  HeldElsewhere(
      "select id from stk_purchase.purchase_doc where id = 3 for update; insert into "
      "stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need, gds_price) values (3, 7, 1, 1, "
      "10)");
  // A recorder of its own counts from 0, apart from the three boxes above.
  TDialogRecorder raced(TDialogAnswer::Button(IDOK));
  WithLines(3, [&] {
    add(7, u"1", u"10");
    WaitHeld();
    ASSERT_EQ(raced.Count(), 1);
    EXPECT_EQ(raced.Last().Text, u"Такая позиция есть в спецификации!");
    // Item 7 is found in the open window, so the refusal also brought in the other user's line.
    EXPECT_TRUE(Form62->purchase_spec->Locate(u"id_ii", Variant(7), {}));
  });
  EXPECT_EQ(
      Scalar("select count(*) from stk_purchase.purchase_spec where id_purchase_doc = 3 and id_gds = 7"),
      "1");
}

TEST_F(PurchaseRequestsTest, PastedNegativesAndAmountsOfNothingAreRefusedInWords) {
  // The digest covers every line of every request in id order, so a change to any of them would
  // show at the end.
  const std::string lines =
      Scalar("select md5(string_agg(t::text, ',' order by t.id)) from stk_purchase.purchase_spec t");
  // Each case pairs one bad value with a good one, so the single box can only be about the bad
  // one. 0,0000004 and 0,00004 are above zero as typed and still count as nothing, so comparing
  // the typed number with 0 would not be enough.
  const struct {
    const char16_t* quantity;
    const char16_t* price;
    const char16_t* message;
  } cases[] = {
      {u"-5", u"10", u"Количество должно быть больше нуля!"},
      {u"0,0000004", u"10", u"Количество должно быть больше нуля!"},
      {u"2", u"-100", u"Цена не может быть меньше нуля!"},
      {u"2", u"0,00004", u"Цена не может быть 0!"},
  };
  WithLines(3, [&] {
    for (const auto& c : cases) {
      TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
      WhenModal(
          Form63,
          [&] {
            Form63->Edit2->SetText(u"МТР");
            Form63->ItemId = 6;
            Form63->Edit3->SetText(c.quantity);
            Form63->Edit1->SetText(c.price);
            Form63->Button1->Click();
          },
          [] { Form62->Button1Click(nullptr); });
      ASSERT_EQ(boxes.Count(), 1) << StringToUtf8(c.price);
      EXPECT_EQ(boxes.Last().Text, c.message) << StringToUtf8(c.quantity) << " " << StringToUtf8(c.price);
    }
    // The price and quantity dialogs of line 6 (6 to buy, 6 needed, no price yet).
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    TypeInLine(0, u"-100");
    // -5 is also below the need of 6; the text expected shows that the check for zero or less
    // comes first.
    TypeInLine(1, u"-5");
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests()[0].Text, u"Цена не может быть меньше нуля!");
    EXPECT_EQ(boxes.Requests()[1].Text, u"Количество должно быть больше нуля!");
  });
  EXPECT_EQ(Scalar("select md5(string_agg(t::text, ',' order by t.id)) from stk_purchase.purchase_spec t"),
            lines);
}

// The price dialog opens while the request is still drawn up and saves after it was closed, so a
// check made only on opening would let the price through.
TEST_F(PurchaseRequestsTest, APriceTypedAfterAnotherUserClosedTheRequestIsNotWrittenAndSaidSo) {
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  WithLines(3, [&] {
    WhenModal(
        Form66,
        [&] {
          Form66->Edit1->SetText(u"1250,5");
          // Another user makes every line ready and closes the request meanwhile.
          Sql("update stk_purchase.purchase_spec set state = 1 where id_purchase_doc = 3; update "
              "stk_purchase.purchase_doc set state = 1 where id = 3");
          Form66->Button1->Click();
        },
        [&] {
          bool handled = false;
          Form62->DBGridEh1Columns3CellButtons0Click(nullptr, handled);
        });
  });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Заявка на закупку № 3 уже закрыта для редактирования. Цена не записана.");
  // State 1 comes from the other user's statement; the price is still 0.00.
  EXPECT_EQ(PurchaseLine(6), "6.000/6.000/0.00/1");
}

TEST_F(PurchaseRequestsTest, ClosingTheLinesWithEveryLineReadyAsksAndPutsTheRequestIntoPurchase) {
  // Supplier and price are filled in beforehand, since a line without them cannot be made ready by
  // the double click.
  Sql("update stk_purchase.purchase_doc set id_jur_person = 4 where id = 3; "
      "update stk_purchase.purchase_spec set gds_price = 100 where id = 6");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // A line not ready: the window closes without a question.
  WithLines(3, [] { Form62->Close(); });
  EXPECT_EQ(boxes.Count(), 0);
  // The answers are used up in order: No for the direct call of FormCloseQuery, Yes for the real
  // closing when the callback has ended. The first closing asked nothing and so took none.
  boxes.AnswerButton(IDNO).AnswerButton(IDYES);
  WithLines(3, [&] {
    Form62->DBGridEh1DblClick(nullptr);  // ready
    // No keeps the window and the request as they are; the closing below answers Yes.
    bool canClose = true;
    Form62->FormCloseQuery(Form62, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(Scalar("select state from stk_purchase.purchase_doc where id = 3"), "0");
  });
  ASSERT_EQ(boxes.Count(), 2);
  EXPECT_EQ(StringToUtf8(boxes.Last().Text),
            "После закрытия окна редактирование спецификации будет невозможно. Закрыть окно?");
  EXPECT_EQ(Scalar("select state from stk_purchase.purchase_doc where id = 3"), "1");
  // The list row shows the new state without being reopened by the test.
  EXPECT_EQ(StringToUtf8(Form60->purchase_doc->FieldByName(u"s_state")->GetAsString()), "Закупка");

  // In purchase the lines are read-only: no buttons, no price dialog, no readiness change.
  WithLines(3, [&] {
    EXPECT_FALSE(Form62->Button1->GetEnabled());
    EXPECT_FALSE(Form62->Button3->GetEnabled());
    EXPECT_FALSE(WhenModal(
        Form66, [] {},
        [] {
          bool handled = false;
          Form62->DBGridEh1Columns3CellButtons0Click(nullptr, handled);
        }));
    Form62->DBGridEh1DblClick(nullptr);
  });
  // The same form object serves every opening, so the buttons disabled for a read-only request
  // must be enabled again once it closes.
  EXPECT_TRUE(Form62->Button1->GetEnabled());
  EXPECT_EQ(PurchaseLine(6), "6.000/6.000/100.00/1");
}

TEST_F(PurchaseRequestsTest, ALineIsDeletedOnlyWhileNotReady) {
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // One answer for each box in turn: OK to the two refusals, Yes to the deletion, Yes to the close
  // question.
  boxes.AnswerButton(IDOK).AnswerButton(IDOK).AnswerButton(IDYES).AnswerButton(IDYES);
  WithLines(2, [] {});  // read-only request: nothing to try here
  Sql("update stk_purchase.purchase_doc set state = 0 where id = 2");
  // The list still holds the old state of request 2, so it is read again before the lines are
  // opened for editing.
  Form60->purchase_doc->Close();
  Form60->purchase_doc->Open();
  WithLines(2, [&] {
    Locate(Form62->purchase_spec, u"id", u"5");
    Form62->Button3Click(nullptr);  // ready: refused
    Locate(Form62->purchase_spec, u"id", u"4");
    Form62->Button3Click(nullptr);  // in a receipt order: refused, saying why
    Sql("update stk_purchase.purchase_spec set state = 0 where id = 5");
    Form62->purchase_spec->Close();
    Form62->purchase_spec->Open();
    Locate(Form62->purchase_spec, u"id", u"5");
    Form62->Button3Click(nullptr);
  });
  ASSERT_EQ(boxes.Count(), 4);
  EXPECT_EQ(StringToUtf8(boxes.Requests()[0].Text), "Невозможно удалить принятую строку спецификации!");
  EXPECT_EQ(StringToUtf8(boxes.Requests()[1].Text), "Строка уже взята в приходный ордер: удалить её нельзя.");
  EXPECT_EQ(StringToUtf8(boxes.Requests()[2].Text), "Удалить строку?");
  // The fourth box is the close question of a request whose lines are all past drawing up.
  EXPECT_EQ(Scalar("select string_agg(id::text, ',' order by id) from stk_purchase.purchase_spec where "
                   "id_purchase_doc = 2"),
            "4");
}

}  // namespace
