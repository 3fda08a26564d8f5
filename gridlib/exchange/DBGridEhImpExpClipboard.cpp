// The grid's clipboard: copy in every format at once, paste of the best format there, cut, and delete
// or clearing of the selection. On Linux the named formats travel under their MIME types; the texts
// that other programs read there (text/plain, text/csv) are UTF-8 and carry no zero terminator.
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "platform/controls/Dialogs.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// A zero id means not registered yet; RegisterFormats tests vcldbif alone as the mark for all
// four.
struct TFormats {
  TClipboardFormat vcldbif = 0, csv = 0, rtf = 0, xml = 0;
};

// The static is built on the first call, so there is one shared set of ids whatever order the
// program's static objects start in.
TFormats& Formats() {
  static TFormats formats;
  return formats;
}

// The ids are filled once; later calls return at the first test. Every public entry that needs an
// id calls this first, so none depends on InitDBGridEhImpExp having run.
void RegisterFormats() {
  TFormats& f = Formats();
  if (f.vcldbif != 0) return;
  f.vcldbif = RegisterClipboardFormat(u"VCLDBIF");
  f.csv = RegisterClipboardFormat(u"Csv");
  f.rtf = RegisterClipboardFormat(u"Rich Text Format");
  f.xml = RegisterClipboardFormat(u"XML Spreadsheet");
}

template <class T>
std::unique_ptr<TDBGridEhExport> Make() {
  return std::make_unique<T>();
}

template <class T>
std::unique_ptr<TDBGridEhImport> MakeImport() {
  return std::make_unique<T>();
}

// The encoding has to be set before the export starts, and Make has no place for it, so the
// clipboard's CSV gets its own factory.
std::unique_ptr<TDBGridEhExport> MakeUtf8CSV() {
  auto csv = std::make_unique<TDBGridEhExportAsCSV>();
  csv->SetEncoding(teUtf8Eh);
  return csv;
}

bool ClipEditing(TDataSet* ds) { return ds->GetState() == dsEdit || ds->GetState() == dsInsert; }

// Clears the fields behind each column of the current record; read-only columns keep their values.
void ClearCells(TCustomDBGridEh* grid, TColumnsEhList* columns) {
  TDataSet* ds = grid->GetDataSource()->GetDataSet();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* column = columns->GetColumn(i);
    // The same test decides what a paste may write, so cut and delete clear just the columns that
    // a paste could fill.
    if (!ColumnTakesPastedValuesEh(column)) continue;
    TFieldsArrEh fields;
    TDBLookupDataEh* lookup = column->GetLookupParams();
    // A lookup column shows text from another dataset. What the record itself holds are the key
    // fields, so those are cleared.
    if (lookup && lookup->GetLookupActive())
      GetFieldsArrByNamesEh(ds, nullptr, lookup->GetKeyFieldNames(), fields);
    else if (column->GetField())
      fields.push_back(column->GetField());
    for (TField* field : fields) {
      if (!field->GetDataSet()->CanModify()) continue;
      // Edit runs for the first field that needs it; the other fields of the record find the
      // dataset already in edit. Nothing is posted here: the caller's Next or final Post does
      // that.
      if (!ClipEditing(field->GetDataSet())) field->GetDataSet()->Edit();
      // The state is tested again because Edit may return without having entered edit mode.
      if (ClipEditing(field->GetDataSet())) field->Clear();
    }
  }
}

bool ConfirmDelete(TCustomDBGridEh* grid, TDBGridEhSelectionType kind) {
  // Clearing whole columns asks nothing.
  if (kind == gstColumns) return true;
  return grid->ConfirmDeleteSelection(kind);
}

// A delete that fails part-way says how many records went before it stopped.
[[noreturn]] void DeleteStopped(Integer done, const Exception& error) {
  throw Exception(Format(u"Удаление прервано: удалено записей %d. %s", {done, error.Message()}));
}

}  // namespace

TClipboardFormat VCLDBIFClipboardFormat() {
  RegisterFormats();
  return Formats().vcldbif;
}
TClipboardFormat CsvClipboardFormat() {
  RegisterFormats();
  return Formats().csv;
}
TClipboardFormat RTFClipboardFormat() {
  RegisterFormats();
  return Formats().rtf;
}
TClipboardFormat XMLSpreadsheetClipboardFormat() {
  RegisterFormats();
  return Formats().xml;
}

void CopyGridToClipboard(TCustomDBGridEh* grid, bool forWholeGrid) {
  RegisterFormats();
  TDataSet* ds = grid->GetDataSource() ? grid->GetDataSource()->GetDataSet() : nullptr;
  TClipboard* clipboard = Clipboard();
  // Open comes before DisableControls: if the clipboard can't be opened, the exception leaves with
  // the controls still enabled and nothing to undo. It stays open over the whole loop, so the
  // formats are put there as one set.
  clipboard->Open();
  if (ds) ds->DisableControls();
  auto close = MakeScopeExit([&] {
    clipboard->Close();
    if (ds) ds->EnableControls();
  });
  // Clearing happens once, before the loop. Inside the loop it would throw away the formats
  // already put there.
  clipboard->Clear();
  struct TStep {
    TDBGridEhExportClass make;
    // Bytes of terminator to append: one for CF_TEXT, two for CF_UNICODETEXT, whose characters are
    // two bytes wide, and none for formats that carry no terminator.
    size_t zeros;
    TClipboardFormat format;
  };
  const TFormats& f = Formats();
  const TStep steps[] = {
      {Make<TDBGridEhExportAsText>, 1, CF_TEXT},
      {Make<TDBGridEhExportAsUnicodeText>, 2, CF_UNICODETEXT},
      {MakeUtf8CSV, 0, f.csv},
      {Make<TDBGridEhExportAsRTF>, 0, f.rtf},
      {Make<TDBGridEhExportAsVCLDBIF>, 0, f.vcldbif},
      {Make<TDBGridEhExportAsXMLSpreadsheet>, 0, f.xml},
  };
  TMemoryStream stream;
  const Byte zeros[2] = {0, 0};
  for (const TStep& step : steps) {
    // Each format is a separate walk over the grid by a fresh exporter, so one copy reads the
    // selection six times.
    ExportGridToStream(step.make, grid, &stream, forWholeGrid);
    stream.WriteBuffer(zeros, static_cast<Integer>(step.zeros));
    PutStreamOnClipboard(step.format, &stream);
    // The stream is shared by the steps. Without this, each format would start with the bytes of
    // the one before.
    stream.Clear();
  }
}

// The whole stream is taken from its first byte, whatever its position. The bytes are copied into
// a block of their own, so the caller may clear or reuse the stream at once.
void PutStreamOnClipboard(TClipboardFormat format, TMemoryStream* stream) {
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  auto close = MakeScopeExit([clipboard] { clipboard->Close(); });
  const auto* data = static_cast<const Byte*>(stream->GetMemory());
  clipboard->SetAsHandle(format, TBytes(data, data + stream->GetSize()));
}

// Writes at the stream's current position and leaves it after the data, so a reader must rewind
// first. No data under the format leaves the stream as it was.
void GetClipboardToStream(TClipboardFormat format, TStream* stream) {
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  auto close = MakeScopeExit([clipboard] { clipboard->Close(); });
  const TBytes bytes = clipboard->GetAsHandle(format);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void CutGridToClipboard(TCustomDBGridEh* grid, bool forWholeGrid) {
  // The copy comes first: if it throws, nothing is deleted. If the user then declines the delete,
  // the copy stays on the clipboard.
  CopyGridToClipboard(grid, forWholeGrid);
  DeleteGridSelection(grid, forWholeGrid);
}

void PasteGridFromClipboard(TCustomDBGridEh* grid, bool forWholeGrid) {
  RegisterFormats();
  TClipboard* clipboard = Clipboard();
  // Order is preference. The grid's own format comes first, and Unicode text goes before CF_TEXT,
  // which is read as CP1251 and can't hold every character.
  const std::pair<TClipboardFormat, TDBGridEhImportClass> readers[] = {
      {Formats().vcldbif, MakeImport<TDBGridEhImportAsVCLDBIF>},
      {CF_UNICODETEXT, MakeImport<TDBGridEhImportAsUnicodeText>},
      {CF_TEXT, MakeImport<TDBGridEhImportAsText>},
  };
  for (const auto& [format, importClass] : readers) {
    if (!clipboard->HasFormat(format)) continue;
    TMemoryStream stream;
    // The clipboard is closed again before the import starts, so an error question shown during
    // the import doesn't keep it open.
    GetClipboardToStream(format, &stream);
    // The text imports read from the position to the end; without the rewind they would find
    // nothing.
    stream.SetPosition(0);
    ImportGridFromStream(importClass, grid, &stream, forWholeGrid);
    // The first format present is the only one tried. An import that fails does not fall back to
    // the next.
    return;
  }
}

void DeleteGridSelection(TCustomDBGridEh* grid, bool forWholeGrid) {
  TDBGridEhSelection* selection = grid->GetSelection();
  const TDBGridEhSelectionType kind = forWholeGrid ? gstAll : selection->GetSelectionType();
  TDataSet* ds = grid->GetDataSource() ? grid->GetDataSource()->GetDataSet() : nullptr;
  if (kind == gstNon || !ds) return;
  // The question comes before the bookmark and DisableControls, so a refusal leaves the grid
  // untouched.
  if (!ConfirmDelete(grid, kind)) return;
  grid->SaveBookmark();
  ds->DisableControls();
  auto enable = MakeScopeExit([ds] { ds->EnableControls(); });
  // Counts deleted records only. Clearing cells leaves it at zero, so an error there is passed on
  // unchanged.
  Integer done = 0;
  try {
    switch (kind) {
      case gstRecordBookmarks: {
        TBookmarkListEh* rows = selection->GetRows();
        // Going backwards keeps the indexes still to be visited valid even if a deleted row drops
        // out of the list.
        for (Integer i = rows->GetCount() - 1; i >= 0; --i) {
          ds->SetBookmark(rows->GetItem(i));
          ds->Delete();
          ++done;
        }
        grid->ClearSelectionAndRepaint();
        break;
      }
      case gstRectangle: {
        TColumnsEhList columns;
        TDBGridColumnsEh* all = grid->GetColumns();
        // The bounds are clamped to real columns: with five columns, a rectangle from 2 to 9 gives
        // 2, 3 and 4. Hidden columns inside it are left out and keep their values.
        for (Integer i = std::max(0, selection->GetRect()->GetLeftCol());
             i <= selection->GetRect()->GetRightCol() && i < all->GetCount(); ++i)
          if (all->GetAxisBar(i)->GetVisible()) columns.Add(all->GetAxisBar(i));
        const TBookmark bottom = selection->GetRect()->GetBottomRow();
        ds->SetBookmark(selection->GetRect()->GetTopRow());
        while (!ds->Eof()) {
          ClearCells(grid, &columns);
          // Compared after the clearing, so the bottom row is included and a rectangle of one row
          // is cleared once.
          if (ds->CompareBookmarks(ds->GetBookmark(), bottom) == 0) break;
          ds->Next();
        }
        // Next posts each record it leaves, but the break skips Next on the bottom row, which is
        // posted here.
        if (ClipEditing(ds)) ds->Post();
        grid->RestoreBookmark();
        break;
      }
      case gstColumns:
        for (ds->First(); !ds->Eof(); ds->Next()) ClearCells(grid, selection->GetColumns());
        if (ClipEditing(ds)) ds->Post();
        grid->RestoreBookmark();
        break;
      case gstAll:
        ds->First();
        // There is no Next: Delete itself moves the dataset to another record. The IsEmpty test
        // ends the loop once none is left.
        while (!ds->Eof() && !ds->IsEmpty()) {
          ds->Delete();
          ++done;
        }
        break;
      default:
        break;
    }
  } catch (const EAbort&) {
    // EAbort is a silent stop, so it must not be turned into an error message with a count.
    throw;
  } catch (const Exception& error) {
    // With nothing deleted there is no count to report, and the rethrow keeps the original
    // exception type.
    if (done == 0) throw;
    DeleteStopped(done, error);
  }
}

// The grid calls copy, cut, paste and delete through these hooks. Of the formats a paste can read,
// just the grid's own one is passed along as PasteFormat.
void InitDBGridEhImpExp() {
  RegisterFormats();
  TDBGridEhClipboardHooks hooks;
  hooks.Copy = CopyGridToClipboard;
  hooks.Cut = CutGridToClipboard;
  hooks.Paste = PasteGridFromClipboard;
  hooks.Delete = DeleteGridSelection;
  hooks.PasteFormat = VCLDBIFClipboardFormat();
  SetDBGridEhClipboardHooks(hooks);
}
