// The lines of one receipt order under its header: lines typed by hand or taken over from purchase
// requests, deleted while not accepted, and accepted into stock one by one with a double click.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/rtl/Types.h"

class TADOQuery;
class TButton;
class TColumnEh;
class TDBEdit;
class TDBGridEh;
class TDataSource;
class TEdit;
class TFont;
class TGroupBox;

class TForm38 : public TForm {
  KIV_CLASS(TForm38, TForm)
 public:
  explicit TForm38(TComponent* owner);
  static void Published(TPropBuilder<TForm38>& p);

  TGroupBox* GroupBox1 = nullptr;
  TDBEdit* DBEdit1 = nullptr;  // number
  TDBEdit* DBEdit2 = nullptr;  // date
  TDBEdit* DBEdit3 = nullptr;  // accompanying document
  TDBEdit* DBEdit4 = nullptr;  // counterparty
  TDBEdit* DBEdit5 = nullptr;  // warehouse
  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;  // spec_in
  TDataSource* DataSource2 = nullptr;  // the receipt-order list
  TADOQuery* spec_in = nullptr;
  TButton* Button6 = nullptr;  // "Заявка"
  TButton* Button1 = nullptr;  // "Добавить"
  TButton* Button2 = nullptr;  // "Изменить", hidden
  TButton* Button3 = nullptr;  // "Удалить"
  TButton* Button4 = nullptr;  // "Выход"
  TButton* Button5 = nullptr;  // "Принять все", hidden
  TEdit* Edit1 = nullptr;

  // The order whose lines are shown; set by the receipt-order list.
  Integer OrderId = 0;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void Button6Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
  void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background,
                              TGridDrawState State);
};

extern TForm38* Form38;
