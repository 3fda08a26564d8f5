// The lines screen of a shipment request.
#include "stock/Unit69.h"

#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "stock/Unit67.h"
#include "stock/Unit70.h"
#include "stock/WarehouseOperations.h"

TForm69* Form69 = nullptr;

namespace {

const Char* const kShippedLine = u"Невозможно удалить принятую в работу строку спецификации!";
const Char* const kShippedMeanwhile =
    u"Эту строку уже отгрузил другой пользователь: повторно она не отгружена. Список обновлён.";

// What a shipment line hangs under, read before any lock: its product, whose stock is locked first, its
// shipment request and its request to production. Item 0 when it is no shipment line.
struct TShipmentKeys {
  Integer Item = 0;
  Integer StockOut = 0;
  Integer AppDoc = 0;
};

TShipmentKeys KeysOf(TADOConnection* db, Integer lineId) {
  const auto line =
      OpenRow(db,
              u"select id_gds, id_stock_out, id_app_doc from stk_stocks.spec_out where id=:id and "
              u"id_stock_out<>0",
              {{u"id", lineId}});
  if (line->IsEmpty()) return {};
  return {IntField(line.get(), u"id_gds"), IntField(line.get(), u"id_stock_out"),
          IntField(line.get(), u"id_app_doc")};
}

// Where the line stands now for a ship or a delete: gone or no longer under what it was locked by, shipped,
// or open.
enum class TLineNow { Open, Changed, Shipped };

TLineNow LineNow(TADOConnection* db, Integer lineId, const TShipmentKeys& keys) {
  const TShipmentKeys now = KeysOf(db, lineId);
  if (now.Item == 0 || now.Item != keys.Item || now.StockOut != keys.StockOut || now.AppDoc != keys.AppDoc)
    return TLineNow::Changed;
  const Variant state =
      QueryValue(db, u"select so_state from stk_stocks.spec_out where id=:id", {{u"id", lineId}});
  return state.AsInteger() == 0 ? TLineNow::Open : TLineNow::Shipped;
}

// The write that ships line: the product's stock and its rows in the line's warehouse (read in the
// transaction, on a retry too), the shipment request and the request to production (whose states it may
// close), then the line as seen.
TWrite ShipWrite(TADOConnection* db, const TSeenRow& line, bool flipAccept) {
  const Integer lineId = line.Id();
  const TShipmentKeys keys = KeysOf(db, lineId);
  return {
      .Items = {keys.Item},
      .StockRead =
          [db, lineId, keys] {
            const Variant warehouse =
                QueryValue(db, u"select id_stock from stk_stocks.spec_out where id=:id", {{u"id", lineId}});
            // A line gone meanwhile is refused under the locks; its item's rows are none of its own.
            return warehouse.IsNull() ? std::vector<TStockLock>{}
                                      : std::vector<TStockLock>{{keys.Item, warehouse.AsInteger()}};
          },
      .Parents = {{u"stk_stocks.stock_out", keys.StockOut, true}, {u"mnf_app.app_doc", keys.AppDoc, true}},
      // The request's lines of the product on shipment lines, which the last shipment marks shipped: after
      // their request, as a shipment line's add takes them.
      .ParentsRead =
          [db, lineId] {
            std::vector<TParentLock> lines;
            const std::unique_ptr<TADOQuery> read =
                OpenRow(db,
                        u"select a.id from mnf_app.app_spec a join stk_stocks.spec_out so on so.id=:id and "
                        u"a.id_ii=so.id_gds and a.id_ral=so.id_ral and a.id_app_doc=so.id_app_doc where "
                        u"a.state=4",
                        {{u"id", lineId}});
            for (read->First(); !read->GetEof(); read->Next())
              lines.push_back({u"mnf_app.app_spec", IntField(read.get(), u"id"), true, true});
            return lines;
          },
      .Row = line,
      .Statements =
          [db, lineId, keys, flipAccept] {
            switch (LineNow(db, lineId, keys)) {
              case TLineNow::Open:
                break;
              case TLineNow::Changed:
                throw EWarehouseRefusal(kRowChangedText, TRefusalKind::Changed);
              case TLineNow::Shipped:
                throw EWarehouseRefusal(kShippedMeanwhile, TRefusalKind::Changed);
            }
            // The line's mark and state, its goods out of the stock with their reserve, the stages of the
            // request's lines and the requests' states are the server's to write.
            QueryValue(db, u"select stk_stocks.shipment_line_ship(:id, (:flip)::integer = 1)::text",
                       {{u"id", lineId}, {u"flip", flipAccept ? 1 : 0}});
          },
      // The requests, the request's lines and the shipment line are no login's to update: locked through
      // the owner.
      .Right = u"shipment"};
}

// The delete of line after "Удалить строку?": the product's stock, the shipment request, the request to
// production and its product's counter (which the delete takes the line's quantity off), then the line
// as seen; refused when it was shipped meanwhile.
TRowDelete LineDelete(TADOConnection* db, TDataSet* list, const TSeenRow& line) {
  const Integer lineId = line.Id();
  const TShipmentKeys keys = KeysOf(db, lineId);
  // The counter of the line's product: read with the keys, which the delete checks again under the locks.
  const Variant counter = QueryValue(db,
                                     u"select ash.id from mnf_app.app_spec_ship ash join stk_stocks.spec_out "
                                     u"so on so.id=:id and ash.id_ii=so.id_gds and ash.id_ral=so.id_ral and "
                                     u"ash.id_app_doc=so.id_app_doc",
                                     {{u"id", lineId}});
  TRowDelete d;
  d.List = list;
  d.Items = {keys.Item};
  d.Parents = {{u"stk_stocks.stock_out", keys.StockOut},
               {u"mnf_app.app_doc", keys.AppDoc},
               {u"mnf_app.app_spec_ship", counter.IsNull() ? 0 : counter.AsInteger(), true, true}};
  d.Row = line;
  d.Question = u"Удалить строку?";
  d.Refusal = [db, lineId, keys]() -> String {
    switch (LineNow(db, lineId, keys)) {
      case TLineNow::Open:
        break;
      case TLineNow::Changed:
        return kRowChangedText;
      case TLineNow::Shipped:
        return kShippedLine;
    }
    return String();
  };
  d.Right = u"shipment";
  // The counter and the reserve go with the line, by the server.
  d.Remove = [db, lineId] {
    QueryValue(db, u"select stk_stocks.shipment_line_delete(:id)::text", {{u"id", lineId}});
  };
  return d;
}

// What the lines screen saw of a line: what it names and holds, not its state, which the write reads
// itself to tell a line shipped meanwhile.
TSeenRow SeenLine(TDataSet* list) {
  return TSeenRow::Of(list, u"stk_stocks.spec_out",
                      {{u"id_gds"}, {u"id_ral"}, {u"id_stock"}, {u"cnt_gds"}, {u"id_app_doc"}});
}

}  // namespace

TWrite ShipmentLineShip(TADOConnection* db, TADOCommand* /*cmd*/, TDataSet* list, bool flipAccept) {
  return ShipWrite(db, SeenLine(list), flipAccept);
}

TRowDelete ShipmentLineDelete(TADOConnection* db, TADOCommand* /*cmd*/, TDataSet* list) {
  return LineDelete(db, list, SeenLine(list));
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
  DeleteGuarded(DataModule6->ADO_DB, ShipmentLineDelete(DataModule6->ADO_DB, DataModule6->cmd_all, app_spec));
  if (Form70 && Form70->app_spec->GetActive()) Reopen(Form70->app_spec);
}

void TForm69::ShipCurrentLine(bool flipAccept) {
  if (app_spec->IsEmpty()) return;
  // A shipped line is shipped no more: the user is told why nothing was done.
  if (IntField(app_spec, u"so_state") != 0) {
    ShowRefusal([this] { Refresh(); }, u"Эта строка уже отгружена: повторно она не отгружается.");
    return;
  }
  RunWriteShown(DataModule6->ADO_DB, app_spec,
                ShipmentLineShip(DataModule6->ADO_DB, DataModule6->cmd_all, app_spec, flipAccept));
  // The header shows the request's state as it is now.
  Refresh();
}

void TForm69::Button5Click(TObject*) { ShipCurrentLine(false); }

// The warehouse's mark and the shipping are one operation: both or neither.
void TForm69::DBGridEh1DblClick(TObject*) { ShipCurrentLine(Form67 && Form67->GetTag() == 50); }
