// The header form of a new finished-goods receipt order: date, producing department and warehouse.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDataSource;
class TDateTimePicker;

class TForm54 : public TForm {
  KIV_CLASS(TForm54, TForm)
 public:
  explicit TForm54(TComponent* owner);
  static void Published(TPropBuilder<TForm54>& p);

  TDateTimePicker* DateT = nullptr;
  TDBLookupComboBox* lcb_dep_from = nullptr;
  TDBLookupComboBox* lcb_stock = nullptr;
  TButton* Button1 = nullptr;
  TADOQuery* dep_from = nullptr;
  TADOQuery* dep_in = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void Button1Click(TObject* Sender);
};

extern TForm54* Form54;

// Writes a finished-goods receipt order of the producing department into the warehouse; answers its id.
Integer NewGoodsReceipt(TDateTime date, Integer department, Integer warehouse);
