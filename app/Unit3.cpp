// The inventory items list and picker.
#include "app/Unit3.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/Unit4.h"
#include "app/Unit6.h"
#include "app/Unit7.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

// Runs one window over the shared inventory_items query in two roles, chosen by the form's Tag.
// With Tag 0 it is a list whose items are added and changed in Form7, deleted, and followed to
// their processes in Form4. With another Tag it is a picker: PickInventoryItem swaps the query's
// text, registers a handler under the tag and shows the window, and Button2 passes the chosen item
// to that handler. The openers must set Tag and the query's filter before showing the form, and
// closing it closes the query.
TForm3* Form3 = nullptr;

const Char* const kNoProcessText = u"Техпроцесс не найден!";

String ItemListFilter(const String& typed) {
  if (typed.empty()) return String();
  return u"tp_cnt>0 and " + LikeFilter(u"marka", typed, true) + u" or " + LikeFilter(u"s_nom", typed, true);
}

// Joins the typed text to the opener's condition. With no text the condition stands alone, and
// with no condition the search does. With both, the result is "(condition) and (marka match or
// s_nom match)"; the brackets keep the "or" from letting in rows outside the condition.
String ItemPickerFilter(const String& typed, const String& condition) {
  if (typed.empty()) return condition;
  const String found =
      u"(" + LikeFilter(u"marka", typed, true) + u" or " + LikeFilter(u"s_nom", typed, true) + u")";
  return condition.empty() ? found : u"(" + condition + u") and " + found;
}

// The clicked column turns round while the other one stays ascending, to order rows with equal
// values.
void ToggleItemSort(TCustomADODataSet* items, const String& field) {
  ToggleSort(items, field,
             {{u"marka", u"marka, s_nom ASC", u"marka DESC, s_nom ASC"},
              {u"s_nom", u"s_nom, marka ASC", u"s_nom DESC, marka ASC"}});
}

// Returns false, leaving both colours as they were, for a closed or empty list and for a row whose
// ral is 0. The first two tests come before the field is read, as there is no row to read then.
bool ItemRowColour(TDataSet* items, TColor& background, TColor& font) {
  if (!items->GetActive() || items->IsEmpty() || IntField(items, u"ral") == 0) return false;
  background = static_cast<TColor>(15663086);
  font = static_cast<TColor>(32768);
  return true;
}

// Returns only after the window is closed. The handler is called while the window is still open,
// and not at all if the user closes it without picking.
void PickInventoryItem(int tag, const String& itemsText, const String& filter,
                       const TItemPickHandler& handler) {
  TForm3* list = Form3;
  list->Button1->SetVisible(false);
  list->Button3->SetVisible(false);
  list->Button2->SetCaption(u"Выбрать");
  list->Button2->SetDefault(true);
  TADOQuery* items = DataModule6->inventory_items;
  const String savedText = items->GetSQL()->GetText();
  // Runs on every way out, an exception from opening the new text included, so the window is a
  // plain list again and the query has its own text back.
  auto restore = MakeScopeExit([&] {
    list->Button1->SetVisible(true);
    list->Button3->SetVisible(true);
    list->Button2->SetDefault(false);
    list->Button2->SetCaption(u"Изменить");
    list->PickCondition = String();
    items->SetFiltered(false);
    items->Close();
    items->GetSQL()->SetText(savedText);
  });
  items->Close();
  items->GetSQL()->SetText(itemsText);
  items->Open();
  // Tag and PickCondition are set before the box is emptied, because emptying it can fire
  // Edit1Change, which reads both.
  list->SetTag(tag);
  list->Pickers[tag] = handler;
  list->PickCondition = filter;
  // A filter left in the box would take the place of the one below.
  list->Edit1->SetText(u"");
  if (!filter.empty()) {
    items->SetFilter(filter);
    items->SetFiltered(true);
  }
  list->ShowModal();
}

TForm3::TForm3(TComponent* owner) : TForm(owner) {}

void TForm3::Published(TPropBuilder<TForm3>& p) {
  p.Method(u"FormCreate", &TForm3::FormCreate);
  p.Method(u"FormActivate", &TForm3::FormActivate);
  p.Method(u"FormClose", &TForm3::FormClose);
  p.Method(u"Button1Click", &TForm3::Button1Click);
  p.Method(u"Button2Click", &TForm3::Button2Click);
  p.Method(u"Button3Click", &TForm3::Button3Click);
  p.Method(u"Edit1Change", &TForm3::Edit1Change);
  p.Method(u"Edit1KeyDown", &TForm3::Edit1KeyDown);
  p.Method(u"DBGridEh1TitleClick", &TForm3::DBGridEh1TitleClick);
  p.Method(u"DBGridEh1GetCellParams", &TForm3::DBGridEh1GetCellParams);
  p.Method(u"DBGridEh1Columns9CellButtons0Click", &TForm3::DBGridEh1Columns9CellButtons0Click);
}

void TForm3::FormCreate(TObject*) {
  SetUpGridScreen(this, 3, &TDataModule6::inventory_items,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"Button1", Button1), Part(u"Button2", Button2), Part(u"Button3", Button3),
                   Part(u"Button8", Button8), Part(u"Edit1", Edit1), Part(u"pt_cnt", pt_cnt)});
}

void TForm3::FormActivate(TObject*) {
  TADOQuery* items = DataModule6->inventory_items;
  // An opener may have opened the query already, with its own text or filter; it is opened here
  // only if none did. The sort is put back to marka at each activation.
  if (!items->GetActive()) items->Open();
  items->SetSort(u"marka, s_nom ASC");
  FocusIfVisible(Edit1);
}

void TForm3::FormClose(TObject*, TCloseAction&) {
  DataModule6->inventory_items->Close();
  // No kind is preset at the next showing unless its opener sets one.
  NomenclatureKindId = -1;
}

void TForm3::Button1Click(TObject*) {
  TDataSet* items = DataModule6->inventory_items;
  const Integer recNo = items->GetRecNo();
  TForm7* edit = Form7;
  for (TEdit* box : {edit->Edit1, edit->Edit2, edit->Edit3, edit->Edit4, edit->Edit5, edit->Edit6})
    box->SetText(u"");
  edit->OpenLookups();
  // An opener such as TForm28 may have set the kind whose items are shown; a new item then starts
  // with it. Otherwise the key is -1.
  SetLookupKey(edit->combo_nomenclature, NomenclatureKindId);
  edit->SetTag(1);
  edit->ShowModal();
  edit->CloseLookups();
  RestoreRecNo(items, recNo);
}

void TForm3::Button2Click(TObject*) {
  const int tag = static_cast<int>(GetTag());
  if (tag == 0)
    EditCurrentItem();
  else
    PickCurrentItem(tag);
}

void TForm3::EditCurrentItem() {
  TDataSet* items = DataModule6->inventory_items;
  if (items->IsEmpty()) return;
  const Integer recNo = items->GetRecNo();
  TForm7* edit = Form7;
  // Opened before the keys below are set, so that each can be found in its list; closed again
  // after the window.
  edit->OpenLookups();
  edit->SetTag(2);
  edit->Edit1->SetText(TrimmedField(items, u"marka"));
  edit->Edit2->SetText(TrimmedField(items, u"massa"));
  edit->Edit3->SetText(TrimmedField(items, u"width"));
  edit->Edit4->SetText(TrimmedField(items, u"thick"));
  edit->Edit5->SetText(TrimmedField(items, u"ral_cons"));
  edit->Edit6->SetText(TrimmedField(items, u"massa_kg"));
  SetLookupKey(edit->combo_nomenclature, IntField(items, u"id_nom"));
  SetLookupKey(edit->cb_operation_state, IntField(items, u"id_type"));
  SetLookupKey(edit->cb_msm, IntField(items, u"id_msm"));
  edit->ShowModal();
  edit->CloseLookups();
  RestoreRecNo(items, recNo);
}

// Only these five tags pick; with another one the button does nothing and the window stays open.
void TForm3::PickCurrentItem(int tag) {
  if (tag != 3 && tag != 4 && tag != 33 && tag != 44 && tag != 63) return;
  TDataSet* items = DataModule6->inventory_items;
  // An empty list hands nothing over: no opener gets an item that is not there.
  if (items->IsEmpty()) {
    Close();
    return;
  }
  const Integer recNo = items->GetRecNo();
  const TPickedItem item = PickedItemOf(items);
  // Under this tag an item needs at least one process. With a count of 0 the user is told so and
  // the window stays open for another choice.
  if (tag == 44) {
    OpenWith(pt_cnt, {{u"id_ii", item.Id}});
    const Integer processes = IntField(pt_cnt, u"cnt");
    pt_cnt->Close();
    // The line's save asks again under its lock: a process deleted after the pick is refused there.
    if (processes <= 0) {
      ShowRefusal(items, kNoProcessText);
      return;
    }
  }
  // Looked up with find, so a tag without a handler adds no empty entry to the map. The handler
  // and RestoreRecNo come before Close, since FormClose closes the query.
  auto handler = Pickers.find(tag);
  if (handler != Pickers.end() && handler->second) handler->second(item);
  RestoreRecNo(items, recNo);
  Close();
}

// Only describes the delete, with the row as seen; Button3Click hands it to DeleteGuarded to be
// carried out.
TRowDelete ItemDelete(TADOCommand* command, TDataSet* items) {
  return ListRowDelete(
      items,
      TSeenRow::Of(items, u"cmn_inventory_items.inventory_items", {{u"marka"}, {u"id_nom"}, {u"id_type"}}),
      u"Удалить строку?", command, u"delete from cmn_inventory_items.inventory_items where id=:id");
}

void TForm3::Button3Click(TObject*) {
  DeleteGuarded(DataModule6->cmd_all->GetConnection(),
                ItemDelete(DataModule6->cmd_all, DataModule6->inventory_items));
}

void TForm3::Edit1Change(TObject*) {
  const String typed = Edit1->GetText();
  TADOQuery* items = DataModule6->inventory_items;
  if (GetTag() == 0) {
    ApplyListFilter(items, typed, ItemListFilter(typed));
    return;
  }
  // A picker searches what its opener offers: raw materials and paints have no technological process.
  const String filter = ItemPickerFilter(typed, PickCondition);
  // The whole filter is also passed in the place of the typed text: with an empty box that text
  // would be empty although PickCondition must still hold.
  ApplyListFilter(items, filter, filter);
}

void TForm3::Edit1KeyDown(TObject*, Word& Key, TShiftState) {
  FilterBoxKeyDown(DataModule6->inventory_items, Key, false);
}

void TForm3::DBGridEh1TitleClick(TObject*, TColumnEh* Column) {
  ToggleItemSort(DataModule6->inventory_items, Column->GetFieldName());
}

void TForm3::DBGridEh1GetCellParams(TObject*, TColumnEh*, TFont* AFont, TColor& Background, TGridDrawState) {
  // The grid calls this for each cell it draws, with the query standing on the row being drawn, so
  // ral is that row's own value.
  TColor font = AFont->GetColor();
  if (ItemRowColour(DataModule6->inventory_items, Background, font)) AFont->SetColor(font);
}

void TForm3::DBGridEh1Columns9CellButtons0Click(TObject*, bool&) {
  TDataSet* items = DataModule6->inventory_items;
  if (items->IsEmpty()) return;
  TADOQuery* processes = DataModule6->proc_tech;
  const Integer id = IntField(items, u"id");
  // Set before the query is opened, so Form4 starts with this item's processes alone: id 15 gives
  // "id_inventory_items=15". The filter is switched off afterwards because proc_tech is shared.
  processes->SetFilter(u"id_inventory_items=" + IntToStr(id));
  processes->SetFiltered(true);
  processes->Open();
  TForm4* list = Form4;
  list->ItemId = id;
  list->ItemCaption = TrimmedField(items, u"marka");
  list->SetTag(2);
  list->ShowModal();
  list->SetTag(0);
  processes->Close();
  processes->SetFiltered(false);
}
