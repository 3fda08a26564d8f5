// The screens' own writes run on a row known by its id: the row is read as the screen's list shows it
// and handed to the very write the screen runs, on a connection of the test's choosing.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"
#include "production/ReserveOperations.h"
#include "stock/WarehouseOperations.h"

class TADOCommand;
class TADOConnection;
class TADOQuery;

// The row id of table (its columns as the table holds them, which the lists show), an empty query when
// it is gone.
std::unique_ptr<TADOQuery> ListRow(TADOConnection* db, const char16_t* table, Integer id);

// The shipment lines screen's shipping of line lineId: raises EWriteRefusal when it is refused (of kind
// Changed when it was shipped already).
void ShipShipmentLine(TADOConnection* db, TADOCommand* command, Integer lineId);
void ShipShipmentLine(Integer lineId);
// Its delete of line lineId once "Удалить строку?" is answered; raises EWriteRefusal when refused.
void DeleteShipmentLine(TADOConnection* db, TADOCommand* command, Integer lineId);
void DeleteShipmentLine(Integer lineId);
// The receipt lines screen's acceptance of line lineId.
void AcceptReceiptLine(TADOConnection* db, TADOCommand* command, Integer lineId);
// The finished-goods posting of request line lineId into order orderId of warehouse, and the move
// screen's move from stock row rowId, the row locked and compared with nothing: two users' writes on
// the same rows at once both go through, each on the row as the other left it.
void PostFinishedLine(TADOConnection* db, TADOCommand* command, Integer lineId, Integer orderId,
                      Integer warehouse);
void MoveStock(TADOConnection* db, TADOCommand* command, Integer rowId, Integer target,
               const Variant& quantity);
// The warehouse's release of issue line issueId into production, the line shown taken or not as it is.
void ReleaseIssueLine(TADOConnection* db, TADOCommand* command, Integer issueId);
