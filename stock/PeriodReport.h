// What the five period report forms share: the query of the shift records of a period, the banded
// report over it and its title label; each form's resource holds its own query, bands and sums.
#pragma once

#include "platform/controls/Forms.h"

class TADOQuery;
class TQRLabel;
class TRezavOze;

class TPeriodReport : public TForm {
  KIV_CLASS(TPeriodReport, TForm)
 public:
  explicit TPeriodReport(TComponent* owner);
  static void Published(TPropBuilder<TPeriodReport>& p);

  TADOQuery* Query = nullptr;  // parameters data1 and data2
  TRezavOze* RezavOze1 = nullptr;
  TQRLabel* QRLabel1 = nullptr;  // the title, set by the caller

  void FormCreate(TObject* Sender);

 protected:
  // The resource's query of this form.
  virtual const Char* QueryName() const = 0;
  virtual int FormNumber() const = 0;
};

// Registers the report classes the form resources name.
void PrepareReportClasses();

// The report form called name, created hidden and owned by the application on the first call.
template <class F>
F* PeriodReportForm(const Char* name) {
  auto* form = dynamic_cast<F*>(Application->FindComponent(name));
  if (!form) {
    PrepareReportClasses();
    Application->CreateForm(form);
  }
  return form;
}
