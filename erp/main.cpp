// The program's entry: starts the libraries the forms stand on, then KIV.ERP.
#include "app/Startup.h"
#include "app/Unit6.h"
#include "erp/StartupForms.h"
#include "platform/ado/EarlyConnection.h"
#include "platform/dbctrls/DbCtrlsLibrary.h"
#include "platform/printing/PrintingLibrary.h"
#include "reportlib/engine/controls/QRDataTexts.h"
#include "reportlib/output/QRExportFilter.h"
#include "reportlib/output/filters/QRHTMLFilter.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "reportlib/output/filters/QRXLSXFilter.h"
#include "reportlib/qrx/QRXFilter.h"
#include "reportlib/qrx/QRXViewer.h"

int main(int argc, char** argv) {
  // The data module's connection is made while the libraries, the application and the first forms
  // start, rather than after them; the module takes it over when it is created.
  const std::unique_ptr<TEarlyConnection> connection = ConnectDataModuleAhead();
  // Data controls start the controls they build on; printing gives the rich edit its Print.
  InitializeDbCtrls();
  InitializePrinting();
  // Reports: their controls load from form resources, their expressions see the open forms, and the
  // preview saves through these filters.
  InitializeReportControls();
  QRExportFilterLibrary()->AddFilter(ExportFilterClass<TQRPDFDocumentFilter>());
  QRExportFilterLibrary()->AddFilter(ExportFilterClass<TQRXLSXDocumentFilter>());
  QRExportFilterLibrary()->AddFilter(ExportFilterClass<TQRGHTMLDocumentFilter>());
  QRExportFilterLibrary()->AddFilter(ExportFilterClass<TQRXDocumentFilter>());
  // A report previewed as an XML document is shown in its viewer.
  InitializeQRXViewer();
  return RunProgram(argc, argv, CreateAccountingForms);
}
