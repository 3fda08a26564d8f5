// The calculator: its face of a display and buttons, the key machine that evaluates left to right,
// and the popup form that numeric editors drop down with it.
#include "gridlib/pickers/CalculatorEh.h"

#include <cmath>

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Messages.h"
#include "platform/graphics/Gdi.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {

// Builds a calculator control from a table of buttons and runs it as a small state machine. Clicks
// and typed characters meet in ProcessKey, where an event handler may change or swallow the key
// before DefaultProcessKey acts on it. The display text holds the current number, operand_ and
// operator_ the pending left side, and status_ tells whether the next digit starts a number,
// extends one or is refused after an error. The popup form hosts the control, watches its keys
// through that event to decide when to close, and reads the result from the display.
struct ButtonFace {
  const char16_t* name;
  const char16_t* caption;
  Integer tag;
  Char key;
  Integer left, top, width, height;
};

// The face: component name, caption, tag (index into the key table), the key it sends, place.
constexpr ButtonFace Faces[] = {
    {u"SpeedButton1", u"7", 1, u'7', 6, 29, 34, 28},
    {u"SpeedButton12", u"8", 2, u'8', 43, 29, 34, 28},
    {u"SpeedButton11", u"9", 3, u'9', 81, 29, 34, 28},
    {u"SpeedButton16", u"/", 4, u'/', 118, 29, 34, 28},
    {u"SpeedButton20", u"sqrt", 5, u'S', 156, 29, 34, 28},
    {u"SpeedButton23", u"C", 6, u'C', 194, 29, 34, 59},
    {u"SpeedButton10", u"4", 7, u'4', 6, 60, 34, 28},
    {u"SpeedButton9", u"5", 8, u'5', 43, 60, 34, 28},
    {u"SpeedButton8", u"6", 9, u'6', 81, 60, 34, 28},
    {u"SpeedButton15", u"*", 10, u'*', 118, 60, 34, 28},
    {u"SpeedButton19", u"%", 11, u'%', 156, 60, 34, 28},
    {u"SpeedButton7", u"1", 13, u'1', 6, 91, 34, 28},
    {u"SpeedButton6", u"2", 14, u'2', 43, 91, 34, 28},
    {u"SpeedButton5", u"3", 15, u'3', 81, 91, 34, 28},
    {u"SpeedButton14", u"-", 16, u'-', 118, 91, 34, 28},
    {u"SpeedButton18", u"1/x", 17, u'R', 156, 91, 34, 28},
    {u"SpeedButton22", u"<-", 18, 8, 194, 91, 34, 28},
    {u"SpeedButton4", u"0", 19, u'0', 6, 122, 34, 28},
    {u"SpeedButton3", u"+/-", 20, u'I', 43, 122, 34, 28},
    {u"SpeedButton2", u".", 21, u'.', 81, 122, 34, 28},
    {u"SpeedButton13", u"+", 22, u'+', 118, 122, 34, 28},
    {u"spEqual", u"OK", 23, u'=', 156, 122, 72, 28},
};

// Percent, square root, reciprocal and sign change are not in this set, so their captions take the
// blue of the digits.
bool IsRedKey(Char key) {
  return key == u'+' || key == u'-' || key == u'*' || key == u'/' || key == u'=' || key == 8 || key == u'C';
}

// WCAG's floor for body text.
constexpr double kCaptionContrast = 4.5;

// The faces a caption can stand on as the active style paints them: the plain face, and a button in
// each state down its middle, gradients included.
std::vector<TColor> ButtonFaces(Integer width, Integer height) {
  TCustomStyleServices* style = StyleServices();
  std::vector<TColor> faces{style->GetSystemColor(clBtnFace)};
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  TCanvas* canvas = bitmap.GetCanvas();
  const TRect r(0, 0, width, height);
  for (TThemedButton state : {tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed}) {
    // The plain face is painted again before each state, so that parts a style leaves transparent
    // do not show the state drawn before.
    canvas->GetBrush()->SetColor(clBtnFace);
    canvas->FillRect(r);
    style->DrawElement(canvas->GetHandle(), style->GetElementDetails(state), r);
    // Three rows at the top and bottom are left out to keep the button's edges from counting as a
    // background. A button 28 high gives rows 3 to 24.
    for (Integer y = 3; y < height - 3; ++y)
      if (const TColor pixel = canvas->GetPixel(width / 2, y); pixel != clNone) faces.push_back(pixel);
  }
  return faces;
}

}  // namespace

TCalculatorEh::TCalculatorEh(TComponent* owner) : TCustomControlEh(owner) {
  SetBounds(0, 0, 233, 154);
  // The font is set before BuildFace because each button copies it there.
  GetFont()->SetName(u"Tahoma");
  GetFont()->SetHeight(-11);
  pixelsPerInch_ = Screen->GetPixelsPerInch();
  BuildFace();
}

TCalculatorEh::~TCalculatorEh() = default;

void TCalculatorEh::BuildFace() {
  panel1_ = new TPanel(this);
  panel1_->SetName(u"Panel1");
  panel1_->SetParent(this);
  panel1_->SetBounds(6, 4, 222, 21);
  panel1_->SetBevelOuter(bvNone);
  panel1_->SetBorderWidth(2);
  panel1_->SetColor(clWindow);
  panel1_->SetParentBackground(false);
  textBox_ = new TLabel(this);
  textBox_->SetName(u"TextBox");
  textBox_->SetParent(panel1_);
  textBox_->SetAutoSize(false);
  textBox_->SetAlign(alClient);
  textBox_->SetAlignment(taRightJustify);
  textBox_->SetLayout(tlCenter);
  textBox_->SetCaption(u"0");
  const bool themed = ThemesEnabledEh();
  for (const ButtonFace& f : Faces) {
    auto* b = new TSpeedButtonEh(this);
    b->SetName(f.name);
    b->SetParent(this);
    b->SetBounds(f.left, f.top, f.width, f.height);
    b->SetCaption(f.caption);
    b->SetTag(f.tag);
    b->SetStyle(ebsGlyphEh);
    b->SetActive(!themed);
    b->SetAdvancedPaint(false);
    b->GetFont()->Assign(GetFont());
    b->OnClick = TNotifyEvent(this, &TCalculatorEh::SpeedButtonClick);
    // The buttons are stored in the order of Faces. GetButton and UpdateCaptionColors use one
    // index for both, so the two must stay parallel.
    buttons_.push_back(b);
    if (f.tag == 23) spEqual_ = b;
  }
  UpdateCaptionColors();
}

// Blue digits and red operations, as light or dark as the style's faces need to keep them readable.
void TCalculatorEh::UpdateCaptionColors() {
  if (buttons_.empty()) return;
  const std::vector<TColor> faces = ButtonFaces(buttons_[0]->GetWidth(), buttons_[0]->GetHeight());
  const TColor blue = ReadableTextColorEh(clBlue, faces, kCaptionContrast);
  const TColor red = ReadableTextColorEh(clRed, faces, kCaptionContrast);
  for (size_t i = 0; i < std::size(Faces); ++i)
    buttons_[i]->GetFont()->SetColor(IsRedKey(Faces[i].key) ? red : blue);
}

TSpeedButtonEh* TCalculatorEh::GetButton(Char key) const {
  for (size_t i = 0; i < std::size(Faces); ++i)
    if (Faces[i].key == key) return buttons_[i];
  return nullptr;
}

String TCalculatorEh::GetDisplayText() const { return textBox_->GetCaption(); }
void TCalculatorEh::SetDisplayText(const String& value) { textBox_->SetCaption(value); }

// In the error state the display holds a message and not a number, so 0 is returned without
// parsing it.
Extended TCalculatorEh::GetDisplayValue() const {
  if (status_ == csErrorEh) return 0;
  return StrToFloat(Trim(GetDisplayText()));
}

void TCalculatorEh::SetDisplayValue(Extended value) { SetDisplayText(FloatToStrF(value, ffGeneral, 15, 0)); }

String TCalculatorEh::GetEqualCaption() const { return spEqual_->GetCaption(); }

// Zero and negative heights are refused, since the stored height is the divisor of the next
// rescale. Going from 13 to 26 scales the face by 26/13, so the old value must still be in place
// when ChangeScale runs.
void TCalculatorEh::SetTextHeight(Integer value) {
  if (value <= 0 || value == textHeight_) return;
  // A stored height describes the face as written; only a height set later rescales it.
  if (!GetComponentState().Contains(csLoading)) ChangeScale(value, textHeight_);
  textHeight_ = value;
}

void TCalculatorEh::SetPixelsPerInch(Integer value) {
  if (value == pixelsPerInch_ || (value != 0 && value < 36)) return;
  if (GetComponentState().Contains(csLoading) && pixelsPerInch_ == 0) return;
  pixelsPerInch_ = value;
}

// Keeps the present client area and adds the frame on both sides, rather than measuring the
// buttons. A client area of 233 by 154 with a client edge gives 237 by 158.
bool TCalculatorEh::CanAutoSize(Integer& newWidth, Integer& newHeight) {
  // The frame of the current window styles: one pixel of WS_BORDER, or the client edge's two.
  Integer frame = 0;
  if (borderStyle_ == bsSingle) frame = GetCtl3D() ? 4 : 2;
  newWidth = GetClientWidth() + frame;
  newHeight = GetClientHeight() + frame;
  return true;
}

void TCalculatorEh::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  // The border is a window style applied in CreateParams, so it shows only once the window is
  // created again.
  RecreateWnd();
}

void TCalculatorEh::CreateParams(TCreateParams& params) {
  TCustomControlEh::CreateParams(params);
  if (borderStyle_ != bsSingle) return;
  if (GetCtl3D())
    params.ExStyle |= WS_EX_CLIENTEDGE;
  else
    params.Style |= WS_BORDER;
}

void TCalculatorEh::DoCopy() { Clipboard()->SetAsText(GetDisplayText()); }

void TCalculatorEh::Paste() {
  if (!Clipboard()->HasFormat(CF_TEXT)) return;
  // An unconvertible text raises here, before the display changes.
  SetDisplayValue(StrToFloat(Trim(Clipboard()->GetAsText())));
}

// Turns a shown result into the start of a new entry. The "0" lets a digit replace it and a
// separator extend it to "0.", while a number already being typed is left alone.
void TCalculatorEh::StartNumber() {
  if (status_ != csFirstEh) return;
  status_ = csValidEh;
  SetDisplayText(u"0");
}

void TCalculatorEh::Clear() {
  status_ = csFirstEh;
  SetDisplayValue(0);
  operator_ = u'=';
  operand_ = 0;
  UpdateEqualButton();
}

void TCalculatorEh::SetError() {
  status_ = csErrorEh;
  SetDisplayText(GetGridLibLanguageConsts()->GetCalculatorErrorEh());
}

// The caption also carries state: GetEnterCanClose reads it. After 5 and + it says OK, because no
// second number has been typed; after the 3 it becomes "=", and once the sum is shown it is OK
// again.
void TCalculatorEh::UpdateEqualButton() {
  const bool pending = operand_ != 0 && status_ == csValidEh &&
                       (operator_ == u'*' || operator_ == u'+' || operator_ == u'-' || operator_ == u'/');
  spEqual_->SetCaption(pending ? String(u"=") : GetGridLibLanguageConsts()->GetOKButtonEh());
}

// Finishes the pending operation and makes the result the left side of the next, so there is no
// precedence: 2 + 3 * 4 = shows 5 at the * and 20 at the end. Without a newly typed number nothing
// is calculated and the key only replaces the operator, so 5 + * 2 = gives 10.
void TCalculatorEh::CompleteOperation(Char key) {
  if (status_ == csValidEh) {
    status_ = csFirstEh;
    Extended a = GetDisplayValue();
    // After + or - the percentage is taken of the left operand: 200 + 10 % adds 20 and shows 220.
    // After * or / it is a plain fraction: 200 * 10 % multiplies by 0.1 and shows 20.
    if (key == u'%') {
      if (operator_ == u'*' || operator_ == u'/') a = a / 100;
      if (operator_ == u'+' || operator_ == u'-') a = a * operand_ / 100;
    }
    switch (operator_) {
      case u'*':
        SetDisplayValue(operand_ * a);
        break;
      case u'+':
        SetDisplayValue(a + operand_);
        break;
      case u'-':
        SetDisplayValue(operand_ - a);
        break;
      case u'/':
        if (a == 0)
          SetError();
        else
          SetDisplayValue(operand_ / a);
        break;
      default:
        break;
    }
  }
  operator_ = key;
  operand_ = GetDisplayValue();
}

// Upper-casing lets typed s, r, i and c reach the same cases as the buttons. The handler gets the
// key by reference, and setting it to 0 stops the default action.
void TCalculatorEh::ProcessKey(Char key) {
  key = AnsiUpperChar(key);
  if (OnProcessKey) OnProcessKey(this, key);
  if (key != 0) DefaultProcessKey(key);
}

void TCalculatorEh::DefaultProcessKey(Char key) {
  // After an error only C is accepted; even Escape and copy become 0, which matches no case below.
  if (status_ == csErrorEh && key != u'C') key = 0;
  const Char separator = FormatSettings.DecimalSeparator;
  // Comma and point both enter the separator of the format settings, whichever the keyboard sends.
  // A second one in the same number is ignored.
  if (key == separator || key == u',' || key == u'.') {
    StartNumber();
    if (GetDisplayText().find(separator) == String::npos) SetDisplayText(GetDisplayText() + separator);
    return;
  }
  switch (key) {
    case 3:
      DoCopy();
      break;
    case 22:
      Paste();
      break;
    case 8: {
      StartNumber();
      const String text = GetDisplayText();
      // Removing the last digit leaves "0" and never an empty text or a lone minus, neither of
      // which GetDisplayValue could convert.
      if (text.size() == 1 || (text.size() == 2 && text[0] == u'-'))
        SetDisplayText(u"0");
      else
        SetDisplayText(text.substr(0, text.size() - 1));
      break;
    }
    case 13:
    case u'%':
    case u'*':
    case u'+':
    case u'-':
    case u'/':
    case u'=':
      CompleteOperation(key);
      break;
    case 27:
    case u'C':
      Clear();
      break;
    case u'I':
      SetDisplayValue(-GetDisplayValue());
      break;
    case u'R':
      if (status_ == csErrorEh) break;
      // The result counts as a finished number, so the next digit starts a new one. This must come
      // before SetError, which puts its own status in place.
      status_ = csFirstEh;
      if (GetDisplayValue() != 0)
        SetDisplayValue(1 / GetDisplayValue());
      else
        SetError();
      break;
    case u'S':
      if (status_ == csErrorEh) break;
      status_ = csFirstEh;
      if (GetDisplayValue() < 0)
        SetError();
      else
        SetDisplayValue(std::sqrt(GetDisplayValue()));
      break;
    default:
      if (key >= u'0' && key <= u'9') {
        StartNumber();
        String text = GetDisplayText();
        // Dropping the lone zero makes 0 followed by 7 read 7 and not 07.
        if (text == u"0") text.clear();
        if (text.find(u'E') != String::npos) break;
        // The limit is 15 characters, with one more for a minus sign. The decimal separator counts
        // as one of them.
        const size_t limit = text.find(u'-') != String::npos ? 16 : 15;
        if (text.size() < limit) text += key;
        SetDisplayText(text);
      }
      break;
  }
  UpdateEqualButton();
}

void TCalculatorEh::SpeedButtonClick(TObject* sender) {
  const Integer tag = static_cast<TComponent*>(sender)->GetTag();
  for (const ButtonFace& f : Faces)
    if (f.tag == tag) ProcessKey(f.key);
}

void TCalculatorEh::KeyDown(Word& key, TShiftState shift) {
  TCustomControlEh::KeyDown(key, shift);
  // Delete produces no character message, so KeyPress would not see it; it is turned into C here.
  if (key == VK_DELETE) {
    ProcessKey(u'C');
    key = 0;
  }
}

void TCalculatorEh::KeyPress(Char& key) {
  TCustomControlEh::KeyPress(key);
  if (key != 0) ProcessKey(key);
}

// One notch down subtracts 1 unless the inherited handler has used the wheel or an error is shown.
// The wheel is reported as handled in either case.
bool TCalculatorEh::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  if (!TCustomControlEh::DoMouseWheelDown(shift, mousePos) && status_ != csErrorEh)
    SetDisplayValue(GetDisplayValue() - 1);
  return true;
}

bool TCalculatorEh::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  if (!TCustomControlEh::DoMouseWheelUp(shift, mousePos) && status_ != csErrorEh)
    SetDisplayValue(GetDisplayValue() + 1);
  return true;
}

void TCalculatorEh::WndProc(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    // Claims keys such as Enter and Escape that dialog navigation would otherwise take before the
    // calculator saw them.
    message.Result = DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    return;
  }
  TCustomControlEh::WndProc(message);
  if (message.Msg == CM_SYSCOLORCHANGE) UpdateCaptionColors();
  if (message.Msg == CM_BIDIMODECHANGED)
    textBox_->SetAlignment(UseRightToLeftAlignment() ? taLeftJustify : taRightJustify);
}

// ---- TPopupCalculatorFormEh ----

TPopupCalculatorFormEh::TPopupCalculatorFormEh(TComponent* owner) : TCustomDropDownFormEh(owner, 0) {
  SetFormElements(TDropDownFormElementsEh());
  SetDropDownBorderWidth(2);
  SetKeyPreview(true);
  SetFormStyle(fsStayOnTop);
  calculator_ = new TCalculatorEh(this);
  calculator_->SetParent(this);
  calculator_->SetLeft(0);
  calculator_->SetTop(0);
  calculator_->SetDisplayValue(0);
  calculator_->OnProcessKey = TKeyPressEvent(this, &TPopupCalculatorFormEh::CalculatorProcessKey);
  SetActiveControl(calculator_);
  curFontHeight_ = GetFont()->GetHeight();
}

TPopupCalculatorFormEh::~TPopupCalculatorFormEh() = default;

bool TPopupCalculatorFormEh::GetEnterCanClose() { return calculator_->GetEqualCaption() != u"="; }

// Runs before the calculator acts on the key, so the caption still shows the state left by the
// previous one. With 5 + 3 typed it is "=", so the first Enter only calculates 8; the caption then
// turns to OK and a second Enter closes with mrOk.
void TPopupCalculatorFormEh::CalculatorProcessKey(TObject*, Char& key) {
  if ((key == 13 || key == u'=') && GetEnterCanClose()) {
    // An error shows no number: Enter then closes without handing anything over.
    SetModalResult(calculator_->GetStatus() == csErrorEh ? mrCancel : mrOk);
    Close();
  } else if (key == 27) {
    SetModalResult(mrCancel);
    Close();
  }
}

Variant TPopupCalculatorFormEh::GetValue() {
  if (calculator_->GetStatus() == csErrorEh) return Variant::FromError(-1);
  return Variant(static_cast<double>(calculator_->GetDisplayValue()));
}

// The C key comes first because it drops a pending operation and is the one key accepted after an
// error. It leaves the status at csFirstEh, so the first digit typed replaces the value set here.
void TPopupCalculatorFormEh::SetValue(const Variant& value) {
  calculator_->ProcessKey(u'C');
  calculator_->SetDisplayValue(value.AsDouble());
}

void TPopupCalculatorFormEh::SetTextHeight(const Variant& value) {
  const Integer height = value.AsInteger();
  if (height == calculator_->GetTextHeight()) return;
  calculator_->SetTextHeight(height);
  UpdateSize();
}

// The form is sized around the calculator, so this must run after each change of its size. With a
// border of 2, a calculator of 233 by 154 gives a client area of 237 by 158.
void TPopupCalculatorFormEh::UpdateSize() {
  TCustomDropDownFormEh::UpdateSize();
  calculator_->HandleNeeded();
  const Integer border = GetDropDownBorderWidth();
  SetClientWidth(calculator_->GetWidth() + 2 * border);
  SetClientHeight(calculator_->GetHeight() + 2 * border);
  calculator_->SetLeft(border);
  calculator_->SetTop(border);
}

// The dark frame and the raised edge inside it take one pixel each, which together fill the border
// width of 2 set in the constructor.
void TPopupCalculatorFormEh::DrawBorder(const TRect& rect) {
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetColor(StyleServices()->GetSystemColor(cl3DDkShadow));
  c->FrameRect(rect);
  TRect inner = rect;
  InflateRect(&inner, -1, -1);
  DrawEdge(c->GetHandle(), &inner, BDR_RAISEDINNER, BF_RECT);
}

void TPopupCalculatorFormEh::Show(TPoint pos, TCloseWinCallbackProcEh closeCallback) {
  // The callback is stored before the form drops down, because the lambda captures only this and
  // reads the member when the form closes.
  OnCloseCallback = std::move(closeCallback);
  DropDownAtPoint(pos, [this](bool accept) {
    if (OnCloseCallback) OnCloseCallback(this, accept);
  });
}

void TCalculatorEh::Published(TPropBuilder<TCalculatorEh>& p) {
  using C = TCalculatorEh;
  static const TTypeInfo borderStyleType = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  static const TTypeInfo statusType =
      TTypeInfo::Enum(u"TCalcStateEh", {u"csFirstEh", u"csValidEh", u"csErrorEh"});
  p.Enum(u"BorderStyle", &borderStyleType, &C::GetBorderStyle, &C::SetBorderStyle).Default(bsNone);
  p.Bool(u"Flat", &C::GetFlat, &C::SetFlat).Default(false);
  p.Int(u"PixelsPerInch", &C::GetPixelsPerInch, &C::SetPixelsPerInch);
  // The null setter makes Status readable but not assignable; it changes only through the keys.
  p.Enum(u"Status", &statusType, &C::GetStatus, nullptr);
  p.Int(u"TextHeight", &C::GetTextHeight, &C::SetTextHeight).Default(13);
  p.Event(u"OnProcessKey", &C::OnProcessKey, u"TKeyPressEvent");
}

// Hands the popup to the library's manager as a class, not as an instance, so no form is created
// here.
void InitializeCalculatorEh() {
  RegisterClass(TCalculatorEh::StaticClass());
  RegisterClass(TPopupCalculatorFormEh::StaticClass());
  GetGridLibManager()->SetPopupCalculatorClass(TPopupCalculatorFormEh::StaticClass());
}
