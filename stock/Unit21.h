// The detailed report by products: per product, pieces, rejects, boxes and pay by mark and operation.
#pragma once

#include "stock/PeriodReport.h"

class TForm21 : public TPeriodReport {
  KIV_CLASS(TForm21, TPeriodReport)
 public:
  explicit TForm21(TComponent* owner);

 protected:
  const Char* QueryName() const override { return u"i_Report"; }
  int FormNumber() const override { return 21; }
};

TForm21* ReportForm21();
