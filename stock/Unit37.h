// Receipt orders: the raw-material and blanks warehouses' orders, coloured while a line waits for
// acceptance, from which an order is added, its header changed, it is deleted or its lines opened.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"

class TADOQuery;
class TButton;
class TColumnEh;
class TDBGridEh;
class TDataSource;
class TEdit;
class TFont;

class TForm37 : public TForm {
  KIV_CLASS(TForm37, TForm)
 public:
  explicit TForm37(TComponent* owner);
  static void Published(TPropBuilder<TForm37>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* cnt_order_in = nullptr;
  TButton* Button1 = nullptr;  // "Добавить"
  TButton* Button2 = nullptr;  // "Изменить"
  TButton* Button3 = nullptr;  // "Удалить"
  TButton* Button4 = nullptr;
  TEdit* Edit1 = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
  void DBGridEh1Columns5CellButtons0Click(TObject* Sender, bool& Handled);
  void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background,
                              TGridDrawState State);
  void DBGridEh1TitleClick(TObject* Sender, TColumnEh* Column);
};

extern TForm37* Form37;
