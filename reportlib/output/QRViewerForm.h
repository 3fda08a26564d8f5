// What the report preview and the XML document viewer share: the status bar, the tool bar of
// captioned buttons, the side panel of thumbnails and search results, and the zoom menu.
#pragma once

#include <initializer_list>
#include <utility>

#include "platform/controls/ComCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"

class TQRViewerForm : public TForm {
  KIV_CLASS(TQRViewerForm, TForm)
 public:
  explicit TQRViewerForm(TComponent* owner) : TForm(owner, 0) {}

  // Sizes the thumbnails to the grid's width and the page's shape.
  virtual void ResizeThumb() = 0;

  TStatusBar* StatusBar = nullptr;
  TToolBar* ToolBar1 = nullptr;
  TPageControl* Tabs = nullptr;
  TTabSheet *TabThumbs = nullptr, *TabSearchResult = nullptr;
  TDrawGrid* ThumbGrid = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TLabel* SearchTextLabel = nullptr;
  TListBox* SearchResultBox = nullptr;
  TPopupMenu* Zoommenu = nullptr;
  // The thumbnails' sizes in pixels as the last resize of their grid made them.
  Integer ThumbFontHeight = 0, ThumbDrawHeight = 0, ThumbDrawWidth = 0, ThumbTopMargin = 0,
          ThumbLeftMargin = 0;

 protected:
  void BuildStatusBar(std::initializer_list<std::pair<Integer, TAlignment>> panels);
  void BuildToolBar();
  // Tool buttons line up by their order of placing.
  TToolButton* AddButton(const String& caption, const String& hint, TNotifyEvent click, bool enabled);
  template <class F>
  TToolButton* AddButton(const String& caption, const String& hint, void (F::*click)(TObject*),
                         bool enabled = false) {
    return AddButton(caption, hint, TNotifyEvent(static_cast<F*>(this), click), enabled);
  }
  // The tabs of thumbnails and search results down the left side; the grid resizes its thumbnails.
  void BuildSidePanel(Integer width, Integer searchLabelWidth, TDrawCellEvent drawThumb,
                      TSelectCellEvent selectThumb, TNotifyEvent resultClick);
  void ShowSidePanel(bool thumbs, bool search);
  void ShowBorderIcons(bool minimise, bool maximise, bool systemMenu);

  // 50 % to 200 % in steps of 10; an item's name holds its zoom.
  void BuildZoomMenu(TNotifyEvent click);
  void PopupZoomMenu(TControl* button);
  static bool MenuItemZoom(TObject* item, Integer& zoom);

  // The result list emptied and opened for the text searched; the finish says "No matching text"
  // and closes it again when nothing was added, and answers whether something was.
  TStrings* StartSearchResults(const String& text);
  bool FinishSearchResults();

  // The width of the thumbnails' column, measuring the height of their font on the way.
  Integer MeasureThumbColumn();
  // The thumbnail's size in the column for a page width by length; roomForNumber keeps the height of
  // a line of text for the page's number.
  void SizeThumbs(Integer column, Extended width, Extended length, bool roomForNumber);
};
