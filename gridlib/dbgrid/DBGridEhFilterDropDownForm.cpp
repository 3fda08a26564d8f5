// The filter drop-down forms.
#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"

#include <algorithm>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/dbgrid/DBGridEhSimpleFilterDlg.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/classes/StringList.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// The list items hold no form pointer, so they find it through the list box's owner. A null list
// box or an owner of another type gives null, and the item handlers then do nothing.
TFilterDropDownForm* FormOfList(TCustomListboxEh* listbox) {
  return dynamic_cast<TFilterDropDownForm*>(listbox ? listbox->GetOwner() : nullptr);
}

TRect CheckBoxIn(const TRect& area) {
  // Centres the box in the area. With an area 20 wide and a box 13 wide the left offset is (20 -
  // 13) / 2 = 3.
  const Integer left = area.Left + (area.Width() - CheckBoxWidthEh()) / 2;
  const Integer top = area.Top + (area.Height() - CheckBoxHeightEh()) / 2;
  return TRect(left, top, left + CheckBoxWidthEh(), top + CheckBoxHeightEh());
}

// A value line of the form's list: its tick lives in the form, through the line's BaseList index.
class TDDFormListboxItemEhData : public TCustomListboxItemEh {
  KIV_CLASS(TDDFormListboxItemEhData, TCustomListboxItemEh)
 public:
  void GetDisplayText(TCustomListboxEh* sender, Integer index, String& text) override {
    sender->GetItemTextDefault(index, text);
    if (text.empty()) text = GetGridLibLanguageConsts()->GetSTFilterListItem_Empties();
  }
  // Paints in three layers: the check box area, the text through DefaultDrawItem, then the search
  // marking over that text. The tick is read from the form on each paint, so changing a tick needs
  // no more than an Invalidate of the list.
  void DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect, TGridDrawState state) override {
    TFilterDropDownForm* form = FormOfList(sender);
    if (form == nullptr) return;
    TRect boxRect, textRect;
    TDBGridFilterPopupListboxItemEh::SplitRect(sender, rect, boxRect, textRect);
    const Integer down = form->FPopupListboxDownIndex, hover = form->FPopupListboxDragHoverIndex;
    const bool inDrag =
        down >= 0 && hover >= 0 && index >= std::min(down, hover) && index <= std::max(down, hover);
    TCanvas* canvas = sender->GetCanvas();
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(inDrag ? clHighlight : sender->GetColor()));
    canvas->FillRect(boxRect);
    const bool ticked = form->IsBaseLineTicked(form->ListRef(index));
    // The box under the mouse is hot, unless a press holds the mouse.
    const bool hot = form->FHotLine == index && GetCaptureControl() == nullptr;
    DrawCheckBoxEh(canvas->GetHandle(), CheckBoxIn(boxRect), ticked ? cbChecked : cbUnchecked, true, false,
                   inDrag, hot);
    // The state is a by-value copy, so marking the line as selected here affects the drawing of
    // its text and nothing else.
    if (inDrag) state << gdSelected;
    sender->DefaultDrawItem(index, textRect, state);
    // The search text is marked wherever it stands in the line, as the list was narrowed by it.
    const String search = form->GetSearchEdit()->GetText();
    if (search.empty()) return;
    String text;
    GetDisplayText(sender, index, text);
    // Marked where the list box wrote the text: right to left at its mirrored place.
    const TAlignment shown = sender->CellTextAlignment(sender->GetItemAlignment());
    sender->DrawUnmirrored(canvas, textRect, [&](const TRect& r) {
      Integer outside = 0;
      DrawHighlightedTextEh(canvas, r, 2, 1, text, shown, false, false, search, true, false, false,
                            FilterSearchHighlightColor, outside);
    });
  }
  // A press records where it began and changes no tick; MouseUp decides between click and drag.
  // The second press of a double click is skipped, so the down index stays -1 and its release
  // changes nothing, leaving the line toggled once.
  void MouseDown(TCustomListboxEh* sender, Integer index, TPoint, TMouseButton button,
                 TShiftState shift) override {
    TFilterDropDownForm* form = FormOfList(sender);
    if (form == nullptr || button != mbLeft || shift.Contains(ssDouble)) return;
    form->FPopupListboxDownIndex = index;
    form->FPopupListboxDragHoverIndex = index;
  }
  void MouseMove(TCustomListboxEh* sender, Integer index, TPoint, TShiftState) override {
    TFilterDropDownForm* form = FormOfList(sender);
    if (form == nullptr) return;
    // Repainting only when the line changes keeps small moves within one line from redrawing the
    // list.
    if (form->FHotLine != index) {
      form->FHotLine = index;
      sender->Invalidate();
    }
    if (form->FPopupListboxDownIndex < 0 || form->FPopupListboxDragHoverIndex == index) return;
    form->FPopupListboxDragHoverIndex = index;
    sender->Invalidate();
  }
  void MouseUp(TCustomListboxEh* sender, Integer index, TPoint, TMouseButton, TShiftState) override {
    TFilterDropDownForm* form = FormOfList(sender);
    if (form == nullptr) return;
    // Copied before the guard below is set up, since the guard clears the form's fields on each
    // way out, the early return for a release without a press included.
    const Integer down = form->FPopupListboxDownIndex;
    auto reset = MakeScopeExit([form, sender] {
      form->FPopupListboxDownIndex = -1;
      form->FPopupListboxDragHoverIndex = -1;
      sender->Invalidate();
    });
    if (down < 0) return;
    if (index == down) {
      // Set before ExecuteLine, which would otherwise clear the other ticks; a click adds or
      // removes one value and keeps the rest.
      form->FEnterNotClearData = true;
      form->ExecuteLine(index);
      sender->SetItemIndex(index);
      return;
    }
    // A drag gives the whole range the opposite of the pressed line's former tick; a range from the
    // select-all line starts at the first value.
    const bool tick = !form->IsBaseLineTicked(form->ListRef(down));
    const Integer last = std::min<Integer>(std::max(down, index), sender->GetCount() - 1);
    for (Integer i = std::max<Integer>(std::min(down, index), 1); i <= last; ++i) {
      const Integer ref = form->ListRef(i);
      if (ref >= 0) form->ListValuesCheckingState()[static_cast<size_t>(ref)] = tick;
    }
    form->UpdateSelectAllState();
    sender->SetItemIndex(index);
  }
  // Unlike a click, this does not set FEnterNotClearData, so ExecuteLine may first clear the other
  // ticks.
  void Execute(TCustomListboxEh* sender, Integer index, TPoint, TShiftState) override {
    if (TFilterDropDownForm* form = FormOfList(sender)) form->ExecuteLine(index);
  }
};

// The first line of the list. It shares the mouse handling of the value lines but draws its box
// from the form's three-state summary, as it has no tick of its own.
class TDDFormListboxItemEhSelectAll : public TDDFormListboxItemEhData {
  KIV_CLASS(TDDFormListboxItemEhSelectAll, TDDFormListboxItemEhData)
 public:
  void GetDisplayText(TCustomListboxEh* sender, Integer index, String& text) override {
    sender->GetItemTextDefault(index, text);
  }
  void DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect, TGridDrawState state) override {
    TFilterDropDownForm* form = FormOfList(sender);
    if (form == nullptr) return;
    TRect boxRect, textRect;
    TDBGridFilterPopupListboxItemEh::SplitRect(sender, rect, boxRect, textRect);
    TCanvas* canvas = sender->GetCanvas();
    canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(sender->GetColor()));
    canvas->FillRect(boxRect);
    DrawCheckBoxEh(canvas->GetHandle(), CheckBoxIn(boxRect), form->GetSelectAllState(), true, false, false,
                   false);
    sender->DefaultDrawItem(index, textRect, state);
  }
};

// One static item serves all value lines of all filter forms, so it must hold no data about a line
// or a form. What it needs comes from the list box and index passed to each call.
TDDFormListboxItemEhData* DataItem() {
  static TDDFormListboxItemEhData item;
  return &item;
}

TDDFormListboxItemEhSelectAll* SelectAllItem() {
  static TDDFormListboxItemEhSelectAll item;
  return &item;
}

TFilterDropDownForm* globalFilterForm = nullptr;
TDBGridFilterDropDownForm* globalGridFilterForm = nullptr;

}  // namespace

// ---- Filter form ----

TFilterDropDownForm::TFilterDropDownForm(TComponent* owner)
    : TCustomDropDownFormEh(owner, 0), FBaseList(std::make_unique<TStringList>()) {
  SetClientWidth(273);
  SetClientHeight(320);
  SetColor(clBtnFace);
  // The form sees keys before the focused control does, which lets Escape cancel the form while
  // the search box or the list has the focus.
  SetKeyPreview(true);
  SetFormElements(TDropDownFormElementsEh{ddfeLeftGripEh, ddfeRightGripEh});
  FMenuItemHeight = GetSystemMetrics(SM_CYMENU) + 2;
  // The margin equals the height of a menu button, so the square that holds a sort marker fits in
  // the space left of the caption.
  FLeftMargin = FMenuItemHeight;

  pButtons = new TPanel(this);
  pButtons->SetParent(this);
  pButtons->SetAlign(alBottom);
  pButtons->SetHeight(41);
  pButtons->SetBevelOuter(bvNone);
  pButtons->SetCaption(String());
  bOk = new TButton(this);
  bOk->SetParent(pButtons);
  bOk->SetBounds(101, 10, 75, 22);
  bOk->SetDefault(true);
  bOk->SetModalResult(mrOk);
  bOk->OnClick = TNotifyEvent(this, &TFilterDropDownForm::bOkClick);
  bCancel = new TButton(this);
  bCancel->SetParent(pButtons);
  bCancel->SetBounds(182, 10, 75, 22);
  bCancel->SetModalResult(mrCancel);
  bCancel->OnClick = TNotifyEvent(this, &TFilterDropDownForm::bCancelClick);

  FSearchEdit = new TDBEditEh(this);
  FSearchEdit->SetParent(this);
  FSearchEdit->OnChange = TNotifyEvent(this, &TFilterDropDownForm::SearchEditChange);
  TEditButtonEh* clear = FSearchEdit->GetEditButtons()->Add();
  clear->SetStyle(ebsGlyphEh);
  clear->SetEnabled(false);
  // The same picture in every state; the painter greys it while the box is empty.
  FClearImages = std::make_unique<TImageList>(nullptr, 16, 16);
  FillFilterSearchClearImagesEh(FClearImages.get());
  TEditButtonImagesEh* images = clear->GetImages();
  images->SetNormalImages(FClearImages.get());
  images->SetHotImages(FClearImages.get());
  images->SetPressedImages(FClearImages.get());
  images->SetDisabledImages(FClearImages.get());
  clear->OnClick = TButtonClickEventEh(this, &TFilterDropDownForm::SearchButtonClick);

  FFilterList = new TCustomListboxEh(this);
  // Right to left its lines read as the rest of the form: the check box at the right, the text beside.
  FFilterList->SetReflectCellTextAlignment(true);
  FFilterList->SetParent(this);
  // With this on, the object stored with each line draws it and takes its mouse events, so a line
  // added without one would lack the check box behaviour.
  FFilterList->SetUseItemObjects(true);
  FFilterList->GetSelectionDrawParams()->SetSelectionStyle(gsdsClassicEh);
  FFilterList->OnKeyPress = TKeyPressEvent(this, &TFilterDropDownForm::FilterListKeyPress);
  FFilterList->OnMouseLeave = TNotifyEvent(this, &TFilterDropDownForm::FilterListMouseLeave);

  OnInitForm = TInitDropDownFormEventEh(this, &TFilterDropDownForm::CustomDropDownFormEhInitForm);
  OnKeyDown = TKeyEvent(this, &TFilterDropDownForm::CustomDropDownFormEhKeyDown);
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  bOk->SetCaption(texts->GetOKButtonEh());
  bCancel->SetCaption(texts->GetCancelButtonEh());
  RealignControls();
}

TFilterDropDownForm::~TFilterDropDownForm() {
  // Without this reset FilterDropDownForm would go on returning a pointer to the destroyed form;
  // with it the next call makes a new one.
  if (globalFilterForm == this) globalFilterForm = nullptr;
  // The button borrows the list: it lets go of it before the list goes.
  if (FSearchEdit) {
    TEditButtonImagesEh* images = FSearchEdit->GetEditButtons()->GetEditButton(0)->GetImages();
    images->SetNormalImages(nullptr);
    images->SetHotImages(nullptr);
    images->SetPressedImages(nullptr);
    images->SetDisabledImages(nullptr);
  }
}

// Draws the cross on a background of the mask colour, which AddMasked turns transparent. The list
// is cleared first, so calling this again on each opening replaces the picture instead of adding
// another.
void FillFilterSearchClearImagesEh(TImageList* images) {
  images->Clear();
  TBitmap picture(images->GetWidth(), images->GetHeight());
  TCanvas* canvas = picture.GetCanvas();
  const TColor mask = RGB(255, 0, 255);
  canvas->GetBrush()->SetColor(mask);
  canvas->FillRect(TRect(0, 0, images->GetWidth(), images->GetHeight()));
  // A cross: one pixel thin in the classic look, two in the themed one.
  const TColor ink = StyleServices()->GetSystemColor(clBtnText);
  const Integer cx = images->GetWidth() / 2, cy = images->GetHeight() / 2;
  const Integer thick = ThemesEnabledEh() ? 2 : 1;
  canvas->GetBrush()->SetColor(ink);
  // Two diagonals of seven steps around the centre. In a 16 by 16 picture the centre is 8, so one
  // runs from (5, 5) to (11, 11) and the other from (5, 11) to (11, 5). The right and bottom edges
  // of a filled rectangle are exclusive, hence the + 1 and + thick.
  for (Integer d = -3; d <= 3; ++d) {
    canvas->FillRect(TRect(cx + d, cy + d, cx + d + thick, cy + d + 1));
    canvas->FillRect(TRect(cx + d, cy - d, cx + d + thick, cy - d + 1));
  }
  images->AddMasked(&picture, mask);
}

Integer TFilterDropDownForm::ListRef(Integer line) const {
  return line >= 0 && static_cast<size_t>(line) < FListRefCheckingState.size()
             ? FListRefCheckingState[static_cast<size_t>(line)]
             : -1;
}

// Accepts the -1 from ListRef and answers false, so callers can pass a mapped line without
// checking it first.
bool TFilterDropDownForm::IsBaseLineTicked(Integer baseIndex) const {
  return baseIndex >= 0 && static_cast<size_t>(baseIndex) < FListValuesCheckingState.size() &&
         FListValuesCheckingState[static_cast<size_t>(baseIndex)];
}

// Must follow each refill of the base list and come before the ticks are loaded, as it resets them
// all. It keeps one tick for each base entry, the size that the range drag relies on when it
// writes by base index.
void TFilterDropDownForm::InitDataForBaseList() {
  for (Integer i = 0; i < FBaseList->GetCount(); ++i)
    if (FBaseList->Objects(i) == nullptr) FBaseList->PutObject(i, DataItem());
  FListValuesCheckingState.assign(static_cast<size_t>(FBaseList->GetCount()), false);
  // One entry more than the base list, for the select-all line. All are -1, so no line refers to a
  // value until UpdateFilterList builds the real mapping.
  FListRefCheckingState.assign(static_cast<size_t>(FBaseList->GetCount()) + 1, -1);
}

// Rebuilds the visible lines and the line-to-base table together; the two must stay in step, as
// drawing and ticking both go through the table. The ticks are kept by base index and are not
// touched here.
void TFilterDropDownForm::UpdateFilterList() {
  // Always the whole list: a list cut short by a waiting key would let select-all tick only part of
  // what the search shows.
  const String search = AnsiUpperCase(FSearchEdit->GetText());
  TStrings* lines = FFilterList->GetItems();
  lines->BeginUpdate();
  // The guard ends the update even if adding a line throws, so the list is not left locked.
  auto endUpdate = MakeScopeExit([lines] { lines->EndUpdate(); });
  lines->Clear();
  FListRefCheckingState.assign(1, -1);
  lines->AddObject(GetGridLibLanguageConsts()->GetSTFilterListItem_SelectAll(), SelectAllItem());
  for (Integer i = 0; i < FBaseList->GetCount(); ++i) {
    // A case-insensitive search anywhere in the text: "an" finds "Banana". With a search typed in,
    // blank values drop out, as nothing can be found in an empty text.
    if (!search.empty() && AnsiUpperCase(FBaseList->Get(i)).find(search) == String::npos) continue;
    lines->AddObject(FBaseList->Get(i), DataItem());
    FListRefCheckingState.push_back(i);
  }
  FFilterList->UpdateRowCount();
  FFilterList->Invalidate();
}

// Sums up the value lines now shown, not the whole base list. It has to run after each change of
// ticks or of the search, since the select-all box shows this stored state.
void TFilterDropDownForm::UpdateSelectAllState() {
  bool any = false, all = true;
  for (size_t line = 1; line < FListRefCheckingState.size(); ++line) {
    const bool ticked = IsBaseLineTicked(FListRefCheckingState[line]);
    any = any || ticked;
    all = all && ticked;
  }
  // Testing for no ticks first matters for an empty list: there "all" is still true, yet the box
  // must show unchecked.
  FSelectAllState = !any ? cbUnchecked : all ? cbChecked : cbGrayed;
  FFilterList->Invalidate();
}

void TFilterDropDownForm::ToggleSelectAll() {
  // A partly ticked list counts as not unchecked, so the first press clears the shown lines and
  // the next one ticks them.
  const bool tick = FSelectAllState == cbUnchecked;
  // Lines the search hides keep their ticks.
  for (size_t line = 1; line < FListRefCheckingState.size(); ++line) {
    const Integer ref = FListRefCheckingState[line];
    if (ref >= 0 && static_cast<size_t>(ref) < FListValuesCheckingState.size())
      FListValuesCheckingState[static_cast<size_t>(ref)] = tick;
  }
  UpdateSelectAllState();
}

void TFilterDropDownForm::ExecuteLine(Integer line) {
  if (line == 0) {
    ToggleSelectAll();
    return;
  }
  const Integer ref = ListRef(line);
  if (ref < 0 || static_cast<size_t>(ref) >= FListValuesCheckingState.size()) return;
  // As long as the flag is off, executing a line leaves that value as the sole choice: with values
  // 1 and 3 ticked, executing 3 clears both and then ticks 3. A click or the space bar turns the
  // flag on, and it stays on until the form is opened again, so later calls just toggle.
  if (!FEnterNotClearData) std::fill(FListValuesCheckingState.begin(), FListValuesCheckingState.end(), false);
  FListValuesCheckingState[static_cast<size_t>(ref)] = !FListValuesCheckingState[static_cast<size_t>(ref)];
  UpdateSelectAllState();
}

void TFilterDropDownForm::SearchEditChange(TObject* /*sender*/) {
  UpdateFilterList();
  UpdateSelectAllState();
  FSearchEdit->GetEditButtons()->GetEditButton(0)->SetEnabled(!FSearchEdit->GetText().empty());
}

void TFilterDropDownForm::SearchButtonClick(TObject* /*sender*/, bool& handled) {
  // The list is not rebuilt here; that is left to SearchEditChange, the edit's change handler,
  // which also disables this button once the box is empty.
  FSearchEdit->SetText(String());
  handled = true;
}

void TFilterDropDownForm::FilterListKeyPress(TObject* /*sender*/, Char& key) {
  if (key != u' ') return;
  const Integer line = FFilterList->GetItemIndex();
  if (line < 0 || line >= FFilterList->GetItems()->GetCount()) return;
  // The space bar acts like a click: it toggles the current line and keeps the other ticks. The
  // key is then zeroed so that it is not handled further.
  FEnterNotClearData = true;
  ExecuteLine(line);
  key = 0;
}

void TFilterDropDownForm::FilterListMouseLeave(TObject* /*sender*/) {
  if (FHotLine < 0) return;
  FHotLine = -1;
  FFilterList->Invalidate();
}

void TFilterDropDownForm::Init() {
  if (FFilterList->CanFocus()) SetActiveControl(FFilterList);
  FSearchEdit->SetText(String());
}

void TFilterDropDownForm::CustomDropDownFormEhInitForm(TCustomDropDownFormEh* /*sender*/,
                                                       TDynVarsEh* /*params*/) {
  // The cross follows the style in force.
  FillFilterSearchClearImagesEh(FClearImages.get());
  // Measured off screen: the list's own canvas draws only while it paints.
  TBitmap measure(1, 1);
  measure.GetCanvas()->SetFont(FFilterList->GetFont());
  FFilterList->SetItemHeight(measure.GetCanvas()->TextHeight(u"Wg") + 1);
  FSearchEdit->SetText(String());
  // Called directly as well as on a change of text, because the base list may be new although the
  // search box was empty already.
  UpdateFilterList();
  FPopupListboxDownIndex = -1;
  FPopupListboxDragHoverIndex = -1;
  FHotLine = -1;
  // Each opening starts in the mode where executing a line replaces the ticks loaded from the
  // filter.
  FEnterNotClearData = false;
  UpdateSelectAllState();
  RealignControls();
  Init();
}

void TFilterDropDownForm::CustomDropDownFormEhKeyDown(TObject* sender, Word& key, TShiftState shift) {
  if (key == VK_ESCAPE && shift.Empty()) {
    bCancelClick(sender);
    key = 0;
  }
}

void TFilterDropDownForm::bOkClick(TObject* /*sender*/) {
  // The result is set before Close so that it is in place when the drop-down ends and its caller
  // learns whether to accept.
  SetModalResult(mrOk);
  Close();
}

void TFilterDropDownForm::bCancelClick(TObject* /*sender*/) {
  SetModalResult(mrCancel);
  Close();
}

// Lays out the search box, the list and the two buttons from the form's current size. The search
// box keeps its top, which a derived form sets beforehand, and the list fills the space from there
// to the button panel, never below 10 pixels either way.
void TFilterDropDownForm::RealignControls() {
  const TRect client = GetControlClientRect();
  const Integer top = FSearchEdit->GetTop();
  const Integer panelTop = pButtons->GetTop();
  const bool rtl = UseRightToLeftAlignment();
  const Integer left = rtl ? client.Left + 5 : client.Left + FLeftMargin;
  const Integer right = rtl ? client.Right - FLeftMargin : client.Right - 5;
  FSearchEdit->SetBounds(left, top, std::max(right - left, 10), FSearchEdit->GetHeight());
  const Integer listTop = FSearchEdit->GetTop() + FSearchEdit->GetHeight() + 5;
  FFilterList->SetBounds(left, listTop, std::max(right - left, 10), std::max(panelTop - 5 - listTop, 10));
  const Integer width = pButtons->GetClientWidth();
  // Cancel is placed first because OK is measured from it. In a panel 273 wide with buttons of 75,
  // Cancel lands at 273 - 16 - 75 = 182 and OK at 182 - 6 - 75 = 101; right to left they land at
  // 16 and 97.
  bCancel->SetLeft(rtl ? 16 : width - 16 - bCancel->GetWidth());
  bOk->SetLeft(rtl ? 16 + bCancel->GetWidth() + 6 : bCancel->GetLeft() - 6 - bOk->GetWidth());
}

void TFilterDropDownForm::DrawBorder(const TRect& rect) {
  if (!ThemesEnabledEh()) {
    TCustomDropDownFormEh::DrawBorder(rect);
    return;
  }
  HDC dc = GetCanvas()->GetHandle();
  const Integer saved = SaveDC(dc);
  auto restore = MakeScopeExit([&] { RestoreDC(dc, saved); });
  const Integer width = GetDropDownBorderWidth();
  // The inside is cut out of the clip region, so the themed frame element paints the border strip
  // and leaves the client area alone. Restoring the device context brings the old clip region
  // back.
  ExcludeClipRect(dc, rect.Left + width, rect.Top + width, rect.Right - width, rect.Bottom - width);
  TCustomStyleServices* ss = StyleServices();
  ss->DrawElement(dc, ss->GetElementDetails(twSmallFrameBottomActive), rect);
}

void TFilterDropDownForm::Resize() {
  TCustomDropDownFormEh::Resize();
  // Setting the size in the constructor can bring this call before the controls exist. The list is
  // created after the button panel and the search box, so once it is there the layout can use all
  // of them.
  if (FFilterList) RealignControls();
}

// ---- Menu buttons ----

TMenuButtonEh::TMenuButtonEh(TComponent* owner) : TCustomControl(owner) {}

void TMenuButtonEh::WndProc(TMessage& message) {
  TCustomControl::WndProc(message);
  // The hot look follows the mouse only where the themed painter draws it.
  if ((message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) && ThemesEnabledEh() &&
      !GetComponentState().Contains(csDesigning)) {
    // Entering a disabled button does not make it hot, and leaving always clears the flag.
    FMouseInControl = message.Msg == CM_MOUSEENTER && GetEnabled();
    Invalidate();
  }
}

bool TMenuButtonEh::IsHot() const {
  // Keyboard focus gives the same look as the mouse, in the classic style too, where the mouse
  // flag is not set. The cast is there because Focused is called from a const method.
  return !IsLine() && (FMouseInControl || const_cast<TMenuButtonEh*>(this)->Focused());
}

void TMenuButtonEh::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect rect = GetClientRect();
  TCustomStyleServices* ss = StyleServices();
  const bool themed = ThemesEnabledEh();
  canvas->GetBrush()->SetColor(ss->GetSystemColor(GetParent() ? GetParent()->GetColor() : clBtnFace));
  canvas->FillRect(rect);
  if (IsLine()) {
    if (themed) {
      ss->DrawElement(canvas->GetHandle(), ss->GetElementDetails(tmPopupSeparator), rect);
      return;
    }
    canvas->GetPen()->SetColor(ss->GetSystemColor(clBtnShadow));
    const Integer y = (rect.Top + rect.Bottom) / 2;
    canvas->MoveTo(rect.Left + FCaptionMargin, y);
    canvas->LineTo(rect.Right, y);
    return;
  }
  canvas->SetFont(GetFont());
  if (IsHot()) {
    if (themed) {
      const TThemedElementDetails hot = ss->GetElementDetails(tmPopupItemHot);
      ss->DrawElement(canvas->GetHandle(), hot, rect);
      // A starting value, which stays in use if the style supplies no text colour for this
      // element.
      TColor text = clHighlightText;
      ss->GetElementColor(hot, ecTextColor, text);
      canvas->GetFont()->SetColor(ss->GetSystemColor(text));
    } else {
      canvas->GetBrush()->SetColor(ss->GetSystemColor(clHighlight));
      canvas->FillRect(rect);
      canvas->GetFont()->SetColor(ss->GetSystemColor(clHighlightText));
    }
  } else {
    canvas->GetFont()->SetColor(ss->GetSystemColor(GetFont()->GetColor()));
  }
  TRect textRect = rect;
  if (UseRightToLeftAlignment())
    textRect.Right -= FCaptionMargin;
  else
    textRect.Left += FCaptionMargin;
  TWriteTextParamsEh params;
  params.Alignment = UseRightToLeftAlignment() ? taRightJustify : taLeftJustify;
  params.Layout = 1;
  params.WrapMode = 2;
  params.Opaque = false;
  params.RightToLeft = UseRightToLeftAlignment();
  WriteTextExEh(canvas, GetCaption(), textRect, params);
}

void TDBGridMenuButtonEh::Paint() {
  TMenuButtonEh::Paint();
  if (FSortState == smNoneEh) return;
  const TRect client = GetClientRect();
  // The marker gets a square as high as the button at its leading edge. For a button 273 by 21
  // that is 0 to 21, or 252 to 273 when right to left, inside the margin the caption leaves free.
  const Integer side = client.Height();
  DrawSortMarker(UseRightToLeftAlignment() ? TRect(client.Right - side, 0, client.Right, side)
                                           : TRect(0, 0, side, side));
}

void TDBGridMenuButtonEh::DrawSortMarker(const TRect& rect) {
  TCustomDBGridEh* grid = FColumn ? FColumn->GetDBGrid() : nullptr;
  TDBGridEhStyle* style = GetGlobalGridStyle();
  // Without a column there is no grid to take the marker style from, so the button then shows its
  // caption alone.
  if (grid == nullptr || style == nullptr) return;
  const TSortMarkerStyleEh markerStyle = grid->GetTitleParams()->GetSortMarkerStyle();
  const TSize size = style->GetSortMarkerSize(GetCanvas(), markerStyle);
  const Integer left = rect.Left + (rect.Width() - size.cx) / 2;
  const Integer top = rect.Top + (rect.Height() - size.cy) / 2;
  style->DrawSortMarker(GetCanvas(), markerStyle, FColumn, FSortState, false,
                        TRect(left, top, left + size.cx, top + size.cy));
}

// ---- Grid form ----

TDBGridFilterDropDownForm::TDBGridFilterDropDownForm(TComponent* owner) : TFilterDropDownForm(owner) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  // Made in reverse: each new top-aligned button goes above the ones before it.
  LineMenuButton2 = NewButton(u"-", smNoneEh);
  CustomFilterButton = NewButton(texts->GetSTFilterListItem_CustomFilter(), smNoneEh);
  ClearColumnFilterButton = NewButton(texts->GetSTFilterListItem_ClearFilterInColumn(), smNoneEh);
  ClearFilterButton = NewButton(texts->GetSTFilterListItem_ClearFilter(), smNoneEh);
  LineMenuButton1 = NewButton(u"-", smNoneEh);
  SortButton2 = NewButton(texts->GetSTFilterListItem_SortingByDescend(), smDownEh);
  // Has to be the last one made: RealignControls takes a null SortButton1 to mean that the set of
  // buttons is not yet complete.
  SortButton1 = NewButton(texts->GetSTFilterListItem_SortingByAscend(), smUpEh);
  // Room for seven full-height buttons, though two are separators only 5 high. With an item height
  // of 21 this adds 147 while the buttons take 115, and the other 32 go to the list.
  SetClientHeight(GetClientHeight() + 7 * FMenuItemHeight);
  RealignControls();
}

TDBGridMenuButtonEh* TDBGridFilterDropDownForm::NewButton(const String& caption, TSortMarkerEh sortState) {
  auto* button = new TDBGridMenuButtonEh(this);
  button->SetParent(this);
  button->SetCaption(caption);
  button->SetHeight(caption == u"-" ? 5 : FMenuItemHeight);
  button->SetCaptionMargin(FLeftMargin);
  button->SetSortState(sortState);
  // A separator is disabled so that it takes neither clicks nor the hot look.
  button->SetEnabled(caption != u"-");
  button->OnClick = TNotifyEvent(this, &TDBGridFilterDropDownForm::MenuButtonClick);
  return button;
}

// Stacks the buttons from the top, puts the search box below them and then lets the base class
// place the rest. It must run again after a change of column, since that decides which buttons
// show and which column their markers are drawn for.
void TDBGridFilterDropDownForm::RealignControls() {
  if (SortButton1 == nullptr) {
    TFilterDropDownForm::RealignControls();
    return;
  }
  TCustomDBGridEh* grid = FColumn ? FColumn->GetDBGrid() : nullptr;
  // Sorting is offered when the grid marks sorting by itself and this title acts as a button.
  // Otherwise the two sort buttons and their separator are hidden, and as they add nothing to y,
  // the filter commands move up.
  const bool sorting =
      grid && grid->GetOptionsEh().Contains(dghAutoSortMarking) && FColumn->GetTitle()->GetTitleButton();
  const TRect client = GetControlClientRect();
  Integer y = client.Top;
  for (TDBGridMenuButtonEh* button : {SortButton1, SortButton2, LineMenuButton1, ClearFilterButton,
                                      ClearColumnFilterButton, CustomFilterButton, LineMenuButton2}) {
    button->FColumn = FColumn;
    const bool shown =
        sorting || (button != SortButton1 && button != SortButton2 && button != LineMenuButton1);
    button->SetVisible(shown);
    if (!shown) continue;
    button->SetBounds(client.Left, y, client.Width(), button->GetHeight());
    y += button->GetHeight();
  }
  GetSearchEdit()->SetTop(y + 5);
  TFilterDropDownForm::RealignControls();
}

void TDBGridFilterDropDownForm::MenuButtonClick(TObject* sender) {
  TColumnEh* column = FColumn;
  // Column and grid are read before Close, because the handler that runs when the drop-down ends
  // sets the form's column to null.
  TCustomDBGridEh* grid = column ? column->GetDBGrid() : nullptr;
  // The ticks are not applied: the form closes as cancelled before the command runs.
  SetModalResult(mrCancel);
  Close();
  if (grid == nullptr) return;
  if (sender == SortButton1 || sender == SortButton2) {
    column->GetTitle()->SetSortMarker(static_cast<TDBGridMenuButtonEh*>(sender)->GetSortState());
    grid->DoSortMarkingChanged();
  } else if (sender == ClearFilterButton) {
    grid->ClearFilter();
    grid->ApplyFilter();
  } else if (sender == ClearColumnFilterButton) {
    column->GetSTFilter()->Clear();
    grid->ApplyFilter();
  } else if (sender == CustomFilterButton) {
    // The dialog is shown in either case; the filter is applied at once only if the dialog was
    // accepted and the grid asks for instant applying. The two clear commands above apply their
    // change without that check.
    if (ShowSimpleFilterDialog(column) && grid->GetSTFilter()->GetInstantApply()) grid->ApplyFilter();
    if (grid->CanFocus()) grid->SetFocus();
  }
}

void TDBGridFilterDropDownForm::SetColumn(TColumnEh* value) {
  // Told when the grid goes; a link to a grid left behind is kept, as the base form may hold the grid
  // as the control it gives the focus back to.
  FColumn = value;
  FGrid = value ? value->GetDBGrid() : nullptr;
  if (FGrid) FGrid->FreeNotification(this);
}

void TDBGridFilterDropDownForm::Notification(TComponent* component, TOperation operation) {
  TFilterDropDownForm::Notification(component, operation);
  // The stored grid pointer is compared, rather than asking the column for its grid, as the column
  // may already be gone. Clearing FColumn is also how the closing handler learns that the grid was
  // freed.
  if (operation == opRemove && component != nullptr && component == FGrid) {
    FColumn = nullptr;
    FGrid = nullptr;
  }
}

// ---- Global forms ----

TFilterDropDownForm* FilterDropDownForm() {
  // Made on first use and owned by the application, then kept for later calls.
  if (globalFilterForm == nullptr) globalFilterForm = new TFilterDropDownForm(Application);
  return globalFilterForm;
}

TDBGridFilterDropDownForm* DBGridFilterDropDownForm() {
  if (globalGridFilterForm == nullptr) globalGridFilterForm = new TDBGridFilterDropDownForm(Application);
  return globalGridFilterForm;
}

// One form is shared by all grids, so each opening reloads it in a fixed order: column, base list,
// empty ticks, ticks from the filter, saved size, and then the drop-down itself. What the user
// chose comes back through the handler passed to DropDownAtPoint.
void ShowDBGridTitleFilterDropDownFormEh(TCustomDBGridEh* grid, TColumnEh* column, const TRect& screenRect) {
  // The press that took the activation from the open form and closed it must not open it again.
  if (grid->IsUserMessagePending(ObjectToLParamEh(column))) return;
  TDBGridFilterDropDownForm* form = DBGridFilterDropDownForm();
  // An opening still in progress is ended before its column, list and ticks are replaced.
  if (form->GetVisible()) form->Close();
  form->SetBiDiMode(grid->GetBiDiMode());
  form->SetColumn(column);
  TStringList* base = form->GetBaseList();
  base->Clear();
  grid->FillSTFilterListValues(column, base);
  // The form shows its commands as buttons: command lines a handler may have added are dropped.
  for (Integer i = base->GetCount() - 1; i >= 0; --i)
    if (!IsSTFilterDataLineEh(base, i)) base->Delete(i);
  // Comes after the command lines are gone, so the ticks have one entry for each remaining value
  // and the same index means the same value in both.
  form->InitDataForBaseList();
  TSTColumnFilterEh* filter = column->GetSTFilter();
  // The form's list holds values only, every line a value line.
  filter->FillListValuesCheckingState(base, form->ListValuesCheckingState(), [](Integer) { return true; });
  form->ListValuesCheckingState().resize(static_cast<size_t>(base->GetCount()), false);
  TDropDownFormCallParamsEh* sizeParams = filter->GetDropDownFormParams();
  // The saved size has to be in place before the position is worked out, since a right-to-left
  // form is placed by its width: a title ending at 500 and a form 273 wide give a left edge of
  // 227.
  sizeParams->ApplySavedFormSize(form);
  form->RealignControls();
  // ShowTitleFilterDropDown compares these two fields to tell a press on the open column's button,
  // which closes the form, from a press that opens another.
  grid->FInTitleFilterListboxColumn = column;
  grid->FInTitleFilterListboxVisible = true;
  // A right-to-left grid hangs the form from the title's right edge.
  const Integer left =
      grid->UseRightToLeftAlignment() ? screenRect.Right - form->GetWidth() : screenRect.Left;
  form->DropDownAtPoint(TPoint(left, screenRect.Bottom), [grid, column, form, sizeParams](bool accept) {
    // The grid freed while the form was open took the column and its filter with it.
    if (form->GetColumn() != column) return;
    // The form holds its column only while it is open.
    auto forget = MakeScopeExit([form] { form->SetColumn(nullptr); });
    // The size settings belong to the column's filter, so they may be touched only after the check
    // above has shown that the column still exists.
    sizeParams->KeepFormSize(form);
    // Posted rather than sent, so the message is still waiting in the queue while the press that
    // closed the form is handled. The check at the start of this function finds it there and does
    // not reopen the list. A grid without a window handle is skipped, since asking for one would
    // create it.
    if (grid->HandleAllocated())
      PostMessage(grid->GetHandle(), WM_USER, reinterpret_cast<WPARAM>(grid->GetHandle()),
                  ObjectToLParamEh(column));
    // Cleared only while they still name this column, so that fields already taken over for
    // another column are left alone.
    if (grid->FInTitleFilterListboxColumn == column) {
      grid->FInTitleFilterListboxVisible = false;
      grid->FInTitleFilterListboxColumn = nullptr;
      grid->InvalidateRow(0);
    }
    if (!accept) return;
    // Gets the whole base list with its ticks, so values that the search was hiding at the moment
    // of OK count as well.
    column->GetSTFilter()->ApplyCheckedListValues(form->GetBaseList(), form->ListValuesCheckingState(),
                                                  [](Integer) { return true; });
    grid->ApplyFilter();
    grid->Invalidate();
  });
}

void ShowDBGridTitleFilterDropDownEh(TCustomDBGridEh* grid, TColumnEh* column) {
  grid->ShowTitleFilterDropDown(column);
}

void TCustomDBGridEh::ShowTitleFilterDropDown(TColumnEh* column) {
  // A second press on the button of the open list closes it.
  if (FInTitleFilterListboxVisible && FInTitleFilterListboxColumn == column) {
    DBGridFilterDropDownForm()->Close();
    InvalidateRow(0);
    return;
  }
  // A column that is not visible has no title cell to hang the form from, so nothing opens. For
  // others the index is converted to a grid column, and row 0 is the title row.
  const Integer visibleIndex = GetVisibleColumns()->IndexOf(column);
  if (visibleIndex < 0) return;
  // The qualified name calls the TCustomGridEh version directly, without going through an
  // override.
  ShowTitleFilterDropDownForm(column, TCustomGridEh::CellRect(DataColToGridCol(visibleIndex), 0));
  InvalidateRow(0);
}

void TCustomDBGridEh::ShowTitleFilterDropDownForm(TColumnEh* column, const TRect& rect) {
  // The form is placed in screen coordinates while the cell rectangle is relative to the grid, so
  // both corners are converted.
  const TPoint topLeft = ClientToScreen(TPoint(rect.Left, rect.Top));
  const TPoint bottomRight = ClientToScreen(TPoint(rect.Right, rect.Bottom));
  ShowDBGridTitleFilterDropDownFormEh(this, column,
                                      TRect(topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y));
}
