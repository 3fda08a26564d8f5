// Finished-goods receipt orders: the documents by which a production department hands its products to
// a finished-goods or blanks warehouse.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm51 : public TForm {
  KIV_CLASS(TForm51, TForm)
 public:
  explicit TForm51(TComponent* owner);
  static void Published(TPropBuilder<TForm51>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* stock_in = nullptr;
  TADOQuery* cnt_order_in = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
  void DBGridEh1Columns4CellButtons0Click(TObject* Sender, bool& Handled);
  void Button1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
};

extern TForm51* Form51;
