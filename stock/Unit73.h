// The move form: a quantity of the current stock row of a warehouse screen goes to another
// warehouse, onto its row of the same item and colour.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDBText;
class TDataSource;
class TEdit;
class TGroupBox;

class TForm73 : public TForm {
  KIV_CLASS(TForm73, TForm)
 public:
  explicit TForm73(TComponent* owner);
  static void Published(TPropBuilder<TForm73>& p);

  TGroupBox* GroupBox1 = nullptr;  // caption: the item
  TDBText* DBText1 = nullptr;      // source warehouse
  TDBText* DBText2 = nullptr;      // source free balance
  TDBLookupComboBox* cb_stock = nullptr;
  TDBText* DBText3 = nullptr;  // target free balance
  TEdit* Edit1 = nullptr;      // quantity
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TDataSource* DataSource1 = nullptr;  // Stock
  TDataSource* DataSource2 = nullptr;  // balance
  TADOQuery* Stock = nullptr;
  TADOQuery* balance = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void cb_stockCloseUp(TObject* Sender);
  void Edit1KeyPress(TObject* Sender, Char& Key);

  // The opener's data source, whose current row is the stock row moved.
  TDataSource* SourceData = nullptr;
};

extern TForm73* Form73;

// Shows the move form for the current row of source (the opener's stock list, form number tag), the
// target warehouses limited by departmentFilter; the source list is reopened on the same record after
// a move.
void OpenMoveForm(int tag, TDataSource* source, const String& departmentFilter);
