// The dialog "Параметры поля значений": the summary function and the number format of one value field.
#pragma once

#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

class TfEditPivotField : public TForm {
  KIV_CLASS(TfEditPivotField, TForm)
 public:
  explicit TfEditPivotField(TComponent* owner);

  TPivotValueTypeEh GetSumFunction() const { return FSumFunction; }
  // Selects the function's entry; nothing is selected when the function is not listed.
  void SetSumFunction(TPivotValueTypeEh value);
  TPivotValueTypesEh GetVisibleAggregateFunction() const { return FVisibleAggregateFunction; }
  void SetVisibleAggregateFunction(TPivotValueTypesEh value);
  virtual void Localize();

  TLabel* lFieldName = nullptr;
  TLabel* fAggrFunc = nullptr;
  TListBox* ListBox1 = nullptr;
  TLabel* lDisplayFormat = nullptr;
  TDBComboBoxEh* cbDisplayFormat = nullptr;
  TButton* bOk = nullptr;
  TButton* bCancel = nullptr;

  // Takes the dialog's choice into the value field; false when it was cancelled.
  bool Accept(TPivotFieldValueInfoEh* info);

 private:
  TPivotValueTypeEh FSumFunction = svtSumEh;
  TPivotValueTypesEh FVisibleAggregateFunction;
};

// Shows the dialog for a value field, offering the visible functions; true when it was confirmed.
bool EditPivotValueFieldEh(TPivotFieldValueInfoEh* info, TPivotValueTypesEh visibleFunctions);
