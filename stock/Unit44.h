// A new line of a request to production: product, quantity, colour and price, with the product's cost
// price shown and stored beside the price.
#pragma once

#include "app/ListScreen.h"
#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDBText;
class TDataSource;
class TEdit;
class TGroupBox;
class TLabel;

class TForm44 : public TForm {
  KIV_CLASS(TForm44, TForm)
 public:
  explicit TForm44(TComponent* owner);
  static void Published(TPropBuilder<TForm44>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit2 = nullptr;  // product, filled by the picker
  TButton* Button5 = nullptr;
  TDBText* DBText1 = nullptr;  // cost price with VAT
  TEdit* Edit3 = nullptr;      // quantity
  TLabel* Label2 = nullptr;    // unit of measure
  TDBLookupComboBox* LCB_ral = nullptr;
  TEdit* Edit1 = nullptr;  // price
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TDataSource* DataSource2 = nullptr;
  TADOQuery* ral = nullptr;
  TADOQuery* cost_price = nullptr;
  TADOQuery* cnt_ii = nullptr;

  // Written by the inventory items picker: the product, the blank of its process and whether it is
  // painted (then it needs a colour).
  Integer ItemId = 0;
  Integer GdsId = 0;
  Integer RalRequired = 0;
  // The colour chosen in the box when "Записать" was pressed.
  Integer RalId = 0;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Edit2Click(TObject* Sender);
  void Edit1KeyPress(TObject* Sender, Char& Key);
  void Edit3KeyPress(TObject* Sender, Char& Key);

  // What the inventory items picker hands the form for the product it chose.
  void TakePickedItem(const TPickedItem& item);

 private:
  // Shows the inventory items list as the picker of a product that has a technological process.
  void PickProduct();
};

extern TForm44* Form44;

// The number boxes of the line take digits, Backspace and ","; "." becomes ",", anything else is
// dropped.
