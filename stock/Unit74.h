// The movement log: every change of a stock row's quantity as the database records it, as arrival
// or departure, for all warehouses or one.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"

class TADOQuery;
class TButton;
class TCheckBox;
class TColumnEh;
class TDBGridEh;
class TDBLookupComboBox;
class TDataSource;
class TEdit;
class TFont;

class TForm74 : public TForm {
  KIV_CLASS(TForm74, TForm)
 public:
  explicit TForm74(TComponent* owner);
  static void Published(TPropBuilder<TForm74>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;  // stock
  TDataSource* DataSource2 = nullptr;  // stocks
  TADOQuery* stock = nullptr;
  TADOQuery* stocks = nullptr;
  TCheckBox* CheckBox1 = nullptr;  // "Все"
  TDBLookupComboBox* cb_stock = nullptr;
  TEdit* Edit1 = nullptr;
  TButton* Button1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void CheckBox1Click(TObject* Sender);
  void cb_stockCloseUp(TObject* Sender);
  void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background,
                              TGridDrawState State);
};

extern TForm74* Form74;
