// The date-time edit: its format and mask, the value behind the text, stepping, posting the parts the
// format holds, and the calendar drop-down.
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateRefusal.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"

namespace {
// Whether the parts typed (-1 for a blank one, completed later) name a day and an hour the calendar has:
// 31.02 or 24:00 do not, and are refused rather than moved to a day or hour that exists.
bool TypedElementsExist(const TDateTimeElementsEh& e) {
  const Integer year = e[0], month = e[1], day = e[2];
  // A blank part is -1 and passes these tests, while a typed 0 is not blank and is refused for
  // month and day.
  if (month == 0 || month > 12 || day == 0 || day > 31) return false;
  if (day > 0) {
    Word y, m, d;
    DecodeDate(Date(), y, m, d);
    // A blank year or month is borrowed from today, so 31 typed alone in April is measured against
    // 30 days and refused.
    if (day > DaysInMonthEh(year > 0 ? year : y, month > 0 ? month : m)) return false;
  }
  return e[3] <= 23 && e[4] <= 59 && e[5] <= 59;
}

// Free text has to be empty or parse as a whole; masked text is split by position and only its
// elements are checked. Blank parts are allowed at this stage, so the result of
// TextToDateTimeElementsEh is not used.
bool TypedTextExists(const String& editText, const String& text, bool masked,
                     const TDateTimeElementsMaskPosEh& pos) {
  if (!masked) {
    TDateTime dt = 0;
    return text.empty() || TryStrToDateTime(text, dt);
  }
  TDateTimeElementsEh elements;
  TextToDateTimeElementsEh(editText, pos, elements);
  return TypedElementsExist(elements);
}

Char KindLetter(TDateTimeKindEh kind) { return kind == dtkDateEh ? u'd' : kind == dtkTimeEh ? u't' : u'c'; }
}  // namespace

TCustomDBDateTimeEditEh::TCustomDBDateTimeEditEh(TComponent* owner) : TCustomDBEditEh(owner) {
  SetMainEditButton(new TVisibleEditButtonEh(this, 0));
  fourDigitYear_ = false;
  UpdateFourDigitYear();
  // UpdateFourDigitYear returns before touching the mask when the setting is still false, so the
  // mask has to be built here in any case.
  UpdateMask();
}

// Closing an open drop-down without accepting writes nothing; a failing close is reported.
TCustomDBDateTimeEditEh::~TCustomDBDateTimeEditEh() {
  RunReportingFailure(this, [this] { CloseUp(false); });
}

void TCustomDBDateTimeEditEh::SetKind(TDateTimeKindEh value) {
  if (value == kind_) return;
  kind_ = value;
  UpdateMask();
  DataLinkDataChange(GetDataLink());
}

void TCustomDBDateTimeEditEh::SetEditFormat(const String& value) {
  // Checked before anything changes: a bad format leaves the editor as it was.
  TDateTimeElementsMaskPosEh pos;
  String mask;
  if (!value.empty()) EditFormatToEditMaskEh(value, pos, mask);
  // Assigning a format makes the kind custom even when the text equals the current one. A date
  // editor given its own DD/MM/YYYY therefore stops following later changes of ShortDateFormat.
  kind_ = dtkCustomEh;
  if (value == editFormat_) return;
  editFormat_ = value;
  UpdateMask();
  DataLinkDataChange(GetDataLink());
}

void TCustomDBDateTimeEditEh::UpdateFourDigitYear() {
  String upper;
  for (Char c : FormatSettings.ShortDateFormat)
    upper += (c >= u'a' && c <= u'z') ? static_cast<Char>(c - 32) : c;
  const bool four = upper.find(u"YYY") != String::npos;
  if (four == fourDigitYear_) return;
  fourDigitYear_ = four;
  UpdateMask();
}

// editFormat_, dateTimeFormat_, maskPos_ and the window's mask are rebuilt together, because text
// is written with one and read back by the positions of another. Changing one alone would make
// elements be read from the wrong characters.
void TCustomDBDateTimeEditEh::UpdateMask() {
  switch (kind_) {
    case dtkDateEh:
      editFormat_ = DefaultDateEditFormatEh(fourDigitYear_);
      break;
    case dtkTimeEh:
      editFormat_ = DefaultTimeEditFormatEh();
      break;
    case dtkDateTimeEh:
      editFormat_ = DefaultDateEditFormatEh(fourDigitYear_) + u" " + DefaultTimeEditFormatEh();
      break;
    case dtkCustomEh:
      break;
  }
  if (editFormat_.empty()) {
    dateTimeFormat_.clear();
    maskPos_ = TDateTimeElementsMaskPosEh();
    TCustomMaskEdit::SetEditMask(String());
    return;
  }
  dateTimeFormat_ = EditFormatToDateTimeFormatEh(editFormat_);
  String mask;
  EditFormatToEditMaskEh(editFormat_, maskPos_, mask);
  // The setter of TCustomMaskEdit is called directly, since TCustomDBEditEh::SetEditMask would
  // mark the mask as assigned and reload or post the text.
  TCustomMaskEdit::SetEditMask(mask);
}

String TCustomDBDateTimeEditEh::FormatValue(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return String();
  return IsMasked() ? FormatDateTime(dateTimeFormat_, VarToDateTime(value))
                    : DateTimeToStr(VarToDateTime(value));
}

String TCustomDBDateTimeEditEh::GetDisplayTextForPaintCopy() {
  TField* field = GetField();
  // While csPaintCopy is set the field itself is read, and value_, which belongs to the live
  // editor, is left aside.
  if (GetControlState().Contains(csPaintCopy) && field) return FormatValue(field->GetValue());
  return TCustomDBEditEh::GetDisplayTextForPaintCopy();
}

// The value goes in as well as out: parts the mask does not hold are taken from what it contains
// on entry. With complete false a blank part of the mask makes the call fail and the value Null;
// only an entirely blank text gives Null and success.
bool TCustomDBDateTimeEditEh::TextToDateTimeValue(const String& text, Variant& value, bool complete) {
  TDateTimeElementsEh elements;
  TextToDateTimeElementsEh(text, maskPos_, elements);
  return DateTimeElementsToVariantEh(elements, maskPos_, value, complete);
}

void TCustomDBDateTimeEditEh::InternalSetDisplayText(const String& text) {
  if (ownTextSetting_) return;
  // While the flag is up Change does not parse the text back into value_, and a nested call
  // returns at once. The base InternalSetText is used because this class's own would parse the
  // text again.
  ownTextSetting_ = true;
  auto clear = MakeScopeExit([this] { ownTextSetting_ = false; });
  TCustomDBEditEh::InternalSetText(text);
}

void TCustomDBDateTimeEditEh::InternalSetText(const String& text) {
  Variant value = value_;
  if (!IsMasked()) {
    value = text.empty() ? Variant::Null() : Variant::FromDate(StrToDateTime(text));
  } else {
    String edit;
    ApplyEditMaskEh(GetEditMask(), text, edit);
    // Blank input gives Null; a partly filled or impossible text throws before value_ is assigned,
    // so the old value survives.
    if (!TextToDateTimeValue(edit, value, false)) throw Exception(u"Invalid datetime: \"" + text + u"\"");
  }
  value_ = value;
  InternalSetDisplayText(text);
}

void TCustomDBDateTimeEditEh::InternalSetValue(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) {
    value_ = Variant::Null();
    InternalSetDisplayText(String());
    return;
  }
  value_ = Variant::FromDate(VarToDateTime(value));
  InternalSetDisplayText(FormatValue(value_));
}

void TCustomDBDateTimeEditEh::DataChanged() {
  TFieldDataLinkEh* link = GetDataLink();
  Variant value = Variant::Null();
  if (link->GetDataIndepended()) {
    value = link->DataIndependentValue;
  } else if (TField* field = GetField()) {
    bool handled = false;
    // A handler that leaves handled false has its value overwritten by the field's.
    if (OnGetFieldData) OnGetFieldData(this, value, handled);
    if (!handled) value = field->GetAsVariant();
  }
  InternalSetValue(value);
  UpdateEditReadOnly();
  SetModified(false);
}

bool TCustomDBDateTimeEditEh::IsEmpty() {
  String empty;
  ApplyEditMaskEh(GetEditMask(), String(), empty);
  // A blank mask still shows its separators, so the text is compared with what the mask makes of
  // an empty string, not with an empty string itself.
  return GetEditText() == empty;
}

void TCustomDBDateTimeEditEh::UpdateValueFromText() {
  if (IsMasked()) {
    Variant value = value_;
    // The result is ignored: half-typed text with a blank month turns value_ into Null until the
    // month is filled in. The parts outside the mask are then lost from value_, which is why
    // PostEditTextToField starts from the field's value.
    TextToDateTimeValue(GetEditText(), value, false);
    value_ = value;
    return;
  }
  TDateTime dt = 0;
  value_ = TryStrToDateTime(GetText(), dt) ? Variant::FromDate(dt) : Variant::Null();
}

void TCustomDBDateTimeEditEh::Change() {
  if (!ownTextSetting_) UpdateValueFromText();
  TCustomDBEditEh::Change();
}

void TCustomDBDateTimeEditEh::ValidateEdit() {
  if (editValidating_) return;
  editValidating_ = true;
  auto clear = MakeScopeExit([this] { editValidating_ = false; });
  TCustomDBEditEh::ValidateEdit();
  if (!TypedTextExists(GetEditText(), GetText(), IsMasked(), maskPos_)) {
    // The text is copied first because DataChanged replaces it and the message has to quote what
    // was typed.
    const String typed = GetText();
    // Typing may have cleared the value behind the text: the field's (or the free value) comes back.
    DataChanged();
    throw EConvertError(NoSuchDateTimeMessage(typed, KindLetter(kind_)));
  }
  if (!IsMasked()) return;
  // Leaving completes what can be completed: missing date parts from today, a day past the month's
  // end to its last day, times clamped.
  Variant value = value_;
  // A blank day with 02/2023, completed on the 31st, becomes 28/02/2023: today's 31 is cut to
  // February's last day. Parts outside the mask stay as in value_.
  TextToDateTimeValue(GetEditText(), value, true);
  value_ = value;
  InternalSetDisplayText(FormatValue(value_));
}

void TCustomDBDateTimeEditEh::PostEditTextToField() {
  // Checked again here, since UpdateData runs ValidateEdit only for a focused editor.
  if (!TypedTextExists(GetEditText(), GetText(), IsMasked(), maskPos_)) {
    const String typed = GetText();
    DataChanged();
    throw EConvertError(NoSuchDateTimeMessage(typed, KindLetter(kind_)));
  }
  TFieldDataLinkEh* link = GetDataLink();
  Variant base = link->GetDataIndepended() ? link->DataIndependentValue
                                           : (GetField() ? GetField()->GetAsVariant() : Variant::Null());
  if (IsMasked()) {
    TDateTimeElementsEh elements;
    // A Null value_ gives six times -1, so an emptied time editor writes Null and the date goes
    // too. Otherwise only the shown parts change: 14:30:00 over a field holding 05/03/2024
    // 08:00:00 gives 05/03/2024 14:30:00.
    VariantToDateTimeElementsEh(value_, elements);
    // Parts the format does not show keep the field's own (a time editor keeps the date).
    if (!DateTimeElementsToVariantEh(elements, maskPos_, base, true)) base = Variant::Null();
  } else {
    base = GetText().empty() ? Variant::Null() : Variant::FromDate(StrToDateTime(GetText()));
  }
  link->SetValue(base);
}

void TCustomDBDateTimeEditEh::StepDateTimeElement(bool increase) {
  String result;
  // The stepping helper counts characters from 1 and the selection from 0, hence the +1 here and
  // the -1 further down.
  Integer pos = GetSelStart() + 1, len = GetSelLength();
  StepDateTimeElementTextEh(GetEditText(), EditFormatToElementTemplateEh(editFormat_), increase, result, len,
                            pos);
  if (result == GetEditText()) return;
  InternalSetDisplayText(result);
  // The text was set with parsing and change tracking switched off, so the value, the link and the
  // editor's modified mark are brought up to date by hand.
  UpdateValueFromText();
  GetDataLink()->Modified();
  SetModified(true);
  SetSelStart(pos - 1);
  SetSelLength(len);
}

void TCustomDBDateTimeEditEh::DoEnter() {
  // ShortDateFormat may have changed since the last visit. This goes first so that the base class,
  // which resets the link and selects the text, works with the new mask.
  UpdateFourDigitYear();
  TCustomDBEditEh::DoEnter();
}

void TCustomDBDateTimeEditEh::KeyDown(Word& key, TShiftState shift) {
  if (calendarVisible_ && (key == VK_ESCAPE || key == VK_RETURN)) {
    // The character message of this key is still to come; the base KeyPress drops it by this mark,
    // or Esc would also undo the editor's text.
    spentPopupKeyChar_ = key == VK_RETURN ? u'\r' : u'\x1b';
    CloseUp(key == VK_RETURN);
    key = 0;
    return;
  }
  if ((key == VK_UP || key == VK_DOWN) && shift.Empty() && IsMasked() && !GetReadOnly()) {
    // The base class is not called for a stepping key, so the user's OnKeyDown is raised here and
    // may take the key by zeroing it.
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key == 0) return;
    if (GetDataLink()->Edit()) StepDateTimeElement(key == VK_UP);
    key = 0;
    return;
  }
  TCustomDBEditEh::KeyDown(key, shift);
}

void TCustomDBDateTimeEditEh::KeyPress(Char& key) {
  const bool separator =
      IsMasked() && (key == FormatSettings.DateSeparator || key == FormatSettings.TimeSeparator);
  if (!separator) {
    TCustomDBEditEh::KeyPress(key);
    return;
  }
  // A typed separator jumps to the next element.
  key = 0;
  const String text = GetEditText();
  const Integer selEnd = GetSelStart() + GetSelLength();
  const size_t caret = static_cast<size_t>(selEnd);
  const String separators{FormatSettings.DateSeparator, FormatSettings.TimeSeparator, u' '};
  // The mask moves the caret (a one-character block) past a separator as soon as the element before it
  // is full, so a separator typed right after one is that separator: the caret already waits at the
  // element it leads to.
  const size_t start = static_cast<size_t>(GetSelStart());
  if (GetSelLength() <= 1 && start > 0 && start <= text.size() &&
      separators.find(text[start - 1]) != String::npos)
    return;
  // In 12/05/2024 with the caret after 12, the slash at index 2 is found, end stops at index 5,
  // and 05 is selected from 3 with length 2. Without a further separator the selection stays.
  size_t next = text.find_first_of(separators, caret);
  if (next == String::npos) return;
  size_t end = next + 1;
  while (end < text.size() && text[end] != FormatSettings.DateSeparator &&
         text[end] != FormatSettings.TimeSeparator && text[end] != u' ')
    ++end;
  SetSelStart(static_cast<Integer>(next) + 1);
  SetSelLength(static_cast<Integer>(end - next - 1));
}

void TCustomDBDateTimeEditEh::ButtonDropDown(TEditButtonEh* button, TEditButtonControlEh* control,
                                             bool& handled) {
  ignoreMouseScreenRect_ = TRect();
  // CalendarClosed tests the mouse against this rectangle. Opened without a button control it
  // stays empty, and no point lies in it.
  if (control) GetControlScreenRectEh(control, ignoreMouseScreenRect_);
  TCustomDBEditEh::ButtonDropDown(button, control, handled);
}

namespace {
bool MouseButtonHeld() {
  return GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0 || GetKeyState(VK_MBUTTON) < 0;
}
}  // namespace

void TCustomDBDateTimeEditEh::CalendarClosed(bool accept) {
  // Closed by the editor itself: no press of the user's is on its way.
  if (!calendarVisible_ || closingCalendar_) return;
  // A press on the button that closed the calendar is about to ask for it again; the mark lets
  // DropDown pass over that one request.
  ignoreNextDropDown_ = MouseButtonHeld() && PtInRect(ignoreMouseScreenRect_, Mouse->GetCursorPos());
  CloseUp(accept);
}

void TCustomDBDateTimeEditEh::DropDown() {
  if (calendarVisible_) return;
  // Only the press that closed the calendar is ignored, and only while it lasts: when that press never
  // reached the button, a later opening (a key, another press) must not be swallowed.
  if (ignoreNextDropDown_) {
    ignoreNextDropDown_ = false;
    if (MouseButtonHeld()) return;
  }
  TClass cls = GetGridLibManager()->GetPopupDateTimePickerClass();
  if (!cls) throw EInvalidOperation(u"No date-time picker is registered with the grid library manager");
  if (OnDropDown) OnDropDown(this);
  // The picker is kept between openings and made anew only when another class has been registered
  // since.
  if (dropDownCalendar_ && calendarClass_ != cls) {
    delete dropDownCalendar_;
    dropDownCalendar_ = nullptr;
  }
  if (!dropDownCalendar_) {
    dropDownCalendar_ = cls->Create<TWinControl>(this);
    calendarClass_ = cls;
  }
  auto* picker = dynamic_cast<IPopupDateTimePickerEh*>(dropDownCalendar_);
  if (!picker)
    throw EInvalidOperation(u"The registered date-time picker does not offer the picker interface");
  TCalendarDateTimeUnitsEh units;
  if (maskPos_.Year.Present) units << cdtuYearEh;
  if (maskPos_.Month.Present) units << cdtuMonthEh;
  if (maskPos_.Day.Present) units << cdtuDayEh;
  if (maskPos_.Hour.Present) units << cdtuHourEh;
  if (maskPos_.Min.Present) units << cdtuMinuteEh;
  if (maskPos_.Sec.Present) units << cdtuSecondEh;
  picker->SetTimeUnits(units);
  picker->SetFont(TControl::GetFont(), true);
  picker->UpdateSize();
  TPoint pos;
  PlacePopupUnderControlEh(this, dropDownCalendar_, AlignmentAsControlReadsEh(this, taLeftJustify), pos);
  const TDateTime start = value_.IsNull() ? Date() : VarToDateTime(value_);
  // Set before the picker opens, because CalendarClosed ignores a call while the flag is false.
  calendarVisible_ = true;
  picker->DropDown(
      pos, [this](bool accept) { CalendarClosed(accept); }, start);
}

void TCustomDBDateTimeEditEh::CloseUp(bool accept) {
  if (!calendarVisible_ || closingCalendar_) return;
  // Closing the picker may call CalendarClosed back; the flag makes that call and a nested CloseUp
  // return.
  closingCalendar_ = true;
  calendarVisible_ = false;
  auto* picker = dynamic_cast<IPopupDateTimePickerEh*>(dropDownCalendar_);
  if (picker && !GetComponentState().Contains(csDestroying)) {
    const TDateTime picked = picker->GetDateTime();
    picker->CloseUp(false);
    if (accept && !GetReadOnly() && GetDataLink()->Edit()) {
      TDateTimeElementsEh elements;
      VariantToDateTimeElementsEh(Variant::FromDate(picked), elements);
      Variant value = value_;
      if (DateTimeElementsToVariantEh(elements, maskPos_, value, true)) {
        InternalSetValue(value);
        GetDataLink()->Modified();
        SetModified(true);
        if (Focused()) SelectAll();
      }
    }
  }
  closingCalendar_ = false;
  ClearDroppedDownState();
  // OnCloseUp receives accept as asked, also when a read-only editor or a refused edit left the
  // value alone.
  if (OnCloseUp) OnCloseUp(this, accept);
}
