// Message boxes, input boxes and the common dialogs over Qt's dialogs, each asking the dialog hook first.
#include "platform/controls/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTranslator>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "platform/classes/StringList.h"
#include "platform/controls/BoxesShowing.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/private/InterfaceLocale.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// A static inside a function is built on first use, so static initialisers in other files can
// already rely on it. The same holds for Hook.
std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}

// The hook is read and replaced only while HookMutex is held.
TDialogHook& Hook() {
  static TDialogHook hook;
  return hook;
}

struct ButtonSpec {
  Integer result;
  String caption;
  QMessageBox::ButtonRole role;
};

// ---- The Qt side ----

enum TMessageIcon { miNone, miInformation, miWarning, miError, miQuestion };

struct TMessageBoxButton {
  Integer result;
  String caption;
  QMessageBox::ButtonRole role;
};

struct TMessageBoxSpec {
  String text;
  String details;
  String caption;
  TMessageIcon icon = miNone;
  std::vector<TMessageBoxButton> buttons;
  // Zero means that no button is chosen as the default; escapeResult is compared with the buttons
  // in the same way.
  Integer defaultResult = 0;
  Integer escapeResult = 0;
  Integer closedResult = 0;  // the answer when the box closes without a button (Terminate)
  // The box is moved only when both coordinates are zero or more; otherwise its place is left to
  // Qt.
  Integer x = -1, y = -1;
};

bool ApplicationTerminated() { return Application && Application->GetTerminated(); }

// A dialog asked for before the application was initialised makes the application first.
QWidget* DialogParent() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) Application->Initialize();
  return QApplication::activeWindow();
}

// Shows a dialog modally in the application's nested loop, which also ends when the application is
// told to terminate, so a box left open cannot keep the program alive. Answers whether it was accepted.
bool RunModal(QDialog& dialog) {
  // Once the application is terminating no dialog opens, and the caller gets the same answer as
  // for a refusal.
  if (ApplicationTerminated()) return false;
  dialog.setWindowModality(Qt::ApplicationModal);
  // The modal loop may be waiting for events when the dialog closes. Waking it makes it test its
  // end condition again.
  QObject::connect(&dialog, &QDialog::finished, [] { Application->WakeModalLoops(); });
  dialog.show();
  // The guard becomes null if the dialog is destroyed while the loop runs, so the condition never
  // touches a dead object.
  QPointer<QDialog> guard(&dialog);
  Application->RunModalLoop([guard] { return !guard || !guard->isVisible(); });
  // The loop can also end through termination with the dialog still open, so it is hidden here.
  if (dialog.isVisible()) dialog.hide();
  // A termination during the dialog overrides an acceptance.
  return dialog.result() == QDialog::Accepted && !ApplicationTerminated();
}

// The toolkit's texts the program says in its own words: the message box's button for its details (the
// toolkit's translation offers "Показать подробности..." where the program says "Подробности"), and the
// kind of a folder in the file dialog's list, which the toolkit's translation leaves in English.
class TProgramWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // The base class answers for a loaded translation file, and none is loaded here. Without this
  // override the translator would count as empty.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    static const struct {
      const char* context;
      const char* source;
      const char16_t* text;
    } words[] = {
        {"QMessageBox", "Show Details...", u"Подробности"},
        {"QMessageBox", "Hide Details...", u"Скрыть подробности"},
        {"QAbstractFileIconProvider", "Folder", u"Папка"},
        {"QAbstractFileIconProvider", "Drive", u"Диск"},
    };
    // Context and source text must both match exactly. The null string at the end means no
    // translation here, and Qt goes on to the other installed translators.
    for (const auto& w : words)
      if (qstrcmp(context, w.context) == 0 && qstrcmp(sourceText, w.source) == 0)
        return QString::fromUtf16(w.text);
    return QString();
  }
};

void InstallProgramWords() {
  static bool installed = false;
  if (installed) return;
  // Installed once per process, however many dialogs ask. The application object is the parent and
  // deletes the translator; Qt asks the translator installed last first.
  installed = true;
  QCoreApplication::installTranslator(new TProgramWords(QCoreApplication::instance()));
}

// The file dialog's list writes a file's size, kind and date in the interface's language: the toolkit's
// model writes them in the machine's locale ("2 bytes", "1.46 KiB", "PDF document", "12/15/26 9:41 AM"
// under C).
class TInterfaceFileTexts : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Only the displayed text is replaced. Other roles, such as icons and alignment, come from the
    // toolkit's model unchanged.
    if (!files || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
    // The index belongs to this proxy, while the file system model understands only its own
    // indexes.
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case kSizeColumn:
        // Folders have no size text of their own here and fall through to the toolkit's text.
        if (!files->isDir(source)) return SizeText(files->size(source));
        break;
      case kKindColumn:
        if (!files->isDir(source)) return KindText(files->fileInfo(source));
        break;
      case kModifiedColumn:
        return InterfaceLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kSizeColumn = 1;
  static constexpr int kKindColumn = 2;
  static constexpr int kModifiedColumn = 3;

  // "1 байт", "2 байта", "5 байт", then "1,5 КБ", "2,9 МБ".
  static QString SizeText(qint64 bytes) {
    if (bytes < 1024) {
      // The Russian plural goes by the last digits: 2, 22 and 104 take the form for a few, while
      // 1, 5, 11 and 21 take the other. The test of the last two digits keeps 12, 13 and 14 out of
      // the few.
      const qint64 last = bytes % 10, lastTwo = bytes % 100;
      const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
      return QString::number(bytes) + (few ? QStringLiteral(" байта") : QStringLiteral(" байт"));
    }
    static const char16_t* units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
    // The first division is already done here, so unit 0 is the kilobyte: 1536 bytes give 1.5 in
    // the first unit.
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // The bound stops at the last unit, so anything larger is written as a big number of terabytes
    // instead of running past the table.
    while (value >= 1024 && unit + 1 < std::size(units)) {
      value /= 1024;
      ++unit;
    }
    return InterfaceLocale().toString(value, 'f', 1) + QChar(u' ') + QString::fromUtf16(units[unit]);
  }

  // The kind as the toolkit names it (the file's type's description), read in the interface's language:
  // the description's language is taken from the toolkit's default locale.
  static QString KindText(const QFileInfo& file) {
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back.
    const QLocale before;
    // The default locale is process-wide, so the change lasts only for this call. The texts are
    // read in the return expression, before the scope guard restores the old locale.
    QLocale::setDefault(InterfaceLocale());
    auto restore = MakeScopeExit([&before] { QLocale::setDefault(before); });
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    // A type without a description shows its MIME name, so the column is not left blank.
    return type.comment().isEmpty() ? type.name() : type.comment();
  }
};

Integer RunMessageBox(const TMessageBoxSpec& spec) {
  // No box is built while the application is terminating; the caller gets the answer of a box
  // closed without a button.
  if (ApplicationTerminated()) return spec.closedResult;
  // The table is indexed by TMessageIcon, so its entries must stay in the order of that
  // enumeration.
  static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                            QMessageBox::Warning, QMessageBox::Critical,
                                            QMessageBox::Question};
  QMessageBox box(icons[spec.icon], ToQString(spec.caption), ToQString(spec.text), QMessageBox::NoButton,
                  DialogParent());
  // Maps each button Qt made to the result its caller expects, because several buttons of a box
  // can share one Qt role.
  std::vector<std::pair<QAbstractButton*, Integer>> results;
  for (const TMessageBoxButton& b : spec.buttons) {
    QPushButton* button = box.addButton(ToQString(b.caption), b.role);
    results.emplace_back(button, b.result);
    // A default or escape result that belongs to no button, such as 0, leaves the box without that
    // explicit setting.
    if (b.result == spec.defaultResult) box.setDefaultButton(button);
    if (b.result == spec.escapeResult) box.setEscapeButton(button);
  }
  if (!spec.details.empty()) {
    InstallProgramWords();
    box.setDetailedText(ToQString(spec.details));
  }
  if (spec.x >= 0 && spec.y >= 0) box.move(spec.x, spec.y);
  RunModal(box);
  QAbstractButton* clicked = box.clickedButton();
  // Tested again after the loop: when the application terminates meanwhile, the closed result
  // counts even if a button was clicked.
  if (ApplicationTerminated()) return spec.closedResult;
  // The clicked button is null when the box closed without one, and then nothing matches and
  // closedResult is the answer.
  for (const auto& [button, result] : results)
    if (button == clicked) return result;
  return spec.closedResult;
}

std::optional<String> RunInputDialog(const String& caption, const String& prompt, const String& value) {
  QInputDialog dialog(DialogParent());
  dialog.setWindowTitle(ToQString(caption));
  dialog.setLabelText(ToQString(prompt));
  dialog.setTextValue(ToQString(value));
  dialog.setOkButtonText(QStringLiteral("ОК"));
  dialog.setCancelButtonText(QStringLiteral("Отмена"));
  // An empty optional means the dialog was refused, which differs from an accepted empty text.
  if (!RunModal(dialog)) return std::nullopt;
  return FromQString(dialog.textValue());
}

struct TFileDialogSpec {
  bool save = false;
  String caption;
  String fileName;
  String filter;
  // Counted from 1, as in the dialog's FilterIndex property. In the result, 0 stands for no known
  // filter.
  Integer filterIndex = 1;
  String initialDir;
  String defaultExt;
  TOpenOptions options;
};

struct TFileDialogResult {
  bool accepted = false;
  std::vector<String> files;
  Integer filterIndex = 0;
};

// "Text files|*.txt;*.text|All|*.*" into Qt's "Text files (*.txt *.text)" entries.
QStringList QtNameFilters(const String& filter) {
  QStringList parts = ToQString(filter).split(QChar(u'|'));
  QStringList out;
  // Descriptions and patterns alternate. The bound asks for a full pair, so a last description
  // without patterns is dropped, and an empty filter, which splits into one empty part, gives no
  // entries.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1].split(QChar(u';'), Qt::SkipEmptyParts).join(QChar(u' '));
    QString description = parts[i].trimmed();
    QString tail = QStringLiteral("(") + patterns + QStringLiteral(")");
    // A description that already ends with its patterns is not given them twice: "Text
    // (*.txt)|*.txt" stays "Text (*.txt)", while "Text|*.txt" becomes the same by adding them.
    out << (description.endsWith(tail) ? description : description + QChar(u' ') + tail);
  }
  return out;
}

TFileDialogResult RunFileDialog(const TFileDialogSpec& spec) {
  InstallProgramWords();
  QFileDialog dialog(DialogParent(), ToQString(spec.caption));
  // Qt's own dialog is used instead of the platform's, since the proxy model and the program's
  // words act on Qt's widgets. It is chosen before the proxy model is set.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new TInterfaceFileTexts(&dialog));
  dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (spec.save)
    dialog.setFileMode(QFileDialog::AnyFile);
  else if (spec.options.Contains(ofAllowMultiSelect))
    dialog.setFileMode(QFileDialog::ExistingFiles);
  else if (spec.options.Contains(ofFileMustExist))
    dialog.setFileMode(QFileDialog::ExistingFile);
  else
    dialog.setFileMode(QFileDialog::AnyFile);
  // Qt asks before overwriting by default, so the question is switched off unless the options want
  // it.
  if (!spec.options.Contains(ofOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters = QtNameFilters(spec.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // An index outside the list falls back to the first filter: with two filters, 0 and 5 both
    // select filter 1.
    Integer index = spec.filterIndex >= 1 && spec.filterIndex <= filters.size() ? spec.filterIndex : 1;
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!spec.defaultExt.empty()) dialog.setDefaultSuffix(ToQString(spec.defaultExt));
  if (!spec.initialDir.empty()) dialog.setDirectory(ToQString(spec.initialDir));
  if (!spec.fileName.empty()) dialog.selectFile(ToQString(spec.fileName));
  TFileDialogResult result;
  if (!RunModal(dialog)) return result;
  for (const QString& f : dialog.selectedFiles()) result.files.push_back(FromQString(f));
  // Turned back to counting from 1. A filter that is not in the list gives -1 + 1 = 0, which
  // Accept takes as no change.
  result.filterIndex = static_cast<Integer>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  result.accepted = !result.files.empty();
  return result;
}

bool RunFontDialog(TFont* font, TFontDialogOptions options, const String& caption) {
  QWidget* parent = DialogParent();
  QFont initial(ToQString(font->GetName()));
  // A font whose size is not positive keeps Qt's default size, since Qt accepts only positive
  // point sizes.
  if (font->GetSize() > 0) initial.setPointSize(font->GetSize());
  TFontStyles style = font->GetStyle();
  initial.setBold(style.Contains(fsBold));
  initial.setItalic(style.Contains(fsItalic));
  initial.setUnderline(style.Contains(fsUnderline));
  initial.setStrikeOut(style.Contains(fsStrikeOut));
  QFontDialog dialog(initial, parent);
  dialog.setWindowTitle(ToQString(caption));
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (options.Contains(fdFixedPitchOnly)) dialog.setOption(QFontDialog::MonospacedFonts);
  if (options.Contains(fdScalableOnly)) dialog.setOption(QFontDialog::ScalableFonts);
  // The font object is changed only after this line, so a cancelled dialog leaves it as it was.
  if (!RunModal(dialog)) return false;
  QFont chosen = dialog.selectedFont();
  font->SetName(FromQString(chosen.family()));
  // Qt reports -1 for a font measured in pixels. The old size is kept then. The font's colour is
  // not touched, as this dialog offers none.
  if (chosen.pointSize() > 0) font->SetSize(chosen.pointSize());
  TFontStyles styles;
  if (chosen.bold()) styles.Include(fsBold);
  if (chosen.italic()) styles.Include(fsItalic);
  if (chosen.underline()) styles.Include(fsUnderline);
  if (chosen.strikeOut()) styles.Include(fsStrikeOut);
  font->SetStyle(styles);
  return true;
}

std::optional<TColor> RunColorDialog(TColor color, const String& caption) {
  // The colour is resolved to red, green and blue first, because Qt needs the channel values.
  TColorRef rgb = ColorToRGB(color);
  QColorDialog dialog(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)), DialogParent());
  dialog.setWindowTitle(ToQString(caption));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (!RunModal(dialog)) return std::nullopt;
  QColor chosen = dialog.selectedColor();
  // The answer is always a plain RGB colour.
  return static_cast<TColor>(RGB(static_cast<Byte>(chosen.red()), static_cast<Byte>(chosen.green()),
                                 static_cast<Byte>(chosen.blue())));
}

// ---- Message-box buttons ----

const ButtonSpec& IdButton(Integer id) {
  // The table is indexed by the button id itself: IDOK is 1 and IDHELP is 9, with no gaps. A new
  // row must keep each id at its own position.
  static const ButtonSpec specs[] = {
      {0, u"", QMessageBox::InvalidRole},
      {IDOK, u"ОК", QMessageBox::AcceptRole},
      {IDCANCEL, u"Отмена", QMessageBox::RejectRole},
      {IDABORT, u"Прервать", QMessageBox::RejectRole},
      {IDRETRY, u"Повтор", QMessageBox::AcceptRole},
      {IDIGNORE, u"Пропустить", QMessageBox::AcceptRole},
      {IDYES, u"Да", QMessageBox::YesRole},
      {IDNO, u"Нет", QMessageBox::NoRole},
      {IDCLOSE, u"Закрыть", QMessageBox::RejectRole},
      {IDHELP, u"Справка", QMessageBox::HelpRole},
  };
  // An id outside the table gives the empty first entry, so the caller always gets a valid
  // reference.
  return specs[id >= 0 && id <= IDHELP ? id : 0];
}

std::vector<Integer> MessageBoxButtons(Integer flags) {
  // Only the type bits of the flags choose the buttons; icon and default button bits are masked
  // out. The order here is the one that the default button index in ShowMessageBox counts in.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

TMessageIcon MessageBoxIcon(Integer flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
      return miError;
    case MB_ICONQUESTION:
      return miQuestion;
    case MB_ICONEXCLAMATION:
      return miWarning;
    case MB_ICONASTERISK:
      return miInformation;
    default:
      return miNone;
  }
}

// The answer a box gives when it is closed without a button: the one that does the least.
Integer CautiousResult(const std::vector<Integer>& buttons, std::initializer_list<Integer> preference) {
  // The order of preference decides, not the order of the buttons: Yes, No, Cancel with a
  // preference of Cancel, then No gives Cancel. With no match the first button is taken, and 0 if
  // there are no buttons.
  for (Integer wanted : preference)
    for (Integer b : buttons)
      if (b == wanted) return b;
  return buttons.empty() ? 0 : buttons.front();
}

// ---- MessageDlg buttons ----

const TMsgDlgBtn kAllDlgButtons[] = {mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                     mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};

QMessageBox::ButtonRole DlgButtonRole(TMsgDlgBtn b) {
  switch (b) {
    case mbYes:
    case mbYesToAll:
    case mbAll:
      return QMessageBox::YesRole;
    case mbNo:
    case mbNoToAll:
      return QMessageBox::NoRole;
    case mbCancel:
    case mbAbort:
    case mbClose:
      return QMessageBox::RejectRole;
    case mbHelp:
      return QMessageBox::HelpRole;
    // OK, Retry and Ignore come here.
    default:
      return QMessageBox::AcceptRole;
  }
}

TMessageIcon DlgTypeIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return miWarning;
    case mtError:
      return miError;
    case mtInformation:
      return miInformation;
    case mtConfirmation:
      return miQuestion;
    default:
      return miNone;
  }
}

// The class library's choice: OK, else Yes, else Retry is the Enter button.
TMsgDlgBtn DefaultDlgButton(TMsgDlgButtons buttons) {
  if (buttons.Contains(mbOK)) return mbOK;
  if (buttons.Contains(mbYes)) return mbYes;
  // This may name a button the box does not have. MessageDlgRequest checks for it and then sets no
  // default.
  return mbRetry;
}

// A hook may answer only with a button the box really offers. Anything else raises, so a wrong
// answer shows up at once instead of sending the caller down a path no user could choose.
void CheckAnswer(const TDialogRequest& request, Integer result) {
  for (Integer b : request.Buttons)
    if (b == result) return;
  throw EInvalidOperation(u"The dialog hook answered " + IntToStr(result) +
                          u", which is not a button of the box \"" + request.Caption + u"\"");
}

// Usable before the application object exists; the title is then empty.
String ApplicationTitle() { return Application ? Application->GetTitle() : String(); }

}  // namespace

// Application->MessageBox shows its box through the machinery above.
static const bool kMessageBoxInstalled = [] {
  // The initialiser of the constant does the registration during static initialisation; the value
  // true itself carries nothing.
  SetMessageBoxHandler([](const String& text, const String& caption, Integer flags) {
    return ShowMessageBox(text, caption, flags);
  });
  return true;
}();

// ---- The hook ----

TDialogHook SetDialogHook(TDialogHook hook) {
  std::lock_guard lock(HookMutex());
  // The old hook goes back to the caller, who can put it in place again later. TDialogRecorder
  // relies on this.
  TDialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

bool DialogHookInstalled() {
  std::lock_guard lock(HookMutex());
  return static_cast<bool>(Hook());
}

std::optional<TDialogAnswer> AskDialogHook(const TDialogRequest& request) {
  // The hook is copied under the lock and called after it is released. A hook may show another
  // dialog or replace itself, and both lock the same mutex, which cannot be taken twice by one
  // thread.
  TDialogHook hook;
  {
    std::lock_guard lock(HookMutex());
    hook = Hook();
  }
  // No hook means no answer, and the caller then shows the real dialog.
  if (!hook) return std::nullopt;
  return hook(request);
}

TDialogRecorder::TDialogRecorder(TDialogAnswer fallback) : fallback_(std::move(fallback)) {
  // The hook holds a pointer to this recorder, so the recorder must stay alive and in place while
  // it is installed. The destructor puts the previous hook back; nested recorders must therefore
  // go in reverse order of their making.
  previous_ = SetDialogHook([this](const TDialogRequest& request) {
    // Recorded before an answer is looked for, so the request is kept even when the answering
    // function raises.
    requests_.push_back(request);
    // Queued answers are used up in order, one for each dialog. When none is left, every further
    // dialog gets the fallback.
    if (answers_.empty()) return fallback_;
    // Taken off the queue before it is called, so a dialog shown from inside the answer gets the
    // next one.
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer(request);
  });
}

TDialogRecorder::~TDialogRecorder() { SetDialogHook(std::move(previous_)); }

TDialogRecorder& TDialogRecorder::Answer(TDialogAnswer answer) {
  // A fixed answer is wrapped in a function that ignores the request, so both kinds share one
  // queue.
  answers_.push_back([answer](const TDialogRequest&) { return answer; });
  return *this;
}

TDialogRecorder& TDialogRecorder::Answer(std::function<TDialogAnswer(const TDialogRequest&)> answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

const TDialogRequest& TDialogRecorder::Last() const {
  // The reference returned points into the list of requests, so a later dialog may make it
  // invalid.
  if (requests_.empty()) throw EListError(u"No dialog was shown");
  return requests_.back();
}

// ---- Message boxes ----

Integer MsgDlgButtonResult(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return mrYes;
    case mbNo:
      return mrNo;
    case mbOK:
      return mrOk;
    case mbCancel:
      return mrCancel;
    case mbAbort:
      return mrAbort;
    case mbRetry:
      return mrRetry;
    case mbIgnore:
      return mrIgnore;
    case mbAll:
      return mrAll;
    case mbNoToAll:
      return mrNoToAll;
    case mbYesToAll:
      return mrYesToAll;
    case mbHelp:
      return mrHelp;
    case mbClose:
      return mrClose;
  }
  return mrNone;
}

String MsgDlgButtonCaption(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return u"Да";
    case mbNo:
      return u"Нет";
    case mbOK:
      return u"ОК";
    case mbCancel:
      return u"Отмена";
    case mbAbort:
      return u"Прервать";
    case mbRetry:
      return u"Повтор";
    case mbIgnore:
      return u"Пропустить";
    case mbAll:
      return u"Все";
    case mbNoToAll:
      return u"Нет для всех";
    case mbYesToAll:
      return u"Да для всех";
    case mbHelp:
      return u"Справка";
    case mbClose:
      return u"Закрыть";
  }
  return String();
}

String MsgDlgTypeCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return u"Предупреждение";
    case mtError:
      return u"Ошибка";
    case mtInformation:
      return u"Информация";
    case mtConfirmation:
      return u"Подтверждение";
    case mtCustom:
      // A custom box has no caption of its own and takes the application's title below.
      break;
  }
  return ApplicationTitle();
}

namespace {
// A count, not a flag, because a box can open while another is still showing. Only when the last
// one ends does MessageBoxShowing answer false.
int gBoxesShowing = 0;

struct TBoxShowing {
  TBoxShowing() { ++gBoxesShowing; }
  ~TBoxShowing() { --gBoxesShowing; }
  TBoxShowing(const TBoxShowing&) = delete;
  TBoxShowing& operator=(const TBoxShowing&) = delete;
};
}  // namespace

bool MessageBoxShowing() { return gBoxesShowing > 0; }

Integer ShowMessageBox(const String& text, const String& caption, Integer flags, const String& details) {
  // Counts from here to every way out, exceptions included, and covers boxes answered by the hook
  // too.
  const TBoxShowing showing;
  TDialogRequest request;
  request.Kind = dkMessageBox;
  request.Text = text;
  request.Details = details;
  // An empty caption becomes the word for an error.
  request.Caption = caption.empty() ? String(u"Ошибка") : caption;
  request.Flags = flags;
  request.Buttons = MessageBoxButtons(flags);
  for (Integer b : request.Buttons) request.ButtonCaptions.push_back(IdButton(b).caption);
  // The default button is coded in the flags counting from 0: MB_DEFBUTTON2 is 0x100, which gives
  // index 1. An index past the box's buttons, such as the third of two, falls back to the first.
  size_t defaultIndex = static_cast<size_t>((flags & MB_DEFMASK) >> 8);
  request.DefaultButton = request.Buttons[defaultIndex < request.Buttons.size() ? defaultIndex : 0];

  // With a hook installed nothing is shown. The request already holds the buttons and captions a
  // user would see.
  if (auto answer = AskDialogHook(request)) {
    CheckAnswer(request, answer->Result);
    return answer->Result;
  }

  // One of these is in every button set that MessageBoxButtons gives: Yes/No answers No,
  // Abort/Retry/Ignore answers Abort, and Retry/Cancel answers Cancel.
  Integer cautious = CautiousResult(request.Buttons, {IDCANCEL, IDNO, IDABORT, IDOK});
  TMessageBoxSpec spec;
  spec.text = request.Text;
  spec.details = request.Details;
  spec.caption = request.Caption;
  spec.icon = MessageBoxIcon(flags);
  for (Integer b : request.Buttons) spec.buttons.push_back({b, IdButton(b).caption, IdButton(b).role});
  spec.defaultResult = request.DefaultButton;
  // Esc answers Cancel where the box has it; a Yes/No box cannot be escaped, as on the system.
  spec.escapeResult = CautiousResult(request.Buttons, {IDCANCEL}) == IDCANCEL ? IDCANCEL
                      : (flags & MB_TYPEMASK) == MB_OK                        ? IDOK
                                                                              : 0;
  spec.closedResult = cautious;
  return RunMessageBox(spec);
}

namespace {

TDialogRequest MessageDlgRequest(const String& msg, TMsgDlgType type, TMsgDlgButtons buttons, Integer helpCtx,
                                 TMsgDlgBtn defaultButton) {
  TDialogRequest request;
  request.Kind = dkMessageDlg;
  request.Text = msg;
  request.Caption = MsgDlgTypeCaption(type);
  request.DlgType = type;
  // For this kind Flags holds the set of buttons, while for dkMessageBox it holds the MB_ flags
  // and for the file, font and colour dialogs their options. A hook has to look at Kind first.
  request.Flags = static_cast<Int64>(buttons.Bits());
  request.HelpContext = helpCtx;
  // A set has no order, so the buttons follow the order of kAllDlgButtons. Buttons and
  // ButtonCaptions are filled together and share their indexes.
  for (TMsgDlgBtn b : kAllDlgButtons) {
    if (!buttons.Contains(b)) continue;
    request.Buttons.push_back(MsgDlgButtonResult(b));
    request.ButtonCaptions.push_back(MsgDlgButtonCaption(b));
  }
  // A default that is not among the buttons becomes 0, so no button is marked as the default.
  request.DefaultButton = buttons.Contains(defaultButton) ? MsgDlgButtonResult(defaultButton) : 0;
  return request;
}

Integer RunMessageDlg(TDialogRequest request, TMsgDlgButtons buttons) {
  const TBoxShowing showing;
  if (auto answer = AskDialogHook(request)) {
    CheckAnswer(request, answer->Result);
    return answer->Result;
  }
  TMessageBoxSpec spec;
  spec.text = request.Text;
  spec.caption = request.Caption;
  spec.icon = DlgTypeIcon(request.DlgType);
  // The same table and the same test as in MessageDlgRequest, so the box shows the buttons the
  // hook would have been offered.
  for (TMsgDlgBtn b : kAllDlgButtons)
    if (buttons.Contains(b))
      spec.buttons.push_back({MsgDlgButtonResult(b), MsgDlgButtonCaption(b), DlgButtonRole(b)});
  spec.defaultResult = request.DefaultButton;
  // Esc: Cancel, else No, else OK, as the class library's message form has it.
  spec.escapeResult = buttons.Contains(mbCancel) ? mrCancel
                      : buttons.Contains(mbNo)   ? mrNo
                      : buttons.Contains(mbOK)   ? mrOk
                                                 : 0;
  // Used when the box goes without a button, for instance on termination. Refusing answers come
  // before OK, and a box with none of these answers its first button.
  spec.closedResult = CautiousResult(request.Buttons, {mrCancel, mrNo, mrNoToAll, mrAbort, mrClose, mrOk});
  // MessageDlgPos puts its position in the request; RunMessageBox decides whether it is used.
  spec.x = request.X;
  spec.y = request.Y;
  return RunMessageBox(spec);
}

}  // namespace

// ---- The message form ----

namespace {

// The form CreateMessageDialog makes: shown modally it asks the hook first, like MessageDlg.
class TMessageForm : public TForm {
  KIV_CLASS(TMessageForm, TForm)
 public:
  TMessageForm(TComponent* owner, TDialogRequest request) : TForm(owner, 0), request_(std::move(request)) {}

  TModalResult ShowModal() override {
    if (auto answer = AskDialogHook(request_)) {
      CheckAnswer(request_, answer->Result);
      // Set on the form as well, so code that reads the form's ModalResult finds the same answer
      // as the caller of ShowModal.
      SetModalResult(answer->Result);
      return answer->Result;
    }
    return TForm::ShowModal();
  }

 private:
  // A copy made when the form was created. Changes made to the form afterwards, such as a new
  // caption, do not reach the hook.
  TDialogRequest request_;
};

constexpr Integer kButtonWidth = 75;
constexpr Integer kButtonHeight = 25;
constexpr Integer kButtonSpacing = 8;
constexpr Integer kMargin = 16;

}  // namespace

TForm* CreateMessageDialog(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons) {
  return CreateMessageDialog(msg, dlgType, buttons, DefaultDlgButton(buttons));
}

TForm* CreateMessageDialog(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                           TMsgDlgBtn defaultButton) {
  TDialogRequest request = MessageDlgRequest(msg, dlgType, buttons, 0, defaultButton);
  // The pointer frees the form if anything below raises. On success the caller gets it, and
  // Application is its owner as a component.
  auto form = std::make_unique<TMessageForm>(Application, request);
  form->SetCaption(request.Caption);
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);

  auto* text = new TLabel(form.get());
  text->SetName(u"Message");
  text->SetParent(form.get());
  // An ampersand in the message is shown as it stands instead of underlining the next letter.
  text->SetShowAccelChar(false);
  text->SetAutoSize(true);
  text->SetCaption(msg);
  text->SetLeft(kMargin);
  text->SetTop(kMargin);

  Integer count = static_cast<Integer>(request.Buttons.size());
  // The gaps are one fewer than the buttons, and max keeps an empty set from giving a negative
  // gap. Two buttons take 2 * 75 + 8 = 158.
  Integer buttonsWidth = count * kButtonWidth + std::max(count - 1, 0) * kButtonSpacing;
  // The wider of text and button row decides, plus a margin on both sides. A text narrower than
  // 158 over two buttons gives 158 + 32 = 190. The label's size is read only after its caption and
  // AutoSize are set, as it depends on both.
  Integer clientWidth = std::max(text->GetWidth(), buttonsWidth) + 2 * kMargin;
  Integer buttonTop = text->GetTop() + text->GetHeight() + kMargin;
  form->SetClientWidth(clientWidth);
  form->SetClientHeight(buttonTop + kButtonHeight + kMargin);

  // Centres the row: in a width of 190 two buttons start at (190 - 158) / 2 = 16, and the second
  // at 16 + 75 + 8 = 99.
  Integer left = (clientWidth - buttonsWidth) / 2;
  // Esc presses Cancel, else No, else OK. If none of them is in the box, no button compares equal
  // and none gets the Cancel mark.
  Integer cancelResult = buttons.Contains(mbCancel) ? mrCancel : buttons.Contains(mbNo) ? mrNo : mrOk;
  for (size_t i = 0; i < request.Buttons.size(); ++i) {
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetCaption(request.ButtonCaptions[i]);
    button->SetModalResult(request.Buttons[i]);
    button->SetBounds(left, buttonTop, kButtonWidth, kButtonHeight);
    // A DefaultButton of 0 matches no button, so the form then has no Enter button.
    button->SetDefault(request.Buttons[i] == request.DefaultButton);
    button->SetCancel(request.Buttons[i] == cancelResult);
    left += kButtonWidth + kButtonSpacing;
  }
  return form.release();
}

// The custom type gives the box the application's title and no icon.
void ShowMessage(const String& msg) { MessageDlg(msg, mtCustom, TMsgDlgButtons{mbOK}, 0); }

void ShowMessageFmt(const String& format, std::initializer_list<TVarRec> args) {
  ShowMessage(Format(format, args));
}

Integer MessageDlg(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, Integer helpCtx) {
  return MessageDlg(msg, dlgType, buttons, helpCtx, DefaultDlgButton(buttons));
}

Integer MessageDlg(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, Integer helpCtx,
                   TMsgDlgBtn defaultButton) {
  return RunMessageDlg(MessageDlgRequest(msg, dlgType, buttons, helpCtx, defaultButton), buttons);
}

Integer MessageDlgPos(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, Integer helpCtx,
                      Integer x, Integer y) {
  // The request is built as in MessageDlg and only then given its position, so hook and box both
  // see it.
  TDialogRequest request = MessageDlgRequest(msg, dlgType, buttons, helpCtx, DefaultDlgButton(buttons));
  request.X = x;
  request.Y = y;
  return RunMessageDlg(request, buttons);
}

bool MessageBeep(Cardinal) {
  // The sound asked for is ignored; the system's plain beep is the only one.
  QApplication::beep();
  return true;
}

// ---- Input boxes ----

bool InputQuery(const String& caption, const String& prompt, String& value) {
  TDialogRequest request;
  request.Kind = dkInputQuery;
  request.Caption = caption;
  request.Text = prompt;
  request.Value = value;
  request.Buttons = {mrOk, mrCancel};
  request.ButtonCaptions = {MsgDlgButtonCaption(mbOK), MsgDlgButtonCaption(mbCancel)};
  request.DefaultButton = mrOk;
  if (auto answer = AskDialogHook(request)) {
    // From the hook 0 and mrCancel both mean refusal; any other result accepts the text. The
    // caller's value is left untouched on refusal.
    if (answer->Result == 0 || answer->Result == mrCancel) return false;
    value = answer->Value;
    return true;
  }
  std::optional<String> typed = RunInputDialog(caption, prompt, value);
  if (!typed) return false;
  value = *typed;
  return true;
}

String InputBox(const String& caption, const String& prompt, const String& defaultValue) {
  String value = defaultValue;
  // A cancelled box cannot be told from an accepted default here; InputQuery can tell them apart.
  return InputQuery(caption, prompt, value) ? value : defaultValue;
}

// ---- Common dialogs ----

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

void TCommonDialog::Published(TPropBuilder<TCommonDialog>& p) {
  p.Bool(u"Ctl3D", &TCommonDialog::GetCtl3D, &TCommonDialog::SetCtl3D).Default(1);
  p.Int(u"HelpContext", &TCommonDialog::GetHelpContext, &TCommonDialog::SetHelpContext).Default(0);
  p.Event(u"OnShow", &TCommonDialog::OnShow);
  p.Event(u"OnClose", &TCommonDialog::OnClose);
}

void TCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

const TTypeInfo* TypeInfoOpenOptions() {
  // Both descriptions are static because the set keeps a pointer to its element type, which must
  // live as long as the set. The font and colour options below are built the same way.
  static const TTypeInfo element = TTypeInfo::Enum(
      u"TOpenOption",
      {u"ofReadOnly",         u"ofOverwritePrompt",    u"ofHideReadOnly",        u"ofNoChangeDir",
       u"ofShowHelp",         u"ofNoValidate",         u"ofAllowMultiSelect",    u"ofExtensionDifferent",
       u"ofPathMustExist",    u"ofFileMustExist",      u"ofCreatePrompt",        u"ofShareAware",
       u"ofNoReadOnlyReturn", u"ofNoTestFileCreate",   u"ofNoNetworkButton",     u"ofNoLongNames",
       u"ofOldStyleDialog",   u"ofNoDereferenceLinks", u"ofEnableIncludeNotify", u"ofEnableSizing",
       u"ofDontAddToRecent",  u"ofForceShowHidden"});
  static const TTypeInfo set = TTypeInfo::Set(u"TOpenOptions", &element);
  return &set;
}

namespace {

const TTypeInfo* TypeInfoFontDialogOptions() {
  static const TTypeInfo element = TTypeInfo::Enum(
      u"TFontDialogOption",
      {u"fdAnsiOnly", u"fdTrueTypeOnly", u"fdEffects", u"fdFixedPitchOnly", u"fdForceFontExist",
       u"fdNoFaceSel", u"fdNoOEMFonts", u"fdNoSimulations", u"fdNoSizeSel", u"fdNoStyleSel",
       u"fdNoVectorFonts", u"fdShowHelp", u"fdWysiwyg", u"fdLimitSize", u"fdScalableOnly", u"fdApplyButton"});
  static const TTypeInfo set = TTypeInfo::Set(u"TFontDialogOptions", &element);
  return &set;
}

const TTypeInfo* TypeInfoColorDialogOptions() {
  static const TTypeInfo element =
      TTypeInfo::Enum(u"TColorDialogOption",
                      {u"cdFullOpen", u"cdPreventFullOpen", u"cdShowHelp", u"cdSolidColor", u"cdAnyColor"});
  static const TTypeInfo set = TTypeInfo::Set(u"TColorDialogOptions", &element);
  return &set;
}

bool HasExtension(const String& fileName) {
  std::filesystem::path p(StringToUtf8(fileName));
  // A leading dot starts no extension, so ".profile" has none, while "notes.txt" has one. A lone
  // dot at the end does not count either.
  return p.has_extension() && p.extension() != ".";
}

bool FileExistsUtf(const String& fileName) {
  std::error_code ec;
  // The error code overload does not throw, so a path that cannot be read counts as missing. A
  // folder is not a regular file and gives false as well.
  return std::filesystem::is_regular_file(std::filesystem::path(StringToUtf8(fileName)), ec);
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::Published(TPropBuilder<TOpenDialog>& p) {
  p.Str(u"DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt);
  p.Str(u"FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName);
  p.Str(u"Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter);
  p.Int(u"FilterIndex", &TOpenDialog::GetFilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
  p.Str(u"InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir);
  p.Set(u"Options", TypeInfoOpenOptions(), &TOpenDialog::GetOptions, &TOpenDialog::SetOptions)
      .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
  p.Str(u"Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle);
  p.Event(u"OnSelectionChange", &TOpenDialog::OnSelectionChange);
  p.Event(u"OnFolderChange", &TOpenDialog::OnFolderChange);
  p.Event(u"OnTypeChange", &TOpenDialog::OnTypeChange);
}

String TOpenDialog::DefaultTitle() const { return u"Открыть"; }

bool TOpenDialog::Execute() {
  TDialogRequest request;
  request.Kind = Kind();
  request.Caption = title_.empty() ? DefaultTitle() : title_;
  request.Flags = static_cast<Int64>(options_.Bits());
  request.Value = fileName_;
  request.Filter = filter_;
  request.FilterIndex = filterIndex_;
  request.InitialDir = initialDir_;
  request.DefaultExt = defaultExt_;
  // The request is filled before OnShow runs. What the handler changes in the dialog's properties
  // no longer reaches the hook, while the real dialog reads the fields afterwards.
  DoShow();
  bool accepted;
  // DoClose runs the user's OnClose, which may raise.
  TryFinally(
      [&] {
        if (auto answer = AskDialogHook(request)) {
          accepted = ExecuteWithHook(*answer, request.Caption);
        } else {
          TFileDialogSpec spec;
          spec.save = Kind() == dkSaveFile;
          spec.caption = request.Caption;
          spec.fileName = fileName_;
          spec.filter = filter_;
          spec.filterIndex = filterIndex_;
          spec.initialDir = initialDir_;
          spec.defaultExt = defaultExt_;
          spec.options = options_;
          TFileDialogResult result = RunFileDialog(spec);
          // Accept runs only after an accepted dialog, so a cancelled one leaves the file name,
          // list and filter index as they were.
          accepted = result.accepted && Accept(result.files, result.filterIndex);
        }
      },
      [&] { DoClose(); });
  return accepted;
}

bool TOpenDialog::ExecuteWithHook(const TDialogAnswer& answer, const String& caption) {
  if (answer.Result == 0) return false;
  // A hook can answer with a list of files or just a single Value; a filled list wins.
  std::vector<String> chosen = answer.Files.empty() ? std::vector<String>{answer.Value} : answer.Files;
  // Without multiple selection only the first file counts, as a user could choose no more than
  // one.
  if (!options_.Contains(ofAllowMultiSelect) && chosen.size() > 1) chosen.resize(1);
  for (String& name : chosen) {
    // One empty name refuses the whole answer, before any property has changed.
    if (name.empty()) return false;
    // The system dialog adds the default extension to a name typed without one.
    if (!defaultExt_.empty() && !HasExtension(name)) name += u"." + defaultExt_;
    if (options_.Contains(ofFileMustExist) && !FileExistsUtf(name)) {
      // This box goes through ShowMessageBox and so asks the same hook again. A recorder needs one
      // more answer queued for it, or its fallback must be a button of the box.
      ShowMessageBox(name + u"\nФайл не найден.\nПроверьте правильность имени файла.", caption,
                     MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  if (Kind() == dkSaveFile && options_.Contains(ofOverwritePrompt) && FileExistsUtf(chosen.front())) {
    String question = chosen.front() + u" уже существует.\nЗаменить?";
    // Only Yes goes on. This question, too, comes to the hook as a request of its own.
    if (ShowMessageBox(question, caption, MB_YESNO | MB_ICONWARNING) != IDYES) return false;
  }
  return Accept(chosen, answer.FilterIndex);
}

bool TOpenDialog::Accept(const std::vector<String>& chosen, Integer filterIndex) {
  if (chosen.empty()) return false;
  // FileName is the first of the files chosen, while the list holds all of them.
  fileName_ = chosen.front();
  files_->Clear();
  for (const String& name : chosen) files_->Add(name);
  // An index of 0 means the filter is not known, and the one set before stays.
  if (filterIndex > 0) filterIndex_ = filterIndex;
  return true;
}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

String TSaveDialog::DefaultTitle() const { return u"Сохранить как"; }

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {
  // The filter is built from the graphic classes, starting from TGraphic. It is set in the
  // constructor, so a later SetFilter replaces it.
  SetFilter(GraphicFilter(TGraphic::StaticClass()));
}

TSavePictureDialog::TSavePictureDialog(TComponent* owner) : TSaveDialog(owner) {
  SetFilter(GraphicFilter(TGraphic::StaticClass()));
}

// ---- Font and colour ----

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

void TFontDialog::Published(TPropBuilder<TFontDialog>& p) {
  p.Object(u"Font", &TFontDialog::GetFont, &TFontDialog::SetFont);
  p.Int(u"MaxFontSize", &TFontDialog::GetMaxFontSize, &TFontDialog::SetMaxFontSize).Default(0);
  p.Int(u"MinFontSize", &TFontDialog::GetMinFontSize, &TFontDialog::SetMinFontSize).Default(0);
  p.Set(u"Options", TypeInfoFontDialogOptions(), &TFontDialog::GetOptions, &TFontDialog::SetOptions)
      .Default(TFontDialogOptions{fdEffects});
}

// The contents are copied into the dialog's own font; the caller keeps its object, and font_ is
// never replaced.
void TFontDialog::SetFont(TFont* value) { font_->Assign(value); }

bool TFontDialog::Execute() {
  TDialogRequest request;
  request.Kind = dkFont;
  request.Caption = u"Шрифт";
  request.Flags = static_cast<Int64>(options_.Bits());
  request.FontName = font_->GetName();
  request.FontSize = font_->GetSize();
  request.FontStyle = static_cast<Int64>(font_->GetStyle().Bits());
  request.FontColor = font_->GetColor();
  DoShow();
  bool accepted = false;
  // OnClose runs whether the dialog is accepted, refused or raises.
  TryFinally(
      [&] {
        if (auto answer = AskDialogHook(request)) {
          accepted = answer->Result != 0;
          if (accepted) {
            // The hook may set only some of the font's properties; those it leaves out keep their
            // values. It can also set the colour, which the Qt dialog does not offer.
            if (answer->FontName) font_->SetName(*answer->FontName);
            if (answer->FontSize) font_->SetSize(*answer->FontSize);
            if (answer->FontStyle)
              font_->SetStyle(TFontStyles::FromBits(static_cast<UInt64>(*answer->FontStyle)));
            if (answer->FontColor) font_->SetColor(*answer->FontColor);
          }
        } else {
          accepted = RunFontDialog(font_.get(), options_, request.Caption);
        }
      },
      [&] { DoClose(); });
  return accepted;
}

TColorDialog::TColorDialog(TComponent* owner)
    : TCommonDialog(owner), customColors_(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() = default;

void TColorDialog::Published(TPropBuilder<TColorDialog>& p) {
  p.IntIdent(u"Color", TypeInfoColor(), &TColorDialog::GetColor, &TColorDialog::SetColor).Default(0);
  p.Set(u"Options", TypeInfoColorDialogOptions(), &TColorDialog::GetOptions, &TColorDialog::SetOptions)
      .Default(TColorDialogOptions{});
}

bool TColorDialog::Execute() {
  TDialogRequest request;
  request.Kind = dkColor;
  request.Caption = u"Цвет";
  request.Flags = static_cast<Int64>(options_.Bits());
  request.Color = color_;
  DoShow();
  bool accepted = false;
  TryFinally(
      [&] {
        if (auto answer = AskDialogHook(request)) {
          accepted = answer->Result != 0;
          // An acceptance without a colour keeps the present one.
          if (accepted && answer->Color) color_ = *answer->Color;
        } else {
          std::optional<TColor> chosen = RunColorDialog(color_, request.Caption);
          accepted = chosen.has_value();
          if (accepted) color_ = *chosen;
        }
      },
      [&] { DoClose(); });
  return accepted;
}

// ---- Driving the real dialogs ----

namespace {

QDialog* ActiveDialog() {
  // Without a QApplication there can be no widget, and none is made just to ask.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  // The cast gives null both when nothing is modal and when the modal widget is a form and no
  // QDialog. The functions below then answer empty or false.
  return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

QString PlainCaption(const QString& text) {
  QString out = text;
  // Removes the marks of the accelerator keys, so "&Yes" compares as "Yes".
  out.remove(QChar(u'&'));
  return out;
}

}  // namespace

String ActiveDialogText() {
  QDialog* dialog = ActiveDialog();
  if (!dialog) return String();
  // The kind of dialog decides: a message box gives its message, an input box its prompt, and any
  // other dialog its title.
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) return FromQString(box->text());
  if (auto* input = qobject_cast<QInputDialog*>(dialog)) return FromQString(input->labelText());
  return FromQString(dialog->windowTitle());
}

std::vector<String> ActiveDialogButtons() {
  std::vector<String> out;
  QDialog* dialog = ActiveDialog();
  if (!dialog) return out;
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
    for (QAbstractButton* b : box->buttons()) out.push_back(FromQString(PlainCaption(b->text())));
    return out;
  }
  // Other dialogs are searched for push buttons. Hidden ones are left out, since a user could not
  // press them.
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->isVisible()) out.push_back(FromQString(PlainCaption(b->text())));
  return out;
}

String ActiveDialogDetails() {
  auto* box = qobject_cast<QMessageBox*>(ActiveDialog());
  if (!box) return String();
  // The details sit in a text edit that stays hidden until the box's details button is pressed, so
  // before that the answer is empty.
  for (QTextEdit* shown : box->findChildren<QTextEdit*>())
    if (shown->isVisible()) return FromQString(shown->toPlainText());
  return String();
}

bool ClickActiveDialogButton(const String& caption) {
  QDialog* dialog = ActiveDialog();
  if (!dialog) return false;
  QString wanted = ToQString(caption);
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    // The caption must match in full, without accelerator marks and in the same case, as
    // ActiveDialogButtons lists it.
    if (b->isVisible() && PlainCaption(b->text()) == wanted) {
      // The click runs its handlers before it returns and may close the dialog, so the button is
      // not touched again afterwards.
      b->click();
      return true;
    }
  }
  return false;
}
