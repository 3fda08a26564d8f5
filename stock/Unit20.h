// The detailed report by workers: per worker, pieces, rejects, pay and bonus by product and operation.
#pragma once

#include "stock/PeriodReport.h"

class TForm20 : public TPeriodReport {
  KIV_CLASS(TForm20, TPeriodReport)
 public:
  explicit TForm20(TComponent* owner);

 protected:
  const Char* QueryName() const override { return u"w_Report"; }
  int FormNumber() const override { return 20; }
};

TForm20* ReportForm20();
