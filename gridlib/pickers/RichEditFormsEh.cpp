// The rich-text drop-down editor: formatting commands on the selection, the ruler's indent markers,
// files (open, save with the overwrite question, print) and the value's way in and out of the bag.
#include "gridlib/pickers/RichEditFormsEh.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/printing/PrintingLibrary.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Edits a rich text in a drop-down form that the application shares, with a toolbar, a menu, a
// ruler and a status bar around one editor. The value comes in as the first item of a parameter
// bag and goes back there as the text the editor saves. Commands act on the editor's selection or
// paragraph, and SelectionChange carries the state back to buttons, combo boxes and ruler markers.
// While it does so, updating_ keeps their handlers from writing to the editor. Captions are set by
// Localize, which can run again when system settings change.
TRichEditWinEh*& GlobalRichEditForm() {
  static TRichEditWinEh* form = nullptr;
  return form;
}

// The ruler works in pixels, the paragraph in points: 96 pixels per 72 points.
constexpr double RulerAdj = 4.0 / 3.0;
// The distance in pixels between the ruler's edge and the zero point of the indents, used when
// marker positions are turned into indents and back.
constexpr Integer GutterWid = 6;

}  // namespace

// Builds the form in code. The order matters towards the end: the menu must exist before Localize,
// and the editor, ruler and status bar before FormCreate, which reads or fills them.
TRichEditWinEh::TRichEditWinEh(TComponent* owner) : TCustomDropDownFormEh(owner, 0) {
  SetClientWidth(771);
  SetClientHeight(408);
  SetDropDownMode(true);
  SetFormElements(TDropDownFormElementsEh{ddfeLeftGripEh, ddfeRightGripEh});

  StandardToolBar = new TToolBar(this);
  StandardToolBar->SetParent(this);
  StandardToolBar->SetAlign(alTop);
  StandardToolBar->SetShowCaptions(true);
  StandardToolBar->SetShowHint(true);
  OpenButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::FileOpen), false);
  SaveButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::FileSave), false);
  PrintButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::FilePrint), false);
  CutButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::EditCut), false);
  CutButton->SetCaption(u"✂");
  CopyButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::EditCopy), false);
  PasteButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::EditPaste), false);
  UndoButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::EditUndo), false);
  UndoButton->SetCaption(u"↶");
  // The combo boxes stand over separators of their width, as toolbars hold other controls.
  fontNameHolder_ = AddButton(TNotifyEvent(), false);
  fontNameHolder_->SetStyle(tbsSeparator);
  fontNameHolder_->SetWidth(150);
  fontSizeHolder_ = AddButton(TNotifyEvent(), false);
  fontSizeHolder_->SetStyle(tbsSeparator);
  fontSizeHolder_->SetWidth(50);
  FontName = new TComboBox(this);
  FontName->SetParent(StandardToolBar);
  FontName->SetWidth(150);
  FontName->SetDropDownCount(10);
  FontName->OnChange = TNotifyEvent(this, &TRichEditWinEh::FontNameChange);
  FontSize = new TComboBox(this);
  FontSize->SetParent(StandardToolBar);
  FontSize->SetWidth(50);
  FontSize->SetDropDownCount(16);
  // These are suggestions: FontSizeChange accepts any other positive whole number typed into the
  // box.
  for (const Char* size : {u"8", u"9", u"10", u"11", u"12", u"14", u"16", u"18", u"20", u"22", u"24", u"26",
                           u"28", u"36", u"48", u"72"})
    FontSize->GetItems()->Add(size);
  FontSize->OnChange = TNotifyEvent(this, &TRichEditWinEh::FontSizeChange);
  BoldButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::BoldButtonClick), true);
  ItalicButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::ItalicButtonClick), true);
  UnderlineButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::UnderlineButtonClick), true);
  LeftAlign = AddButton(TNotifyEvent(this, &TRichEditWinEh::AlignButtonClick), true);
  LeftAlign->SetCaption(u"⇤");
  CenterAlign = AddButton(TNotifyEvent(this, &TRichEditWinEh::AlignButtonClick), true);
  CenterAlign->SetCaption(u"↔");
  RightAlign = AddButton(TNotifyEvent(this, &TRichEditWinEh::AlignButtonClick), true);
  RightAlign->SetCaption(u"⇥");
  // The Tag is the paragraph alignment: left, right, centre.
  LeftAlign->SetTag(0);
  CenterAlign->SetTag(2);
  RightAlign->SetTag(1);
  // Grouped check buttons release one another, so SelectionChange needs to press just the one that
  // applies.
  for (TToolButton* b : {LeftAlign, CenterAlign, RightAlign}) b->SetGrouped(true);
  BulletsButton = AddButton(TNotifyEvent(this, &TRichEditWinEh::BulletsButtonClick), true);
  BulletsButton->SetCaption(u"•");
  tbSelectFont = AddButton(TNotifyEvent(this, &TRichEditWinEh::SelectFont), false);

  Ruler = new TPanel(this);
  Ruler->SetParent(this);
  // Placed below the toolbar before it is aligned, because controls aligned to the same side are
  // stacked by their position.
  Ruler->SetTop(StandardToolBar->GetTop() + StandardToolBar->GetHeight());
  Ruler->SetAlign(alTop);
  Ruler->SetHeight(26);
  Ruler->GetFont()->SetName(u"Arial");
  Ruler->GetFont()->SetSize(8);
  Ruler->SetAlignment(taLeftJustify);
  Ruler->OnResize = TNotifyEvent(this, &TRichEditWinEh::RulerResize);
  RulerLine = new TBevel(this);
  RulerLine->SetParent(Ruler);
  RulerLine->SetBounds(4, 12, 100, 2);
  RulerLine->SetShape(bsTopLine);
  // The three markers share the handlers for pressing and dragging. They differ in the one for
  // release, which knows the indent to set.
  const auto marker = [this](const Char* caption, Integer top, TMouseEvent onUp) {
    auto* l = new TLabel(this);
    l->SetParent(Ruler);
    l->SetCaption(caption);
    l->SetTop(top);
    l->OnMouseDown = TMouseEvent(this, &TRichEditWinEh::RulerItemMouseDown);
    l->OnMouseMove = TMouseMoveEvent(this, &TRichEditWinEh::RulerItemMouseMove);
    l->OnMouseUp = onUp;
    return l;
  };
  FirstInd = marker(u"▼", 2, TMouseEvent(this, &TRichEditWinEh::FirstIndMouseUp));
  LeftInd = marker(u"▲", 12, TMouseEvent(this, &TRichEditWinEh::LeftIndMouseUp));
  RightInd = marker(u"▲", 12, TMouseEvent(this, &TRichEditWinEh::RightIndMouseUp));

  BottomPanel = new TPanel(this);
  BottomPanel->SetParent(this);
  BottomPanel->SetAlign(alBottom);
  BottomPanel->SetHeight(34);
  BottomPanel->SetBevelOuter(bvNone);
  OKButton = new TButton(this);
  OKButton->SetParent(BottomPanel);
  OKButton->SetDefault(true);
  // 771 is the client width set above. OK spans 601 to 676 and Cancel 683 to 758; the right
  // anchors keep these distances from the edge when the form is resized.
  OKButton->SetBounds(771 - 170, 5, 75, 25);
  OKButton->SetAnchors(TAnchors{akTop, akRight});
  OKButton->OnClick = TNotifyEvent(this, &TRichEditWinEh::OKButtonClick);
  CancelButton = new TButton(this);
  CancelButton->SetParent(BottomPanel);
  CancelButton->SetCancel(true);
  CancelButton->SetBounds(771 - 88, 5, 75, 25);
  CancelButton->SetAnchors(TAnchors{akTop, akRight});
  CancelButton->OnClick = TNotifyEvent(this, &TRichEditWinEh::CancelButtonClick);

  StatusBar = new TStatusBar(this);
  StatusBar->SetParent(this);
  // UpdateCursorPos writes to the panel at index 1 and UpdateModified to the one at index 2, so
  // the order of the widths matters.
  for (Integer width : {20, 120, 60, 50}) StatusBar->GetPanels()->Add()->SetWidth(width);

  Editor = new TRichEdit(this);
  Editor->SetParent(this);
  Editor->SetAlign(alClient);
  Editor->GetFont()->SetName(u"Courier New");
  Editor->SetScrollBars(ssVertical);
  // Tab goes into the text instead of moving the focus.
  Editor->SetWantTabs(true);
  // The selection stays visible while the focus is in a combo box, so the user can see what a font
  // change will apply to.
  Editor->SetHideSelection(false);
  Editor->OnSelectionChange = TNotifyEvent(this, &TRichEditWinEh::SelectionChange);
  Editor->OnChange = TNotifyEvent(this, &TRichEditWinEh::RichEditChange);
  Editor->OnKeyDown = TKeyEvent(this, &TRichEditWinEh::EditorKeyDown);

  OpenDialog = new TOpenDialog(this);
  SaveDialog = new TSaveDialog(this);
  PrintDialog = new TPrintDialog(this);
  FontDialog1 = new TFontDialog(this);

  BuildMainMenu();
  // Needs the menu built just before, and also the editor and status bar, because it refreshes the
  // position and modified texts.
  Localize();
  OnInitForm = TInitDropDownFormEventEh(this, &TRichEditWinEh::CustomDropDownFormEhInitForm);
  OnReturnParams = TPutBackFormParamsEventEh(this, &TRichEditWinEh::CustomDropDownFormEhReturnParams);
  OnShow = TNotifyEvent(this, &TRichEditWinEh::FormShow);
  OnResize = TNotifyEvent(this, &TRichEditWinEh::FormResize);
  OnPaint = TNotifyEvent(this, &TRichEditWinEh::FormPaint);
  SetActiveControl(Editor);
  // Comes last because its call to SelectionChange touches the toolbar, the ruler markers, the
  // editor and the status bar.
  FormCreate(this);
}

TRichEditWinEh::~TRichEditWinEh() {
  // Clears the shared pointer so that GetGlobalRef makes a new form after this one is gone.
  if (GlobalRichEditForm() == this) GlobalRichEditForm() = nullptr;
}

// The form owns the button and the toolbar holds it. A check button changes its Down state on a
// click before OnClick runs, and the style handlers rely on that.
TToolButton* TRichEditWinEh::AddButton(TNotifyEvent onClick, bool check) {
  auto* b = new TToolButton(this);
  b->SetParent(StandardToolBar);
  if (check) b->SetStyle(tbsCheck);
  b->OnClick = onClick;
  return b;
}

// Builds two menus, file and edit, without captions. Localize assigns these by position, so
// adding, removing or moving an item here needs the same change in its table.
void TRichEditWinEh::BuildMainMenu() {
  MainMenu = new TMainMenu(this);
  // The captions come from the language constants (Localize).
  const auto menu = [this](std::initializer_list<std::pair<TShortCut, TNotifyEvent>> items) {
    auto* top = new TMenuItem(this);
    for (const auto& [shortCut, onClick] : items) {
      auto* item = new TMenuItem(this);
      item->SetShortCut(shortCut);
      item->OnClick = onClick;
      top->Add(item);
    }
    MainMenu->GetItems()->Add(top);
  };
  // A shortcut of 0 means that the item has none.
  menu({{ShortCut(u'N', TShiftState{ssCtrl}), TNotifyEvent()},
        {ShortCut(u'O', TShiftState{ssCtrl}), TNotifyEvent(this, &TRichEditWinEh::FileOpen)},
        {ShortCut(u'S', TShiftState{ssCtrl}), TNotifyEvent(this, &TRichEditWinEh::FileSave)},
        {0, TNotifyEvent(this, &TRichEditWinEh::FileSaveAs)},
        {ShortCut(u'P', TShiftState{ssCtrl}), TNotifyEvent(this, &TRichEditWinEh::FilePrint)},
        {ShortCut(u'X', TShiftState{ssAlt}), TNotifyEvent(this, &TRichEditWinEh::FileExit)}});
  menu({{ShortCut(u'Z', TShiftState{ssCtrl}), TNotifyEvent(this, &TRichEditWinEh::EditUndo)},
        {ShortCut(u'X', TShiftState{ssCtrl}), TNotifyEvent(this, &TRichEditWinEh::EditCut)},
        {ShortCut(u'C', TShiftState{ssCtrl}), TNotifyEvent(this, &TRichEditWinEh::EditCopy)},
        {ShortCut(u'V', TShiftState{ssCtrl}), TNotifyEvent(this, &TRichEditWinEh::EditPaste)},
        {0, TNotifyEvent(this, &TRichEditWinEh::SelectFont)}});
  SetMenu(MainMenu);
}

// Sets the language-dependent texts. It can run any number of times, since it assigns texts and
// creates nothing.
void TRichEditWinEh::Localize() {
  TGridLibLanguageConsts* t = GetGridLibLanguageConsts();
  SetCaption(t->GetRichEditWin_Caption());
  // Buttons that show a symbol, such as Cut, Undo and the alignments, pass their own caption back
  // in and take just the hint from the language constants.
  const std::pair<TToolButton*, std::pair<String, String>> buttons[] = {
      {OpenButton, {t->GetRichEditWin_Open(), t->GetRichEditWin_OpenHint()}},
      {SaveButton, {t->GetRichEditWin_Save(), t->GetRichEditWin_SaveHint()}},
      {PrintButton, {t->GetRichEditWin_Print(), t->GetRichEditWin_PrintHint()}},
      {CutButton, {CutButton->GetCaption(), t->GetRichEditWin_CutHint()}},
      {CopyButton, {t->GetRichEditWin_CopyAbr(), t->GetRichEditWin_CopyHint()}},
      {PasteButton, {t->GetRichEditWin_PasteAbr(), t->GetRichEditWin_PasteHint()}},
      {UndoButton, {UndoButton->GetCaption(), t->GetRichEditWin_UndoHint()}},
      {BoldButton, {t->GetRichEditWin_BoldAbr(), t->GetRichEditWin_BoldHint()}},
      {ItalicButton, {t->GetRichEditWin_ItalicAbr(), t->GetRichEditWin_ItalicHint()}},
      {UnderlineButton, {t->GetRichEditWin_UnderlineAbr(), t->GetRichEditWin_UnderlineHint()}},
      {LeftAlign, {LeftAlign->GetCaption(), t->GetRichEditWin_AlignLeftHint()}},
      {CenterAlign, {CenterAlign->GetCaption(), t->GetRichEditWin_CenterHint()}},
      {RightAlign, {RightAlign->GetCaption(), t->GetRichEditWin_AlignRightHint()}},
      {BulletsButton, {BulletsButton->GetCaption(), t->GetRichEditWin_BulletsHint()}},
      {tbSelectFont, {t->GetRichEditWin_Font(), t->GetRichEditWin_FontHint()}},
  };
  for (const auto& [button, texts] : buttons) {
    button->SetCaption(texts.first);
    button->SetHint(texts.second);
  }
  FontName->SetHint(t->GetRichEditWin_FontNameHint());
  OKButton->SetCaption(t->GetOKButtonEh());
  CancelButton->SetCaption(t->GetCancelButtonEh());
  OpenDialog->SetFilter(t->GetRichEditWin_FileFilter());
  SaveDialog->SetFilter(t->GetRichEditWin_FileFilter());
  // Entry 0 of a row is the menu's own caption and the rest follow the items of BuildMainMenu. The
  // edit menu has five items, so the last string of its row stays empty and isn't read.
  const String menus[2][7] = {
      {t->GetRichEditWin_MenuFile(), t->GetRichEditWin_MenuNew(), t->GetRichEditWin_MenuOpen(),
       t->GetRichEditWin_MenuSave(), t->GetRichEditWin_MenuSaveAs(), t->GetRichEditWin_MenuPrint(),
       t->GetRichEditWin_MenuExit()},
      {t->GetRichEditWin_MenuEdit(), t->GetRichEditWin_MenuUndo(), t->GetRichEditWin_MenuCut(),
       t->GetRichEditWin_MenuCopy(), t->GetRichEditWin_MenuPaste(), t->GetRichEditWin_MenuFont()}};
  for (Integer m = 0; m < 2; ++m) {
    TMenuItem* top = MainMenu->GetItems()->GetItem(m);
    top->SetCaption(menus[m][0]);
    // Shifted by one because the menu's caption comes first: item 0 of the file menu takes
    // menus[0][1].
    for (Integer i = 0; i < top->GetCount(); ++i) top->GetItem(i)->SetCaption(menus[m][i + 1]);
  }
  // The position and modified texts are language-dependent too, so the status bar is written anew.
  UpdateCursorPos();
  UpdateModified();
}

void TRichEditWinEh::Dispatch(TMessage& message) {
  TCustomDropDownFormEh::Dispatch(message);
  // Runs after the inherited handling, so the form's own reaction to the change comes first.
  if (message.Msg == WM_WININICHANGE) Localize();
}

TCustomDropDownFormEh* TRichEditWinEh::GetGlobalRef() {
  // Made on first use and owned by Application; callers share this one form and must not delete
  // it.
  if (!GlobalRichEditForm()) GlobalRichEditForm() = new TRichEditWinEh(Application);
  return GlobalRichEditForm();
}

// The opening characters decide the format: a value that starts with one of the two RTF signatures
// is streamed in as RTF, and anything else, an empty value included, is set as plain text. Leading
// blanks before the signature therefore make it plain text.
void TRichEditWinEh::LoadRichEditText(TCustomRichEdit* editor, const String& value) {
  if (StartsStr(u"{\\rtf", value) || StartsStr(u"{urtf", value)) {
    TStringStream stream(value, TEncoding::UTF8());
    editor->GetLines()->LoadFromStream(&stream);
  } else {
    editor->SetText(value);
  }
}

// Counterpart of LoadRichEditText. It goes through a stream because GetText would lose the
// formatting, and uses the same UTF-8 encoding as the loading side.
String TRichEditWinEh::RichEditToRtfText(TCustomRichEdit* editor) {
  TStringStream stream(String(), TEncoding::UTF8());
  editor->GetLines()->SaveToStream(&stream);
  return stream.GetDataString();
}

String TRichEditWinEh::SaveFileName(const String& fileName) {
  // The length is checked first because the subtraction would wrap around for a name under four
  // characters. Case is ignored, so "a.RTF" stays as it is, while "a.txt" becomes "a.txt.rtf".
  if (fileName.size() >= 4 && UpperCase(fileName.substr(fileName.size() - 4)) == u".RTF") return fileName;
  return fileName + u".rtf";
}

void TRichEditWinEh::SetDynParams(TDynVarsEh* dynParams) {
  TCustomDropDownFormEh::SetDynParams(dynParams);
  if (dynParams && dynParams->GetCount() > 0)
    LoadRichEditText(Editor, VarToStr(dynParams->GetItem(0)->GetValue()));
}

void TRichEditWinEh::GetDynParams(TDynVarsEh*& dynParams) {
  // The inherited call supplies the bag, so it must come before the first item can be filled.
  TCustomDropDownFormEh::GetDynParams(dynParams);
  if (dynParams && dynParams->GetCount() > 0)
    dynParams->GetItem(0)->SetValue(Variant(RichEditToRtfText(Editor)));
}

// Derives the way of passing from the number of parameters: none means by field names, one a
// single field value, more a whole record. Only the first item is loaded into the editor.
void TRichEditWinEh::CustomDropDownFormEhInitForm(TCustomDropDownFormEh*, TDynVarsEh* dynParams) {
  const Integer count = dynParams ? dynParams->GetCount() : 0;
  if (count == 0) {
    passParams_ = pspByFieldNamesEh;
  } else {
    passParams_ = count == 1 ? pspFieldValueEh : pspRecordValuesEh;
    LoadRichEditText(Editor, VarToStr(dynParams->GetItem(0)->GetValue()));
  }
  // A read-only value can be looked at and left with Cancel, but not confirmed.
  OKButton->SetEnabled(!GetReadOnly());
  Editor->SetReadOnly(GetReadOnly());
}

void TRichEditWinEh::CustomDropDownFormEhReturnParams(TCustomDropDownFormEh*, TDynVarsEh* dynParams) {
  if (dynParams && dynParams->GetCount() > 0)
    dynParams->GetItem(0)->SetValue(Variant(RichEditToRtfText(Editor)));
}

void TRichEditWinEh::FormCreate(TObject*) {
  FontName->GetItems()->Assign(Screen->GetFonts());
  FontName->SetSorted(true);
  String ticks;
  // The ruler's scale is plain text: a hundred tab stops, each followed by a stroke.
  for (Integer i = 0; i < 100; ++i) ticks += u"\t|";
  Ruler->SetCaption(ticks);
  SelectionChange(this);
  Editor->GetSelAttributes()->SetName(GetFont()->GetName());
  Editor->GetSelAttributes()->SetSize(GetFont()->GetSize());
}

// Sets the default font from the loaded text if there is any, otherwise from the form, then brings
// the toolbar and status bar up to date for this showing.
void TRichEditWinEh::FormShow(TObject*) {
  if (Editor->GetTextLength() > 0) {
    Editor->GetDefAttributes()->SetName(Editor->GetSelAttributes()->GetName());
    Editor->GetDefAttributes()->SetSize(Editor->GetSelAttributes()->GetSize());
  } else {
    Editor->GetDefAttributes()->SetName(GetFont()->GetName());
    Editor->GetDefAttributes()->SetSize(GetFont()->GetSize());
  }
  PlaceToolBarCombos();
  UpdateCursorPos();
  UpdateModified();
  // Setting the focus on a control that can't take it would raise an error, hence the test.
  if (Editor->CanFocus()) Editor->SetFocus();
}

void TRichEditWinEh::FormResize(TObject* sender) {
  SetEditRect();
  PlaceToolBarCombos();
  // The right indent marker is placed from the ruler's width, so a new size means new marker
  // positions.
  SelectionChange(sender);
}

void TRichEditWinEh::FormPaint(TObject*) { SetEditRect(); }

// The text keeps off the editor's sides, where the ruler's indent markers stand.
void TRichEditWinEh::SetEditRect() {
  // Six pixels are left free at either side, the same width as GutterWid.
  TRect r(6, 0, Editor->GetClientWidth() - 6, Editor->GetClientHeight());
  // The message is handled before Perform returns, so passing the address of a local rectangle is
  // sound.
  Editor->Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void TRichEditWinEh::PlaceToolBarCombos() {
  // The holder separators move with the toolbar's layout, and the combo box takes over their place
  // and width but keeps its own height.
  FontName->SetBounds(fontNameHolder_->GetLeft(), fontNameHolder_->GetTop(), fontNameHolder_->GetWidth(),
                      FontName->GetHeight());
  FontSize->SetBounds(fontSizeHolder_->GetLeft(), fontSizeHolder_->GetTop(), fontSizeHolder_->GetWidth(),
                      FontSize->GetHeight());
}

void TRichEditWinEh::RulerResize(TObject*) {
  // Leaves the same margin on the right as on the left: with a left edge of 4 and a ruler of 771
  // pixels the line is 763 wide.
  RulerLine->SetWidth(Ruler->GetClientWidth() - RulerLine->GetLeft() * 2);
}

// Carries the attributes at the selection over to the ruler, the toolbar and the status bar. It
// also runs after a ruler drag, which puts the markers where the stored indents say.
void TRichEditWinEh::SelectionChange(TObject*) {
  // Changing a combo box or button below can run its handler, which would write the shown value
  // back into the selection. The flag makes those handlers return at once.
  updating_ = true;
  // Cleared on any way out, an exception included; otherwise the toolbar would stay without
  // effect.
  auto reset = MakeScopeExit([this] { updating_ = false; });
  TParaAttributes* p = Editor->GetParagraph();
  // An indent of 36 points is 36 * 4 / 3 = 48 pixels, so the marker goes to 50.
  FirstInd->SetLeft(static_cast<Integer>(p->GetFirstIndent() * RulerAdj) + 2);
  // The left indent counts from the first-line indent, so the two are added: 18 on top of 36 gives
  // 54 points, 72 pixels and a marker at 74.
  LeftInd->SetLeft(static_cast<Integer>((p->GetLeftIndent() + p->GetFirstIndent()) * RulerAdj) + 2);
  // Measured from the right edge. On a ruler of 771 pixels an indent of 36 points gives 771 - 6 -
  // 56 = 709.
  RightInd->SetLeft(Ruler->GetClientWidth() - GutterWid -
                    static_cast<Integer>((p->GetRightIndent() + GutterWid) * RulerAdj));
  const TFontStyles style = Editor->GetSelAttributes()->GetStyle();
  BoldButton->SetDown(style.Contains(fsBold));
  ItalicButton->SetDown(style.Contains(fsItalic));
  UnderlineButton->SetDown(style.Contains(fsUnderline));
  BulletsButton->SetDown(p->GetNumbering() != nsNone);
  FontSize->SetText(IntToStr(Editor->GetSelAttributes()->GetSize()));
  FontName->SetText(Editor->GetSelAttributes()->GetName());
  switch (p->GetAlignment()) {
    case taLeftJustify:
      LeftAlign->SetDown(true);
      break;
    case taRightJustify:
      RightAlign->SetDown(true);
      break;
    case taCenter:
      CenterAlign->SetDown(true);
      break;
  }
  UpdateCursorPos();
}

// Finds the line and column of the caret by counting line ends from the start of the text, so the
// cost grows with the text before the caret.
void TRichEditWinEh::UpdateCursorPos() {
  const String text = Editor->GetText();
  // Limits the caret to the text's length, so the loop can't read past its end.
  const Integer start = std::min<Integer>(Editor->GetSelStart(), static_cast<Integer>(text.size()));
  Integer line = 0, lineStart = 0;
  for (Integer i = 0; i < start; ++i)
    if (text[static_cast<size_t>(i)] == u'\n') {
      ++line;
      lineStart = i + 1;
    } else if (text[static_cast<size_t>(i)] == u'\r' &&
               (i + 1 >= static_cast<Integer>(text.size()) || text[static_cast<size_t>(i) + 1] != u'\n')) {
      ++line;
      lineStart = i + 1;
    }
  StatusBar->GetPanels()->GetItem(1)->SetText(
      Format(GetGridLibLanguageConsts()->GetRichEditWin_Position(), {line + 1, start - lineStart + 1}));
  // Cut and Copy need a selection, and this method runs on each change of it.
  const bool selected = Editor->GetSelLength() > 0;
  CopyButton->SetEnabled(selected);
  CutButton->SetEnabled(selected);
}

void TRichEditWinEh::UpdateModified() {
  StatusBar->GetPanels()->GetItem(2)->SetText(
      Editor->GetModified() ? GetGridLibLanguageConsts()->GetRichEditWin_Modified() : String());
}

void TRichEditWinEh::RichEditChange(TObject*) { UpdateModified(); }

void TRichEditWinEh::EditorKeyDown(TObject*, Word& key, TShiftState) {
  if (key == VK_ESCAPE) {
    // Cleared first, so the key isn't handled a second time after the form has been cancelled.
    key = 0;
    CancelButtonClick(this);
  }
}

void TRichEditWinEh::FileOpen(TObject*) {
  if (!OpenDialog->Execute()) return;
  Editor->GetLines()->LoadFromFile(OpenDialog->GetFileName());
  if (Editor->CanFocus()) Editor->SetFocus();
  // A freshly loaded file counts as unmodified; the flag has to be reset before UpdateModified
  // reads it.
  Editor->SetModified(false);
  UpdateModified();
  Editor->SetReadOnly(OpenDialog->GetOptions().Contains(ofReadOnly));
}

// Asks for a name, completes it and writes the file. Leaving the dialog, or answering the
// overwrite question with anything but Yes, changes neither the file nor the modified flag.
void TRichEditWinEh::SaveToChosenFile() {
  if (!SaveDialog->Execute()) return;
  // The extension is added before the test for an existing file, so the question concerns the file
  // that will really be written.
  const String name = SaveFileName(SaveDialog->GetFileName());
  if (std::filesystem::exists(std::filesystem::path(StringToUtf8(name))) &&
      MessageDlg(Format(GetGridLibLanguageConsts()->GetRichEditWin_OverwriteQuestion(), {name}),
                 mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel}, 0) != mrYes)
    return;
  Editor->GetLines()->SaveToFile(name);
  Editor->SetModified(false);
  UpdateModified();
}

// Save and Save As do the same: both ask for the file name each time.
void TRichEditWinEh::FileSave(TObject*) { SaveToChosenFile(); }
void TRichEditWinEh::FileSaveAs(TObject*) { SaveToChosenFile(); }

void TRichEditWinEh::FilePrint(TObject*) {
  if (PrintDialog->Execute()) Editor->Print(fileName_);
}

void TRichEditWinEh::FileExit(TObject*) { Close(); }

void TRichEditWinEh::EditUndo(TObject*) {
  // EM_UNDO is answered by the native control, so nothing is sent while it has no window.
  if (Editor->HandleAllocated()) Editor->Perform(EM_UNDO);
}

// Cut, copy and paste are left to the native control through the standard clipboard messages.
void TRichEditWinEh::EditCut(TObject*) { Editor->Perform(WM_CUT); }
void TRichEditWinEh::EditCopy(TObject*) { Editor->Perform(WM_COPY); }
void TRichEditWinEh::EditPaste(TObject*) { Editor->Perform(WM_PASTE); }

void TRichEditWinEh::SelectFont(TObject*) {
  SetKeepFormVisible(true);
  // The form is asked to stay visible while the font dialog is open, and the request is withdrawn
  // on any way out.
  auto keep = MakeScopeExit([this] { SetKeepFormVisible(false); });
  FontDialog1->GetFont()->Assign(Editor->GetSelAttributes());
  if (FontDialog1->Execute()) Editor->GetSelAttributes()->Assign(FontDialog1->GetFont());
  // Brings the toolbar in line with the font just applied; after a cancelled dialog it shows the
  // same values again.
  SelectionChange(this);
  if (Editor->CanFocus()) Editor->SetFocus();
}

namespace {

// Reads the set of styles, adds or removes one and writes the whole set back, so that bold, for
// example, leaves italic as it was.
void ToggleStyle(TCustomRichEdit* editor, TFontStyle style, bool on) {
  TFontStyles styles = editor->GetSelAttributes()->GetStyle();
  if (on)
    styles << style;
  else
    styles >> style;
  editor->GetSelAttributes()->SetStyle(styles);
}

}  // namespace

void TRichEditWinEh::BoldButtonClick(TObject*) {
  // The button has already changed its state when the click arrives, so Down is the wanted state
  // and not the old one.
  if (!updating_) ToggleStyle(Editor, fsBold, BoldButton->GetDown());
}

void TRichEditWinEh::ItalicButtonClick(TObject*) {
  if (!updating_) ToggleStyle(Editor, fsItalic, ItalicButton->GetDown());
}

void TRichEditWinEh::UnderlineButtonClick(TObject*) {
  if (!updating_) ToggleStyle(Editor, fsUnderline, UnderlineButton->GetDown());
}

void TRichEditWinEh::AlignButtonClick(TObject* sender) {
  if (updating_) return;
  // One handler serves the three buttons, as the Tag set in the constructor holds the numeric
  // value of the alignment.
  Editor->GetParagraph()->SetAlignment(static_cast<TAlignment>(static_cast<TComponent*>(sender)->GetTag()));
}

void TRichEditWinEh::BulletsButtonClick(TObject*) {
  if (!updating_) Editor->GetParagraph()->SetNumbering(BulletsButton->GetDown() ? nsBullet : nsNone);
}

void TRichEditWinEh::FontNameChange(TObject*) {
  // An empty box, as while a name is being retyped, leaves the font alone.
  if (!updating_ && !FontName->GetText().empty()) Editor->GetSelAttributes()->SetName(FontName->GetText());
}

void TRichEditWinEh::FontSizeChange(TObject*) {
  if (updating_) return;
  Integer size = 0;
  // Text that isn't a number, and sizes of zero or less, are ignored without a message.
  if (TryStrToInt(FontSize->GetText(), size) && size > 0) Editor->GetSelAttributes()->SetSize(size);
}

// Starts a drag by centring the marker under the pointer. Half its width is kept in dragOfs_,
// since the release handlers need it to get from the marker's left edge to its middle.
void TRichEditWinEh::RulerItemMouseDown(TObject* sender, TMouseButton, TShiftState, Integer x, Integer) {
  auto* marker = static_cast<TControl*>(sender);
  dragOfs_ = marker->GetWidth() / 2;
  // x counts from the marker's own left edge, so adding that edge gives the position on the ruler.
  marker->SetLeft(x + marker->GetLeft() - dragOfs_);
  dragging_ = true;
}

void TRichEditWinEh::RulerItemMouseMove(TObject* sender, TShiftState, Integer x, Integer) {
  // Moves also arrive when the pointer merely passes over a marker.
  if (!dragging_) return;
  auto* marker = static_cast<TControl*>(sender);
  marker->SetLeft(x + marker->GetLeft() - dragOfs_);
}

void TRichEditWinEh::FirstIndMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x,
                                     Integer y) {
  dragging_ = false;
  // Reverses the placing in SelectionChange: with a dragOfs_ of 4, a marker at 50 gives (50 + 4 -
  // 6) * 3 / 4 = 36 points.
  Editor->GetParagraph()->SetFirstIndent(
      static_cast<Integer>((FirstInd->GetLeft() + dragOfs_ - GutterWid) / RulerAdj));
  // The left indent is stored relative to the first-line indent just changed, so it is worked out
  // again from its own marker. This has to come after the new first indent is set.
  LeftIndMouseUp(sender, button, shift, x, y);
}

void TRichEditWinEh::LeftIndMouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer) {
  dragging_ = false;
  TParaAttributes* p = Editor->GetParagraph();
  // The marker stands for the sum of both indents, so the first one is taken off: with a dragOfs_
  // of 4, a marker at 74 gives 54 points, less 36 leaves 18.
  p->SetLeftIndent(static_cast<Integer>((LeftInd->GetLeft() + dragOfs_ - GutterWid) / RulerAdj) -
                   p->GetFirstIndent());
  SelectionChange(this);
}

void TRichEditWinEh::RightIndMouseUp(TObject*, TMouseButton, TShiftState, Integer, Integer) {
  dragging_ = false;
  // Reverses the right marker's placing: on a ruler of 771 pixels, with a dragOfs_ of 4, a marker
  // at 709 gives (771 + 4 - 709 - 2) * 3 / 4 - 12 = 36 points.
  Editor->GetParagraph()->SetRightIndent(
      static_cast<Integer>((Ruler->GetClientWidth() + dragOfs_ - RightInd->GetLeft() - 2) / RulerAdj) -
      2 * GutterWid);
  SelectionChange(this);
}

void TRichEditWinEh::OKButtonClick(TObject*) {
  // The result is set before closing; in drop-down mode the form closes itself here.
  SetModalResult(mrOk);
  if (GetDropDownMode()) Close();
}

void TRichEditWinEh::CancelButtonClick(TObject*) {
  SetModalResult(mrCancel);
  if (GetDropDownMode()) Close();
}

void InitializeRichEditFormsEh() {
  InitializePrinting();
  RegisterClass(TRichEditWinEh::StaticClass());
}
