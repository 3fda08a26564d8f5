// The demo programs' stock table: stock rows with their inventory item's name, read from the demo
// database over a connection string, behind a data source owned by the form.
#pragma once

#include "platform/ado/ADODB.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Utf.h"

inline TDataSource* OpenStockDemoData(TComponent* owner, const char* connectionString) {
  auto* connection = new TADOConnection(owner);
  connection->SetConnectionString(Utf8ToString(connectionString));
  connection->SetLoginPrompt(false);
  connection->Open();
  auto* query = new TADOQuery(owner);
  query->SetConnection(connection);
  query->GetSQL()->SetText(
      u"select s.id, ii.marka, s.count / 100 as cnt, nullif(s.reserve, 0) as reserve, s.price "
      u"from stk_stocks.stock s join cmn_inventory_items.inventory_items ii on ii.id = s.id_ii order by "
      u"s.id");
  query->Open();
  auto* source = new TDataSource(owner);
  source->SetDataSet(query);
  return source;
}
