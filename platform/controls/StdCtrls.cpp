// Standard controls: the label drawn on its parent's canvas, the push button that answers the form's
// Enter and Esc, and the check box, radio button, group box, combo box, list box and scroll bar over
// their Qt widgets with the class library's event rules.
#include "platform/controls/StdCtrls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/classes/StringList.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/controls/private/StdCtrlsShared.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/private/DeviceContext.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

// Form resources name these classes while no code may refer to them. This unit is always linked
// (the forms unit registers TLabel and TButton from it), and naming every class here pulls the
// other units of the standard controls into the program with it.

namespace {
// The table is a function-local static, so it is built on the first call and its address stays
// valid for the rest of the program.
const TTypeInfo* LayoutType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TTextLayout", {u"tlTop", u"tlCenter", u"tlBottom"});
  return &t;
}
}  // namespace

// ---- TCustomLabel ----

void TCustomLabel::Published(TPropBuilder<TCustomLabel>& p) {
  p.Enum(u"Alignment", TypeInfoAlignment(), &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment)
      .Default(taLeftJustify);
  p.Enum(u"Layout", LayoutType(), &TCustomLabel::GetLayout, &TCustomLabel::SetLayout).Default(tlTop);
  p.Bool(u"WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(false);
  p.Bool(u"Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
  p.Bool(u"ShowAccelChar", &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
  p.Object(u"FocusControl", &TCustomLabel::GetFocusControl, &TCustomLabel::SetFocusControl);
  p.Bool(u"AutoSize", &TCustomLabel::GetAutoSize, &TCustomLabel::SetAutoSize).Default(true);
  p.Bool(u"ParentColor", &TCustomLabel::GetParentColor, &TCustomLabel::SetParentColor).Default(true);
}

// The fields are written directly, not through the setters, so no measuring or repainting runs on
// a half-built control. The 65 by 17 size holds until a text or font change, or Loaded, measures
// the label.
TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ << csOpaque << csReplicatable;
  width_ = 65;
  height_ = 17;
  autoSize_ = true;
  parentColor_ = true;
}

// Alignment shifts the text inside the rectangle and does not enter into CanAutoSize, so a repaint
// is enough; WordWrap and ShowAccelChar change the measured size and call AdjustSize too.
void TCustomLabel::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Invalidate();
}

// With wrapping on, CanAutoSize keeps the width and computes a height; with it off, both are
// computed. The size is therefore worked out again before the repaint.
void TCustomLabel::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  // csOpaque is kept the opposite of transparent_, because Paint fills the whole client rectangle
  // only when the label is not transparent. Changing one without the other would leave the style
  // promising a background that Paint does not draw.
  if (value)
    controlStyle_ >> csOpaque;
  else
    controlStyle_ << csOpaque;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value) {
  if (showAccelChar_ == value) return;
  showAccelChar_ = value;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* value) {
  focusControl_ = value;
  // Asking for a free notification makes the other control report its destruction to Notification
  // below, which clears the pointer. Without it focusControl_ could dangle and the accelerator in
  // Dispatch would call into a dead control.
  if (value) FreeNotification(value);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // The comparison with the current pointer matters: notices can also arrive for other components,
  // including a control that was FocusControl earlier, and those must leave the present one alone.
  if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TCustomLabel::SetAutoSize(bool value) {
  TGraphicControl::SetAutoSize(value);
  Invalidate();
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  // This has to come after the inherited call, since CanAutoSize refuses to measure while
  // csLoading is set.
  if (autoSize_) AdjustSize();
}

// Serves Paint in two ways: with DT_CALCRECT it changes rect to the size of the text and draws
// nothing, without it the text is drawn into rect. Both go through the same font and prefix
// settings, so the measured height fits the drawn text.
void TCustomLabel::DoDrawText(TRect& rect, Cardinal flags) {
  String text = GetText();
  // An empty caption, or a lone "&" that would be taken as a prefix, has nothing to measure; the
  // added space gives it the height of one line. It is added for measuring only.
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == u"&"))) text.push_back(u' ');
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(font_.get());
  HDC dc = canvas->GetHandle();
  // Without the transparent mode each character cell would be painted with the context's
  // background colour, over the fill made by Paint or over the parent showing through.
  SetBkMode(dc, TRANSPARENT);
  if (!IsEnabled()) {
    // The grey goes into the canvas font, which the Assign above resets from font_ on each call,
    // so the label's own colour comes back once it is enabled. The handle is asked for again
    // because the font has changed since it was fetched.
    canvas->GetFont()->SetColor(clGrayText);
    dc = canvas->GetHandle();
  }
  SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
  DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &rect, flags);
}

void TCustomLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  // A transparent label leaves out the fill, and what the parent has drawn stays visible around
  // the letters.
  if (!transparent_) {
    canvas->GetBrush()->SetColor(color_);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->FillRect(r);
  }
  Cardinal flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0u);
  switch (alignment_) {
    case taRightJustify:
      flags |= DT_RIGHT;
      break;
    case taCenter:
      flags |= DT_CENTER;
      break;
    default:
      flags |= DT_LEFT;
      break;
  }
  // The text is placed vertically by measuring it first and then moving the rectangle. In a client
  // area 40 high with text 16 high, tlBottom gives Top 24 and tlCenter gives (40 - 16) / 2 = 12,
  // with Bottom 28. The centre formula counts on the client rectangle starting at 0. Text taller
  // than the label gets a negative Top and is cut at both ends when centred.
  if (layout_ != tlTop) {
    // Measuring overwrites its rectangle, including the width, so it works on a copy and r keeps
    // the full width needed for right and centred alignment.
    TRect calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    Integer h = calc.Height();
    if (layout_ == tlBottom)
      r.Top = r.Bottom - h;
    else
      r.Top = (r.Height() - h) / 2;
    r.Bottom = r.Top + h;
  }
  DoDrawText(r, flags);
}

bool TCustomLabel::CanAutoSize(Integer& newWidth, Integer& newHeight) {
  // A form resource sets AutoSize after the size; Loaded sizes the label once everything is read.
  if (GetComponentState().Contains(csLoading)) return false;
  String text = GetText();
  // An empty label is measured as one space, so it keeps the height of a line instead of shrinking
  // to nothing.
  if (text.empty()) text.push_back(u' ');
  // The screen's context is used, so the label can be measured before it has a parent or a canvas
  // to draw on.
  HDC dc = GetDC(nullptr);
  HFONT old = static_cast<HFONT>(SelectObject(dc, font_->GetHandle()));
  // DT_WORDBREAK needs a width to break at, and the present one is given. Without wrapping the
  // rectangle starts empty and DT_CALCRECT widens it to the longest line.
  TRect r(0, 0, wordWrap_ ? width_ : 0, 0);
  Cardinal flags =
      DT_CALCRECT | DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0u) | (showAccelChar_ ? 0u : DT_NOPREFIX);
  DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &r, flags);
  // The former font must be selected back before the context is released, so that the label's font
  // handle is not left selected in a shared context.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  newHeight = r.Height();
  // A wrapped label leaves newWidth as the caller passed it: only the height follows the text,
  // otherwise each measuring could narrow the label to its longest line.
  if (!wordWrap_) newWidth = r.Width();
  return true;
}

void TCustomLabel::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // Text and font both decide the measured size, so they share this path. The font message
      // goes on to the base class afterwards, while the text message ends here.
      if (autoSize_) AdjustSize();
      Invalidate();
      if (message.Msg == CM_FONTCHANGED) TGraphicControl::Dispatch(message);
      return;
    case CM_DIALOGCHAR: {
      auto& key = reinterpret_cast<TCMDialogChar&>(message);
      // A label cannot take the focus itself, so its accelerator hands it to FocusControl. With
      // ShowAccelChar off the "&" is plain text and must not act as a shortcut. Result stays
      // untouched when the target cannot take the focus, so the key is not reported as used.
      if (focusControl_ && IsEnabled() && showAccelChar_ && IsAccel(key.CharCode, GetCaption()) &&
          focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        key.Result = 1;
      }
      return;
    }
    default:
      TGraphicControl::Dispatch(message);
  }
}

// ---- TButtonControl and TButton ----

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {}

void TButton::Published(TPropBuilder<TButton>& p) {
  p.Bool(u"Default", &TButton::GetDefault, &TButton::SetDefault).Default(false);
  p.Bool(u"Cancel", &TButton::GetCancel, &TButton::SetCancel).Default(false);
  p.Int(u"ModalResult", &TButton::GetModalResult, &TButton::SetModalResult).Default(0);
  p.Bool(u"TabStop", &TButton::GetTabStop, &TButton::SetTabStop).Default(true);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  // The set is assigned, not added to as in the label's constructor, so styles put in by the base
  // constructors do not remain.
  controlStyle_ = {csSetCaption, csDoubleClicks};
  width_ = 75;
  height_ = 25;
  tabStop_ = true;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

QWidget* TButton::CreateQtWidget(const TCreateParams& params) {
  QWidget* parentWidget = nullptr;
  // If no host belongs to the parent handle, the button is created without a Qt parent.
  if (TWinControlHost* h = FindHost(params.WndParent)) parentWidget = h->Widget();
  auto* button = new QPushButton(parentWidget);
  // The button is also the context object of the connection, so Qt drops the connection when the
  // widget goes, and the captured control is not called through a dead widget.
  QObject::connect(button, &QPushButton::clicked, button, [this] { GuardedCall(this, [this] { Click(); }); });
  return button;
}

void TButton::InitQtWidget(QWidget* widget) {
  auto* button = static_cast<QPushButton*>(widget);
  button->setText(ToQString(text_));
  // An auto-default QPushButton would become the default by itself when focused in a dialog. That
  // choice belongs to CMFocusChanged here, so Qt's own rule is switched off.
  button->setAutoDefault(false);
  button->setDefault(default_);
  button->setFont(ToQFont(font_.get()));
  button->setFocusPolicy(Qt::StrongFocus);
}

void TButton::SetTextValue(const String& value) {
  // text_ is kept even when there is no widget yet; InitQtWidget passes it on when one is created.
  text_ = value;
  if (auto* button = static_cast<QPushButton*>(GetWidget())) button->setText(ToQString(value));
}

// default_ is the property as set, active_ tells whether this button answers Enter at the moment.
// The two differ while another button has the focus.
void TButton::SetDefault(bool value) {
  default_ = value;
  active_ = value;
  if (auto* button = static_cast<QPushButton*>(GetWidget())) button->setDefault(value);
  // Setting active_ above ignores where the focus is, so the form is sent the focus message for
  // its active control, as after a real focus move, to let CMFocusChanged settle the matter.
  // Before the handle exists there is nothing to settle.
  if (TCustomForm* form = GetParentForm(this); form && HandleAllocated())
    form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->GetActiveControl()));
}

void TButton::Click() {
  // The result is set before the inherited Click, so code run by the click can still change it,
  // for instance back to 0 to keep a modal form open. A button with ModalResult 0 writes that 0
  // too.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_DIALOGKEY:
      // The casts view the same message under a typed record, so changes to Result made in the
      // handlers reach the sender.
      CMDialogKey(reinterpret_cast<TCMDialogKey&>(message));
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(reinterpret_cast<TCMDialogChar&>(message));
      return;
    case CM_FOCUSCHANGED:
      CMFocusChanged(reinterpret_cast<TCMFocusChanged&>(message));
      return;
    case WM_GETDLGCODE:
      // The answer follows active_, not default_, so it describes the button that Enter would
      // press now.
      message.Result = DLGC_BUTTON | (active_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      return;
    default:
      TButtonControl::Dispatch(message);
  }
}

// Enter presses the active button and Esc the cancel button, only without Shift, Ctrl or Alt and
// only if the button can take the focus. Other cases go to the base class, so that the key can
// find another taker.
void TButton::CMDialogKey(TCMDialogKey& message) {
  bool enter = message.CharCode == VK_RETURN && active_;
  bool esc = message.CharCode == VK_ESCAPE && cancel_;
  if ((enter || esc) && KeyDataToShiftState(message.KeyData).Empty() && CanFocus()) {
    // A held key presses the button once, on its press; its repeats are spent here, as a held mouse
    // button clicks once.
    if (!KeyDataIsRepeat(message.KeyData)) Click();
    // The key counts as used for repeats too; otherwise a held Enter would go on to other
    // controls.
    message.Result = 1;
    return;
  }
  TButtonControl::Dispatch(reinterpret_cast<TMessage&>(message));
}

void TButton::CMDialogChar(TCMDialogChar& message) {
  // An accelerator clicks the button without moving the focus to it, unlike the check box and
  // radio button below, which focus themselves first.
  if (IsAccel(message.CharCode, GetCaption()) && CanFocus()) {
    if (!KeyDataIsRepeat(message.KeyData)) Click();
    message.Result = 1;
    return;
  }
  TButtonControl::Dispatch(reinterpret_cast<TMessage&>(message));
}

// A focused button takes over Enter from the default one. With OK as default and the focus on
// Cancel, Cancel becomes active and OK does not; when the focus moves to an edit, the cast gives
// null and each button returns to its own default_, so OK is active again. A null Sender takes
// that second path as well.
void TButton::CMFocusChanged(TCMFocusChanged& message) {
  if (auto* button = dynamic_cast<TButton*>(message.Sender))
    active_ = button == this;
  else
    active_ = default_;
  if (auto* b = static_cast<QPushButton*>(GetWidget())) b->setDefault(active_);
}

// ---- Shared helpers ----

namespace {
QWidget* ParentWidgetOf(const TCreateParams& params) {
  if (TWinControlHost* h = FindHost(params.WndParent)) return h->Widget();
  return nullptr;
}

const TTypeInfo* CheckBoxStateType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TCheckBoxState", {u"cbUnchecked", u"cbChecked", u"cbGrayed"});
  return &t;
}
const TTypeInfo* ComboBoxStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TComboBoxStyle",
      {u"csDropDown", u"csSimple", u"csDropDownList", u"csOwnerDrawFixed", u"csOwnerDrawVariable"});
  return &t;
}
const TTypeInfo* CharCaseType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TEditCharCase", {u"ecNormal", u"ecUpperCase", u"ecLowerCase"});
  return &t;
}
const TTypeInfo* ListBoxStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TListBoxStyle",
      {u"lbStandard", u"lbOwnerDrawFixed", u"lbOwnerDrawVariable", u"lbVirtual", u"lbVirtualOwnerDraw"});
  return &t;
}
const TTypeInfo* ScrollBarKindType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TScrollBarKind", {u"sbHorizontal", u"sbVertical"});
  return &t;
}

// A value other than upper or lower case returns the text as it came, so callers can apply this
// without testing CharCase first.
String ApplyCharCase(const String& s, TEditCharCase charCase) {
  switch (charCase) {
    case ecUpperCase:
      return AnsiUpperCase(s);
    case ecLowerCase:
      return AnsiLowerCase(s);
    default:
      return s;
  }
}

// Paints the items of an owner-drawn list through the control's canvas.
class TOwnerDrawDelegate : public QStyledItemDelegate {
 public:
  using DrawFn = std::function<void(TCanvas* canvas, Integer index, TRect rect, TOwnerDrawState state)>;
  using MeasureFn = std::function<Integer(Integer index)>;
  // The parent owns the delegate in Qt's way. The control and the canvas are borrowed and must
  // outlive the widget, which is why the combo and list box destructors destroy the handle before
  // their members go.
  TOwnerDrawDelegate(QObject* parent, TControl* control, TCanvas* canvas, DrawFn draw, MeasureFn measure)
      : QStyledItemDelegate(parent),
        control_(control),
        canvas_(canvas),
        draw_(std::move(draw)),
        measure_(std::move(measure)) {}

  // Wraps Qt's painter in a device context, lends it to the control's canvas for the time of one
  // item and calls the draw function. The canvas has a usable handle only inside this call, so
  // item drawing must not be started from elsewhere.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QPaintDevice* device = painter->device();
    // Without a device the extent is taken from the item. QRect::right is the last pixel inside,
    // so an item from 0 with width 100 has right 99 and needs the + 1.
    HDC dc = gdi::CreatePainterDC(painter, device ? device->width() : option.rect.right() + 1,
                                  device ? device->height() : option.rect.bottom() + 1);
    TOwnerDrawState state;
    if (option.state & QStyle::State_Selected) state << odSelected;
    if (option.state & QStyle::State_HasFocus) state << odFocused;
    if (!(option.state & QStyle::State_Enabled)) state << odDisabled;
    GuardedCall(control_, [&] {
      canvas_->Lock();
      canvas_->SetHandle(dc);
      // Assign copies the colour along with the font, so the text colour has to be set after it.
      // The handlers start with the selection colours already chosen and may change them.
      canvas_->GetFont()->Assign(control_->GetFont());
      canvas_->GetBrush()->SetColor(state.Contains(odSelected) ? clHighlight : clWindow);
      canvas_->GetFont()->SetColor(state.Contains(odSelected) ? clHighlightText : clWindowText);
      // Runs when the drawing ends, by an exception as well, so the canvas lets go of the context
      // before DeleteDC below and the next item can lock it.
      auto restore = MakeScopeExit([&] {
        canvas_->SetHandle(nullptr);
        canvas_->Unlock();
      });
      draw_(canvas_, index.row(), FromQRect(option.rect), state);
    });
    DeleteDC(dc);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width stays what the style computes from the text; only the height is the control's
    // matter, whether fixed or asked of its measure function.
    size.setHeight(measure_(index.row()));
    return size;
  }

 private:
  TControl* control_;
  TCanvas* canvas_;
  DrawFn draw_;
  MeasureFn measure_;
};

// The default picture of an owner-drawn item: the selection colour and the text.
void DrawItemText(TCanvas* canvas, const TRect& rect, const String& text) {
  // Filling uses the brush that the delegate has just set, so a selected row gets the highlight
  // colour without a test here.
  canvas->FillRect(rect);
  // "Wg" has both a tall letter and a descender, so rows line up whatever their text. A row at Top
  // 32 and 16 high with text 12 high draws at 32 + (16 - 12) / 2 = 34.
  Integer y = rect.Top + (rect.Height() - canvas->TextHeight(u"Wg")) / 2;
  canvas->TextRect(rect, rect.Left + 2, y, text);
}
}  // namespace

// ---- TCustomCheckBox ----

class TCheckBoxBridge {
 public:
  // Qt has already changed its own mark when it reports the click. Toggle works from state_, not
  // from that mark, and SyncWidget then makes the widget show the result.
  static void Clicked(TCustomCheckBox* box) { box->Toggle(); }
};

void TCustomCheckBox::Published(TPropBuilder<TCustomCheckBox>& p) {
  p.Enum(u"Alignment", TypeInfoAlignment(), &TCustomCheckBox::GetAlignment, &TCustomCheckBox::SetAlignment)
      .Default(taRightJustify);
  p.Bool(u"AllowGrayed", &TCustomCheckBox::GetAllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(false);
  // Checked is a second view of State, so State alone goes into a stored form.
  p.Bool(u"Checked", &TCustomCheckBox::GetChecked, &TCustomCheckBox::SetChecked).Stored(false);
  p.Enum(u"State", CheckBoxStateType(), &TCustomCheckBox::GetState, &TCustomCheckBox::SetState)
      .Default(cbUnchecked);
  p.Bool(u"TabStop", &TCustomCheckBox::GetTabStop, &TCustomCheckBox::SetTabStop).Default(true);
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
  controlStyle_ = {csSetCaption, csDoubleClicks};
  width_ = 97;
  height_ = 17;
  tabStop_ = true;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

QWidget* TCustomCheckBox::CreateQtWidget(const TCreateParams& params) {
  auto* box = new QCheckBox(ParentWidgetOf(params));
  QObject::connect(box, &QCheckBox::clicked, box,
                   [this] { GuardedCall(this, [this] { TCheckBoxBridge::Clicked(this); }); });
  return box;
}

void TCustomCheckBox::InitQtWidget(QWidget* widget) {
  auto* box = static_cast<QCheckBox*>(widget);
  box->setText(ToQString(text_));
  box->setFont(ToQFont(font_.get()));
  box->setFocusPolicy(Qt::StrongFocus);
  // SyncWidget finds the widget through GetWidget, not through the parameter, so the control must
  // already hold it when this runs.
  SyncWidget();
}

// Carries state_, AllowGrayed and the alignment over to the widget with its signals blocked, so
// that this update is not taken for an action of the user. Without a widget it does nothing, and
// InitQtWidget catches up later.
void TCustomCheckBox::SyncWidget() {
  auto* box = static_cast<QCheckBox*>(GetWidget());
  if (!box) return;
  QSignalBlocker block(box);
  // A grayed state set by code must show even if the user may not choose it, so it also turns on
  // the third state.
  box->setTristate(allowGrayed_ || state_ == cbGrayed);
  box->setCheckState(state_ == cbChecked  ? Qt::Checked
                     : state_ == cbGrayed ? Qt::PartiallyChecked
                                          : Qt::Unchecked);
  // Qt has no setting for the side of the box; a right-to-left layout puts the text on the left
  // and the box on the right.
  box->setLayoutDirection(alignment_ == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// Both the user's toggles and assignments by code come through here, so code that sets a new state
// raises a click too. While loading it stays silent. The fields and the widget are updated before
// Click, so the handler sees the new state; setting the same state again only refreshes the
// widget.
void TCustomCheckBox::SetState(TCheckBoxState value) {
  if (state_ == value) {
    SyncWidget();
    return;
  }
  state_ = value;
  SyncWidget();
  if (!GetComponentState().Contains(csLoading)) Click();
}

void TCustomCheckBox::SetAlignment(TLeftRight value) {
  // Only two sides make sense for the box, so centred alignment falls back to the right one.
  alignment_ = value == taLeftJustify ? taLeftJustify : taRightJustify;
  SyncWidget();
}

// With AllowGrayed the round is unchecked, grayed, checked, unchecked; without it the user changes
// between unchecked and checked. A box grayed by code leaves that state for checked in either
// case.
void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(allowGrayed_ ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

void TCustomCheckBox::SetTextValue(const String& value) {
  text_ = value;
  if (auto* box = static_cast<QCheckBox*>(GetWidget())) box->setText(ToQString(value));
}

void TCustomCheckBox::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_DIALOGCHAR: {
      auto& key = reinterpret_cast<TCMDialogChar&>(message);
      // When the character does not match or the box cannot be focused, the message goes on to the
      // base class instead of ending here.
      if (IsAccel(key.CharCode, GetCaption()) && CanFocus()) {
        SetFocus();
        Toggle();
        key.Result = 1;
        return;
      }
      break;
    }
    case WM_GETDLGCODE:
      message.Result = DLGC_BUTTON;
      return;
    default:
      break;
  }
  TButtonControl::Dispatch(message);
}

// ---- TRadioButton ----

void TRadioButton::Published(TPropBuilder<TRadioButton>& p) {
  p.Enum(u"Alignment", TypeInfoAlignment(), &TRadioButton::GetAlignment, &TRadioButton::SetAlignment)
      .Default(taRightJustify);
  p.Bool(u"Checked", &TRadioButton::GetChecked, &TRadioButton::SetChecked).Default(false);
}

// TabStop is not turned on here as in the other controls: SetChecked moves it with the check mark,
// so that Tab enters a group at its checked button.
TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  controlStyle_ = {csSetCaption, csDoubleClicks};
  width_ = 113;
  height_ = 17;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

QWidget* TRadioButton::CreateQtWidget(const TCreateParams& params) {
  auto* button = new QRadioButton(ParentWidgetOf(params));
  // The siblings are unchecked by SetChecked, not by Qt's grouping of one parent's buttons.
  button->setAutoExclusive(false);
  QObject::connect(button, &QRadioButton::clicked, button, [this] {
    GuardedCall(this, [this] {
      // With auto-exclusion off, a click on a checked button clears Qt's mark. A radio button must
      // not be unchecked by clicking it, so the mark is put back and no second click is raised.
      if (checked_)
        SyncWidget();
      else
        SetChecked(true);
    });
  });
  return button;
}

void TRadioButton::InitQtWidget(QWidget* widget) {
  auto* button = static_cast<QRadioButton*>(widget);
  button->setText(ToQString(text_));
  button->setFont(ToQFont(font_.get()));
  button->setFocusPolicy(Qt::StrongFocus);
  SyncWidget();
}

void TRadioButton::SyncWidget() {
  auto* button = static_cast<QRadioButton*>(GetWidget());
  if (!button) return;
  QSignalBlocker block(button);
  button->setChecked(checked_);
  button->setLayoutDirection(alignment_ == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// Checking one button unchecks its siblings. The inner calls pass false and return before the
// loop, so the recursion is one level deep and only the newly checked button raises Click. That
// comes after the loop, so the handler sees the group in its final state.
void TRadioButton::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  tabStop_ = value;
  SyncWidget();
  if (!value) return;
  if (TWinControl* parent = GetParent()) {
    // A group is made of the radio buttons, derived classes included, that sit directly in the
    // same parent; buttons in a nested panel or group box are not touched. The loop runs while
    // loading too, so a form holds to one checked button.
    for (Integer i = 0; i < parent->GetControlCount(); ++i)
      if (auto* sibling = dynamic_cast<TRadioButton*>(parent->GetControl(i)); sibling && sibling != this)
        sibling->SetChecked(false);
  }
  if (!GetComponentState().Contains(csLoading)) Click();
}

void TRadioButton::SetAlignment(TLeftRight value) {
  alignment_ = value == taLeftJustify ? taLeftJustify : taRightJustify;
  SyncWidget();
}

void TRadioButton::SetTextValue(const String& value) {
  text_ = value;
  if (auto* button = static_cast<QRadioButton*>(GetWidget())) button->setText(ToQString(value));
}

void TRadioButton::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_DIALOGCHAR: {
      auto& key = reinterpret_cast<TCMDialogChar&>(message);
      if (IsAccel(key.CharCode, GetCaption()) && CanFocus()) {
        SetFocus();
        // If the button is already checked, SetChecked returns at once, so the accelerator moves
        // the focus and raises no click.
        SetChecked(true);
        key.Result = 1;
        return;
      }
      break;
    }
    case WM_GETDLGCODE:
      message.Result = DLGC_BUTTON | DLGC_RADIOBUTTON;
      return;
    default:
      break;
  }
  TButtonControl::Dispatch(message);
}

// ---- TCustomGroupBox ----

void TCustomGroupBox::Published(TPropBuilder<TCustomGroupBox>&) {}

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents,     csSetCaption,
                   csDoubleClicks,    csReplicatable, csParentBackground};
  width_ = 185;
  height_ = 105;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

void TCustomGroupBox::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  rect.Top += MeasureText(font_.get(), u"0").cy;
  InflateRect(&rect, -1, -1);
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetFont()->Assign(font_.get());
  TRect r = GetClientRect();
  canvas->GetBrush()->SetColor(color_);
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->FillRect(r);
  Integer h = canvas->TextHeight(u"0");
  // The top edge of the frame runs through the middle of the caption line: with h = 13 it starts
  // at 13 / 2 - 1 = 5.
  TRect frame(0, h / 2 - 1, r.Width(), r.Height());
  HDC dc = canvas->GetHandle();
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  String text = GetText();
  // Without a caption the frame is left unbroken.
  if (text.empty()) return;
  TRect textRect(8, 0, 0, h);
  DrawText(canvas->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), &textRect,
           DT_CALCRECT | DT_SINGLELINE);
  // The caption is painted over the finished frame, with one spare pixel on each side. Text 30
  // wide measures as 8 to 38, the fill covers 8 to 40 and the letters start at 9. The fill has to
  // come after DrawEdge to open the gap in the line.
  textRect.Right += 2;
  canvas->GetBrush()->SetColor(color_);
  canvas->FillRect(textRect);
  // The handle is fetched again because the canvas has been given a brush and used for filling
  // since the last time.
  dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(IsEnabled() ? font_->GetColor() : clGrayText));
  textRect.Left += 1;
  DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &textRect, DT_SINGLELINE);
}

void TCustomGroupBox::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      // AdjustClientRect depends on the height of the font, so aligned children are placed anew
      // before the repaint. The message then still goes to the base class.
      Realign();
      Invalidate();
      break;
    case CM_ENABLEDCHANGED:
      // The children look disabled with their group: graphic children draw from IsEnabled.
      TCustomControl::Dispatch(message);
      Invalidate();
      for (Integer i = 0; i < GetControlCount(); ++i) GetControl(i)->Invalidate();
      return;
    case CM_DIALOGCHAR: {
      auto& key = reinterpret_cast<TCMDialogChar&>(message);
      if (IsAccel(key.CharCode, GetCaption()) && CanFocus()) {
        // The group passes the focus to the first control inside it that Tab would reach. The key
        // counts as used even when there is none.
        if (TWinControl* next = FindNextControl(nullptr, true, true, false)) next->SetFocus();
        key.Result = 1;
        return;
      }
      break;
    }
    default:
      break;
  }
  TCustomControl::Dispatch(message);
}

// ---- TCustomComboBox ----

// The Qt side of a combo box: the drop-down's opening and closing and the user's picks.
class TComboBoxHost : public QComboBox {
 public:
  TComboBoxHost(TCustomComboBox* owner, QWidget* parent) : QComboBox(parent), owner_(owner) {}

  void showPopup() override {
    // The handler runs before the list opens, so items added in OnDropDown are already in the
    // popup.
    GuardedCall(owner_, [this] { owner_->DropDown(); });
    QComboBox::showPopup();
  }
  void hidePopup() override {
    // Qt may call hidePopup with the list closed. Visibility is read before the inherited call,
    // which ends it, so that OnCloseUp answers only a list that was open.
    bool wasShown = view() && view()->isVisible();
    QComboBox::hidePopup();
    if (wasShown) GuardedCall(owner_, [this] { owner_->CloseUp(); });
  }

  // The widget already shows the pick, so the fields are written directly instead of through
  // SetItemIndex. They are complete before Click and Select, whose handlers may read them. An
  // index outside the list gives an empty text.
  static void Picked(TCustomComboBox* box, int index) {
    box->itemIndex_ = index;
    box->selectedText_ = index >= 0 && index < box->items_->GetCount() ? box->items_->Get(index) : String();
    box->text_ = box->selectedText_;
    box->Click();
    box->Select();
  }
  static void Edited(TCustomComboBox* box, const QString& text) {
    String value = FromQString(text);
    String cased = ApplyCharCase(value, box->charCase_);
    auto* combo = static_cast<QComboBox*>(box->GetWidget());
    if (cased != value && combo && combo->lineEdit()) {
      // setText moves the cursor to the end, which would disturb typing in the middle of a word,
      // so the position is saved and put back.
      int cursor = combo->lineEdit()->cursorPosition();
      QSignalBlocker block(combo->lineEdit());
      combo->lineEdit()->setText(ToQString(cased));
      combo->lineEdit()->setCursorPosition(cursor);
    }
    // The index follows the typed text: it points to an item while the text matches one and is -1
    // otherwise.
    box->itemIndex_ = box->items_->IndexOf(cased);
    box->selectedText_ = box->itemIndex_ >= 0 ? box->items_->Get(box->itemIndex_) : String();
    box->text_ = cased;
    box->Change();
  }

 private:
  TCustomComboBox* owner_;
};

void TCustomComboBox::Published(TPropBuilder<TCustomComboBox>& p) {
  p.Enum(u"Style", ComboBoxStyleType(), &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle)
      .Default(csDropDown);
  p.Enum(u"CharCase", CharCaseType(), &TCustomComboBox::GetCharCase, &TCustomComboBox::SetCharCase)
      .Default(ecNormal);
  p.Int(u"DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
  p.Int(u"ItemHeight", &TCustomComboBox::GetItemHeight, &TCustomComboBox::SetItemHeight).Default(16);
  p.Int(u"MaxLength", &TCustomComboBox::GetMaxLength, &TCustomComboBox::SetMaxLength).Default(0);
  p.Bool(u"Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted).Default(false);
  p.Str(u"Caption", &TCustomComboBox::GetText, &TCustomComboBox::SetText).Stored(false);
  p.Str(u"Text", &TCustomComboBox::GetText, &TCustomComboBox::SetText);
  p.Object(u"Items", &TCustomComboBox::GetItems, &TCustomComboBox::SetItems);
  // After Items, so that a form resource selects from the list it has just read.
  p.Int(u"ItemIndex", &TCustomComboBox::GetItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
  p.Bool(u"TabStop", &TCustomComboBox::GetTabStop, &TCustomComboBox::SetTabStop).Default(true);
  p.Event(u"OnChange", &TCustomComboBox::OnChange);
  p.Event(u"OnSelect", &TCustomComboBox::OnSelect);
  p.Event(u"OnDropDown", &TCustomComboBox::OnDropDown);
  p.Event(u"OnCloseUp", &TCustomComboBox::OnCloseUp);
  p.Event(u"OnDrawItem", &TCustomComboBox::OnDrawItem, u"TDrawItemEvent");
  p.Event(u"OnMeasureItem", &TCustomComboBox::OnMeasureItem, u"TMeasureItemEvent");
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TStringList>()), canvas_(std::make_unique<TCanvas>()) {
  controlStyle_ = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight};
  width_ = 145;
  height_ = 21;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
  // Changes made directly to the list through GetItems arrive in ItemsChanged, which keeps the
  // selection and the widget in step with them.
  items_->OnChange = TNotifyEvent(this, &TCustomComboBox::ItemsChanged);
}

// The notification is cut first, so no late change calls into a control being destroyed. The
// widget is destroyed here, while canvas_ and items_ still exist, since its delegate and popup
// handlers use them.
TCustomComboBox::~TCustomComboBox() {
  items_->OnChange = TNotifyEvent();
  DestroyHandle();
}

TStrings* TCustomComboBox::GetItems() const { return items_.get(); }

// The contents are copied into the combo's own list; the caller keeps the list it passed.
void TCustomComboBox::SetItems(TStrings* value) { items_->Assign(value); }

QWidget* TCustomComboBox::CreateQtWidget(const TCreateParams& params) {
  auto* combo = new TComboBoxHost(this, ParentWidgetOf(params));
  // QComboBox emits activated for the user's choices and not for setCurrentIndex, so selecting by
  // code does not raise OnSelect. Picking the item that is already current is reported too.
  QObject::connect(combo, &QComboBox::activated, combo, [this](int index) {
    GuardedCall(this, [this, index] { TComboBoxHost::Picked(this, index); });
  });
  return combo;
}

void TCustomComboBox::InitQtWidget(QWidget* widget) {
  auto* combo = static_cast<QComboBox*>(widget);
  combo->setFont(ToQFont(font_.get()));
  combo->setFocusPolicy(Qt::StrongFocus);
  // QComboBox would otherwise add typed text to its own list on Enter, and its rows would no
  // longer match items_.
  combo->setInsertPolicy(QComboBox::NoInsert);
  SyncStyle();
}

// Brings the live widget to the present style: editability, text limit, row count and the way
// items are drawn. It is used at creation and for later changes, so a new style does not need a
// new widget.
void TCustomComboBox::SyncStyle() {
  auto* combo = static_cast<QComboBox*>(GetWidget());
  if (!combo) return;
  ++updating_;
  // The text is saved before the edit part and the list are rebuilt, and is written back at the
  // end when it is free text that belongs to no item.
  String text = text_;
  combo->setEditable(IsEditable());
  if (QLineEdit* edit = combo->lineEdit()) {
    // MaxLength 0 means no limit of its own, and 32767 is the limit a QLineEdit has by default.
    edit->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    QObject::connect(edit, &QLineEdit::textEdited, combo, [this](const QString& t) {
      GuardedCall(this, [this, t] { TComboBoxHost::Edited(this, t); });
    });
  }
  // Qt needs at least one visible row, while the property itself keeps the value it was given.
  combo->setMaxVisibleItems(std::max<Integer>(dropDownCount_, 1));
  if (IsOwnerDraw()) {
    combo->setItemDelegate(new TOwnerDrawDelegate(
        combo, this, canvas_.get(),
        [this](TCanvas*, Integer index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); },
        [this](Integer index) {
          // The handler starts from ItemHeight and is asked only in the variable style; a fixed
          // style, or one without a handler, gets ItemHeight for each row.
          Integer h = itemHeight_;
          if (style_ == csOwnerDrawVariable) MeasureItem(index, h);
          return h;
        }));
  } else {
    // Needed when the style goes back from owner-drawn, or the old delegate would go on drawing
    // the rows.
    combo->setItemDelegate(new QStyledItemDelegate(combo));
  }
  --updating_;
  SyncItems();
  if (IsEditable() && itemIndex_ < 0) SetTextValue(text);
}

// Rebuilds the widget's rows from items_, which is the master copy. Signals are blocked, so
// filling the list does not look like a choice.
void TCustomComboBox::SyncItems() {
  auto* combo = static_cast<QComboBox*>(GetWidget());
  if (!combo) return;
  ++updating_;
  QSignalBlocker block(combo);
  // Clearing the combo also empties its edit part, so text that matches no item is saved here and
  // put back below.
  QString editText = combo->isEditable() ? combo->currentText() : QString();
  combo->clear();
  QStringList list;
  for (int i = 0; i < items_->GetCount(); ++i) list << ToQString(items_->Get(i));
  combo->addItems(list);
  // Qt may select the first row by itself when items are added to an empty combo, so the index is
  // set after filling, with -1 for none.
  combo->setCurrentIndex(itemIndex_);
  if (combo->isEditable() && itemIndex_ < 0) combo->setEditText(editText);
  --updating_;
}

void TCustomComboBox::ItemsChanged(TObject*) {
  // The selection follows its item where the list moved it; a deleted item leaves none.
  if (itemIndex_ >= 0 && (itemIndex_ >= items_->GetCount() || items_->Get(itemIndex_) != selectedText_)) {
    // The search is by text. With A, B, C and B selected at 1, inserting AA before B puts another
    // text at 1, and the loop finds B at 2. Of equal texts the first one is taken.
    itemIndex_ = -1;
    for (int i = 0; i < items_->GetCount(); ++i)
      if (items_->Get(i) == selectedText_) {
        itemIndex_ = i;
        break;
      }
  }
  SyncItems();
}

// An index outside the list selects nothing instead of failing. selectedText_ is stored with the
// index because ItemsChanged needs the text to find the item again once the list has moved. No
// event is raised.
void TCustomComboBox::SetItemIndex(Integer value) {
  if (value < -1 || value >= items_->GetCount()) value = -1;
  itemIndex_ = value;
  selectedText_ = value >= 0 ? items_->Get(value) : String();
  if (value >= 0 || !IsEditable()) text_ = selectedText_;
  if (auto* combo = static_cast<QComboBox*>(GetWidget())) {
    ++updating_;
    QSignalBlocker block(combo);
    combo->setCurrentIndex(value);
    if (combo->isEditable() && value < 0) combo->setEditText(QString());
    --updating_;
  }
}

String TCustomComboBox::GetTextValue() const {
  // While the widget exists its text counts, including what the user is typing. Without one, a
  // pure list answers with its selected item and an editable combo with text_.
  if (auto* combo = static_cast<QComboBox*>(GetWidget())) return FromQString(combo->currentText());
  if (!IsEditable()) return itemIndex_ >= 0 ? items_->Get(itemIndex_) : String();
  return text_;
}

// The case is applied first, then the length limit, then the search for an item. With upper case
// and MaxLength 3, "hello" becomes "HELLO", then "HEL", and "HEL" is looked up. A pure list is not
// cut, because its text must match a whole item.
void TCustomComboBox::SetTextValue(const String& value) {
  String cased = ApplyCharCase(value, charCase_);
  if (maxLength_ > 0 && static_cast<Integer>(cased.size()) > maxLength_ && IsEditable())
    cased.resize(maxLength_);
  Integer index = -1;
  for (int i = 0; i < items_->GetCount(); ++i)
    if (items_->Get(i) == cased) {
      index = i;
      break;
    }
  // An exact match is preferred. Only a pure list, which cannot show free text, falls back on the
  // list's own comparison; a text not found there selects nothing.
  if (!IsEditable() && index < 0) index = items_->IndexOf(cased);
  // This must come before the edit text is written, since with index -1 it clears the edit part.
  SetItemIndex(index);
  if (!IsEditable()) return;
  text_ = cased;
  if (auto* combo = static_cast<QComboBox*>(GetWidget())) {
    QSignalBlocker block(combo);
    combo->setEditText(ToQString(cased));
  }
}

void TCustomComboBox::SetStyle(TComboBoxStyle value) {
  if (style_ == value) return;
  style_ = value;
  SyncStyle();
}

void TCustomComboBox::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  items_->SetSorted(value);
}

void TCustomComboBox::SetDropDownCount(Integer value) {
  dropDownCount_ = value;
  if (auto* combo = static_cast<QComboBox*>(GetWidget()))
    combo->setMaxVisibleItems(std::max<Integer>(value, 1));
}

void TCustomComboBox::SetMaxLength(Integer value) {
  // A negative limit is treated as 0, which means no limit.
  maxLength_ = std::max<Integer>(value, 0);
  auto* combo = static_cast<QComboBox*>(GetWidget());
  if (combo && combo->lineEdit()) combo->lineEdit()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TCustomComboBox::SetCharCase(TEditCharCase value) {
  charCase_ = value;
  // The present text is run through SetTextValue once more to take on the new case. Going back to
  // ecNormal changes nothing, since the former spelling is not kept.
  if (IsEditable() && value != ecNormal) SetTextValue(GetTextValue());
}

void TCustomComboBox::SetItemHeight(Integer value) {
  // Zero and negative heights are ignored and the last valid one stays.
  if (value <= 0) return;
  itemHeight_ = value;
  if (IsOwnerDraw()) SyncStyle();
}

bool TCustomComboBox::GetDroppedDown() const {
  auto* combo = static_cast<QComboBox*>(GetWidget());
  return combo && combo->view() && combo->view()->isVisible();
}

void TCustomComboBox::SetDroppedDown(bool value) {
  // The list can open only on an existing widget, so one is created first. Comparing with the
  // present state avoids a second OnDropDown, which showPopup raises.
  HandleNeeded();
  auto* combo = static_cast<QComboBox*>(GetWidget());
  if (value == GetDroppedDown()) return;
  if (value)
    combo->showPopup();
  else
    combo->hidePopup();
}

void TCustomComboBox::Clear() {
  items_->Clear();
  SetItemIndex(-1);
  // For an editable combo SetItemIndex(-1) leaves text_ as it was, so it is emptied separately.
  text_.clear();
}

void TCustomComboBox::AddItem(const String& item, TObject* object) { items_->AddObject(item, object); }

void TCustomComboBox::Loaded() {
  TWinControl::Loaded();
  // The widget may have been created while the properties were still being read, so its rows are
  // filled once more from the complete list.
  SyncItems();
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

// OnSelect takes the place of OnChange for a pick from the list: OnChange hears of it only when no
// OnSelect is set.
void TCustomComboBox::Select() {
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

// A handler replaces the default picture entirely, including the background. The canvas has been
// prepared by the delegate, so this must run from its paint.
void TCustomComboBox::DrawItem(Integer index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  DrawItemText(canvas_.get(), rect, index >= 0 && index < items_->GetCount() ? items_->Get(index) : String());
}

void TCustomComboBox::MeasureItem(Integer index, Integer& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_GETDLGCODE:
      // Asking for the arrows keeps them from moving the focus between the form's controls; an
      // editable combo needs the characters as well.
      message.Result = DLGC_WANTARROWS | (IsEditable() ? DLGC_WANTCHARS : 0);
      return;
    case CM_TEXTCHANGED:
      // The message ends here and does not reach the base class.
      return;
    default:
      TWinControl::Dispatch(message);
  }
}

// ---- TCustomListBox ----

class TListBoxHost {
 public:
  static void SelectionChanged(TCustomListBox* box) {
    // Selections made by code are marked with updating_ and must not be reported as clicks.
    if (box->updating_) return;
    auto* list = static_cast<QListWidget*>(box->GetWidget());
    box->itemIndex_ = list->currentRow();
    // Copies the selection into selected_, bounded by both sizes, so that the loop stays within
    // the rows and the flags even if they differ for a moment. Click follows, when its handler can
    // already read the new state.
    for (int i = 0; i < list->count() && i < static_cast<int>(box->selected_.size()); ++i)
      box->selected_[i] = list->item(i)->isSelected();
    box->Click();
  }
};

void TCustomListBox::Published(TPropBuilder<TCustomListBox>& p) {
  p.Enum(u"Style", ListBoxStyleType(), &TCustomListBox::GetStyle, &TCustomListBox::SetStyle)
      .Default(lbStandard);
  p.Bool(u"MultiSelect", &TCustomListBox::GetMultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
  p.Bool(u"ExtendedSelect", &TCustomListBox::GetExtendedSelect, &TCustomListBox::SetExtendedSelect)
      .Default(true);
  p.Bool(u"Sorted", &TCustomListBox::GetSorted, &TCustomListBox::SetSorted).Default(false);
  p.Int(u"ItemHeight", &TCustomListBox::GetItemHeight, &TCustomListBox::SetItemHeight).Default(16);
  p.Object(u"Items", &TCustomListBox::GetItems, &TCustomListBox::SetItems);
  // Comes after Items, because SetItemIndex turns an index beyond the list into -1.
  p.Int(u"ItemIndex", &TCustomListBox::GetItemIndex, &TCustomListBox::SetItemIndex).Default(-1);
  p.Bool(u"TabStop", &TCustomListBox::GetTabStop, &TCustomListBox::SetTabStop).Default(true);
  p.Event(u"OnDrawItem", &TCustomListBox::OnDrawItem, u"TDrawItemEvent");
  p.Event(u"OnMeasureItem", &TCustomListBox::OnMeasureItem, u"TMeasureItemEvent");
}

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TStringList>()), canvas_(std::make_unique<TCanvas>()) {
  controlStyle_ = {csSetCaption, csDoubleClicks};
  width_ = 121;
  height_ = 97;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
  items_->OnChange = TNotifyEvent(this, &TCustomListBox::ItemsChanged);
}

TCustomListBox::~TCustomListBox() {
  // The order is that of the combo box: no more notices from the list, then the widget, while the
  // canvas its delegate draws on still exists.
  items_->OnChange = TNotifyEvent();
  DestroyHandle();
}

TStrings* TCustomListBox::GetItems() const { return items_.get(); }
void TCustomListBox::SetItems(TStrings* value) { items_->Assign(value); }
Integer TCustomListBox::GetCount() const { return items_->GetCount(); }

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ExStyle |= WS_EX_CLIENTEDGE;
}

QWidget* TCustomListBox::CreateQtWidget(const TCreateParams& params) {
  auto* list = new QListWidget(ParentWidgetOf(params));
  // The border comes from the client edge set in CreateParams, and Qt's own frame would be a
  // second one.
  list->setFrameShape(QFrame::NoFrame);
  QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                   [this] { GuardedCall(this, [this] { TListBoxHost::SelectionChanged(this); }); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                   [this](QListWidgetItem*) { GuardedCall(this, [this] { DblClick(); }); });
  return list;
}

void TCustomListBox::InitQtWidget(QWidget* widget) {
  auto* list = static_cast<QListWidget*>(widget);
  list->setFont(ToQFont(font_.get()));
  list->setFocusPolicy(Qt::StrongFocus);
  // Uniform sizes let Qt measure one row and use it for the others, which is wrong as soon as the
  // handler can give each row its own height.
  list->setUniformItemSizes(style_ != lbOwnerDrawVariable);
  // The delegate is chosen only when the widget is made, which is why SetStyle recreates the
  // window.
  if (style_ != lbStandard) {
    list->setItemDelegate(new TOwnerDrawDelegate(
        list, this, canvas_.get(),
        [this](TCanvas*, Integer index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); },
        [this](Integer index) {
          Integer h = itemHeight_;
          if (style_ == lbOwnerDrawVariable && OnMeasureItem) OnMeasureItem(this, index, h);
          return h;
        }));
  }
  // The mode must be set before the rows are filled: in single selection Qt would not keep several
  // rows selected.
  SyncSelectionMode();
  SyncItems();
}

void TCustomListBox::SyncSelectionMode() {
  auto* list = static_cast<QListWidget*>(GetWidget());
  if (!list) return;
  // ExtendedSelect matters only with MultiSelect: extended means a plain click selects one row and
  // Ctrl or Shift adds more, otherwise each click switches its row on or off.
  if (!multiSelect_)
    list->setSelectionMode(QAbstractItemView::SingleSelection);
  else
    list->setSelectionMode(extendedSelect_ ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::MultiSelection);
}

void TCustomListBox::SyncItems() {
  // Done before the widget is looked for, so that selected_ has one flag per item and itemIndex_
  // lies in the list or is -1 even without a widget. Other methods index selected_ on that ground.
  selected_.resize(items_->GetCount(), false);
  if (itemIndex_ >= items_->GetCount()) itemIndex_ = -1;
  auto* list = static_cast<QListWidget*>(GetWidget());
  if (!list) return;
  ++updating_;
  QSignalBlocker block(list);
  list->clear();
  for (int i = 0; i < items_->GetCount(); ++i) {
    auto* item = new QListWidgetItem(ToQString(items_->Get(i)), list);
    if (style_ != lbStandard) item->setSizeHint(QSize(0, itemHeight_));
    if (multiSelect_ && selected_[i]) item->setSelected(true);
  }
  // In multiple selection the current row is only the one with the focus, so setting it must leave
  // the restored selection alone. In single selection it is the selection.
  list->setCurrentRow(itemIndex_,
                      multiSelect_ ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
  if (!multiSelect_ && itemIndex_ < 0) list->clearSelection();
  // Clearing the list also loses the scroll position, so the stored top row is brought up again if
  // it still exists.
  if (topIndex_ > 0 && topIndex_ < list->count())
    list->scrollToItem(list->item(topIndex_), QAbstractItemView::PositionAtTop);
  --updating_;
}

void TCustomListBox::ItemsChanged(TObject*) {
  // The flags belong to positions, and after an insertion or deletion they would mark other items,
  // so all are cleared.
  selected_.assign(items_->GetCount(), false);
  SyncItems();
}

Integer TCustomListBox::GetItemIndex() const { return itemIndex_; }

// In single selection exactly the chosen row is flagged, or none for -1. In multiple selection
// this moves only the focused row and leaves the flags as they are. A value outside the list
// becomes -1, and no click is raised.
void TCustomListBox::SetItemIndex(Integer value) {
  if (value < -1 || value >= items_->GetCount()) value = -1;
  itemIndex_ = value;
  if (!multiSelect_) std::fill(selected_.begin(), selected_.end(), false);
  if (value >= 0 && !multiSelect_) selected_[value] = true;
  if (auto* list = static_cast<QListWidget*>(GetWidget())) {
    ++updating_;
    QSignalBlocker block(list);
    if (multiSelect_) {
      list->setCurrentRow(value, QItemSelectionModel::NoUpdate);
    } else {
      list->clearSelection();
      list->setCurrentRow(value);
    }
    list->viewport()->update();
    --updating_;
  }
}

bool TCustomListBox::GetSelected(Integer index) const {
  if (index < 0 || index >= items_->GetCount())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return selected_[index];
}

void TCustomListBox::SetSelected(Integer index, bool value) {
  if (index < 0 || index >= items_->GetCount())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  // Single selection has no flags of its own to set, so the call is turned into a change of
  // ItemIndex. Clearing a row that is not the selected one does nothing.
  if (!multiSelect_) {
    if (value)
      SetItemIndex(index);
    else if (itemIndex_ == index)
      SetItemIndex(-1);
    return;
  }
  selected_[index] = value;
  if (auto* list = static_cast<QListWidget*>(GetWidget())) {
    ++updating_;
    QSignalBlocker block(list);
    // The row exists because SyncItems makes one for each item, in the same order, and the index
    // has been checked above.
    list->item(index)->setSelected(value);
    list->viewport()->update();
    --updating_;
  }
}

Integer TCustomListBox::GetSelCount() const {
  // The value -1 tells a single-selection list apart from a multiple one with nothing selected,
  // which gives 0.
  if (!multiSelect_) return -1;
  return static_cast<Integer>(std::count(selected_.begin(), selected_.end(), true));
}

void TCustomListBox::SelectAll() {
  if (!multiSelect_) return;
  for (Integer i = 0; i < items_->GetCount(); ++i) SetSelected(i, true);
}

void TCustomListBox::ClearSelection() {
  if (!multiSelect_) {
    SetItemIndex(-1);
    return;
  }
  for (Integer i = 0; i < items_->GetCount(); ++i) SetSelected(i, false);
}

void TCustomListBox::SetMultiSelect(bool value) {
  if (multiSelect_ == value) return;
  multiSelect_ = value;
  SyncSelectionMode();
}

void TCustomListBox::SetExtendedSelect(bool value) {
  extendedSelect_ = value;
  SyncSelectionMode();
}

void TCustomListBox::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  items_->SetSorted(value);
}

Integer TCustomListBox::GetTopIndex() const {
  auto* list = static_cast<QListWidget*>(GetWidget());
  if (!list) return topIndex_;
  // The first visible row is the one found just inside the top left corner; an empty list gives 0.
  QListWidgetItem* item = list->itemAt(QPoint(1, 1));
  return item ? list->row(item) : 0;
}

void TCustomListBox::SetTopIndex(Integer value) {
  // The value is kept even if there is no such row yet, and SyncItems applies it once the list is
  // long enough.
  topIndex_ = std::max<Integer>(value, 0);
  auto* list = static_cast<QListWidget*>(GetWidget());
  if (list && topIndex_ < list->count())
    list->scrollToItem(list->item(topIndex_), QAbstractItemView::PositionAtTop);
}

void TCustomListBox::SetItemHeight(Integer value) {
  if (value <= 0) return;
  itemHeight_ = value;
  // Rows get their height as a size hint when they are filled, so they are filled again. A
  // standard list leaves the height to Qt and ignores the value.
  if (style_ != lbStandard) SyncItems();
}

void TCustomListBox::SetStyle(TListBoxStyle value) {
  if (style_ == value) return;
  style_ = value;
  if (HandleAllocated()) RecreateWnd();
}

TRect TCustomListBox::ItemRect(Integer index) const {
  auto* list = static_cast<QListWidget*>(GetWidget());
  if (list && index >= 0 && index < list->count()) return FromQRect(list->visualItemRect(list->item(index)));
  // Without a widget, or for an index that has no row, the place is computed from the fixed
  // height. With top row 2 and height 16, index 5 lies at (5 - 2) * 16 = 48 to 64.
  Integer top = (index - topIndex_) * itemHeight_;
  return TRect(0, top, GetClientWidth(), top + itemHeight_);
}

Integer TCustomListBox::ItemAtPos(TPoint pos, bool existing) const {
  auto* list = static_cast<QListWidget*>(GetWidget());
  Integer count = items_->GetCount();
  if (list) {
    if (QListWidgetItem* item = list->itemAt(ToQPoint(pos))) return list->row(item);
  } else if (pos.Y >= 0 && itemHeight_ > 0) {
    // The same reckoning backwards: with top row 2 and height 16, Y = 40 gives 2 + 40 / 16 = 4.
    Integer index = topIndex_ + pos.Y / itemHeight_;
    if (index < count) return index;
  }
  // A point below the items gives -1 when an existing item is wanted, else the count, which is the
  // place where a new item would be appended.
  return existing ? -1 : count;
}

void TCustomListBox::Clear() {
  items_->Clear();
  itemIndex_ = -1;
}

void TCustomListBox::AddItem(const String& item, TObject* object) { items_->AddObject(item, object); }

void TCustomListBox::DrawItem(Integer index, TRect rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  DrawItemText(canvas_.get(), rect, index >= 0 && index < items_->GetCount() ? items_->Get(index) : String());
}

void TCustomListBox::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    // Both arrows and letters are claimed for the list, so that they do not act as navigation or
    // shortcuts of the form.
    message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::Dispatch(message);
}

// ---- TScrollBar ----

class TScrollBarBridge {
 public:
  static TScrollCode CodeOf(int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        return scLineUp;
      case QAbstractSlider::SliderSingleStepAdd:
        return scLineDown;
      case QAbstractSlider::SliderPageStepSub:
        return scPageUp;
      case QAbstractSlider::SliderPageStepAdd:
        return scPageDown;
      case QAbstractSlider::SliderToMinimum:
        return scTop;
      case QAbstractSlider::SliderToMaximum:
        return scBottom;
      default:
        // Dragging the slider lands here, as does any action without a code of its own.
        return scTrack;
    }
  }
  // The user's action: OnScroll may move the new position before it is taken.
  static void Action(TScrollBar* bar, int action) {
    auto* widget = static_cast<QScrollBar*>(bar->GetWidget());
    // While Qt reports an action, sliderPosition holds the proposed place and the value is still
    // the old one. Whatever is written back with setSliderPosition below becomes the value, which
    // is how the handler's change takes effect.
    Integer pos = widget->sliderPosition();
    bar->Scroll(CodeOf(action), pos);
    // The handler may have put any number into pos, so it is brought back into the reachable range
    // before it is used.
    pos = std::clamp(pos, bar->min_, bar->QtMax());
    widget->setSliderPosition(pos);
    Take(bar, pos);
  }
  // The end of a drag gives two codes. A position changed by the handler at scPosition is taken,
  // one changed at scEndScroll is dropped.
  static void Released(TScrollBar* bar) {
    Integer pos = bar->position_;
    bar->Scroll(scPosition, pos);
    Take(bar, std::clamp(pos, bar->min_, bar->QtMax()));
    pos = bar->position_;
    bar->Scroll(scEndScroll, pos);
  }
  static void Take(TScrollBar* bar, Integer pos) {
    // OnChange is raised only for a real move, and position_ is stored first so that the handler
    // reads the new value.
    if (pos == bar->position_) return;
    bar->position_ = pos;
    bar->Change();
  }
};

void TScrollBar::Published(TPropBuilder<TScrollBar>& p) {
  p.Enum(u"Kind", ScrollBarKindType(), &TScrollBar::GetKind, &TScrollBar::SetKind).Default(sbHorizontal);
  p.Int(u"LargeChange", &TScrollBar::GetLargeChange, &TScrollBar::SetLargeChange).Default(1);
  p.Int(u"SmallChange", &TScrollBar::GetSmallChange, &TScrollBar::SetSmallChange).Default(1);
  p.Int(u"Max", &TScrollBar::GetMax, &TScrollBar::SetMax).Default(100);
  p.Int(u"Min", &TScrollBar::GetMin, &TScrollBar::SetMin).Default(0);
  p.Int(u"PageSize", &TScrollBar::GetPageSize, &TScrollBar::SetPageSize).Default(0);
  p.Int(u"Position", &TScrollBar::GetPosition, &TScrollBar::SetPosition).Default(0);
  p.Bool(u"TabStop", &TScrollBar::GetTabStop, &TScrollBar::SetTabStop).Default(true);
  p.Event(u"OnChange", &TScrollBar::OnChange);
  p.Event(u"OnScroll", &TScrollBar::OnScroll, u"TScrollEvent");
}

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  controlStyle_ = {csFramed, csDoubleClicks, csOpaque};
  width_ = 121;
  height_ = 17;
  tabStop_ = true;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

// The page takes up the end of the range, so the first visible position stops short of Max. For 0
// to 100 with page 10 it is 100 - 9 = 91, where the page covers 91 to 100. Pages 0 and 1 leave
// 100, and the result does not fall below min_, which std::clamp in the bridge depends on.
Integer TScrollBar::QtMax() const { return std::max(min_, max_ - std::max<Integer>(pageSize_ - 1, 0)); }

QWidget* TScrollBar::CreateQtWidget(const TCreateParams& params) {
  auto* bar = new QScrollBar(ParentWidgetOf(params));
  QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this](int action) {
    // Updates by SyncWidget and empty actions are not the user's scrolling and raise no events.
    if (updating_ || action == QAbstractSlider::SliderNoAction) return;
    GuardedCall(this, [this, action] { TScrollBarBridge::Action(this, action); });
  });
  QObject::connect(bar, &QScrollBar::sliderReleased, bar,
                   [this] { GuardedCall(this, [this] { TScrollBarBridge::Released(this); }); });
  return bar;
}

void TScrollBar::InitQtWidget(QWidget* widget) {
  widget->setFocusPolicy(Qt::StrongFocus);
  SyncWidget();
}

// The range is set before the value, because Qt clamps a value to the range it has at that moment.
void TScrollBar::SyncWidget() {
  auto* bar = static_cast<QScrollBar*>(GetWidget());
  if (!bar) return;
  ++updating_;
  QSignalBlocker block(bar);
  bar->setOrientation(kind_ == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
  bar->setRange(min_, QtMax());
  bar->setSingleStep(smallChange_);
  // Qt uses the page step both for the length of the thumb and for the jump of a page, so a set
  // PageSize takes precedence over LargeChange.
  bar->setPageStep(pageSize_ > 0 ? pageSize_ : largeChange_);
  bar->setValue(position_);
  bar->update();
  --updating_;
}

void TScrollBar::SetKind(TScrollBarKind value) {
  if (kind_ == value) return;
  kind_ = value;
  // Width and height change places so that the bar lies along its new direction: 121 by 17 becomes
  // 17 by 121. While loading, the form resource supplies the bounds itself and a swap would spoil
  // them.
  if (!GetComponentState().Contains(csLoading)) SetBounds(left_, top_, height_, width_);
  SyncWidget();
}

void TScrollBar::SetParams(Integer position, Integer min, Integer max) {
  // The range is checked before any field changes, so a refused call leaves the bar as it was. The
  // range counts both ends: 0 to 100 holds a page of up to 101. A position outside it is not
  // refused but moved to the nearer end.
  if (max < min || max - min + 1 < pageSize_) throw EInvalidOperation(u"Scrollbar property out of range");
  position = std::clamp(position, min, max);
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  SyncWidget();
  if (changed) Change();
}

void TScrollBar::SetPageSize(Integer value) {
  if (value == pageSize_) return;
  // The same limit as in SetParams, seen from the page: it may not be longer than the number of
  // positions from Min to Max.
  if (value < 0 || value > max_ - min_ + 1) throw EInvalidOperation(u"Scrollbar property out of range");
  pageSize_ = value;
  SyncWidget();
}

void TScrollBar::SetSmallChange(Integer value) {
  smallChange_ = value;
  SyncWidget();
}

void TScrollBar::SetLargeChange(Integer value) {
  largeChange_ = value;
  SyncWidget();
}

// The keys of the system's scroll bar: arrows a line, Page Up/Down a page, Home and End the ends.
void TScrollBar::KeyDown(Word& key, TShiftState shift) {
  // The inherited call comes first, so that a handler can use up the key by setting it to 0, which
  // the test below respects.
  TWinControl::KeyDown(key, shift);
  auto* bar = static_cast<QScrollBar*>(GetWidget());
  if (!bar || key == 0) return;
  QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      action = QAbstractSlider::SliderSingleStepSub;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      action = QAbstractSlider::SliderSingleStepAdd;
      break;
    case VK_PRIOR:
      action = QAbstractSlider::SliderPageStepSub;
      break;
    case VK_NEXT:
      action = QAbstractSlider::SliderPageStepAdd;
      break;
    case VK_HOME:
      action = QAbstractSlider::SliderToMinimum;
      break;
    case VK_END:
      action = QAbstractSlider::SliderToMaximum;
      break;
    default:
      return;
  }
  // The action comes back through actionTriggered into TScrollBarBridge::Action, so OnScroll and
  // OnChange run as for the mouse and position_ is already new on the next line.
  bar->triggerAction(action);
  Integer pos = position_;
  Scroll(scEndScroll, pos);
  // Marks the key as used, so that the bar does not move a second time for it.
  key = 0;
}

void TScrollBar::Scroll(TScrollCode code, Integer& pos) {
  if (OnScroll) OnScroll(this, code, pos);
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

void TScrollBar::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    message.Result = DLGC_WANTARROWS;
    return;
  }
  TWinControl::Dispatch(message);
}

// ---- TScrollRange64 ----

TScrollRange64::TScrollRange64(Int64 min, Int64 max) : min_(min), max_(max) {
  // Equal ends are allowed and make a range with a single position.
  if (max < min) throw ERangeError(u"Range check error");
}

namespace {
// The span max - min without overflow (it may exceed Int64).
unsigned __int128 Span(Int64 min, Int64 max) {
  // Both ends are widened before the subtraction. The full Int64 range has a span of 2^64 - 1,
  // which would overflow if computed in Int64.
  return static_cast<unsigned __int128>(static_cast<__int128>(max) - static_cast<__int128>(min));
}
}  // namespace

Integer TScrollRange64::BarMax() const {
  unsigned __int128 span = Span(min_, max_);
  // A span that fits is shown one to one; a larger one is scaled down to kBarMax steps.
  return span <= static_cast<unsigned __int128>(kBarMax) ? static_cast<Integer>(span) : kBarMax;
}

// Maps a 64-bit position to a bar position counted from 0. If kBarMax were 1000 and the range 0 to
// 1000000, position 1500 would give (1500 * 1000 + 500000) / 1000000 = 2. The product of a 64-bit
// offset and kBarMax fits easily in 128 bits. The clamp keeps the offset from being negative,
// which the unsigned type could not hold.
Integer TScrollRange64::ToBar(Int64 pos) const {
  pos = std::clamp(pos, min_, max_);
  unsigned __int128 span = Span(min_, max_);
  unsigned __int128 offset = Span(min_, pos);
  if (span <= static_cast<unsigned __int128>(kBarMax)) return static_cast<Integer>(offset);
  // Rounded to the nearest bar position; only the ends map onto the ends.
  unsigned __int128 bar = (offset * kBarMax + span / 2) / span;
  // Rounding alone would show position 1 of that example as 0 and 999999 as 1000. These two lines
  // make them 1 and 999, so a bar at its end means that the real end has been reached.
  if (bar == 0 && offset > 0) bar = 1;
  if (bar == static_cast<unsigned __int128>(kBarMax) && pos < max_) bar = kBarMax - 1;
  return static_cast<Integer>(bar);
}

// The inverse of ToBar, exact for spans up to kBarMax and rounded beyond. In the example bar
// position 2 gives (2 * 1000000 + 500) / 1000 = 2000, so 1500 does not survive the round trip. The
// ends do: 0 gives min_ and kBarMax gives max_.
Int64 TScrollRange64::FromBar(Integer barPos) const {
  Integer barMax = BarMax();
  barPos = std::clamp(barPos, 0, barMax);
  unsigned __int128 span = Span(min_, max_);
  unsigned __int128 offset = span <= static_cast<unsigned __int128>(kBarMax)
                                 ? static_cast<unsigned __int128>(barPos)
                                 : (static_cast<unsigned __int128>(barPos) * span + kBarMax / 2) / kBarMax;
  // The sum is made in 128 bits because the offset alone can exceed Int64 when min_ is far below
  // zero; the result lies between min_ and max_ and fits again.
  return static_cast<Int64>(static_cast<__int128>(min_) + static_cast<__int128>(offset));
}
