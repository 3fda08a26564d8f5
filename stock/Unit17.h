// The report by products: per product, the good pieces and their boxes by operation and colour.
#pragma once

#include "stock/PeriodReport.h"

class TForm17 : public TPeriodReport {
  KIV_CLASS(TForm17, TPeriodReport)
 public:
  explicit TForm17(TComponent* owner);

 protected:
  const Char* QueryName() const override { return u"t_Report"; }
  int FormNumber() const override { return 17; }
};

TForm17* ReportForm17();
