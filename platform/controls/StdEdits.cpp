// The one-line edit over QLineEdit and the memo over QPlainTextEdit: text, selection, Modified,
// CharCase, MaxLength, undo, clipboard, the change event and the edit window messages.
#include "platform/controls/StdEdits.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "platform/classes/StringList.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Mask.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Strings.h"

namespace {

// A null widget and a widget of the other kind both give null here, so a caller that gets null
// from LineOf and PlainOf alike has no window yet and falls back to the stored fields or does
// nothing.
QLineEdit* LineOf(QWidget* w) { return qobject_cast<QLineEdit*>(w); }
QPlainTextEdit* PlainOf(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w); }

// The memo's side of things: right to left its vertical bar stands at the left, its lines read from
// the right and its alignment is mirrored, left-justified text standing at the right edge.
void SyncMemoSides(QPlainTextEdit* memo, const TCustomEdit* edit) {
  memo->setLayoutDirection(edit->UseRightToLeftScrollBar() ? Qt::RightToLeft : Qt::LeftToRight);
  TAlignment alignment = edit->GetAlignment();
  if (edit->UseRightToLeftAlignment()) ChangeBiDiModeAlignment(alignment);
  // The option is read, altered and set back, so the settings not touched here stay as the
  // document had them.
  QTextOption option = memo->document()->defaultTextOption();
  option.setTextDirection(edit->UseRightToLeftReading() ? Qt::RightToLeft : Qt::LeftToRight);
  // The sides are already swapped by ChangeBiDiModeAlignment, so they are given as absolute;
  // without AlignAbsolute Qt would swap them a second time in right-to-left text.
  option.setAlignment(alignment == taRightJustify ? Qt::AlignRight | Qt::AlignAbsolute
                      : alignment == taCenter     ? Qt::AlignHCenter
                                                  : Qt::AlignLeft | Qt::AlignAbsolute);
  memo->document()->setDefaultTextOption(option);
}

// The memo's window text breaks lines with CR LF; Qt's with LF.
QString ToQtLines(const String& s) {
  // Both CR LF and a lone CR become one LF, and a lone LF passes unchanged: "a\r\nb\rc" gives
  // "a\nb\nc".
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r') {
      out += u'\n';
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else {
      out += s[i];
    }
  }
  return ToQString(out);
}

// The reverse of ToQtLines. U+2029 is handled as well as LF because QTextCursor::selectedText
// separates paragraphs with it, while toPlainText uses LF.
String FromQtLines(const QString& q) {
  String s = FromQString(q);
  String out;
  out.reserve(s.size() + s.size() / 16);
  for (Char c : s) {
    if (c == u'\n' || c == u'\u2029') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Positions in the CR LF text and in Qt's text.
Integer QtToWinPos(const QString& text, int pos) {
  // Each break before the position adds one, since it takes two characters outside and one in Qt.
  // In "ab\ncd" the c stands at 3 for Qt and at 4 for callers.
  Integer result = pos;
  for (int i = 0; i < pos && i < text.size(); ++i)
    if (text[i] == u'\n' || text[i] == QChar(0x2029)) ++result;
  return result;
}

// Walks until the CR LF count reaches pos. A position between CR and LF lands after the break: in
// "ab\ncd" both 3 and 4 give 3. A negative pos gives 0, and one past the end gives the text's
// size.
int WinToQtPos(const QString& text, Integer pos) {
  Integer win = 0;
  int i = 0;
  for (; i < text.size() && win < pos; ++i) win += (text[i] == u'\n' || text[i] == QChar(0x2029)) ? 2 : 1;
  return i;
}

// Cuts at the first CR or LF, so text that begins with a break yields an empty string.
String FirstLine(const String& s) {
  size_t end = s.find_first_of(u"\r\n");
  return end == String::npos ? s : s.substr(0, end);
}

}  // namespace

// ---- TEditBridge: Qt's change signal back into the control ----

class TEditBridge {
 public:
  // Runs for each text change the widget signals, whether it came from the user or from code.
  // settingText_ is what tells them apart: SetTextValue raises it around its own write, so such a
  // change neither marks the text modified nor goes through the case rule again.
  static void Changed(TCustomEdit* edit) {
    bool byUser = !edit->settingText_;
    if (byUser) {
      edit->modified_ = true;
      // Text that reached the widget past our key handling (a drop, Qt's own menu) still gets
      // the case rule.
      if (edit->charCase_ != ecNormal && !edit->userEdit_) {
        String text = edit->GetTextValue();
        String converted = edit->CaseConverted(text);
        if (converted != text) {
          Integer caret = edit->GetSelStart();
          edit->userEdit_ = true;
          // Setting the text signals again and re-enters this function with userEdit_ set, which
          // skips the conversion. That inner call sends CM_TEXTCHANGED and calls Change, so the
          // outer one returns without repeating them.
          edit->SetTextByUser(converted, caret);
          edit->userEdit_ = false;
          return;
        }
      }
    }
    edit->Perform(CM_TEXTCHANGED);
    edit->Change();
  }
};

// ---- TCustomEdit ----

void TCustomEdit::Published(TPropBuilder<TCustomEdit>& p) {
  // The builder is given the addresses of these type descriptions, so they are static and outlive
  // the call.
  static const TTypeInfo charCaseType =
      TTypeInfo::Enum(u"TEditCharCase", {u"ecNormal", u"ecUpperCase", u"ecLowerCase"});
  static const TTypeInfo borderStyleType = TTypeInfo::Enum(u"TBorderStyle", {u"bsNone", u"bsSingle"});
  p.Bool(u"ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Int(u"MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
  p.Char(u"PasswordChar", &TCustomEdit::GetPasswordChar, &TCustomEdit::SetPasswordChar).Default(0);
  p.Enum(u"CharCase", &charCaseType, &TCustomEdit::GetCharCase, &TCustomEdit::SetCharCase).Default(0);
  p.Bool(u"AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
  p.Bool(u"HideSelection", &TCustomEdit::GetHideSelection, &TCustomEdit::SetHideSelection).Default(true);
  p.Enum(u"Alignment", TypeInfoAlignment(), &TCustomEdit::GetAlignment, &TCustomEdit::SetAlignment)
      .Default(taLeftJustify);
  p.Enum(u"BorderStyle", &borderStyleType, &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle)
      .Default(bsSingle);
  p.Str(u"Text", &TCustomEdit::GetText, &TCustomEdit::SetText);
  p.Bool(u"TabStop", &TCustomEdit::GetTabStop, &TCustomEdit::SetTabStop).Default(true);
  p.Event(u"OnChange", &TCustomEdit::OnChange);
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  controlStyle_ = {csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  width_ = 121;
  height_ = 21;
  tabStop_ = true;
  color_ = clWindow;
  // color_ is written as a plain field above, so the brush has to be given the same colour in a
  // step of its own.
  brush_->SetColor(color_);
}

TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

QWidget* TCustomEdit::CreateQtWidget(const TCreateParams& params) {
  QWidget* parentWidget = nullptr;
  if (TWinControlHost* h = FindHost(params.WndParent)) parentWidget = h->Widget();
  auto* edit = new QLineEdit(parentWidget);
  // textChanged fires for setText as well as for typing, which is why code-made changes need the
  // settingText_ flag. The widget itself is the connection's context, so the connection ends with
  // it.
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [this](const QString&) { GuardedCall(this, [this] { TEditBridge::Changed(this); }); });
  return edit;
}

void TCustomEdit::InitQtWidget(QWidget* widget) {
  // The cast relies on CreateQtWidget having made a QLineEdit; the memo makes another widget and
  // therefore has its own version of both methods.
  auto* edit = static_cast<QLineEdit*>(widget);
  settingText_ = true;
  // The limit is ours (typing and pasting); Qt's would cut text set from code.
  edit->setMaxLength(32767);
  // Making the window is no change of the text.
  edit->blockSignals(true);
  edit->setText(ToQString(text_));
  edit->blockSignals(false);
  settingText_ = false;
  edit->setReadOnly(readOnly_);
  edit->setEchoMode(passwordChar_ ? QLineEdit::Password : QLineEdit::Normal);
  edit->setFont(ToQFont(font_.get()));
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->setFrame(borderStyle_ == bsSingle);
  ApplyMargins();
  SetAlignment(alignment_);
}

// While a window exists its widget holds the current text. Typing goes into the widget and is not
// copied to text_, so text_ is read only when there is no window.
String TCustomEdit::GetTextValue() const {
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) return FromQString(edit->text());
  if (auto* plain = PlainOf(w)) return FromQtLines(plain->toPlainText());
  return text_;
}

void TCustomEdit::SetTextValue(const String& value) {
  String converted = CaseConverted(value);
  // The old text must be read before text_ is overwritten: without a window GetTextValue returns
  // text_ itself, and the comparison at the end would find no difference.
  String old = GetTextValue();
  text_ = converted;
  QWidget* w = GetWidget();
  settingText_ = true;
  if (auto* edit = LineOf(w))
    edit->setText(ToQString(converted));
  else if (auto* plain = PlainOf(w))
    plain->setPlainText(ToQtLines(converted));
  settingText_ = false;
  modified_ = false;
  // Without a window no signal comes; code that sets the text still hears of it, except while the
  // form is being read.
  if (!w && old != converted && !GetComponentState().Contains(csLoading)) Change();
}

// Replaces the text as if the user had done it: settingText_ is left alone, so Changed marks the
// text modified. The value is taken as it stands, with no case rule or length limit applied. The
// selection comes last because setting the text moves the cursor.
void TCustomEdit::SetTextByUser(const String& value, Integer caret, Integer selLength) {
  HandleNeeded();
  QWidget* w = GetWidget();
  text_ = value;
  if (auto* edit = LineOf(w)) {
    edit->setText(ToQString(value));
  } else if (auto* plain = PlainOf(w)) {
    plain->setPlainText(ToQtLines(value));
  }
  SetSelection(caret, selLength);
}

String TCustomEdit::CaseConverted(const String& value) const {
  switch (charCase_) {
    case ecUpperCase:
      return AnsiUpperCase(value);
    case ecLowerCase:
      return AnsiLowerCase(value);
    default:
      return value;
  }
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  // The text is selected before the base handles the entry, so whatever runs there already finds
  // the selection in place.
  if (autoSelect_ && !IsMultiLine()) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::KeyDown(Word& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  // A zero key means the base call has consumed it, so none of the shortcuts below may act on it.
  if (key == 0) return;
  // Alt rules the shortcut out because AltGr is reported as Ctrl with Alt on many keyboards; a
  // character typed as AltGr+V must not paste.
  bool ctrl = shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
  bool shiftOnly = shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
  // The clipboard keys go through our operations, so that the length limit, the case rule and a
  // mask apply to what they bring.
  if ((ctrl && key == 'V' && !shift.Contains(ssShift)) || (shiftOnly && key == VK_INSERT)) {
    PasteFromClipboard();
    key = 0;
  } else if ((ctrl && key == 'X' && !shift.Contains(ssShift)) || (shiftOnly && key == VK_DELETE)) {
    CutToClipboard();
    key = 0;
  } else if (ctrl && key == 'Z' && !shift.Contains(ssShift)) {
    Undo();
    key = 0;
  } else if (ctrl && key == 'A' && !shift.Contains(ssShift)) {
    // Taken here, before its character: a box that lets only digits through drops that character,
    // and the next digit typed must replace the text, not add to it.
    SelectAll();
    key = 0;
  }
}

void TCustomEdit::KeyPress(Char& key) {
  // The base comes first, so a key it replaces still passes through the case rule and the limit
  // below.
  TWinControl::KeyPress(key);
  // Control characters leave here untouched, which lets Backspace work even when the text is at
  // its full length.
  if (key < 32 || readOnly_) return;
  if (charCase_ == ecUpperCase)
    key = AnsiUpperChar(key);
  else if (charCase_ == ecLowerCase)
    key = AnsiLowerChar(key);
  // The typed character replaces the selection, so selected characters do not count. With a limit
  // of 10 and 10 characters, a key is dropped when nothing is selected, but passes when 3 are, as
  // 7 remain.
  if (maxLength_ > 0 && GetTextLen() - GetSelLength() >= maxLength_) key = 0;
}

bool TCustomEdit::InsertTyped(String text) {
  // The case rule and the cut to one line come before the limit, so that the limit measures the
  // text that will really be inserted.
  text = CaseConverted(text);
  if (!IsMultiLine()) text = FirstLine(text);
  if (maxLength_ > 0) {
    // Room is what the limit leaves once the selection is gone. With a limit of 10 and 8
    // characters of which 3 are selected, room is 5, and a paste of 7 characters brings in its
    // first 5.
    Integer room = maxLength_ - (GetTextLen() - GetSelLength());
    if (room <= 0) return false;
    if (static_cast<Integer>(text.size()) > room) text.resize(static_cast<size_t>(room));
  }
  HandleNeeded();
  QWidget* w = GetWidget();
  // Inserting replaces the selection and stays in the undo history, unlike setting the whole text.
  // The widget's signal then reaches TEditBridge::Changed, which marks the text modified.
  if (auto* edit = LineOf(w))
    edit->insert(ToQString(text));
  else if (auto* plain = PlainOf(w))
    plain->insertPlainText(ToQtLines(text));
  return true;
}

void TCustomEdit::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_GETDLGCODE:
      message.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      return;
    // The notice sent by TEditBridge::Changed ends here and is not passed on to TWinControl.
    case CM_TEXTCHANGED:
      return;
    case EM_GETSEL: {
      Integer start = GetSelStart();
      Integer end = start + GetSelLength();
      // Both pointers are optional. The packed result has only 16 bits for each position, so a
      // start of 70000 comes back there as 4464; the full values are found only through the
      // pointers.
      if (message.WParam) *reinterpret_cast<DWORD*>(message.WParam) = static_cast<DWORD>(start);
      if (message.LParam) *reinterpret_cast<DWORD*>(message.LParam) = static_cast<DWORD>(end);
      message.Result = MAKELONG(static_cast<Word>(start), static_cast<Word>(end));
      return;
    }
    case EM_SETSEL: {
      // WParam is unsigned, so a -1 arrives as a huge value and has to be narrowed to a signed
      // number before the test below can see it.
      auto start = static_cast<Integer>(static_cast<NativeInt>(message.WParam));
      auto end = static_cast<Integer>(message.LParam);
      Integer length = GetTextLen();
      if (start < 0) {
        // A negative start removes the selection and leaves the caret where the selection began.
        SetSelection(GetSelStart(), 0);
        return;
      }
      // A negative end means the end of the text: with 5 characters, (2, -1) selects 3 from
      // position 2. An end before the start is kept and gives a negative length, so (4, 1) selects
      // backwards with the caret at 1.
      if (end < 0 || end > length) end = length;
      start = std::min(start, length);
      SetSelection(start, end - start);
      return;
    }
    case EM_REPLACESEL:
      // A null text is taken as an empty one, which just removes the selection.
      SetSelText(message.LParam ? String(reinterpret_cast<const Char*>(message.LParam)) : String());
      return;
    case EM_SETMARGINS:
      // The flags in WParam say which halves of LParam count; a margin whose flag is missing keeps
      // its value.
      if (message.WParam & EC_LEFTMARGIN) leftMargin_ = LOWORD(static_cast<std::uintptr_t>(message.LParam));
      if (message.WParam & EC_RIGHTMARGIN) rightMargin_ = HIWORD(static_cast<std::uintptr_t>(message.LParam));
      ApplyMargins();
      return;
    case EM_GETMARGINS:
      message.Result = MAKELONG(static_cast<Word>(leftMargin_), static_cast<Word>(rightMargin_));
      return;
    case EM_GETMODIFY:
      message.Result = modified_ ? 1 : 0;
      return;
    case EM_SETMODIFY:
      modified_ = message.WParam != 0;
      return;
    case EM_SETREADONLY:
      SetReadOnly(message.WParam != 0);
      message.Result = 1;
      return;
    case EM_LIMITTEXT:
      SetMaxLength(static_cast<Integer>(message.WParam));
      return;
    case EM_SETPASSWORDCHAR:
      SetPasswordChar(static_cast<Char>(message.WParam));
      return;
    case EM_CANUNDO:
      message.Result = CanUndo() ? 1 : 0;
      return;
    case EM_UNDO:
    case WM_UNDO:
      message.Result = UndoImpl() ? 1 : 0;
      return;
    case EM_EMPTYUNDOBUFFER:
      ClearUndo();
      return;
    case WM_CUT:
      CutToClipboardImpl();
      return;
    case WM_COPY:
      CopyToClipboard();
      return;
    case WM_PASTE:
      PasteFromClipboardImpl();
      return;
    case WM_CLEAR:
      ClearSelectionImpl();
      return;
    default:
      TWinControl::Dispatch(message);
  }
}

void TCustomEdit::SetReadOnly(bool value) {
  // The field is stored even when no window exists; InitQtWidget applies it once the widget is
  // made.
  readOnly_ = value;
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) edit->setReadOnly(value);
  if (auto* plain = PlainOf(w)) plain->setReadOnly(value);
}

// Zero means no limit, and negative values are folded into it. Text already present is not
// shortened; the limit acts on what is typed or pasted later.
void TCustomEdit::SetMaxLength(Integer value) { maxLength_ = value < 0 ? 0 : value; }

void TCustomEdit::SetPasswordChar(Char value) {
  passwordChar_ = value;
  // Any non-zero character turns masking on, but Qt picks the mark it shows. A non-zero character
  // also stops copying and cutting.
  if (auto* edit = LineOf(GetWidget())) edit->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
  // Values outside the enumeration fall back to ecNormal, so CaseConverted only meets known cases.
  if (value < ecNormal || value > ecLowerCase) value = ecNormal;
  if (charCase_ == value) return;
  charCase_ = value;
  String text = GetTextValue();
  String converted = CaseConverted(text);
  if (converted != text) {
    // SetTextValue clears modified_, but a change of the case rule is no reason to forget that the
    // user has edited the text, so the flag is kept and put back.
    bool modified = modified_;
    SetTextValue(converted);
    modified_ = modified;
  }
}

void TCustomEdit::SetAlignment(TAlignment value) {
  alignment_ = value;
  // SyncLineSides does nothing for a memo, and the line after it does nothing for a one-line edit,
  // so one setter serves both.
  SyncLineSides();
  if (auto* memo = PlainOf(GetWidget())) SyncMemoSides(memo, this);
}

void TCustomEdit::SyncWidgetBiDiMode() {
  TWinControl::SyncWidgetBiDiMode();
  SyncLineSides();
}

void TCustomEdit::SyncLineSides() {
  auto* edit = LineOf(GetWidget());
  if (!edit) return;
  // Right to left the line reads from its right edge as the memo does: its alignment and its margins
  // are mirrored, a left-justified text and the left margin standing at the right. The line's own
  // direction follows its text, so the side is given absolutely.
  const bool mirrored = UseRightToLeftAlignment();
  // For example, with margins of 2 left and 5 right and a left-justified text, the mirrored line
  // is aligned to the absolute right and gets 5 as its left margin and 2 as its right.
  TAlignment alignment = alignment_;
  if (mirrored) ChangeBiDiModeAlignment(alignment);
  Qt::Alignment a = alignment == taRightJustify ? Qt::AlignRight
                    : alignment == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
  if (mirrored) a |= Qt::AlignAbsolute;
  edit->setAlignment(a | Qt::AlignVCenter);
  // The bottom gives back what the top takes: the centred line moves down whole, whatever the parity
  // of the room around it.
  edit->setTextMargins(mirrored ? rightMargin_ : leftMargin_, topMargin_,
                       mirrored ? leftMargin_ : rightMargin_, -topMargin_);
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border is part of the window style set in CreateParams, so a window that exists must be
  // made anew. One not yet made simply picks the field up.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetTopMargin(Integer value) {
  if (topMargin_ == value) return;
  topMargin_ = value;
  ApplyMargins();
}

void TCustomEdit::ApplyMargins() {
  SyncLineSides();
  if (auto* plain = PlainOf(GetWidget())) {
    QTextDocument* doc = plain->document();
    // A text document has one margin for all its sides, so the larger of the two is used: 2 and 5
    // give 5.
    doc->setDocumentMargin(std::max(leftMargin_, rightMargin_));
  }
}

Integer TCustomEdit::GetSelStart() const {
  QWidget* w = GetWidget();
  // Without a selection QLineEdit reports its start as -1, so the caret position stands in for it.
  if (auto* edit = LineOf(w))
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  if (auto* plain = PlainOf(w)) return QtToWinPos(plain->toPlainText(), plain->textCursor().selectionStart());
  return 0;
}

void TCustomEdit::SetSelStart(Integer value) { SetSelection(value, 0); }

Integer TCustomEdit::GetSelLength() const {
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) return static_cast<Integer>(edit->selectedText().size());
  if (auto* plain = PlainOf(w)) {
    QTextCursor c = plain->textCursor();
    QString text = plain->toPlainText();
    // Both ends are converted before subtracting, so each selected line break counts as two:
    // "ab\ncd" selected whole gives 6, not 5.
    return QtToWinPos(text, c.selectionEnd()) - QtToWinPos(text, c.selectionStart());
  }
  return 0;
}

void TCustomEdit::SetSelLength(Integer value) { SetSelection(GetSelStart(), value); }

void TCustomEdit::SetSelection(Integer start, Integer length) {
  // A selection lives only in the widget, so the window is made first if it does not exist.
  HandleNeeded();
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) {
    Integer size = static_cast<Integer>(edit->text().size());
    start = std::clamp<Integer>(start, 0, size);
    // A negative length selects backwards from start but not past the beginning. With 5
    // characters, start 3 and length 10 becomes length 2, and start 4 with length -3 covers
    // positions 1 to 4.
    length = std::clamp<Integer>(length, -start, size - start);
    // An empty selection is set as a caret position, which also drops any selection there was.
    if (length == 0)
      edit->setCursorPosition(start);
    else
      edit->setSelection(start, length);
  } else if (auto* plain = PlainOf(w)) {
    QString text = plain->toPlainText();
    QTextCursor c = plain->textCursor();
    int qStart = WinToQtPos(text, std::max<Integer>(0, start));
    int qEnd = WinToQtPos(text, std::max<Integer>(0, start + length));
    // The first call moves anchor and caret together, the second moves only the caret, so a
    // negative length leaves the caret in front of the anchor. WinToQtPos has already held both
    // ends within the text.
    c.setPosition(qStart);
    c.setPosition(qEnd, QTextCursor::KeepAnchor);
    plain->setTextCursor(c);
  }
}

String TCustomEdit::GetSelText() const {
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) return FromQString(edit->selectedText());
  if (auto* plain = PlainOf(w)) return FromQtLines(plain->textCursor().selectedText());
  return String();
}

// Replaces the selection, or inserts at the caret, from code. The case rule applies, but MaxLength
// and ReadOnly are not consulted; those are checked on the typing and pasting path.
void TCustomEdit::SetSelText(const String& value) {
  HandleNeeded();
  QWidget* w = GetWidget();
  String text = CaseConverted(value);
  if (auto* edit = LineOf(w))
    edit->insert(ToQString(text));
  else if (auto* plain = PlainOf(w))
    plain->insertPlainText(ToQtLines(text));
}

void TCustomEdit::SelectAll() {
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) edit->selectAll();
  if (auto* plain = PlainOf(w)) plain->selectAll();
}

void TCustomEdit::Clear() { SetText(String()); }

void TCustomEdit::ClearSelection() { ClearSelectionImpl(); }

void TCustomEdit::CopyToClipboard() {
  // A password is not handed out.
  if (passwordChar_ != 0) return;
  String selected = GetSelText();
  // An empty selection leaves the clipboard's contents alone.
  if (!selected.empty()) Clipboard()->SetAsText(selected);
}

void TCustomEdit::CutToClipboard() { CutToClipboardImpl(); }
void TCustomEdit::PasteFromClipboard() { PasteFromClipboardImpl(); }
void TCustomEdit::Undo() { UndoImpl(); }
bool TCustomEdit::CanUndo() const { return CanUndoImpl(); }
void TCustomEdit::ClearUndo() { ClearUndoImpl(); }

void TCustomEdit::CutToClipboardImpl() {
  // The password test is needed here too: CopyToClipboard would return without copying, and the
  // text would then be deleted with no copy of it anywhere.
  if (passwordChar_ != 0 || GetSelLength() == 0) return;
  CopyToClipboard();
  // In a read-only edit a cut amounts to a copy.
  if (!readOnly_) ClearSelectionImpl();
}

void TCustomEdit::PasteFromClipboardImpl() {
  if (readOnly_ || !Clipboard()->HasFormat(CF_TEXT)) return;
  // Pasting takes the same way as typed text, so the case rule, the cut to one line and the length
  // limit apply to it.
  InsertTyped(Clipboard()->GetAsText());
}

void TCustomEdit::ClearSelectionImpl() {
  // The test for a selection matters: without one, QLineEdit::del would delete the character to
  // the right of the caret.
  if (readOnly_ || GetSelLength() == 0) return;
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) edit->del();
  // textCursor returns a copy, but removing through it edits the document itself, so it need not
  // be set back.
  if (auto* plain = PlainOf(w)) plain->textCursor().removeSelectedText();
}

// Tells whether an undo was carried out, which is also the answer given to EM_UNDO and WM_UNDO.
bool TCustomEdit::UndoImpl() {
  if (readOnly_ || !CanUndoImpl()) return false;
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) edit->undo();
  if (auto* plain = PlainOf(w)) plain->undo();
  return true;
}

bool TCustomEdit::CanUndoImpl() const {
  QWidget* w = GetWidget();
  if (auto* edit = LineOf(w)) return edit->isUndoAvailable();
  if (auto* plain = PlainOf(w)) return plain->document()->isUndoAvailable();
  return false;
}

void TCustomEdit::ClearUndoImpl() {
  QWidget* w = GetWidget();
  if (auto* plain = PlainOf(w)) {
    plain->document()->clearUndoRedoStacks();
    return;
  }
  auto* edit = LineOf(w);
  if (!edit) return;
  // Setting the text is the line edit's only way to forget its history.
  int start = edit->selectionStart();
  // Selection, caret and text are all read before the text is set, as setting it loses the first
  // two.
  int length = static_cast<int>(edit->selectedText().size());
  int cursor = edit->cursorPosition();
  QString text = edit->text();
  settingText_ = true;
  // With the signals blocked the round trip through an empty text is not reported as a change, and
  // modified_ stays as it was.
  edit->blockSignals(true);
  edit->setText(QString());
  edit->setText(text);
  edit->blockSignals(false);
  settingText_ = false;
  // A caret at the selection's start means it was made backwards, and a negative length restores
  // that. Start 2, length 3 and caret 2 become setSelection(5, -3), which puts the caret back at
  // 2.
  if (length > 0)
    edit->setSelection(cursor == start ? start + length : start, cursor == start ? -length : length);
  else
    edit->setCursorPosition(cursor);
}

// ---- The memo's lines ----

class TMemoStrings : public TStrings {
 public:
  // Holds no lines of its own: each access splits the memo's text anew, and each change writes the
  // whole text back. A loop over the lines therefore splits the text once for every index.
  explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}

  String Get(int index) const override {
    std::vector<String> lines = Lines(nullptr);
    // The access below relies on IndexError not returning.
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    return lines[static_cast<size_t>(index)];
  }
  int GetCount() const override { return static_cast<int>(Lines(nullptr).size()); }
  void Put(int index, const String& s) override {
    bool trailing = false;
    // Whether the text ended with a break is remembered and handed to Store; otherwise replacing a
    // line would drop the final break.
    std::vector<String> lines = Lines(&trailing);
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    lines[static_cast<size_t>(index)] = s;
    Store(lines, trailing);
  }
  void Clear() override { memo_->SetText(String()); }
  void Delete(int index) override {
    bool trailing = false;
    std::vector<String> lines = Lines(&trailing);
    if (index < 0 || index >= static_cast<int>(lines.size())) IndexError(index);
    lines.erase(lines.begin() + index);
    // When the last remaining line goes, Store leaves out the final break too, so "a\r\n" becomes
    // an empty text.
    Store(lines, trailing);
  }
  void Insert(int index, const String& s) override {
    bool trailing = false;
    std::vector<String> lines = Lines(&trailing);
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > static_cast<int>(lines.size())) IndexError(index);
    // A line added at the end ends with a line break, as the window's own insertion leaves it.
    if (index == static_cast<int>(lines.size())) trailing = true;
    // Appending "c" to "a\r\nb" gives "a\r\nb\r\nc\r\n". An empty line added to an empty memo is
    // stored as a lone CR LF and so reads back as one line.
    lines.insert(lines.begin() + index, s);
    Store(lines, trailing);
  }
  String GetText() const override { return memo_->GetText(); }
  void SetText(const String& text) override { memo_->SetText(text); }

 private:
  // The lines of the text; a final line break does not start a line of its own.
  std::vector<String> Lines(bool* trailing) const {
    // "a\r\nb\r\n" gives the two lines a and b with trailing set, "\r\n" gives one empty line with
    // trailing set, and an empty text gives no lines at all. Callers that only read pass null for
    // trailing.
    String text = memo_->GetText();
    std::vector<String> lines;
    if (trailing) *trailing = false;
    if (text.empty()) return lines;
    size_t start = 0;
    while (true) {
      size_t end = text.find(u"\r\n", start);
      if (end == String::npos) {
        if (start < text.size())
          lines.push_back(text.substr(start));
        else if (trailing)
          *trailing = true;
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  void Store(const std::vector<String>& lines, bool trailing) {
    String text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += u"\r\n";
      text += lines[i];
    }
    // The final break is written only after at least one line; alone it would read back as an
    // empty line.
    if (trailing && !lines.empty()) text += u"\r\n";
    memo_->SetText(text);
  }

  // Not owned: the memo owns this object through lines_.
  TCustomMemo* memo_;
};

// ---- TCustomMemo ----

void TCustomMemo::Published(TPropBuilder<TCustomMemo>& p) {
  static const TTypeInfo scrollStyleType =
      TTypeInfo::Enum(u"TScrollStyle", {u"ssNone", u"ssHorizontal", u"ssVertical", u"ssBoth"});
  p.Object(u"Lines", &TCustomMemo::GetLines, &TCustomMemo::SetLines);
  p.Enum(u"ScrollBars", &scrollStyleType, &TCustomMemo::GetScrollBars, &TCustomMemo::SetScrollBars)
      .Default(ssNone);
  p.Bool(u"WordWrap", &TCustomMemo::GetWordWrap, &TCustomMemo::SetWordWrap).Default(true);
  p.Bool(u"WantReturns", &TCustomMemo::GetWantReturns, &TCustomMemo::SetWantReturns).Default(true);
  p.Bool(u"WantTabs", &TCustomMemo::GetWantTabs, &TCustomMemo::SetWantTabs).Default(false);
}

TCustomMemo::TCustomMemo(TComponent* owner)
    : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this)) {
  // The base constructor sets the fixed height meant for a single line, which a memo must not
  // have.
  controlStyle_.Exclude(csFixedHeight);
  width_ = 185;
  height_ = 89;
  SetAutoSelect(false);
}

TCustomMemo::~TCustomMemo() = default;

TStrings* TCustomMemo::GetLines() const { return lines_.get(); }

void TCustomMemo::SetLines(TStrings* value) {
  // The contents are copied into the memo's own object; the caller keeps its list, and null is
  // ignored.
  if (value) lines_->Assign(value);
}

QWidget* TCustomMemo::CreateQtWidget(const TCreateParams& params) {
  QWidget* parentWidget = nullptr;
  if (TWinControlHost* h = FindHost(params.WndParent)) parentWidget = h->Widget();
  auto* memo = new QPlainTextEdit(parentWidget);
  // The memo's changes take the same path through TEditBridge as the one-line edit's.
  QObject::connect(memo, &QPlainTextEdit::textChanged, memo,
                   [this] { GuardedCall(this, [this] { TEditBridge::Changed(this); }); });
  return memo;
}

void TCustomMemo::InitQtWidget(QWidget* widget) {
  // The base version is not called, as it would treat the widget as a QLineEdit.
  auto* memo = static_cast<QPlainTextEdit*>(widget);
  settingText_ = true;
  memo->blockSignals(true);
  memo->setPlainText(ToQtLines(text_));
  memo->blockSignals(false);
  settingText_ = false;
  memo->setReadOnly(GetReadOnly());
  memo->setFont(ToQFont(font_.get()));
  memo->setFocusPolicy(Qt::StrongFocus);
  // Tab is left to the widget here; KeyDown and KeyPress drop it when WantTabs is off.
  memo->setTabChangesFocus(false);
  memo->setFrameShape(GetBorderStyle() == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
  SyncMemoSides(memo, this);
  // This also sets the wrapping, since SetScrollBars ends by calling SetWordWrap.
  SetScrollBars(scrollBars_);
}

void TCustomMemo::SyncWidgetBiDiMode() {
  if (auto* memo = PlainOf(GetWidget())) SyncMemoSides(memo, this);
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
  scrollBars_ = value;
  if (auto* memo = PlainOf(GetWidget())) {
    bool horz = value == ssHorizontal || value == ssBoth;
    bool vert = value == ssVertical || value == ssBoth;
    memo->setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  }
  // Wrapping depends on the bars, so it is worked out again whenever they change.
  SetWordWrap(wordWrap_);
}

void TCustomMemo::SetWordWrap(bool value) {
  // The field keeps what was asked for, even while a horizontal bar overrules it. With WordWrap
  // on, ssBoth gives no wrapping, and a change to ssVertical brings it back.
  wordWrap_ = value;
  // A horizontal scroll bar means long lines stay long.
  bool wrap = value && scrollBars_ != ssHorizontal && scrollBars_ != ssBoth;
  if (auto* memo = PlainOf(GetWidget()))
    memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

TPoint TCustomMemo::GetCaretPos() const {
  auto* memo = PlainOf(GetWidget());
  if (!memo) return TPoint(0, 0);
  QTextCursor c = memo->textCursor();
  // X is the column within the paragraph and Y the paragraph's number; rows that come from
  // wrapping are not counted.
  return TPoint(c.positionInBlock(), c.blockNumber());
}

void TCustomMemo::SetCaretPos(TPoint value) {
  HandleNeeded();
  auto* memo = PlainOf(GetWidget());
  QTextBlock block = memo->document()->findBlockByNumber(std::max(0, value.Y));
  // A row past the end falls back to the last line.
  if (!block.isValid()) block = memo->document()->lastBlock();
  QTextCursor c(block);
  // A block's length includes its separator, so the last column is one less: "abc" has length 4
  // and takes X from 0 to 3, and an empty line takes only 0.
  c.setPosition(block.position() + std::clamp(value.X, 0, block.length() - 1));
  memo->setTextCursor(c);
}

void TCustomMemo::Dispatch(TMessage& message) {
  if (message.Msg == WM_GETDLGCODE) {
    message.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    // Asking for all keys keeps Enter in the memo instead of letting it act on the dialog.
    if (wantReturns_) message.Result |= DLGC_WANTALLKEYS;
    if (wantTabs_) message.Result |= DLGC_WANTTAB;
    return;
  }
  TCustomEdit::Dispatch(message);
}

void TCustomMemo::KeyDown(Word& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  // Ctrl+Enter still gets through when WantReturns is off, so a line break can be typed either
  // way.
  if (key == VK_RETURN && !wantReturns_ && !shift.Contains(ssCtrl)) key = 0;
  if (key == VK_TAB && !wantTabs_) key = 0;
}

void TCustomMemo::KeyPress(Char& key) {
  // NOLINTNEXTLINE(bugprone-parent-virtual-call): a memo's own typing rules follow
  TWinControl::KeyPress(key);
  // GetKeyState is negative while a key is held, so this test means that Ctrl is up; it matches
  // the exception for Ctrl+Enter in KeyDown.
  if ((key == u'\r' && !wantReturns_ && GetKeyState(VK_CONTROL) >= 0) || (key == u'\t' && !wantTabs_)) {
    key = 0;
    return;
  }
  if (key < 32 && key != u'\r' && key != u'\t') return;
  if (GetReadOnly()) return;
  if (GetCharCase() == ecUpperCase) key = AnsiUpperChar(key);
  if (GetCharCase() == ecLowerCase) key = AnsiLowerChar(key);
  // A break counts as two characters in the memo's text. With a limit of 10 and 9 characters, a
  // letter still fits, but Enter would make 11 and is dropped.
  Integer added = key == u'\r' ? 2 : 1;
  if (GetMaxLength() > 0 && GetTextLen() - GetSelLength() + added > GetMaxLength()) key = 0;
}
