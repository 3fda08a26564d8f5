// The inventory item editor: name, unit, kind, type, dimensions, material and paint use of one item.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDataSource;
class TEdit;
class TGroupBox;

class TForm7 : public TForm {
  KIV_CLASS(TForm7, TForm)
 public:
  explicit TForm7(TComponent* owner);
  static void Published(TPropBuilder<TForm7>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit1 = nullptr;  // name
  TEdit* Edit2 = nullptr;  // material use
  TEdit* Edit3 = nullptr;  // length
  TEdit* Edit4 = nullptr;  // thickness
  TEdit* Edit5 = nullptr;  // paint use
  TEdit* Edit6 = nullptr;  // mass
  TDBLookupComboBox* cb_msm = nullptr;
  TDBLookupComboBox* combo_nomenclature = nullptr;
  TDBLookupComboBox* cb_operation_state = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TADOQuery* nomenclature = nullptr;
  TADOQuery* operation_state = nullptr;
  TADOQuery* msm = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Edit2KeyPress(TObject* Sender, Char& Key);
  void FormMouseWheelDown(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
  void FormMouseWheelUp(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);

  // Opens and closes the three lookup lists around a showing.
  void OpenLookups();
  void CloseLookups();

  // The boxes' sizes and the guard against overwriting another user's change of the row.
  TEditGuard Guard;
};

extern TForm7* Form7;
