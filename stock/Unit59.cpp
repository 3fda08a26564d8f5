// The supply-needs list.
#include "stock/Unit59.h"

#include <cmath>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"

// Shows the supply needs in a grid and colours them by what is left to buy. The grid's cell event
// passes the current row's gds_need to SupplyNeedColours, which picks a colour pair or leaves the
// grid's own.
TForm59* Form59 = nullptr;

bool SupplyNeedColours(double toBuy, TColor& background, TColor& font) {
  // The default rounding mode rounds a half to the even neighbour.
  const double rounded = std::nearbyint(toBuy);
  // The rounded value decides, not the raw one: 0.5 rounds to 0 and stays uncoloured, while 1.5
  // rounds to 2 and turns red.
  if (rounded > 0) {
    background = static_cast<TColor>(15658751);
    font = static_cast<TColor>(128);
    return true;
  }
  if (rounded < 0) {
    background = static_cast<TColor>(15663086);
    font = static_cast<TColor>(32768);
    return true;
  }
  return false;
}

TForm59::TForm59(TComponent* owner) : TForm(owner) {}

void TForm59::Published(TPropBuilder<TForm59>& p) {
  p.Method(u"FormCreate", &TForm59::FormCreate);
  p.Method(u"DBGridEh1GetCellParams", &TForm59::DBGridEh1GetCellParams);
}

void TForm59::FormCreate(TObject*) {
  SetUpGridScreen(this, 59, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"gds_needed", gds_needed), Part(u"Button1", Button1)});
}

void TForm59::DBGridEh1GetCellParams(TObject*, TColumnEh*, TFont* AFont, TColor& Background, TGridDrawState) {
  // Works on a copy of the font colour, written back only when a pair was chosen.
  TColor font = AFont->GetColor();
  if (SupplyNeedColours(CurrentFloat(gds_needed, u"gds_need"), Background, font)) AFont->SetColor(font);
}
