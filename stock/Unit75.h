// The choice of a finished-goods warehouse to ship from: the warehouses holding the item free in its
// colour. Created at start-up; nothing opens it, and its "Записать" does nothing.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TDBLookupComboBox;
class TDataSource;

class TForm75 : public TForm {
  KIV_CLASS(TForm75, TForm)
 public:
  explicit TForm75(TComponent* owner);
  static void Published(TPropBuilder<TForm75>& p);

  TDBLookupComboBox* lcb_stock = nullptr;
  TDataSource* DataSource1 = nullptr;  // stock
  TADOQuery* stock = nullptr;          // free stock of the item id_ii in the colour id_ral

  void FormCreate(TObject* Sender);
};

extern TForm75* Form75;
