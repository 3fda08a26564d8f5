// The nomenclature kinds list: each kind with its department, and from a kind's row the list of its
// inventory items.
#pragma once

#include "platform/controls/Forms.h"

class TButton;
class TColumnEh;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm28 : public TForm {
  KIV_CLASS(TForm28, TForm)
 public:
  explicit TForm28(TComponent* owner);
  static void Published(TPropBuilder<TForm28>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TButton* Button5 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Edit1Change(TObject* Sender);
  void Edit1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void DBGridEh1TitleClick(TObject* Sender, TColumnEh* Column);
  void DBGridEh1Columns2CellButtons0Click(TObject* Sender, bool& Handled);
};

extern TForm28* Form28;
