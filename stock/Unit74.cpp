// The movement log screen.
#include "stock/Unit74.h"

#include <cmath>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

TForm74* Form74 = nullptr;

TForm74::TForm74(TComponent* owner) : TForm(owner) {}

void TForm74::Published(TPropBuilder<TForm74>& p) {
  p.Method(u"FormCreate", &TForm74::FormCreate);
  p.Method(u"FormShow", &TForm74::FormShow);
  p.Method(u"CheckBox1Click", &TForm74::CheckBox1Click);
  p.Method(u"cb_stockCloseUp", &TForm74::cb_stockCloseUp);
  p.Method(u"DBGridEh1GetCellParams", &TForm74::DBGridEh1GetCellParams);
}

void TForm74::FormCreate(TObject*) {
  SetUpGridScreen(
      this, 74, nullptr,
      {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1), Part(u"DataSource2", DataSource2),
       Part(u"stock", stock), Part(u"stocks", stocks), Part(u"CheckBox1", CheckBox1),
       Part(u"cb_stock", cb_stock), Part(u"Edit1", Edit1), Part(u"Button1", Button1)});
}

void TForm74::FormShow(TObject*) {
  // The log starts unfiltered, whatever the box showed last time.
  SetLookupKey(cb_stock, -1);
  CheckBox1->SetChecked(true);
  CheckBox1Click(CheckBox1);
}

void TForm74::CheckBox1Click(TObject*) {
  const bool all = CheckBox1->GetChecked();
  stock->SetFiltered(!all);
  cb_stock->SetEnabled(!all);
}

void TForm74::cb_stockCloseUp(TObject*) {
  const Integer warehouse = LookupKey(cb_stock);
  if (warehouse <= 0) return;
  stock->SetFilter(u"id_stock=" + IntToStr(warehouse));
  stock->SetFiltered(true);
}

void TForm74::DBGridEh1GetCellParams(TObject*, TColumnEh*, TFont* AFont, TColor& Background,
                                     TGridDrawState State) {
  if (State.Contains(gdSelected) || State.Contains(gdRowSelected)) return;
  if (!stock->GetActive() || stock->IsEmpty()) return;
  // Halves go to the even number, so an arrival under half a unit is coloured as a departure.
  const double rounded = std::nearbyint(CurrentFloat(stock, u"cnt"));
  Background = static_cast<TColor>(rounded <= 0 ? 15658751 : 15663086);
  // A dark style's light text would not read on the light colours.
  AFont->SetColor(clBlack);
}
