// Common controls: the date-time picker, progress bar and track bar over their Qt widgets; the tab
// strips, page control, tool bar, status bar and up-down painted on our canvas with the class
// library's event rules.
#include "platform/controls/ComCtrls.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "platform/classes/StringList.h"
#include "platform/controls/Menus.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/controls/private/StdCtrlsShared.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Themes.h"
#include "platform/graphics/private/InterfaceLocale.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateRefusal.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {
// Keeps each control's state in its own fields and treats what is on the screen as a copy. The
// picker, progress bar and track bar write their fields to a Qt widget in SyncWidget; what the
// user does in the picker or track bar comes back through Qt signals and a bridge class, and
// updating_ marks the control's own writes so that they are not taken for input. The painted
// controls draw from their fields and answer a change with Invalidate or a new layout. While a
// form is loading, many setters skip range checks, layout and events, because related properties
// arrive one at a time. Links between pages, buttons and their containers are plain pointers, kept
// right by SetParent, the destructors and Notification.
QWidget* ParentWidgetOf(const TCreateParams& params) {
  if (TWinControlHost* h = FindHost(params.WndParent)) return h->Widget();
  return nullptr;
}

String IndexError(Integer index) { return Format(u"List index out of bounds (%d)", {index}); }

const TTypeInfo* DateTimeKindType() {
  // The local static gives one descriptor, built on first use, whose address stays good for the
  // rest of the run. The functions for the other enumerations work the same way.
  static const TTypeInfo t = TTypeInfo::Enum(u"TDateTimeKind", {u"dtkDate", u"dtkTime"});
  return &t;
}
const TTypeInfo* DateFormatType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TDTDateFormat", {u"dfShort", u"dfLong"});
  return &t;
}
const TTypeInfo* ProgressOrientationType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TProgressBarOrientation", {u"pbHorizontal", u"pbVertical"});
  return &t;
}
const TTypeInfo* TrackOrientationType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TTrackBarOrientation", {u"trHorizontal", u"trVertical"});
  return &t;
}
const TTypeInfo* ToolButtonStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TToolButtonStyle",
      {u"tbsButton", u"tbsCheck", u"tbsDropDown", u"tbsSeparator", u"tbsDivider", u"tbsTextButton"});
  return &t;
}
const TTypeInfo* PanelStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TStatusPanelStyle", {u"psText", u"psOwnerDraw"});
  return &t;
}
const TTypeInfo* PanelBevelType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TStatusPanelBevel", {u"pbNone", u"pbLowered", u"pbRaised"});
  return &t;
}
const TTypeInfo* UDOrientationType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TUDOrientation", {u"udHorizontal", u"udVertical"});
  return &t;
}
const TTypeInfo* UDAlignButtonType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TUDAlignButton", {u"udLeft", u"udRight"});
  return &t;
}

// TDateTime (days since 30 December 1899, time as the fraction) and Qt's date-time.
QDateTime ToQDateTime(TDateTime value) {
  // For 1.25 the day is 1 and the fraction 0.25, which is 31 December 1899, 06:00. For -1.25 the
  // branch below takes day -1 with the same fraction, 29 December 1899, 06:00; floor alone would
  // have given day -2 and 18:00.
  double days = std::floor(static_cast<double>(value));
  double fraction = std::fabs(static_cast<double>(value) - days);
  // Negative values count the date backwards but the time forwards, as the class library does.
  if (static_cast<double>(value) < 0) {
    days = std::ceil(static_cast<double>(value));
    fraction = std::fabs(static_cast<double>(value) - days);
  }
  QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  auto msecs = static_cast<int>(std::llround(fraction * 86400000.0));
  // A fraction just below 1 can round up to a full day, which QTime cannot hold, so it stops at
  // 23:59:59.999.
  if (msecs >= 86400000) msecs = 86399999;
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
}

TDateTime FromQDateTime(const QDateTime& value) {
  double days = static_cast<double>(QDate(1899, 12, 30).daysTo(value.date()));
  double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
  // Before the base date the time is subtracted, which mirrors ToQDateTime: 29 December 1899,
  // 06:00 is day -1 and comes back as -1.25.
  return TDateTime(days >= 0 ? days + fraction : days - fraction);
}

// Truncation goes towards zero and the time is taken without its sign, so -1.25 splits into -1 and
// 0.25.
double DatePart(TDateTime v) { return std::trunc(static_cast<double>(v)); }
double TimePart(TDateTime v) { return std::fabs(static_cast<double>(v) - DatePart(v)); }
}  // namespace

// ---- TDateTimePicker ----

String PickerFormatToQt(const String& format) {
  // Goes through the format one run of equal characters at a time and writes Qt's form of each.
  // "h:mm tt" becomes "h:mm AP", and "hh:mm" becomes "hh:mm AP" so that the hour still counts to
  // twelve.
  String out;
  size_t i = 0;
  bool twelveHour = false, hasAmPm = false;
  while (i < format.size()) {
    Char c = format[i];
    if (c == u'\'') {
      size_t end = format.find(u'\'', i + 1);
      // Quoted text is copied with its quotes. One that is not closed runs to the end of the
      // format and gets its closing quote here, so "'at" becomes "'at'".
      if (end == String::npos) end = format.size();
      out += format.substr(i, end - i + 1);
      if (end == format.size()) out += u'\'';
      i = end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    String token = format.substr(i, run);
    switch (c) {
      case u'y':
        // Qt has two year forms: one or two letters give the short one, three or more the
        // four-digit one.
        out += run <= 2 ? String(u"yy") : String(u"yyyy");
        break;
      case u'd':
      case u'M':
      case u'H':
      case u'm':
      case u's':
        // Longer runs are cut to the longest form Qt has, "ddddd" to "dddd" and "HHH" to "HH";
        // otherwise Qt would read the surplus letters as a further part.
        out += token.substr(0, std::min<size_t>(run, c == u'd' || c == u'M' ? 4 : 2));
        break;
      case u'h':
        twelveHour = true;
        out += token.substr(0, std::min<size_t>(run, 2));
        break;
      case u't':
        hasAmPm = true;
        out += u"AP";
        break;
      default:
        // Letters without a meaning here are quoted, because Qt would read some of them, such as
        // z, as parts of its own.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
          out += u'\'' + token + u'\'';
        else
          out += token;
        break;
    }
    i += run;
  }
  // Qt counts h in 24 hours unless the picture shows AM/PM.
  if (twelveHour && !hasAmPm) out += u" AP";
  return out;
}

namespace {
// How a text read by a display format stands against the calendar.
enum class TTypedDay { Unknown, Exists, Missing, Waiting };

// Reads the numeric parts of a text by a Qt display format: 31.02.2026, 29.02.2025, 24:00 or 12:60 name no
// day or hour, and Qt would move them to one that exists. A text with parts in words, or not read to its
// end, is Qt's to judge. A year still being typed (31.02.2_) cannot save a day that no year has, and a
// day past the 28th waits for its year, which Qt would otherwise move into the month at once.
TTypedDay ReadTypedDay(const QString& format, const QString& text, const QDate& shown) {
  // -1 marks a part the format does not have. The text is read along the format from t:
  // "31.02.2026" by "dd.MM.yyyy" gives day 31, month 2, year 2026, and as that February has 28
  // days the answer is Missing.
  int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  bool yearComplete = true;
  qsizetype t = 0;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == u'\'') {
      qsizetype end = format.indexOf(u'\'', i + 1);
      if (end < 0) end = format.size();
      const QString literal = format.mid(i + 1, end - i - 1);
      // Literal text has to match exactly. At the first difference the positions no longer line
      // up, so the judgement is left to Qt.
      if (text.mid(t, literal.size()) != literal) return TTypedDay::Unknown;
      t += literal.size();
      i = end + 1;
      continue;
    }
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    i += run;
    int* part = nullptr;
    // width is the most digits a part may take, run the fewest. For "d" both "3" and "31" are
    // read; for "dd" a single digit is a part still being typed.
    qsizetype width = 2;
    switch (c.unicode()) {
      case u'd':
        part = &day;
        break;
      case u'M':
        part = &month;
        break;
      case u'y':
        part = &year;
        width = run >= 4 ? 4 : 2;
        break;
      case u'H':
        part = &hour;
        break;
      case u'm':
        part = &minute;
        break;
      case u's':
        part = &second;
        break;
      case u'z':
        width = 3;
        break;
      default:
        // Any other letter stands for a part in words or in a form not read here, such as AP or
        // the twelve-hour h.
        if (c.isLetter()) return TTypedDay::Unknown;
        if (text.mid(t, run) != format.mid(i - run, run)) return TTypedDay::Unknown;
        t += run;
        continue;
    }
    // Three or four letters mean the name of a day or month, which is not compared with the
    // calendar here.
    if ((c == u'd' || c == u'M') && run > 2) return TTypedDay::Unknown;
    qsizetype digits = 0;
    while (digits < width && t + digits < text.size() && text[t + digits].isDigit()) ++digits;
    if (digits == 0) return TTypedDay::Unknown;
    // A short year is noted and not refused at once, because day and month may already rule the
    // date out. A year without a single digit has returned Unknown above.
    if (part == &year)
      yearComplete = digits == width;
    else if (digits < run)
      return TTypedDay::Unknown;  // 3 of the 31st being typed
    // The z part has no variable: its digits are skipped and not judged.
    if (part) *part = text.mid(t, digits).toInt();
    t += digits;
  }
  if (t != text.size()) return TTypedDay::Unknown;
  // Parts the format lacks are still -1 and pass these tests.
  if (hour > 23 || minute > 59 || second > 59) return TTypedDay::Missing;
  if (month == 0 || month > 12 || day == 0) return TTypedDay::Missing;
  // Without a day there is nothing to compare with the calendar: a time or a month is settled by
  // the limits above.
  if (day < 0) return TTypedDay::Exists;
  const int m = month > 0 ? month : shown.month();
  if (!yearComplete) {
    // 2000 is a leap year, so February counts 29 days and only a day that no year has is Missing.
    // While the year is being typed, 30.02 is Missing, 29.02 is Waiting, and 15.02 is left to Qt.
    if (day > QDate(2000, m, 1).daysInMonth()) return TTypedDay::Missing;
    return day > 28 ? TTypedDay::Waiting : TTypedDay::Unknown;
  }
  int y = year >= 0 ? year : shown.year();
  // A two-digit year takes the century of the date shown: 26 typed while 1999 is shown means 1926.
  if (year >= 0 && format.count(u'y') < 4) y += shown.year() / 100 * 100;
  const QDate first(y, m, 1);
  // QDate has no year 0, so a typed year of 0000 makes first invalid and counts as Missing.
  return !first.isValid() || day > first.daysInMonth() ? TTypedDay::Missing : TTypedDay::Exists;
}
}  // namespace

// The picker's edit with its line edit in reach (for the check box's room and state).
class TPickerEdit : public QDateTimeEdit {
 public:
  using QDateTimeEdit::lineEdit;
  explicit TPickerEdit(QWidget* parent) : QDateTimeEdit(parent) {
    // Mouse clicks in the text go to the line edit, not to the spin box around it, so they are
    // seen through this filter.
    lineEdit()->installEventFilter(this);
    // Typed or pasted, a day the calendar lacks is refused; after the key that made it, as Qt has done
    // with the key by then, or on the next turn of the loop when no key made it.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
      if (!NamesNoDay(text)) return;
      // Kept until RefuseTyped takes it. After a key that is at the end of keyPressEvent, and the
      // timer then finds nothing left; for pasted text the timer does the work.
      refusal_ = text;
      QTimer::singleShot(0, this, [this] { RefuseTyped(); });
    });
  }

  // Told the text of a day or hour the calendar lacks, as the user typed it.
  std::function<void(const QString&)> onRefused;
  // Told that the value shown is one the user made whole: a day picked in the calendar, a step of the
  // keys or the wheel, the last part of a date or time typed to its end, or Enter. A refusal later
  // puts that value back, not the one the picker had when it got the focus.
  std::function<void()> onSettled;

 protected:
  // A day the calendar lacks stays as typed until it is refused, rather than being moved to one that
  // exists, and a day past the 28th waits for the year being typed.
  QValidator::State validate(QString& input, int& pos) const override {
    const TTypedDay typed = ReadTypedDay(displayFormat(), input, date());
    // Intermediate lets the text stand without Qt taking a value from it, so the picker's date
    // does not change in the meantime.
    if (typed == TTypedDay::Missing || typed == TTypedDay::Waiting) return QValidator::Intermediate;
    return QDateTimeEdit::validate(input, pos);
  }
  void fixup(QString& input) const override {
    // Qt calls fixup to repair unfinished text. An impossible day is left alone, so that it can be
    // refused with the text the user typed.
    if (!NamesNoDay(input)) QDateTimeEdit::fixup(input);
  }

  // A click selects the part under it (day, month, year), as a date picker does, so that what is typed
  // next replaces that part instead of being refused after its last digit.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A click chooses a part afresh, so a separator typed next no longer belongs to the move made
    // after the last digit.
    if (event->type() == QEvent::MouseButtonPress) movedOn_ = false;
    const bool click = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    // The base class goes first because it places the caret, and with it the current part. Text
    // the user has marked by dragging is left marked.
    const bool result = QDateTimeEdit::eventFilter(watched, event);
    if (click && watched == lineEdit() && !lineEdit()->hasSelectedText() && currentSection() != NoSection)
      setSelectedSection(currentSection());
    return result;
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Presses on the spin box itself, outside its line edit, come here and reset the typing state
    // as well.
    movedOn_ = refused_ = false;
    lone_ = digitPart_ = NoSection;
    QDateTimeEdit::mousePressEvent(event);
  }
  // Focus given back by the window system (a form shown again, the refusal's message box closed) keeps
  // the caret where it was, with nothing selected; a picker has the first part selected then, as on Tab,
  // so the date typed again goes in from its start.
  void focusInEvent(QFocusEvent* event) override {
    // The user has come back to the picker, so digits may select a whole part again.
    refused_ = false;
    QDateTimeEdit::focusInEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason && !lineEdit()->hasSelectedText())
      setSelectedSection(sectionAt(0));
  }
  void focusOutEvent(QFocusEvent* event) override {
    movedOn_ = false;
    // A part left half typed must not be continued by digits typed after the focus returns.
    lone_ = digitPart_ = NoSection;
    QDateTimeEdit::focusOutEvent(event);
  }

  // A part filled to its width moves on to the next by itself; the separator typed after it, as in
  // "05.11.2026", is that same move and must not skip a part. Enter and the step keys still belong to
  // the part just typed: "13", Enter, Down means the 12th, not a month back.
  void stepBy(int steps) override {
    QDateTimeEdit::stepBy(steps);
    // Comes after the base call: by then the changed value has reached the picker, and that is the
    // value onSettled keeps.
    Settle();
  }

  void keyPressEvent(QKeyEvent* event) override {
    const QString text = event->text();
    // Any single character that is no letter, digit or space counts. Enter arrives as a carriage
    // return, which is a space in this sense, so it is no separator.
    const bool separator = text.size() == 1 && !text[0].isLetterOrNumber() && !text[0].isSpace();
    if (separator && movedOn_) {
      // Only one separator is swallowed for each move; a second one goes to Qt as usual.
      movedOn_ = false;
      event->accept();
      return;
    }
    // Qt already stands on the next part, so the selection goes back to the part just typed before
    // the key acts on it.
    if (movedOn_ && ActsOnTypedPart(event->key())) setSelectedSection(typedSection_);
    const bool digit = text.size() == 1 && text[0].isDigit();
    // A picker always types into a whole part: a digit before a part with nothing selected (after
    // Home, on a form shown again) replaces that part; Qt refused it against the part's full width.
    // Keys typed on blindly after a refusal stay refused until the user comes back to the picker.
    if (digit && !refused_ && !lineEdit()->hasSelectedText() && CaretBeforeAPart() &&
        currentSection() != NoSection)
      setSelectedSection(currentSection());
    // Remembered before Qt handles the key; comparing it with the part afterwards shows whether
    // the digit filled its part and moved on.
    const Section before = currentSection();
    if (digit && lone_ != NoSection) {
      // The digit after one that filled its part (6 of the minutes, 4 of the day) is that number's
      // second: 61 minutes or the 41st, which Qt would make 06 and 04 and put the digit elsewhere.
      refusal_ = TextWithPart(lone_, loneText_ + text);
      lone_ = NoSection;
      // Qt does not get this digit, so the text shown stays as it was while the two digits
      // together are refused.
      event->accept();
      RefuseTyped();
      return;
    }
    // The count starts again as soon as digits go to another part.
    if (digit && before != digitPart_) {
      digitPart_ = before;
      digitsInPart_ = 0;
    }
    if (digit) ++digitsInPart_;
    QDateTimeEdit::keyPressEvent(event);
    // Only a digit that made Qt change the part counts as a move; arrows or Tab leave this false.
    movedOn_ = digit && currentSection() != before;
    if (movedOn_) typedSection_ = before;
    // A first digit fills its part when no second digit could follow it: 4 as a day, since 40 is
    // above 31, but not 3, since 30 is a day. 2 fills the month, 1 does not.
    const bool filled = digit && digitsInPart_ == 1 && text[0].digitValue() * 10 > LargestOf(before);
    lone_ = filled ? before : NoSection;
    loneText_ = text;
    // Qt has handled the key, and textEdited has left in refusal_ any text that names a missing
    // day. Refusing it earlier would let Qt change the restored text once more.
    RefuseTyped();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The value is whole when the last part has all its digits, for example the fourth digit of a
    // four-digit year. Enter settles it at any point.
    if (enter || (digit && before == sectionAt(sectionCount() - 1) && digitsInPart_ >= WidthOf(before)))
      Settle();
  }

 private:
  // The keys that work on a value and do not move the caret; after an automatic move they belong
  // to the part that was typed last.
  static bool ActsOnTypedPart(int key) {
    switch (key) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        return true;
      default:
        return false;
    }
  }

  // Upper limits for the test on a lone first digit. Years get 99, which no first digit can pass,
  // as 9 gives 90.
  static int LargestOf(Section part) {
    switch (part) {
      case DaySection:
        return 31;
      case MonthSection:
        return 12;
      case HourSection:
        return 23;
      case MinuteSection:
      case SecondSection:
        return 59;
      default:
        return 99;
    }
  }
  // The text shown with one part as typed, for the refusal to quote.
  QString TextWithPart(Section part, const QString& typed) const {
    // Rebuilds the text along the display format, taking the other parts from what is shown. With
    // "HH:mm" showing 12:06, the minutes typed as "61" give "12:61".
    QString out;
    const QString format = displayFormat();
    for (qsizetype i = 0; i < format.size();) {
      const QChar c = format[i];
      qsizetype run = 1;
      while (i + run < format.size() && format[i + run] == c) ++run;
      Section section = NoSection;
      switch (c.unicode()) {
        case u'd':
          section = DaySection;
          break;
        case u'M':
          section = MonthSection;
          break;
        case u'y':
          section = YearSection;
          break;
        case u'h':
        case u'H':
          section = HourSection;
          break;
        case u'm':
          section = MinuteSection;
          break;
        case u's':
          section = SecondSection;
          break;
        default:
          break;
      }
      if (section == NoSection)
        out += format.mid(i, run);
      else
        out += section == part ? typed : sectionText(section);
      i += run;
    }
    return out;
  }

  bool CaretBeforeAPart() const {
    const QString shown = lineEdit()->text();
    const int at = lineEdit()->cursorPosition();
    // True where a number starts: in "05.11" at positions 0 and 3, but not at 1 between the two
    // digits. At the end of the text there is no part to replace.
    return at < shown.size() && shown[at].isDigit() && (at == 0 || !shown[at - 1].isDigit());
  }

  // The digits a part takes when typed to its end: four for a four-digit year, else two.
  int WidthOf(Section part) const {
    return part == YearSection && displayFormat().contains(QStringLiteral("yyyy")) ? 4 : 2;
  }

  void Settle() {
    const TTypedDay typed = ReadTypedDay(displayFormat(), lineEdit()->text(), date());
    // A value is not settled while the text is impossible, still waits for its year or has a
    // refusal pending; otherwise the value to return to would be replaced in the middle of the
    // typing.
    if (typed == TTypedDay::Missing || typed == TTypedDay::Waiting || !refusal_.isEmpty()) return;
    if (onSettled) onSettled();
  }

  bool NamesNoDay(const QString& text) const {
    return ReadTypedDay(displayFormat(), text, date()) == TTypedDay::Missing;
  }
  void RefuseTyped() {
    // Emptied before the callback runs, so a call from the timer, or one made while the callback
    // is running, finds nothing and the same text is not refused twice.
    const QString typed = std::exchange(refusal_, QString());
    if (typed.isEmpty() || !onRefused) return;
    // Set before the callback, so that focus regained during it can clear the mark again.
    refused_ = true;
    onRefused(typed);
  }

  // The last digit made Qt go to the next part by itself; the separator key that follows is then
  // swallowed.
  bool movedOn_ = false;
  bool refused_ = false;
  // The part that digit was typed into; it has a meaning only while movedOn_ is true.
  Section typedSection_ = NoSection;
  // The part a lone first digit filled, and that digit.
  Section lone_ = NoSection;
  QString loneText_;
  // The part the last digits went to and how many went there.
  Section digitPart_ = NoSection;
  int digitsInPart_ = 0;
  // Text waiting to be refused; empty when there is none.
  QString refusal_;
};

// What the Qt callbacks do to the picker's own fields, kept apart from the widget class. Both
// functions run inside GuardedCall.
class TDateTimePickerBridge {
 public:
  static void Edited(TDateTimePicker* picker, const QDateTime& value) {
    // SyncWidget is writing to the edit, so the change comes from the program and raises no
    // OnChange.
    if (picker->updating_) return;
    TDateTime v = FromQDateTime(value);
    // The edit shows one part; the other keeps its value.
    if (picker->kind_ == dtkDate)
      v = TDateTime(DatePart(v) + TimePart(picker->dateTime_));
    else
      v = TDateTime(DatePart(picker->dateTime_) + TimePart(v));
    // The kept part can make the result equal to the old value, and then nothing has changed for
    // the user of the control.
    if (static_cast<double>(v) == static_cast<double>(picker->dateTime_)) return;
    picker->dateTime_ = v;
    picker->Change();
  }
  static void Checked(TDateTimePicker* picker, bool checked) {
    picker->checked_ = checked;
    // The field is set first and the edit follows directly, without a full SyncWidget; an unticked
    // box greys the text but keeps the date.
    if (auto* edit = static_cast<TPickerEdit*>(picker->GetWidget())) edit->lineEdit()->setEnabled(checked);
    picker->Change();
  }
};

void TDateTimePicker::Published(TPropBuilder<TDateTimePicker>& p) {
  p.DateTime(u"Date", &TDateTimePicker::GetDate, &TDateTimePicker::SetDate);
  p.DateTime(u"Time", &TDateTimePicker::GetTime, &TDateTimePicker::SetTime);
  p.Enum(u"Kind", DateTimeKindType(), &TDateTimePicker::GetKind, &TDateTimePicker::SetKind).Default(dtkDate);
  p.Enum(u"DateFormat", DateFormatType(), &TDateTimePicker::GetDateFormat, &TDateTimePicker::SetDateFormat)
      .Default(dfShort);
  p.Str(u"Format", &TDateTimePicker::GetFormat, &TDateTimePicker::SetFormat);
  p.Bool(u"ShowCheckbox", &TDateTimePicker::GetShowCheckbox, &TDateTimePicker::SetShowCheckbox)
      .Default(false);
  p.Bool(u"Checked", &TDateTimePicker::GetChecked, &TDateTimePicker::SetChecked).Default(true);
  p.DateTime(u"MinDate", &TDateTimePicker::GetMinDate, &TDateTimePicker::SetMinDate);
  p.DateTime(u"MaxDate", &TDateTimePicker::GetMaxDate, &TDateTimePicker::SetMaxDate);
  p.Bool(u"TabStop", &TDateTimePicker::GetTabStop, &TDateTimePicker::SetTabStop).Default(true);
  p.Event(u"OnChange", &TDateTimePicker::OnChange);
}

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csFixedHeight};
  width_ = 186;
  height_ = 21;
  tabStop_ = true;
  color_ = clWindow;
  brush_->SetColor(color_);
  dateTime_ = Now();
  // The value a refusal goes back to. It follows each value set by the program and each one the
  // user has completed.
  beforeTyping_ = dateTime_;
}

// The widget's callbacks hold this object, so the widget goes while the picker's members still
// exist.
TDateTimePicker::~TDateTimePicker() { DestroyHandle(); }

QWidget* TDateTimePicker::CreateQtWidget(const TCreateParams& params) {
  auto* edit = new TPickerEdit(ParentWidgetOf(params));
  // Has to be on before calendarWidget is asked for below, since Qt gives no calendar without the
  // popup. SyncWidget later switches it to suit Kind.
  edit->setCalendarPopup(true);
  // Month and day names in the text and the calendar as the rest of the program speaks.
  edit->setLocale(InterfaceLocale());
  QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [this](const QDateTime& value) {
    GuardedCall(this, [this, value] { TDateTimePickerBridge::Edited(this, value); });
  });
  // Runs under GuardedCall because RefuseTyped ends by raising an exception, which starts inside a
  // Qt event handler here.
  edit->onRefused = [this](const QString& typed) {
    GuardedCall(this, [this, &typed] { RefuseTyped(FromQString(typed)); });
  };
  // dateTime_ already holds the completed value, as Edited has run on Qt's change signal by then.
  edit->onSettled = [this] { beforeTyping_ = dateTime_; };
  // A day picked in the calendar: the picker's own reaction has taken it by then.
  for (auto signal : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
    QObject::connect(edit->calendarWidget(), signal, edit, [this] { beforeTyping_ = dateTime_; });
  auto* box = new QCheckBox(edit);
  box->setObjectName(QStringLiteral("kivCheckbox"));
  // A click on the box leaves the focus with the picker instead of moving it to a child widget.
  box->setFocusPolicy(Qt::NoFocus);
  QObject::connect(box, &QCheckBox::clicked, edit, [this](bool checked) {
    GuardedCall(this, [this, checked] { TDateTimePickerBridge::Checked(this, checked); });
  });
  return edit;
}

void TDateTimePicker::InitQtWidget(QWidget* widget) {
  widget->setFont(ToQFont(font_.get()));
  widget->setFocusPolicy(Qt::StrongFocus);
  SyncWidget();
}

// Writes all fields to the edit, whichever of them changed. Without a widget it does nothing, and
// InitQtWidget calls it again once there is one, so setters need not ask whether the control has
// been created.
void TDateTimePicker::SyncWidget() {
  auto* edit = static_cast<TPickerEdit*>(GetWidget());
  if (!edit) return;
  // Two guards: the blocker silences the edit's own signals, and updating_ makes Edited ignore any
  // change that still gets through.
  ++updating_;
  QSignalBlocker block(edit);
  String format = format_;
  // Without a format of its own the picker follows the program's settings: the long time format
  // for a time, otherwise the short or long date format. They are read at each sync, so a later
  // change of settings shows after the next one.
  if (format.empty()) {
    const TFormatSettings& fs = FormatSettings;
    format = kind_ == dtkTime         ? fs.LongTimeFormat
             : dateFormat_ == dfShort ? fs.ShortDateFormat
                                      : fs.LongDateFormat;
  }
  edit->setDisplayFormat(ToQString(PickerFormatToQt(format)));
  edit->setCalendarPopup(kind_ == dtkDate);
  // Zero means no limit, and the widest range used here takes its place.
  QDateTime low = minDate_ != 0 ? ToQDateTime(minDate_) : QDateTime(QDate(1752, 9, 14), QTime(0, 0));
  QDateTime high =
      maxDate_ != 0 ? ToQDateTime(maxDate_) : QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
  if (kind_ == dtkDate) {
    // The limits bound the date; the time of day stays free.
    low.setTime(QTime(0, 0));
    high.setTime(QTime(23, 59, 59, 999));
  }
  // The range goes in before the value, because Qt fits the value into the range in force, and the
  // old range could change the new date.
  edit->setDateTimeRange(low, high);
  edit->setDateTime(ToQDateTime(dateTime_));
  auto* box = edit->findChild<QCheckBox*>(QStringLiteral("kivCheckbox"));
  if (box) {
    box->setVisible(showCheckbox_);
    box->setChecked(checked_);
    box->setGeometry(3, (height_ - 16) / 2, 16, 16);
  }
  edit->lineEdit()->setTextMargins(showCheckbox_ ? 18 : 0, 0, 0, 0);
  // Without a check box the text is enabled whatever checked_ says.
  edit->lineEdit()->setEnabled(!showCheckbox_ || checked_);
  --updating_;
}

void TDateTimePicker::CheckRange(TDateTime value) const {
  // During loading a date may arrive before its limits, or the reverse, so nothing is raised then.
  if (GetComponentState().Contains(csLoading)) return;
  // Whole days are compared and a zero limit is skipped: with a maximum of 45000 the value
  // 45000.75 passes, being some time on the last day.
  if (minDate_ != 0 && DatePart(value) < DatePart(minDate_))
    throw EDateTimeError(Format(u"Date exceeds minimum of %s", {DateToStr(minDate_)}));
  if (maxDate_ != 0 && DatePart(value) > DatePart(maxDate_))
    throw EDateTimeError(Format(u"Date exceeds maximum of %s", {DateToStr(maxDate_)}));
}

void TDateTimePicker::SetDateTime(TDateTime value) {
  // Checked before anything is stored, so a refused value leaves the picker as it was. OnChange is
  // not raised here; it belongs to changes made by the user.
  CheckRange(value);
  dateTime_ = value;
  beforeTyping_ = value;
  SyncWidget();
}

TDateTime TDateTimePicker::GetDate() const { return TDateTime(DatePart(dateTime_)); }
TDateTime TDateTimePicker::GetTime() const { return TDateTime(TimePart(dateTime_)); }

void TDateTimePicker::SetDate(TDateTime value) {
  // The time of day stays when the date is set, and SetTime keeps the date in the same way.
  SetDateTime(TDateTime(DatePart(value) + TimePart(dateTime_)));
}

void TDateTimePicker::SetTime(TDateTime value) {
  SetDateTime(TDateTime(DatePart(dateTime_) + TimePart(value)));
}

void TDateTimePicker::SetKind(TDateTimeKind value) {
  kind_ = value;
  SyncWidget();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat value) {
  dateFormat_ = value;
  SyncWidget();
}

void TDateTimePicker::SetFormat(const String& value) {
  format_ = value;
  SyncWidget();
}

void TDateTimePicker::SetShowCheckbox(bool value) {
  showCheckbox_ = value;
  SyncWidget();
}

void TDateTimePicker::SetChecked(bool value) {
  checked_ = value;
  SyncWidget();
}

void TDateTimePicker::SetMinDate(TDateTime value) {
  // A lower limit above the upper one is refused before it is stored, in loading as well, if the
  // other limit is already there.
  if (value != 0 && maxDate_ != 0 && DatePart(value) > DatePart(maxDate_))
    throw EDateTimeError(Format(u"Date exceeds maximum of %s", {DateToStr(maxDate_)}));
  minDate_ = value;
  // A date below the new limit moves up to it and keeps its time: with the date at 10.5, a minimum
  // of 12 gives 12.5. This happens without OnChange.
  if (value != 0 && !GetComponentState().Contains(csLoading) && DatePart(dateTime_) < DatePart(value))
    dateTime_ = TDateTime(DatePart(value) + TimePart(dateTime_));
  beforeTyping_ = dateTime_;
  SyncWidget();
}

void TDateTimePicker::SetMaxDate(TDateTime value) {
  if (value != 0 && minDate_ != 0 && DatePart(value) < DatePart(minDate_))
    throw EDateTimeError(Format(u"Date exceeds minimum of %s", {DateToStr(minDate_)}));
  maxDate_ = value;
  // The mirror of SetMinDate: a date past the new limit comes down to it with its time kept.
  if (value != 0 && !GetComponentState().Contains(csLoading) && DatePart(dateTime_) > DatePart(value))
    dateTime_ = TDateTime(DatePart(value) + TimePart(dateTime_));
  beforeTyping_ = dateTime_;
  SyncWidget();
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

void TDateTimePicker::RefuseTyped(const String& typed) {
  // Compared before the value is put back: parts typed earlier may have changed dateTime_ through
  // Edited already, and then the return is a change too and raises OnChange.
  const bool changed = static_cast<double>(dateTime_) != static_cast<double>(beforeTyping_);
  dateTime_ = beforeTyping_;
  SyncWidget();
  if (changed) Change();
  // Raised last, when field, widget and listeners agree again. The letter tells the message
  // whether a date or a time was meant.
  throw EConvertError(NoSuchDateTimeMessage(typed, kind_ == dtkDate ? u'd' : u't'));
}

void TDateTimePicker::DoEnter() {
  // The value at the moment the focus arrives is the one to return to until the user completes
  // another.
  beforeTyping_ = dateTime_;
  TWinControl::DoEnter();
}

void TDateTimePicker::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    // Claims the arrow keys and characters for the picker, so that the form does not use them to
    // move between controls.
    message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::Dispatch(message);
}

// ---- TProgressBar ----

void TProgressBar::Published(TPropBuilder<TProgressBar>& p) {
  p.Int(u"Min", &TProgressBar::GetMin, &TProgressBar::SetMin).Default(0);
  p.Int(u"Max", &TProgressBar::GetMax, &TProgressBar::SetMax).Default(100);
  p.Int(u"Position", &TProgressBar::GetPosition, &TProgressBar::SetPosition).Default(0);
  p.Int(u"Step", &TProgressBar::GetStep, &TProgressBar::SetStep).Default(10);
  p.Enum(u"Orientation", ProgressOrientationType(), &TProgressBar::GetOrientation,
         &TProgressBar::SetOrientation)
      .Default(pbHorizontal);
  p.Bool(u"Smooth", &TProgressBar::GetSmooth, &TProgressBar::SetSmooth).Default(false);
}

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
  width_ = 150;
  height_ = 16;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

QWidget* TProgressBar::CreateQtWidget(const TCreateParams& params) {
  auto* bar = new QProgressBar(ParentWidgetOf(params));
  bar->setTextVisible(false);
  return bar;
}

void TProgressBar::InitQtWidget(QWidget*) { SyncWidget(); }

void TProgressBar::SyncWidget() {
  auto* bar = static_cast<QProgressBar*>(GetWidget());
  if (!bar) return;
  bar->setOrientation(orientation_ == pbHorizontal ? Qt::Horizontal : Qt::Vertical);
  // The range goes before the value, because QProgressBar ignores a value outside the range it
  // has.
  bar->setRange(min_, max_);
  bar->setValue(position_);
}

void TProgressBar::SetMin(Integer value) {
  min_ = value;
  // The other limit gives way, since std::clamp needs the lower one not to exceed the upper. A Min
  // of 120 with a Max of 100 makes both 120, and the position follows.
  if (max_ < min_) max_ = min_;
  position_ = std::clamp(position_, min_, max_);
  SyncWidget();
}

void TProgressBar::SetMax(Integer value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  position_ = std::clamp(position_, min_, max_);
  SyncWidget();
}

void TProgressBar::SetPosition(Integer value) {
  // While loading, the position is stored as read, because Max may come after it: 150 would
  // otherwise be cut to the default 100 before a Max of 200 arrives.
  position_ = GetComponentState().Contains(csLoading) ? value : std::clamp(value, min_, max_);
  SyncWidget();
}

void TProgressBar::StepIt() {
  Int64 next = static_cast<Int64>(position_) + step_;
  // Passing one end continues at the other: at 95 with a step of 10 and a range of 0 to 100 the
  // sum 105 gives 0. The sum is made in 64 bits so that it cannot overflow first.
  if (next > max_) next = min_;
  if (next < min_) next = max_;
  position_ = static_cast<Integer>(next);
  SyncWidget();
}

void TProgressBar::StepBy(Integer delta) {
  Int64 next = static_cast<Int64>(position_) + delta;
  // Unlike StepIt this stops at the ends: 95 plus 10 gives 100.
  position_ = static_cast<Integer>(std::clamp<Int64>(next, min_, max_));
  SyncWidget();
}

void TProgressBar::SetOrientation(TProgressBarOrientation value) {
  if (orientation_ == value) return;
  orientation_ = value;
  // Turning the bar swaps width and height. During loading it does not, since the size in the form
  // already belongs to the orientation stored with it.
  if (!GetComponentState().Contains(csLoading)) SetBounds(left_, top_, height_, width_);
  SyncWidget();
}

// ---- TTrackBar ----

class TTrackBarBridge {
 public:
  static void Moved(TTrackBar* bar, int value) {
    // Two kinds of call are dropped: those made while SyncWidget writes to the slider, and those
    // that bring the value already held. What remains is the user moving the slider.
    if (bar->updating_ || value == bar->position_) return;
    bar->position_ = value;
    bar->Changed();
  }
};

void TTrackBar::Published(TPropBuilder<TTrackBar>& p) {
  p.Int(u"Min", &TTrackBar::GetMin, &TTrackBar::SetMin).Default(0);
  p.Int(u"Max", &TTrackBar::GetMax, &TTrackBar::SetMax).Default(10);
  p.Int(u"Position", &TTrackBar::GetPosition, &TTrackBar::SetPosition).Default(0);
  p.Int(u"Frequency", &TTrackBar::GetFrequency, &TTrackBar::SetFrequency).Default(1);
  p.Int(u"LineSize", &TTrackBar::GetLineSize, &TTrackBar::SetLineSize).Default(1);
  p.Int(u"PageSize", &TTrackBar::GetPageSize, &TTrackBar::SetPageSize).Default(2);
  p.Enum(u"Orientation", TrackOrientationType(), &TTrackBar::GetOrientation, &TTrackBar::SetOrientation)
      .Default(trHorizontal);
  p.Bool(u"TabStop", &TTrackBar::GetTabStop, &TTrackBar::SetTabStop).Default(true);
  p.Event(u"OnChange", &TTrackBar::OnChange);
}

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  width_ = 150;
  height_ = 45;
  tabStop_ = true;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

QWidget* TTrackBar::CreateQtWidget(const TCreateParams& params) {
  auto* slider = new QSlider(ParentWidgetOf(params));
  QObject::connect(slider, &QSlider::valueChanged, slider, [this](int value) {
    GuardedCall(this, [this, value] { TTrackBarBridge::Moved(this, value); });
  });
  return slider;
}

void TTrackBar::InitQtWidget(QWidget* widget) {
  widget->setFocusPolicy(Qt::StrongFocus);
  SyncWidget();
}

void TTrackBar::SyncWidget() {
  auto* slider = static_cast<QSlider*>(GetWidget());
  if (!slider) return;
  // The slider's signals are not blocked here, and setRange alone can move its value and report
  // it, so updating_ has to be up over all these calls.
  ++updating_;
  slider->setOrientation(orientation_ == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  slider->setRange(min_, max_);
  slider->setSingleStep(lineSize_);
  slider->setPageStep(pageSize_);
  slider->setTickInterval(frequency_);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setValue(position_);
  --updating_;
}

void TTrackBar::SetMin(Integer value) {
  min_ = value;
  if (max_ < min_) max_ = min_;
  // Fits the position to the new range and raises OnChange if that moves it. SetPosition returns
  // early when nothing moved, so the new range still needs the SyncWidget below.
  SetPosition(position_);
  SyncWidget();
}

void TTrackBar::SetMax(Integer value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  SetPosition(position_);
  SyncWidget();
}

void TTrackBar::SetPosition(Integer value) {
  if (!GetComponentState().Contains(csLoading)) value = std::clamp(value, min_, max_);
  // Setting the same value is silent, so a handler that writes the position back does not start a
  // loop.
  if (value == position_) return;
  position_ = value;
  SyncWidget();
  // The track bar raises OnChange for changes made by the program as well, unlike the picker; only
  // loading is silent.
  if (!GetComponentState().Contains(csLoading)) Changed();
}

void TTrackBar::SetFrequency(Integer value) {
  // Kept at 1 or more, as a tick distance of zero or less has no meaning.
  frequency_ = std::max<Integer>(value, 1);
  SyncWidget();
}
void TTrackBar::SetLineSize(Integer value) {
  lineSize_ = value;
  SyncWidget();
}
void TTrackBar::SetPageSize(Integer value) {
  pageSize_ = value;
  SyncWidget();
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
  if (orientation_ == value) return;
  orientation_ = value;
  if (!GetComponentState().Contains(csLoading)) SetBounds(left_, top_, height_, width_);
  SyncWidget();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

void TTrackBar::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    // Arrow keys move the slider, so the form must not take them to change the focus.
    message.Result = DLGC_WANTARROWS;
    return;
  }
  TWinControl::Dispatch(message);
}

// ---- TCustomTabControl ----

void TCustomTabControl::Published(TPropBuilder<TCustomTabControl>& p) {
  p.Int(u"TabHeight", &TCustomTabControl::GetTabHeight, &TCustomTabControl::SetTabHeight).Default(0);
  p.Bool(u"TabStop", &TCustomTabControl::GetTabStop, &TCustomTabControl::SetTabStop).Default(true);
  p.Event(u"OnChange", &TCustomTabControl::OnChange);
  p.Event(u"OnChanging", &TCustomTabControl::OnChanging, u"TTabChangingEvent");
}

TCustomTabControl::TCustomTabControl(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csAcceptsControls, csDoubleClicks, csOpaque};
  width_ = 289;
  height_ = 193;
  tabStop_ = true;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

void TCustomTabControl::SetTabHeight(Integer value) {
  // Zero, also used for negative values, means that the font decides. The strip takes its room
  // from the client area, hence the new alignment of the children.
  tabHeight_ = std::max<Integer>(value, 0);
  Realign();
  Invalidate();
}

namespace {
Integer StripHeight(TFont* font, Integer tabHeight) {
  if (tabHeight > 0) return tabHeight;
  // One tall letter and one with a descender give the full height of a line, whatever the captions
  // are.
  return MeasureText(font, u"Wg").cy + 8;
}
}  // namespace

TRect TCustomTabControl::TabRect(Integer index) const {
  std::vector<String> captions = TabCaptions();
  // A missing tab gives an empty rectangle, which a caller can test for, and not an error.
  if (index < 0 || index >= static_cast<Integer>(captions.size())) return TRect();
  Integer h = StripHeight(font_.get(), tabHeight_);
  Integer x = 2;
  // Tabs stand side by side from x = 2, each as wide as its caption plus 12. With captions 30 and
  // 40 wide the second tab runs from 44 to 96.
  for (Integer i = 0; i < index; ++i) x += MeasureText(font_.get(), captions[i]).cx + 12;
  return TRect(x, 2, x + MeasureText(font_.get(), captions[index]).cx + 12, h);
}

Integer TCustomTabControl::IndexOfTabAt(Integer x, Integer y) const {
  Integer count = static_cast<Integer>(TabCaptions().size());
  for (Integer i = 0; i < count; ++i) {
    TRect r = TabRect(i);
    // Vertically a tab counts from 0, not from its drawn top at 2, so a click on the pixels above
    // it still finds it.
    if (x >= r.Left && x < r.Right && y >= 0 && y < r.Bottom) return i;
  }
  return -1;
}

TRect TCustomTabControl::GetDisplayRect() const {
  TRect r(0, 0, width_, height_);
  // AdjustClientRect is not const, hence the cast. Going through it keeps this rectangle equal to
  // the room the child controls get.
  const_cast<TCustomTabControl*>(this)->AdjustClientRect(r);
  return r;
}

void TCustomTabControl::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  rect.Top += StripHeight(font_.get(), tabHeight_);
  InflateRect(&rect, -4, -4);
  // Gives back two of the four pixels taken from the top, so the pages start 2 below the strip and
  // stay 4 away from the other edges.
  rect.Top -= 2;
}

void TCustomTabControl::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color_);
  canvas->FillRect(client);
  Integer h = StripHeight(font_.get(), tabHeight_);
  // The frame is drawn first, from the bottom of the strip downwards, because the selected tab has
  // to paint over its upper edge.
  TRect frame(client.Left, h, client.Right, client.Bottom);
  DrawEdge(canvas->GetHandle(), &frame, EDGE_RAISED, BF_RECT);
  std::vector<String> captions = TabCaptions();
  Integer selected = SelectedTab();
  for (Integer i = 0; i < static_cast<Integer>(captions.size()); ++i) {
    TRect r = TabRect(i);
    if (i == selected) {
      // Two pixels larger on each side and one more below: the selected tab stands out and its
      // fill covers the frame's line, so that it seems joined to the page.
      InflateRect(&r, 2, 2);
      r.Bottom += 1;
    }
    canvas->GetBrush()->SetColor(color_);
    canvas->FillRect(r);
    DrawEdge(canvas->GetHandle(), &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    HDC dc = canvas->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(IsEnabled() ? font_->GetColor() : clGrayText));
    String text = captions[i];
    DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void TCustomTabControl::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button == mbLeft) {
    Integer index = IndexOfTabAt(x, y);
    // The tab changes before the inherited handling, so what runs there already sees the new
    // selection. A click on the selected tab changes nothing and raises no event.
    if (index >= 0 && index != SelectedTab()) TabClicked(index);
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

bool TCustomTabControl::CanChange() {
  // Without a handler a change is allowed; a handler refuses it by clearing the flag.
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      // The strip's height can come from the font, so the children are aligned again as well as
      // the tabs repainted.
      Realign();
      Invalidate();
      break;
    default:
      break;
  }
  TCustomControl::Dispatch(message);
}

// ---- TTabControl ----

void TTabControl::Published(TPropBuilder<TTabControl>& p) {
  p.Object(u"Tabs", &TTabControl::GetTabs, &TTabControl::SetTabs);
  p.Int(u"TabIndex", &TTabControl::GetTabIndex, &TTabControl::SetTabIndex).Default(-1);
}

TTabControl::TTabControl(TComponent* owner)
    : TCustomTabControl(owner), tabs_(std::make_unique<TStringList>()) {
  tabs_->OnChange = TNotifyEvent(this, &TTabControl::TabsChanged);
}

// Taken off first, so that nothing the list does while it is destroyed reaches a half-destroyed
// control.
TTabControl::~TTabControl() { tabs_->OnChange = TNotifyEvent(); }

TStrings* TTabControl::GetTabs() const { return tabs_.get(); }
void TTabControl::SetTabs(TStrings* value) { tabs_->Assign(value); }

void TTabControl::TabsChanged(TObject*) {
  // When the selected tab has gone, the last one takes over; an empty list gives -1.
  if (tabIndex_ >= tabs_->GetCount()) tabIndex_ = tabs_->GetCount() - 1;
  // The first tab added to an unselected control becomes the selected one. During loading this
  // waits, as TabIndex may still be read.
  if (tabIndex_ < 0 && tabs_->GetCount() > 0 && !GetComponentState().Contains(csLoading)) tabIndex_ = 0;
  Invalidate();
}

void TTabControl::SetTabIndex(Integer value) {
  // An index outside the list selects nothing. While loading it is taken as it is, since the tabs
  // may be read after it.
  if (!GetComponentState().Contains(csLoading) && (value < -1 || value >= tabs_->GetCount())) value = -1;
  tabIndex_ = value;
  Invalidate();
}

std::vector<String> TTabControl::TabCaptions() const {
  std::vector<String> out;
  for (int i = 0; i < tabs_->GetCount(); ++i) out.push_back(tabs_->Get(i));
  return out;
}

void TTabControl::TabClicked(Integer index) {
  // The order is OnChanging, the new index, then OnChange. SetTabIndex raises neither, so the
  // events report clicks only.
  if (!CanChange()) return;
  tabIndex_ = index;
  Invalidate();
  Change();
}

// ---- TTabSheet ----

void TTabSheet::Published(TPropBuilder<TTabSheet>& p) {
  // Both PageControl and PageIndex follow from the parent and the order of the pages, so neither
  // is stored separately.
  p.Object(u"PageControl", &TTabSheet::GetPageControl, &TTabSheet::SetPageControl).Stored(false);
  p.Bool(u"TabVisible", &TTabSheet::GetTabVisible, &TTabSheet::SetTabVisible).Default(true);
  p.Int(u"ImageIndex", &TTabSheet::GetImageIndex, &TTabSheet::SetImageIndex).Default(-1);
  p.Int(u"PageIndex", &TTabSheet::GetPageIndex, &TTabSheet::SetPageIndex).Stored(false);
}

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks};
  align_ = alClient;
  // Hidden until the page control shows it; ShowActivePage sets Visible from then on.
  visible_ = false;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

TTabSheet::~TTabSheet() {
  // The page control holds plain pointers to its pages, so a page takes itself out before it goes.
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetParent(TWinControl* parent) {
  auto* pc = dynamic_cast<TPageControl*>(parent);
  // The old page control drops the page before the parent changes, and the new one takes it up
  // afterwards, because InsertPage shows and aligns the page as a child it already has. Setting
  // the same parent again does not add the page twice.
  if (pageControl_ && pageControl_ != pc) pageControl_->RemovePage(this);
  TCustomControl::SetParent(parent);
  if (pc && pageControl_ != pc) pc->InsertPage(this);
}

void TTabSheet::SetPageControl(TPageControl* value) { SetParent(value); }

Integer TTabSheet::GetPageIndex() const {
  if (!pageControl_) return -1;
  auto& pages = pageControl_->pages_;
  return static_cast<Integer>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(Integer value) {
  if (!pageControl_) return;
  auto& pages = pageControl_->pages_;
  if (value < 0 || value >= static_cast<Integer>(pages.size())) throw EListError(IndexError(value));
  // The target counts after the removal: moving the first of A, B, C to 2 gives B, C, A. The index
  // was checked against the full list, so the place to insert at exists after the removal too.
  pages.erase(std::find(pages.begin(), pages.end(), this));
  pages.insert(pages.begin() + value, this);
  pageControl_->Invalidate();
}

Integer TTabSheet::GetTabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  // Counts only the tabs shown, as the painted strip does. With A, a hidden B and C, page C has
  // page index 2 but tab index 1.
  auto visible = pageControl_->VisiblePages();
  return static_cast<Integer>(std::find(visible.begin(), visible.end(), this) - visible.begin());
}

void TTabSheet::SetTabVisible(bool value) {
  if (tabVisible_ == value) return;
  // Set before the search below, so that FindNextPage no longer offers this page. If no other tab
  // is visible the control is left without an active page.
  tabVisible_ = value;
  if (!pageControl_) return;
  if (!value && pageControl_->activePage_ == this) {
    TTabSheet* next = pageControl_->FindNextPage(this, true, true);
    pageControl_->SetActivePage(next != this ? next : nullptr);
  }
  pageControl_->Invalidate();
}

void TTabSheet::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color_);
  canvas->FillRect(GetClientRect());
}

void TTabSheet::Dispatch(TMessage& message) {
  TCustomControl::Dispatch(message);
  // The page control draws the page's caption on its tab, so a new caption has to repaint the
  // parent too.
  if (message.Msg == CM_TEXTCHANGED && pageControl_) pageControl_->Invalidate();
}

// ---- TPageControl ----

void TPageControl::Published(TPropBuilder<TPageControl>& p) {
  p.Object(u"ActivePage", &TPageControl::GetActivePage, &TPageControl::SetActivePage);
}

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {
  controlStyle_ = {csDoubleClicks, csOpaque};
}

TPageControl::~TPageControl() {
  // The pages may outlive the control. With the link cleared, their destructors do not call
  // RemovePage on an object that is gone.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->pageControl_ = this;
  page->FreeNotification(this);
  // The first page with a visible tab becomes active by itself. During loading the form's own
  // choice or Loaded settles it.
  if (!activePage_ && !GetComponentState().Contains(csLoading) && page->tabVisible_) SetActivePage(page);
  ShowActivePage();
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  // The successor is looked up while the page is still in the list, since the search starts from
  // its place.
  TTabSheet* next = activePage_ == page ? FindNextPage(page, true, true) : activePage_;
  pages_.erase(it);
  page->pageControl_ = nullptr;
  // The search goes all the way round, so a page that is the only visible one finds itself; it
  // must not stay active once removed.
  if (next == page) next = nullptr;
  activePage_ = next;
  ShowActivePage();
  Invalidate();
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
  TCustomTabControl::Notification(component, operation);
  // Clears the pointer before the page is freed; without this a later ShowActivePage would use a
  // dead object.
  if (operation == opRemove && component == activePage_) activePage_ = nullptr;
}

TTabSheet* TPageControl::GetPage(Integer index) const {
  if (index < 0 || index >= static_cast<Integer>(pages_.size())) throw EListError(IndexError(index));
  return pages_[index];
}

Integer TPageControl::GetActivePageIndex() const {
  if (!activePage_) return -1;
  return activePage_->GetPageIndex();
}

void TPageControl::SetActivePageIndex(Integer value) {
  if (value < 0 || value >= static_cast<Integer>(pages_.size())) {
    // An index out of range deselects, where GetPage raises an error for it.
    SetActivePage(nullptr);
    return;
  }
  SetActivePage(pages_[value]);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // During loading the active page may be named before it has joined the control, so membership is
  // checked only outside loading.
  if (page && page->pageControl_ != this && !GetComponentState().Contains(csLoading))
    throw EInvalidOperation(u"Tab sheet does not belong to this page control");
  activePage_ = page;
  if (page) page->FreeNotification(this);
  ShowActivePage();
  Invalidate();
}

void TPageControl::ShowActivePage() {
  // Keeps the rule that no page but the active one is visible. Each path that changes the list or
  // the active page ends here, apart from Notification.
  for (TTabSheet* page : pages_) page->SetVisible(page == activePage_);
  if (activePage_) activePage_->BringToFront();
  Realign();
}

std::vector<TTabSheet*> TPageControl::VisiblePages() const {
  std::vector<TTabSheet*> out;
  for (TTabSheet* page : pages_)
    if (page->tabVisible_) out.push_back(page);
  return out;
}

std::vector<String> TPageControl::TabCaptions() const {
  std::vector<String> out;
  // In the order of VisiblePages, so the index of a caption is the one TabClicked uses to find the
  // page.
  for (TTabSheet* page : VisiblePages()) out.push_back(page->GetCaption());
  return out;
}

Integer TPageControl::SelectedTab() const { return activePage_ ? activePage_->GetTabIndex() : -1; }

void TPageControl::TabClicked(Integer index) {
  auto visible = VisiblePages();
  if (index < 0 || index >= static_cast<Integer>(visible.size())) return;
  if (!CanChange()) return;
  // After OnChanging has agreed. SetActivePage itself raises no event, so OnChange follows here,
  // once the page is shown.
  SetActivePage(visible[index]);
  Change();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
  if (pages_.empty()) return nullptr;
  Integer count = static_cast<Integer>(pages_.size());
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // A page that is not in the list, or null, starts just outside it: going forward the first one
  // looked at is page 0, going back the last one.
  Integer start =
      it == pages_.end() ? (goForward ? count - 1 : 0) : static_cast<Integer>(it - pages_.begin());
  Integer i = start;
  // Steps round the list at most once. The starting page comes up last, so it is the answer when
  // no other one fits.
  for (Integer n = 0; n < count; ++n) {
    i = goForward ? (i + 1) % count : (i + count - 1) % count;
    if (!checkTabVisible || pages_[i]->tabVisible_) return pages_[i];
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
  TTabSheet* next = FindNextPage(activePage_, goForward, checkTabVisible);
  // With no other page to go to, OnChanging is not asked.
  if (!next || next == activePage_ || !CanChange()) return;
  SetActivePage(next);
  Change();
}

void TPageControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // The pages in their order, then whatever else sits on the control.
  for (TTabSheet* page : pages_)
    if (page->GetOwner() == root) proc(page);
  for (Integer i = 0; i < GetControlCount(); ++i) {
    TControl* c = GetControl(i);
    // Pages were passed on above and must not come twice. As there, only controls owned by root
    // count.
    if (!dynamic_cast<TTabSheet*>(c) && c->GetOwner() == root) proc(c);
  }
}

void TPageControl::SetChildOrder(TComponent* child, int order) {
  if (auto* page = dynamic_cast<TTabSheet*>(child); page && page->pageControl_ == this) {
    // For a page the order is its place among the tabs, which other controls on the page control
    // do not affect. A place outside the list is ignored, not raised as an error.
    if (order >= 0 && order < static_cast<int>(pages_.size())) page->SetPageIndex(order);
    return;
  }
  TCustomTabControl::SetChildOrder(child, order);
}

void TPageControl::Loaded() {
  TCustomTabControl::Loaded();
  if (!activePage_) {
    auto visible = VisiblePages();
    // A form that names no active page opens on its first visible tab. The field is set directly,
    // so no event is raised.
    if (!visible.empty()) activePage_ = visible.front();
  }
  ShowActivePage();
}

void TPageControl::Dispatch(TMessage& message) {
  if (message.Msg == CM_DIALOGKEY) {
    auto& key = reinterpret_cast<TCMDialogKey&>(message);
    TShiftState shift = KeyDataToShiftState(key.KeyData);
    // Ctrl+Tab goes forward and Ctrl+Shift+Tab back, if the focus is somewhere inside this
    // control. A Result of 1 marks the key as used, so it does not also move the focus.
    if (key.CharCode == VK_TAB && shift.Contains(ssCtrl) && ContainsFocus()) {
      SelectNextPage(!shift.Contains(ssShift));
      key.Result = 1;
      return;
    }
  }
  TCustomTabControl::Dispatch(message);
}

// ---- TToolButton ----

void TToolButton::Published(TPropBuilder<TToolButton>& p) {
  p.Bool(u"AllowAllUp", &TToolButton::GetAllowAllUp, &TToolButton::SetAllowAllUp).Default(false);
  p.Bool(u"Down", &TToolButton::GetDown, &TToolButton::SetDown).Default(false);
  p.Object(u"DropdownMenu", &TToolButton::GetDropdownMenu, &TToolButton::SetDropdownMenu);
  p.Bool(u"Grouped", &TToolButton::GetGrouped, &TToolButton::SetGrouped).Default(false);
  p.Int(u"ImageIndex", &TToolButton::GetImageIndex, &TToolButton::SetImageIndex).Default(-1);
  p.Bool(u"Marked", &TToolButton::GetMarked, &TToolButton::SetMarked).Default(false);
  p.Object(u"MenuItem", &TToolButton::GetMenuItem, &TToolButton::SetMenuItem);
  p.Enum(u"Style", ToolButtonStyleType(), &TToolButton::GetStyle, &TToolButton::SetStyle).Default(tbsButton);
  p.Bool(u"Wrap", &TToolButton::GetWrap, &TToolButton::SetWrap).Default(false);
}

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ = {csCaptureMouse, csSetCaption, csClickEvents};
  width_ = 23;
  height_ = 22;
}

TToolButton::~TToolButton() {
  // The tool bar's list holds plain pointers, so a button leaves it before it is destroyed.
  if (TToolBar* bar = GetToolBar()) bar->RemoveButton(this);
}

TToolBar* TToolButton::GetToolBar() const { return dynamic_cast<TToolBar*>(GetParent()); }

Integer TToolButton::GetIndex() const {
  TToolBar* bar = GetToolBar();
  if (!bar) return -1;
  auto it = std::find(bar->buttons_.begin(), bar->buttons_.end(), this);
  return it == bar->buttons_.end() ? -1 : static_cast<Integer>(it - bar->buttons_.begin());
}

void TToolButton::SetParent(TWinControl* parent) {
  // GetToolBar reads the current parent, so the old bar is found and left before the base class
  // changes it. Setting the same bar again is harmless, because InsertButton ignores a button it
  // has.
  if (TToolBar* old = GetToolBar(); old && old != parent) old->RemoveButton(this);
  TGraphicControl::SetParent(parent);
  if (auto* bar = dynamic_cast<TToolBar*>(parent)) bar->InsertButton(this);
}

void TToolButton::SetStyle(TToolButtonStyle value) {
  if (style_ == value) return;
  style_ = value;
  if (TToolBar* bar = GetToolBar()) bar->ArrangeButtons();
  Invalidate();
}

void TToolButton::SetImageIndex(Integer value) {
  imageIndex_ = value;
  Invalidate();
}

void TToolButton::SetDown(bool value) {
  // Beyond saving a repaint, this means that setting a button that is already down does not
  // release the others again.
  if (down_ == value) return;
  if (!value && grouped_ && style_ == tbsCheck && !allowAllUp_ && !GetComponentState().Contains(csLoading)) {
    // The one down button of a group stays down unless the group allows all up.
    bool another = false;
    if (TToolBar* bar = GetToolBar()) {
      for (TToolButton* b : bar->buttons_)
        if (b != this && b->down_ && b->grouped_) another = true;
    }
    if (!another) return;
  }
  down_ = value;
  if (value) UpdateGroup();
  Invalidate();
}

// Grouped check buttons side by side (no other style between them) are exclusive.
void TToolButton::UpdateGroup() {
  TToolBar* bar = GetToolBar();
  if (!bar || !grouped_ || style_ != tbsCheck) return;
  Integer index = GetIndex();
  // Answers whether the neighbour belongs to the group, which is what keeps the loops below going.
  // It clears down_ directly, because SetDown could refuse to release the button.
  auto release = [&](Integer i) {
    TToolButton* b = bar->buttons_[i];
    if (!b->grouped_ || b->style_ != tbsCheck) return false;
    if (b->down_) {
      b->down_ = false;
      b->Invalidate();
    }
    return true;
  };
  // Walks left and then right until the group ends. With check buttons A and B, a separator and C,
  // pressing B releases A and leaves C alone.
  for (Integer i = index - 1; i >= 0 && release(i); --i) {
  }
  for (Integer i = index + 1; i < bar->GetButtonCount() && release(i); ++i) {
  }
}

void TToolButton::SetDropdownMenu(TPopupMenu* value) {
  dropdownMenu_ = value;
  // Asks to be told when the menu is destroyed; Notification then clears the pointer.
  if (value) FreeNotification(reinterpret_cast<TComponent*>(value));
}

void TToolButton::SetMenuItem(TMenuItem* value) {
  menuItem_ = value;
  if (!value) return;
  FreeNotification(reinterpret_cast<TComponent*>(value));
  // Caption, state and image are copied once, when the item is set.
  SetCaption(value->GetCaption());
  SetEnabled(value->GetEnabled());
  SetImageIndex(value->GetImageIndex());
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation != opRemove) return;
  // Cast in the same way as for FreeNotification, so that the same address is compared.
  if (component == reinterpret_cast<TComponent*>(dropdownMenu_)) dropdownMenu_ = nullptr;
  if (component == reinterpret_cast<TComponent*>(menuItem_)) menuItem_ = nullptr;
}

void TToolButton::SetWrap(bool value) {
  wrap_ = value;
  if (TToolBar* bar = GetToolBar()) bar->ArrangeButtons();
}

void TToolButton::SetMarked(bool value) {
  marked_ = value;
  Invalidate();
}

TRect TToolButton::DropDownRect() const {
  if (style_ != tbsDropDown) return TRect();
  // The rightmost 13 pixels are the arrow; ButtonSize adds the same 13 to the width of such a
  // button.
  return TRect(width_ - 13, 0, width_, height_);
}

void TToolButton::Click() {
  // A check button changes before its event, so a handler reads the new Down.
  if (style_ == tbsCheck) SetDown(!down_);
  // The button's own handler wins over the menu item; the item is clicked only when there is none.
  if (!OnClick && menuItem_) {
    menuItem_->Click();
    return;
  }
  TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button == mbLeft && IsEnabled() && style_ != tbsSeparator && style_ != tbsDivider) {
    TRect arrow = DropDownRect();
    // The arrow opens the menu below the button's left edge and ends there, so the press is not
    // followed by a click. Without a menu the arrow works like the rest of the button.
    if (style_ == tbsDropDown && dropdownMenu_ && x >= arrow.Left) {
      TPoint p = ClientToScreen(TPoint(0, height_));
      dropdownMenu_->Popup(p.X, p.Y);
      return;
    }
    pressed_ = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  bool wasPressed = pressed_;
  pressed_ = false;
  if (wasPressed) Invalidate();
  // A separator takes no click.
  if (style_ == tbsSeparator || style_ == tbsDivider) {
    // Removed before the base class handles the release, which would otherwise turn it into a
    // click.
    controlState_ >> csClicked;
  }
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_MOUSEENTER:
      hot_ = true;
      Invalidate();
      break;
    case CM_MOUSELEAVE:
      hot_ = false;
      Invalidate();
      break;
    case CM_TEXTCHANGED:
      // With captions shown, the width depends on the text, so the whole bar is laid out again.
      if (TToolBar* bar = GetToolBar()) bar->ArrangeButtons();
      Invalidate();
      break;
    default:
      break;
  }
  TGraphicControl::Dispatch(message);
}

void TToolButton::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  TToolBar* bar = GetToolBar();
  HDC dc = canvas->GetHandle();
  TCustomStyleServices* style = StyleServices();
  if (style_ == tbsSeparator || style_ == tbsDivider) {
    if (style_ == tbsDivider) {
      TRect line(r.Width() / 2 - 1, r.Top + 2, r.Width() / 2 + 1, r.Bottom - 2);
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    return;
  }
  bool enabled = IsEnabled();
  bool flat = !bar || bar->GetFlat();
  // The first that applies wins: disabled, pressed, down, under the mouse, normal.
  TThemedToolBar part = !enabled   ? ttbButtonDisabled
                        : pressed_ ? ttbButtonPressed
                        : down_    ? (hot_ ? ttbButtonCheckedHot : ttbButtonChecked)
                        : hot_     ? ttbButtonHot
                                   : ttbButtonNormal;
  // A flat button at rest draws no background of its own, so the bar shows through. A button
  // without a bar counts as flat.
  if (!flat || part != ttbButtonNormal) style->DrawElement(dc, style->GetElementDetails(part), r);
  TRect content = r;
  if (style_ == tbsDropDown) {
    TRect arrow = DropDownRect();
    content.Right = arrow.Left;
    Integer cx = arrow.Left + arrow.Width() / 2, cy = arrow.Top + arrow.Height() / 2;
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(enabled ? clBtnText : clGrayText);
    canvas->GetPen()->SetColor(enabled ? clBtnText : clGrayText);
    canvas->Polygon({TPoint(cx - 3, cy - 1), TPoint(cx + 3, cy - 1), TPoint(cx, cy + 2)});
  }
  // A pressed or down button moves its picture and caption one pixel right and down.
  Integer offset = (pressed_ || down_) ? 1 : 0;
  TCustomImageList* images = bar ? bar->GetImages() : nullptr;
  // An index without a picture in the list is skipped, and the caption then gets all the room.
  bool hasImage = images && imageIndex_ >= 0 && imageIndex_ < images->GetCount();
  String caption = bar && bar->GetShowCaptions() ? GetCaption() : String();
  canvas->GetFont()->Assign(font_.get());
  Integer textW = caption.empty() ? 0 : canvas->TextWidth(caption);
  Integer textH = caption.empty() ? 0 : canvas->TextHeight(caption);
  Integer imgW = hasImage ? images->GetWidth() : 0, imgH = hasImage ? images->GetHeight() : 0;
  bool list = bar && bar->GetList();
  Integer imgX, imgY, textX, textY;
  if (list) {
    // Picture and caption are centred as one block with a gap of 4 between them. A 16 wide picture
    // and a 40 wide caption in 80 pixels make 60, so the picture starts at 10 and the caption at
    // 30.
    Integer total = imgW + (hasImage && textW ? 4 : 0) + textW;
    imgX = content.Left + (content.Width() - total) / 2;
    imgY = (content.Height() - imgH) / 2;
    textX = imgX + imgW + (hasImage && textW ? 4 : 0);
    textY = (content.Height() - textH) / 2;
  } else {
    // Stacked, picture above caption with a gap of 2; each is centred by its own width.
    Integer total = imgH + (hasImage && textH ? 2 : 0) + textH;
    imgX = content.Left + (content.Width() - imgW) / 2;
    imgY = (content.Height() - total) / 2;
    textX = content.Left + (content.Width() - textW) / 2;
    textY = imgY + imgH + (hasImage && textH ? 2 : 0);
  }
  if (hasImage) images->Draw(canvas, imgX + offset, imgY + offset, imageIndex_, enabled);
  if (caption.empty()) return;
  dc = canvas->GetHandle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(enabled ? font_->GetColor() : clGrayText));
  TRect tr = Bounds(textX + offset, textY + offset, textW, textH);
  DrawText(dc, caption.c_str(), static_cast<Integer>(caption.size()), &tr, DT_SINGLELINE | DT_CENTER);
}

// ---- TToolBar ----

void TToolBar::Published(TPropBuilder<TToolBar>& p) {
  p.Int(u"ButtonHeight", &TToolBar::GetButtonHeight, &TToolBar::SetButtonHeight).Default(22);
  p.Int(u"ButtonWidth", &TToolBar::GetButtonWidth, &TToolBar::SetButtonWidth).Default(23);
  p.Bool(u"Flat", &TToolBar::GetFlat, &TToolBar::SetFlat).Default(true);
  p.Object(u"Images", &TToolBar::GetImages, &TToolBar::SetImages);
  p.Int(u"Indent", &TToolBar::GetIndent, &TToolBar::SetIndent).Default(0);
  p.Bool(u"List", &TToolBar::GetList, &TToolBar::SetList).Default(false);
  p.Bool(u"ShowCaptions", &TToolBar::GetShowCaptions, &TToolBar::SetShowCaptions).Default(false);
  p.Bool(u"Wrapable", &TToolBar::GetWrapable, &TToolBar::SetWrapable).Default(true);
}

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner), imageLink_(std::make_unique<TChangeLink>()) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csParentBackground};
  align_ = alTop;
  width_ = 150;
  height_ = 29;
  color_ = clBtnFace;
  brush_->SetColor(color_);
  imageLink_->OnChange = TNotifyEvent(this, &TToolBar::ImagesChanged);
}

TToolBar::~TToolBar() {
  // The image list keeps a pointer to the link, which is destroyed together with the bar.
  if (images_) images_->UnRegisterChanges(imageLink_.get());
}

TToolButton* TToolBar::GetButton(Integer index) const {
  if (index < 0 || index >= GetButtonCount()) throw EListError(IndexError(index));
  return buttons_[index];
}

void TToolBar::InsertButton(TToolButton* button) {
  // SetParent can name the same bar again; a second entry would have the button laid out twice.
  if (std::find(buttons_.begin(), buttons_.end(), button) != buttons_.end()) return;
  // A new button goes to the end; those of a form resource are put in order of position in Loaded,
  // once their Left and Top are read.
  buttons_.push_back(button);
  ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* button) {
  auto it = std::find(buttons_.begin(), buttons_.end(), button);
  if (it == buttons_.end()) return;
  buttons_.erase(it);
  ArrangeButtons();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) images_ = nullptr;
  if (auto* b = dynamic_cast<TToolButton*>(component)) {
    auto it = std::find(buttons_.begin(), buttons_.end(), b);
    // Erased without a new layout, since the button is on its way out.
    if (it != buttons_.end()) buttons_.erase(it);
  }
}

void TToolBar::SetImages(TCustomImageList* value) {
  // The link leaves the old list before it joins the new one, so the old list no longer reports
  // changes here.
  if (images_) images_->UnRegisterChanges(imageLink_.get());
  images_ = value;
  if (value) {
    value->RegisterChanges(imageLink_.get());
    value->FreeNotification(this);
  }
  ArrangeButtons();
}

void TToolBar::ImagesChanged(TObject*) {
  ArrangeButtons();
  Invalidate();
}

void TToolBar::SetButtonWidth(Integer value) {
  buttonWidth_ = std::max<Integer>(value, 1);
  ArrangeButtons();
}
void TToolBar::SetButtonHeight(Integer value) {
  buttonHeight_ = std::max<Integer>(value, 1);
  ArrangeButtons();
}
void TToolBar::SetShowCaptions(bool value) {
  showCaptions_ = value;
  ArrangeButtons();
}
void TToolBar::SetFlat(bool value) {
  flat_ = value;
  Invalidate();
}
void TToolBar::SetList(bool value) {
  list_ = value;
  ArrangeButtons();
}
void TToolBar::SetWrapable(bool value) {
  wrapable_ = value;
  ArrangeButtons();
}
void TToolBar::SetIndent(Integer value) {
  indent_ = value;
  ArrangeButtons();
}

TSize TToolBar::ButtonSize(const TToolButton* button) const {
  TSize size{buttonWidth_, buttonHeight_};
  switch (button->style_) {
    // 23 is the width a new button starts with, so here it counts as not given and the separator
    // gets 8.
    case tbsSeparator:
    case tbsDivider:
      // A separator keeps the width it was given (the class library's default is 8).
      size.cx = button->GetWidth() > 0 && button->GetWidth() != 23 ? button->GetWidth() : 8;
      return size;
    default:
      break;
  }
  Integer imgW = images_ ? images_->GetWidth() : 0, imgH = images_ ? images_->GetHeight() : 0;
  if (showCaptions_ && !button->GetCaption().empty()) {
    Integer tw = MeasureText(font_.get(), button->GetCaption()).cx, th = MeasureText(font_.get(), u"Wg").cy;
    if (list_) {
      // Room for text and picture side by side: a caption 50 wide with a 16 wide picture needs 50
      // + 20 + 10 = 80. ButtonWidth is the least, not a fixed width.
      size.cx = std::max<Integer>(size.cx, tw + (images_ ? imgW + 4 : 0) + 10);
      size.cy = std::max<Integer>(size.cy, std::max(th, imgH) + 6);
    } else {
      size.cx = std::max<Integer>(size.cx, std::max(tw, imgW) + 10);
      size.cy = std::max<Integer>(size.cy, imgH + th + 8);
    }
  }
  if (button->style_ == tbsDropDown) size.cx += 13;
  return size;
}

void TToolBar::ArrangeButtons() {
  // SetBounds below can start a new alignment, which comes back through AlignControls; the flag
  // stops that from running the layout inside itself. During loading the positions read from the
  // form are still needed for the sort in Loaded.
  if (arranging_ || GetComponentState().Contains(csLoading)) return;
  arranging_ = true;
  TRect client = GetClientRect();
  Integer x = indent_, y = 0, rowHeight = 0;
  Integer maxHeight = buttonHeight_;
  // All buttons get the height of the tallest, so the rows are even. Hidden buttons count here
  // although they take no place below.
  for (TToolButton* b : buttons_) maxHeight = std::max<Integer>(maxHeight, ButtonSize(b).cy);
  for (TToolButton* b : buttons_) {
    if (!b->GetVisible()) continue;
    TSize size = ButtonSize(b);
    // A new row starts only if this one already holds something, so a button wider than the bar
    // does not push itself down for ever. A separator may run past the edge and does not open a
    // row. With a width of 100, three buttons of 40 stand at 0, at 40 and at the start of the next
    // row.
    if (wrapable_ && x > indent_ && x + size.cx > client.Width() && b->style_ != tbsSeparator) {
      x = indent_;
      y += maxHeight;
    }
    b->SetBounds(x, y, size.cx, maxHeight);
    x += size.cx;
    rowHeight = maxHeight;
    // Wrap breaks the row after this button, even when Wrapable is off.
    if (b->wrap_) {
      x = indent_;
      y += maxHeight;
      rowHeight = 0;
    }
  }
  arranging_ = false;
  (void)rowHeight;
  Invalidate();
}

void TToolBar::AlignControls(TControl* control, TRect& rect) {
  TCustomControl::AlignControls(control, rect);
  // The bar's size may have changed, and with it the place where the rows break.
  ArrangeButtons();
}

void TToolBar::Loaded() {
  TCustomControl::Loaded();
  // Rows from top to bottom, then left to right, by the positions stored in the form. This has to
  // come before ArrangeButtons, which overwrites them; the stable sort keeps the reading order for
  // buttons at the same place.
  std::stable_sort(buttons_.begin(), buttons_.end(), [](TToolButton* a, TToolButton* b) {
    return a->GetTop() != b->GetTop() ? a->GetTop() < b->GetTop() : a->GetLeft() < b->GetLeft();
  });
  ArrangeButtons();
}

void TToolBar::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color_);
  canvas->FillRect(GetClientRect());
}

void TToolBar::Dispatch(TMessage& message) {
  TCustomControl::Dispatch(message);
  if (message.Msg == CM_FONTCHANGED) ArrangeButtons();
}

// ---- TStatusPanel and TStatusPanels ----

void TStatusPanel::Published(TPropBuilder<TStatusPanel>& p) {
  p.Enum(u"Alignment", TypeInfoAlignment(), &TStatusPanel::GetAlignment, &TStatusPanel::SetAlignment)
      .Default(taLeftJustify);
  p.Enum(u"Bevel", PanelBevelType(), &TStatusPanel::GetBevel, &TStatusPanel::SetBevel).Default(pbLowered);
  p.Enum(u"Style", PanelStyleType(), &TStatusPanel::GetStyle, &TStatusPanel::SetStyle).Default(psText);
  p.Str(u"Text", &TStatusPanel::GetText, &TStatusPanel::SetText);
  p.Int(u"Width", &TStatusPanel::GetWidth, &TStatusPanel::SetWidth).NoDefault();
}

TStatusPanel::TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

void TStatusPanel::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TStatusPanel*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  // The fields are copied directly and Changed is called once, so the bar hears of one change, not
  // five.
  text_ = other->text_;
  width_ = other->width_;
  alignment_ = other->alignment_;
  style_ = other->style_;
  bevel_ = other->bevel_;
  Changed(false);
}

void TStatusPanel::SetText(const String& value) {
  text_ = value;
  Changed(false);
}
void TStatusPanel::SetWidth(Integer value) {
  width_ = value;
  // True, because a new width moves the panels after this one; the other setters concern this item
  // alone.
  Changed(true);
}
void TStatusPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  Changed(false);
}
void TStatusPanel::SetStyle(TStatusPanelStyle value) {
  style_ = value;
  Changed(false);
}
void TStatusPanel::SetBevel(TStatusPanelBevel value) {
  bevel_ = value;
  Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* statusBar)
    : TCollection(TStatusPanel::StaticClass()), statusBar_(statusBar) {}

TPersistent* TStatusPanels::GetOwner() const { return statusBar_; }

// Repaints the whole bar, whichever panel changed. Panels have no window of their own.
void TStatusPanels::Update(TCollectionItem*) { statusBar_->Invalidate(); }

// ---- TStatusBar ----

void TStatusBar::Published(TPropBuilder<TStatusBar>& p) {
  p.Object(u"Panels", &TStatusBar::GetPanels, &TStatusBar::SetPanels);
  p.Bool(u"SimplePanel", &TStatusBar::GetSimplePanel, &TStatusBar::SetSimplePanel).Default(false);
  p.Str(u"SimpleText", &TStatusBar::GetSimpleText, &TStatusBar::SetSimpleText);
  p.Bool(u"SizeGrip", &TStatusBar::GetSizeGrip, &TStatusBar::SetSizeGrip).Default(true);
  p.Event(u"OnDrawPanel", &TStatusBar::OnDrawPanel, u"TDrawPanelEvent");
}

TStatusBar::TStatusBar(TComponent* owner)
    : TCustomControl(owner), panels_(std::make_unique<TStatusPanels>(this)) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  align_ = alBottom;
  width_ = 150;
  height_ = 19;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetPanels(TStatusPanels* value) { panels_->Assign(value); }

void TStatusBar::SetSimplePanel(bool value) {
  simplePanel_ = value;
  Invalidate();
}
void TStatusBar::SetSimpleText(const String& value) {
  simpleText_ = value;
  Invalidate();
}
void TStatusBar::SetSizeGrip(bool value) {
  sizeGrip_ = value;
  Invalidate();
}

TRect TStatusBar::PanelRect(Integer index) const {
  if (index < 0 || index >= panels_->GetCount()) throw EListError(IndexError(index));
  TRect client = GetClientRect();
  Integer x = 0;
  for (Integer i = 0; i < index; ++i) x += panels_->GetItem(i)->GetWidth();
  // The last panel takes all the room that is left, whatever its Width: two panels of 50 on a bar
  // of 200 cover 0 to 50 and 50 to 200.
  Integer right = index == panels_->GetCount() - 1 ? client.Right : x + panels_->GetItem(index)->GetWidth();
  // When the panels before it already pass the edge, the last one becomes empty instead of getting
  // a negative width.
  return TRect(x, 2, std::max(x, right), client.Bottom);
}

void TStatusBar::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(color_);
  canvas->FillRect(client);
  canvas->GetFont()->Assign(font_.get());
  // The rectangle comes by value, so the side margin added here does not reach the caller's copy.
  auto drawText = [&](TRect r, const String& text, TAlignment alignment) {
    HDC dc = canvas->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(font_->GetColor()));
    InflateRect(&r, -3, 0);
    Cardinal flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS |
                     (alignment == taCenter         ? DT_CENTER
                      : alignment == taRightJustify ? DT_RIGHT
                                                    : DT_LEFT);
    DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &r, flags);
  };
  // One text across the bar, also when there are no panels; in that case it is the control's own
  // text. The 14 pixels kept on the right are the size of the grip.
  if (simplePanel_ || panels_->GetCount() == 0) {
    drawText(TRect(0, 2, client.Right - (sizeGrip_ ? 14 : 0), client.Bottom),
             simplePanel_ ? simpleText_ : GetText(), taLeftJustify);
  } else {
    for (Integer i = 0; i < panels_->GetCount(); ++i) {
      TStatusPanel* panel = panels_->GetItem(i);
      TRect r = PanelRect(i);
      if (panel->GetBevel() != pbNone)
        DrawEdge(canvas->GetHandle(), &r, panel->GetBevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
                 BF_RECT);
      TRect inner = r;
      InflateRect(&inner, -1, -1);
      if (panel->GetStyle() == psOwnerDraw)
        DrawPanel(panel, inner);
      else
        drawText(inner, panel->GetText(), panel->GetAlignment());
    }
  }
  // Drawn last, so that it lies over the last panel, which reaches the same corner.
  if (sizeGrip_) {
    TCustomStyleServices* style = StyleServices();
    TRect grip(client.Right - 14, client.Bottom - 14, client.Right, client.Bottom);
    style->DrawElement(canvas->GetHandle(), style->GetElementDetails(tsGripper), grip);
  }
}

void TStatusBar::DrawPanel(TStatusPanel* panel, const TRect& rect) {
  if (OnDrawPanel) OnDrawPanel(this, panel, rect);
}

void TStatusBar::Dispatch(TMessage& message) {
  TCustomControl::Dispatch(message);
  if (message.Msg == CM_TEXTCHANGED) Invalidate();
}

// ---- TCustomUpDown ----

void TCustomUpDown::Published(TPropBuilder<TCustomUpDown>& p) {
  p.Object(u"Associate", &TCustomUpDown::GetAssociate, &TCustomUpDown::SetAssociate);
  p.Enum(u"AlignButton", UDAlignButtonType(), &TCustomUpDown::GetAlignButton, &TCustomUpDown::SetAlignButton)
      .Default(udRight);
  p.Bool(u"ArrowKeys", &TCustomUpDown::GetArrowKeys, &TCustomUpDown::SetArrowKeys).Default(true);
  p.Int(u"Increment", &TCustomUpDown::GetIncrement, &TCustomUpDown::SetIncrement).Default(1);
  p.Int(u"Min", &TCustomUpDown::GetMin, &TCustomUpDown::SetMin).Default(0);
  p.Int(u"Max", &TCustomUpDown::GetMax, &TCustomUpDown::SetMax).Default(100);
  p.Enum(u"Orientation", UDOrientationType(), &TCustomUpDown::GetOrientation, &TCustomUpDown::SetOrientation)
      .Default(udVertical);
  p.Int(u"Position", &TCustomUpDown::GetPosition, &TCustomUpDown::SetPosition).Default(0);
  p.Bool(u"Thousands", &TCustomUpDown::GetThousands, &TCustomUpDown::SetThousands).Default(true);
  p.Bool(u"Wrap", &TCustomUpDown::GetWrap, &TCustomUpDown::SetWrap).Default(false);
  p.Event(u"OnClick", &TCustomUpDown::OnClick, u"TUDClickEvent");
  p.Event(u"OnChanging", &TCustomUpDown::OnChanging, u"TUDChangingEvent");
  p.Event(u"OnChangingEx", &TCustomUpDown::OnChangingEx, u"TUDChangingEventEx");
}

TCustomUpDown::TCustomUpDown(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csCaptureMouse, csDoubleClicks, csOpaque};
  width_ = 17;
  height_ = 25;
  color_ = clBtnFace;
  brush_->SetColor(color_);
}

void TCustomUpDown::SetAssociate(TWinControl* value) {
  if (value == this) throw EInvalidOperation(u"Cannot associate an up-down control with itself");
  associate_ = value;
  if (!value) return;
  value->FreeNotification(this);
  // While loading, the position and size of both controls may still be missing, so only the
  // pointer is kept and Loaded does the placing.
  if (GetComponentState().Contains(csLoading)) return;
  PlaceBesideAssociate();
  WriteAssociate();
}

void TCustomUpDown::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == associate_) associate_ = nullptr;
}

void TCustomUpDown::Loaded() {
  TCustomControl::Loaded();
  if (associate_) {
    PlaceBesideAssociate();
    WriteAssociate();
  }
}

// Takes the associate's right (or left) edge: the associate gives up the up-down's width, unless the
// up-down sits there already (a form resource saved after the first placing).
void TCustomUpDown::PlaceBesideAssociate() {
  // Bounds are relative to the parent, so two controls with different parents cannot be set side
  // by side.
  if (!associate_ || associate_->GetParent() != GetParent()) return;
  Integer w = width_;
  TRect a = associate_->GetBoundsRect();
  bool beside = alignButton_ == udRight ? left_ == a.Right : left_ + w == a.Left;
  // Already in place: only top and height follow the associate. Going on would narrow the
  // associate again at each loading.
  if (beside) {
    SetBounds(left_, a.Top, w, a.Height());
    return;
  }
  if (alignButton_ == udRight) {
    // An associate at 10 with a width of 100 and an up-down 17 wide become 83 and a left edge of
    // 93, so together they still end at 110. An associate narrower than the up-down shrinks to 0,
    // not below.
    associate_->SetBounds(a.Left, a.Top, std::max<Integer>(a.Width() - w, 0), a.Height());
    SetBounds(a.Left + std::max<Integer>(a.Width() - w, 0), a.Top, w, a.Height());
  } else {
    associate_->SetBounds(a.Left + w, a.Top, std::max<Integer>(a.Width() - w, 0), a.Height());
    SetBounds(a.Left, a.Top, w, a.Height());
  }
}

void TCustomUpDown::ReadAssociate() {
  if (!associate_) return;
  String text = associate_->GetText();
  String digits;
  for (Char c : text)
    if (c != FormatSettings.ThousandSeparator && c != u' ' && c != u'\u00A0') digits += c;
  Integer value;
  if (TryStrToInt(digits, value)) position_ = static_cast<SmallInt>(std::clamp<Integer>(value, min_, max_));
}

void TCustomUpDown::WriteAssociate() {
  if (!associate_) return;
  String text = IntToStr(static_cast<int>(position_));
  if (thousands_ && std::abs(static_cast<int>(position_)) >= 1000) {
    // The sign is set aside, so that it does not count as a digit in the grouping.
    String sign = position_ < 0 ? String(u"-") : String();
    String digits = sign.empty() ? text : text.substr(1);
    String grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
      // A separator goes in wherever the digits still to come are a multiple of three: 12345 has
      // three left at index 2, which gives 12 and 345. The test on i keeps one from standing in
      // front.
      if (i > 0 && (digits.size() - i) % 3 == 0) grouped += FormatSettings.ThousandSeparator;
      grouped += digits[i];
    }
    text = sign + grouped;
  }
  associate_->SetText(text);
}

SmallInt TCustomUpDown::GetPosition() const {
  // The user may have typed into the associate, so its text is read before answering. The cast is
  // needed because that refreshes the stored position.
  const_cast<TCustomUpDown*>(this)->ReadAssociate();
  return position_;
}

void TCustomUpDown::SetPosition(SmallInt value) {
  if (!GetComponentState().Contains(csLoading))
    value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  position_ = value;
  WriteAssociate();
}

void TCustomUpDown::SetMin(SmallInt value) {
  min_ = value;
  // Fits the position to the new limit and writes the result to the associate.
  if (!GetComponentState().Contains(csLoading)) SetPosition(position_);
}

void TCustomUpDown::SetMax(SmallInt value) {
  max_ = value;
  if (!GetComponentState().Contains(csLoading)) SetPosition(position_);
}

void TCustomUpDown::SetThousands(bool value) {
  thousands_ = value;
  WriteAssociate();
}

void TCustomUpDown::SetOrientation(TUDOrientation value) {
  if (orientation_ == value) return;
  orientation_ = value;
  if (!GetComponentState().Contains(csLoading)) SetBounds(left_, top_, height_, width_);
  Invalidate();
}

void TCustomUpDown::SetAlignButton(TUDAlignButton value) {
  alignButton_ = value;
  if (!GetComponentState().Contains(csLoading)) PlaceBesideAssociate();
}

bool TCustomUpDown::CanChange(SmallInt newValue, TUpDownDirection direction) {
  bool allow = true;
  // OnChanging is asked first; the extended event, which also gets the new value and the
  // direction, is asked only if the first agreed.
  if (OnChanging) OnChanging(this, allow);
  if (allow && OnChangingEx) OnChangingEx(this, allow, newValue, direction);
  return allow;
}

void TCustomUpDown::Click(TUDBtnType button) {
  if (OnClick) OnClick(this, button);
}

void TCustomUpDown::Press(TUDBtnType button) {
  // Stepping starts from what the associate shows now, including a number typed since the last
  // step.
  ReadAssociate();
  Integer lo = std::min(min_, max_), hi = std::max(min_, max_);
  // With Min above Max the up button counts down, as the system's control does.
  Integer step = min_ <= max_ ? increment_ : -increment_;
  // Computed as Integer, so a step past the end of a SmallInt does not overflow before it is
  // limited.
  Integer next = position_ + (button == btNext ? step : -step);
  // At 95 with an increment of 10 and a range of 0 to 100 the sum is 105: with Wrap it becomes 0,
  // without it 100.
  if (next > hi) next = wrap_ ? lo : hi;
  if (next < lo) next = wrap_ ? hi : lo;
  auto newValue = static_cast<SmallInt>(next);
  // At a limit without Wrap the value stays, so the changing events are left out, but OnClick is
  // still raised. A refused change raises no OnClick.
  if (newValue != position_) {
    if (!CanChange(newValue, button == btNext ? updUp : updDown)) return;
    position_ = newValue;
    WriteAssociate();
  }
  Click(button);
}

void TCustomUpDown::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !IsEnabled()) return;
  // The up (or right) half is the next value.
  bool next = orientation_ == udVertical ? y < height_ / 2 : x >= width_ / 2;
  // 0 means the button for the next value is down, 1 the one for the previous value and -1
  // neither; Paint reads it.
  pressed_ = next ? 0 : 1;
  Invalidate();
  // The up-down passes the focus to its associate, so keys go there after a click.
  if (associate_ && associate_->CanFocus()) associate_->SetFocus();
  Press(next ? btNext : btPrev);
}

void TCustomUpDown::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  pressed_ = -1;
  Invalidate();
  TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomUpDown::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  TCustomStyleServices* style = StyleServices();
  HDC dc = canvas->GetHandle();
  bool enabled = IsEnabled();
  TRect first = r, second = r;
  if (orientation_ == udVertical) {
    // The same split as in MouseDown, so the half drawn as pressed is the one hit. A height of 25
    // gives 12 pixels to the upper half and 13 to the lower.
    first.Bottom = r.Height() / 2;
    second.Top = first.Bottom;
  } else {
    first.Right = r.Width() / 2;
    second.Left = first.Right;
  }
  // first is up (or left: the previous value), second down (or right: the next value).
  TThemedSpin up = !enabled                                           ? tsUpDisabled
                   : pressed_ == (orientation_ == udVertical ? 0 : 1) ? tsUpPressed
                                                                      : tsUpNormal;
  TThemedSpin down = !enabled                                           ? tsDownDisabled
                     : pressed_ == (orientation_ == udVertical ? 1 : 0) ? tsDownPressed
                                                                        : tsDownNormal;
  // The up and down parts of the theme serve both orientations; placed side by side they stand for
  // previous and next.
  style->DrawElement(dc, style->GetElementDetails(up), first);
  style->DrawElement(dc, style->GetElementDetails(down), second);
}
