// Report form 16.
#include "stock/Unit16.h"

// Builds form 16 on the first request, then reuses it.
TForm16::TForm16(TComponent* owner) : TPeriodReport(owner) {}

TForm16* ReportForm16() { return PeriodReportForm<TForm16>(u"Form16"); }
