// The detailed report by requests to production: per request and product, pieces, rejects and pay.
#pragma once

#include "stock/PeriodReport.h"

class TForm25 : public TPeriodReport {
  KIV_CLASS(TForm25, TPeriodReport)
 public:
  explicit TForm25(TComponent* owner);

 protected:
  const Char* QueryName() const override { return u"i_Report"; }
  int FormNumber() const override { return 25; }
};

TForm25* ReportForm25();
