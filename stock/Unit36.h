// The raw-material and blanks warehouse: the stock rows of those warehouses with their free balance,
// and the doors to receipts, moves and issues.
#pragma once

#include "platform/controls/Forms.h"

class TButton;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm36 : public TForm {
  KIV_CLASS(TForm36, TForm)
 public:
  explicit TForm36(TComponent* owner);
  static void Published(TPropBuilder<TForm36>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TButton* Button1 = nullptr;  // "Приход"
  TButton* Button2 = nullptr;  // "Перемещение"
  TButton* Button3 = nullptr;  // "Расход"
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
};

extern TForm36* Form36;
