// Report form 25.
#include "stock/Unit25.h"

// Supplies form 25, created when first asked for, then kept.
TForm25::TForm25(TComponent* owner) : TPeriodReport(owner) {}

TForm25* ReportForm25() { return PeriodReportForm<TForm25>(u"Form25"); }
