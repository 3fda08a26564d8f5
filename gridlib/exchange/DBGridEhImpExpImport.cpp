// The import walk into a grid's selection (updating records, then appending where the grid allows it)
// and the tab-separated text imports.
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialogs.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

bool Editing(TDataSet* ds) { return ds->GetState() == dsEdit || ds->GetState() == dsInsert; }

}  // namespace

// No raises EAbort through Abort, which ends the whole import without a further message. All
// silences later errors until ImportFromStream resets the flag. Any other answer skips this one
// error, and the import goes on with the next cell.
void TDBGridEhImport::AskIgnoreError(const Exception& error) {
  if (ignoreAll_) return;
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  const Integer answer = MessageDlg(
      texts->GetErrorDuringInsertValue() + u"\n" + error.Message() + u"\n\n" + texts->GetIgnoreError(),
      mtError, TMsgDlgButtons{mbYes, mbNo, mbAll});
  if (answer == mrNo) Abort();
  if (answer == mrAll) ignoreAll_ = true;
}

void TDBGridEhImport::ReadRecord(TColumnsEhList* columns) {
  for (Integer i = 0; i < columns->GetCount(); ++i) ReadCell(columns->GetColumn(i));
}

// Posts even a record that no cell has changed, unlike LeaveRecord. Nothing happens outside edit
// or insert, so a repeated call neither posts nor counts twice.
void TDBGridEhImport::PostRecord(TDataSet* ds) {
  if (!Editing(ds)) return;
  ds->Post();
  ++recordsWritten_;
}

void TDBGridEhImport::LeaveRecord(TDataSet* ds) {
  if (!Editing(ds)) return;
  // As a move would: a changed record is posted, an unchanged one cancelled.
  const bool changed = ds->GetModified();
  ds->CheckBrowseMode();
  // Counted after the post, so a record refused by the dataset is not reported as written.
  if (changed) ++recordsWritten_;
}

// counter is the number of records handled before the call. It decides whether an earlier record
// may still need posting, and whether the last new one is posted at the end.
void TDBGridEhImport::InsertLoop(Integer counter, bool appendMode) {
  TDataSet* ds = dbGridEh_->GetDataSource()->GetDataSet();
  while (!eos_) {
    if (counter > 0) PostRecord(ds);
    if (appendMode)
      ds->Append();
    else
      ds->Insert();
    ReadRecord(impCols_);
    // While data remains, the new record is left and the cursor moves on, so the next Insert does
    // not land in front of it. After the last line the record stays open for the test below the
    // loop.
    if (!appendMode && !eos_) LeaveRecord(ds);
    if (!appendMode && !eos_) ds->Next();
    ++counter;
  }
  // A single record entered from counter 0 ends with counter 1 and is not posted here, so a
  // one-line paste leaves the new record open. Two lines give 2, and the last one is posted.
  if (counter > 1) PostRecord(ds);
}

void TDBGridEhImport::ImportFromStream(TStream* stream, bool isImportAll) {
  stream_ = stream;
  eos_ = false;
  ignoreAll_ = false;
  recordsWritten_ = 0;
  TCustomDBGridEh* grid = dbGridEh_;
  TDataSet* ds = grid->GetDataSource() ? grid->GetDataSource()->GetDataSet() : nullptr;
  // Without a dataset the call returns quietly and the stream is not read.
  if (!ds) return;
  TDBGridEhSelection* selection = grid->GetSelection();
  if (isImportAll) {
    // A full import ignores the selection: it starts at the first record and the first visible
    // column.
    selection->Clear();
    ds->First();
    if (grid->GetVisibleColumns()->GetCount() > 0)
      grid->SetSelectedIndex(grid->GetVisibleColumns()->GetColumn(0)->GetIndex());
  }
  bool appendMode = ds->Eof();
  bool insertMode = ds->GetState() == dsInsert;
  // A record being inserted has no place to return to yet, so no bookmark is saved for it.
  if (!insertMode) grid->SaveBookmark();
  ds->DisableControls();
  TColumnsEhList ownList;
  bool completed = false;
  {
    // Undone at the end of this block, on errors too. impCols_ may point to ownList, a local of
    // this call, so it must not outlive it.
    auto restore = MakeScopeExit([&] {
      impCols_ = nullptr;
      // insertMode is captured by reference. The append branch below sets it to true, which keeps
      // the cursor on the added records instead of jumping back.
      if (!insertMode) grid->RestoreBookmark();
      ds->EnableControls();
    });
    const TDBGridEhSelectionType kind = selection->GetSelectionType();
    TDBGridColumnsEh* all = grid->GetColumns();
    switch (kind) {
      case gstRectangle:
        for (Integer i = std::max(0, selection->GetRect()->GetLeftCol());
             i <= selection->GetRect()->GetRightCol() && i < all->GetCount(); ++i)
          if (all->GetAxisBar(i)->GetVisible()) ownList.Add(all->GetAxisBar(i));
        impCols_ = &ownList;
        break;
      case gstColumns:
        impCols_ = selection->GetColumns();
        break;
      case gstNon:
        // With no selection the paste starts at the current column and spreads to the right over
        // the visible ones.
        for (Integer i = std::max(0, grid->GetSelectedIndex()); i < all->GetCount(); ++i)
          if (all->GetAxisBar(i)->GetVisible()) ownList.Add(all->GetAxisBar(i));
        impCols_ = &ownList;
        break;
      default:
        impCols_ = grid->GetVisibleColumns();
    }
    try {
      // The format's reader prepares its data here. The text import loads everything and sets eos_
      // for empty text, so the walks below write nothing.
      ReadPrefix();
      if (insertMode) {
        InsertLoop(0, appendMode);
      } else if (kind == gstRecordBookmarks) {
        TBookmarkListEh* rows = selection->GetRows();
        for (Integer i = 0; i < rows->GetCount(); ++i) {
          // Leaves the record of the previous turn before moving. The last selected record gets no
          // such call, so this loop doesn't post it.
          LeaveRecord(ds);
          ds->SetBookmark(rows->GetItem(i));
          ReadRecord(impCols_);
        }
      } else if (kind == gstRectangle) {
        const TBookmark bottom = selection->GetRect()->GetBottomRow();
        ds->SetBookmark(selection->GetRect()->GetTopRow());
        while (!ds->Eof()) {
          ReadRecord(impCols_);
          // Tested before LeaveRecord, so the bottom record is filled but not posted by this loop.
          if (ds->CompareBookmarks(ds->GetBookmark(), bottom) == 0) break;
          LeaveRecord(ds);
          ds->Next();
        }
      } else if (kind == gstColumns || kind == gstAll) {
        for (ds->First(); !ds->Eof(); ds->Next()) {
          ReadRecord(impCols_);
          LeaveRecord(ds);
        }
      } else {
        Integer counter = 0;
        // The bookmark saved above brings the walk to the record where the user stood.
        grid->RestoreBookmark();
        while (!ds->Eof()) {
          ReadRecord(impCols_);
          // Breaking before LeaveRecord keeps the record that took the last line out of counter.
          // Three lines over five records give counter 2, and the third is posted after the loop;
          // a single line gives 0 and is not posted there.
          if (eos_) break;
          LeaveRecord(ds);
          ds->Next();
          ++counter;
        }
        if (counter >= 1) PostRecord(ds);
        // Data left over after the last record becomes new records if the grid allows appending.
        // With two records and five lines, InsertLoop starts at 2, adds three and ends at 5, so
        // the last one is posted.
        if (!eos_ && grid->GetAllowedOperations().Contains(alopAppendEh)) {
          insertMode = true;
          appendMode = true;
          InsertLoop(counter, appendMode);
        }
      }
      completed = true;
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& error) {
      // Records already written stay; the user learns how many reached the dataset before the paste
      // stopped (the refused one stays in edit for the user to mend or cancel).
      if (recordsWritten_ == 0) throw;
      throw Exception(Format(u"Вставка прервана после записи %d: %s", {recordsWritten_, error.Message()}));
    }
  }
  // Reached only when nothing was thrown. The controls are enabled again and impCols_ is already
  // null, so an override can't use the columns here.
  if (completed) ReadSuffix();
}

void TDBGridEhImport::ImportFromFile(const String& fileName, bool isImportAll) {
  TFileStream file(fileName, fmOpenRead);
  ImportFromStream(&file, isImportAll);
}

// Beyond the columns that CanModify accepts, a memo column takes values when the grid doesn't draw
// memo text. For that case the read-only, lookup and data link conditions are checked one by one
// below, since CanModify has already said no.
bool ColumnTakesPastedValuesEh(TColumnEh* column) {
  if (column->CanModify(false)) return true;
  TCustomDBGridEh* grid = column->GetDBGrid();
  TField* field = column->GetField();
  if (!grid || grid->GetDrawMemoText() || !field || !IsMemoFieldTypeEh(field->GetDataType())) return false;
  TDBLookupDataEh* lookup = column->GetLookupParams();
  if ((lookup && lookup->GetLookupActive()) || column->GetReadOnly() || grid->GetReadOnly()) return false;
  TAxisGridDataLinkEh* link = grid->GetDataLink();
  return link->GetActive() && !link->GetReadOnly() && field->CanModify() && grid->IsDataEditAllowed();
}

void ImportGridFromStream(TDBGridEhImportClass importClass, TCustomDBGridEh* grid, TStream* stream,
                          bool isImportAll) {
  // A new importer per call keeps the answer All and the reading position from carrying over to
  // the next paste.
  std::unique_ptr<TDBGridEhImport> importer = importClass();
  importer->SetDBGridEh(grid);
  importer->ImportFromStream(stream, isImportAll);
}

// ======================= Text =======================

String TDBGridEhImportAsText::ReadAllText() {
  TStream* stream = GetStream();
  // Only what lies after the current position is read. A position beyond the end gives a negative
  // number, which the next line turns into an empty text.
  const Int64 left = stream->GetSize() - stream->GetPosition();
  std::string bytes(static_cast<size_t>(std::max<Int64>(left, 0)), '\0');
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return Cp1251ToStringLenient(bytes);
}

String TDBGridEhImportAsUnicodeText::ReadAllText() {
  TStream* stream = GetStream();
  const Int64 left = stream->GetSize() - stream->GetPosition();
  // A single odd byte at the end is no character.
  String text(static_cast<size_t>(std::max<Int64>(left, 0) / 2), u'\0');
  // Seven bytes left give three characters, and six bytes are read.
  if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<Integer>(text.size() * sizeof(Char)));
  return text;
}

void TDBGridEhImportAsText::ReadPrefix() {
  text_ = ReadAllText();
  // A zero character ends the data (the clipboard's terminator).
  const size_t zero = text_.find(u'\0');
  if (zero != String::npos) text_.resize(zero);
  pos_ = 0;
  eos_ = text_.empty();
}

// Leaves the cell in lastString_ and returns what ended it. For "a", tab, "b", CR LF, "c" the
// calls give a with itssTab, b with itssNewLine and c with itssEof. Quotes have no meaning here
// and stay in the text.
TImportTextSreamState TDBGridEhImportAsText::ReadString() {
  lastString_.clear();
  while (pos_ < text_.size()) {
    const Char c = text_[pos_++];
    if (c == u'\t') return itssTab;
    if (c == u'\n') return itssNewLine;
    if (c == u'\r') {
      // CR LF, LF and a lone CR all end a line.
      if (pos_ < text_.size() && text_[pos_] == u'\n') ++pos_;
      return itssNewLine;
    }
    lastString_ += c;
  }
  return itssEof;
}

void TDBGridEhImportAsText::ReadRecord(TColumnsEhList* columns) {
  if (eos_) return;
  Integer i = 0;
  TImportTextSreamState state;
  do {
    state = ReadString();
    // Cells beyond the last column are read but dropped, so the next record starts at the next
    // line. A line with fewer cells leaves the remaining columns untouched. An empty line still
    // counts as one empty cell for the first column.
    if (i < columns->GetCount()) ReadCell(columns->GetColumn(i));
    ++i;
  } while (state == itssTab);
  // The line end after the last line ends the data as well.
  if (pos_ >= text_.size()) eos_ = true;
}

void TDBGridEhImportAsText::ReadCell(TColumnEh* column) {
  // The cell's text has already been consumed, so skipping a column does not shift the values
  // after it.
  if (!ColumnTakesPastedValuesEh(column)) return;
  TField* field = column->GetField();
  if (!field || (field->GetLookup() && field->GetLookupKeyFields().empty())) return;
  TDataSet* ds = field->GetDataSet();
  if (!ds->CanModify()) return;
  if (!Editing(ds)) ds->Edit();
  if (!Editing(ds)) return;
  try {
    if (field->GetLookup()) {
      // The whole text and its case must match: a paste of one name never takes a longer one.
      TDataSet* list = field->GetLookupDataSet();
      if (!list) return;
      const Variant key =
          list->Lookup(field->GetLookupResultField(), Variant(lastString_), field->GetLookupKeyFields());
      // A text not found in the lookup list leaves the old value in place.
      if (!key.IsNull() && !key.IsEmpty()) column->SetValueAsVariant(key);
    } else if (column->GetBarType() == ctKeyPickList) {
      // The text is looked up among the shown values and the key at the same index is stored. With
      // shown values Red and Blue and keys 1 and 2, Blue is at index 1 and stores 2. A text not
      // found, or one without a key, stores an empty text.
      const Integer at = column->GetPickList()->IndexOf(lastString_);
      if (at < 0 || at >= column->GetKeyList()->GetCount())
        column->SetValueAsText(String());
      else
        column->SetValueAsText(column->GetKeyList()->Get(at));
    } else {
      column->SetValueAsText(column->GetAcceptableEditText(lastString_));
    }
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& error) {
    // Returns if the error is to be ignored, and the record goes on with its next cell; the answer
    // No throws from here and ends the import.
    AskIgnoreError(error);
  }
}
