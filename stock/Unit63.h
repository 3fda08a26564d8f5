// A new line of a purchase request: a bought item picked from the inventory items, its quantity and
// the price of one unit.
#pragma once

#include "app/WriteRunner.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

class TADOConnection;
class TADOQuery;
class TButton;
class TEdit;
class TGroupBox;
class TLabel;

class TForm63 : public TForm {
  KIV_CLASS(TForm63, TForm)
 public:
  explicit TForm63(TComponent* owner);
  static void Published(TPropBuilder<TForm63>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit2 = nullptr;  // the item, filled by the picker
  TButton* Button5 = nullptr;
  TEdit* Edit3 = nullptr;    // quantity
  TLabel* Label2 = nullptr;  // unit of measure
  TEdit* Edit1 = nullptr;    // price
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TADOQuery* cnt_ii = nullptr;

  // The chosen item, written by the inventory items picker; kept between showings.
  Integer ItemId = 0;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Edit3KeyPress(TObject* Sender, Char& Key);
};

extern TForm63* Form63;

// The add of a line of item at quantity and price to purchase request doc, on db: the request locked
// before the item its line names. Refused when the request has a line of the item already, is gone or
// no longer drawn up, or the item is gone.
TWrite AddPurchaseLineWrite(TADOConnection* db, Integer doc, Integer item, const Variant& quantity,
                            const Variant& price);
