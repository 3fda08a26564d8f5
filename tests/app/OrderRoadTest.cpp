// The road of an order through the screens over the seeded database, checked against the database at
// every step: a request to production for 10 shelves П-1000 (item 13, one blank 10 and 0.4 of paint
// each) in RAL 7035 (paint 5), their blanks and paint reserved (by the planner through the issue form,
// or at once on the production side), released into production, recorded along the route's three
// steps, posted into the finished-goods warehouse, put on a shipment request and shipped. As seeded:
// blank 10 lies in warehouse 5 (25, none reserved, at 590), paint 5 in 4 (62.4, 9.6 reserved, at 540),
// and warehouse 6 keeps an empty row of the shelf in that colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/Unit11.h"
#include "production/Unit46.h"
#include "production/Unit48.h"
#include "production/Unit55.h"
#include "stock/PeriodReport.h"
#include "stock/Unit17.h"
#include "stock/Unit18.h"
#include "stock/Unit36.h"
#include "stock/Unit41.h"
#include "stock/Unit42.h"
#include "stock/Unit43.h"
#include "stock/Unit44.h"
#include "stock/Unit47.h"
#include "stock/Unit50.h"
#include "stock/Unit51.h"
#include "stock/Unit53.h"
#include "stock/Unit54.h"
#include "stock/Unit67.h"
#include "stock/Unit68.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/Unit71.h"
#include "stock/Unit72.h"
#include "tests/app/ScreenFixture.h"

namespace {

// What a road's reservation decides, each figure counted by hand from the seeded rows.
struct TRoadFigures {
  const char* issueLines;      // item@warehouse:quantity*price/taken of the line's issue lines
  const char* blanksReserved;  // Blanks() after the reservation
  const char* blanksWritten;   // Blanks() after the first step wrote them off
  const char* materials;       // the line's materials cost: what its issue lines cost
  const char* posted;          // price/labour/materials of the shelf's row after posting
};

class OrderRoadTest : public ScreenTest {
 protected:
  // Every box of the road is a failure: it would stop a user half-way.
  void SetUp() override {
    ScreenTest::SetUp();
    boxes_.reset(new TDialogRecorder(TDialogAnswer::Button(IDOK)));
  }
  void TearDown() override {
    boxes_.reset();
    ScreenTest::TearDown();
  }
  void NoBoxes(const char* step) {
    for (const TDialogRequest& r : boxes_->Requests())
      ADD_FAILURE() << step << ": " << StringToUtf8(r.Caption) << ": " << StringToUtf8(r.Text);
    boxes_.reset(new TDialogRecorder(TDialogAnswer::Button(IDOK)));
  }

  // count/reserve of the stock row of item in colour in warehouse.
  std::string Stock(int warehouse, int item, int colour = 0) {
    return Scalar(
        "select coalesce(string_agg(count::numeric(10,2) || '/' || reserve::numeric(10,2), ','), "
        "'none') from stk_stocks.stock where id_stock=" +
        std::to_string(warehouse) + " and id_ii=" + std::to_string(item) +
        " and id_ral=" + std::to_string(colour));
  }
  // The line: reserved, stage, done, taken into stock.
  std::string Line() {
    return Scalar(
        "select accept || '/' || state || '/' || done::numeric(10,2) || '/' || accept_stock from "
        "mnf_app.app_spec where id=" +
        line_);
  }
  // count/reserve of every row of blank 10, by warehouse.
  std::string Blanks() {
    return Scalar(
        "select string_agg(id_stock || ':' || count::numeric(10,2) || '/' || reserve::numeric(10,2), ',' "
        "order by id_stock, id) from stk_stocks.stock where id_ii=10");
  }
  // The shelf's rows of the products report of the records' day: operation, pieces, blank mass.
  std::string ProductsReport() {
    Form18->DTPicker1->SetDate(day_);
    Form18->DTPicker2->SetDate(IncDay(day_, 1));
    Form18->RadioGroup1->SetItemIndex(0);
    TPeriodReport* report = ReportForm17();
    Form18->FillReport(report, u"   Отчет по продукции за период с ");
    std::vector<std::string> rows;
    TDataSet* q = report->Query;
    for (q->First(); !q->GetEof(); q->Next())
      if (TrimmedField(q, u"nom") == u"Полка П-1000")
        rows.push_back(StringToUtf8(TrimmedField(q, u"vid")) + ":" + StringToUtf8(TrimmedField(q, u"kolvo")) +
                       "/" + StringToUtf8(TrimmedField(q, u"mass")));
    q->Close();
    // The report orders by product only.
    std::sort(rows.begin(), rows.end());
    std::string all;
    for (const std::string& r : rows) all += r + ";";
    return all;
  }
  // The done of each step of the line's route, in route order.
  std::string Route() {
    return Scalar(
        "select coalesce(string_agg(operation_id || ':' || done::numeric(10,2) || '/' || "
        "cnt::numeric(10,2), ',' order by orderby), 'none') from mnf_proc_tech.tp_operation where "
        "app_spec_id=" +
        line_);
  }
  // The request's shipment counter (ordered/on shipment lines) and the request's state.
  std::string Counter() {
    return Scalar(
        "select cnt::numeric(10,2) || '/' || shipped::numeric(10,2) || '|' || (select state from "
        "mnf_app.app_doc where id=" +
        request_ + ") from mnf_app.app_spec_ship where id_app_doc=" + request_ +
        " and id_ii=13 and id_ral=5");
  }

  void MakeRequest() {
    Form43->PersonId = 12;
    Form43->ContractorId = 6;
    EXPECT_TRUE(WhenModal(
        Form41,
        [&] {
          WhenModal(
              Form43,
              [&] {
                Form43->PersonId = 12;
                Form43->ContractorId = 6;
                Form43->DateTimePicker1->SetDate(EncodeDate(2031, 3, 5));
                Form43->DateTimePicker2->SetDate(EncodeDate(2031, 3, 12));
                AsUserEvent([] { Form43->Button1->Click(); });
              },
              [] { Form41->Button1Click(nullptr); });
          request_ = StringToUtf8(DataModule6->app_doc->FieldByName(u"id")->GetAsString());
          WhenModal(
              Form42,
              [&] {
                WhenModal(
                    Form44,
                    [&] {
                      WhenModal(
                          Form3,
                          [&] {
                            Locate(DataModule6->inventory_items, u"marka", u"Полка П-1000");
                            Form3->Button2Click(nullptr);
                          },
                          [] { Form44->Button5Click(nullptr); });
                      SetLookupKey(Form44->LCB_ral, 5);
                      Form44->Edit3->SetText(u"10");
                      Form44->Edit1->SetText(u"1000");
                      AsUserEvent([] { Form44->Button1->Click(); });
                    },
                    [] { Form42->Button1Click(nullptr); });
              },
              [] { Form41->DBGridEh1DblClick(nullptr); });
        },
        [] { Form1->N17Click(nullptr); }));
    line_ = Scalar("select id from mnf_app.app_spec where id_app_doc=" + request_);
  }

  // Moves data to the first row that pass accepts; fails the test when there is none.
  void LocateWhere(TDataSet* data, const std::function<bool(TDataSet*)>& pass) {
    for (data->First(); !data->GetEof(); data->Next())
      if (pass(data)) return;
    ADD_FAILURE() << "no such row";
  }

  // "Заявки" of the production side: a double click reserves the line's blanks and paint at once.
  void ReserveAtOnce() {
    EXPECT_TRUE(WhenModal(
        Form55,
        [&] {
          Locate(Form55->app_spec, u"id", Utf8ToString(line_));
          AsUserEvent([] { Form55->DBGridEh1DblClick(nullptr); });
        },
        [] { Form1->N26Click(nullptr); }));
  }

  // The planner's road: "Номенклатура" lists the shelves being drawn up, its double click shows their
  // lines, "Резерв" on the line opens the issue form, which issues all 10 with the blanks from
  // warehouse 5 and the paint from 4.
  void ReserveAndIssue() {
    EXPECT_TRUE(WhenModal(
        Form46,
        [&] {
          LocateWhere(Form46->app_spec, [](TDataSet* d) {
            return IntField(d, u"id_ii") == 13 && IntField(d, u"id_ral") == 5 && IntField(d, u"state") == 0;
          });
          WhenModal(
              Form48,
              [&] {
                Locate(DataModule6->app_spec, u"id", Utf8ToString(line_));
                WhenModal(
                    Form72,
                    [&] {
                      EXPECT_EQ(Trim(Form72->Edit1->GetText()), u"10");
                      SetLookupKey(Form72->cb_stock, 5);
                      SetLookupKey(Form72->cb_ral_stock, 4);
                      AsUserEvent([] { Form72->Button1->Click(); });
                    },
                    [] { AsUserEvent([] { Form48->Button1Click(nullptr); }); });
                EXPECT_EQ(Form48->IssueDone, 1);
              },
              [] { Form46->DBGridEh1DblClick(nullptr); });
        },
        [] { Form1->N25Click(nullptr); }));
  }

  // "Склад сырья и заготовок" → "Расход": "Отгрузить" on the line's blank releases it into production.
  void Release() {
    EXPECT_TRUE(WhenModal(
        Form36,
        [&] {
          WhenModal(
              Form47,
              [&] {
                const Integer line = std::stoi(line_);
                LocateWhere(DataModule6->spec_out, [line](TDataSet* d) {
                  return IntField(d, u"id_app_spec") == line && IntField(d, u"ii_id") == 10;
                });
                AsUserEvent([] { Form47->Button1->Click(); });
              },
              [] { Form36->Button3Click(nullptr); });
        },
        [] { Form1->N15Click(nullptr); }));
  }

  // The day of the road's shift records, read once: the road may go on past midnight.
  const TDateTime day_ = Date();
  // A shift record of the journal's "Добавить": worker made quantity at the line's next step that day.
  void Record(int worker, const String& quantity) {
    for (TADOQuery* q : {DataModule6->Smena1, DataModule6->Smena2, DataModule6->Smena3, DataModule6->Smena4})
      q->GetParameters()->ParamByName(u"OK")->SetValue(String(u"ta"));
    Form45->DateT->SetDateTime(day_);
    Form45->DateTChange(nullptr);
    Form45->RadioButton1->SetChecked(true);
    Form45->CurrentShift = 1;
    Form45->SelectShiftQuery();
    EXPECT_TRUE(WhenModal(
        Form11,
        [&] {
          SetLookupKey(Form11->LCB_id_doc, 13);
          Form11->LCB_id_docCloseUp(nullptr);
          SetLookupKey(Form11->LCB_id_doc_item, std::stoi(line_));
          Form11->LCB_id_doc_itemCloseUp(nullptr);
          Form11->Edit1->SetText(u"работник");
          Form11->WorkerId = worker;
          Form11->Edit3->SetText(quantity);
          Form11->Edit6->SetText(u"8");
          AsUserEvent([] { Form11->Button1Click(nullptr); });
        },
        [] { Form45->Button1Click(nullptr); }));
  }

  // "Склад ГП" → "Приход": a new receipt order of the metalwork shop into warehouse 6, and in it the
  // line marked with "Принять" and posted with "Сохранить".
  void Post() {
    EXPECT_TRUE(WhenModal(
        Form50,
        [&] {
          WhenModal(
              Form51,
              [&] {
                WhenModal(
                    Form54,
                    [&] {
                      SetLookupKey(Form54->lcb_dep_from, 2);
                      SetLookupKey(Form54->lcb_stock, 6);
                      Form54->DateT->SetDate(EncodeDate(2031, 3, 10));
                      AsUserEvent([] { Form54->Button1->Click(); });
                    },
                    [] { Form51->Button1Click(nullptr); });
                order_ = StringToUtf8(Form51->stock_in->FieldByName(u"id")->GetAsString());
                WhenModal(
                    Form53,
                    [&] {
                      Locate(Form53->app_spec_in, u"id", Utf8ToString(line_));
                      Form53->DBGridEh1DblClick(nullptr);
                      AsUserEvent([] { Form53->Button3Click(nullptr); });
                    },
                    [] { Form51->DBGridEh1DblClick(nullptr); });
              },
              [] { Form50->Button1Click(nullptr); });
        },
        [] { Form1->N14Click(nullptr); }));
  }

  // Marketing's "Заявки на отгрузку": a new shipment request for the customer, and on it the line's
  // shelves from warehouse 6.
  void RequestShipment() {
    EXPECT_TRUE(WhenModal(
        Form67,
        [&] {
          WhenModal(
              Form68,
              [&] {
                Form68->PersonId = 12;
                Form68->ContractorId = 6;
                Form68->Edit2->SetText(u"Орлова Татьяна Михайловна");
                Form68->Edit1->SetText(u"покупатель");
                Form68->DateT->SetDate(EncodeDate(2031, 3, 12));
                AsUserEvent([] { Form68->Button1->Click(); });
              },
              [] { Form67->Button1Click(nullptr); });
          shipment_ = StringToUtf8(Form67->stock_out->FieldByName(u"id")->GetAsString());
          WhenModal(
              Form69,
              [&] {
                WhenModal(
                    Form70,
                    [&] {
                      Form70->CheckBox1->SetChecked(true);
                      Form70->CheckBox1Click(nullptr);
                      Locate(Form70->app_spec, u"id_app_doc", Utf8ToString(request_));
                      WhenModal(
                          Form71,
                          [&] {
                            EXPECT_EQ(Trim(Form71->Edit1->GetText()), u"10");
                            SetLookupKey(Form71->cb_stock, 6);
                            AsUserEvent([] { Form71->Button1->Click(); });
                          },
                          [] { Form70->Button1Click(nullptr); });
                    },
                    [] { Form69->Button1Click(nullptr); });
              },
              [] { Form67->DBGridEh1DblClick(nullptr); });
        },
        [] { Form1->N32Click(nullptr); }));
  }

  // "Склад ГП" → "Отгрузка": the shipment request's line shipped with a double click.
  void Ship() {
    EXPECT_TRUE(WhenModal(
        Form50,
        [&] {
          WhenModal(
              Form67,
              [&] {
                Locate(Form67->stock_out, u"id", Utf8ToString(shipment_));
                WhenModal(
                    Form69,
                    [&] {
                      Locate(Form69->app_spec, u"id_gds", u"13");
                      AsUserEvent([] { Form69->DBGridEh1DblClick(nullptr); });
                    },
                    [] { Form67->DBGridEh1DblClick(nullptr); });
              },
              [] { Form50->Button3Click(nullptr); });
        },
        [] { Form1->N14Click(nullptr); }));
  }

  void Road(const std::function<void()>& reserve, const TRoadFigures& figures);

  std::unique_ptr<TDialogRecorder> boxes_;
  std::string request_, line_, order_, shipment_;
};

// The whole road with the reservation made by reserve.
void OrderRoadTest::Road(const std::function<void()>& reserve, const TRoadFigures& figures) {
  StartAs("milena");

  MakeRequest();
  NoBoxes("request");
  ASSERT_FALSE(line_.empty());
  EXPECT_EQ(
      Scalar("select id_ii || '/' || id_ral || '/' || cnt::numeric(10,2) || '/' || price::numeric(10,2) "
             "|| '/' || cost_price::numeric(10,2) || '/' || id_gds from mnf_app.app_spec where id=" +
             line_),
      "13/5/10.00/1000.00/760.00/10");
  EXPECT_EQ(Line(), "false/0/0.00/0");
  EXPECT_EQ(Counter(), "10.00/0.00|0");

  reserve();
  NoBoxes("reserve");
  // Exactly the need of the 10 pieces: 10 blanks, 4 of paint.
  EXPECT_EQ(Scalar("select string_agg(id_gds || '@' || id_stock || ':' || cnt_gds::numeric(10,2) || '*' || "
                   "price::numeric(10,2) || '/' || accept, ',' order by id) from stk_stocks.spec_out where "
                   "id_app_spec=" +
                   line_),
            figures.issueLines);
  EXPECT_EQ(Blanks(), figures.blanksReserved);
  EXPECT_EQ(Stock(4, 5), "62.40/13.60");
  EXPECT_EQ(Line(), "true/1/0.00/0");

  Release();
  NoBoxes("release");
  EXPECT_EQ(Route(), "10005:0.00/10.00,10006:0.00/10.00,10007:0.00/10.00");
  EXPECT_EQ(Line(), "true/2/0.00/0");
  EXPECT_EQ(
      Scalar("select bool_and(so.accept) || '/' || gds_price::numeric(10,2) from stk_stocks.spec_out so join "
             "mnf_app.app_spec l on l.id=so.id_app_spec where so.id_app_spec=" +
             line_ + " group by l.gds_price"),
      std::string("true/") + figures.materials);
  EXPECT_EQ(ProductsReport(), "");

  // Bending takes the blanks, painting the paint, packing finishes the line.
  Record(7, u"10");
  NoBoxes("bending");
  EXPECT_EQ(Route(), "10005:10.00/10.00,10006:0.00/10.00,10007:0.00/10.00");
  EXPECT_EQ(Blanks(), figures.blanksWritten);
  EXPECT_EQ(Stock(4, 5), "62.40/13.60");
  EXPECT_EQ(Line(), "true/2/0.00/0");
  Record(10, u"10");
  NoBoxes("painting");
  EXPECT_EQ(Route(), "10005:10.00/10.00,10006:10.00/10.00,10007:0.00/10.00");
  EXPECT_EQ(Stock(4, 5), "58.40/9.60");
  Record(8, u"10");
  NoBoxes("packing");
  EXPECT_EQ(Route(), "10005:10.00/10.00,10006:10.00/10.00,10007:10.00/10.00");
  EXPECT_EQ(Line(), "true/3/10.00/0");
  EXPECT_EQ(Scalar("select count(*) || '/' || sum(kol_vo)::numeric(10,2) || '/' || sum(time) || '/' || "
                   "string_agg(distinct ok, ',') from accounts_dep.smena where id_doc_item=" +
                   line_),
            "3/30.00/24/no");
  // The products report of today shows the shelf's three steps, 10 pieces of 1 blank each.
  EXPECT_EQ(ProductsReport(), "Гибка:10/10;Покраска:10/10;Упаковка:10/10;");

  // Posting: labour is the highest rate recorded (8 for bending) times 10, materials what the issue
  // lines cost; the empty row of the shelf takes the 10 at (80 + materials) / 10.
  Post();
  NoBoxes("posting");
  ASSERT_FALSE(order_.empty());
  EXPECT_EQ(Line(), "true/3/10.00/2");
  EXPECT_EQ(Scalar("select job_price::numeric(10,2) || '/' || gds_price::numeric(10,2) || '/' || id_stock_in "
                   "from mnf_app.app_spec where id=" +
                   line_),
            std::string("80.00/") + figures.materials + "/" + order_);
  EXPECT_EQ(Stock(6, 13, 5), "10.00/0.00");
  EXPECT_EQ(
      Scalar("select price::numeric(10,2) || '/' || job_price::numeric(10,2) || '/' || "
             "gds_price::numeric(10,2) from stk_stocks.stock where id_stock=6 and id_ii=13 and id_ral=5"),
      figures.posted);
  EXPECT_EQ(Scalar("select string_agg(id_gds || '/' || cnt_gds::numeric(10,2) || '/' || accept, ',') from "
                   "stk_stocks.spec_in where id_stock_in=" +
                   order_),
            "13/10.00/true");
  EXPECT_EQ(Scalar("select string_agg(distinct ok, ',') from accounts_dep.smena where id_doc_item=" + line_),
            "ok");

  RequestShipment();
  NoBoxes("shipment request");
  ASSERT_FALSE(shipment_.empty());
  EXPECT_EQ(
      Scalar("select string_agg(id_stock || '/' || id_gds || '/' || id_ral || '/' || "
             "cnt_gds::numeric(10,2) || '/' || so_state || '/' || id_app_doc, ',') from stk_stocks.spec_out "
             "where id_stock_out=" +
             shipment_),
      "6/13/5/10.00/0/" + request_);
  EXPECT_EQ(Stock(6, 13, 5), "10.00/10.00");
  EXPECT_EQ(Line(), "true/4/10.00/2");
  EXPECT_EQ(Counter(), "10.00/10.00|0");

  Ship();
  NoBoxes("shipment");
  EXPECT_EQ(Stock(6, 13, 5), "0.00/0.00");
  EXPECT_EQ(Line(), "true/5/10.00/2");
  EXPECT_EQ(Counter(), "10.00/10.00|1");
  EXPECT_EQ(Scalar("select state || '|' || (select string_agg(so_state || '/' || accept, ',') from "
                   "stk_stocks.spec_out where id_stock_out=so.id) from stk_stocks.stock_out so where id=" +
                   shipment_),
            "1|1/true");
  // Nothing else moved: the blanks and paint are as the records left them.
  EXPECT_EQ(Blanks(), figures.blanksWritten);
  EXPECT_EQ(Stock(4, 5), "58.40/9.60");
}

// Blank 10 as seeded: 25 in warehouse 5 at 590, nothing reserved. The 10 blanks and 4 of paint at
// 540 cost 10*590 + 4*540 = 8060.
const TRoadFigures kOneWarehouse = {"10@5:10.00*590.00/false,5@4:4.00*540.00/false", "5:25.00/10.00",
                                    "5:15.00/0.00", "8060.00", "814.00/8.00/806.00"};

TEST_F(OrderRoadTest, AnOrderReservedByThePlannerGoesToTheShipmentWithStockReserveCountersAndStagesInStep) {
  Road([this] { ReserveAndIssue(); }, kOneWarehouse);
}

TEST_F(OrderRoadTest, AnOrderReservedAtOnceOnTheProductionSideGoesTheSameRoad) {
  Road([this] { ReserveAtOnce(); }, kOneWarehouse);
}

TEST_F(OrderRoadTest, AnOrderReservedFromTwoWarehousesWritesEachPartOffWhereItWasReserved) {
  // Warehouse 5 keeps only 6 of blank 10, warehouse 4 has 7 at 600: reserving at once takes the most
  // free first, 7 from 4 and 3 from 5, held by one issue line of the 10 named after warehouse 4 at
  // (7*600 + 3*590) / 10 = 597, and bending writes each part off where it is held. Materials 7*600 +
  // 3*590 + 4*540 = 8130; posted at (80 + 8130) / 10 = 821, of it 8 labour and 813 materials.
  Sql("update stk_stocks.stock set count=6 where id_stock=5 and id_ii=10; insert into "
      "stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (4, 10, 7, 0, 600)");
  Road([this] { ReserveAtOnce(); },
       {"10@4:10.00*597.00/false,5@4:4.00*540.00/false", "4:7.00/7.00,5:6.00/3.00", "4:0.00/0.00,5:3.00/0.00",
        "8130.00", "821.00/8.00/813.00"});
}

}  // namespace
