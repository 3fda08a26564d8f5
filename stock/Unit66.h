// The price (Tag 0) or quantity (Tag 1) of the current line of a purchase request.
#pragma once

#include "platform/controls/Forms.h"

class TButton;
class TEdit;
class TGroupBox;
class TLabel;

class TForm66 : public TForm {
  KIV_CLASS(TForm66, TForm)
 public:
  explicit TForm66(TComponent* owner);
  static void Published(TPropBuilder<TForm66>& p);

  TGroupBox* GroupBox1 = nullptr;
  TLabel* Label7 = nullptr;  // "Цена:" or "Кол-во:"
  TEdit* Edit1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Edit1KeyPress(TObject* Sender, Char& Key);
};

extern TForm66* Form66;
