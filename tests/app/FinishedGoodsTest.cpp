// The finished-goods warehouse over the seeded database: its stock list, its receipt orders added and
// deleted, and the shipment requests it opens in the warehouse's mode.
#include <gtest/gtest.h>

#include <string>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "stock/Unit50.h"
#include "stock/Unit51.h"
#include "stock/Unit54.h"
#include "stock/Unit67.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Drives the warehouse windows as a signed-in user would and compares what they show with SQL run
// straight on the database. In each WhenModal call the last function opens the window and the one
// before it runs while that window is up, so a window opened from another is tested inside the
// outer one's steps. The tests open the list's data set before showing its window and close it
// once the window is gone.
class FinishedGoodsTest : public ScreenTest {
 protected:
  // Walks the open data set to its end, so the current row is lost. Each row becomes a pair such
  // as "6/12", and sorting the pairs keeps the list's own order out of the comparison.
  std::string Rows(TDataSet* data, const char16_t* a, const char16_t* b) {
    std::vector<std::string> rows;
    for (data->First(); !data->GetEof(); data->Next())
      rows.push_back(StringToUtf8(data->FieldByName(a)->GetAsString()) + "/" +
                     StringToUtf8(data->FieldByName(b)->GetAsString()));
    return SortedJoined(rows);
  }
};

TEST_F(FinishedGoodsTest, TheWarehouseListsWhatTheFinishedGoodsAndBlanksWarehousesHoldOrReserve) {
  StartAs("milena");
  Form50->stock->Open();
  EXPECT_TRUE(WhenModal(
      Form50,
      [&] {
        // The query sorts by collate "C", plain byte order, so the database's locale cannot
        // arrange the pairs differently from Rows. A row with nothing in count but something in
        // reserve still belongs in the list.
        EXPECT_EQ(
            Rows(Form50->stock, u"id_stock", u"id_ii"),
            Scalar("select string_agg(k, ';' order by k collate \"C\") from (select s.id_stock || '/' || "
                   "s.id_ii as k from stk_stocks.stock s join cmn_department.department d on d.id=s.id_stock "
                   "where d.type in (0, 1) and (s.count>0 or s.reserve>0)) q"));
        // The warehouse ships: the shipment requests open without adding.
        WhenModal(
            Form67,
            [&] {
              EXPECT_EQ(Form67->GetTag(), 50);
              EXPECT_FALSE(Form67->Button1->GetVisible());
              EXPECT_FALSE(Form67->stock_out->IsEmpty());
            },
            [] { Form50->Button3Click(nullptr); });
      },
      [] { Form50->ShowModal(); }));
  // A filter applied while the window was up must not outlive it.
  EXPECT_FALSE(Form50->stock->GetFiltered());
  Form50->stock->Close();
}

TEST_F(FinishedGoodsTest, AReceiptOrderIsAddedFirstAndOnlyAnOrderWithoutPostedLinesIsDeleted) {
  StartAs("milena");
  TDialogRecorder boxes;
  // One rule is queued for eight boxes: Yes where the box offers it, otherwise OK. Confirmations
  // and plain messages can then come in any order.
  for (int i = 0; i < 8; ++i)
    boxes.Answer([](const TDialogRequest& r) {
      for (Integer b : r.Buttons)
        if (b == IDYES) return TDialogAnswer::Button(IDYES);
      return TDialogAnswer::Button(IDOK);
    });
  EXPECT_TRUE(WhenModal(
      Form51,
      [&] {
        WhenModal(
            Form54,
            [&] {
              // This click must leave the editor open, since the steps below fill in the same
              // window and click again.
              AsUserEvent([] { Form54->Button1->Click(); });  // nothing chosen
              // The departments offered are real ones: the "(нет)" row the lists join on is none.
              EXPECT_TRUE(Form54->dep_from->GetActive());
              EXPECT_FALSE(Form54->dep_from->Locate(u"id", Variant(0), {}));
              EXPECT_TRUE(Form54->dep_from->Locate(u"id", Variant(2), {}));
              SetLookupKey(Form54->lcb_dep_from, 2);
              SetLookupKey(Form54->lcb_stock, 6);
              Form54->DateT->SetDate(EncodeDate(2031, 3, 5));
              AsUserEvent([] { Form54->Button1->Click(); });
            },
            [] { Form51->Button1Click(nullptr); });
        EXPECT_EQ(boxes.Requests().front().Text, u"Все поля должны быть заполнены!");
        // The newest row holds the sending department 2 in id_jur_pers, the warehouse 6 in
        // id_department and 0 for the document. A null in any of them would make the whole joined
        // string null.
        EXPECT_EQ(
            Scalar(
                "select date_in || '/' || id_jur_pers || '/' || id_department || '/' || id_accomp_doc from "
                "stk_stocks.stock_in order by id desc limit 1"),
            "2031-03-05/2/6/0");
        EXPECT_EQ(TrimmedField(Form51->stock_in, u"jp_caption"), u"Цех металлоконструкций");
        // The list stands on the new order after the add, so its id is taken before Locate moves
        // away.
        const std::string fresh = std::to_string(CurrentInt(Form51->stock_in, u"id"));
        // Order 3 holds posted lines.
        Locate(Form51->stock_in, u"id", u"3");
        Form51->Button3Click(nullptr);
        EXPECT_EQ(boxes.Last().Text, u"У ордера есть принятые строки спецификации!\nУдаление невозможно.");
        EXPECT_EQ(Scalar("select count(*) from stk_stocks.stock_in where id=3"), "1");
        Locate(Form51->stock_in, u"id", Utf8ToString(fresh));
        Form51->Button3Click(nullptr);
        EXPECT_EQ(boxes.Last().Text, u"Удалить заявку?");
        EXPECT_EQ(Scalar("select count(*) from stk_stocks.stock_in where id=" + fresh), "0");
      },
      [] {
        Form51->stock_in->Open();
        Form51->ShowModal();
      }));
  Form51->stock_in->Close();
}

}  // namespace
