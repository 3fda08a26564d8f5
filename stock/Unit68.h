// The header form of a new shipment request: employee, customer and shipment date.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TButton;
class TDateTimePicker;
class TEdit;

class TForm68 : public TForm {
  KIV_CLASS(TForm68, TForm)
 public:
  explicit TForm68(TComponent* owner);
  static void Published(TPropBuilder<TForm68>& p);

  TEdit* Edit1 = nullptr;  // customer
  TEdit* Edit2 = nullptr;  // employee
  TEdit* Edit3 = nullptr;  // warehouse, chosen per line instead
  TButton* Button3 = nullptr;
  TButton* Button5 = nullptr;
  TDateTimePicker* DateT = nullptr;
  TButton* Button1 = nullptr;

  // Written by the pickers; 0 means none chosen.
  Integer PersonId = 0;
  Integer ContractorId = 0;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button5Click(TObject* Sender);
};

extern TForm68* Form68;

// Writes a new shipment request of person for contractor with its shipment date; answers its number, or
// 0 when either was deleted by another user meanwhile (the user is told, nothing is written).
Integer NewShipmentRequest(Integer personId, Integer contractorId, TDateTime dateOut);
