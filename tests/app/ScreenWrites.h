// The screens' own writes run on a row known by its id: the row is read as the screen's list shows it
// and handed to the very write the screen runs, on a connection of the test's choosing.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"
#include "stock/WarehouseOperations.h"

class TADOCommand;
class TADOConnection;
class TADOQuery;

// The row id of table (its columns as the table holds them, which the lists show), an empty query when
// it is gone.
std::unique_ptr<TADOQuery> ListRow(TADOConnection* db, const char16_t* table, Integer id);

// The shipment lines screen's shipping of line lineId: answers false when it was shipped already;
// raises EWriteRefusal when it is refused.
bool ShipShipmentLine(TADOConnection* db, TADOCommand* command, Integer lineId);
bool ShipShipmentLine(Integer lineId);
// Its delete of line lineId once "Удалить строку?" is answered; raises EWriteRefusal when refused.
void DeleteShipmentLine(TADOConnection* db, TADOCommand* command, Integer lineId);
void DeleteShipmentLine(Integer lineId);
// The receipt lines screen's acceptance of line lineId.
TStockOutcome AcceptReceiptLine(TADOConnection* db, TADOCommand* command, Integer lineId);
