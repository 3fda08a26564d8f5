// What every change of stock shares, whichever screen makes it: the item's stock lock taken first, and
// a reserve drawn over the rows an item lies in.
#pragma once

#include <initializer_list>

#include "platform/ado/ADODB.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

// The lock every change of stock takes first, before any row lock: stock of one item is changed by one
// transaction at a time. The database's movement log takes the same lock, so that the balance it
// writes holds every change committed before. An operation on several items takes all their locks at
// its start, in ascending order of the item (0 stands for no item).
void LockItemStock(TADOConnection* connection, Integer item);
void LockItemsStock(TADOConnection* connection, std::initializer_list<Integer> items);
// Reserves quantity of item in warehouse over its stock rows (of colour only when colour is 0 or
// above): rows locked by id, each in turn from the lowest id taking at most its own free quantity. Answers
// the price of what was drawn, each row's price weighted by what it gave, so that the amount is
// the amount of stock reserved for it; Null, and nothing changed, when the rows together hold less free
// quantity. The caller holds the item's lock.
Variant ReserveOverRows(TADOConnection* connection, Integer warehouse, Integer item, Integer colour,
                        const Variant& quantity);
