// The finished-goods and blanks warehouses: their stock with the cost price and its parts, and the way
// to their receipts, moves and shipment requests.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm50 : public TForm {
  KIV_CLASS(TForm50, TForm)
 public:
  explicit TForm50(TComponent* owner);
  static void Published(TPropBuilder<TForm50>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* stock = nullptr;
  TButton* Button1 = nullptr;  // "Приход"
  TButton* Button2 = nullptr;  // "Перемещение"
  TButton* Button3 = nullptr;  // "Отгрузка"
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
};

extern TForm50* Form50;
