// The navigator panel beside the data grid's horizontal scroll bar: the record counter, the dataset
// buttons with their states, the hosted search panel and the selection aggregates line.
#include <algorithm>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "gridlib/exchange/DBGridEhToolCtrls.h"
#include "gridlib/exchange/SearchPanelsEh.h"
#include "gridlib/grids/GridToolCtrlsEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/data/DBConsts.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Right and bottom are exclusive, as in FillRect: a call with left cx - 3 and right cx - 2 paints
// a column one pixel wide. The current brush colour is used, so it has to be set before the call.
void Fill(TCanvas* canvas, Integer left, Integer top, Integer right, Integer bottom) {
  canvas->FillRect(TRect(left, top, right, bottom));
}

// The ten pictures, drawn in the colour of the text around the centre (cx, cy): bars and triangles for
// the moves, plus and minus, a pencil, a tick, a cross and a ring with its arrow head.
void DrawNavPicture(TCanvas* canvas, const TRect& r, Integer index, TColor color) {
  canvas->GetBrush()->SetColor(color);
  canvas->GetPen()->SetColor(color);
  const Integer cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  // A triangle pointing left with its tip at x: column i reaches i pixels above and below cy, so
  // the four columns are 1, 3, 5 and 7 pixels high.
  auto left = [&](Integer x) {
    for (Integer i = 0; i < 4; ++i) Fill(canvas, x + i, cy - i, x + i + 1, cy + i + 1);
  };
  // The mirror image: the tip is again at x, but the columns grow towards the left.
  auto right = [&](Integer x) {
    for (Integer i = 0; i < 4; ++i) Fill(canvas, x - i, cy - i, x - i + 1, cy + i + 1);
  };
  switch (index) {
    case nbFirstEh:
      // The bar is as high as the triangle's tallest column, 7 pixels, and column cx - 2 stays
      // empty between the two.
      Fill(canvas, cx - 3, cy - 3, cx - 2, cy + 4);
      left(cx - 1);
      break;
    case nbPriorEh:
      left(cx - 2);
      break;
    case nbNextEh:
      right(cx + 1);
      break;
    case nbLastEh:
      right(cx);
      Fill(canvas, cx + 2, cy - 3, cx + 3, cy + 4);
      break;
    case nbInsertEh:
      Fill(canvas, cx - 4, cy - 1, cx + 5, cy + 1);
      Fill(canvas, cx - 1, cy - 4, cx + 1, cy + 5);
      break;
    case nbDeleteEh:
      Fill(canvas, cx - 4, cy - 1, cx + 5, cy + 1);
      break;
    case nbEditEh:
      // Seven steps, each two pixels wide and one high, climb from the lower left at cy + 3 to the
      // upper right at cy - 3.
      for (Integer i = 0; i < 7; ++i) Fill(canvas, cx - 3 + i, cy + 3 - i, cx - 1 + i, cy + 4 - i);
      break;
    case nbPostEh:
      // The short stroke goes down over three columns and the long one goes up over five. They
      // meet at the same height, because both the last column of the first and the first column of
      // the second start at cy + 1.
      for (Integer i = 0; i < 3; ++i) Fill(canvas, cx - 4 + i, cy + i - 1, cx - 3 + i, cy + i + 1);
      for (Integer i = 0; i < 5; ++i) Fill(canvas, cx - 1 + i, cy + 1 - i, cx + i, cy + 3 - i);
      break;
    case nbCancelEh:
      for (Integer d = -3; d <= 3; ++d) {
        Fill(canvas, cx + d, cy + d, cx + d + 1, cy + d + 1);
        Fill(canvas, cx + d, cy - d, cx + d + 1, cy - d + 1);
      }
      break;
    case nbRefreshEh:
      canvas->GetBrush()->SetStyle(bsClear);
      canvas->Arc(cx - 4, cy - 4, cx + 5, cy + 5, cx + 4, cy - 1, cx + 1, cy - 4);
      // The arrow head is made of filled rectangles, so the brush has to be solid again before
      // them.
      canvas->GetBrush()->SetStyle(bsSolid);
      Fill(canvas, cx + 2, cy - 2, cx + 5, cy - 1);
      Fill(canvas, cx + 4, cy - 5, cx + 5, cy - 1);
      break;
    default:
      break;
  }
}

// The one "Copy" menu of the aggregates lines: its hint is the value it copies.
TPopupMenu* CopyMenu() {
  // Built on the first call and shared by all panels from then on, so the caption keeps the
  // language that was set at that moment. Application owns the menu.
  static TPopupMenu* menu = [] {
    auto* popup = new TPopupMenu(Application);
    auto* item = new TMenuItem(popup);
    item->SetName(u"Copy1");
    item->SetCaption(GetGridLibLanguageConsts()->GetCopy());
    // The hint is read when the item is clicked, not when the menu is built, so the caller must
    // store the value there before it pops the menu up.
    item->OnClick = [item](TObject*) { Clipboard()->SetAsText(item->GetHint()); };
    popup->GetItems()->Add(item);
    return popup;
  }();
  return menu;
}

}  // namespace

// ---- Button ----

TNavButtonEh::TNavButtonEh(TComponent* owner) : TSpeedButton(owner) { SetColor(clMenu); }

// The timer is created without an owner, so the button has to free it. It is null if the button
// never started repeating.
TNavButtonEh::~TNavButtonEh() { delete repeatTimer_; }

void TNavButtonEh::SetImageIndex(Integer value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Invalidate();
}

void TNavButtonEh::Paint() {
  // A handler replaces the whole drawing, including the pressed look and the focus mark. The
  // dataset buttons have none and go on to their picture.
  if (OnPaint) {
    OnPaint(this);
    return;
  }
  TCanvas* canvas = GetCanvas();
  const TRect r = GetClientRect();
  const bool pressed = GetState() == bsDown || GetDown();
  if (pressed) {
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(clBtnShadow));
    Fill(canvas, r.Left, r.Top, r.Right, r.Bottom);
  }
  TRect pic = r;
  // The picture moves one pixel right and down while pressed, and the focus rectangle below moves
  // with it.
  if (pressed) OffsetRect(&pic, 1, 1);
  DrawNavPicture(
      canvas, pic, imageIndex_,
      IsEnabled() ? StyleServices()->GetSystemColor(clBtnText) : StyleServices()->GetSystemColor(clGrayText));
  auto* panel = dynamic_cast<TDBGridEhNavigatorPanel*>(GetParent());
  // The mark needs the focus on the panel, not on the button, which is why the panel repaints its
  // marked button whenever it gains or loses the focus.
  if (panel && panel->Focused() && panel->GetFocusedButton() == index_) {
    TRect focus = r;
    InflateRect(&focus, -3, -3);
    if (pressed) OffsetRect(&focus, 1, 1);
    canvas->DrawFocusRect(focus);
  }
}

void TNavButtonEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TSpeedButton::MouseDown(button, shift, x, y);
  if (!navStyle_.Contains(nsAllowTimerEh)) return;
  // Only buttons with nsAllowTimerEh get this far, and the timer is made at the first press and
  // then reused.
  if (!repeatTimer_) {
    repeatTimer_ = new TTimer(nullptr);
    repeatTimer_->OnTimer = TNotifyEvent(this, &TNavButtonEh::TimerExpired);
  }
  // The first repeat comes after 400 ms and the following ones every 100 ms. The interval is set
  // at each press because TimerExpired leaves it at 100.
  repeatTimer_->SetInterval(400);
  repeatTimer_->SetEnabled(true);
}

void TNavButtonEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TSpeedButton::MouseUp(button, shift, x, y);
  // Buttons that do not repeat have no timer.
  if (repeatTimer_) repeatTimer_->SetEnabled(false);
}

void TNavButtonEh::TimerExpired(TObject* /*sender*/) {
  repeatTimer_->SetInterval(100);
  // A tick that finds the button not down or without the mouse capture does nothing, but the timer
  // runs on, so repeating resumes if the button goes down again during the same press.
  if (GetState() != bsDown || !GetMouseCapture()) return;
  // If Click throws, the guard stops the timer while the exception leaves, otherwise the same
  // error would come back every 100 ms. After a normal return Release drops the guard and the
  // repeating continues.
  auto stopRepeating = MakeScopeExit([this] { repeatTimer_->SetEnabled(false); });
  Click();
  stopRepeating.Release();
}

// ---- Data link ----

void TNavDataLinkEh::ActiveChanged() {
  if (navigator_) navigator_->ActiveChanged();
}
void TNavDataLinkEh::DataSetChanged() {
  if (navigator_) navigator_->DataChanged();
}
void TNavDataLinkEh::EditingChanged() {
  if (navigator_) navigator_->EditingChanged();
}

// ---- Panel ----

TDBGridEhNavigatorPanel::TDBGridEhNavigatorPanel(TComponent* owner) : TCustomControl(owner) {
  TControlStyle style = GetControlStyle();
  style >> csAcceptsControls;
  style >> csSetCaption;
  style << csOpaque;
  SetControlStyle(style);
  SetDoubleBuffered(true);
  dataLink_ = std::make_unique<TNavDataLinkEh>(this);
  hints_ = std::make_unique<TStringList>();
  // InitHints writes to all ten buttons, so the list must not change before CreateButtons has made
  // them. From then on each change to the list reapplies the hints.
  hints_->OnChange = [this](TObject*) { InitHints(); };
  CreateButtons();
}

TDBGridEhNavigatorPanel::~TDBGridEhNavigatorPanel() {
  // From here on DataChanged and UpdateInfoPanels return at once, so a late notification cannot
  // start a layout of controls that are going away.
  destroying_ = true;
  // A control destroys its children with itself. Taking the hosted search panel out first keeps it
  // alive for whoever holds it, and one that has already moved to another parent is left alone.
  if (searchPanelControl_ && searchPanelControl_->GetParent() == this)
    searchPanelControl_->SetParent(nullptr);
  // The link is dropped while the buttons still exist, since its notifications lead to them.
  dataLink_.reset();
}

TCustomDBGridEh* TDBGridEhNavigatorPanel::Grid() const {
  // Two levels up: the parent is the scroll-bar panel and its parent the grid. The result is null
  // until both are in place, and callers have to allow for that.
  return GetParent() ? dynamic_cast<TCustomDBGridEh*>(GetParent()->GetParent()) : nullptr;
}

void TDBGridEhNavigatorPanel::CreateButtons() {
  // Each button is owned by the panel and so freed with it. It starts with an empty rectangle and
  // gets its place in AlignNavControls.
  auto make = [this](TNotifyEvent paint) {
    auto* button = new TNavButtonEh(this);
    button->SetFlat(flat_);
    button->SetParent(this);
    button->SetBounds(0, 0, 0, 0);
    button->OnPaint = paint;
    return button;
  };
  recordsInfoPanel_ = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::InfoPanelPaint));
  navButtonsDivider_ = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::DividerPaint));
  for (Integer i = 0; i < 10; ++i) {
    TNavButtonEh* button = make(nullptr);
    const auto index = static_cast<TNavigateBtnEh>(i);
    button->SetIndex(index);
    // The picture number is the button's own enum value, which is what the switch in
    // DrawNavPicture selects by.
    button->SetImageIndex(i);
    button->SetVisible(visibleButtons_.Contains(index));
    button->OnClick = TNotifyEvent(this, &TDBGridEhNavigatorPanel::BtnClick);
    button->OnMouseDown = TMouseEvent(this, &TDBGridEhNavigatorPanel::BtnMouseDown);
    // Only the single-step moves repeat while held. The other buttons act once per click.
    if (index == nbPriorEh || index == nbNextEh) button->SetNavStyle(TNavButtonStylesEh{nsAllowTimerEh});
    navButtons_[i] = button;
  }
  selectionInfoDivider_ = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::DividerPaint));
  selectionInfoPanel_ = make(TNotifyEvent(this, &TDBGridEhNavigatorPanel::InfoPanelPaint));
  selectionInfoPanel_->OnMouseUp = TMouseEvent(this, &TDBGridEhNavigatorPanel::SelectionInfoMouseUp);
  // Comes last because it needs the whole button array filled.
  InitHints();
}

void TDBGridEhNavigatorPanel::InitHints() {
  TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  if (!defHints_) defHints_ = std::make_unique<TStringList>();
  defHints_->Clear();
  // The order has to follow TNavigateBtnEh, because the position in this list is used as the
  // button's index.
  for (const String& hint :
       {t->GetFirstRecordEh(), t->GetPriorRecordEh(), t->GetNextRecordEh(), t->GetLastRecordEh(),
        t->GetInsertRecordEh(), t->GetDeleteRecordEh(), t->GetEditRecordEh(), t->GetPostEditEh(),
        t->GetCancelEditEh(), t->GetRefreshRecordEh()})
    defHints_->Add(hint);
  // Every button first gets its default, so a custom hint that was removed does not linger. Custom
  // hints then go over it, and an empty entry keeps the default: with the list "", "Back" only the
  // second button changes. Entries past the tenth are ignored.
  for (Integer i = 0; i < 10; ++i) navButtons_[i]->SetHint(defHints_->Get(i));
  for (Integer j = 0; j < std::min<Integer>(hints_->GetCount(), 10); ++j)
    if (!hints_->Get(j).empty()) navButtons_[j]->SetHint(hints_->Get(j));
}

void TDBGridEhNavigatorPanel::SetHints(TStrings* value) {
  // A list equal to the defaults is kept as no custom hints at all, so later calls of InitHints
  // can still bring in the texts of another language. The buttons are updated through the list's
  // OnChange.
  if (value->GetText() == defHints_->GetText())
    hints_->Clear();
  else
    hints_->Assign(value);
}

void TDBGridEhNavigatorPanel::SetDataSource(TDataSource* value) {
  if (dataLink_->GetDataSource() == value) return;
  dataLink_->SetDataSource(value);
  // Called directly so that the buttons match the new source at once, whether or not the link
  // reports a change of its active state.
  ActiveChanged();
}

void TDBGridEhNavigatorPanel::SetVisibleButtons(TNavButtonSetEh value) {
  if (visibleButtons_ == value) return;
  visibleButtons_ = value;
  ApplyVisibility();
}

void TDBGridEhNavigatorPanel::SetVisibleItems(TGridSBItemsEh value) {
  if (visibleItems_ == value) return;
  visibleItems_ = value;
  ApplyVisibility();
  if (TCustomDBGridEh* grid = Grid()) grid->Invalidate();
}

void TDBGridEhNavigatorPanel::SetBorderColor(TColor value) {
  if (borderColor_ == value) return;
  borderColor_ = value;
  if (HandleAllocated()) Invalidate();
}

void TDBGridEhNavigatorPanel::SetFlat(bool value) {
  if (flat_ == value) return;
  flat_ = value;
  for (TNavButtonEh* button : navButtons_) button->SetFlat(value);
}

void TDBGridEhNavigatorPanel::SetSearchPanelControl(TSearchPanelControlEh* value) {
  if (searchPanelControl_ == value) return;
  // The panel keeps only a plain pointer and does not own the control. The old one is unparented
  // only if it still sits here, and null just removes it.
  if (searchPanelControl_ && searchPanelControl_->GetParent() == this)
    searchPanelControl_->SetParent(nullptr);
  searchPanelControl_ = value;
  if (value) value->SetParent(this);
}

void TDBGridEhNavigatorPanel::ApplyVisibility() {
  recordsInfoPanel_->SetVisible(visibleItems_.Contains(gsbiRecordsInfoEh));
  bool anyButton = false;
  for (Integer i = 0; i < 10; ++i) {
    // A dataset button needs both its own entry in the button set and gsbiNavigator in the items,
    // so removing gsbiNavigator hides all ten without losing which of them were chosen.
    const bool visible =
        visibleButtons_.Contains(static_cast<TNavigateBtnEh>(i)) && visibleItems_.Contains(gsbiNavigator);
    navButtons_[i]->SetVisible(visible);
    anyButton = anyButton || visible;
  }
  // The divider separates two groups, so it shows only when the counter and at least one button
  // are both there.
  navButtonsDivider_->SetVisible(recordsInfoPanel_->GetVisible() && anyButton);
  UpdateInfoPanels();
  if (GetParent()) GetParent()->Realign();
  Invalidate();
}

void TDBGridEhNavigatorPanel::NavBtnClick(TNavigateBtnEh index) {
  TDataSource* source = GetDataSource();
  TCustomDBGridEh* grid = Grid();
  if (source && source->GetState() != dsInactive && grid) {
    // The order is BeforeAction, then the grid's own handling, then the standard dataset action
    // unless the grid set processed, and OnNavClick last.
    if (BeforeAction) BeforeAction(this, index);
    bool processed = false;
    grid->NavigatorPanelButtonClick(index, processed);
    TDataSet* ds = source->GetDataSet();
    if (!processed) switch (index) {
        case nbFirstEh:
          ds->First();
          break;
        case nbPriorEh:
          ds->Prior();
          break;
        case nbNextEh:
          ds->Next();
          break;
        case nbLastEh:
          ds->Last();
          break;
        case nbInsertEh:
          // DataChanged enables this button when either inserting or appending is allowed, so a
          // grid that forbids inserting gets a new record at the end.
          if (grid->GetAllowedOperations().Contains(alopInsertEh))
            grid->DataInsert();
          else
            grid->DataAppend();
          break;
        case nbDeleteEh: {
          // With marked rows or everything selected, the whole selection is handed to
          // DeleteGridSelection. Any other kind of selection deletes just the current record,
          // after the question below if the grid asks for it.
          const TDBGridEhSelectionType kind = grid->GetSelection()->GetSelectionType();
          if (kind == gstRecordBookmarks || kind == gstAll) {
            DeleteGridSelection(grid, false);
          } else if (!CheckConfirmDelete() ||
                     MessageDlg(SDeleteRecordQuestion, mtConfirmation, mbOKCancel, 0) != mrCancel) {
            ds->Delete();
          }
          break;
        }
        case nbEditEh:
          ds->Edit();
          break;
        case nbPostEh:
          ds->Post();
          break;
        case nbCancelEh:
          ds->Cancel();
          break;
        case nbRefreshEh:
          ds->Refresh();
          break;
      }
  }
  // Fires for every click, even when the source is missing or inactive and nothing was done to the
  // data.
  if (OnNavClick) OnNavClick(this, index);
}

void TDBGridEhNavigatorPanel::SetFocusedButton(TNavigateBtnEh value) {
  if (focusedButton_ == value) return;
  // Both buttons are repainted: the old one to lose the mark and the new one to show it.
  TNavButtonEh* old = navButtons_[focusedButton_];
  focusedButton_ = value;
  if (old) old->Invalidate();
  if (TNavButtonEh* now = navButtons_[value]) now->Invalidate();
}

void TDBGridEhNavigatorPanel::KeyDown(Word& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  switch (key) {
    case VK_SPACE:
      // Click takes the same path as the mouse, through BtnClick to NavBtnClick. A disabled button
      // ignores the key.
      if (navButtons_[focusedButton_]->IsEnabled()) navButtons_[focusedButton_]->Click();
      break;
    case VK_LEFT:
      // With no visible button before it the mark stays, as it does at the right end.
      for (Integer i = focusedButton_ - 1; i >= 0; --i)
        if (navButtons_[i]->GetVisible()) {
          SetFocusedButton(static_cast<TNavigateBtnEh>(i));
          break;
        }
      break;
    case VK_RIGHT:
      // Hidden buttons are skipped: with insert and delete hidden, the mark goes from nbLastEh
      // straight to nbEditEh. Disabled ones can still carry the mark.
      for (Integer i = focusedButton_ + 1; i < static_cast<Integer>(navButtons_.size()); ++i)
        if (navButtons_[i]->GetVisible()) {
          SetFocusedButton(static_cast<TNavigateBtnEh>(i));
          break;
        }
      break;
    default:
      break;
  }
}

void TDBGridEhNavigatorPanel::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_GETDLGCODE:
      // Without this answer the form would use the arrow keys to move between controls and KeyDown
      // would not see them.
      message.Result = DLGC_WANTARROWS;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TCustomControl::Dispatch(message);
      // The base class handles the message first. The marked button is then repainted, because its
      // focus rectangle depends on whether the panel has the focus.
      if (navButtons_[focusedButton_]) navButtons_[focusedButton_]->Invalidate();
      return;
    default:
      TCustomControl::Dispatch(message);
  }
}

void TDBGridEhNavigatorPanel::BtnMouseDown(TObject* sender, TMouseButton, TShiftState, Integer, Integer) {
  auto* button = dynamic_cast<TNavButtonEh*>(sender);
  if (!button) return;
  if (TCustomDBGridEh* grid = Grid()) grid->IsGridOrEditorFocused();
  const TNavigateBtnEh old = focusedButton_;
  focusedButton_ = button->GetIndex();
  // The mark has moved by now even if the panel takes no focus, so a later Space or arrow key
  // starts from the button clicked last.
  if (!GetTabStop()) return;
  if (!Focused()) {
    // Gaining the focus repaints the newly marked button through WM_SETFOCUS. Only a panel that
    // already had the focus must repaint the old and new buttons itself.
    if (CanFocus()) SetFocus();
  } else if (old != focusedButton_) {
    navButtons_[old]->Invalidate();
    button->Invalidate();
  }
}

void TDBGridEhNavigatorPanel::BtnClick(TObject* sender) {
  if (auto* button = dynamic_cast<TNavButtonEh*>(sender)) NavBtnClick(button->GetIndex());
}

bool TDBGridEhNavigatorPanel::CheckConfirmDelete() {
  TCustomDBGridEh* grid = Grid();
  return grid && grid->GetDBOptions().Contains(dgConfirmDelete);
}

void TDBGridEhNavigatorPanel::ActiveChanged() {
  if (IsEnabled() && dataLink_->GetActive()) {
    DataChanged();
    EditingChanged();
  } else {
    // Without active data all ten are switched off, including refresh, which DataChanged leaves
    // on.
    for (TNavButtonEh* button : navButtons_) button->SetEnabled(false);
    UpdateInfoPanels();
  }
}

void TDBGridEhNavigatorPanel::DataChanged() {
  TCustomDBGridEh* grid = Grid();
  if (destroying_ || !grid || !grid->HandleAllocated()) return;
  TDataSet* ds = dataLink_->GetDataSet();
  const bool active = IsEnabled() && dataLink_->GetActive() && ds;
  const bool canModify = active && ds->CanModify() && !grid->GetReadOnly();
  // On a grouping row that is not a dataset record there is nothing to edit or delete, so insert,
  // edit and delete are off there. Without grouping each row counts as a data row.
  bool dataRow = true;
  if (grid->GetDataGrouping() && grid->GetDataGrouping()->IsGroupingWorks() && grid->GetCurGroupDataNode())
    dataRow = grid->GetCurGroupDataNode()->GetNodeType() == dntDataSetRecordEh;
  const TDBGridEhAllowedOperations allowed = grid->GetAllowedOperations();
  // Both flags true together mean an empty dataset, so all four moves are off then, and delete as
  // well.
  const bool bof = active && ds->Bof(), eof = active && ds->Eof();
  navButtons_[nbFirstEh]->SetEnabled(active && !bof);
  navButtons_[nbPriorEh]->SetEnabled(active && !bof);
  navButtons_[nbNextEh]->SetEnabled(active && !eof);
  navButtons_[nbLastEh]->SetEnabled(active && !eof);
  navButtons_[nbDeleteEh]->SetEnabled(canModify && allowed.Contains(alopDeleteEh) && !(bof && eof) &&
                                      dataRow);
  navButtons_[nbEditEh]->SetEnabled(canModify && !dataLink_->GetEditing() && allowed.Contains(alopUpdateEh) &&
                                    dataRow);
  navButtons_[nbInsertEh]->SetEnabled(
      canModify && (allowed.Contains(alopInsertEh) || allowed.Contains(alopAppendEh)) && dataRow);
  // Edit on an empty dataset turns into an insert, so it must not stay enabled where inserting is
  // refused.
  if (!navButtons_[nbInsertEh]->IsEnabled() && active && ds->IsEmpty())
    navButtons_[nbEditEh]->SetEnabled(false);
  // Post and cancel are the counterpart of edit: once editing starts, edit goes off and these two
  // come on.
  navButtons_[nbPostEh]->SetEnabled(canModify && dataLink_->GetEditing());
  navButtons_[nbCancelEh]->SetEnabled(canModify && dataLink_->GetEditing());
  // Refresh depends on neither the position nor the right to modify. With an inactive source
  // NavBtnClick does no dataset action.
  navButtons_[nbRefreshEh]->SetEnabled(true);
  UpdateInfoPanels();
}

Integer TDBGridEhNavigatorPanel::MeasureText(const String& text, Integer sizeDelta) {
  // One bitmap serves all panels and lives as long as the program, so a text can be measured
  // before the panel has a window to draw on.
  static TBitmap* bitmap = new TBitmap();
  TCanvas* canvas = bitmap->GetCanvas();
  // The font is copied afresh from the grid on each call, so sizeDelta always counts from the
  // grid's size: a grid at size 9 with -1 measures at 8, however often it is called.
  if (TCustomDBGridEh* grid = Grid()) canvas->GetFont()->Assign(grid->GetFont());
  canvas->GetFont()->SetSize(canvas->GetFont()->GetSize() + sizeDelta);
  return canvas->TextWidth(text);
}

String TDBGridEhNavigatorPanel::RecordsInfoText() {
  TCustomDBGridEh* grid = Grid();
  if (!grid || !grid->GetDataLink()->GetActive() || !grid->GetDataLink()->GetDataSet() ||
      !grid->GetDataLink()->GetDataSet()->GetActive())
    return String();
  // The total comes from the grid's sum list, not from the dataset. The marked rows are added only
  // when there are any.
  String text = IntToStr(grid->GetSumList()->RecordCount());
  if (grid->GetSelectedRows()->GetCount() > 0)
    text += u" (" + IntToStr(grid->GetSelectedRows()->GetCount()) + u")";
  return text;
}

namespace {

// Under the indicator column the counter is at least as wide as the column.
Integer AtLeastIndicator(TCustomDBGridEh* grid, Integer width) {
  const bool indicator = grid->GetDBOptions().Contains(dgIndicator) ||
                         grid->GetOptionsEh().Contains(dghShowRecNo) ||
                         grid->GetIndicatorOptions().Contains(gioShowRowselCheckboxesEh);
  return indicator ? std::max(width, grid->CalcIndicatorColWidth()) : width;
}

}  // namespace

Integer TDBGridEhNavigatorPanel::RecordsInfoWidth() {
  TCustomDBGridEh* grid = Grid();
  if (!grid || !grid->GetDataLink()->GetActive()) return 0;
  // The two spaces are measured to leave a margin, since the text is drawn without them and
  // centred.
  return AtLeastIndicator(grid, MeasureText(u" " + RecordsInfoText() + u" ", -1));
}

Integer TDBGridEhNavigatorPanel::SelectionInfoWidth() {
  TCustomDBGridEh* grid = Grid();
  if (!grid || !grid->GetDataLink()->GetActive()) return 0;
  return AtLeastIndicator(grid, MeasureText(u" " + selectionInfoPanelText_ + u" ", 0));
}

void TDBGridEhNavigatorPanel::UpdateInfoPanels() {
  TCustomDBGridEh* grid = Grid();
  if (destroying_ || !grid) return;
  if (recordsInfoPanel_->GetVisible() && HandleAllocated()) {
    const Integer width = RecordsInfoWidth();
    // The counter is repainted each time, as "120" may become "121" at the same width, but the
    // parent is realigned only if the width really changed.
    const bool changed = recordsInfoPanel_->GetWidth() != width;
    recordsInfoPanel_->SetWidth(width);
    recordsInfoPanel_->Invalidate();
    if (changed && GetParent()) GetParent()->Realign();
  }
  if (!visibleItems_.Contains(gsbiSelAggregationInfoEh) || !HandleAllocated()) {
    selectionInfoPanel_->SetVisible(false);
    selectionInfoDivider_->SetVisible(false);
    selectionInfoPanel_->Invalidate();
    return;
  }
  // Made at the first need and bound to the grid found then, so the panel must stay with that
  // grid.
  if (!selectionInfo_) selectionInfo_ = std::make_unique<TDBGridEhSelectionInfoEh>(grid);
  // The items' positions are measured with the same font and size as the whole line, because the
  // hit test compares the two.
  selectionInfoPanelText_ =
      selectionInfo_->GetSelectionInfoPanelText([this](const String& s) { return MeasureText(s, 0); });
  // An empty line, as with no selection, hides the panel and its divider.
  selectionInfoPanel_->SetVisible(!selectionInfoPanelText_.empty());
  selectionInfoDivider_->SetVisible(selectionInfoPanel_->GetVisible());
  // The width is computed from selectionInfoPanelText_, so the new text has to be stored first.
  // ResetWidth then fits the whole panel to it.
  selectionInfoPanel_->SetWidth(SelectionInfoWidth());
  selectionInfoPanel_->Invalidate();
  ResetWidth();
}

Integer TDBGridEhNavigatorPanel::AlignNavControls(Integer height) {
  // Nothing can be laid out while the form is loading or before the buttons exist. The answer is
  // then 0.
  if (GetComponentState().Contains(csLoading) || !recordsInfoPanel_) return 0;
  // The dataset buttons are square, so their width is the given height.
  buttonWidth_ = height;
  const bool rtl = UseRightToLeftAlignment();
  // x is the edge where the next control goes. In a client width of 300 with height 20, the first
  // two buttons start at 0 and 20, or at 280 and 260 under right-to-left alignment.
  Integer x = rtl ? GetClientWidth() : 0;
  auto place = [&](TControl* control, Integer width) {
    if (rtl) {
      x -= width;
      control->SetBounds(x, 0, width, height);
    } else {
      control->SetBounds(x, 0, width, height);
      x += width;
    }
  };
  if (recordsInfoPanel_->GetVisible())
    place(recordsInfoPanel_, recordsInfoPanel_->GetWidth());
  else
    recordsInfoPanel_->SetBounds(0, 0, 0, 0);
  if (navButtonsDivider_->GetVisible())
    place(navButtonsDivider_, DividerWidth());
  else
    navButtonsDivider_->SetBounds(0, 0, 0, 0);
  std::vector<TNavigateBtnEh> order{nbFirstEh, nbPriorEh, nbNextEh, nbLastEh};
  // Under right-to-left alignment controls are placed from the right, so the four moves are queued
  // backwards. They still read first, prior, next, last from left to right, which their arrow
  // pictures require.
  if (rtl) std::reverse(order.begin(), order.end());
  for (TNavigateBtnEh b : {nbInsertEh, nbDeleteEh, nbEditEh, nbPostEh, nbCancelEh, nbRefreshEh})
    order.push_back(b);
  for (TNavigateBtnEh b : order) {
    // A hidden button is parked just past the right edge with its normal size and takes no room in
    // the row.
    TNavButtonEh* button = navButtons_[b];
    if (button->GetVisible())
      place(button, buttonWidth_);
    else
      button->SetBounds(GetWidth() + 1, 0, buttonWidth_, GetHeight());
  }
  if (searchPanelControl_) {
    if (searchPanelControl_->GetVisible())
      place(searchPanelControl_, searchPanelControl_->CalcAutoWidthForHeight(height));
    else
      searchPanelControl_->SetBounds(0, 0, 0, 0);
  }
  // The aggregates panel and its divider are shown and hidden together, so one test covers both.
  if (selectionInfoDivider_->GetVisible()) {
    place(selectionInfoDivider_, DividerWidth());
    place(selectionInfoPanel_, selectionInfoPanel_->GetWidth());
  } else {
    selectionInfoDivider_->SetBounds(0, 0, 0, 0);
    selectionInfoPanel_->SetBounds(0, 0, 0, 0);
  }
  return rtl ? GetClientWidth() - x : x;
}

// Adds up the same controls that AlignNavControls places, so a control added to one must be added
// to the other. With a counter of 40, a divider of 7 and ten buttons at a height of 18, the sum is
// 227.
Integer TDBGridEhNavigatorPanel::OptimalWidth() {
  if (!HandleAllocated()) return 0;
  const Integer h = GetClientHeight();
  Integer width = 0;
  if (recordsInfoPanel_->GetVisible()) width += recordsInfoPanel_->GetWidth();
  if (navButtonsDivider_->GetVisible()) width += DividerWidth();
  for (TNavButtonEh* button : navButtons_)
    if (button->GetVisible()) width += h;
  if (selectionInfoPanel_->GetVisible()) width += DividerWidth() + selectionInfoPanel_->GetWidth();
  if (searchPanelControl_ && searchPanelControl_->GetVisible()) {
    width += searchPanelControl_->CalcAutoWidthForHeight(h);
    searchPanelControl_->AlignFindControls(searchPanelControl_->GetHeight());
  }
  // The sum is a client width. The difference between outer and client width is added because
  // ResetWidth sets the outer one.
  return width + GetWidth() - GetClientWidth();
}

void TDBGridEhNavigatorPanel::ResetWidth() {
  Integer width = OptimalWidth();
  // The strip's limit caps the wish: 500 wanted with 320 allowed gives 320. The floor of 0 comes
  // afterwards, so a negative limit cannot get through.
  if (auto* host = dynamic_cast<TGridScrollBarPanelControlEh*>(GetParent()))
    width = std::min(width, host->MaxSizeForExtraPanel());
  width = std::max(0, width);
  if (width != GetWidth()) SetWidth(width);
  // Runs even when the width stayed the same, since the strip around the panel may have changed
  // its size.
  PlaceInStrip();
}

void TDBGridEhNavigatorPanel::PlaceInStrip() {
  auto* host = dynamic_cast<TGridScrollBarPanelControlEh*>(GetParent());
  if (!host || !GetVisible()) return;
  const Integer width = GetWidth(), height = host->GetHeight();
  TScrollBar* scrollBar = host->GetScrollBar();
  // In a strip 600 wide with a panel of 227 the bar gets 373. It starts at 227, or at 0 with the
  // panel at 373 under right-to-left alignment, and never becomes narrower than 0.
  const Integer rest = std::max(0, host->GetClientWidth() - width);
  if (UseRightToLeftAlignment()) {
    scrollBar->SetBounds(0, scrollBar->GetTop(), rest, scrollBar->GetHeight());
    SetBounds(rest, 0, width, height);
  } else {
    SetBounds(0, 0, width, height);
    scrollBar->SetBounds(width, scrollBar->GetTop(), rest, scrollBar->GetHeight());
  }
}

void TDBGridEhNavigatorPanel::Resize() {
  TCustomControl::Resize();
  // The controls are one pixel lower than the panel and leave its bottom row free. As this height
  // is also the button width, a panel 20 high has buttons of 19.
  if (HandleAllocated()) AlignNavControls(GetHeight() - 1);
}

void TDBGridEhNavigatorPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  TCustomDBGridEh* grid = Grid();
  const TRect r = GetClientRect();
  if (grid) {
    FillVertGradientRectEh(canvas, r, grid->GetInternalColor(), grid->GetInternalFixedColor());
  }
  // The frame: along the top edge and down the right edge.
  canvas->GetPen()->SetColor(StyleServices()->GetSystemColor(borderColor_));
  // The end point of a polyline is not painted, so going to r.Bottom makes the last visible pixel
  // the bottom row.
  canvas->Polyline({TPoint(0, 0), TPoint(r.Right - 1, 0), TPoint(r.Right - 1, r.Bottom)});
}

void TDBGridEhNavigatorPanel::DividerPaint(TObject* sender) {
  auto* divider = static_cast<TNavButtonEh*>(sender);
  TCanvas* canvas = divider->GetCanvas();
  canvas->GetPen()->SetColor(borderColor_);
  // The line stands at the left edge and the rest of DividerWidth stays empty as a gap before the
  // next control.
  canvas->MoveTo(0, 0);
  canvas->LineTo(0, divider->GetHeight());
}

void TDBGridEhNavigatorPanel::InfoPanelPaint(TObject* sender) {
  TCustomDBGridEh* grid = Grid();
  if (!grid || !grid->GetDataLink()->GetActive()) return;
  auto* panel = static_cast<TNavButtonEh*>(sender);
  TCanvas* canvas = panel->GetCanvas();
  // The counter and the aggregates line share this painter, and the sender tells which text and
  // font size to use.
  const bool counter = panel == recordsInfoPanel_;
  canvas->GetFont()->Assign(grid->GetFont());
  if (counter) canvas->GetFont()->SetSize(GetFont()->GetSize() - 1);
  canvas->GetFont()->SetColor(grid->GetInternalFixedFontColor());
  // With a clear brush the text is drawn without a box behind it, so the panel's gradient stays
  // visible.
  canvas->GetBrush()->SetStyle(bsClear);
  const String text = counter ? RecordsInfoText() : selectionInfoPanelText_;
  TRect r = panel->GetClientRect();
  if (counter) InflateRect(&r, -1, 0);
  // Text 60 wide in a panel of 100 starts at 20. ItemAt relies on this centring, so a change here
  // has to be made there too.
  canvas->TextOut(r.Left + (r.Width() - canvas->TextWidth(text)) / 2,
                  r.Top + (r.Height() - canvas->TextHeight(text)) / 2, text);
}

void TDBGridEhNavigatorPanel::SelectionInfoMouseUp(TObject* /*sender*/, TMouseButton /*button*/,
                                                   TShiftState /*shift*/, Integer x, Integer y) {
  // It is null until UpdateInfoPanels has run once with the aggregates line switched on.
  if (!selectionInfo_) return;
  // The line is drawn centred: the hit test takes the same offset.
  const TSelectionInfoPanelDataItemEh* item =
      selectionInfo_->ItemAt(x, selectionInfoPanel_->GetWidth(), MeasureText(selectionInfoPanelText_, 0));
  if (!item) return;
  TPopupMenu* menu = CopyMenu();
  // The hint is what the shared menu copies, so it has to be set before Popup. Each use overwrites
  // the value of the one before.
  menu->GetItems()->GetItem(0)->SetHint(item->Text);
  // x and y are relative to the aggregates panel, while Popup expects screen coordinates.
  const TPoint p = selectionInfoPanel_->ClientToScreen(TPoint(x, y));
  menu->Popup(p.X, p.Y);
}

// ---- Hooks of the grid ----

TDBGridEhNavigatorPanel* FindGridNavigatorPanel(TCustomDBGridEh* grid) {
  // The grid keeps no pointer to the panel here: it is found by type among the children of the
  // scroll-bar panel, and the first match counts.
  TGridScrollBarPanelControlEh* host = grid->GetHorzScrollBarPanelControl();
  if (!host) return nullptr;
  for (Integer i = 0; i < host->GetControlCount(); ++i)
    if (auto* panel = dynamic_cast<TDBGridEhNavigatorPanel*>(host->GetControl(i))) return panel;
  return nullptr;
}

namespace {

void LayoutNavigator(TCustomDBGridEh* grid) {
  auto* bar = dynamic_cast<THorzDBGridEhScrollBar*>(grid->GetHorzScrollBar());
  TGridScrollBarPanelControlEh* host = grid->GetHorzScrollBarPanelControl();
  if (!bar || !host) return;
  TDBGridEhScrollBarPanel* options = bar->GetExtraPanel();
  TDBGridEhNavigatorPanel* panel = FindGridNavigatorPanel(grid);
  if (!options->GetVisible()) {
    // The panel is only hidden, so it can be shown again later with its handlers and custom hints
    // intact.
    if (panel) panel->SetVisible(false);
    return;
  }
  if (!panel) {
    // The host both owns and parents the panel, so the panel goes away with it and Grid() finds
    // the grid two levels up.
    panel = new TDBGridEhNavigatorPanel(host);
    panel->SetParent(host);
  }
  panel->SetVisibleButtons(options->GetNavigatorButtons());
  panel->SetVisibleItems(options->GetVisibleItems());
  panel->SetDataSource(grid->GetDataSource());
  panel->SetBorderColor(grid->GetGridLineParams()->GetBrightColor());
  panel->SetVisible(true);
  // Before the strip has a window only the settings above are passed on. Sizes have to wait for a
  // later call.
  if (!host->HandleAllocated()) return;
  // The height is set first because OptimalWidth derives the width of the buttons from it.
  panel->SetBounds(panel->GetLeft(), 0, std::max(panel->GetWidth(), 1), host->GetHeight());
  panel->UpdateInfoPanels();
  // UpdateInfoPanels returns before its own ResetWidth when the aggregates line is switched off,
  // so the width is settled here in any case.
  panel->ResetWidth();
}

void NavigatorSelectionChanged(TCustomDBGridEh* grid) {
  if (TDBGridEhNavigatorPanel* panel = FindGridNavigatorPanel(grid); panel && panel->GetVisible()) {
    panel->UpdateInfoPanels();
    // The aggregates line may have grown, shrunk or vanished with the selection, so the strip is
    // laid out again.
    LayoutNavigator(grid);
  }
}

void NavigatorDataSetChanged(TCustomDBGridEh* grid) {
  // DataChanged also refreshes the counter and the aggregates line, as it ends in
  // UpdateInfoPanels.
  if (TDBGridEhNavigatorPanel* panel = FindGridNavigatorPanel(grid); panel && panel->GetVisible())
    panel->DataChanged();
}

}  // namespace

void InitDBGridEhToolCtrls() {
  InitDBGridEhSearchPanel();
  // The current set is read, three entries are replaced and the whole is written back, so hooks
  // installed earlier in the other entries survive.
  TDBGridEhToolPanelHooks hooks = GetDBGridEhToolPanelHooks();
  hooks.LayoutNavigator = LayoutNavigator;
  hooks.GridSelectionChanged = NavigatorSelectionChanged;
  hooks.DataSetChanged = NavigatorDataSetChanged;
  SetDBGridEhToolPanelHooks(hooks);
}
