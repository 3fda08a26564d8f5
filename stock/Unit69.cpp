// The lines screen of a shipment request.
#include "stock/Unit69.h"

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/StockRows.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "stock/Unit67.h"
#include "stock/Unit70.h"
#include "stock/WarehouseOperations.h"

TForm69* Form69 = nullptr;

namespace {

// The product of shipment line lineId, read before any lock; 0 when it is no shipment line.
Integer ShipmentItemOf(TADOConnection* db, Integer lineId) {
  const Variant item = QueryValue(
      db, u"select id_gds from stk_stocks.spec_out where id=:id and id_stock_out<>0", {{u"id", lineId}});
  return item.IsNull() ? 0 : item.AsInteger();
}

// Takes the product's stock lock, then the line's row lock, so that two users cannot ship or delete it
// twice and no one changes the product's stock meanwhile; answers whether the line is still open.
bool LockOpenLine(TADOConnection* db, Integer lineId) {
  const Integer item = ShipmentItemOf(db, lineId);
  if (item == 0) return false;
  LockItemStock(db, item);
  const Variant state =
      QueryValue(db, u"select so_state from stk_stocks.spec_out where id=:id and id_stock_out<>0 for update",
                 {{u"id", lineId}});
  return !state.IsNull() && state.AsInteger() == 0;
}

// The line's quantity off the reserve of its warehouse's rows of its product and colour, and with ship
// off their count too: each row by its id, none of the warehouse's other rows touched.
void TakeFromStock(TADOConnection* db, Integer lineId, bool ship) {
  const Variant warehouse =
      QueryValue(db, u"select id_stock from stk_stocks.spec_out where id=:id", {{u"id", lineId}});
  const Variant colour =
      QueryValue(db, u"select id_ral from stk_stocks.spec_out where id=:id", {{u"id", lineId}});
  const Variant quantity =
      QueryValue(db, u"select cnt_gds::text from stk_stocks.spec_out where id=:id", {{u"id", lineId}});
  ReleaseStock(db, warehouse.AsInteger(), ShipmentItemOf(db, lineId), colour.AsInteger(),
               DecimalValue(quantity.AsString()), ship);
}

}  // namespace

bool ShipShipmentLine(TADOConnection* db, TADOCommand* cmd, Integer lineId, bool flipAccept) {
  bool shipped = false;
  RunWrite(
      db, {.Statements = [&] {
        if (!LockOpenLine(db, lineId)) return;
        const TBoundValues id = {{u"id", lineId}};
        if (flipAccept)
          RunStatement(cmd, u"UPDATE stk_stocks.spec_out SET accept=(not accept) where id=:id", id);
        // Everything ordered is on shipment lines when nothing is left, or less than nothing where more was
        // made than ordered; a missing counter leaves nothing.
        const Variant allOnLines = QueryValue(
            db,
            u"select coalesce((select ash.cnt - ash.shipped <= 0 from mnf_app.app_spec_ship ash, "
            u"stk_stocks.spec_out so where so.id=:id and ash.id_ii=so.id_gds and ash.id_ral=so.id_ral and "
            u"ash.id_app_doc=so.id_app_doc limit 1), true)",
            id);
        if (allOnLines.AsBoolean()) {
          RunStatement(
              cmd,
              u"UPDATE mnf_app.app_spec a SET state=5 FROM stk_stocks.spec_out so WHERE so.id=:id and "
              u"a.id_ii=so.id_gds AND a.id_ral=so.id_ral AND a.id_app_doc=so.id_app_doc AND a.state=4",
              id);
          RunStatement(
              cmd,
              u"UPDATE mnf_app.app_doc SET state=1 WHERE id=(select id_app_doc from stk_stocks.spec_out "
              u"where id=:id) and (select min(state) from mnf_app.app_spec a where a.id_app_doc="
              u"app_doc.id)=5",
              id);
        }
        RunStatement(cmd, u"UPDATE stk_stocks.spec_out SET so_state=1 where id=:id", id);
        TakeFromStock(db, lineId, true);
        RunStatement(
            cmd,
            u"UPDATE stk_stocks.stock_out SET state=1 WHERE id=(select id_stock_out from "
            u"stk_stocks.spec_out where id=:id) and (select min(so_state) from stk_stocks.spec_out l "
            u"where l.id_stock_out=stock_out.id)=1",
            id);
        shipped = true;
      }});
  return shipped;
}

bool ShipShipmentLine(Integer lineId, bool flipAccept) {
  return ShipShipmentLine(DataModule6->ADO_DB, DataModule6->cmd_all, lineId, flipAccept);
}

bool DeleteShipmentLine(TADOConnection* db, TADOCommand* cmd, Integer lineId) {
  bool deleted = false;
  RunWrite(
      db, {.Statements = [&] {
        if (!LockOpenLine(db, lineId)) return;
        const TBoundValues id = {{u"id", lineId}};
        RunStatement(
            cmd,
            u"UPDATE mnf_app.app_spec_ship ash SET shipped=ash.shipped-so.cnt_gds FROM "
            u"stk_stocks.spec_out so WHERE so.id=:id and ash.id_ii=so.id_gds AND ash.id_ral=so.id_ral AND "
            u"ash.id_app_doc=so.id_app_doc",
            id);
        TakeFromStock(db, lineId, false);
        RunStatement(cmd, u"delete from stk_stocks.spec_out where id=:id", id);
        deleted = true;
      }});
  return deleted;
}

bool DeleteShipmentLine(Integer lineId) {
  return DeleteShipmentLine(DataModule6->ADO_DB, DataModule6->cmd_all, lineId);
}

TForm69::TForm69(TComponent* owner) : TForm(owner) {}

void TForm69::Published(TPropBuilder<TForm69>& p) {
  p.Method(u"FormCreate", &TForm69::FormCreate);
  p.Method(u"FormActivate", &TForm69::FormActivate);
  p.Method(u"Button1Click", &TForm69::Button1Click);
  p.Method(u"Button3Click", &TForm69::Button3Click);
  p.Method(u"Button5Click", &TForm69::Button5Click);
  p.Method(u"DBGridEh1DblClick", &TForm69::DBGridEh1DblClick);
}

void TForm69::FormCreate(TObject*) {
  SetUpGridScreen(this, 69, nullptr,
                  {Part(u"GroupBox1", GroupBox1), Part(u"DBEdit1", DBEdit1), Part(u"DBEdit2", DBEdit2),
                   Part(u"DBEdit3", DBEdit3), Part(u"DBEdit4", DBEdit4), Part(u"Button5", Button5),
                   Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"app_spec", app_spec), Part(u"Button1", Button1), Part(u"Button2", Button2),
                   Part(u"Button3", Button3), Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm69::FormActivate(TObject*) {
  if (Form67)
    for (TDBEdit* box : {DBEdit1, DBEdit2, DBEdit3, DBEdit4}) box->SetDataSource(Form67->DataSource1);
  const Integer mode = Form67 ? Form67->GetTag() : 0;
  if (mode == 32) {
    for (TButton* b : {Button1, Button2, Button3}) b->SetEnabled(true);
    Button5->SetVisible(false);
  } else if (mode == 50) {
    for (TButton* b : {Button1, Button2, Button3}) b->SetEnabled(false);
    Button5->SetVisible(true);
  }
  LockIfShipped();
}

void TForm69::LockIfShipped() {
  if (!Form67 || IntField(Form67->stock_out, u"state") != 1) return;
  for (TButton* b : {Button1, Button2, Button3, Button5}) b->SetEnabled(false);
}

void TForm69::Refresh() {
  const Integer recNo = app_spec->GetRecNo();
  Reopen(app_spec);
  if (!app_spec->IsEmpty()) RestoreRecNo(app_spec, recNo);
  if (Form67 && Form67->stock_out->GetActive()) {
    Reopen(Form67->stock_out);
    Form67->stock_out->Locate(u"id", Variant(StockOutId), {});
  }
  LockIfShipped();
}

void TForm69::Button1Click(TObject*) { OpenShipmentSources(PersonId); }

void TForm69::Button3Click(TObject*) {
  if (app_spec->IsEmpty()) return;
  if (IntField(app_spec, u"so_state") != 0) {
    ErrorBox(u"Невозможно удалить принятую в работу строку спецификации!");
    return;
  }
  const Integer recNo = app_spec->GetRecNo();
  if (AskDelete(u"Удалить строку?")) {
    try {
      DeleteShipmentLine(IntField(app_spec, u"id"));
    } catch (const EWriteRefusal& refusal) {
      ErrorBox(refusal.Message());
    }
    Reopen(app_spec);
    if (Form70 && Form70->app_spec->GetActive()) Reopen(Form70->app_spec);
  }
  if (!app_spec->IsEmpty()) RestoreRecNo(app_spec, recNo);
}

void TForm69::Button5Click(TObject*) {
  if (app_spec->IsEmpty() || IntField(app_spec, u"so_state") != 0) return;
  try {
    ShipShipmentLine(IntField(app_spec, u"id"));
  } catch (const EWriteRefusal& refusal) {
    ErrorBox(refusal.Message());
  }
  Refresh();
}

void TForm69::DBGridEh1DblClick(TObject*) {
  if (app_spec->IsEmpty() || IntField(app_spec, u"so_state") != 0) return;
  // The warehouse's mark and the shipping are one operation: both or neither.
  try {
    ShipShipmentLine(IntField(app_spec, u"id"), Form67 && Form67->GetTag() == 50);
  } catch (const EWriteRefusal& refusal) {
    ErrorBox(refusal.Message());
  }
  Refresh();
}
