// The report by workers: per worker and product, the good pieces and their pay by operation.
#pragma once

#include "stock/PeriodReport.h"

class TForm16 : public TPeriodReport {
  KIV_CLASS(TForm16, TPeriodReport)
 public:
  explicit TForm16(TComponent* owner);

 protected:
  const Char* QueryName() const override { return u"t_Report"; }
  int FormNumber() const override { return 16; }
};

TForm16* ReportForm16();
