// The line form of a request to production.
#include "stock/Unit44.h"

#include <cmath>
#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit3.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit42.h"

TForm44* Form44 = nullptr;

namespace {

// The items the line's picker offers: the shared list's columns with "Да" for paint items, without
// the "no paint" item 0 and without bought materials.
const Char* const kLineItemsText =
    u"select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, n.s_caption as "
    u"s_nom, s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where "
    u"pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds from "
    u"cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id "
    u"left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = "
    u"ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join "
    u"cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where ii.id_type <> 0 and ii.id <> 0 "
    u"order "
    u"by ii.marka";

// Money compared to the ten-thousandth the database keeps, so that a price equal to the figure shown
// is not taken for one below it.
long long MoneyUnits(double value) { return std::llround(value * 10000.0); }

// The picker grid's cell button of column 12 (it opens an item's processes), while the list picks.
TCellButtonEh* ProcessButtonOf(TForm3* list) {
  TDBGridEh* grid = list->DBGridEh1;
  if (grid->GetColumns()->GetCount() <= 12) return nullptr;
  TCellButtonsEh* buttons = grid->GetColumns()->GetColumn(12)->GetCellButtons();
  return buttons->GetCount() > 0 ? buttons->GetCellButton(0) : nullptr;
}

}  // namespace

TForm44::TForm44(TComponent* owner) : TForm(owner) {}

void TForm44::Published(TPropBuilder<TForm44>& p) {
  p.Method(u"FormCreate", &TForm44::FormCreate);
  p.Method(u"FormClose", &TForm44::FormClose);
  p.Method(u"Button1Click", &TForm44::Button1Click);
  p.Method(u"Button5Click", &TForm44::Button5Click);
  p.Method(u"Edit2Click", &TForm44::Edit2Click);
  p.Method(u"Edit1KeyPress", &TForm44::Edit1KeyPress);
  p.Method(u"Edit3KeyPress", &TForm44::Edit3KeyPress);
}

void TForm44::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"DBText1", DBText1);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Label2", Label2);
  BindComponent(this, u"LCB_ral", LCB_ral);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"DataSource2", DataSource2);
  BindComponent(this, u"ral", ral);
  BindComponent(this, u"cost_price", cost_price);
  BindComponent(this, u"cnt_ii", cnt_ii);
  for (TADOQuery* q : {ral, cost_price, cnt_ii}) q->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 44);
}

void TForm44::FormClose(TObject*, TCloseAction&) { cost_price->Close(); }

void TForm44::Edit1KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key, true); }

void TForm44::Edit3KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key, true); }

void TForm44::Edit2Click(TObject* Sender) { Button5Click(Sender); }

void TForm44::TakePickedItem(const TPickedItem& item) {
  Edit2->SetText(item.Caption);
  ItemId = item.Id;
  Label2->SetCaption(item.UnitCaption);
  RalRequired = item.Painted ? 1 : 0;
  GdsId = item.BlankId;
}

void TForm44::Button5Click(TObject*) {
  PickProduct();
  OpenWith(cost_price, {{u"id_ii", ItemId}});
}

void TForm44::PickProduct() {
  TCellButtonEh* processButton = ProcessButtonOf(Form3);
  // The list's button that opens an item's processes has no place in a pick.
  if (processButton) processButton->SetVisible(false);
  auto restore = MakeScopeExit([processButton] {
    if (processButton) processButton->SetVisible(true);
  });
  // Only products that have a technological process can be made to order.
  PickInventoryItem(44, kLineItemsText, u"tp_cnt>0",
                    [this](const TPickedItem& item) { TakePickedItem(item); });
}

void TForm44::Button1Click(TObject*) {
  RalId = LookupKey(LCB_ral);
  const String product = Trim(Edit2->GetText());
  const String quantityText = Trim(Edit3->GetText());
  const String priceText = Trim(Edit1->GetText());
  if (RequiredMissing({product, quantityText, priceText})) return;
  // An unpainted product is stored with colour 0 whatever the box shows.
  Integer colour = 0;
  if (RalRequired != 0) {
    if (RalId <= 0) {
      ErrorBox(u"Необходимо указать RAL!");
      return;
    }
    colour = RalId;
  }
  const Integer request = Form42->RequestId;
  // A line of nothing would never be made nor shipped and its request never closed; a price of nothing
  // is said, not passed over.
  Variant quantity, price;
  if (!TypedQuantityAndPrice(quantityText, priceText, TTypedNumber::Price, u"mnf_app.app_spec", u"cnt",
                             u"price", quantity, price))
    return;
  if (MoneyUnits(price.AsDouble()) < MoneyUnits(CurrentFloat(cost_price, u"cost_price")) &&
      Application->MessageBox(u"Цена НИЖЕ себестоимости! Принять цену?", u"Внимание",
                              MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  if (GetTag() != 1) return;
  // The line and its shipment counter are the server's to write together, under the request's lock after
  // the product, its colour and its blank: a request shipped meanwhile, a product that lost its process,
  // or the product in this colour added by another user is refused in words, nothing written. The
  // product, its colour and its blank were picked from lists read earlier: held first, in the order of
  // their ids, one another user deleted meanwhile is refused as a changed list.
  const Char* const items = u"cmn_inventory_items.inventory_items";
  const bool written = RunWriteShown(
      DataModule6->ADO_DB, Form42->app_spec,
      {.Parents =
           {{items, ItemId}, {items, colour}, {items, GdsId}, {u"mnf_app.app_doc", request, true, true}},
       .Statements = [&] {
         QueryValue(DataModule6->ADO_DB,
                    u"select mnf_app.request_line_add(:doc, :ii, :ral, :gds, :cnt, :price)::text",
                    {{u"doc", request},
                     {u"ii", ItemId},
                     {u"ral", colour},
                     {u"gds", GdsId},
                     {u"cnt", quantity},
                     {u"price", price}});
       }});
  // Refused, the form keeps what the user typed; the lines screen shows the request as it is now.
  if (!written) return;
  Reopen(Form42->app_spec);
  Close();
}
