// The smaller inventory items picker.
#include "app/Unit303.h"

#include "app/Unit3.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"

// Lets the user pick one item and passes it to the handler the opener stored. Before showing the
// form the opener gives inventory_items its SQL, stores the handler in Pickers[3] and sets Tag to
// 3; Button2Click then hands over the current row and closes. Sorting and row colours are shared
// with the larger items list.
TForm303* Form303 = nullptr;

TForm303::TForm303(TComponent* owner) : TForm(owner) {}

void TForm303::Published(TPropBuilder<TForm303>& p) {
  p.Method(u"FormCreate", &TForm303::FormCreate);
  p.Method(u"FormActivate", &TForm303::FormActivate);
  p.Method(u"FormClose", &TForm303::FormClose);
  p.Method(u"Button2Click", &TForm303::Button2Click);
  p.Method(u"Edit1Change", &TForm303::Edit1Change);
  p.Method(u"Edit1KeyDown", &TForm303::Edit1KeyDown);
  p.Method(u"DBGridEh1TitleClick", &TForm303::DBGridEh1TitleClick);
  p.Method(u"DBGridEh1GetCellParams", &TForm303::DBGridEh1GetCellParams);
}

void TForm303::FormCreate(TObject*) {
  SetUpGridScreen(
      this, 303, nullptr,
      {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1), Part(u"Button2", Button2),
       Part(u"Button8", Button8), Part(u"Edit1", Edit1), Part(u"inventory_items", inventory_items)});
}

void TForm303::FormActivate(TObject*) {
  inventory_items->Open();
  // Sorting follows Open because it applies to the loaded records; Open itself changes nothing
  // when the opener has already opened the query.
  inventory_items->SetSort(u"marka, s_nom ASC");
  FocusIfVisible(Edit1);
}

void TForm303::FormClose(TObject*, TCloseAction&) { inventory_items->Close(); }

void TForm303::Button2Click(TObject*) {
  if (GetTag() != 3) return;
  // An empty list hands nothing over: the opener gets no item that is not there.
  if (inventory_items->IsEmpty()) {
    Close();
    return;
  }
  const Integer recNo = inventory_items->GetRecNo();
  auto handler = Pickers.find(3);
  // The row is read before Close, since FormClose closes the query; without a handler the form
  // just closes and nothing is picked.
  if (handler != Pickers.end() && handler->second) handler->second(PickedItemOf(inventory_items));
  RestoreRecNo(inventory_items, recNo);
  Close();
}

void TForm303::Edit1Change(TObject*) {
  const String typed = Edit1->GetText();
  ApplyListFilter(inventory_items, typed, LikeFilter(u"marka", typed, true));
}

void TForm303::Edit1KeyDown(TObject*, Word& Key, TShiftState) {
  FilterBoxKeyDown(inventory_items, Key, false);
}

void TForm303::DBGridEh1TitleClick(TObject*, TColumnEh* Column) {
  ToggleItemSort(inventory_items, Column->GetFieldName());
}

void TForm303::DBGridEh1GetCellParams(TObject*, TColumnEh*, TFont* AFont, TColor& Background,
                                      TGridDrawState) {
  // The colour goes through a local because the font offers it by getter and setter; it is written
  // back for painted rows.
  TColor font = AFont->GetColor();
  if (ItemRowColour(inventory_items, Background, font)) AFont->SetColor(font);
}
