// Shipment requests: the list of the requests to ship finished products to a customer, opened by
// marketing (Tag 32, it adds requests) or by the finished-goods warehouse (Tag 50, it ships).
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm67 : public TForm {
  KIV_CLASS(TForm67, TForm)
 public:
  explicit TForm67(TComponent* owner);
  static void Published(TPropBuilder<TForm67>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* stock_out = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
};

extern TForm67* Form67;
