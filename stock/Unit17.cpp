// Report form 17.
#include "stock/Unit17.h"

// Looks form 17 up by name, creating it when absent.
TForm17::TForm17(TComponent* owner) : TPeriodReport(owner) {}

TForm17* ReportForm17() { return PeriodReportForm<TForm17>(u"Form17"); }
