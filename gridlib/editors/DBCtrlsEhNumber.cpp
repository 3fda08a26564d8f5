// The number edit: typed characters kept a number, edit and display formats, bounds, rounding, stepping
// and the calculator drop-down.
#include <cmath>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Number text routines ----

String NormalizeNumberText(const String& text) {
  // Drops whatever cannot belong to a number and brings the decimal separator to the one in
  // FormatSettings. Repeated decimal separators are kept, so that TextToNumber refuses the text
  // instead of reading a different number.
  const Char dec = FormatSettings.DecimalSeparator;
  const Char alt = GetGridLibManager()->GetAltDecimalSeparator();
  const Char thousand = FormatSettings.ThousandSeparator;
  // The alternative separator counts only when it occurs once and the regular one is absent. With
  // a comma as the regular and a point as the alternative separator, 1.5 becomes 1,5, while in
  // 1.234,5 the point is dropped and 1234,5 remains.
  const bool altCounts = text.find(dec) == String::npos && std::count(text.begin(), text.end(), alt) == 1;
  String result;
  bool sign = false, digit = false, exponent = false;
  Char previous = 0;
  for (const Char c : text) {
    if (c == dec || (altCounts && c == alt)) {
      result += c;
    } else if (c == u'+' || c == u'-') {
      // One sign before the digits, and one right after the exponent letter (1,5E-3).
      if ((!sign && !digit) || previous == u'E' || previous == u'e') result += c;
      // A sign that comes before the exponent uses up the leading one even if it was dropped, so
      // --5 becomes -5, and 5-3 becomes 53.
      if (!exponent) sign = true;
    } else if ((c == u'E' || c == u'e') && !exponent) {
      result += c;
      exponent = true;
    } else if (c >= u'0' && c <= u'9') {
      result += c;
      digit = true;
    }
    previous = c;
  }
  // A thousand separator can only have got here as the alternative decimal separator. Where the
  // two are the same character, grouping wins: 1.234 becomes 1234.
  if (thousand != dec) result.erase(std::remove(result.begin(), result.end(), thousand), result.end());
  if (altCounts && alt != dec && alt != thousand) std::replace(result.begin(), result.end(), alt, dec);
  return result;
}

// Expects text already passed through NormalizeNumberText; a thousand separator or a blank makes
// it fail. value is meaningful only when the result is true.
bool TextToNumber(const String& text, Extended& value) {
  const Char dec = FormatSettings.DecimalSeparator;
  for (const Char c : text)
    if (c != dec && c != u'+' && c != u'-' && c != u'E' && c != u'e' && (c < u'0' || c > u'9')) return false;
  // A lone sign counts as zero, so that typing a minus as the first character is not refused.
  if (text == u"+" || text == u"-") {
    value = 0;
    return true;
  }
  if (!TryStrToFloat(text.substr(0, 127), value)) return false;
  // An exponent beyond the range of a double is no number the field could hold.
  return std::isfinite(static_cast<double>(value));
}

// The text must hold no thousand separators yet, since they would be counted as digits. The sign
// is set aside for the same reason. With a point as separator, -1234567 becomes -1.234.567.
String InsertThousandSeparators(const String& text, bool withSeparators) {
  String sign, rest = text;
  if (!rest.empty() && (rest[0] == u'+' || rest[0] == u'-')) {
    sign = rest.substr(0, 1);
    rest = rest.substr(1);
  }
  size_t end = rest.find(FormatSettings.DecimalSeparator);
  // npos is the largest value of its type, so the minimum picks whichever of the decimal separator
  // and the exponent is found first.
  end = std::min(end, rest.find_first_of(u"Ee"));
  if (end == String::npos) end = rest.size();
  const String integer = rest.substr(0, end);
  String grouped;
  int count = 0;
  for (size_t i = integer.size(); i-- > 0;) {
    grouped.insert(grouped.begin(), integer[i]);
    // The test on i keeps a separator from landing in front of the first digit: 123456 becomes
    // 123.456.
    if (withSeparators && ++count % 3 == 0 && i > 0)
      grouped.insert(grouped.begin(), FormatSettings.ThousandSeparator);
  }
  return sign + grouped + rest.substr(end);
}

// Keeps the digit placeholders, grouping comma and decimal point of the first section and drops
// literals, which the user could not type over. A format of #,##0.00 followed by a quoted unit
// gives #,##0.00.
String EditFormatFromDisplayFormat(const String& format) {
  String result;
  Char quote = 0;
  bool eSeen = false, signSeen = false;
  int skippedZeros = 0;
  for (const Char c : format) {
    if (c == u'"' || c == u'\'') {
      // Only the character that opened a literal closes it; the other kind of quote inside it is
      // part of the text.
      quote = (quote == c) ? 0 : (quote ? quote : c);
      eSeen = signSeen = false;
      continue;
    }
    if (quote) continue;
    if (c == u'0' && signSeen) {
      if (skippedZeros == 4) break;
      ++skippedZeros;
      eSeen = signSeen = false;
      continue;
    }
    if (c == u'#' || c == u',' || c == u'.' || c == u'0') {
      result += c;
    } else if (c == u'E' || c == u'e') {
      eSeen = true;
      signSeen = false;
    } else if (c == u'+' && eSeen) {
      signSeen = true;
      eSeen = false;
    } else if (c == u';') {
      break;
    } else {
      eSeen = signSeen = false;
    }
  }
  return result;
}

// Two currency decimals give ,#.00; the comma is what makes FormatEditText group the digits.
String CurrencyEditFormat() {
  return u",#." + String(static_cast<size_t>(FormatSettings.CurrencyDecimals), u'0');
}

// Grouping separators and signs are passed over: with a comma as decimal separator, 1.234,56
// counts 4.
Integer IntegerDigitCount(const String& text) {
  Integer digits = 0;
  for (const Char c : text) {
    if (c == FormatSettings.DecimalSeparator) break;
    if (c >= u'0' && c <= u'9') ++digits;
  }
  return digits;
}

// ---- The editor ----

TCustomDBNumberEditEh::TCustomDBNumberEditEh(TComponent* owner) : TCustomDBEditEh(owner) {
  SetMainEditButton(new TDropDownEditButtonEh(this, 0));
  // Zero lifts the limit on the text length; the number of digits is limited in IsValidChar
  // instead.
  SetMaxLength(0);
  UpdateWindowAlignment();
  DataChanged();
}

// Closing an open drop-down without accepting writes nothing; a failing close is reported.
TCustomDBNumberEditEh::~TCustomDBNumberEditEh() {
  RunReportingFailure(this, [this] { CloseUp(false); });
}

TAlignment TCustomDBNumberEditEh::DefaultAlignment() const {
  TField* field = GetField();
  return field ? field->GetAlignment() : taRightJustify;
}

String TCustomDBNumberEditEh::GetDisplayFormat() const {
  // An assigned format wins over the field's even when it is empty. The currency flag and the two
  // bounds follow the same rule through assignedValues_.
  if (assignedValues_.Contains(evDisplayFormatEh)) return displayFormat_;
  if (auto* numeric = dynamic_cast<TNumericField*>(GetField())) return numeric->GetDisplayFormat();
  if (auto* aggregate = dynamic_cast<TAggregateField*>(GetField())) return aggregate->GetDisplayFormat();
  return String();
}

void TCustomDBNumberEditEh::SetDisplayFormat(const String& value) {
  if (assignedValues_.Contains(evDisplayFormatEh) && value == displayFormat_) return;
  displayFormat_ = value;
  assignedValues_.Include(evDisplayFormatEh);
  DataChanged();
}

bool TCustomDBNumberEditEh::GetCurrency() const {
  if (assignedValues_.Contains(evCurrencyEh)) return currency_;
  if (auto* f = dynamic_cast<TFloatField*>(GetField())) return f->GetCurrency();
  if (auto* f = dynamic_cast<TBCDField*>(GetField())) return f->GetCurrency();
  return false;
}

void TCustomDBNumberEditEh::SetCurrency(bool value) {
  if (assignedValues_.Contains(evCurrencyEh) && value == currency_) return;
  currency_ = value;
  assignedValues_.Include(evCurrencyEh);
  DataChanged();
}

void TCustomDBNumberEditEh::SetDecimalPlaces(Integer value) {
  if (value == decimalPlaces_) return;
  decimalPlaces_ = std::max<Integer>(value, 0);
  DataChanged();
}

// Zero stands for no bound here only in combination with the other bound; ValueInBounds holds the
// rule for reading the pair.
Extended TCustomDBNumberEditEh::GetMaxValue() const {
  if (assignedValues_.Contains(evMaxValueEh)) return maxValue_;
  if (auto* f = dynamic_cast<TIntegerField*>(GetField())) return f->GetMaxValue();
  if (auto* f = dynamic_cast<TFloatField*>(GetField())) return f->GetMaxValue();
  return 0;
}

Extended TCustomDBNumberEditEh::GetMinValue() const {
  if (assignedValues_.Contains(evMinValueEh)) return minValue_;
  if (auto* f = dynamic_cast<TIntegerField*>(GetField())) return f->GetMinValue();
  if (auto* f = dynamic_cast<TFloatField*>(GetField())) return f->GetMinValue();
  return 0;
}

// The value being edited is not checked here; a new bound takes effect at the next write or step.
void TCustomDBNumberEditEh::SetMaxValue(Extended value) {
  maxValue_ = value;
  assignedValues_.Include(evMaxValueEh);
}

void TCustomDBNumberEditEh::SetMinValue(Extended value) {
  minValue_ = value;
  assignedValues_.Include(evMinValueEh);
}

// With the minimum below the maximum both ends are allowed. A minimum of 5 with a maximum of 0
// means at least 5, and a minimum of 0 with a maximum of -5 means at most -5. Yet -5 and 0 form a
// real range, where 0 does limit. Equal bounds, or reversed ones that are both nonzero, set no
// limit.
bool TCustomDBNumberEditEh::ValueInBounds(Extended x) const {
  const Extended lo = GetMinValue(), hi = GetMaxValue();
  if (lo < hi) return x >= lo && x <= hi;
  if (lo > hi && hi == 0) return x >= lo;
  if (lo > hi && lo == 0) return x <= hi;
  return true;
}

Extended TCustomDBNumberEditEh::RoundValue(Extended x) const {
  if (decimalPlaces_ > 37) return x;
  const long double scale = std::pow(10.0L, static_cast<long double>(decimalPlaces_));
  // The test that follows is a negated less-than, so that NaN is also returned as it is and never
  // reaches llrint, which has no defined result for it.
  const long double scaled = static_cast<long double>(x) * scale;
  // Beyond a 64-bit integer the value has no decimals left to round.
  if (!(std::fabs(scaled) < 9.2e18L)) return x;
  // In the default rounding mode halves go to the even neighbour: with two places 0.125 becomes
  // 12.5, then 12, and gives 0.12, while 0.375 gives 0.38.
  return static_cast<Extended>(static_cast<long double>(std::llrint(scaled)) / scale);
}

// Reads the pair of bounds just as ValueInBounds does, and the two must be changed together.
// std::clamp requires ordered bounds, which the first test ensures.
Extended TCustomDBNumberEditEh::ClampAndRoundValue(Extended x) const {
  const Extended lo = GetMinValue(), hi = GetMaxValue();
  if (lo < hi)
    x = std::clamp(x, lo, hi);
  else if (lo > hi && hi == 0)
    x = std::max(x, lo);
  else if (lo > hi && lo == 0)
    x = std::min(x, hi);
  return RoundValue(x);
}

// A display format takes precedence over the currency flag. DataChanged chooses the edit format in
// the same order, so both views of the value agree.
String TCustomDBNumberEditEh::FormatDisplayValue(Extended x) const {
  const String format = GetDisplayFormat();
  if (!format.empty()) return FormatFloat(format, x);
  if (GetCurrency())
    return CurrToStrF(Currency(static_cast<double>(x)), ffCurrency, FormatSettings.CurrencyDecimals);
  return FloatToStr(x);
}

String TCustomDBNumberEditEh::GetDisplayText() const {
  return value_.IsNull() ? String() : FormatDisplayValue(value_.AsDouble());
}

bool TCustomDBNumberEditEh::IsValidChar(Char key) const {
  const Char dec = FormatSettings.DecimalSeparator;
  const String text = GetEditText();
  const Integer selStart = GetSelStart(), selLength = GetSelLength();
  // With two decimal places a digit is refused once 15 stand before the decimal separator. A
  // selection lifts the check, because the key then replaces text.
  if (selLength == 0 && key >= u'0' && key <= u'9' && IntegerDigitCount(text) >= 17 - decimalPlaces_)
    return false;
  if (key == dec && decimalPlaces_ == 0) return false;
  // The key is judged by the whole text it would produce, with the selection replaced. The minimum
  // keeps the start of the tail inside the text, as substr throws beyond the end.
  String s = text.substr(0, static_cast<size_t>(selStart)) + key +
             text.substr(std::min(text.size(), static_cast<size_t>(selStart + selLength)));
  s = NormalizeNumberText(s);
  const size_t point = s.find(dec);
  if (point != String::npos) {
    Integer fraction = 0;
    // Digits of an exponent are not decimals, so counting stops at the letter. With two places,
    // 12,345 has three and is refused.
    for (size_t i = point + 1; i < s.size() && s[i] != u'E' && s[i] != u'e'; ++i) ++fraction;
    if (fraction > decimalPlaces_) return false;
  }
  if (s.empty()) return true;
  Extended number = 0;
  // An exponent still being typed ("1E", "1E-") is on its way to a number.
  const bool exponentOpen = s.back() == u'E' || s.back() == u'e' ||
                            (s.size() > 1 && (s.back() == u'-' || s.back() == u'+') &&
                             (s[s.size() - 2] == u'E' || s[s.size() - 2] == u'e'));
  if (!exponentOpen && !TextToNumber(s, number)) return false;
  if (GetMinValue() >= 0 && GetMaxValue() > 0 && s[0] == u'-' && s != u"-") return false;
  if (TField* field = GetField(); field && key >= 32 && !field->IsValidChar(key)) return false;
  return true;
}

// Rewrites the text in its normal form, grouped when the edit format has a comma. Change calls it
// after typing and InternalSetValue after loading.
void TCustomDBNumberEditEh::FormatEditText(const String& text) {
  // The caret and the old length must be read before the text is replaced. The caret keeps its
  // distance from the end: after 12345 is typed it stands at 5, the text becomes 12.345, and 5 + 6
  // - 5 puts it at 6, still behind the last digit.
  const Integer caret = GetSelStart();
  const Integer length = static_cast<Integer>(GetEditText().size());
  String s = text;
  if (!s.empty() && s != u"-") s = NormalizeNumberText(s);
  if (editFormat_.find(u',') != String::npos) s = InsertThousandSeparators(s, true);
  if (s == GetEditText()) return;
  {
    // The flag tells Change that the text comes from the editor itself; without it the new text
    // would be formatted and parsed again from within this call.
    ownTextSetting_ = true;
    auto clear = MakeScopeExit([this] { ownTextSetting_ = false; });
    SetOwnEditText(s);
  }
  if (Focused()) SetSelStart(std::max<Integer>(0, caret + static_cast<Integer>(s.size()) - length));
}

void TCustomDBNumberEditEh::UpdateValueFromText() {
  const String s = NormalizeNumberText(GetEditText());
  if (s.empty()) {
    value_ = Variant::Null();
    return;
  }
  Extended number = 0;
  // Text that is not yet a number leaves the previous value_ standing.
  if (!TextToNumber(s, number)) return;
  // What the user typed stays what the value is: a value out of bounds is refused when written, not
  // quietly replaced by the bound.
  value_ = Variant(static_cast<double>(RoundValue(number)));
}

void TCustomDBNumberEditEh::Change() {
  // Only text the user changed is parsed. Text set by the editor comes from value_, and reading it
  // back could lose decimals that the display format hides.
  if (!ownTextSetting_ && !GetInternalTextSetting()) {
    FormatEditText(GetEditText());
    UpdateValueFromText();
  }
  TCustomDBEditEh::Change();
}

// Unlike typed text, text that gives no number raises an error and leaves value_ as it was. Stray
// characters are dropped first, so 12 kg is taken as 12, but letters alone normalize to nothing
// and fail.
void TCustomDBNumberEditEh::InternalSetText(const String& text) {
  if (text.empty()) {
    InternalSetValue(Variant::Null());
    return;
  }
  Extended number = 0;
  if (!TextToNumber(NormalizeNumberText(text), number))
    throw EConvertError(u"'" + text + u"' is not a valid floating point value");
  InternalSetValue(Variant(static_cast<double>(number)));
}

// Both Null and Empty are stored as Null with an empty text. Other values are stored as a double
// without rounding or a bounds check, so a loaded value is kept as the field has it.
void TCustomDBNumberEditEh::InternalSetValue(const Variant& value) {
  ownTextSetting_ = true;
  auto clear = MakeScopeExit([this] { ownTextSetting_ = false; });
  if (value.IsNull() || value.IsEmpty()) {
    value_ = Variant::Null();
    SetOwnEditText(String());
    return;
  }
  value_ = Variant(value.AsDouble());
  // The display format, with its literals, is shown unless the user can type; a focused editor
  // that may be modified shows the plain edit format instead.
  if (!GetFocusedFlag() || !GetDataLink()->CanModify()) {
    SetOwnEditText(GetDisplayText());
    return;
  }
  const double x = value_.AsDouble();
  ownTextSetting_ = false;
  // FormatFloat may already have grouped the digits; FormatEditText removes the separators and
  // inserts them afresh, so they do not double.
  FormatEditText(editFormat_.empty() ? FloatToStr(x) : FormatFloat(editFormat_, x));
}

void TCustomDBNumberEditEh::DataChanged() {
  const String display = GetDisplayFormat();
  // editFormat_ has to be ready before InternalSetValue, which uses it for a focused editor.
  editFormat_ =
      display.empty() && GetCurrency() ? CurrencyEditFormat() : EditFormatFromDisplayFormat(display);
  const Variant value = ReadFieldValue([](TField* field) { return field->GetAsVariant(); });
  UpdateWindowAlignment();
  InternalSetValue(value);
  UpdateEditReadOnly();
  // Comes last, because loading a value is not a change by the user.
  SetModified(false);
}

// Null passes without a bounds check. A value out of bounds throws before the data link is
// touched, so the field keeps its old value.
void TCustomDBNumberEditEh::PostEditTextToField() {
  if (!value_.IsNull() && !ValueInBounds(value_.AsDouble())) {
    const Extended lo = GetMinValue(), hi = GetMaxValue();
    TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
    String range;
    // The branches mirror ValueInBounds. Once the first fails, a value can be out of bounds only
    // if one bound is zero, so the last branch is reached only with a minimum of 0.
    if (lo < hi)
      range = Format(texts->GetRangeFromToEh(), {FloatToStr(lo), FloatToStr(hi)});
    else if (hi == 0)
      range = Format(texts->GetRangeNotLessEh(), {FloatToStr(lo)});
    else
      range = Format(texts->GetRangeNotGreaterEh(), {FloatToStr(hi)});
    throw EDBEditError(Format(texts->GetValueOutOfRangeEh(), {FloatToStr(value_.AsDouble()), range}));
  }
  GetDataLink()->SetValue(value_);
}

void TCustomDBNumberEditEh::IncrementValue(bool increase) {
  if (increment_ == 0 || !EditCanModify()) return;
  Extended x = value_.IsNull() ? increment_ : value_.AsDouble() + (increase ? increment_ : -increment_);
  // A step stops at the bound, whereas a typed value is refused on writing: from 98 with a step of
  // 5 and a maximum of 100, 103 becomes 100.
  InternalSetValue(Variant(static_cast<double>(ClampAndRoundValue(x))));
  GetDataLink()->Modified();
  SetModified(true);
  if (Focused()) SelectAll();
}

void TCustomDBNumberEditEh::KeyDown(Word& key, TShiftState shift) {
  if (calculatorVisible_ && (key == VK_ESCAPE || key == VK_RETURN)) {
    // Windows still delivers a character message for these keys after the key is zeroed, so the
    // character is noted here.
    spentPopupKeyChar_ = key == VK_RETURN ? u'\r' : u'\x1b';
    CloseUp(key == VK_RETURN);
    key = 0;
    return;
  }
  TCustomDBEditEh::KeyDown(key, shift);
  // The base class runs first and may have used up the key, so it is tested only now. Zeroing it
  // afterwards keeps the arrow from also moving the caret.
  if ((key == VK_UP || key == VK_DOWN) && !GetReadOnly()) {
    IncrementValue(key == VK_UP);
    key = 0;
  }
}

void TCustomDBNumberEditEh::KeyPress(Char& key) {
  const Char thousand = FormatSettings.ThousandSeparator;
  // Deleting a thousand separator would achieve nothing, as FormatEditText would insert it again.
  // Backspace therefore steps over it, and the next one deletes the digit before it.
  if (key == u'\b' && GetSelLength() == 0 && GetSelStart() > 0 &&
      GetEditText()[static_cast<size_t>(GetSelStart() - 1)] == thousand) {
    SetSelStart(GetSelStart() - 1);
    key = 0;
    return;
  }
  // Either character types the decimal separator, whatever the regional settings; this must
  // precede IsValidChar, which compares with that separator.
  if (key == u',' || key == u'.') key = FormatSettings.DecimalSeparator;
  if (key >= 32 && !IsValidChar(key)) {
    key = 0;
    return;
  }
  TCustomDBEditEh::KeyPress(key);
}

// Created on first use and then kept. The editor is its owner, so it is destroyed along with the
// editor.
TWinControl* TCustomDBNumberEditEh::GetDropDownCalculator() {
  if (dropDownCalculator_) return dropDownCalculator_;
  TClass cls = GetGridLibManager()->GetPopupCalculatorClass();
  if (!cls) throw EInvalidOperation(u"No calculator is registered with the grid library manager");
  dropDownCalculator_ = cls->Create<TWinControl>(this);
  return dropDownCalculator_;
}

void TCustomDBNumberEditEh::DropDown() {
  if (calculatorVisible_) return;
  if (OnDropDown) OnDropDown(this);
  auto* calculator = dynamic_cast<IPopupCalculatorEh*>(GetDropDownCalculator());
  if (!calculator)
    throw EInvalidOperation(u"The registered calculator does not offer the calculator interface");
  // An empty editor opens the calculator at zero.
  calculator->SetValue(value_.IsNull() ? Variant(0.0) : value_);
  calculator->SetFlat(GetFlat());
  calculator->SetTextHeight(Variant(GetFontTextHeightEh(nullptr, TControl::GetFont(), true)));
  TPoint pos;
  PlacePopupUnderControlEh(this, dropDownCalculator_, AlignmentAsControlReadsEh(this, taLeftJustify), pos);
  // Set before Show, so that a callback arriving early is not turned away by the first test in
  // CloseUp.
  calculatorVisible_ = true;
  calculator->Show(pos, [this](TObject*, bool accept) { CloseUp(accept); });
}

void TCustomDBNumberEditEh::CloseUp(bool accept) {
  if (!calculatorVisible_ || closingCalculator_) return;
  // Hiding the calculator may report a close again. Both flags are changed before anything else is
  // called, so such a nested call returns at once.
  closingCalculator_ = true;
  calculatorVisible_ = false;
  auto* calculator = dynamic_cast<IPopupCalculatorEh*>(dropDownCalculator_);
  if (calculator && !GetComponentState().Contains(csDestroying)) {
    // The result is read before the calculator is hidden. While the editor is being destroyed this
    // whole block is skipped and the calculator is not called.
    const Variant result = calculator->GetValue();
    calculator->Hide();
    // Edit is reached only for an accepted result in a writable editor, so cancelling does not
    // switch the dataset to editing. The result is not clamped here; its bounds are checked when
    // it is written.
    if (accept && !GetReadOnly() && GetDataLink()->Edit() && VarIsNumeric(result)) {
      InternalSetValue(result);
      GetDataLink()->Modified();
      SetModified(true);
      if (Focused()) SelectAll();
    }
  }
  closingCalculator_ = false;
  ClearDroppedDownState();
  // Runs after the state is reset, so the handler may open the drop-down again. It gets accept as
  // it was passed, even if the result was not taken.
  if (OnCloseUp) OnCloseUp(this, accept);
}
