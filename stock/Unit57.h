// The warehouses an issue line's item lies in, each with the row's reserve. No screen opens the form, and
// its "Выбрать" writes nothing.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDataSource;

class TForm57 : public TForm {
  KIV_CLASS(TForm57, TForm)
 public:
  explicit TForm57(TComponent* owner);
  static void Published(TPropBuilder<TForm57>& p);

  TDBLookupComboBox* LCB_id_stk = nullptr;
  TDataSource* DataSource1 = nullptr;  // stocks
  TADOQuery* stocks = nullptr;         // the item's stock rows, parameter id_ii
  TButton* Button1 = nullptr;          // "Выбрать"

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
};

extern TForm57* Form57;
