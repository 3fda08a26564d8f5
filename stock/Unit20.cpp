// Report form 20.
#include "stock/Unit20.h"

// Returns form 20, made once and found by name later.
TForm20::TForm20(TComponent* owner) : TPeriodReport(owner) {}

TForm20* ReportForm20() { return PeriodReportForm<TForm20>(u"Form20"); }
