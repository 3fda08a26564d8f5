// Web controls: report controls that print nothing on paper and become the elements and scripts of
// an interactive page when the report is exported as a web form (labels, buttons, menus, drop
// lists, frames, splitters, tabs, a search, an index, a cross-tab and more).
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/StringList.h"
#include "reportlib/engine/controls/QRDataTexts.h"
#include "reportlib/engine/controls/QRLabels.h"
#include "reportlib/engine/controls/QRPGrid.h"
#include "reportlib/engine/controls/QRShapes.h"
#include "reportlib/output/filters/QRHTMLFilter.h"

// During an export, the Print of a web control calls PrintWeb, which hands the control and its
// position to an HTML filter in script mode; WriteWeb then writes the control's element into the
// page. Labels, buttons and menus share one WriteWeb with overridable pieces, while the other
// controls write their own. Controls that work together know each other by name only, and the
// setters check those names against the report's first band. That check is skipped while a form
// loads, so stored names can still turn out to have no control. Each control also tells through
// WebHeadNeeds what it requires in the page's head.
class TCustomRezavOze;

// The order is the index into the word table behind WebCursorWord, so a value may not be moved or
// inserted here alone. The underscore at the end of default_ and auto_ keeps them apart from the
// C++ keywords.
enum class TWebCursors {
  default_,
  auto_,
  crosshair,
  e_resize,
  grab,
  help,
  move,
  n_resize,
  ne_resize,
  nw_resize,
  pointer,
  progress,
  s_resize,
  se_resize,
  sw_resize,
  text,
  w_resize,
  wait,
  not_allowed,
  no_drop
};
// Tied by position to the word table behind WebBorderStyleWord.
enum class TQRWebBorderStyles {
  b_none,
  b_hidden,
  b_dotted,
  b_dashed,
  b_solid,
  b_double,
  b_groove,
  b_ridge,
  b_inset,
  b_outset,
  b_initial,
  b_inherit
};
// Tied by position to its word table as well. A label uses these words only while its
// BorderPixelWidth is below 1.
enum class TQRWebBorderWidths { b_thin, b_medium, b_thick };
enum class TQRButtonDrawType { standard, canvas };
enum class TQRButtonAction { null_, get, post, inWindow, first, prev, next, last, zoom, scripted, testEcho };
enum class TQRWebMenuMode { mainMenu, subMenu };
enum class TQRFrameMode { asNormal, subForm };
enum class TQRCheckBoxStyle { cbHtml, cbText, cbImage };
enum class TQRWebSplitterAction { marker, toSplitter, drag, click };
enum class TQRWebSplitterInitState { isOpen, isClosed };
enum class TSplitterDirection { UpDown, LeftRight };
enum class TLoadContentMethod { lm_text, lm_get, lm_fromFile, lm_none };
enum class TQRWebDataType {
  wShortDate,
  wLongDate,
  wFullDateTime,
  wTimehhmm,
  wTimehhmmss,
  wDay,
  wMonth,
  wLocale
};

// The CSS words of the enumerations.
String WebCursorWord(TWebCursors c);
String WebBorderStyleWord(TQRWebBorderStyles s);
String WebBorderWidthWord(TQRWebBorderWidths w);
// Whether a text is "#RRGGBB"; its colour into color when it is.
bool WebColorToColor(const String& text, TColor& color);
// "#rrggbb" of a colour.
String WebHex(TColor color);
// The names of a list given with commas, or else with blanks; pieces trimmed, empty ones dropped.
std::vector<String> SplitStringToList(const String& text);

// What every web control shares: the printing hook and the lookup of the controls it names.
class TQRWebPart : public IQRWebControl {
 public:
  // The control named so on the report's first band, or null.
  TControl* FindOnFirstBand(const String& name) const;
  // Accepts a name only when a control of one of the classes (by exact class name) has it on the
  // report's first band; empty names always, any name while the control is being loaded.
  bool AcceptsReference(const String& name, std::initializer_list<const char16_t*> classes,
                        bool evenWhileLoading = false) const;

 protected:
  // Called from the initialiser lists of the controls with this. The printable base has to stand
  // before TQRWebPart in the class's base list, so that it is constructed when the pointer is
  // taken. The constructor only stores the pointer.
  explicit TQRWebPart(TQRPrintable* self) : self_(self) {}
  // Hands the control to an HTML export in script mode; false when there is none.
  bool PrintWeb(Integer OfsX, Integer OfsY);
  // The control's box in the document's pixels.
  double PixelWidth() const;
  double PixelHeight() const;
  // Derived from the control's name on each call, so it follows a renaming. It serves as the
  // element's ID and in the style rule for rounded corners, so both refer to the same element.
  String Id() const { return JsIdent(self_->GetName()); }
  // The control this part belongs to, the same object seen as a printable. It is not owned, and it
  // gives access to the size, parent, name and filter, which this class does not inherit.
  TQRPrintable* self_;
};

// Base of the label family and usable by itself. Its markup follows a fixed pattern; derived
// classes change it by overriding Visibility, Events and WriteAfter and do not need a WriteWeb of
// their own.
class TQRWebLabel : public TQRLabel, public TQRWebPart {
  KIV_CLASS(TQRWebLabel, TQRLabel)
 public:
  explicit TQRWebLabel(TComponent* owner);
  ~TQRWebLabel() override;

  const String& GetQRWebColor() const { return qrWebColor_; }
  // Takes "#RRGGBB" only; another text is ignored and the old colour stays.
  void SetQRWebColor(const String& value);
  const String& GetQRWebFlashColor() const { return qrWebFlashColor_; }
  void SetQRWebFlashColor(const String& value);
  TStrings* GetWebStyle() const { return webStyle_.get(); }
  TStrings* GetClickScript() const { return clickScript_.get(); }
  // Assign copies the lines, so the list passed in remains the caller's.
  void SetClickScript(TStrings* value) { clickScript_->Assign(value); }

  TWebCursors WebCursor = TWebCursors::default_;
  TQRWebBorderStyles BorderStyle = TQRWebBorderStyles::b_none;
  TColor BorderColor = clBlack;
  TQRWebBorderWidths BorderWidth = TQRWebBorderWidths::b_thin;
  // From 1 upwards it replaces BorderWidth in the page; at 0 the word of BorderWidth is written.
  Integer BorderPixelWidth = 0;
  // When set, the caption is written as markup without any conversion; when clear, its characters
  // are converted and its blanks made non-breaking.
  bool CaptionIsHtml = false;
  // Normally set along with the text by SetQRWebFlashColor; writing it directly leaves the text
  // unchanged.
  TColor FlashColor = static_cast<TColor>(0xC0C0C0);
  bool RoundedCorners = false;
  // Takes effect only together with RoundedCorners, because the shadow is part of that style rule.
  bool UseShadow = false;
  // In pixels. With RoundedCorners set, WriteWeb raises a smaller value to 5 and stores it back,
  // so the default 0 reads 5 after an export.
  Integer CornerRadius = 0;

  void Print(Integer OfsX, Integer OfsY) override;
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 protected:
  void Paint() override;
  // The element's visibility, event attributes and what follows the element.
  virtual String Visibility() const;
  // Goes inside the element's opening tag. In the BUTTON form it follows directly behind a closing
  // quote, so an override's text needs a leading blank.
  virtual String Events() const { return {}; }
  // Called by WriteWeb once the element is written, with the same position; a plain label adds
  // nothing.
  virtual void WriteAfter(TQRGHTMLDocumentFilter&, double, double) {}
  // The visibility is a parameter, not read from the control, so a caller can write an element in
  // another state than the control's own.
  String LabelStyle(double x, double y, double w, double h, const String& visibility) const;
  String CaptionMarkup() const;
  String BorderText() const;

 private:
  // The colours as they were entered; the values used for drawing and markup are kept apart from
  // them, in Color and FlashColor.
  String qrWebColor_ = u"#FFFFFF", qrWebFlashColor_ = u"#FFFFFF";
  std::unique_ptr<TStringList> webStyle_, clickScript_;
};

// Keeps its entries in the list it inherits as the click script, so it has no separate script:
// changing one changes the other.
class TQRWebDropList : public TQRWebLabel {
  KIV_CLASS(TQRWebDropList, TQRWebLabel)
 public:
  explicit TQRWebDropList(TComponent* owner) : TQRWebLabel(owner) {}
  // The list stays the control's; callers may edit it but not free it.
  TStrings* GetItems() const { return GetClickScript(); }
  void SetItems(TStrings* value) { SetClickScript(value); }
  String Text;
  TColor ContentFlashColor = clSilver;

 protected:
  String Events() const override;
  void WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) override;
};

// A label whose additions to the page come from WriteAfter; the element itself is the inherited
// one.
class TQRWebData : public TQRWebLabel {
  KIV_CLASS(TQRWebData, TQRWebLabel)
 public:
  explicit TQRWebData(TComponent* owner) : TQRWebLabel(owner) {}
  TQRWebDataType DataType = TQRWebDataType::wShortDate;
  Integer UpdateInterval = 0;

 protected:
  void WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) override;
};

// Holds the names of the controls it works with, never pointers, so deleting or renaming one of
// them leaves a stale name here. TQRWebLabel::WriteWeb knows this class and reads UseHTMLButton
// and URLUpImage from it.
class TQRWebButton : public TQRWebLabel {
  KIV_CLASS(TQRWebButton, TQRWebLabel)
 public:
  explicit TQRWebButton(TComponent* owner);

  const String& GetWebInputName() const { return webInputName_; }
  // Only names of inputs and drop lists of the first band; the first other name is refused.
  void SetWebInputName(const String& value);
  const String& GetWebStatusLabel() const { return statusLabel_; }
  // An unsuitable name is ignored without a message, as in the other setters for a single name;
  // only the list setters report one.
  void SetWebStatusLabel(const String& value);
  const String& GetWebPageLabel() const { return pageLabel_; }
  void SetWebPageLabel(const String& value);
  const String& GetDisplayControl() const { return displayControl_; }
  void SetDisplayControl(const String& value);

  // A URLUpImage that is not empty becomes the background of the DIV form; with UseHTMLButton it
  // is not written into the element.
  String URLUpImage, URLDownImage, URLOverImage, RequestURL, WebStatusMessage, Text;
  TQRButtonAction ButtonAction = TQRButtonAction::null_;
  Integer ReportWindowLeft = 100, ReportWindowTop = 100, ReportWindowWidth = 400, ReportWindowHeight = 400;
  // Chooses a BUTTON element in place of the styled DIV. The font, colours, alignment and border
  // set on the control are then not in its inline style.
  bool UseHTMLButton = false;
  TQRButtonDrawType DrawType = TQRButtonDrawType::standard;

  unsigned WebHeadNeeds() const override;

 protected:
  String Events() const override;
  void WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) override;
  // The statement a menu option's click ends with.
  virtual String AfterClick() const { return {}; }
  void WriteColoursAndHover(TQRGHTMLDocumentFilter& page, bool images) const;
  String webInputName_, statusLabel_, pageLabel_, displayControl_;
};

// Menus form a tree in which each child names its parent; the parent learns its children only in
// Prepare. Both the children and the top menu are found on the first band only.
class TQRWebMenu : public TQRWebButton {
  KIV_CLASS(TQRWebMenu, TQRWebButton)
 public:
  explicit TQRWebMenu(TComponent* owner) : TQRWebButton(owner) {}
  const String& GetParentMenu() const { return parentMenu_; }
  // Any name while loading: a sub-menu may be stored before its parent.
  void SetParentMenu(const String& value);
  // Rebuilds both lists, so it has to run after the controls are named and before GetMenuOptions
  // or GetSubMenus is read.
  void Prepare() override;
  // Names with a comma behind each, as in "Opt1,Sub1,", sub-menus included. SplitStringToList
  // copes with the last comma, since it drops empty pieces. The list is empty until Prepare has
  // run.
  const String& GetMenuOptions() const { return menuOptions_; }
  // The part of GetMenuOptions that consists of menus, in the same form.
  const String& GetSubMenus() const { return subMenus_; }

  Integer ExpansionPercent = 0;
  bool DropOnRollover = false, ExpandOnClick = false, InheritParentStyle = false;
  TQRWebMenuMode MenuMode = TQRWebMenuMode::mainMenu;

 protected:
  String Visibility() const override;
  void WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  // parentMenu_ is a setting; the other two are results that Prepare overwrites.
  String parentMenu_, menuOptions_, subMenus_;
};

// An entry of a menu that cannot itself have children: the references accept only a TQRWebMenu as
// parent.
class TQRWebMenuOption : public TQRWebButton {
  KIV_CLASS(TQRWebMenuOption, TQRWebButton)
 public:
  explicit TQRWebMenuOption(TComponent* owner) : TQRWebButton(owner) {}
  const String& GetParentMenu() const { return parentMenu_; }
  // The parent must be a TQRWebMenu on the first band, except while loading, when the name is
  // taken as stored.
  void SetParentMenu(const String& value);
  bool InheritParentStyle = false;

 protected:
  // An option starts out hidden whatever its own Visible setting says, so something in the page
  // has to reveal it.
  String Visibility() const override { return u"hidden"; }
  void WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) override;
  String AfterClick() const override;

 private:
  String parentMenu_;
};

class TQRDropDown : public TQRWebLabel {
  KIV_CLASS(TQRDropDown, TQRWebLabel)
 public:
  explicit TQRDropDown(TComponent* owner) : TQRWebLabel(owner) {}
  Integer DropHeight = 100;
  String HTMLClosed, HTMLOpen, URLDropdownContent;
  bool DropScrolled = false;
  TLoadContentMethod DropDownLoadMethod = TLoadContentMethod::lm_text;
  // Asks for the request support in the page's head only when the content is fetched by lm_get;
  // the other methods ask for nothing.
  unsigned WebHeadNeeds() const override {
    return DropDownLoadMethod == TLoadContentMethod::lm_get ? qrwHeadGet : 0;
  }

 protected:
  String Events() const override;
  void WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) override;
};

// A web control without text of its own: a placeholder at design time.
class TQRWebPrintable : public TQRPrintable, public TQRWebPart {
  // The base for controls that are neither labels, check boxes nor shapes. It supplies printing
  // and the design-time look; a class derived from it has to supply WriteWeb.
  KIV_CLASS(TQRWebPrintable, TQRPrintable)
 public:
  // TQRPrintable is constructed first, so the pointer passed to TQRWebPart refers to a finished
  // base.
  explicit TQRWebPrintable(TComponent* owner) : TQRPrintable(owner), TQRWebPart(this) {}
  void Print(Integer OfsX, Integer OfsY) override { PrintWeb(OfsX, OfsY); }

 protected:
  void Paint() override;
};

// Other controls name frames as their source or target, and their setters accept this exact class
// only. It repeats the label's border settings because it does not derive from TQRWebLabel.
class TQRReportFrame : public TQRWebPrintable {
  KIV_CLASS(TQRReportFrame, TQRWebPrintable)
 public:
  explicit TQRReportFrame(TComponent* owner) : TQRWebPrintable(owner) {}
  const String& GetContentFrame() const { return contentFrame_; }
  void SetContentFrame(const String& value);

  TWebCursors WebCursor = TWebCursors::default_;
  // Solid here, unlike the labels, which start without a border.
  TQRWebBorderStyles BorderStyle = TQRWebBorderStyles::b_solid;
  TColor BorderColor = clBlack;
  TQRWebBorderWidths BorderWidth = TQRWebBorderWidths::b_thin;
  Integer BorderPixelWidth = 0;
  bool AutoLoad = false;
  String RequestURL, IndexKeyname;
  TQRFrameMode FrameMode = TQRFrameMode::asNormal;
  Integer MinimumWidth = 0, MinimumHeight = 0;
  bool RoundedCorners = false, UseShadow = false;
  Integer CornerRadius = 0;

  // Only a frame that loads its content by itself needs the request support in the page's head.
  unsigned WebHeadNeeds() const override { return AutoLoad ? qrwHeadGet : 0; }
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  String contentFrame_;
};

// Ties a search together out of separate controls: two buttons, an input, three check boxes, a
// label and the frame to search. All of them are kept by name.
class TQRWebFinder : public TQRWebPrintable {
  KIV_CLASS(TQRWebFinder, TQRWebPrintable)
 public:
  explicit TQRWebFinder(TComponent* owner) : TQRWebPrintable(owner) {}
  void SetSearchButton(const String& v);
  void SetNextButton(const String& v);
  void SetSearchInput(const String& v);
  // This and the next two accept only a TQRWebCheckBox, not the plain check box it derives from.
  void SetSearchCaseCheck(const String& v);
  void SetSearchWordCheck(const String& v);
  void SetSearchJumpCheck(const String& v);
  void SetSearchLabel(const String& v);
  void SetTargetFrame(const String& v);
  const String& GetSearchButton() const { return searchButton_; }
  const String& GetNextButton() const { return nextButton_; }
  const String& GetSearchInput() const { return searchInput_; }
  const String& GetSearchWordCheck() const { return searchWordCheck_; }
  const String& GetSearchLabel() const { return searchLabel_; }
  const String& GetTargetFrame() const { return targetFrame_; }

  // Russian for a request to enter the text to search for; set another text for pages in other
  // languages.
  String NoTextErrorMsg = u"Введите текст для поиска";
  TQRCheckBoxStyle CheckBoxStyle = TQRCheckBoxStyle::cbHtml;

  // Asked for unconditionally, even when none of the names is set.
  unsigned WebHeadNeeds() const override { return qrwHeadSearch; }
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  // The names of the case and jump check boxes have no getter, so code outside the class can set
  // but not read them.
  String searchButton_, nextButton_, searchInput_, searchCaseCheck_, searchWordCheck_, searchJumpCheck_,
      searchLabel_, targetFrame_;
};

// Connects a button, the frame the index is taken from and the frame it belongs in.
class TQRWebIndex : public TQRWebPrintable {
  KIV_CLASS(TQRWebIndex, TQRWebPrintable)
 public:
  explicit TQRWebIndex(TComponent* owner) : TQRWebPrintable(owner) {}
  // Accepts TQRWebButton alone, whereas the finder's buttons may also be of the older class.
  void SetIndexButton(const String& v);
  void SetContentFrame(const String& v);
  void SetIndexFrame(const String& v);
  const String& GetIndexButton() const { return indexButton_; }
  const String& GetContentFrame() const { return contentFrame_; }
  const String& GetIndexFrame() const { return indexFrame_; }
  // The name of the text controls whose lines the index lists.
  String IndexControl;

  unsigned WebHeadNeeds() const override { return qrwHeadIndex; }
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  String indexButton_, contentFrame_, indexFrame_;
};

// Works with two frames, a button, an input and a label. Both frames must be a TQRReportFrame, and
// nothing checks that they differ.
class TQRWebPageExtractor : public TQRWebPrintable {
  KIV_CLASS(TQRWebPageExtractor, TQRWebPrintable)
 public:
  explicit TQRWebPageExtractor(TComponent* owner) : TQRWebPrintable(owner) {}
  void SetContentFrame(const String& v);
  void SetDisplayFrame(const String& v);
  void SetSelectButton(const String& v);
  void SetPageInput(const String& v);
  void SetPageLabel(const String& v);
  const String& GetContentFrame() const { return contentFrame_; }
  const String& GetDisplayFrame() const { return displayFrame_; }
  const String& GetSelectButton() const { return selectButton_; }
  const String& GetPageInput() const { return pageInput_; }
  const String& GetPageLabel() const { return pageLabel_; }

  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  String contentFrame_, displayFrame_, selectButton_, pageInput_, pageLabel_;
};

// The frames, the button and the field list are references checked against the first band; the
// field names and the table's look are plain settings that are taken unchecked.
class TQRWebCrossTab : public TQRWebPrintable {
  KIV_CLASS(TQRWebCrossTab, TQRWebPrintable)
 public:
  explicit TQRWebCrossTab(TComponent* owner) : TQRWebPrintable(owner) {}
  void SetContentFrame(const String& v);
  void SetDisplayFrame(const String& v);
  void SetXTabButton(const String& v);
  // Takes a TQRWebDropList, not an input.
  void SetDataFieldInput(const String& v);
  const String& GetContentFrame() const { return contentFrame_; }
  const String& GetDisplayFrame() const { return displayFrame_; }
  const String& GetXTabButton() const { return xTabButton_; }
  const String& GetDataFieldInput() const { return dataFieldInput_; }

  String RowField, ColumnField, DataVariable, DisplayTablename = u"table1", XTabTitle;
  bool DoRowTotals = false, DoColumnTotals = false, UseDataVarInput = false;
  // Red is in the low byte, so these read backwards compared with the page's notation: 0xFF0000 is
  // the blue "#0000ff" and 0xF0CAA6 is "#a6caf0".
  TColor HeadingColor = static_cast<TColor>(0xFF0000), HeadingBackground = static_cast<TColor>(0xF0CAA6);
  TColor CellColor = clBlack, CellBackground = clWhite, BorderColor = clBlack;
  Integer BorderWidth = 1, FontSize = 10, RowHeight = 20, Padding = 5, TableOffsetX = 50, TableOffsetY = 50;

  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  String contentFrame_, displayFrame_, xTabButton_, dataFieldInput_;
};

// Derives from the report's check box to keep its behaviour, and so has to repeat the cursor and
// border settings that the labels get from TQRWebLabel.
class TQRWebCheckBox : public TQRPCheckBox, public TQRWebPart {
  KIV_CLASS(TQRWebCheckBox, TQRPCheckBox)
 public:
  explicit TQRWebCheckBox(TComponent* owner) : TQRPCheckBox(owner), TQRWebPart(this) {}
  // Replaces the inherited printing altogether, so the box does not appear on paper.
  void Print(Integer OfsX, Integer OfsY) override { PrintWeb(OfsX, OfsY); }
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

  Integer LeftMargin = 0, TopMargin = 0;
  TWebCursors WebCursor = TWebCursors::default_;
  TQRWebBorderStyles BorderStyle = TQRWebBorderStyles::b_none;
  TColor BorderColor = clBlack;
  TQRWebBorderWidths BorderWidth = TQRWebBorderWidths::b_thin;
  Integer BorderPixelWidth = 0;
  TQRCheckBoxStyle CheckBoxStyle = TQRCheckBoxStyle::cbHtml;
  String Text, CheckedText, URLCheckedImage, URLUnCheckedImage, DesignBMPFile;

 protected:
  void Paint() override;
};

// Here the button may be of either button class, while the input, label and frame must match their
// one class exactly.
class TQRWebPageSelect : public TQRWebPrintable {
  KIV_CLASS(TQRWebPageSelect, TQRWebPrintable)
 public:
  explicit TQRWebPageSelect(TComponent* owner) : TQRWebPrintable(owner) {}
  void SetPageButton(const String& v);
  void SetPageInput(const String& v);
  void SetWebPageLabel(const String& v);
  void SetTargetFrame(const String& v);
  const String& GetPageButton() const { return pageButton_; }
  const String& GetPageInput() const { return pageInput_; }
  const String& GetWebPageLabel() const { return pageLabel_; }
  const String& GetTargetFrame() const { return targetFrame_; }

  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  String pageButton_, pageInput_, pageLabel_, targetFrame_;
};

// A shape, so its colour lives in the brush and pen, and SetQRWebColor sets both. Like the other
// web controls it is handed to the page and not printed.
class TQRWebSplitter : public TQRShape, public TQRWebPart {
  KIV_CLASS(TQRWebSplitter, TQRShape)
 public:
  explicit TQRWebSplitter(TComponent* owner);
  void Print(Integer OfsX, Integer OfsY) override { PrintWeb(OfsX, OfsY); }
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

  // Accepts a control of any class on the first band, unlike the setters below, which each demand
  // one class.
  void SetTopSplitterName(const String& v);
  void SetLeftFrame(const String& v);
  void SetRightFrame(const String& v);
  void SetWebStatusLabel(const String& v);
  const String& GetTopSplitterName() const { return topSplitterName_; }
  const String& GetWebStatusLabel() const { return statusLabel_; }
  const String& GetQRWebColor() const { return qrWebColor_; }
  void SetQRWebColor(const String& value);

  TWebCursors WebCursor = TWebCursors::default_;
  TQRWebBorderStyles BorderStyle = TQRWebBorderStyles::b_none;
  TColor BorderColor = clBlack;
  TQRWebBorderWidths BorderWidth = TQRWebBorderWidths::b_thin;
  Integer BorderPixelWidth = 0;
  TQRWebSplitterAction ActionMode = TQRWebSplitterAction::marker;
  TColor FlashColor = clSilver;
  String WebStatusMessage, Text, TextClosed;
  TQRWebSplitterInitState InitialState = TQRWebSplitterInitState::isOpen;
  TSplitterDirection Direction = TSplitterDirection::UpDown;
  TAlignment Alignment = taLeftJustify;
  Integer PositionMax = 0, PositionMin = 0;

 private:
  void WriteUpDownCollapse(TQRGHTMLDocumentFilter& page) const;
  void WriteSideCollapse(TQRGHTMLDocumentFilter& page) const;
  void WriteDrag(TQRGHTMLDocumentFilter& page, bool vertical) const;
  // The colour text starts as white, but this initial value alone does not touch the brush or pen;
  // only SetQRWebColor brings them into line.
  String topSplitterName_, leftFrame_, rightFrame_, statusLabel_, qrWebColor_ = u"#FFFFFF";
};

// The control that the input references of buttons, finders, page selectors and page extractors
// point to; they look for exactly this class.
class TQRWebInput : public TQRWebPrintable {
  KIV_CLASS(TQRWebInput, TQRWebPrintable)
 public:
  explicit TQRWebInput(TComponent* owner);
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

  TWebCursors WebCursor = TWebCursors::default_;
  TColor BorderColor = clBlack;
  // PostButton is a plain field: assigning it does not check that a control of that name exists.
  String InitialValue, PostButton;
  TQRWebBorderWidths BorderWidth = TQRWebBorderWidths::b_thin;
  Integer BorderPixelWidth = 0;
};

// Combines existing buttons into a row of tabs. The buttons stay controls of their own and are
// only named here.
class TQRWebTabs : public TQRWebPrintable {
  KIV_CLASS(TQRWebTabs, TQRWebPrintable)
 public:
  explicit TQRWebTabs(TComponent* owner) : TQRWebPrintable(owner) {}
  const String& GetTabButtons() const { return tabButtons_; }
  // Only names of buttons of the first band; the first other name is refused.
  void SetTabButtons(const String& value);
  const String& GetSelectedColor() const { return selectedColor_; }
  // Stores the text only when it is "#RRGGBB"; otherwise the previous colour stays, without a
  // message.
  void SetSelectedColor(const String& value);
  const String& GetSelectedFontColor() const { return selectedFontColor_; }
  void SetSelectedFontColor(const String& value);

  Integer InitialTab = 0;
  // Not checked against the first band, in contrast to the names given to SetTabButtons.
  String TabFrame;

  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

 private:
  // Both colours start with the same grey, so set at least one of them, or the selected tab's
  // caption has the colour of its background.
  String tabButtons_, selectedColor_ = u"#808080", selectedFontColor_ = u"#808080";
};

// Carries its drawing code as lines of text, owned by the control and freed with it.
class TQRWebCanvas : public TQRWebPrintable {
  KIV_CLASS(TQRWebCanvas, TQRWebPrintable)
 public:
  explicit TQRWebCanvas(TComponent* owner);
  ~TQRWebCanvas() override;
  TStrings* GetRenderCode() const { return renderCode_.get(); }
  // Copies the lines; the list passed in stays the caller's.
  void SetRenderCode(TStrings* value) { renderCode_->Assign(value); }
  void WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) override;

  TWebCursors WebCursor = TWebCursors::default_;
  TQRWebBorderStyles BorderStyle = TQRWebBorderStyles::b_none;
  TColor BorderColor = clBlack;
  TQRWebBorderWidths BorderWidth = TQRWebBorderWidths::b_thin;
  Integer BorderPixelWidth = 0;

 private:
  std::unique_ptr<TStringList> renderCode_;
};

// A picture that prints and exports like any other; in the page it carries the web controls' class.
class TQRWebImage : public TQRImage {
  // Has no TQRWebPart, so its printing is not diverted to PrintWeb and it cannot look up other
  // controls by name.
  KIV_CLASS(TQRWebImage, TQRImage)
 public:
  explicit TQRWebImage(TComponent* owner) : TQRImage(owner) {}
};

// Exports the report as an interactive page: the HTML document in script mode. Configuration faults
// of the controls are in the filter's warnings afterwards.
void ExportWebForm(TCustomRezavOze* report, TQRGHTMLDocumentFilter* filter);
// Registers the web controls' classes for form resources.
void InitializeWebControls();
