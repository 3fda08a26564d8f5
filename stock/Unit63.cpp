// The line form of a purchase request.
#include "stock/Unit63.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit3.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit44.h"
#include "stock/Unit62.h"

TForm63* Form63 = nullptr;

namespace {

// The items a purchase line offers: the shared list's columns, bought materials and paints only.
const Char* const kBoughtItemsText =
    u"select ii.*, (CASE ii.ral WHEN true THEN '+' END) as s_ral, it.s_caption as s_type, n.s_caption as "
    u"s_nom,  m.s_identification,\n(select count(pt.id) from  mnf_proc_tech.proc_tech pt where "
    u"pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds\nfrom "
    u"cmn_inventory_items.inventory_items ii\nleft join cmn_inventory_items.ii_type it on ii.id_type = "
    u"it.id\n"
    u"left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id\nleft join cmn_msm.msm m on m.id = "
    u"ii.id_msm\nleft join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items\nleft join "
    u"cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds\nwhere (ii.id_type = 3 or ii.id_type = 0) "
    u"and ii.id<>0 order by ii.marka";

}  // namespace

TForm63::TForm63(TComponent* owner) : TForm(owner) {}

void TForm63::Published(TPropBuilder<TForm63>& p) {
  p.Method(u"FormCreate", &TForm63::FormCreate);
  p.Method(u"Button1Click", &TForm63::Button1Click);
  p.Method(u"Button2Click", &TForm63::Button2Click);
  p.Method(u"Button5Click", &TForm63::Button5Click);
  p.Method(u"Edit3KeyPress", &TForm63::Edit3KeyPress);
}

void TForm63::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Label2", Label2);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"cnt_ii", cnt_ii);
  if (DataModule6) cnt_ii->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 63);
}

void TForm63::Edit3KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key, true); }

void TForm63::Button2Click(TObject*) { Close(); }

void TForm63::Button5Click(TObject*) {
  PickInventoryItem(63, kBoughtItemsText, u"", [this](const TPickedItem& item) {
    Edit2->SetText(item.Caption);
    ItemId = item.Id;
    Label2->SetCaption(item.UnitCaption);
  });
}

TWrite AddPurchaseLineWrite(TADOConnection* db, Integer doc, Integer item, const Variant& quantity,
                            const Variant& price) {
  // The request, then the item picked from a list read earlier: a request closed or an item deleted
  // meanwhile, or a line of the item added by another user, is refused by the owner's function.
  return {.Parents = {{u"stk_purchase.purchase_doc", doc, true, true},
                      {u"cmn_inventory_items.inventory_items", item, false, true}},
          .Statements =
              [db, doc, item, quantity, price] {
                QueryValue(db, u"select stk_purchase.purchase_line_add(:doc, :item, :q, :price)",
                           {{u"doc", doc}, {u"item", item}, {u"q", quantity}, {u"price", price}});
              },
          .Right = u"purchases"};
}

void TForm63::Button1Click(TObject*) {
  const String item = Trim(Edit2->GetText());
  const String quantityText = Trim(Edit3->GetText());
  const String priceText = Trim(Edit1->GetText());
  if (RequiredMissing({item, quantityText, priceText})) return;
  Variant quantity, price;
  if (!TypedQuantityAndPrice(quantityText, priceText, TTypedNumber::Price, u"stk_purchase.purchase_spec",
                             u"cnt", u"gds_price", quantity, price))
    return;
  if (GetTag() != 1) return;
  // Added only while the request is drawn up and has no line of the item, whatever another user did
  // since the lines were read. Refused, the form keeps what the user typed; the request's lists are read
  // again before the box.
  if (RunWriteShown(
          DataModule6->ADO_DB, [] { RefreshPurchaseLists(); },
          AddPurchaseLineWrite(DataModule6->ADO_DB, Form62->DocId, ItemId, quantity, price))) {
    RefreshPurchaseLists();
    Close();
  }
}
