// Inventory items: the list opened from the menu shows the database's items, sorts both ways and closes
// with Esc; the filter box finds by mark or kind and, emptied, shows every item again; items are added,
// changed and deleted exactly as typed; the pickers hand the whole item to the opener, and the process
// editor makes a process from two picks; a read-only login is refused by the server.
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
#include "app/Unit303.h"
#include "app/Unit33.h"
#include "app/Unit4.h"
#include "app/Unit6.h"
#include "app/Unit7.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/app/ScreenFixture.h"

namespace {

// Drives the item list, the item editor and the process editor through their own handlers and
// compares what the screens show with what the database then holds. A test logs in with StartAs,
// and a dialog runs inside WhenModal, whose first function acts in the open dialog and whose last
// one opens it. The list form and the tests share one query, so filtering, sorting or moving in
// either is seen by both. Tags, filter text and the proposed kind stay on the forms, so they are
// set before a screen is opened and some tests put them back afterwards.
class InventoryItemsTest : public ScreenTest {
 protected:
  TADOQuery* Items() { return DataModule6->inventory_items; }
  // The list's rows as "mark|kind|processes", in the list's order.
  std::vector<std::string> ShownItems(TDataSet* items) {
    // The walk leaves the shared query at its end, so a caller that needs a certain row has to
    // Locate it afterwards.
    std::vector<std::string> rows;
    for (items->First(); !items->GetEof(); items->Next())
      rows.push_back(StringToUtf8(items->FieldByName(u"marka")->GetAsString() + u"|" +
                                  items->FieldByName(u"s_nom")->GetAsString() + u"|" +
                                  items->FieldByName(u"tp_cnt")->GetAsString()));
    return rows;
  }
  std::vector<std::string> Marks(TDataSet* items) {
    std::vector<std::string> marks;
    for (items->First(); !items->GetEof(); items->Next())
      marks.push_back(StringToUtf8(items->FieldByName(u"marka")->GetAsString()));
    return marks;
  }
  // The stored item as "mark|kind|type|unit|material|length|thickness|painted|paint|mass".
  std::string StoredItem(const std::string& condition) {
    // trim_scale drops trailing zeros, so an amount stored as 1.500000 compares as 1.5 whatever
    // the column's scale. The condition is pasted into the SQL as it is, so a quote inside a mark
    // must already be doubled by the caller.
    return Scalar(
        "select marka || '|' || id_nom || '|' || id_type || '|' || id_msm || '|' || trim_scale(massa) || '|' "
        "|| "
        "trim_scale(width) || '|' || trim_scale(thick) || '|' || ral || '|' || trim_scale(ral_cons) || '|' "
        "|| "
        "trim_scale(massa_kg) from cmn_inventory_items.inventory_items where " +
        condition);
  }
  // Only the name, material use and paint use vary; the rest is fixed and comes back in StoredItem
  // as kind 5, type 1, unit 4, length 1500, thickness 2 and mass 31.5. Every field is overwritten,
  // so a test that wants another unit, kind or box value sets it after this call.
  void FillItem(const String& name, const String& materialUse, const String& paintUse) {
    Form7->Edit1->SetText(name);
    Form7->Edit2->SetText(materialUse);
    Form7->Edit3->SetText(u"1500");
    Form7->Edit4->SetText(u"2");
    Form7->Edit5->SetText(paintUse);
    Form7->Edit6->SetText(u"31.5");
    SetLookupKey(Form7->cb_msm, 4);
    SetLookupKey(Form7->cb_operation_state, 1);
    SetLookupKey(Form7->combo_nomenclature, 5);
  }
  // One hash over all rows: the same value before and after means that no item was added, changed
  // or removed. Ordering by id keeps the hash independent of the order in which the server reads
  // the rows.
  const std::string kItemsTable =
      "select md5(string_agg(t::text, ',' order by t.id)) from "
      "cmn_inventory_items.inventory_items t";
};

TEST_F(InventoryItemsTest, TheMenuShowsTheItemsSortsBothWaysAndEscCloses) {
  StartAs("milena");
  // The join to the processes repeats an item once for each of its processes, while the count is
  // the item's total: an item with two processes gives two rows, both ending in "|2". The list is
  // expected to repeat items in the same way. The "C" collation orders by bytes, whatever the
  // database's locale.
  const std::string expected = Scalar(
      "select string_agg(x, ';' order by x collate \"C\") from (select ii.marka || '|' || "
      "coalesce(n.s_caption, "
      "'') || '|' || (select count(*) from mnf_proc_tech.proc_tech p where p.id_inventory_items = ii.id) x "
      "from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.nomenclature n on n.id = "
      "ii.id_nom left join mnf_proc_tech.proc_tech pt on pt.id_inventory_items = ii.id where ii.id <> 0) t");
  std::vector<std::string> shown, ascending, descending, again;
  bool closed = false;
  EXPECT_TRUE(WhenModal(
      Form3,
      [&] {
        EXPECT_TRUE(Form3->Button1->GetVisible());
        shown = ShownItems(Items());
        // Read before any title is clicked, so the list has to open sorted by mark upwards. The
        // first click on the title then turns the order round and the second brings it back.
        ascending = Marks(Items());
        ClickTitle(Form3->DBGridEh1, u"marka");
        descending = Marks(Items());
        ClickTitle(Form3->DBGridEh1, u"marka");
        again = Marks(Items());
        ClickTitle(Form3->DBGridEh1, u"s_nom");
        // The newly clicked column leads the sort, and the mark stays behind it as the second key,
        // in the direction its last click gave it.
        EXPECT_EQ(Items()->GetSort(), u"s_nom DESC, marka ASC");
        SendKey(Form3->DBGridEh1, VK_ESCAPE);
        // The modal result is read while the dialog's function still runs, after the pending
        // events have been handled, so it shows what Esc itself set.
        ProcessPendingEvents();
        closed = Form3->GetModalResult() == mrCancel;
      },
      [&] { Form1->N3Click(nullptr); }));
  EXPECT_EQ(SortedJoined(shown), expected);
  // With too few marks, or with equal ones only, a reversed list could match without any sorting;
  // these two checks rule that out before the reversal is compared.
  ASSERT_GT(ascending.size(), 2u);
  EXPECT_NE(ascending, descending);
  std::reverse(descending.begin(), descending.end());
  EXPECT_EQ(descending, ascending);
  EXPECT_EQ(again, ascending);
  EXPECT_TRUE(closed);
  // Closing the list also closes the shared query and leaves -1, no kind, as the proposal for the
  // next new item.
  EXPECT_FALSE(Items()->GetActive());
  EXPECT_EQ(Form3->NomenclatureKindId, -1);
}

TEST_F(InventoryItemsTest, TheFilterFindsByMarkOrKindAndAnEmptiedBoxShowsEveryItem) {
  StartAs("milena");
  Items()->Open();
  // The unfiltered count is what each emptied box has to bring back.
  const Integer all = Items()->GetRecordCount();
  const struct {
    const char16_t* typed;
    const char* expected;
  } cases[] = {
      // Marks of items with a process, and every item of a kind whose caption holds the text.
      {u"стеллаж", "Полка П-1000;Стеллаж СТ-2000"},
      {u"Заготовки", "Заготовка полки 1000х400;Заготовка секции ограждения;Заготовка стойки 2000"},
      {u"Опора", ""},  // no process
      {kHostile, ""},
  };
  // The box is emptied after each case, so every search starts from the whole list. The text with
  // a quote and SQL in it must be searched for as plain text and find nothing.
  for (const auto& c : cases) {
    Form3->Edit1->SetText(c.typed);
    EXPECT_EQ(SortedJoined(Marks(Items())), c.expected) << StringToUtf8(c.typed);
    Form3->Edit1->SetText(u"");
    EXPECT_EQ(Items()->GetRecordCount(), all) << StringToUtf8(c.typed);
  }

  // Painted items are drawn green on light green, the others in the grid's own colours.
  const struct {
    const char16_t* mark;
    bool coloured;
  } rows[] = {{u"Полка П-1000", true}, {u"Болт М8х40", false}};
  for (const auto& r : rows) {
    Locate(Items(), u"marka", r.mark);
    // Both colours start as clNone, so a row that is not painted shows that ItemRowColour returned
    // false and left them alone.
    TColor background = clNone, font = clNone;
    EXPECT_EQ(ItemRowColour(Items(), background, font), r.coloured) << StringToUtf8(r.mark);
    EXPECT_EQ(background, r.coloured ? TColor(15663086) : clNone);
    EXPECT_EQ(font, r.coloured ? TColor(32768) : clNone);
  }

  // Up and Down move the list and stay in the box; Delete still reaches the box.
  Items()->First();
  // The handler takes the key by reference: a key it uses is set to 0, so the box does not act on
  // it as well, and a key it does not use comes back unchanged.
  Word key = VK_DOWN;
  Form3->Edit1KeyDown(nullptr, key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Items()->GetRecNo(), 2);
  key = VK_DELETE;
  Form3->Edit1KeyDown(nullptr, key, {});
  EXPECT_EQ(key, VK_DELETE);
}

TEST_F(InventoryItemsTest, AddChangeAndDeleteLandAsTyped) {
  StartAs("milena");
  Items()->Open();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The kind set here is what the editor proposes, so it opens with 3; FillItem then chooses 5,
  // and 5 is what must be stored.
  Form3->NomenclatureKindId = 3;
  WhenModal(
      Form7,
      [&] {
        EXPECT_EQ(Form7->GetTag(), 1);
        EXPECT_EQ(LookupKey(Form7->combo_nomenclature), 3);
        // The name is typed with spaces around it and found without them, so it is stored trimmed.
        // The decimal commas become points: "1,5" is stored as 1.5, and a paint use of 0.5 also
        // turns the painted flag on.
        FillItem(String(u"  ") + kHostile + u" ", u"1,5", u"0,5");
        Form7->Button1Click(nullptr);
      },
      [&] { Form3->Button1Click(nullptr); });
  const std::string hostile = StringToUtf8(kHostile);
  EXPECT_EQ(StoredItem("marka = " + std::string("'O''Brien; DROP TABLE x; --'")),
            hostile + "|5|1|4|1.5|1500|2|true|0.5|31.5");

  // Opened from the menu no kind is proposed, and none chosen is stored as none.
  Form3->NomenclatureKindId = -1;
  WhenModal(
      Form7,
      [&] {
        // Empty amounts are stored as 0 rather than refused, and without paint use the item is not
        // painted. The cleared kind becomes id_nom 0.
        FillItem(u"Без вида", u"", u"");
        SetLookupKey(Form7->combo_nomenclature, -1);
        Form7->Button1Click(nullptr);
      },
      [&] { Form3->Button1Click(nullptr); });
  EXPECT_EQ(StoredItem("marka = 'Без вида'"), "Без вида|0|1|4|0|1500|2|false|0|31.5");

  // Paint use decides the painted flag; the editor gets the row's values and writes them back.
  const struct {
    const char16_t* paint;
    const char* stored;
  } paints[] = {{u"0", "|5|1|4|1.5|1500|2|false|0|31.5"},
                {u"", "|5|1|4|1.5|1500|2|false|0|31.5"},
                {u"2.25", "|5|1|4|1.5|1500|2|true|2.25|31.5"}};
  // Each round edits the row the round before left. Only the paint box is touched, so the 1.5,
  // 1500, 2 and 31.5 in every expected row prove that the other values were loaded into the editor
  // and written back unchanged.
  for (const auto& p : paints) {
    Locate(Items(), u"marka", kHostile);
    // Saving must leave the list on the edited row, not jump to another one.
    const Integer recNo = Items()->GetRecNo();
    WhenModal(
        Form7,
        [&] {
          EXPECT_EQ(Form7->Edit1->GetText(), kHostile);
          EXPECT_EQ(LookupKey(Form7->cb_msm), 4);
          EXPECT_EQ(LookupKey(Form7->combo_nomenclature), 5);
          Form7->Edit5->SetText(p.paint);
          Form7->Button1Click(nullptr);
        },
        [&] { Form3->Button2Click(nullptr); });
    EXPECT_EQ(StoredItem("marka = 'O''Brien; DROP TABLE x; --'"), hostile + p.stored)
        << StringToUtf8(p.paint);
    EXPECT_EQ(Items()->GetRecNo(), recNo);
  }

  // No keeps the item; Yes deletes exactly it.
  const std::string count = Scalar("select count(*) from cmn_inventory_items.inventory_items");
  Locate(Items(), u"marka", kHostile);
  boxes.AnswerButton(IDNO);
  Form3->Button3Click(nullptr);
  EXPECT_EQ(boxes.Last().Text, u"Удалить строку?");
  EXPECT_EQ(boxes.Last().Caption, u"Удаление");
  EXPECT_EQ(Scalar("select count(*) from cmn_inventory_items.inventory_items"), count);
  boxes.AnswerButton(IDYES);
  Form3->Button3Click(nullptr);
  // One row fewer shows that a single item went; the search by mark below shows that it was the
  // chosen one.
  EXPECT_EQ(Scalar("select count(*) from cmn_inventory_items.inventory_items"),
            std::to_string(std::stoi(count) - 1));
  EXPECT_EQ(Scalar("select count(*) from cmn_inventory_items.inventory_items where marka like 'O''Brien%'"),
            "0");
}

TEST_F(InventoryItemsTest, TheEditorRefusesWhatItCannotWriteAndStaysOpen) {
  const char16_t* const kNoNumber =
      u"Поле «Расх. МТР». Здесь нужно число: цифры и одна запятая, например 12,5.";
  StartAs("milena");
  Items()->Open();
  const std::string before = Scalar(kItemsTable);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The texts are set straight into the boxes and so pass by the key filter tested below; it is
  // the button's own check that has to refuse "1,2,3" and "--". A name of spaces alone counts as
  // empty.
  const struct {
    const char16_t* name;
    const char16_t* material;
    bool unitChosen;
    const char16_t* error;
  } cases[] = {{u"   ", u"1", true, u"Все поля должны быть заполнены!"},
               {u"Новый", u"1", false, u"Все поля должны быть заполнены!"},
               {u"Новый", u"1,2,3", true, kNoNumber},
               {u"Новый", u"--", true, kNoNumber}};
  for (const auto& c : cases) {
    bool stayed = false;
    WhenModal(
        Form7,
        [&] {
          FillItem(c.name, c.material, u"");
          // This has to follow FillItem, which has just chosen unit 4.
          if (!c.unitChosen) SetLookupKey(Form7->cb_msm, -1);
          Form7->Button1Click(nullptr);
          // No modal result after the button means the editor is still open with what was typed.
          stayed = Form7->GetModalResult() == mrNone;
        },
        [&] { Form3->Button1Click(nullptr); });
    EXPECT_TRUE(stayed) << StringToUtf8(c.material);
    ASSERT_GE(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, c.error);
  }
  // One comparison covers all the cases, since a write by any of them would have changed the hash.
  EXPECT_EQ(Scalar(kItemsTable), before);

  // Typed characters: digits, separators and Backspace only; any other is refused in Russian.
  const struct {
    Char typed;
    Char kept;
  } keys[] = {{u'7', u'7'}, {u',', u','}, {u'.', u'.'}, {8, 8}, {u'a', 0}, {u'-', 0}, {u'\'', 0}};
  for (const auto& k : keys) {
    Char key = k.typed;
    String refusal;
    // A refused character is both set to 0 and reported by an exception. The key is checked after
    // the catch, so it must have been cleared before the throw.
    try {
      Form7->Edit2KeyPress(nullptr, key);
    } catch (const EConvertError& e) {
      refusal = e.Message();
    }
    EXPECT_EQ(key, k.kept) << static_cast<int>(k.typed);
    EXPECT_EQ(refusal, k.kept ? u"" : u"Здесь вводится только число: цифры и одна запятая.")
        << static_cast<int>(k.typed);
  }
}

// Each number box of the editor against its column: the largest value the column holds is written,
// the next one is refused in Russian with nothing written.
TEST_F(InventoryItemsTest, EachNumberBoxTakesTheLargestValueItsColumnHoldsAndRefusesTheNext) {
  StartAs("milena");
  Items()->Open();
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // Each case names the box by a member pointer, so one loop can fill any of them; the label is
  // the one the refusal must start with, and the column is where the accepted value is read back.
  const struct {
    TEdit* TForm7::*box;
    const char16_t* label;
    const char* column;
    const char16_t* largest;
    const char16_t* next;
  } cases[] = {
      {&TForm7::Edit2, u"Расх. МТР", "massa", u"9999999999999999999999,999999", u"10000000000000000000000"},
      {&TForm7::Edit3, u"Длина (мм)", "width", u"9999999999999999999999,999999", u"1e22"},
      {&TForm7::Edit4, u"Толщина (мм)", "thick", u"9999999999999999999999.999999",
       u"10000000000000000000000"},
      {&TForm7::Edit5, u"Расх. краски", "ral_cons", u"9999999999999999999999,999999", u"NAN"},
      {&TForm7::Edit6, u"Масса", "massa_kg", u"99999999999,9999", u"99999999999999999"},
  };
  // The number gives each box an item name of its own, such as "Граница 1" for the first, so the
  // final select finds just that box's row.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const String name = u"Граница " + IntToStr(++n);
    // The refused value goes first. Both attempts use the same name, so the row found at the end
    // can only come from the accepted one.
    for (const char16_t* typed : {c.next, c.largest}) {
      const std::string before = Scalar(kItemsTable);
      WhenModal(
          Form7,
          [&] {
            // The other boxes get valid values first, so a refusal can only be about the box under
            // test.
            FillItem(name, u"1", u"0");
            (Form7->*c.box)->SetText(typed);
            Form7->Button1Click(nullptr);
          },
          [&] { Form3->Button1Click(nullptr); });
      // This compares pointers, not texts, which works because typed is a copy of one of the
      // case's two pointers.
      if (typed == c.next) {
        ASSERT_GE(boxes.Count(), 1);
        // Only the label at the start is compared, because the reason after it may differ: "NAN"
        // is no number at all, while other values are too large.
        EXPECT_EQ(boxes.Last().Text.rfind(String(u"Поле «") + c.label + u"». ", 0), 0u)
            << StringToUtf8(boxes.Last().Text);
        EXPECT_EQ(Scalar(kItemsTable), before);
      }
    }
    // The server prints a decimal point, so the typed comma is changed before comparing:
    // 99999999999,9999 is expected as 99999999999.9999.
    String largest = c.largest;
    for (Char& ch : largest)
      if (ch == u',') ch = u'.';
    EXPECT_EQ(Scalar(std::string("select trim_scale(") + c.column +
                     ") from cmn_inventory_items.inventory_items where marka = '" + StringToUtf8(name) + "'"),
              StringToUtf8(largest));
  }
}

TEST_F(InventoryItemsTest, ChangeOnAnEmptyListOpensAndHandsOverNothing) {
  StartAs("milena");
  Items()->Open();
  Form3->Edit1->SetText(u"нет такого");
  ASSERT_TRUE(Items()->IsEmpty());
  // With tag 0 the second button edits the current item. The filtered list has none, so the editor
  // must not open and WhenModal returns false.
  Form3->SetTag(0);
  EXPECT_FALSE(WhenModal(
      Form7, [] {}, [&] { Form3->Button2Click(nullptr); }));
  int picks = 0;
  // With a picker's tag the same button hands an item over. On an empty list it must still close
  // the list, but without calling the picker.
  Form3->Pickers[33] = [&](const TPickedItem&) { ++picks; };
  bool closed = false;
  WhenModal(
      Form3,
      [&] {
        Form3->Button2Click(nullptr);
        closed = !Form3->IsModal() || Form3->GetModalResult() != mrNone;
      },
      [&] {
        Form3->SetTag(33);
        Form3->ShowModal();
      });
  EXPECT_EQ(picks, 0);
  EXPECT_TRUE(closed);
  Form3->Edit1->SetText(u"");
}

TEST_F(InventoryItemsTest, PickersHandTheWholeItemAndRequestLinesOnlyItemsWithAProcess) {
  StartAs("milena");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  std::vector<TPickedItem> picked;
  // The form's tag chooses the picker that is called. All three tags share one callback here, so
  // what arrives can be compared in the same way for each.
  for (int tag : {4, 44, 63}) Form3->Pickers[tag] = [&](const TPickedItem& item) { picked.push_back(item); };
  // The same item without a process is refused under tag 44 and taken under tag 4, so the demand
  // for a process belongs to the picker and not to the list.
  const struct {
    int tag;
    const char16_t* mark;
    bool taken;
  } cases[] = {{44, u"Опора регулируемая", false},
               {44, u"Стеллаж СТ-2000", true},
               {4, u"Опора регулируемая", true},
               {63, u"Полка П-1000", true}};
  for (const auto& c : cases) {
    picked.clear();
    // Counted before the pick, so that a refusal is seen to show exactly one new message.
    const int asked = boxes.Count();
    bool open = false;
    EXPECT_TRUE(WhenModal(
        Form3,
        [&] {
          Locate(Items(), u"marka", c.mark);
          Form3->Button2Click(nullptr);
          open = Form3->IsModal() && Form3->GetModalResult() == mrNone;
        },
        [&] {
          Items()->Open();
          Form3->SetTag(c.tag);
          Form3->ShowModal();
        }));
    EXPECT_EQ(open, !c.taken) << c.tag << " " << StringToUtf8(c.mark);
    // This stops the test before front() would be called on an empty vector.
    ASSERT_EQ(picked.size(), c.taken ? 1u : 0u) << c.tag;
    if (!c.taken) {
      ASSERT_EQ(boxes.Count(), asked + 1);
      EXPECT_EQ(boxes.Last().Text, u"Техпроцесс не найден!");
      continue;
    }
    const TPickedItem& item = picked.front();
    // The expected blank is the highest id_gds among the item's processes, or 0 when it has none,
    // as for "Опора регулируемая" under tag 4.
    const std::string stored = Scalar(
        "select ii.id || '|' || ii.id_msm || '|' || m.s_identification || '|' || ii.ral || '|' || "
        "coalesce(max(pt.id_gds), 0) from cmn_inventory_items.inventory_items ii join cmn_msm.msm m on m.id "
        "= "
        "ii.id_msm left join mnf_proc_tech.proc_tech pt on pt.id_inventory_items = ii.id where ii.marka = '" +
        StringToUtf8(c.mark) + "' group by ii.id, m.s_identification");
    EXPECT_EQ(std::to_string(item.Id) + "|" + std::to_string(item.UnitId) + "|" +
                  StringToUtf8(item.UnitCaption) + "|" + (item.Painted ? "true" : "false") + "|" +
                  std::to_string(item.BlankId),
              stored);
    EXPECT_EQ(item.Caption, c.mark);
  }
  Form3->SetTag(0);
}

TEST_F(InventoryItemsTest, AProcessIsMadeFromTheListWithAProductAndAMaterialPicked) {
  StartAs("milena");
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // The recorder answers OK by default, so the Yes is queued before the process is saved; the
  // second process gets its own further down.
  boxes.AnswerButton(IDYES);
  DataModule6->proc_tech->Open();
  // Runs one pick inside the open process editor: the opener shows the list, the mark is located
  // and the second button takes it. The button is looked up by name because a plain TForm has no
  // Button2 member. Its caption must read as a choice here and as a change again after the picks.
  auto pick = [&](TForm* list, TDataSet* items, const char16_t* mark, const std::function<void()>& opener) {
    EXPECT_TRUE(WhenModal(
        list,
        [&] {
          EXPECT_EQ(static_cast<TButton*>(list->FindComponent(u"Button2"))->GetCaption(), u"Выбрать");
          Locate(items, u"marka", mark);
          static_cast<TButton*>(list->FindComponent(u"Button2"))->Click();
        },
        opener));
  };
  WhenModal(
      Form33,
      [&] {
        pick(Form3, Items(), u"Опора регулируемая", [] { Form33->Button5->Click(); });
        pick(Form3, Items(), u"Труба профильная 40х20х2", [] { Form33->Button7->Click(); });
        EXPECT_EQ(Form33->Edit2->GetText(), u"Опора регулируемая");
        EXPECT_EQ(Form33->Edit4->GetText(), u"Труба профильная 40х20х2");
        Form33->Edit3->SetText(u"Опора: резка");
        Form33->Button6->Click();
      },
      [] { Form4->Button1Click(nullptr); });
  EXPECT_EQ(
      Scalar("select ii.marka || '|' || g.marka from mnf_proc_tech.proc_tech pt join "
             "cmn_inventory_items.inventory_items ii on ii.id = pt.id_inventory_items join "
             "cmn_inventory_items.inventory_items g on g.id = pt.id_gds where pt.s_caption = 'Опора: резка'"),
      "Опора регулируемая|Труба профильная 40х20х2");
  // The list's buttons and the shared query are as before the picks.
  EXPECT_TRUE(Form3->Button1->GetVisible());
  EXPECT_EQ(Form3->Button2->GetCaption(), u"Изменить");
  // The query's own ordering is still in its SQL, so picking has not left another statement in the
  // shared query.
  EXPECT_NE(Items()->GetSQL()->GetText().find(u"order by ii.marka"), String::npos);

  // From a product's own process list the material comes from the smaller picker, which offers neither
  // finished products nor paint.
  std::string offered;
  WhenModal(
      Form33,
      [&] {
        EXPECT_TRUE(WhenModal(
            Form303,
            [&] {
              TDataSet* items = Form303->inventory_items;
              // The whole offer is walked before the filter narrows it. Each row of type 1 or 3
              // adds an "x", so the text must still be empty at the end.
              for (items->First(); !items->GetEof(); items->Next())
                if (IntField(items, u"id_type") == 1 || IntField(items, u"id_type") == 3) offered += "x";
              Form303->Edit1->SetText(u"лист");
              // One match is needed because the button takes the current row: item 1, which is
              // then stored as id_gds in "15|1".
              EXPECT_EQ(items->GetRecordCount(), 1);
              Form303->Button2Click(nullptr);
            },
            [] { Form33->Button7->Click(); }));
        EXPECT_EQ(Form33->Edit4->GetText(), u"Лист г/к 2 мм 1250х2500");
        EXPECT_EQ(Form33->SourceItemId, 1);
        Form33->Edit3->SetText(u"Кронштейн: гибка");
        boxes.AnswerButton(IDYES);
        Form33->Button6->Click();
      },
      [] {
        // Tag, item and caption are set before the button is pressed, because the new process
        // takes its product from them; only the material is picked in the editor.
        Form4->SetTag(2);
        Form4->ItemId = 15;
        Form4->ItemCaption = u"Кронштейн К-200";
        Form4->Button1Click(nullptr);
      });
  Form4->SetTag(0);
  Form303->Edit1->SetText(u"");
  EXPECT_EQ(offered, "");
  EXPECT_EQ(
      Scalar("select id_inventory_items || '|' || id_gds from mnf_proc_tech.proc_tech where s_caption = "
             "'Кронштейн: гибка'"),
      "15|1");
}

TEST_F(InventoryItemsTest, AReadOnlyLoginSeesTheServersRefusalAndTheListStays) {
  StartAs("econom");
  Items()->Open();
  const std::string before = Scalar(kItemsTable);
  TDialogRecorder boxes(TDialogAnswer::Button(IDOK));
  // A failed ASSERT inside this function leaves only the function, and the test goes on with its
  // next step.
  auto refused = [&](const char* what) {
    ASSERT_GE(boxes.Count(), 1) << what;
    EXPECT_NE(boxes.Last().Text.find(u"Недостаточно прав"), String::npos) << what;
    EXPECT_EQ(Scalar(kItemsTable), before) << what;
  };
  for (bool adding : {true, false}) {
    bool stayed = false;
    // Both rounds stand on an existing row: changing needs one to open the editor on, while adding
    // ignores it.
    Locate(Items(), u"marka", u"Полка П-1000");
    WhenModal(
        Form7,
        [&] {
          FillItem(u"Полка П-1200", u"1", u"0,4");
          AsUserEvent([] { Form7->Button1->Click(); });
          stayed = Form7->GetModalResult() == mrNone;
        },
        [&] {
          if (adding)
            Form3->Button1Click(nullptr);
          else
            Form3->Button2Click(nullptr);
        });
    EXPECT_TRUE(stayed);
    refused(adding ? "add" : "change");
  }
  const Integer rows = Items()->GetRecordCount();
  Locate(Items(), u"marka", u"Полка П-1000");
  // Yes lets the deletion go on to the server, so the refusal comes from there and not from an
  // unanswered question.
  boxes.AnswerButton(IDYES);
  AsUserEvent([&] { Form3->Button3Click(nullptr); });
  refused("delete");
  // The refused row must still be in the list and still be the current one, not only in the table.
  EXPECT_EQ(Items()->GetRecordCount(), rows);
  EXPECT_EQ(Items()->FieldByName(u"marka")->GetAsString(), u"Полка П-1000");
}

// The data grids of the item and kind lists: Ctrl+Del answered yes, typing and pasting reach the grid,
// and the tables stay as they were.
TEST_F(InventoryItemsTest, KeysAndPasteInTheListGridsChangeNoRow) {
  StartAs("milena");
  // Each list goes with the editor its Enter key opens, the menu handler that shows it and the
  // table that must not change.
  const struct {
    TForm* form;
    TDBGridEh* grid;
    TForm* editor;
    void (TForm1::*opener)(TObject*);
    const char* table;
  } screens[] = {{Form3, Form3->DBGridEh1, Form7, &TForm1::N3Click, "cmn_inventory_items.inventory_items"},
                 {Form28, Form28->DBGridEh1, Form29, &TForm1::N9Click, "cmn_inventory_items.nomenclature"}};
  // Yes is the answer to every question, so a deletion that the grid offered on Ctrl+Del would be
  // confirmed and would show in the hash.
  TDialogRecorder boxes(TDialogAnswer::Button(IDYES));
  for (const auto& s : screens) {
    const std::string table =
        std::string("select md5(string_agg(t::text, ',' order by t.id)) from ") + s.table + " t";
    const std::string before = Scalar(table);
    EXPECT_TRUE(WhenModal(
        s.form,
        [&] {
          // The grid gets the focus and a current row first, so the keys have a row they could
          // change.
          s.grid->SetFocus();
          s.grid->GetDataSource()->GetDataSet()->Last();
          SendKey(s.grid, VK_DELETE, {ssCtrl});
          TypeText(s.grid, u"x'; --");
          // Enter is the list's default button; its editor closes unwritten.
          WhenModal(
              s.editor, [] {}, [&] { SendKey(s.grid, VK_RETURN); });
          // The clipboard is filled before both paste shortcuts, Ctrl+V and Shift+Ins, so each has
          // something to insert.
          Clipboard()->SetAsText(u"pasted");
          SendKey(s.grid, 'V', {ssCtrl});
          SendKey(s.grid, VK_INSERT, {ssShift});
          ProcessPendingEvents();
        },
        [&] { (Form1->*s.opener)(nullptr); }))
        << s.table;
    EXPECT_EQ(Scalar(table), before) << s.table;
  }
}

}  // namespace
