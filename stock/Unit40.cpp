// The line form of a receipt order.
#include "stock/Unit40.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit3.h"
#include "app/Unit6.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit38.h"

TForm40* Form40 = nullptr;

namespace {

// Every item that is not a product (type 1), without item 0, with the shared list's columns: the type
// and the cost price as the inventory list shows them.
const Char* const kReceiptItemsText =
    u"SELECT it.s_caption as s_type, ii.marka, ii.massa, ii.width, ii.ral, ii.ral_cons, ii.thick, ii.id, "
    u"ii.id_nom, n.s_caption s_nom, ii.id_type, ii.id_msm, (select count(pt.id) from "
    u"mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt, (CASE ii.ral WHEN true THEN "
    u"'+' END) as s_ral, m.s_identification, n.s_caption, NULL as s_caption_gds, 0::t_id as id_gds, "
    u"ii.cost_price, ii.massa_kg FROM cmn_inventory_items.inventory_items ii left join "
    u"cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join cmn_msm.msm m on ii.id_msm = m.id "
    u"left join cmn_inventory_items.ii_type it on it.id = ii.id_type where ii.id_type != 1 and ii.id<>0 "
    u"order by ii.marka";

}  // namespace

TForm40::TForm40(TComponent* owner) : TForm(owner) {}

void TForm40::Published(TPropBuilder<TForm40>& p) {
  p.Method(u"FormCreate", &TForm40::FormCreate);
  p.Method(u"FormClose", &TForm40::FormClose);
  p.Method(u"Button1Click", &TForm40::Button1Click);
  p.Method(u"Button5Click", &TForm40::Button5Click);
  p.Method(u"Edit3KeyPress", &TForm40::Edit3KeyPress);
}

void TForm40::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Label5", Label5);
  BindComponent(this, u"Edit4", Edit4);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  AccountingFormSetUp(this, 40);
  Guard.Attach(
      this, u"stk_stocks.spec_in", [] { return Form38 ? Form38->spec_in : nullptr; },
      {{u"id_gds"}, {u"cnt_gds"}, {u"price"}, {u"accept"}}, [this] { return GetTag() == 1; });
}

void TForm40::FormClose(TObject*, TCloseAction&) { Label5->SetCaption(u""); }

void TForm40::Edit3KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key); }

void TForm40::TakePickedItem(const TPickedItem& item) {
  Edit2->SetText(item.Caption);
  ItemId = item.Id;
  UnitId = item.UnitId;
  Label5->SetCaption(item.UnitCaption);
}

void TForm40::Button5Click(TObject*) {
  PickInventoryItem(4, kReceiptItemsText, String(),
                    [this](const TPickedItem& item) { TakePickedItem(item); });
}

void TForm40::Button1Click(TObject*) {
  const String item = Trim(Edit2->GetText());
  const String quantityText = Trim(Edit3->GetText());
  const String priceText = Trim(Edit4->GetText());
  if (RequiredMissing({{Edit2, item}, {Edit3, quantityText}, {Edit4, priceText}})) return;
  // Stock cannot receive nothing or less than nothing; what comes free comes at a price of 0.
  Variant quantity, price;
  if (!TypedQuantityAndPrice(quantityText, priceText, TTypedNumber::PriceOrZero, u"stk_stocks.spec_in",
                             u"cnt_gds", u"price", quantity, price))
    return;
  const bool adding = GetTag() == 1;
  TADOConnection* db = DataModule6->ADO_DB;
  // The database's save compares the line with what the list showed: one accepted meanwhile is in stock
  // already and stays as it was accepted, and the user is told.
  const bool saved = Guard.SaveThrough(db, [&](const TSeenRow& seen) {
    QueryValue(
        db,
        u"select stk_stocks.receipt_line_save(:id, :order, :ii, :msm, (:cnt)::numeric, (:price)::numeric, "
        u"(:seen_ii)::integer, (:seen_cnt)::numeric, (:seen_price)::numeric)",
        {{u"id", adding ? 0 : LineId},
         {u"order", Form38->OrderId},
         {u"ii", ItemId},
         {u"msm", UnitId},
         {u"cnt", quantity},
         {u"price", price},
         {u"seen_ii", seen.Value(u"id_gds")},
         {u"seen_cnt", seen.Value(u"cnt_gds")},
         {u"seen_price", seen.Value(u"price")}});
  });
  if (!saved) {
    if (!Guard.KeepsTyped(adding)) Close();
    return;
  }
  Reopen(Form38->spec_in);
  Close();
}
