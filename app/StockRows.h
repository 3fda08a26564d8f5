// What every change of stock shares, whichever screen makes it: a line's quantity held over the rows its
// item lies in.
#pragma once

#include <vector>

#include "platform/ado/ADODB.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

// What a spread took from one row: the row, its warehouse, the exact part and the row's price.
struct TStockPart {
  Integer Row = 0;
  Integer Warehouse = 0;
  Variant Quantity{};
  Variant Price{};
};
// What a spread drew; no parts when the rows together held less than the quantity, and then nothing was
// changed.
struct TStockSpread {
  std::vector<TStockPart> Parts;
  // Of what was drawn, each row's price weighted by its part, at the documents' four places: an issue's
  // amount is then the amount of stock drawn for it.
  Variant Price{};
  bool Done() const { return !Parts.empty(); }
};
// The order a spread takes the rows in; they are locked by id whichever it is.
enum class TStockOrder {
  ById,           // from the lowest id
  MostFreeFirst,  // the row with the most free quantity first
};
// Reserves quantity for issue line over the rows of its item and colour in warehouse (0:
// every warehouse) through the database's holds (stk_stocks.hold_reserve): each row's part is held by
// the line to the stock's six places, so the line holds exactly its quantity. Nothing is drawn, and no
// part answered, when the rows hold less free quantity in all. A line without a warehouse is given that
// of the first row drawn on.
TStockSpread HoldForLine(TADOConnection* connection, Integer line, Integer warehouse, const Variant& quantity,
                         TStockOrder order = TStockOrder::ById);
