// The data grid's in-place search: typed letters collect into a text and the grid goes to the first
// record whose cell in the current column begins with it; a pause in typing ends the search.
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

// Keys reach the search in two steps. InplaceSearchKeyDown takes the keys that open, steer or end
// a search and leaves a flag for the character that follows; InplaceSearchKeyPress reads that flag
// and hands printable characters to StartInplaceSearch. There the search text, the time limit and
// the searching flag are set together, and the timer is started again. StopInplaceSearch undoes
// this state, whether a key, a move to another cell or the timer calls for it.
bool IsNumericField(TField* field) {
  return field != nullptr && dynamic_cast<TNumericField*>(field) != nullptr;
}

}  // namespace

// An empty ss repeats the search for the text already collected, which is how the next and prior
// keys work.
void TCustomDBGridEh::StartInplaceSearch(const String& ss, Integer timeOut,
                                         TLocateTextDirectionEh direction) {
  if (!GetDataLink()->GetActive()) return;
  // The members are written only after the locate, so a StopInplaceSearch run while the record
  // moves would not lose the text.
  const String oldText = inplaceSearchText_;
  String text = oldText + ss;
  bool found = false;
  if (!text.empty()) {
    TColumnEh* column = nullptr;
    if (options_.Contains(dgRowSelect))
      column = GetVisibleColumns()->GetCount() > 0 ? GetVisibleColumns()->GetColumn(0) : nullptr;
    else if (GetSelectedIndex() >= 0 && GetSelectedIndex() < GetColumns()->GetCount())
      column = GetColumns()->GetColumn(GetSelectedIndex());
    if (column == nullptr) return;
    LockPaint();
    // Painting is unlocked when this block is left, also by an exception from LocateText.
    auto unlock = MakeScopeExit([this] { UnlockPaint(); });
    TLocateTextOptionsEh options{ltoStopOnEscapeEh};
    if (column->GetCaseInsensitiveTextSearch()) options << ltoCaseInsensitiveEh;
    // This flag sets both how LocateText compares and which text the prefix is cut from below; the
    // two must agree.
    const bool editFormat =
        IsNumericField(column->GetField()) && center_ && center_->GetPreferEditFormatForNumberFields();
    if (!editFormat) options << ltoMatchFormatEh;
    found = LocateText(this, column->GetFieldName(), text, options, direction, ltmFromBegingEh,
                       lttInAllNodesEh, 0);
    // The text takes the letter case of the record found.
    if (found) {
      // With "sm" typed and "Smith" found, the first 2 characters give "Sm".
      text = (editFormat ? column->EditText() : column->DisplayText()).substr(0, text.size());
      // The found row stands in the middle of the view.
      CenterCurRowInView();
    }
  }
  HideEditor();
  // Set even when nothing was found or the text is empty, so a search opened by its shortcut waits
  // for letters.
  inplaceSearching_ = true;
  // A letter that no record continues with is dropped.
  inplaceSearchText_ = found ? text : oldText;
  Invalidate();
  // Must be stored before the restart, which reads it; backspace and the next and prior keys reuse
  // it.
  inplaceSearchTimeOut_ = timeOut;
  RestartInplaceSearchTimer();
}

void TCustomDBGridEh::StopInplaceSearch() {
  if (!inplaceSearching_) return;
  if (inplaceSearchTimer_) inplaceSearchTimer_->SetEnabled(false);
  inplaceSearching_ = false;
  inplaceSearchText_.clear();
  Invalidate();
  if (options_.Contains(dgAlwaysShowEditor) && GetEditorMode()) ShowEditor();
}

void TCustomDBGridEh::StopInplaceSearchOnMove(TGridCoord oldCurrent) {
  if (oldCurrent.X != GetCol() || oldCurrent.Y != GetRow()) StopInplaceSearch();
}

void TCustomDBGridEh::RestartInplaceSearchTimer() {
  if (inplaceSearchTimer_ == nullptr) {
    inplaceSearchTimer_ = new TTimer(this);
    inplaceSearchTimer_->SetEnabled(false);
    inplaceSearchTimer_->OnTimer = TNotifyEvent(this, &TCustomDBGridEh::InplaceSearchTimerTimer);
  }
  inplaceSearchTimer_->SetEnabled(false);
  // A negative limit leaves the timer off, and the search then lasts until something else stops
  // it.
  if (inplaceSearchTimeOut_ < 0) return;
  // A limit of 0 becomes 1, while 500 stays 500.
  inplaceSearchTimer_->SetInterval(static_cast<Cardinal>(std::max<Integer>(inplaceSearchTimeOut_, 1)));
  inplaceSearchTimer_->SetEnabled(true);
}

void TCustomDBGridEh::InplaceSearchTimerTimer(TObject* /*sender*/) { StopInplaceSearch(); }

// Shortens the text without locating again: "Smi" becomes "Sm" and the row stays. An emptied text
// does not end the search.
void TCustomDBGridEh::InplaceSearchBackspace() {
  if (!inplaceSearching_) return;
  if (!inplaceSearchText_.empty()) {
    size_t cut = 1;
    // Both halves of a character outside the basic plane go together.
    if (inplaceSearchText_.size() >= 2 && IsLowSurrogate(inplaceSearchText_.back()) &&
        IsHighSurrogate(inplaceSearchText_[inplaceSearchText_.size() - 2]))
      cut = 2;
    inplaceSearchText_.resize(inplaceSearchText_.size() - cut);
  }
  Invalidate();
  RestartInplaceSearchTimer();
}

bool TCustomDBGridEh::InplaceSearchKeyPress(Char key) {
  // The flag serves one character. A Backspace taken at key-down still sends character 8, which is
  // below the space and must be swallowed here.
  if (inplaceSearchKeyTaken_) {
    inplaceSearchKeyTaken_ = false;
    if (key < u' ') return true;
  }
  if (key < u' ' || !GetDataLink()->GetActive()) return false;
  const TDataSetState state = GetDataLink()->GetDataSet()->GetState();
  // In these states typed characters belong to the record being edited.
  if (state == dsEdit || state == dsInsert || state == dsSetKey) return false;
  // These conditions govern only the start; a running search takes further letters without them.
  if (!inplaceSearching_) {
    if (options_.Contains(dgAlwaysShowEditor) || GetEditorMode()) return false;
    // Asked without opening the record for editing, as the grid's own edit check would.
    const bool readOnlyColumn = [this] {
      if (GetReadOnly() || !IsDataEditAllowed()) return true;
      TColumnEh* column = GetColumnAtGridCol(GetCol());
      if (!column || column->GetReadOnly()) return true;
      TField* field = column->GetField();
      return !field || !field->CanModify();
    }();
    // dghPreferIncSearch is enough by itself; dghIncSearch starts a search only where the column
    // cannot be edited.
    if (!optionsEh_.Contains(dghPreferIncSearch) && !(optionsEh_.Contains(dghIncSearch) && readOnlyColumn))
      return false;
  }
  StartInplaceSearch(String(1, key), inplaceSearching_ ? inplaceSearchTimeOut_ : DBGridInplaceSearchTimeOut,
                     ltdAllEh);
  return true;
}

bool TCustomDBGridEh::InplaceSearchKeyDown(Word key, TShiftState shift) {
  // Cleared first, so an exception while the key is served leaves no stale flag to swallow a later
  // character.
  inplaceSearchKeyTaken_ = false;
  const bool taken = InplaceSearchTakeKey(key, shift);
  inplaceSearchKeyTaken_ = taken;
  return taken;
}

bool TCustomDBGridEh::InplaceSearchTakeKey(Word key, TShiftState shift) {
  const TShortCut shortCut = ShortCut(key, shift);
  if (shortCut == DBGridInplaceSearchKey && optionsEh_.Contains(dghIncSearch)) {
    if (inplaceSearching_ && optionsEh_.Contains(dghDialogFind)) {
      // Copied because StopInplaceSearch clears the member before the dialog needs it.
      const String text = inplaceSearchText_;
      StopInplaceSearch();
      ShowFindDialog(text, IsFindDialogShowAsModal());
    } else if (!inplaceSearching_) {
      StartInplaceSearch(String(), -1, ltdAllEh);
    }
    return true;
  }
  if (!inplaceSearching_) return false;
  if ((key == VK_RETURN || key == VK_ESCAPE || key == VK_F2) && shift.Empty()) {
    StopInplaceSearch();
    return true;
  }
  if (key == VK_BACK && shift.Empty()) {
    InplaceSearchBackspace();
    return true;
  }
  if (shortCut == DBGridInplaceSearchNextKey || shortCut == DBGridInplaceSearchPriorKey) {
    StartInplaceSearch(String(), inplaceSearchTimeOut_,
                       shortCut == DBGridInplaceSearchNextKey ? ltdDownEh : ltdUpEh);
    return true;
  }
  if (shortCut == ShortCut('V', TShiftState{ssCtrl}) ||
      shortCut == ShortCut(VK_INSERT, TShiftState{ssShift})) {
    // The clipboard text is added as a whole, and dropped as a whole if no record matches.
    StartInplaceSearch(Clipboard()->GetAsText(), inplaceSearchTimeOut_, ltdAllEh);
    return true;
  }
  // A key that moves to another cell ends the search and does its own work; letters go on to the
  // search as characters.
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_TAB:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
      StopInplaceSearch();
      break;
    default:
      break;
  }
  return false;
}
