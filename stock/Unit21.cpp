// Report form 21.
#include "stock/Unit21.h"

// Gives callers form 21, creating it only on first use.
TForm21::TForm21(TComponent* owner) : TPeriodReport(owner) {}

TForm21* ReportForm21() { return PeriodReportForm<TForm21>(u"Form21"); }
