// The header of a purchase request: executor, supplier and delivery date, for a new request (Tag 1) or
// the list's current one.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TButton;
class TDateTimePicker;
class TEdit;
class TGroupBox;

class TForm61 : public TForm {
  KIV_CLASS(TForm61, TForm)
 public:
  explicit TForm61(TComponent* owner);
  static void Published(TPropBuilder<TForm61>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit2 = nullptr;  // executor, filled by the picker
  TEdit* Edit1 = nullptr;  // supplier, filled by the picker
  TButton* Button5 = nullptr;
  TButton* Button3 = nullptr;
  TDateTimePicker* DateTimePicker1 = nullptr;  // delivery date
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;

  // The chosen executor and supplier; 0 while none is chosen. Kept between showings.
  Integer PersonId = 0;
  Integer ContractorId = 0;
  // The request as the list showed it: a save over another user's change or delete is refused.
  TEditGuard Guard;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button5Click(TObject* Sender);
};

extern TForm61* Form61;
