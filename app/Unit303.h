// The smaller inventory items picker over a query of its own: the process editor's choice of the source
// material for a process made from a product's own process list.
#pragma once

#include <map>

#include "app/ListScreen.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"

class TADOQuery;
class TButton;
class TColumnEh;
class TDBGridEh;
class TDataSource;
class TEdit;
class TFont;

class TForm303 : public TForm {
  KIV_CLASS(TForm303, TForm)
 public:
  explicit TForm303(TComponent* owner);
  static void Published(TPropBuilder<TForm303>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button8 = nullptr;
  TEdit* Edit1 = nullptr;
  TADOQuery* inventory_items = nullptr;

  // The pick of an item for the screen of Tag 3.
  std::map<int, TItemPickHandler> Pickers;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button2Click(TObject* Sender);
  void Edit1Change(TObject* Sender);
  void Edit1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void DBGridEh1TitleClick(TObject* Sender, TColumnEh* Column);
  void DBGridEh1GetCellParams(TObject* Sender, TColumnEh* Column, TFont* AFont, TColor& Background,
                              TGridDrawState State);
};

extern TForm303* Form303;
