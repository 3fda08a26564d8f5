// The program's start: style file, visual style, forms, message loop.
#include "app/Startup.h"

#include <cstdio>
#include <memory>

#include "gridlib/base/DropDownFormEh.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/base/ZipFileProviderEh.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "gridlib/exchange/DBGridEhToolCtrls.h"
#include "gridlib/finddlg/DBGridEhFindDlgs.h"
#include "gridlib/lookups/DBLookupGridsEh.h"
#include "gridlib/pickers/CalculatorEh.h"
#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "gridlib/pickers/MemoEditFormsEh.h"
#include "gridlib/pickers/RichEditFormsEh.h"
#include "gridlib/picturedlg/PictureEditFormsEh.h"
#include "platform/ado/Odbc.h"
#include "platform/classes/SpecialFolders.h"
#include "platform/classes/StringList.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/Utf.h"

namespace {
const Char* const kNativeStyle = u"Windows";
}  // namespace

// The grid library's drop-downs, dialogs, lookup lists and zip provider, registered before any form
// names them; the data grids' shared style and default handler, made before any grid, and their
// clipboard in every format.
void InitializeGridLibrary() {
  InitializeToolCtrlsEh();
  InitializeDropDownFormsEh();
  InitializeDateTimeCalendarPickersEh();
  InitializeCalculatorEh();
  InitializeMemoEditFormsEh();
  InitializeRichEditFormsEh();
  InitializeZipFileProviderEh();
  InitializeDBGridEhFindDlgs();
  InitializePictureEditFormsEh();
  InitializeLookupGridsEh();
  InitDBGridEhUnit();
  InitDBGridEhImpExp();
  InitDBGridEhToolCtrls();
}

String StyleFilePath() { return GetSpecialFolderPath(CSIDL_APPDATA) + u"/t_style.txt"; }

String ReadStyleName() {
  const String path = StyleFilePath();
  std::FILE* probe = std::fopen(StringToUtf8(path).c_str(), "rb");
  if (!probe) {
    WriteStyleFile(kNativeStyle);
    return kNativeStyle;
  }
  std::fclose(probe);
  TStringList lines;
  lines.LoadFromFile(path, TEncoding::ANSI());
  if (lines.GetCount() > 0 && !lines[0].empty()) return lines[0];
  // The empty first line stays; the file grows by one line per start until a style is picked.
  lines.Add(kNativeStyle);
  lines.SaveToFile(path, TEncoding::ANSI());
  return kNativeStyle;
}

void WriteStyleFile(const String& name) {
  TStringList lines;
  lines.Add(name);
  lines.SaveToFile(StyleFilePath(), TEncoding::ANSI());
}

namespace {

// The program's errors, whatever ends in them (a refusal escaping an event, a start-up that cannot go
// on), are told under "Ошибка" as its other error boxes are, not under the program file's name.
// A driver's or server's own words never stand on the box's face: they wait behind "Подробности".
void ShowError(TObject*, Exception* e) {
  String text = e->Message();
  if (!text.empty() && text.back() > u'.') text += u'.';
  String details;
  if (const auto* driver = dynamic_cast<const EADOError*>(e); driver && driver->ServerText() != e->Message())
    details = driver->ServerText();
  ShowMessageBox(text, u"Ошибка", MB_OK | MB_ICONSTOP, details);
}

}  // namespace

int RunProgram(int argc, char** argv, void (*createForms)()) {
  SetCommandLine(argc, argv);
  try {
    Application->Initialize();
    Application->OnException = TExceptionEvent(&ShowError);
    InitializeGridLibrary();
    Application->SetMainFormOnTaskBar(true);
    TStyleManager::TrySetStyle(ReadStyleName(), true);
    createForms();
    Application->Run();
  } catch (Exception& e) {
    ShowError(nullptr, &e);
  } catch (...) {
    Exception empty(u"");
    ShowError(nullptr, &empty);
  }
  // The grids' shared style and default handler go at exit; grids still on forms fall back to their own.
  try {
    DoneDBGridEhUnit();
  } catch (Exception& e) {
    ShowError(nullptr, &e);
  }
  return 0;
}
