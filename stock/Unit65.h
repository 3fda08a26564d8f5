// The purchase-request lines in purchase, several of which are taken over into the current receipt
// order at once.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm65 : public TForm {
  KIV_CLASS(TForm65, TForm)
 public:
  explicit TForm65(TComponent* owner);
  static void Published(TPropBuilder<TForm65>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* purchase_spec = nullptr;
  TButton* Button2 = nullptr;  // "Выбрать"
  TButton* Button1 = nullptr;  // "Выход"
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void Button2Click(TObject* Sender);
};

extern TForm65* Form65;
