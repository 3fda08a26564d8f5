// The period report forms' common part.
#include "stock/PeriodReport.h"

#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/ado/ADODB.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRDataTexts.h"
#include "reportlib/engine/controls/QRLabels.h"

TPeriodReport::TPeriodReport(TComponent* owner) : TForm(owner) {}

void TPeriodReport::Published(TPropBuilder<TPeriodReport>& p) {
  p.Method(u"FormCreate", &TPeriodReport::FormCreate);
}

void TPeriodReport::FormCreate(TObject*) {
  BindComponent(this, QueryName(), Query);
  BindComponent(this, u"RezavOze1", RezavOze1);
  BindComponent(this, u"QRLabel1", QRLabel1);
  if (DataModule6) Query->SetConnection(DataModule6->ADO_DB);
  TQRBand* detail = nullptr;
  BindComponent(this, u"QRBand5", detail);
  // An empty period prints its detail band once; a row of empty fields would read as made products.
  detail->BeforePrint = [this](TQRCustomBand*, bool& print) {
    if (Query->IsEmpty()) print = false;
  };
  AccountingFormSetUp(this, FormNumber());
}

void PrepareReportClasses() { InitializeReportControls(); }
