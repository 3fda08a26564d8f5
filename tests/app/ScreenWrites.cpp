// The screens' own writes run on a row known by its id.
#include "tests/app/ScreenWrites.h"

#include "app/DbAccess.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "stock/Unit69.h"

// A table name cannot be a bound parameter, so it is joined into the text and must come from the
// code as a literal; only the id is bound.
std::unique_ptr<TADOQuery> ListRow(TADOConnection* db, const char16_t* table, Integer id) {
  return OpenRow(db, u"select * from " + String(table) + u" where id=:id", {{u"id", id}});
}

namespace {

// The row of a screen's list: one gone meanwhile is refused as the screen refuses it.
std::unique_ptr<TADOQuery> ShownRow(TADOConnection* db, const char16_t* table, Integer id) {
  std::unique_ptr<TADOQuery> row = ListRow(db, table, id);
  // Thrown before the caller builds its write, so the write never gets an empty query.
  if (row->IsEmpty()) throw EWriteRefusal(kRowChangedText);
  return row;
}

}  // namespace

void ShipShipmentLine(TADOConnection* db, TADOCommand* command, Integer lineId) {
  // The row is a temporary that lives to the end of this whole statement, so it outlasts RunWrite;
  // a pointer kept from get() in a statement of its own would dangle.
  RunWrite(db, ShipmentLineShip(db, command, ShownRow(db, u"stk_stocks.spec_out", lineId).get(), false));
}

// Runs on the data module's own connection and shared command, so the forms must be created and a
// login connected first.
void ShipShipmentLine(Integer lineId) { ShipShipmentLine(DataModule6->ADO_DB, DataModule6->cmd_all, lineId); }

void DeleteShipmentLine(TADOConnection* db, TADOCommand* command, Integer lineId) {
  RunWrite(
      db, RowDeleteWrite(ShipmentLineDelete(db, command, ShownRow(db, u"stk_stocks.spec_out", lineId).get())),
      true);
}

void DeleteShipmentLine(Integer lineId) {
  DeleteShipmentLine(DataModule6->ADO_DB, DataModule6->cmd_all, lineId);
}

void AcceptReceiptLine(TADOConnection* db, TADOCommand* command, Integer lineId) {
  AcceptReceiptLine(db, command, ShownRow(db, u"stk_stocks.spec_in", lineId).get());
}

void PostFinishedLine(TADOConnection* db, TADOCommand* command, Integer lineId, Integer orderId,
                      Integer warehouse) {
  // Only the id is handed over: no row is read here, so ShownRow's refusal of a missing one does
  // not apply.
  PostFinishedLine(db, command, TSeenRow::ById(u"mnf_app.app_spec", lineId), orderId, warehouse);
}

void MoveStock(TADOConnection* db, TADOCommand* command, Integer rowId, Integer target,
               const Variant& quantity) {
  MoveStock(db, command, TSeenRow::ById(u"stk_stocks.stock", rowId), target, quantity);
}

void ReleaseIssueLine(TADOConnection* db, TADOCommand* command, Integer issueId) {
  // The issue lines list names the item ii_id.
  const std::unique_ptr<TADOQuery> row = OpenRow(
      db, u"select so.*, so.id_gds as ii_id from stk_stocks.spec_out so where so.id=:id", {{u"id", issueId}});
  if (row->IsEmpty()) throw EWriteRefusal(kRowChangedText);
  // The last argument is the opposite of the line's present accept: false for a line already
  // accepted, true for one that is not.
  RunWrite(db, ReleaseIssueWrite(db, command, ReleasedLineSeen(row.get()),
                                 !row->FieldByName(u"accept")->GetAsBoolean()));
}
