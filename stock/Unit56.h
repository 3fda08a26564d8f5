// The master's receipt order: the layout of a receipt order's lines under its header, bound to the
// receipt-order list. Created at start-up; nothing opens it, and its buttons but "Выход" do nothing.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TDBGridEh;
class TDataSource;

class TForm56 : public TForm {
  KIV_CLASS(TForm56, TForm)
 public:
  explicit TForm56(TComponent* owner);
  static void Published(TPropBuilder<TForm56>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;  // spec_in
  TDataSource* DataSource2 = nullptr;  // the receipt-order list
  TADOQuery* spec_in = nullptr;

  void FormCreate(TObject* Sender);
};

extern TForm56* Form56;
