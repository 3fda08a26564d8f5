// A line of a receipt order typed by hand: item picked from the inventory items list, quantity and
// price of one unit.
#pragma once

#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "platform/controls/Forms.h"

class TButton;
class TEdit;
class TGroupBox;
class TLabel;

class TForm40 : public TForm {
  KIV_CLASS(TForm40, TForm)
 public:
  explicit TForm40(TComponent* owner);
  static void Published(TPropBuilder<TForm40>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit2 = nullptr;  // item, filled by the picker
  TButton* Button5 = nullptr;
  TEdit* Edit3 = nullptr;    // quantity
  TLabel* Label5 = nullptr;  // unit of measure
  TEdit* Edit4 = nullptr;    // price
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;

  Integer ItemId = 0;
  Integer UnitId = 0;
  Integer LineId = 0;
  // The line as the order's line list showed it: one accepted, changed or deleted meanwhile is refused.
  TEditGuard Guard;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Edit3KeyPress(TObject* Sender, Char& Key);

  // What the inventory items picker hands the form for the item it chose.
  void TakePickedItem(const TPickedItem& item);
};

extern TForm40* Form40;

// The quantity and price boxes take digits, ",", "." and Backspace.
