// The warehouse operations that change stock: a raw receipt line accepted into stock at the new
// average price, a finished request line posted into a finished-goods order, and a move between
// warehouses. Each runs in one transaction and checks again, under row locks, what the screen showed,
// so a failure half-way leaves the database as it was and a retry never counts stock twice.
#pragma once

#include <vector>

#include "app/WriteRunner.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

// An operation refused for a reason the user can act on; its message is for the user, in Russian.
KIV_DECLARE_EXCEPTION(EWarehouseRefusal, EWriteRefusal);

// Why an acceptance or a posting found its line no longer waiting for it: another user took it first.
extern const Char* const kAcceptedMeanwhile;
extern const Char* const kPostedMeanwhile;

// Accepts the receipt line into the warehouse of its order, through the database's acceptance: the line's
// quantity goes onto the one colourless stock row of the warehouse and item (made when missing); the new
// price sum(price*count)/sum(count) over the item's whole stock and the line becomes the price of every
// stock row of the item and its cost price; the line, its purchase line and purchase request are marked.
// The line is compared with list's current line, what the user saw of it (its item, quantity and price):
// one accepted, changed or gone meanwhile is refused (EWriteRefusal), nothing written.
void AcceptReceiptLine(TADOConnection* db, TADOCommand* command, TDataSet* list);
// Inside a write: deletes the receipt line seen (its item, quantity and price) while it is not accepted,
// its purchase line back into purchase; refused in Russian when it was accepted, changed or went.
void DeleteReceiptLine(TADOConnection* db, const TSeenRow& seen);
// "Удалить" of a receipt order list (raw or finished goods): the current order as the list shows it, after
// count's check and question, deleted with its lines while none is accepted.
void DeleteReceiptOrder(TADOConnection* db, TDataSet* orders, TADOQuery* count, const String& question);
// Inside a write: saves a receipt order's header, new when seen has no row, else the one seen (its date,
// document, supplier and warehouse compared); answers its id.
Integer SaveReceiptOrder(TADOConnection* db, const TSeenRow& seen, const TDateTime& date,
                         const String& document, Integer supplier, Integer warehouse);

// Posts a request line marked for posting (accept_stock 1) into finished-goods order orderId of
// warehouse: a receipt line, the quantity made onto the warehouse's row of the product in the line's
// colour, the price and its labour and materials parts weighed over the product's rows of that colour,
// the cost price, the line posted and its shift records closed. A line no longer marked is refused
// (kPostedMeanwhile, of kind Changed). The line is the one the user saw (PostedLineSeen): locked after
// the order and compared, so that a line whose quantity made or prices changed meanwhile is refused
// (EWriteRefusal), not posted as it is now.
void PostFinishedLine(TADOConnection* db, TADOCommand* command, const TSeenRow& seen, Integer orderId,
                      Integer warehouse);
// The write of "Принять" on the posting screen: the request lines as the list showed them (mark: each not
// marked; else each marked), locked by id and compared, then marked for posting with the labour cost the
// server computes from the shift records, or their mark taken off, all or none.
TWrite PostingMarkWrite(TADOConnection* db, const std::vector<TSeenRow>& lines, bool mark);
// What the posting compares of the current line of list (request lines): what was made and its
// materials cost.
TSeenRow PostedLineSeen(TDataSet* list);

// Moves quantity of the stock row the user saw (MovedRowSeen) to warehouse target, onto its row of the
// same item and colour (made with the source's prices when missing). The quantity is rounded to the six
// places stock keeps, on both rows and in the log alike. Refuses a missing or equal target, a quantity
// that is not above 0 so rounded and one above the source's free quantity. The row is locked after its
// item's stock and compared, so that a row another user changed meanwhile (its count, reserve or price)
// is refused (EWriteRefusal), not moved from as it is now.
void MoveStock(TADOConnection* db, TADOCommand* command, const TSeenRow& seen, Integer target,
               const Variant& quantity);
// What the move compares of the current row of list (stock rows): what it held, what of it was
// reserved and at what price.
TSeenRow MovedRowSeen(TDataSet* list);
