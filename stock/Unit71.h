// The quantity form of a new shipment line: how much, and from which finished-goods warehouse.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDataSource;
class TEdit;
class TGroupBox;

class TForm71 : public TForm {
  KIV_CLASS(TForm71, TForm)
 public:
  explicit TForm71(TComponent* owner);
  static void Published(TPropBuilder<TForm71>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit1 = nullptr;  // quantity
  TDBLookupComboBox* cb_stock = nullptr;
  TButton* Button1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* stock = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
};

extern TForm71* Form71;
