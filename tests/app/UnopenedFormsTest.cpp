// Screens that no menu opens but that stand ready: the choice of an issue line's warehouse, the
// finished-goods warehouse choice, the old report grids and the two bare layouts, each against psql.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "production/Unit11.h"
#include "stock/Unit12.h"
#include "stock/Unit13.h"
#include "stock/Unit57.h"
#include "stock/Unit75.h"
#include "tests/app/ScreenFixture.h"

namespace {

class UnopenedFormsTest : public ScreenTest {
 protected:
  // The lookup's captions as it shows them, in its order, joined with ";".
  static std::string Captions(TDataSet* list, const Char* field) {
    std::string all;
    for (list->First(); !list->GetEof(); list->Next())
      all += (all.empty() ? "" : ";") + StringToUtf8(Trim(list->FieldByName(field)->GetDisplayText()));
    return all;
  }
};

TEST_F(UnopenedFormsTest, TheIssueLinesWarehouseIsChosenOnlyWhereFreeStockCoversItsReserve) {
  StartAs("milena");
  // The unaccepted issue of 12 of item 11 from warehouse 5; the item also lies in warehouse 6 with too
  // little free (8, 5 of it reserved) and in warehouse 4 with enough: the reserve moves there.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (6, 11, 8, 5, 2790), "
      "(4, 11, 14, 0, 2790)");
  const std::string line =
      Scalar("select id from stk_stocks.spec_out where id_gds = 11 and id_app_spec = 7 and not accept");
  DataModule6->spec_out->Open();
  Locate(DataModule6->spec_out, u"id", Utf8ToString(line));
  const std::string rows = Scalar(
      "select string_agg(format('%s - %s - резерв %s %s', d.s_caption, ii.marka, "
      "kiv_quantity_text(s.reserve), "
      "m.s_identification), ';' order by d.s_caption, s.id) from stk_stocks.stock s join "
      "cmn_department.department d on d.id = s.id_stock join cmn_inventory_items.inventory_items ii on ii.id "
      "= "
      "s.id_ii join cmn_msm.msm m on m.id = ii.id_msm where s.id_ii = 11");
  const auto choose = [&](const std::string& warehouse) {
    SetLookupKey(Form57->LCB_id_stk, std::stoi(Scalar("select id from stk_stocks.stock where id_ii = 11 and "
                                                      "id_stock = " +
                                                      warehouse)));
    Form57->Button1Click(nullptr);
  };
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  const std::string placed = "select id_stock || '/' || held from stk_stocks.spec_out where id = " + line;
  const std::string before = Scalar(placed);
  WhenModal(
      Form57,
      [&] {
        EXPECT_EQ(Captions(Form57->stocks, u"s_full_caption"), rows);
        // Another user reprices the line meanwhile: the refusal reads the lines again.
        Sql("update stk_stocks.spec_out set price = 1234 where id = " + line);
        choose("6");
        EXPECT_EQ(Form57->GetModalResult(), mrNone);
        EXPECT_EQ(DataModule6->spec_out->FieldByName(u"id")->GetAsString(), Utf8ToString(line));
        EXPECT_EQ(DataModule6->spec_out->FieldByName(u"price")->GetAsFloat(), 1234);
      },
      [&] { Form57->ShowModal(); });
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Недостаточно ТМЦ на складе!");
  EXPECT_EQ(Scalar(placed), before);

  bool closed = false;
  WhenModal(
      Form57,
      [&] {
        choose("4");
        closed = Form57->GetModalResult() != mrNone;
      },
      [&] { Form57->ShowModal(); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(boxes.Count(), 1);
  EXPECT_EQ(Scalar("select id_stock from stk_stocks.spec_out where id = " + line), "4");
  // The list shows the line afresh, on the same line.
  EXPECT_EQ(IntField(DataModule6->spec_out, u"id"), std::stoi(line));
  EXPECT_EQ(TrimmedField(DataModule6->spec_out, u"s_caption"),
            Utf8ToString(Scalar("select s_caption from cmn_department.department where id = 4")));
  DataModule6->spec_out->Close();
}

TEST_F(UnopenedFormsTest, TheShippingWarehouseListSumsTheFreeStockOfEachWarehouse) {
  StartAs("milena");
  // Item 12 in colour 5: 4 free in warehouse 6, 3,5 more in a second row there, none free in warehouse 5,
  // and a row of another colour that does not count.
  Sql("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (6, 12, 5, 5, "
      "1.5, "
      "844.34), (5, 12, 5, 2, 2, 844.34), (5, 12, 6, 9, 0, 844.34)");
  const std::string expected = Scalar(
      "select string_agg(c, ';' order by w) from (select d.s_caption w, format('%s - %s - свободно %s %s', "
      "d.s_caption, ii.marka, replace(trim_scale(sum(s.count - s.reserve))::text, '.', ','), "
      "m.s_identification) c from "
      "stk_stocks.stock s join cmn_department.department d on d.id = s.id_stock join "
      "cmn_inventory_items.inventory_items ii on ii.id = s.id_ii join cmn_msm.msm m on m.id = ii.id_msm "
      "where "
      "s.id_ii = 12 and s.id_ral = 5 group by 1, ii.marka, m.s_identification having sum(s.count - "
      "s.reserve) "
      "> 0) t");
  // The free quantity with the decimal comma of every quantity on screen, not the server's "7.50".
  EXPECT_NE(expected.find("свободно 7,5 шт"), std::string::npos) << expected;
  OpenWith(Form75->stock, {{u"id_ii", 12}, {u"id_ral", 5}});
  EXPECT_EQ(Captions(Form75->stock, u"s_full_caption"), expected);
  Form75->stock->Close();
}

// Every quantity in a choice's or a caption's text is written as the grids write it, "2,5" and "12",
// never the server's "2.50" or "12.00": the screens' choices and the server's captions alike.
TEST_F(UnopenedFormsTest, QuantitiesInChoicesAndCaptionsAreWrittenWithTheDecimalComma) {
  StartAs("milena");
  // Request line 5 (Стеллаж СТ-2000) still needs 2,5; shift record 31 made 7,5; the blank's stock row in
  // warehouse 5 holds 20,25 of which 12 reserved, 8,25 free in all.
  Sql("update mnf_app.app_spec set done = 5.5 where id = 5; update accounts_dep.smena set kol_vo = 7.5 "
      "where id = 31; update stk_stocks.stock set count = 20.25 where id_stock = 5 and id_ii = 11");
  struct Case {
    const char* name;
    std::function<std::string()> caption;
    std::string expected;
  };
  const auto displayed = [](TADOQuery* list, const Char* key, int id) {
    EXPECT_TRUE(list->Locate(key, Variant(id), {}));
    const std::string text = StringToUtf8(list->FieldByName(u"s_full_caption")->GetDisplayText());
    list->Close();
    return text;
  };
  const Case cases[] = {
      {"the issue line's warehouses",
       [&] {
         OpenWith(Form57->stocks, {{u"id_ii", 11}});
         return displayed(Form57->stocks, u"id_stock", 5);
       },
       "Склад заготовок - Заготовка секции ограждения - резерв 12 шт"},
      {"the shift record's products",
       [&] {
         Reopen(Form11->app_spec);
         return displayed(Form11->app_spec, u"id_ii", 12);
       },
       "Стеллаж СТ-2000 - 2,5 шт"},
      {"the shift record's request lines",
       [&] {
         OpenWith(Form11->app_doc_by_gds, {{u"id_ii", 12}});
         return displayed(Form11->app_doc_by_gds, u"id_app_spec", 5);
       },
       "Стеллаж СТ-2000 - 2,5 шт, Заявка №3 от " +
           Scalar("select to_char(d_date, 'dd.mm.yyyy') from mnf_app.app_doc where id = 3")},
      {"a shift record's own product",
       [&] {
         OpenWith(Form11->v_mnf_requisition, {{u"s_id", 31}});
         return displayed(Form11->v_mnf_requisition, u"id_app_spec", 4);
       },
       "Полка П-1000 - 7,5 шт"},
      {"a material's consignments",
       [&] { return Scalar("select s_full_caption from accounts_dep.show_consignment(11)"); },
       "Склад заготовок - Заготовка секции ограждения - 20,25 шт"},
      {"a material's free quantity for a shift record",
       [&] {
         return Scalar("select s_full_caption from accounts_dep.get_reminder_qty_by_smena(31, 11, 'free')");
       },
       "Свободно: 8,25 шт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.caption(), c.expected);
  }
}

TEST_F(UnopenedFormsTest, TheReportGridsSelectThePeriodAndKindAsTheShiftRecordsSumThem) {
  StartAs("milena");
  // A period of the demo data's records, counted from the day it was made.
  const TDateTime today = DataDay();
  const std::string period =
      "smena.data >= " + SqlDate(today - 20) + " and smena.data < " + SqlDate(today - 5);
  const auto sums = [&](bool worker, const std::string& kind) {
    return Scalar(
        std::string("select count(*) || '/' || coalesce(sum(k), 0)::numeric(20,4) || '/' || "
                    "coalesce(sum(s), 0)::numeric(20,4) from (select sum(smena.kol_vo) k, "
                    "sum((kol_vo - brak) * smena.cena) s from accounts_dep.smena join "
                    "accounts_dep.oper on oper.id = smena.o_id join accounts_dep.vid_oper on vid_oper.id "
                    "= oper.vid join accounts_dep.inventory_items on inventory_items.id = smena.i_id ") +
        (worker ? "join accounts_dep.workers on workers.id = smena.w_id " : "") + "where " + period + kind +
        " group by " + (worker ? "workers.fio, " : "") +
        "inventory_items.marka, vid_oper.vid, oper.naimen, oper.id) t");
  };
  const auto shown = [](TDataSet* data) {
    double kolvo = 0, summa = 0;
    for (data->First(); !data->GetEof(); data->Next()) {
      kolvo += data->FieldByName(u"kolvo")->GetAsFloat();
      summa += data->FieldByName(u"summa")->GetAsFloat();
    }
    char text[96];
    snprintf(text, sizeof text, "%d/%.4f/%.4f", static_cast<int>(data->GetRecordCount()), kolvo, summa);
    return std::string(text);
  };
  struct Case {
    int kind;
    const char* filter;
  } cases[] = {{0, ""}, {1, " and oper.naimen = 0"}, {2, " and oper.naimen = 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (bool worker : {true, false}) {
      TForm* form = worker ? static_cast<TForm*>(Form12) : Form13;
      auto* kind = dynamic_cast<TRadioGroup*>(form->FindComponent(u"RadioGroup1"));
      auto* from = dynamic_cast<TDateTimePicker*>(form->FindComponent(u"DTPicker1"));
      auto* to = dynamic_cast<TDateTimePicker*>(form->FindComponent(u"DTPicker2"));
      kind->SetItemIndex(c.kind);
      from->SetDate(today - 20 + 0.5);  // a time of day in the picker does not count
      to->SetDate(today - 5);
      if (worker)
        Form12->Button1Click(nullptr);
      else
        Form13->Button1Click(nullptr);
      TDataSet* data = (worker ? Form12->DataSource1 : Form13->DataSource1)->GetDataSet();
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(shown(data), sums(worker, c.filter)) << worker;
      data->Close();
    }
  }
  EXPECT_NE(sums(true, ""), "0/0.0000/0.0000");
}

}  // namespace
