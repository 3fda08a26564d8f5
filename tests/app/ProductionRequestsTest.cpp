// Requests to production and their lines: a request made with its employee and customer picked, its
// lines entered with the product picked from the inventory items list, each line with its shipment
// counter; the duplicate test, the cost-price question, deletes refused while lines are in work, and a
// read-only login refused by the server.
#include <gtest/gtest.h>

#include <string>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/Unit34.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "stock/Unit41.h"
#include "stock/Unit42.h"
#include "stock/Unit43.h"
#include "stock/Unit44.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Seed items: 15 is an unpainted product (cost price 1120), 12 a painted one (3950); 5 and 6 are
// colours; 16 is a product without a technological process.
const char16_t* const kUnpainted = u"Кронштейн К-200";
const char16_t* const kPainted = u"Стеллаж СТ-2000";

// Answers Yes where a box asks and OK where it only tells.
void YesWhereAsked(TDialogRecorder& boxes) {
  for (int i = 0; i < 64; ++i)
    boxes.Answer([](const TDialogRequest& r) {
      for (Integer b : r.Buttons)
        if (b == IDYES) return TDialogAnswer::Button(IDYES);
      return TDialogAnswer::Button(IDOK);
    });
}

class ProductionRequestsTest : public ScreenTest {
 protected:
  // A request being drawn up, made in the database, with its lines screen ready as the list leaves it.
  std::string NewRequest() {
    const std::string id = Scalar(
        "with r as (insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (3, 2, "
        "current_date, current_date + 5) returning id) select id from r");
    Form42->RequestId = std::stoi(id);
    OpenWith(Form42->app_spec, {{u"id_app_doc", Form42->RequestId}});
    return id;
  }

  // The inventory items list as the line form opens it: the row of the mark chosen with "Выбрать".
  void PickProduct(const String& marka) {
    EXPECT_TRUE(WhenModal(
        Form3,
        [&] {
          EXPECT_EQ(Form3->Button2->GetCaption(), u"Выбрать");
          EXPECT_FALSE(Form3->Button1->GetVisible());
          EXPECT_FALSE(Form3->DBGridEh1->GetColumns()
                           ->GetColumn(12)
                           ->GetCellButtons()
                           ->GetCellButton(0)
                           ->GetVisible());
          Locate(DataModule6->inventory_items, u"marka", marka);
          Form3->Button2Click(nullptr);
        },
        [&] { Form44->Button5Click(nullptr); }));
    EXPECT_EQ(Form3->Button2->GetCaption(), u"Изменить");
    EXPECT_TRUE(
        Form3->DBGridEh1->GetColumns()->GetColumn(12)->GetCellButtons()->GetCellButton(0)->GetVisible());
  }

  // "Добавить" on the lines screen: the product picked, the colour chosen, quantity and price typed and
  // "Записать" pressed as the user presses it. Answers whether the form closed.
  bool AddLine(const String& marka, Integer colour, const String& quantity, const String& price) {
    bool closed = false;
    WhenModal(
        Form44,
        [&] {
          PickProduct(marka);
          SetLookupKey(Form44->LCB_ral, colour);
          Form44->Edit3->SetText(quantity);
          Form44->Edit1->SetText(price);
          AsUserEvent([] { Form44->Button1->Click(); });
          closed = !Form44->IsModal() || Form44->GetModalResult() != mrNone;
        },
        [&] { Form42->Button1Click(nullptr); });
    return closed;
  }

  std::string Lines(const std::string& request) {
    return Scalar(
        "select coalesce(string_agg(id_ii || '/' || id_ral || '/' || cnt::numeric(10,2) || '/' || "
        "price::numeric(10,2) || '/' || cost_price::numeric(10,2) || '/' || id_gds || '/' || state, ';' "
        "order by id), '') from mnf_app.app_spec where id_app_doc = " +
        request);
  }

  // The groups of lines whose shipment counter does not hold what the lines say: one counter of the
  // ordered quantity, nothing shipped, per product and colour.
  std::string CountersOutOfStep(const std::string& request) {
    return Scalar(
        "select count(*) from (select id_ii, id_ral, sum(cnt) as cnt from mnf_app.app_spec where id_app_doc "
        "= " +
        request +
        " group by 1, 2) l full join (select id_ii, id_ral, count(*) as n, sum(cnt) as cnt, sum(shipped) as "
        "shipped from mnf_app.app_spec_ship where id_app_doc = " +
        request +
        " group by 1, 2) s using (id_ii, id_ral) where l.cnt is distinct from s.cnt or s.n <> 1 or s.shipped "
        "<> 0");
  }

  // Puts the lines screen on the group of the given price.
  void OnPrice(double price) {
    TDataSet* lines = Form42->app_spec;
    for (lines->First(); !lines->GetEof(); lines->Next())
      if (CurrentFloat(lines, u"price") == price) return;
    ADD_FAILURE() << "no line at " << price;
  }

  std::string Table(const std::string& table) {
    return Scalar("select md5(coalesce(string_agg(t::text, ',' order by t.id), '')) from " + table + " t");
  }
};

TEST_F(ProductionRequestsTest, ARequestWithThreeLinesIsCreatedEditedAndDeletedFromTheMenu) {
  StartAs("milena");
  Sql("insert into cmn_contractor.jur_person(s_caption, s_full_caption) values ('Кавычка', "
      "'ООО «O''Brien; --»')");
  TDialogRecorder boxes;
  YesWhereAsked(boxes);
  std::string request;
  EXPECT_TRUE(WhenModal(
      Form41,
      [&] {
        // A new request: employee and customer picked from their lists.
        WhenModal(
            Form43,
            [&] {
              EXPECT_TRUE(Form43->Edit1->GetText().empty());
              WhenModal(
                  Form5,
                  [&] {
                    EXPECT_FALSE(Form5->Button1->GetVisible());
                    EXPECT_EQ(Form5->Button2->GetCaption(), u"Выбрать");
                    Locate(DataModule6->workers, u"s_caption", u"Кузнецова Милена Андреевна");
                    Form5->Button2Click(nullptr);
                  },
                  [&] { Form43->Button5Click(nullptr); });
              WhenModal(
                  Form34,
                  [&] {
                    Locate(DataModule6->jur_person, u"s_caption", u"Кавычка");
                    Form34->Button2Click(nullptr);
                  },
                  [&] { Form43->Button3Click(nullptr); });
              Form43->DateTimePicker1->SetDate(EncodeDate(2031, 3, 5));
              Form43->DateTimePicker2->SetDate(EncodeDate(2031, 3, 12));
              AsUserEvent([] { Form43->Button1->Click(); });
            },
            [&] { Form41->Button1Click(nullptr); });
        EXPECT_TRUE(Form5->Button1->GetVisible());
        EXPECT_EQ(Form5->Button2->GetCaption(), u"Изменить");
        request = StringToUtf8(DataModule6->app_doc->FieldByName(u"id")->GetAsString());
        EXPECT_EQ(TrimmedField(DataModule6->app_doc, u"s_jp_caption"), u"ООО «O'Brien; --»");

        // Its lines: two products, one of them in two colours.
        WhenModal(
            Form42,
            [&] {
              EXPECT_FALSE(Form42->DBGridEh1->GetColumns()->GetColumn(7)->GetVisible());
              EXPECT_TRUE(AddLine(kUnpainted, 0, u"10", u"1500"));
              EXPECT_TRUE(AddLine(kPainted, 5, u"2,5", u"5000"));
              EXPECT_TRUE(AddLine(kPainted, 6, u"3", u"5000.5"));
              EXPECT_EQ(Form42->app_spec->GetRecordCount(), 3);
            },
            [&] { Form41->DBGridEh1DblClick(nullptr); });
        EXPECT_FALSE(Form42->app_spec->GetActive());

        // The header changed: another customer and dates; number, entry time and state stay.
        const std::string before =
            Scalar("select d_date || '|' || state from mnf_app.app_doc where id = " + request);
        WhenModal(
            Form43,
            [&] {
              EXPECT_EQ(Form43->Edit2->GetText(), u"Кузнецова Милена Андреевна");
              Form43->ContractorId = 2;
              Form43->DateTimePicker2->SetDate(EncodeDate(2031, 4, 1));
              AsUserEvent([] { Form43->Button1->Click(); });
            },
            [&] { Form41->Button2Click(nullptr); });
        EXPECT_EQ(Scalar("select d_date || '|' || state from mnf_app.app_doc where id = " + request), before);
        EXPECT_EQ(StringToUtf8(DataModule6->app_doc->FieldByName(u"id")->GetAsString()), request);
      },
      [&] { Form1->N17Click(nullptr); }));
  ASSERT_FALSE(request.empty());
  EXPECT_EQ(Scalar("select id_person || '|' || id_jur_person || '|' || d_mnf || '|' || d_out from "
                   "mnf_app.app_doc where id = " +
                   request),
            "2|2|2031-03-05|2031-04-01");
  // The stored cost price is the product's own, not the figure with VAT shown on the form.
  EXPECT_EQ(Lines(request),
            "15/0/10.00/1500.00/1120.00/1/0;12/5/2.50/5000.00/3950.00/9/0;12/6/3.00/5000.50/3950.00/9/0");
  EXPECT_EQ(CountersOutOfStep(request), "0");

  // One line deleted, then the request with the rest.
  Form42->RequestId = std::stoi(request);
  OpenWith(Form42->app_spec, {{u"id_app_doc", Form42->RequestId}});
  Locate(Form42->app_spec, u"ral_s_code", u"RAL 5005 синий");
  Form42->Button3Click(nullptr);
  EXPECT_EQ(Lines(request), "15/0/10.00/1500.00/1120.00/1/0;12/5/2.50/5000.00/3950.00/9/0");
  EXPECT_EQ(CountersOutOfStep(request), "0");
  Form42->app_spec->Close();

  DataModule6->app_doc->Open();
  Locate(DataModule6->app_doc, u"id", Utf8ToString(request));
  Form41->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"Удалить заявку (будут удалены все строки спецификации)?");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_doc where id = " + request), "0");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = " + request), "0");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec_ship where id_app_doc = " + request), "0");
}

TEST_F(ProductionRequestsTest, TheSameProductAndStoredColourIsRefusedOnce) {
  StartAs("milena");
  const std::string request = NewRequest();
  TDialogRecorder boxes;
  YesWhereAsked(boxes);
  const struct {
    const char16_t* marka;
    Integer colour;
    bool added;
  } cases[] = {
      {kUnpainted, 5, true},
      // Stored with colour 0 like the first, whatever colour the box shows.
      {kUnpainted, 6, false},
      {kUnpainted, 0, false},
      {kPainted, 5, true},
      {kPainted, 5, false},
      {kPainted, 6, true},
  };
  for (const auto& c : cases) {
    const int shown = boxes.Count();
    EXPECT_EQ(AddLine(c.marka, c.colour, u"1", u"99999"), c.added) << StringToUtf8(c.marka) << c.colour;
    if (!c.added) {
      ASSERT_EQ(boxes.Count(), shown + 1);
      EXPECT_EQ(boxes.Last().Text, u"Такая позиция есть в спецификации!");
      EXPECT_EQ(boxes.Last().Caption, u"Ошибка");
    }
  }
  EXPECT_EQ(Scalar("select string_agg(id_ii || '/' || id_ral, ';' order by id) from mnf_app.app_spec where "
                   "id_app_doc = " +
                   request),
            "15/0;12/5;12/6");
  EXPECT_EQ(CountersOutOfStep(request), "0");

  // A painted product needs a colour.
  EXPECT_FALSE(AddLine(u"Полка П-1000", 0, u"1", u"99999"));
  EXPECT_EQ(boxes.Last().Text, u"Необходимо указать RAL!");
  // Only products with a technological process are offered, and none of them is item 0.
  std::string offered;
  WhenModal(
      Form44,
      [&] {
        WhenModal(
            Form3,
            [&] {
              TDataSet* items = DataModule6->inventory_items;
              for (items->First(); !items->GetEof(); items->Next())
                offered += StringToUtf8(items->FieldByName(u"id")->GetAsString()) + "/" +
                           StringToUtf8(items->FieldByName(u"tp_cnt")->GetAsString()) + ";";
            },
            [&] { Form44->Button5Click(nullptr); });
      },
      [&] { Form42->Button1Click(nullptr); });
  EXPECT_EQ(offered,
            Scalar("select string_agg(id || '/' || n, ';' order by marka) || ';' from (select ii.id, "
                   "ii.marka, count(pt.id) as n from cmn_inventory_items.inventory_items ii join "
                   "mnf_proc_tech.proc_tech pt on pt.id_inventory_items = ii.id where ii.id_type <> 0 and "
                   "ii.id <> 0 group by ii.id, ii.marka) t"));
}

TEST_F(ProductionRequestsTest, APriceBelowCostPriceAsksAndOnlyYesWrites) {
  StartAs("milena");
  const std::string request = NewRequest();
  // Cost price 1120 with 20% is 1344. A price of nothing or less is said, not passed over in silence.
  const struct {
    const char16_t* price;
    Integer answer;  // 0: no question expected
    bool written;
    const char16_t* refusal = nullptr;
  } cases[] = {
      {u"1344", 0, true},
      {u"1343,99", IDNO, false},
      {u"1343.99", IDYES, true},
      {u"0", 0, false, u"Цена не может быть 0!"},
      {u"0,00004", 0, false, u"Цена не может быть 0!"},
      {u"-5", 0, false, u"Цена не может быть меньше нуля!"},
      {u"9999", 0, true},
  };
  for (const auto& c : cases) {
    Sql("delete from mnf_app.app_spec where id_app_doc = " + request);
    Reopen(Form42->app_spec);
    TDialogRecorder boxes(TDialogAnswer::Button(c.answer ? c.answer : IDOK));
    AddLine(kUnpainted, 0, u"1", c.price);
    const std::string what = StringToUtf8(c.price);
    if (c.answer) {
      ASSERT_EQ(boxes.Count(), 1) << what;
      EXPECT_EQ(boxes.Last().Text, u"Цена НИЖЕ себестоимости! Принять цену?") << what;
      EXPECT_EQ(boxes.Last().Caption, u"Внимание") << what;
      EXPECT_EQ(boxes.Last().Flags, MB_YESNO | MB_ICONWARNING) << what;
    } else if (c.refusal) {
      ASSERT_EQ(boxes.Count(), 1) << what;
      EXPECT_EQ(boxes.Last().Text, c.refusal) << what;
    } else {
      EXPECT_EQ(boxes.Count(), 0) << what;
    }
    EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = " + request),
              c.written ? "1" : "0")
        << what;
  }

  // A price that is no number says so and writes nothing.
  Sql("delete from mnf_app.app_spec where id_app_doc = " + request);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_FALSE(AddLine(kUnpainted, 0, u"1", u"1,2,3"));
  EXPECT_EQ(boxes.Last().Text, u"Цена должна быть числом!");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = " + request), "0");
}

// A refused character is said in Russian, never dropped without a word: "1e15" typed into a quantity
// became 115 and "12,12,5" 12,125, stored as such. Control keys (Enter, Backspace) are no refusal.
TEST(ProductionRequestLineKeys, TheNumberBoxesTakeDigitsAndOneDecimalSeparator) {
  InitTestApplication();
  const String notANumber = u"Здесь вводится только число: цифры и одна запятая.";
  const String secondSeparator = u"В числе может быть только одна запятая.";
  const struct {
    const Char* text;
    Integer selStart, selLength;
    Char typed;
    bool commaOnly;
    Char kept;
    String refusal;
  } cases[] = {
      {u"", 0, 0, u'7', true, u'7', u""},
      {u"12", 2, 0, u',', true, u',', u""},
      {u"12", 2, 0, u'.', true, u',', u""},
      {u"12", 2, 0, u'.', false, u'.', u""},
      {u"12", 1, 0, 8, true, 8, u""},
      {u"12", 2, 0, 13, true, 0, u""},
      {u"", 0, 0, u'\'', true, 0, notANumber},
      {u"", 0, 0, u';', true, 0, notANumber},
      {u"", 0, 0, u'-', true, 0, notANumber},
      {u"", 0, 0, u'a', false, 0, notANumber},
      {u"1", 1, 0, u'e', false, 0, notANumber},
      {u"1", 1, 0, u'E', true, 0, notANumber},
      // A second separator, typed anywhere, is refused; one replacing the selected one is taken.
      {u"12,12", 5, 0, u',', true, 0, secondSeparator},
      {u"12,12", 1, 0, u'.', false, 0, secondSeparator},
      {u"12.5", 4, 0, u',', false, 0, secondSeparator},
      {u"12,12", 2, 1, u',', true, u',', u""},
      {u"12,12", 0, 5, u'.', true, u',', u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text) + " + " + std::to_string(static_cast<int>(c.typed)));
    TEdit box(nullptr);
    box.SetText(c.text);
    box.SetSelStart(c.selStart);
    box.SetSelLength(c.selLength);
    Char key = c.typed;
    String refusal;
    try {
      DecimalKey(&box, key, c.commaOnly);
    } catch (const EConvertError& e) {
      refusal = e.Message();
    }
    EXPECT_EQ(key, c.kept);
    EXPECT_EQ(refusal, c.refusal);
  }
  // Typed into a box, the refusal reaches the user as a message box.
  TForm form(nullptr, 0);
  form.AfterConstruction();
  auto* box = new TEdit(&form);
  box->SetParent(&form);
  box->OnKeyPress = TKeyPressEvent([](TObject* sender, Char& key) { DecimalKey(sender, key); });
  form.Show();
  box->SetFocus();
  for (const Char* typed : {u"1e15", u"1E15", u"12,12,5", u"-0"}) {
    SCOPED_TRACE(StringToUtf8(typed));
    box->SetText(u"");
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    TypeText(box, typed);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Last().Text == notANumber || boxes.Last().Text == secondSeparator)
        << StringToUtf8(boxes.Last().Text);
  }
  // A whole number box: "24:00" typed as hours became 2400.
  box->OnKeyPress = TKeyPressEvent([](TObject*, Char& key) { DigitKey(key); });
  box->SetText(u"");
  {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    TypeText(box, u"24:00");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, u"Здесь вводится только целое число: цифры.");
  }
  for (const Char typed : {u'7', Char(8), Char(13)}) {
    Char key = typed;
    EXPECT_NO_THROW(DigitKey(key));
    EXPECT_EQ(key, typed == 13 ? 0 : typed);
  }
  form.Hide();
}

TEST_F(ProductionRequestsTest, ALineAndItsCounterAreWrittenTogetherOrNotAtAll) {
  StartAs("milena");
  const std::string request = NewRequest();
  // The line's function refused: the screen says so in words and writes neither the line nor a counter.
  Sql("revoke execute on function mnf_app.request_line_add(integer, integer, integer, integer, numeric, "
      "numeric) "
      "from kiv_work");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_FALSE(AddLine(kUnpainted, 0, u"4", u"2000"));
  ASSERT_GE(boxes.Count(), 1);
  EXPECT_NE(boxes.Last().Text.find(u"Недостаточно прав"), String::npos) << StringToUtf8(boxes.Last().Text);
  EXPECT_EQ(Lines(request), "");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec_ship where id_app_doc = " + request), "0");
  Sql("grant execute on function mnf_app.request_line_add(integer, integer, integer, integer, numeric, "
      "numeric) "
      "to kiv_work");
  EXPECT_TRUE(AddLine(kUnpainted, 0, u"4", u"2000"));
  EXPECT_EQ(CountersOutOfStep(request), "0");
}

TEST_F(ProductionRequestsTest, DeletesAreRefusedWhileALineIsInWork) {
  StartAs("milena");
  TDialogRecorder boxes;
  YesWhereAsked(boxes);
  DataModule6->app_doc->Open();
  // Request 3 has lines in production; request 5 only lines being drawn up.
  const std::string before = Table("mnf_app.app_spec");
  Locate(DataModule6->app_doc, u"id", u"3");
  Form41->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"У ордера есть принятые строки спецификации!\nУдаление невозможно.");
  EXPECT_EQ(Table("mnf_app.app_spec"), before);

  // The same product and colour at another price, in work, keeps the line drawn up from going.
  Sql("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price, state) values "
      "(5, 15, 0, 1, 5, 1600, 1120, 2)");
  Form42->RequestId = 5;
  OpenWith(Form42->app_spec, {{u"id_app_doc", 5}});
  OnPrice(1500);
  EXPECT_EQ(IntField(Form42->app_spec, u"state"), 0);
  const std::string lines = Table("mnf_app.app_spec");
  Form42->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"Невозможно удалить принятую в работу строку спецификации!");
  EXPECT_EQ(Table("mnf_app.app_spec"), lines);

  // Once the other line is gone, the drawn-up one goes; No first changes nothing.
  Sql("delete from mnf_app.app_spec where id_app_doc = 5 and state = 2");
  Reopen(Form42->app_spec);
  OnPrice(1500);
  {
    TDialogRecorder no(TDialogAnswer::Button(IDNO));
    Form42->Button3Click(nullptr);
    EXPECT_EQ(no.Last().Text, u"Удалить строку?");
  }
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = 5 and id_ii = 15"), "1");
  Form42->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = 5 and id_ii = 15"), "0");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec_ship where id_app_doc = 5 and id_ii = 15"), "0");
  Form42->app_spec->Close();

  // Request 5 is now one line in drawing up: it goes with it.
  Reopen(DataModule6->app_doc);
  Locate(DataModule6->app_doc, u"id", u"5");
  Form41->Button3Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = 5"), "0");
}

TEST_F(ProductionRequestsTest, ADeleteTakesTheLinesOfTheRowShownAndNoOther) {
  StartAs("milena");
  TDialogRecorder boxes;
  YesWhereAsked(boxes);
  // Request 5's product 15 at 1500 (cost 1120), and two more rows of it drawn up: another price, and the
  // same price at another cost price. Its counter holds what the three order.
  Sql("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) values "
      "(5, 15, 0, 1, 2, 1600, 1120), (5, 15, 0, 1, 3, 1500, 1000); update mnf_app.app_spec_ship set cnt = "
      "cnt + 5 where id_app_doc = 5 and id_ii = 15 and id_ral = 0");
  ASSERT_EQ(CountersOutOfStep("5"), "0");
  const std::string others = Scalar(
      "select string_agg(id::text, ',' order by id) from mnf_app.app_spec where id_app_doc = 5 and "
      "not (id_ii = 15 and price = 1500 and cost_price = 1120)");
  Form42->RequestId = 5;
  OpenWith(Form42->app_spec, {{u"id_app_doc", 5}});
  ASSERT_EQ(
      Form42->app_spec->GetRecordCount(),
      std::stoi(Scalar("select count(distinct (id_ii, id_ral, price, cost_price)) from mnf_app.app_spec "
                       "where id_app_doc = 5")));
  for (Form42->app_spec->First(); !Form42->app_spec->GetEof(); Form42->app_spec->Next())
    if (CurrentFloat(Form42->app_spec, u"price") == 1500 &&
        CurrentFloat(Form42->app_spec, u"cost_price") == 1344)
      break;
  ASSERT_FALSE(Form42->app_spec->GetEof());
  Form42->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"Удалить строку?");
  EXPECT_EQ(Scalar("select string_agg(id::text, ',' order by id) from mnf_app.app_spec where id_app_doc = 5"),
            others);
  EXPECT_EQ(CountersOutOfStep("5"), "0");

  // A line of the row's price added after the list was read would go unseen: refused, the list read again.
  OnPrice(1600);
  Sql("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) values "
      "(5, 15, 0, 1, 4, 1600, 1120)");
  const std::string lines = Table("mnf_app.app_spec");
  Form42->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, kRowChangedText);
  EXPECT_EQ(Table("mnf_app.app_spec"), lines);
  OnPrice(1600);
  EXPECT_EQ(CurrentFloat(Form42->app_spec, u"cnt"), 6);
  Form42->app_spec->Close();
}

TEST_F(ProductionRequestsTest, ALineTakenIntoWorkWhileTheDeleteQuestionIsOpenKeepsItsRequestAndGroup) {
  StartAs("milena");
  const char16_t* const refusal = u"У ордера есть принятые строки спецификации!\nУдаление невозможно.";
  // Request 5 holds only lines being drawn up (product 15 among them). While "Удалить" asks, another
  // user takes its product 15 line into work.
  auto takeIntoWork = [&](const TDialogRequest&) {
    Sql("update mnf_app.app_spec set state = 1 where id_app_doc = 5 and id_ii = 15");
    return TDialogAnswer::Button(IDYES);
  };
  const std::string lines = Scalar("select count(*) from mnf_app.app_spec where id_app_doc = 5");
  {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    boxes.Answer(takeIntoWork);
    DataModule6->app_doc->Open();
    Locate(DataModule6->app_doc, u"id", u"5");
    Form41->Button3Click(nullptr);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, refusal);
  }
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_doc where id = 5"), "1");
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = 5"), lines);
  DataModule6->app_doc->Close();
  // The same on the lines screen: the product 15 group, asked while still drawn up, stays.
  Sql("update mnf_app.app_spec set state = 0 where id_app_doc = 5");
  Form42->RequestId = 5;
  OpenWith(Form42->app_spec, {{u"id_app_doc", 5}});
  OnPrice(1500);
  {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    boxes.Answer(takeIntoWork);
    Form42->Button3Click(nullptr);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, u"Невозможно удалить принятую в работу строку спецификации!");
  }
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec where id_app_doc = 5"), lines);
  EXPECT_EQ(Scalar("select count(*) from mnf_app.app_spec_ship where id_app_doc = 5 and id_ii = 15"), "1");
  Form42->app_spec->Close();
}

TEST_F(ProductionRequestsTest, TwoUsersAddingTheSameLineAtOnceStoreItOnceWithOneCounter) {
  StartAs("milena");
  const std::string request = NewRequest();
  // Another user adds product 15 as the program does: the request's lock, the line and its counter.
  HeldElsewhere("select id from mnf_app.app_doc where id = " + request +
                " for update; insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, "
                "cost_price) values (" +
                request +
                ", 15, 0, 1, 4, 2000, 1120); insert into mnf_app.app_spec_ship(id_app_doc, id_ii, "
                "id_ral, cnt) values (" +
                request + ", 15, 0, 4);");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  EXPECT_FALSE(AddLine(kUnpainted, 0, u"4", u"2000"));
  WaitHeld();
  ASSERT_GE(boxes.Count(), 1);
  EXPECT_EQ(boxes.Last().Text, u"Такая позиция есть в спецификации!");
  // The lines screen shows the other user's line.
  EXPECT_EQ(Form42->app_spec->GetRecordCount(), 1);
  EXPECT_EQ(Lines(request), "15/0/4.00/2000.00/1120.00/1/0");
  EXPECT_EQ(CountersOutOfStep(request), "0");
}

TEST_F(ProductionRequestsTest, ALineOfNothingOrLessIsRefusedInWords) {
  StartAs("milena");
  const std::string request = NewRequest();
  // A pasted "-3" passes the key filter; 0,0000004 is nothing at the six places a line keeps, 0,0000005 at
  // the four its documents keep.
  for (const char16_t* quantity : {u"0", u"-3", u"0,0000004", u"0,0000005"}) {
    TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
    EXPECT_FALSE(AddLine(kUnpainted, 0, quantity, u"2000")) << StringToUtf8(quantity);
    ASSERT_EQ(boxes.Count(), 1) << StringToUtf8(quantity);
    EXPECT_EQ(boxes.Last().Text, u"Количество должно быть больше нуля!");
  }
  EXPECT_EQ(Lines(request), "");
  EXPECT_TRUE(AddLine(kUnpainted, 0, u"0,00005", u"2000"));
  EXPECT_EQ(Scalar("select cnt || '/' || (select cnt from mnf_app.app_spec_ship where id_app_doc = " +
                   request + ") from mnf_app.app_spec where id_app_doc = " + request),
            "0.000050/0.000050");
}

TEST_F(ProductionRequestsTest, AShippedRequestShowsItsLinesReadOnlyAndCannotBeChanged) {
  StartAs("milena");
  DataModule6->app_doc->Open();
  Locate(DataModule6->app_doc, u"id", u"1");
  EXPECT_FALSE(WhenModal(
      Form43, [] {}, [&] { Form41->Button2Click(nullptr); }));
  bool disabled = false;
  EXPECT_TRUE(WhenModal(
      Form42,
      [&] {
        disabled = !Form42->Button1->GetEnabled() && !Form42->Button3->GetEnabled();
        EXPECT_EQ(Form42->DBEditEh1->GetText(), u"1");
        EXPECT_EQ(Form42->app_spec->GetRecordCount(), 1);
      },
      [&] { Form41->DBGridEh1DblClick(nullptr); }));
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(Form42->Button1->GetEnabled());
  EXPECT_TRUE(Form42->Button3->GetEnabled());

  // "Записать" without employee and customer writes nothing.
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  const std::string before = Table("mnf_app.app_doc");
  WhenModal(
      Form43, [&] { AsUserEvent([] { Form43->Button1->Click(); }); }, [&] { Form41->Button1Click(nullptr); });
  EXPECT_EQ(boxes.Last().Text, u"Все поля должны быть заполнены!");
  EXPECT_EQ(Table("mnf_app.app_doc"), before);
}

TEST_F(ProductionRequestsTest, TheMenuListsCustomersRequestsAndTitlesSortBothWays) {
  StartAs("milena");
  const std::string expected = Scalar(
      "select string_agg(ad.id::text, ',' order by ad.d_date desc, p.s_caption) from mnf_app.app_doc ad join "
      "cmn_contractor.person p on p.id = ad.id_person join cmn_contractor.jur_person jp on jp.id = "
      "ad.id_jur_person where ad.id_app_doc = 0");
  auto ids = [] {
    std::string shown;
    TDataSet* list = DataModule6->app_doc;
    for (list->First(); !list->GetEof(); list->Next())
      shown += (shown.empty() ? "" : ",") + StringToUtf8(list->FieldByName(u"id")->GetAsString());
    return shown;
  };
  std::string first, ascending, descending;
  bool closed = false;
  EXPECT_TRUE(WhenModal(
      Form41,
      [&] {
        first = ids();
        TColumnEh* number = Form41->DBGridEh1->GetColumns()->GetColumn(0);
        Form41->DBGridEh1TitleClick(Form41->DBGridEh1, number);
        ascending = ids();
        Form41->DBGridEh1TitleClick(Form41->DBGridEh1, number);
        descending = ids();
        SendKey(Form41->DBGridEh1, VK_ESCAPE);
        ProcessPendingEvents();
        closed = Form41->GetModalResult() == mrCancel;
      },
      [&] { Form1->N17Click(nullptr); }));
  EXPECT_EQ(first, expected);
  EXPECT_EQ(ascending, "1,2,3,4,5");
  EXPECT_EQ(descending, "5,4,3,2,1");
  EXPECT_TRUE(closed);
  EXPECT_FALSE(DataModule6->app_doc->GetActive());
}

TEST_F(ProductionRequestsTest, AReadOnlyLoginSeesTheServersRefusalAndNothingChanges) {
  StartAs("econom");
  const std::string docs = Table("mnf_app.app_doc");
  const std::string lines = Table("mnf_app.app_spec");
  const std::string counters = Table("mnf_app.app_spec_ship");
  TDialogRecorder boxes;
  YesWhereAsked(boxes);
  auto refused = [&](const char* what) {
    ASSERT_GE(boxes.Count(), 1) << what;
    EXPECT_NE(boxes.Last().Text.find(u"Недостаточно прав"), String::npos)
        << what << ": " << StringToUtf8(boxes.Last().Text);
  };
  DataModule6->app_doc->Open();
  Locate(DataModule6->app_doc, u"id", u"5");
  const Integer shownRows = DataModule6->app_doc->GetRecordCount();

  bool stayed = false;
  WhenModal(
      Form43,
      [&] {
        Form43->PersonId = 2;
        Form43->ContractorId = 3;
        AsUserEvent([] { Form43->Button1->Click(); });
        stayed = Form43->GetModalResult() == mrNone;
      },
      [&] { Form41->Button1Click(nullptr); });
  refused("new request");
  EXPECT_TRUE(stayed);
  WhenModal(
      Form43, [&] { AsUserEvent([] { Form43->Button1->Click(); }); }, [&] { Form41->Button2Click(nullptr); });
  refused("changed header");
  AsUserEvent([] { Form41->Button3Click(nullptr); });
  refused("deleted request");

  Form42->RequestId = 5;
  OpenWith(Form42->app_spec, {{u"id_app_doc", 5}});
  EXPECT_FALSE(AddLine(kPainted, 5, u"1", u"99999"));
  refused("new line");
  Locate(Form42->app_spec, u"ii_s_caption", kUnpainted);
  AsUserEvent([] { Form42->Button3Click(nullptr); });
  refused("deleted line");

  EXPECT_EQ(Table("mnf_app.app_doc"), docs);
  EXPECT_EQ(Table("mnf_app.app_spec"), lines);
  EXPECT_EQ(Table("mnf_app.app_spec_ship"), counters);
  EXPECT_EQ(DataModule6->app_doc->GetRecordCount(), shownRows);
}

TEST_F(ProductionRequestsTest, KeysAndPasteInTheGridsChangeNothing) {
  StartAs("milena");
  const std::string docs = Table("mnf_app.app_doc");
  const std::string lines = Table("mnf_app.app_spec");
  TDialogRecorder boxes;
  YesWhereAsked(boxes);
  auto hammer = [](TDBGridEh* grid) {
    grid->SetFocus();
    SendKey(grid, VK_DELETE, {ssCtrl});
    TypeText(grid, u"x'; --");
    Clipboard()->SetAsText(u"pasted");
    SendKey(grid, 'V', {ssCtrl});
    SendKey(grid, VK_INSERT, {ssShift});
    ProcessPendingEvents();
  };
  WhenModal(
      Form41,
      [&] {
        Locate(DataModule6->app_doc, u"id", u"5");
        hammer(Form41->DBGridEh1);
        WhenModal(
            Form42, [&] { hammer(Form42->DBGridEh1); }, [&] { Form41->DBGridEh1DblClick(nullptr); });
      },
      [&] { Form1->N17Click(nullptr); });
  EXPECT_EQ(Table("mnf_app.app_doc"), docs);
  EXPECT_EQ(Table("mnf_app.app_spec"), lines);
}

}  // namespace
