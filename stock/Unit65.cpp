// The take-over of purchase-request lines into a receipt order.
#include "stock/Unit65.h"

#include <vector>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "stock/Unit38.h"

TForm65* Form65 = nullptr;

TForm65::TForm65(TComponent* owner) : TForm(owner) {}

void TForm65::Published(TPropBuilder<TForm65>& p) {
  p.Method(u"FormCreate", &TForm65::FormCreate);
  p.Method(u"Button2Click", &TForm65::Button2Click);
}

void TForm65::FormCreate(TObject*) {
  SetUpGridScreen(this, 65, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"purchase_spec", purchase_spec), Part(u"Button2", Button2),
                   Part(u"Button1", Button1), Part(u"Edit1", Edit1)});
}

void TForm65::Button2Click(TObject*) {
  TBookmarkListEh* selected = DBGridEh1->GetSelectedRows();
  if (purchase_spec->IsEmpty() || selected->GetCount() == 0) return;
  std::vector<Integer> lines;
  for (Integer i = 0; i < selected->GetCount(); ++i) {
    purchase_spec->GotoBookmark(selected->GetItem(i));
    lines.push_back(IntField(purchase_spec, u"id"));
  }
  const Integer order = Form38->OrderId;
  // All the chosen lines are taken over, or none. A line another user took meanwhile (no longer in
  // purchase) is not taken twice.
  RunWrite(DataModule6->ADO_DB, {.Statements = [&] {
             for (Integer line : lines) {
               const Variant taken = QueryValue(
                   DataModule6->ADO_DB,
                   u"UPDATE stk_purchase.purchase_spec SET state=2 WHERE id=:id and state=1 RETURNING id",
                   {{u"id", line}});
               if (taken.IsNull()) continue;
               RunStatement(DataModule6->cmd_all,
                            u"INSERT INTO stk_stocks.spec_in(id_gds, id_stock_in, id_msm, cnt_gds, price, "
                            u"id_purchase_spec) "
                            u"select ps.id_gds, :order, ii.id_msm, ps.cnt, ps.gds_price, ps.id from "
                            u"stk_purchase.purchase_spec ps join cmn_inventory_items.inventory_items ii on "
                            u"ii.id = ps.id_gds "
                            u"where ps.id=:id",
                            {{u"order", order}, {u"id", line}});
             }
           }});
  Reopen(Form38->spec_in);
  Close();
}
