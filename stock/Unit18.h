// The summary reports: the shift records of a period, of all products or of one kind, previewed as one
// of five printed reports or written by product and operation into a new Excel workbook.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TADOQuery;
class TButton;
class TDataSet;
class TDateTimePicker;
class TPeriodReport;
class TRadioGroup;

class TForm18 : public TForm {
  KIV_CLASS(TForm18, TForm)
 public:
  explicit TForm18(TComponent* owner);
  static void Published(TPropBuilder<TForm18>& p);

  TRadioGroup* RadioGroup1 = nullptr;    // product kind
  TDateTimePicker* DTPicker1 = nullptr;  // first day, included
  TDateTimePicker* DTPicker2 = nullptr;  // day after the period
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TButton* Button5 = nullptr;
  TButton* Button6 = nullptr;  // "Excel (n из m)"
  TButton* Button7 = nullptr;
  TADOQuery* XLS_Rep = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Button6Click(TObject* Sender);
  void Button7Click(TObject* Sender);

  // Opens report's query for the period and kind shown and sets its title from the text before the
  // dates; the caller prepares, previews or exports it and closes the query.
  void FillReport(TPeriodReport* report, const String& title);

 private:
  void PreviewReport(TPeriodReport* report, const String& title);
};

extern TForm18* Form18;

// The product-kind filter: 0 every row, 1 finished products ("naimen=0"), 2 blanks ("naimen=1").
void ApplyKindFilter(TDataSet* data, Integer kind);
// The operation column of the workbook: the operation kind with the colour note of color.
String OperationWithColour(const String& vid, const Variant& color);
