// The parts the report preview and the XML document viewer build alike: status bar, tool bar, the side
// panel of thumbnails and search results, the zoom menu and the thumbnails' sizes.
#include "reportlib/output/QRViewerForm.h"

#include <algorithm>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "reportlib/output/QRPreviewTexts.h"

// Assembles a viewer window from shared building blocks: status bar, tool bar, side panel and zoom
// menu, each created with the form as owner. The Build methods fill the pointers that the other
// methods use unchecked, so BuildToolBar has to run before AddButton, BuildSidePanel before the
// panel, search and thumbnail methods, and BuildZoomMenu before PopupZoomMenu. A resize of the
// grid goes to ResizeThumb, which a derived form supplies. MeasureThumbColumn stores the font
// height that SizeThumbs reads, so it comes first.
void TQRViewerForm::BuildStatusBar(std::initializer_list<std::pair<Integer, TAlignment>> panels) {
  StatusBar = new TStatusBar(this);
  StatusBar->SetParent(this);
  for (const auto& [width, alignment] : panels) {
    TStatusPanel* panel = StatusBar->GetPanels()->Add();
    panel->SetWidth(width);
    panel->SetAlignment(alignment);
  }
}

void TQRViewerForm::BuildToolBar() {
  ToolBar1 = new TToolBar(this);
  ToolBar1->SetParent(this);
  ToolBar1->SetShowCaptions(true);
  ToolBar1->SetButtonHeight(32);
}

TToolButton* TQRViewerForm::AddButton(const String& caption, const String& hint, TNotifyEvent click,
                                      bool enabled) {
  auto* button = new TToolButton(this);
  button->SetCaption(caption);
  button->SetHint(hint);
  button->SetShowHint(true);
  button->SetEnabled(enabled);
  button->OnClick = click;
  // The count is taken before this button joins the bar, so the first three buttons get 0, 100 and
  // 200 and each new one lands to the right of those before it.
  button->SetLeft(ToolBar1->GetButtonCount() * 100);
  button->SetParent(ToolBar1);
  return button;
}

void TQRViewerForm::BuildSidePanel(Integer width, Integer searchLabelWidth, TDrawCellEvent drawThumb,
                                   TSelectCellEvent selectThumb, TNotifyEvent resultClick) {
  Tabs = new TPageControl(this);
  Tabs->SetParent(this);
  Tabs->SetAlign(alLeft);
  Tabs->SetWidth(width);
  TabThumbs = new TTabSheet(this);
  TabThumbs->SetPageControl(Tabs);
  TabThumbs->SetCaption(qrtexts::ThumbnailsTab);
  TabSearchResult = new TTabSheet(this);
  TabSearchResult->SetPageControl(Tabs);
  TabSearchResult->SetCaption(qrtexts::SearchResultsTab);
  ThumbGrid = new TDrawGrid(this);
  ThumbGrid->SetParent(TabThumbs);
  ThumbGrid->SetAlign(alClient);
  ThumbGrid->SetColCount(1);
  ThumbGrid->SetRowCount(1);
  ThumbGrid->SetFixedCols(0);
  ThumbGrid->SetFixedRows(0);
  ThumbGrid->SetOptions(TGridOptions{goRowSelect});
  ThumbGrid->OnDrawCell = drawThumb;
  ThumbGrid->OnSelectCell = selectThumb;
  // ResizeThumb is virtual, so the derived form's page shape decides the thumbnail size whenever
  // the panel's width changes.
  ThumbGrid->OnResize = [this](TObject*) { ResizeThumb(); };
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetParent(TabSearchResult);
  GroupBox1->SetAlign(alTop);
  GroupBox1->SetHeight(48);
  GroupBox1->SetCaption(qrtexts::SearchTextGroup);
  SearchTextLabel = new TLabel(this);
  SearchTextLabel->SetParent(GroupBox1);
  SearchTextLabel->SetBounds(10, 20, searchLabelWidth, 18);
  SearchResultBox = new TListBox(this);
  SearchResultBox->SetParent(TabSearchResult);
  SearchResultBox->SetAlign(alClient);
  // Stays disabled until StartSearchResults opens it, so no click is taken while there is nothing
  // to jump to.
  SearchResultBox->SetEnabled(false);
  SearchResultBox->OnClick = resultClick;
}

void TQRViewerForm::ShowSidePanel(bool thumbs, bool search) {
  Tabs->SetVisible(thumbs || search);
  TabThumbs->SetTabVisible(thumbs);
  TabSearchResult->SetTabVisible(search);
}

void TQRViewerForm::ShowBorderIcons(bool minimise, bool maximise, bool systemMenu) {
  // Starts from the icons the form has now and only takes away: true leaves an icon as it is and
  // does not bring back one removed earlier.
  TBorderIcons icons = GetBorderIcons();
  const std::pair<TBorderIcon, bool> boxes[] = {
      {biMinimize, minimise}, {biMaximize, maximise}, {biSystemMenu, systemMenu}};
  for (const auto& [icon, shown] : boxes)
    if (!shown) icons >> icon;
  SetBorderIcons(icons);
}

void TQRViewerForm::BuildZoomMenu(TNotifyEvent click) {
  Zoommenu = new TPopupMenu(this);
  for (Integer zoom = 50; zoom <= 200; zoom += 10) {
    auto* item = new TMenuItem(this);
    // A component name may not start with a digit, hence the letter in front; MenuItemZoom drops
    // it again to read the number.
    item->SetName(u"N" + IntToStr(zoom));
    item->SetCaption(IntToStr(zoom) + u"%");
    item->OnClick = click;
    Zoommenu->GetItems()->Add(item);
  }
}

void TQRViewerForm::PopupZoomMenu(TControl* button) {
  const TPoint p = button->ClientToScreen(TPoint(button->GetWidth() / 2, button->GetHeight() / 2));
  Zoommenu->Popup(p.X, p.Y);
}

bool TQRViewerForm::MenuItemZoom(TObject* item, Integer& zoom) {
  // A null or foreign object fails the cast and gives false. "N120" gives 120; use zoom only when
  // the answer is true.
  const auto* component = dynamic_cast<TComponent*>(item);
  return component && TryStrToInt(component->GetName().substr(1), zoom);
}

TStrings* TQRViewerForm::StartSearchResults(const String& text) {
  SearchResultBox->SetEnabled(true);
  SearchTextLabel->SetCaption(text);
  TStrings* items = SearchResultBox->GetItems();
  items->Clear();
  return items;
}

bool TQRViewerForm::FinishSearchResults() {
  TStrings* items = SearchResultBox->GetItems();
  // The count is checked before the notice is added, so the notice never passes for a result, and
  // the disabled box keeps it from being clicked.
  if (items->GetCount() > 0) return true;
  items->Add(qrtexts::NoMatchingText);
  SearchResultBox->SetEnabled(false);
  return false;
}

Integer TQRViewerForm::MeasureThumbColumn() {
  {
    // Measured off screen: the grid's own canvas draws only while it paints.
    TBitmap measure;
    measure.GetCanvas()->GetFont()->Assign(ThumbGrid->GetFont());
    ThumbFontHeight = measure.GetCanvas()->TextHeight(u"P");
  }
  // The floor of 40 leaves SizeThumbs at least 20 pixels of width after it takes off its own 20.
  return std::max(ThumbGrid->GetClientWidth() - 4, 40);
}

void TQRViewerForm::SizeThumbs(Integer column, Extended width, Extended length, bool roomForNumber) {
  // A column of 120 and a page of 2100 by 2970 give a width of 100 and a height of 141, or 128
  // with a 13-pixel line kept for the number, and a left margin of 10. The page width must not be
  // zero, since it divides.
  ThumbDrawWidth = column - 20;
  ThumbDrawHeight =
      std::max(20, RoundInt(ThumbDrawWidth / width * length - (roomForNumber ? ThumbFontHeight : 0)));
  ThumbGrid->SetDefaultRowHeight(ThumbDrawHeight);
  ThumbLeftMargin = RoundInt((column - ThumbDrawWidth) / 2.0);
  ThumbTopMargin = 0;
}
