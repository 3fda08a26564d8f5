// The report component: construction, band order and layout, text measuring, the requests that
// turn into generation runs (prepare, preview, print, background), and who frees which printer.
#include "reportlib/engine/RezavOze.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "platform/classes/Lists.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRComposite.h"
#include "reportlib/engine/QRControllers.h"
#include "reportlib/engine/QRPrintable.h"
#include "reportlib/engine/QRUtils.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRExportFilter.h"

// Lays out the bands of a report, measures its text and starts its runs. Preparing, previewing and
// printing go through MakePrinter, which clears away or retires the last printer, then
// WirePrinter, then CreateReport, here or in TQRCreateReportThread; exports make or borrow a
// printer instead. available_ and GetGenerating keep a second run from starting. qrPrinter_ owns
// the current printer, retiredPrinters_ those with a preview still open, and closedPrinter_ marks
// one to be freed after the run. Changes to bands, zoom or bounds end in SetBandValues, which
// places the bands from the page's raw measures.
const TTypeInfo* QROptionsType() {
  static const TTypeInfo e =
      TTypeInfo::Enum(u"TVaruzUvuzedOption", {u"FirstPageHeader", u"LastPageFooter", u"Compression"});
  static const TTypeInfo t = TTypeInfo::Set(u"TVaruzUvuzedOptions", &e);
  return &t;
}

// ---- TRezavOzeBands ----

void TRezavOzeBands::Published(TPropBuilder<TRezavOzeBands>& p) {
  using B = TRezavOzeBands;
  // These flags are not stored: they are switches over the band list, and setting one creates or
  // deletes a band.
  p.Bool(u"HasTitle", &B::GetHasTitle, &B::SetHasTitle).Stored(false);
  p.Bool(u"HasPageHeader", &B::GetHasPageHeader, &B::SetHasPageHeader).Stored(false);
  p.Bool(u"HasColumnHeader", &B::GetHasColumnHeader, &B::SetHasColumnHeader).Stored(false);
  p.Bool(u"HasDetail", &B::GetHasDetail, &B::SetHasDetail).Stored(false);
  p.Bool(u"HasPageFooter", &B::GetHasPageFooter, &B::SetHasPageFooter).Stored(false);
  p.Bool(u"HasSummary", &B::GetHasSummary, &B::SetHasSummary).Stored(false);
}

// Gives the first band of the type in the present band order, or null; several bands may share a
// type.
TQRCustomBand* TRezavOzeBands::Find(TQRBandType type) const {
  for (TQRCustomBand* band : report_->bandList_)
    if (band->GetBandType() == type) return band;
  return nullptr;
}

// Does nothing when the wanted state already holds. Switching off deletes only the band Find
// returns, so of two bands of one type the second stays.
void TRezavOzeBands::Switch(TQRBandType type, bool value) {
  TQRCustomBand* band = Find(type);
  if (value == (band != nullptr)) return;
  if (value)
    report_->CreateBand(type);
  else
    delete band;
}

// ---- Construction ----

void TCustomRezavOze::Published(TPropBuilder<TCustomRezavOze>& p) {
  using R = TCustomRezavOze;
  p.Object(u"Bands", &R::GetBands, &R::SetBands);
  p.Object(u"Description", &R::GetDescription, &R::SetDescription);
  p.Object(u"Functions", &R::GetFunctions, &R::SetFunctions);
  // A property equal to its default is left out of a saved form, so the default has to be the
  // value a new report starts with.
  p.Set(u"Options", QROptionsType(), &R::GetOptions, &R::SetOptions)
      .Default(TVaruzUvuzedOptions{FirstPageHeader, LastPageFooter});
  p.Object(u"Page", &R::GetPage, &R::SetPage);
  p.Object(u"PrinterSettings", &R::GetPrinterSettings, &R::SetPrinterSettings);
  p.Bool(u"PrintIfEmpty", &R::GetPrintIfEmpty, &R::SetPrintIfEmpty).Default(true);
  p.Str(u"ReportTitle", &R::GetReportTitle, &R::SetReportTitle);
  p.Bool(u"ShowProgress", &R::GetShowProgress, &R::SetShowProgress).Default(true);
  p.Bool(u"SnapToGrid", &R::GetSnapToGrid, &R::SetSnapToGrid).Default(true);
  // The starting unit depends on QRDefaultInches, so there is no fixed default. The page marks its
  // own Units as not stored; the unit is kept here and handed down by SetUnits.
  p.Enum(u"Units", QRUnitType(), &R::GetUnits, &R::SetUnits).NoDefault();
  p.Int(u"Zoom", &R::GetZoom, &R::SetZoom).Default(100);
  p.IntIdent(u"BackgroundColor", TypeInfoColor(), &R::GetBackgroundColor, &R::SetBackgroundColor)
      .Default(clWhite);
  p.Str(u"BackImageControl", &R::GetBackImageControl, &R::SetBackImageControl);
  p.Bool(u"CreateInBGThread", &R::GetCreateInBGThread, &R::SetCreateInBGThread).Default(false);
  p.Bool(u"StartNewPageInComposite", &R::GetStartNewPageInComposite, &R::SetStartNewPageInComposite)
      .Default(false);
  p.Int(u"PagesInPreview", &R::GetPagesInPreview, &R::SetPagesInPreview).Default(0);
  p.Object(u"PreviewController", &R::GetPreviewController, &R::SetPreviewController);
  p.Int(u"PreviewWidth", &R::GetPreviewWidth, &R::SetPreviewWidth).Default(500);
  p.Int(u"PreviewHeight", &R::GetPreviewHeight, &R::SetPreviewHeight).Default(500);
  p.Int(u"PreviewLeft", &R::GetPreviewLeft, &R::SetPreviewLeft).Default(0);
  p.Int(u"PreviewTop", &R::GetPreviewTop, &R::SetPreviewTop).Default(0);
  p.Enum(u"PrevFormStyle", FormStyleTypeInfo(), &R::GetPrevFormStyle, &R::SetPrevFormStyle).Default(fsNormal);
  p.Enum(u"PreviewInitialState", WindowStateTypeInfo(), &R::GetPreviewInitialState,
         &R::SetPreviewInitialState)
      .Default(wsMaximized);
  p.Enum(u"PrevInitialZoom", ZoomStateTypeInfo(), &R::GetPrevInitialZoom, &R::SetPrevInitialZoom)
      .Default(qrZoomToFit);
  p.Bool(u"PrevShowThumbs", &R::GetPrevShowThumbs, &R::SetPrevShowThumbs).Default(true);
  p.Bool(u"PrevShowSearch", &R::GetPrevShowSearch, &R::SetPrevShowSearch).Default(true);
  p.Enum(u"PreviewDefaultSaveType", SaveTypeTypeInfo(), &R::GetPreviewDefaultSaveType,
         &R::SetPreviewDefaultSaveType)
      .Default(stPDF);
  p.Bool(u"ShowingPreview", &R::GetShowingPreview, &R::SetShowingPreview).Default(false);
  p.Event(u"BeforePrint", &R::BeforePrint, u"TQRReportBeforePrintEvent");
  p.Event(u"OnStartPage", &R::OnStartPage, u"TQRReportNotifyEvent");
  p.Event(u"OnEndPage", &R::OnEndPage, u"TQRReportNotifyEvent");
  p.Event(u"OnGetPrinterSettings", &R::OnGetPrinterSettings, u"TQRPrinterSettingsEvent");
  p.Event(u"OnApplyPrinterSettings", &R::OnApplyPrinterSettings, u"TQRPrinterSettingsEvent");
  p.Event(u"AfterPrint", &R::AfterPrintEvent);
  p.Event(u"AfterPreview", &R::AfterPreview);
  p.Event(u"OnPreviewShowing", &R::OnPreviewShowing);
  p.Event(u"OnPreview", &R::OnPreview);
}

TCustomRezavOze::TCustomRezavOze(TComponent* owner) : TCustomRezavOze(owner, 1) {}

TCustomRezavOze::TCustomRezavOze(TComponent* owner, Integer)
    : TQRBasePanel(owner),
      page_(std::make_unique<TQRPage>()),
      printerSettings_(std::make_unique<TQRPrinterSettings>()),
      userPrinterSettings_(std::make_unique<TQRPrinterSettings>()),
      environment_(std::make_unique<TQREvEnvironment>()),
      description_(std::make_unique<TStringList>()),
      bands_(std::make_unique<TRezavOzeBands>(this)),
      pageLinkInfoList_(std::make_unique<TQRPageInfoList>()),
      currLinkPage_(std::make_unique<TQRLinkPage>()) {
  controller_ = std::make_unique<TQRCustomController>(this);
  controller_->SetSelfCheck(this);
  controller_->SetParentReport(this);
  // The three names exist from the start with neutral values, so an expression that uses them
  // finds them before a run.
  environment_->AddFunction(u"PAGENUMBER", u"0");
  environment_->AddFunction(u"COLUMNNUMBER", u"0");
  environment_->AddFunction(u"REPORTTITLE", u"''");
  SetColor(clWhite);
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetShowCaption(false);
  page_->SetParentReport(this);
  const TQRPaperSize paper = DefaultPrinterPaperSize();
  // Default means that the printer named no paper; the page then keeps the one its constructor
  // chose.
  if (paper != TQRPaperSize::Default) page_->SetPaperSize(paper);
  GetFont()->SetName(u"Arial");
  GetFont()->SetSize(10);
  // The page set its first measures before it had a parent, and SetPaperSize may have been
  // skipped, so the panel gets its size here.
  page_->SetParentSizes();
}

TCustomRezavOze::~TCustomRezavOze() {
  // Set first, because RemoveBand and RebuildBandList return at once when it is true; bands that
  // go during destruction then leave the list alone.
  destroying_ = true;
  // A background run still uses the printer and the bands: it stops and ends first.
  if (bgThread_) {
    // Cancel only asks the run to stop; WaitFor makes sure it has. WaitForGeneration is not used,
    // as it rethrows the run's error, which must not leave a destructor.
    Cancel();
    bgThread_->WaitFor();
    bgThread_.reset();
  }
  if (referenceDC_) DeleteDC(referenceDC_);
  // A band may outlive its report, and a later report may come at the same address.
  for (TQRCustomBand* band : bandList_) {
    band->parentReport_ = nullptr;
    band->child_ = {};
  }
  bandList_.clear();
}

void TCustomRezavOze::ReplaceController(std::unique_ptr<TQRCustomController> controller) {
  // The old controller is freed by this assignment along with the settings it holds, such as
  // PrintIfEmpty; a caller who needs them reads them first, as TRezavOze's constructor does.
  controller_ = std::move(controller);
  controller_->SetSelfCheck(this);
  controller_->SetParentReport(this);
  controller_->SetMaster(nullptr);
}

bool TCustomRezavOze::GetPrintIfEmpty() const { return controller_->GetPrintIfEmpty(); }
void TCustomRezavOze::SetPrintIfEmpty(bool value) { controller_->SetPrintIfEmpty(value); }

void TCustomRezavOze::SetUnits(TQRUnit value) {
  page_->SetUnits(value);
  for (TQRCustomBand* band : bandList_) band->GetSize()->SetUnits(value);
  // Reaches the printables lying directly on the report; this loop does not go into the bands.
  for (Integer i = 0; i < GetControlCount(); ++i)
    if (auto* p = dynamic_cast<TQRPrintable*>(GetControl(i))) p->GetSize()->SetUnits(value);
}

void TCustomRezavOze::SetZoom(Integer value) {
  // Values outside 1 to 300 are ignored, not clamped.
  if (value < 1 || value > 300) return;
  TQRBasePanel::SetZoom(value);
  // The page's zoom has to be set before the next two calls, since both work out their pixels from
  // it.
  page_->SetZoom(value);
  page_->SetParentSizes();
  SetBandValues();
}

void TCustomRezavOze::SetPreviewController(TQRPreviewController* value) {
  if (previewController_) previewController_->RemoveFreeNotification(this);
  previewController_ = value;
  // Asks to be told when the controller is freed; Notification then clears the pointer.
  if (value) value->FreeNotification(this);
}

void TCustomRezavOze::SetHideBands(bool value) {
  hideBands_ = value;
  SetBandValues();
}

void TCustomRezavOze::SetRotateBands(Integer value) {
  rotateBands_ = value;
  RebuildBandList();
}

void TCustomRezavOze::Notification(TComponent* component, TOperation operation) {
  TQRBasePanel::Notification(component, operation);
  if (operation == opRemove && component == previewController_) previewController_ = nullptr;
  if (operation == opRemove && component == parentComposite_) parentComposite_ = nullptr;
}

void TCustomRezavOze::SetParentComposite(TQRCompositeReport* value) {
  if (parentComposite_ == value) return;
  // Either side may go first: the report forgets a freed composite.
  if (parentComposite_) RemoveFreeNotification(parentComposite_);
  parentComposite_ = value;
  if (value) FreeNotification(value);
}

void TCustomRezavOze::Loaded() {
  // The base goes first, as it ends the csLoading state, under which RebuildBandList and
  // SetBandValues return without doing anything.
  TQRBasePanel::Loaded();
  page_->Loaded();
  RebuildBandList();
}

void TCustomRezavOze::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  const bool changed = width != GetWidth() || height != GetHeight();
  TQRBasePanel::SetBounds(left, top, width, height);
  if (!page_ || !available_) return;
  // With Custom paper, resizing the panel resizes the paper: 794 pixels at zoom 100 become about
  // 2100.8 tenths. Sizes pushed by the page itself are left out, as they would come back rounded.
  if (page_->GetPaperSize() == TQRPaperSize::Custom && changed && !page_->GetParentUpdating()) {
    const Extended f = page_->GetResolution() / 254.0 * page_->GetZoom() / 100;
    page_->SetRaw(3, width / f);
    page_->SetRaw(1, height / f);
  }
  SetBandValues();
}

// ---- Bands ----

TQRCustomBand* TCustomRezavOze::CreateBand(TQRBandType BandType) {
  // The band belongs to the report's owner, usually a form, and gets a name unique there; a report
  // without owner owns it itself.
  TComponent* owner = GetOwner() ? GetOwner() : this;
  auto* band = new TQRBand(owner);
  band->SetName(QRUniqueName(owner, QRBandNameBase(BandType)));
  band->SetParent(this);
  band->SetBandType(BandType);
  return band;
}

void TCustomRezavOze::AddBand(TQRCustomBand* aBand) {
  // A band may be added repeatedly without being listed twice.
  if (std::find(bandList_.begin(), bandList_.end(), aBand) != bandList_.end()) return;
  bandList_.push_back(aBand);
  BandLinksChanged();
  // During a run the new band is only appended; the order is not rebuilt under the generator.
  if (available_) RebuildBandList();
}

void TCustomRezavOze::RemoveBand(TQRCustomBand* aBand) {
  if (destroying_) return;
  bandList_.erase(std::remove(bandList_.begin(), bandList_.end(), aBand), bandList_.end());
  BandLinksChanged();
  if (!available_) return;
  // Child links or the controller may still lead to this band during the rebuild; the mark lets
  // RebuildBandList take it out again at the end.
  removingBand_ = aBand;
  auto clear = MakeScopeExit([this] { removingBand_ = nullptr; });
  RebuildBandList();
}

void TCustomRezavOze::RebuildBandList() {
  if (GetComponentState().Contains(csLoading) || destroying_ || !available_) return;
  // The controller needs its current detail, header and footer before it registers its bands
  // below.
  AssignStandardBands();
  controller_->Collect();
  std::vector<TQRCustomBand*> list;
  auto add = [&](TQRCustomBand* band) {
    // A band is followed directly by its chain of child bands. Stopping at a band already listed
    // keeps the list free of duplicates and also ends a circular chain.
    for (TQRCustomBand* b = band; b; b = b->GetChildBand()) {
      if (std::find(list.begin(), list.end(), b) != list.end()) return;
      list.push_back(b);
    }
  };
  const std::vector<TQRCustomBand*> old = bandList_;
  auto addType = [&](TQRBandType type) {
    for (TQRCustomBand* b : old)
      if (b->GetBandType() == type) add(b);
  };
  // The order is page header, title, column header, the controller's bands, page footer, then
  // whatever is left. Within one type the former order holds, so repeated rebuilds are stable.
  addType(rbPageHeader);
  addType(rbTitle);
  addType(rbColumnHeader);
  controller_->RegisterBands(list);
  addType(rbPageFooter);
  for (TQRCustomBand* b : old) add(b);
  // Children whose parent is not among the bands go last.
  for (TQRCustomBand* b : old)
    if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
  if (removingBand_) list.erase(std::remove(list.begin(), list.end(), removingBand_), list.end());
  // Each turn moves the first band to the end: A, B, C with one turn gives B, C, A.
  for (Integer i = 0; i < rotateBands_ && !list.empty(); ++i)
    std::rotate(list.begin(), list.begin() + 1, list.end());
  bandList_ = list;
  // Called only once bandList_ holds the new order; the layout follows, since it stacks the bands
  // in that order.
  BandLinksChanged();
  SetBandValues();
}

// Works in raw tenths of a millimetre and turns to pixels only in the SetBounds call, so the
// layout does not depend on the zoom.
void TCustomRezavOze::SetBandValues() {
  if (GetComponentState().Contains(csLoading) || destroying_ || !available_ || !page_) return;
  const Extended f = page_->GetResolution() / 254.0 * page_->GetZoom() / 100;
  const Extended printable = page_->GetRaw(3) - page_->GetRaw(4) - page_->GetRaw(5);
  const Integer columns = page_->GetColumns();
  // The fraction is dropped: 1900 printable tenths in three columns without space give 633. With
  // two columns and a space of 50 the width is (1900 - 50) / 2 = 925. SetColumns keeps the divisor
  // above zero.
  const Extended columnWidth = static_cast<Integer>((printable - page_->GetRaw(6) * (columns - 1)) / columns);
  Extended top = page_->GetRaw(2);
  for (TQRCustomBand* band : bandList_) {
    // A band being destroyed gets no bounds and takes no height.
    if (band->GetComponentState().Contains(csDestroying)) continue;
    TQRCustomBand* typed = band;
    // A child band is as wide as the band at the head of its chain, so the child of a title spans
    // the page. A child without parent goes by its own type.
    while (auto* child = dynamic_cast<TQRChildBand*>(typed)) {
      if (!child->GetParentBand()) break;
      typed = child->GetParentBand();
    }
    const TQRBandType t = typed->GetBandType();
    // Group headers and footers span the page only when the columns are filled row by row;
    // otherwise they stay within one column.
    const bool fullWidth = t == rbTitle || t == rbPageHeader || t == rbPageFooter || t == rbSummary ||
                           t == rbOverlay ||
                           ((t == rbGroupHeader || t == rbGroupFooter) && page_->GetPrintOrder() == RowByRow);
    band->GetSize()->SetRaw(1, fullWidth ? printable : columnWidth);
    band->updating_ = true;
    // Hidden bands are all moved down to the page's lower edge, while their heights still add up
    // below.
    const Extended y = hideBands_ ? page_->GetRaw(1) : top;
    band->SetBounds(RoundInt(page_->GetRaw(4) * f), RoundInt(y * f), RoundInt(band->GetSize()->GetRaw(1) * f),
                    RoundInt(band->GetSize()->GetRaw(0) * f));
    band->updating_ = false;
    // Adding raw heights keeps rounding errors from piling up: ten bands of 20 tenths end at pixel
    // 76, where ten rounded heights of 8 would end at 80.
    top += band->GetSize()->GetRaw(0);
  }
}

void TCustomRezavOze::AddNotifyClient(TQRPrintable* Value) { controller_->AddNotifyClient(Value); }

// ---- Text measuring ----

Integer TCustomRezavOze::TextWidth(TFont* aFont, const String& aText) {
  // The device context is shared by all callers, and selecting a font and measuring with it are
  // two steps that no other thread may come between.
  std::lock_guard lock(referenceLock_);
  if (!referenceDC_) referenceDC_ = CreateCompatibleDC(nullptr);
  if (!referenceDC_) return 0;
  SelectObject(referenceDC_, aFont->GetHandle());
  TSize size;
  if (!GetTextExtentPoint32(referenceDC_, aText.data(), static_cast<Integer>(aText.size()), &size)) return 0;
  // One pixel is added to the measured extent; MeasuredWidthBound takes it off again for single
  // characters.
  return size.cx + 1;
}

Integer TCustomRezavOze::TextHeight(TFont* aFont, const String& aText) {
  std::lock_guard lock(referenceLock_);
  if (!referenceDC_) referenceDC_ = CreateCompatibleDC(nullptr);
  if (!referenceDC_) return 0;
  // Shared font handles live as long as the program: a handle names one font for good.
  const HFONT font = aFont->GetHandle();
  bool fresh = false;
  // The resolution -1 keeps heights of the reference device apart from page heights, which share
  // the same table under kPageFontHeights.
  auto& entry = TextHeightEntry(font, -1, aText, fresh);
  if (!fresh) return entry.second;
  SelectObject(referenceDC_, font);
  TSize size;
  if (!GetTextExtentPoint32(referenceDC_, aText.data(), static_cast<Integer>(aText.size()), &size))
    size.cy = 0;
  return entry.second = size.cy;
}

std::pair<const TCustomRezavOze::TTextHeightKey, Integer>& TCustomRezavOze::TextHeightEntry(
    HFONT font, Integer dpi, const String& text, bool& fresh) {
  // The caller holds referenceLock_, as the table and the last entry are shared. When fresh comes
  // back true, the 0 in the entry is only a placeholder that the caller has to fill in.
  fresh = false;
  if (lastTextHeight_) {
    const TTextHeightKey& last = lastTextHeight_->first;
    if (last.font == font && last.dpi == dpi && last.text == text) return *lastTextHeight_;
  }
  auto [at, added] = textHeights_.try_emplace({font, dpi, text}, 0);
  fresh = added;
  // Keeping the address works only while entries stay in place when others are added, so the
  // table's type cannot be changed to one that moves them.
  lastTextHeight_ = &*at;
  return *at;
}

namespace {

// The rounded widths less one of the characters met, per font, in blocks of 256 (kUnmeasured where not
// measured yet), with the last font's table at hand, as a label's characters share a font. A font's
// widths are the same whatever report measures them, and each thread keeps its own: a label looks its
// text up at every record without taking a lock.
constexpr Integer kUnmeasured = -2;
using TCharWidthBlock = std::array<Integer, 256>;
using TCharWidths = std::array<std::unique_ptr<TCharWidthBlock>, 256>;
// The last font's table is kept apart from the tables of all fonts: plain values a thread reaches
// directly, while the tables need the thread's own start-up and clean-up, checked at each access.
thread_local HFONT lastWidthsFont = nullptr;
thread_local TCharWidths* lastWidths = nullptr;

// Kept out of line so the map's start-up check stays off the quick path in CharWidthsOf. The
// tables are held by pointer, so lastWidths stays valid while the map grows.
[[gnu::noinline]] TCharWidths& CharWidthsOfAnother(HFONT font) {
  thread_local std::map<HFONT, std::unique_ptr<TCharWidths>> fonts;
  auto& table = fonts[font];
  if (!table) table = std::make_unique<TCharWidths>();
  lastWidthsFont = font;
  lastWidths = table.get();
  return *table;
}

TCharWidths& CharWidthsOf(HFONT font) {
  // The second test matters at the start, when both are null and a null font handle would
  // otherwise match.
  if (font == lastWidthsFont && lastWidths) [[likely]]
    return *lastWidths;
  return CharWidthsOfAnother(font);
}

}  // namespace

// Gives an upper bound for TextWidth without touching the device. Three characters with widths 6,
// 6 and 3 give 15, plus (3 + 1) / 2 = 2, plus 1, so 18. An empty text gives 1.
Integer TCustomRezavOze::TextWidthBound(TFont* aFont, const String& aText) {
  const TCharWidths& widths = CharWidthsOf(aFont->GetHandle());
  // A text is as wide as the sum of its characters' advances (no kerning); each advance is at most
  // half a pixel more than its own rounded width.
  // Counted in half pixels, to stay in whole numbers. Mostly every character was met before; the
  // others (and halves of surrogate pairs, never measured) are looked at once more out of line.
  // Half a pixel a character over the widths' sum, rounded up: the sum and half the count, rounded up.
  Int64 sum = 0;
  for (Char c : aText) {
    // The high byte picks the block and the low byte the entry: 0x0416 is entry 0x16 of block 4. A
    // block not made yet counts as unmeasured.
    const TCharWidthBlock* block = widths[c >> 8].get();
    const Integer width = block ? (*block)[c & 0xFF] : kUnmeasured;
    if (width == kUnmeasured) [[unlikely]]
      return MeasuredWidthBound(aFont, aText);
    sum += width;
  }
  return static_cast<Integer>(sum + (static_cast<Int64>(aText.size()) + 1) / 2) + 1;
}

// Computes the same bound while filling in missing widths. Widths 6, 6 and 3 give 13 + 13 + 7 = 33
// halves, so 16.5, rounded up to 17, plus 1: again 18. Both methods have to keep agreeing, as the
// result must not depend on what was measured before.
Integer TCustomRezavOze::MeasuredWidthBound(TFont* aFont, const String& aText) {
  TCharWidths& widths = CharWidthsOf(aFont->GetHandle());
  Int64 halves = 0;
  for (Char c : aText) {
    // Half of a surrogate pair has no width of its own, so -1 says that no bound can be given for
    // this text.
    if (c >= 0xD800 && c <= 0xDFFF) return -1;
    auto& block = widths[c >> 8];
    if (!block) {
      block = std::make_unique<TCharWidthBlock>();
      block->fill(kUnmeasured);
    }
    Integer& width = (*block)[c & 0xFF];
    // Measured on the reference device, which takes its lock.
    if (width == kUnmeasured) width = TextWidth(aFont, String(1, c)) - 1;
    halves += 2 * Int64{width} + 1;
  }
  return static_cast<Integer>(std::ceil(static_cast<double>(halves) / 2)) + 1;
}

void TCustomRezavOze::GivePageFont(TCanvas* canvas, TFont* aFont) {
  TFont* current = canvas->GetFont();
  canvas->SetFont(aFont);
  // The last two values are read after SetFont, so they describe the font as the canvas now has
  // it. MeasurePageTextHeight looks heights up by that handle, so fonts for page text are set
  // through this method first.
  pageFont_ = {aFont->GetHandle(), aFont->GetColor(), aFont->GetPixelsPerInch(), current->GetPixelsPerInch(),
               current->GetHandle()};
}

Integer TCustomRezavOze::MeasurePageTextHeight(TCanvas* canvas, const String& aText) {
  // The canvas's font, made for the device's resolution, tells the height on the page by itself: the
  // canvas's context need not be asked (which would bring all its state up to date first).
  std::lock_guard lock(referenceLock_);
  bool fresh = false;
  auto& entry = TextHeightEntry(pageFont_.result, kPageFontHeights, aText, fresh);
  // The canvas must still have the font GivePageFont set: a height measured with another would be
  // kept under the wrong handle.
  if (fresh) entry.second = canvas->TextHeight(aText);
  lastPageHeight_ = {pageFont_.result, aText, entry.second};
  return entry.second;
}

// ---- What the printer and the preview need ----

void TCustomRezavOze::GetPageSize(Extended& width, Extended& length) {
  // Raw tenths of a millimetre, whatever unit the page shows.
  width = page_->GetRaw(3);
  length = page_->GetRaw(1);
}

void TCustomRezavOze::AfterPrint() {
  if (AfterPrintEvent) AfterPrintEvent(this);
}

TWinControl* TCustomRezavOze::CreatePrintProgress(TQRPrinter* printer) {
  // The window has no owner, so it lives until FreePrintProgress deletes it.
  auto* form = new TQRProgressForm(nullptr);
  form->SetQRPrinter(printer);
  form->Show();
  return form;
}

void TCustomRezavOze::FreePrintProgress(TWinControl* form) { delete form; }

namespace {
// Tests the control itself, then its children at any depth, and stops at the first printable with
// a column above 0.
bool NamesASpreadsheetColumn(const TControl* control) {
  if (const auto* printable = dynamic_cast<const TQRPrintable*>(control);
      printable && printable->GetXLColumn() > 0)
    return true;
  if (const auto* parent = dynamic_cast<const TWinControl*>(control))
    for (Integer i = 0; i < parent->GetControlCount(); ++i)
      if (NamesASpreadsheetColumn(parent->GetControl(i))) return true;
  return false;
}
}  // namespace

bool TCustomRezavOze::HasSpreadsheetColumns() const { return NamesASpreadsheetColumn(this); }

TQRPreviewOptions TCustomRezavOze::GetPreviewOptions() {
  TQRPreviewOptions o;
  o.ShowThumbs = prevShowThumbs_;
  o.ShowSearch = prevShowSearch_;
  o.InitZoom = prevInitialZoom_;
  o.Title = reportTitle_;
  o.Orientation = page_->GetOrientation();
  o.WindowState = previewInitialState_;
  o.StayOnTop = prevFormStyle_ == fsStayOnTop;
  o.Left = previewLeft_;
  o.Top = previewTop_;
  o.Width = GetPreviewWidth();
  o.Height = GetPreviewHeight();
  o.DefaultSaveType = previewDefaultSaveType_;
  return o;
}

bool TCustomRezavOze::StandPrevEvent(TStandPrevEventType type, const String& contName) {
  bool handled = false;
  if (OnStandPrevEvent) OnStandPrevEvent(this, type, contName, handled);
  return handled;
}

void TCustomRezavOze::PreviewMouse(bool click, Integer pageNumber, const TPoint& pagePoint) {
  // Entry n of the list holds page n.
  TQRLinkPage* page = pageLinkInfoList_->getPageRec(pageNumber);
  if (!page || !onStandPrevMouseEvent) return;
  TPageItemRec* item = page->HitTest(pagePoint.X, pagePoint.Y);
  // A click beside the items is not reported. A move always is, with a null item for meMouseOut,
  // so the handler has to expect null there.
  if (click) {
    if (item) onStandPrevMouseEvent(this, meMouseClick, item);
  } else {
    onStandPrevMouseEvent(this, item ? meMouseOver : meMouseOut, item);
  }
}

// ---- Printers ----

bool TCustomRezavOze::GetGenerating() const { return bgThread_ && !bgThread_->GetFinished(); }

void TCustomRezavOze::WaitForGeneration() {
  if (!bgThread_) return;
  bgThread_->WaitFor();
  // The error is taken before the thread object goes, and rethrown only after thread and printers
  // are cleared up, so the report can be used again even when this throws.
  const std::exception_ptr error = bgThread_->GetRunError();
  bgThread_.reset();
  FreeRetiredPrinters();
  if (error) std::rethrow_exception(error);
}

void TCustomRezavOze::FreeRetiredPrinters() {
  // A run may still be writing to one of these printers.
  if (GetGenerating()) return;
  std::erase_if(retiredPrinters_,
                [](const std::unique_ptr<TQRPrinter>& p) { return !p->GetShowingPreview(); });
  // This is the current printer whose preview closed during the run; ReleasePrinter or WndProc
  // could only mark it then.
  if (qrPrinter_ && closedPrinter_ == qrPrinter_.get()) {
    qrPrinter_.reset();
    closedPrinter_ = nullptr;
  }
}

void TCustomRezavOze::ReleasePrinter(TQRPrinter* printer) {
  // The printer is only compared by address and may be unknown here; then nothing is freed.
  if (qrPrinter_.get() == printer) {
    if (GetGenerating()) {
      closedPrinter_ = printer;
      return;
    }
    qrPrinter_.reset();
    return;
  }
  std::erase_if(retiredPrinters_,
                [printer](const std::unique_ptr<TQRPrinter>& p) { return p.get() == printer; });
}

bool TCustomRezavOze::MakePrinter() {
  if (!available_ || GetGenerating()) return false;
  // The thread has finished but was not collected yet. An error from that run comes out here, at
  // the next request.
  if (bgThread_) WaitForGeneration();
  FreeRetiredPrinters();
  TWinControl* client = nullptr;
  if (qrPrinter_) {
    // A printer whose preview is still open stays until that preview closes; any other goes now.
    if (qrPrinter_->GetShowingPreview()) {
      retiredPrinters_.push_back(std::move(qrPrinter_));
    } else {
      // The window that gets the progress messages is carried over to the new printer; a retired
      // printer keeps its own.
      client = qrPrinter_->GetClient();
      qrPrinter_.reset();
    }
  }
  // The new printer may be given the address of the one just freed, and a stale mark would then
  // get it freed by mistake.
  closedPrinter_ = nullptr;
  qrPrinter_ = std::make_unique<TQRPrinter>(this);
  if (client) qrPrinter_->SetClient(client);
  // The event is looked up when it fires, so a handler assigned after this point still gets
  // called. OnPreview, in WirePrinter, is copied instead.
  qrPrinter_->AfterPreview = [this](TObject*) {
    if (AfterPreview) AfterPreview(this);
  };
  qrPrinter_->AfterPrint = [this](TObject*) {
    if (AfterPrintEvent) AfterPrintEvent(this);
  };
  return true;
}

void TCustomRezavOze::WirePrinter() {
  TQRPrinter* printer = qrPrinter_.get();
  // Printing sets qrdPrinter after this call; the other order would send the pages to a metafile.
  printer->SetDestination(qrdMetafile);
  printer->SetMaster(this);
  printer->OnPrintSetup = [this](TObject*) { PrinterSetup(); };
  printer->OnExportToFilter = [this](TObject* filter) {
    if (auto* f = dynamic_cast<TQRExportFilter*>(filter)) ExportToFilter(f);
  };
  printer->SetTitle(reportTitle_);
  if (OnPreview) printer->OnPreview = OnPreview;
  SetQRPrintStoredPages(false);
}

void TCustomRezavOze::WndProc(TMessage& message) {
  if (message.Msg == QRM_PREVIEWCLOSED) {
    auto* printer = reinterpret_cast<TQRPrinter*>(message.LParam);
    if (!available_ || GetGenerating()) {
      // The printer is still in use, so the run is told to stop and the printer only marked;
      // FreeRetiredPrinters frees it once the run is over.
      Cancel();
      closedPrinter_ = printer;
      return;
    }
    if (printer && printer->GetShowingPreview()) printer->SetShowingPreview(false);
    ReleasePrinter(printer);
    return;
  }
  if (message.Msg == QRM_PRINTAGAIN) {
    Print();
    return;
  }
  TQRBasePanel::WndProc(message);
}

// ---- Requests ----

void TCustomRezavOze::Prepare() {
  if (GetShowingPreview() || !MakePrinter()) return;
  WirePrinter();
  CreateReport(false);
  // Reached only if the run did not throw, so a broken run is not marked as loaded.
  qrPrinter_->SetReportLoaded(true);
}

void TCustomRezavOze::PreviewXML(bool modal) {
  if (!QRXMLViewerFactory()) throw EQRError(u"No viewer for XML report documents is installed");
  if (BeforePreview) BeforePreview(this);
  QRXMLViewerFactory()(this, modal);
}

void TCustomRezavOze::Preview() {
  if (GetShowingPreview()) return;
  if (BeforePreview) BeforePreview(this);
  // The background path opens its window and returns at once; otherwise this method stays until
  // the preview closes.
  if (createInBGThread_) {
    PreviewModeless();
    return;
  }
  if (!MakePrinter()) return;
  WirePrinter();
  ApplyPrinterSettings();
  TQRPrinter* printer = qrPrinter_.get();
  // The window opens before generation begins, unlike in PreviewModal, where the pages are
  // complete first.
  printer->Preview();
  try {
    CreateReport(false);
  } catch (...) {
    // The user sees the error, not an empty preview: the window goes with the printer.
    if (TWinControl* window = printer->GetPreviewControl()) {
      if (auto* form = dynamic_cast<TCustomForm*>(window)) form->Close();
    }
    ReleasePrinter(printer);
    throw;
  }
  printer->SetReportLoaded(true);
  if (OnPreviewShowing) OnPreviewShowing(this);
  if (cancelled_) {
    // After a cancelled run a window still open is left to the user, and the printer stays for it;
    // with the window gone the printer goes now.
    if (!printer->GetShowingPreview()) ReleasePrinter(printer);
    return;
  }
  // Handles messages until the preview closes. The address is compared first because a closing
  // message may free the printer inside HandleMessage, after which it must not be touched.
  while (qrPrinter_.get() == printer && printer->GetShowingPreview() && Application &&
         !Application->GetTerminated())
    Application->HandleMessage();
}

void TCustomRezavOze::PreviewModal() {
  if (GetShowingPreview() || !MakePrinter()) return;
  WirePrinter();
  ApplyPrinterSettings();
  CreateReport(false);
  qrPrinter_->SetReportLoaded(true);
  if (OnPreviewShowing) OnPreviewShowing(this);
  // A cancelled run is thrown away before any window has been shown.
  if (cancelled_) {
    qrPrinter_.reset();
    return;
  }
  qrPrinter_->PreviewModal();
}

void TCustomRezavOze::PreviewModeless() { StartBackgroundRun(false); }

void TCustomRezavOze::PrintBackground() { StartBackgroundRun(true); }

void TCustomRezavOze::StartBackgroundRun(bool print) {
  if (!MakePrinter()) return;
  WirePrinter();
  TQRPrinter* printer = qrPrinter_.get();
  if (print) {
    if (!printer->GetPrinterOK()) return;
    printer->SetDestination(qrdPrinter);
  }
  // Both flags are set before Start. Reset later, in the thread, cancelled_ could wipe out a
  // Cancel that came right after the start.
  cancelled_ = false;
  runStartedByCaller_ = true;
  bgThread_ = std::make_unique<TQRCreateReportThread>(this, printer);
  bgThread_->OnTerminate = [this](TObject*) { FreeRetiredPrinters(); };
  bgThread_->Start();
  // Opened while the thread is already generating, so the preview has to cope with a growing
  // number of pages.
  if (!print) printer->Preview();
}

std::unique_ptr<TQRProgressForm> TCustomRezavOze::ShowRunProgress(TQRPrinter* printer,
                                                                  const String& caption) {
  if (!showProgress_) {
    // Without a client no window is told about the progress.
    printer->SetClient(nullptr);
    return nullptr;
  }
  auto progress = std::make_unique<TQRProgressForm>(nullptr);
  if (!caption.empty()) progress->SetCaption(caption);
  progress->SetQRPrinter(printer);
  progress->Show();
  // The printer keeps a plain pointer to the window, so it must be freed or given another client
  // before the returned object goes.
  printer->SetClient(progress.get());
  return progress;
}

void TCustomRezavOze::Print() {
  // Printing a member prints the whole composite. When the composite is itself generating, the
  // call goes on to this report alone, which also avoids calling back and forth.
  if (parentComposite_ && !parentComposite_->GetGenerating()) {
    parentComposite_->Print();
    return;
  }
  if (!available_ || GetGenerating()) return;
  // Put aside so that MakePrinter does not free or retire it: after printing, the previewed pages
  // are the current ones again.
  std::unique_ptr<TQRPrinter> previous = std::move(qrPrinter_);
  const auto restorePrevious = [&] { qrPrinter_ = std::move(previous); };
  if (!MakePrinter() || !qrPrinter_->GetPrinterOK()) {
    restorePrevious();
    return;
  }
  // Declared before cleanUp and therefore destroyed after it: restorePrevious frees the printing
  // printer while its client window still exists.
  std::unique_ptr<TQRProgressForm> progress;
  auto cleanUp = MakeScopeExit([&] {
    restorePrevious();
    // The page range counts for one printing only; 0 and 0 stand for all pages, as in
    // PrinterSetup.
    printerSettings_->FirstPage = 0;
    printerSettings_->LastPage = 0;
  });
  TQRPrinter* printer = qrPrinter_.get();
  WirePrinter();
  printer->SetDestination(qrdPrinter);
  progress = ShowRunProgress(printer, String());
  CreateReport(false);
}

void TCustomRezavOze::ExportToFilter(TQRExportFilter* AFilter) {
  if (!AFilter || !available_ || GetGenerating()) return;
  // The export works at full size, and the report stays at zoom 100 afterwards.
  SetZoom(100);
  bool handled = false;
  if (OnExport) OnExport(this, handled);
  // The handler has done the export itself, so nothing has been set up yet that would need
  // undoing.
  if (handled) return;
  // The pages of the previous run (an open preview's among them) stay untouched: the export runs
  // on a printer of its own, which keeps only page 1 while the filter takes every page.
  std::unique_ptr<TQRPrinter> previous = std::move(qrPrinter_);
  std::unique_ptr<TQRProgressForm> progress;
  auto cleanUp = MakeScopeExit([&] {
    if (progress) progress->Hide();
    qrPrinter_.reset();  // before the progress window, which it keeps as its client
    progress.reset();
    exportFilter_ = nullptr;
    exporting_ = false;
    finalPass_ = true;
    qrPrinter_ = std::move(previous);
  });
  exportFilter_ = AFilter;
  exporting_ = true;
  AFilter->SetOwner(this);
  // Null when there was no earlier printer. The pointer holds for the whole run, as previous goes
  // back only in the clean-up.
  AFilter->SetOriginalQRPrinter(previous.get());
  finalPass_ = false;
  qrPrinter_ = std::make_unique<TQRPrinter>(this);
  WirePrinter();
  TQRPrinter* printer = qrPrinter_.get();
  // The export's own printer must not be able to start another export from within.
  printer->OnExportToFilter = nullptr;
  progress = ShowRunProgress(printer, u"Export Progress");
  CreateReport(false);
}

void TCustomRezavOze::RunOnPrinter(TQRPrinter* printer) {
  if (!available_ || GetGenerating()) return;
  runPrinter_ = printer;
  // The printer is only lent. The pointer is cleared even when the run throws, so a later run does
  // not write to a printer that may be gone.
  auto restore = MakeScopeExit([&] { runPrinter_ = nullptr; });
  CreateReport(true);
}

void TCustomRezavOze::ExportComposite(TQRExportFilter* AFilter, TQRPrinter* printer) {
  if (!AFilter || !available_ || GetGenerating()) return;
  SetZoom(100);
  exportFilter_ = AFilter;
  exporting_ = true;
  AFilter->SetOwner(this);
  runPrinter_ = printer;
  // The filter and the export flag are cleared on every way out; left set, the frames of a later
  // ordinary run would go to this filter too.
  auto restore = MakeScopeExit([&] {
    runPrinter_ = nullptr;
    exportFilter_ = nullptr;
    exporting_ = false;
  });
  CreateReport(true);
}

void TCustomRezavOze::PrinterSetup() {
  QRLastSetupPrinterIndex() = -999;
  TQRPrintDialog dialog(nullptr);
  if (qrPrinter_) dialog.SetPrinter(qrPrinter_->GetPrinter());
  // Only a finished run has a known page count, which then limits the range; before that the
  // dialog takes pages up to 9999.
  const bool finished = qrPrinter_ && qrPrinter_->GetStatus() == mpFinished;
  dialog.SetMinPage(finished ? 1 : 0);
  dialog.SetMaxPage(finished ? qrPrinter_->GetPageCount() : 9999);
  if (finished) {
    dialog.SetFromPage(1);
    dialog.SetToPage(qrPrinter_->GetPageCount());
  }
  dialog.SetOptions(TPrintDialogOptions{poPageNums, poWarning});
  if (!dialog.Execute()) {
    // The caller reads the answer here: 1 for a cancelled dialog.
    SetTag(1);
    return;
  }
  printerSettings_->Copies = dialog.GetCopies();
  if (qrPrinter_) printerSettings_->PrinterIndex = qrPrinter_->GetPrinterIndex();
  // Comes before Assign, because SetOrientation also writes the orientation into printerSettings_,
  // which is then copied to the user's settings.
  page_->SetOrientation(dialog.GetOrientation() == DMORIENT_LANDSCAPE ? poLandscape : poPortrait);
  userPrinterSettings_->Assign(printerSettings_.get());
  dialog.StoreDeviceChoices(*userPrinterSettings_);
  const bool range = dialog.GetPrintRange() == prPageNums;
  printerSettings_->FirstPage = range ? dialog.GetFromPage() : 0;
  printerSettings_->LastPage = range ? dialog.GetToPage() : 0;
  // The range is copied separately because Assign ran before it was known.
  userPrinterSettings_->FirstPage = printerSettings_->FirstPage;
  userPrinterSettings_->LastPage = printerSettings_->LastPage;
  SetTag(0);
}

void TCustomRezavOze::Cancel() {
  // Without a run there is nothing to stop, and no flag is left behind that would cancel the next
  // one. The call only asks; it does not wait for the run to end.
  if (available_ && !GetGenerating()) return;
  cancelled_ = true;
  UserCancel = true;
  if (qrPrinter_) qrPrinter_->Cancel();
}

void TCustomRezavOze::Paint() {
  TQRBasePanel::Paint();
  fontSize_ = std::abs(GetFont()->GetSize());
  if (page_->GetRuler()) DrawRuler(page_->GetUnits(), true);
  PaintMargins();
  PaintFrame();
  PaintColumnLines();
}

// At resolution 96 a 10 mm margin, 100 tenths, is 38 pixels at zoom 100 and 19 at zoom 50.
Integer TCustomRezavOze::PanelPixels(Extended tenthsMM) const {
  return RoundInt(tenthsMM * page_->GetResolution() / 254.0 * zoom_ / 100);
}

void TCustomRezavOze::PaintMargins() {
  TCanvas* canvas = GetCanvas();
  const TQRDesignScheme& s = QRDesignScheme();
  canvas->GetPen()->SetStyle(s.MarginStyle);
  canvas->GetPen()->SetColor(s.MarginColor);
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->Rectangle(PanelPixels(page_->GetRaw(4)), PanelPixels(page_->GetRaw(2)),
                    GetWidth() - PanelPixels(page_->GetRaw(5)), GetHeight() - PanelPixels(page_->GetRaw(0)));
  canvas->GetPen()->SetStyle(psSolid);
}

void TCustomRezavOze::PaintFrame() {
  TQRFrame* frame = GetFrame();
  if (!frame->AnyFrame()) return;
  TCanvas* canvas = GetCanvas();
  // On the design panel the sides are lines one pixel wide, whatever the frame's width; the real
  // thickness appears in TQRFrame::PaintIt.
  canvas->GetPen()->SetWidth(1);
  canvas->GetPen()->SetStyle(frame->GetStyle());
  canvas->GetPen()->SetColor(frame->GetColor());
  const Integer left = PanelPixels(page_->GetRaw(4)), top = PanelPixels(page_->GetRaw(2));
  // Rectangle leaves out its right and lower edges, so one pixel less puts these lines exactly on
  // the margin lines.
  const Integer right = GetWidth() - PanelPixels(page_->GetRaw(5)) - 1;
  const Integer bottom = GetHeight() - PanelPixels(page_->GetRaw(0)) - 1;
  auto line = [canvas](Integer x1, Integer y1, Integer x2, Integer y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  if (frame->GetDrawTop()) line(left, top, right, top);
  if (frame->GetDrawBottom()) line(left, bottom, right, bottom);
  if (frame->GetDrawLeft()) line(left, top, left, bottom);
  if (frame->GetDrawRight()) line(right, top, right, bottom);
  canvas->GetPen()->SetStyle(psSolid);
}

void TCustomRezavOze::PaintColumnLines() {
  const Integer n = page_->GetColumns();
  if (n < 2) return;
  TCanvas* canvas = GetCanvas();
  const TQRDesignScheme& s = QRDesignScheme();
  canvas->GetPen()->SetStyle(s.MarginStyle);
  canvas->GetPen()->SetColor(s.MarginColor);
  const Extended left = PanelPixels(page_->GetRaw(4)), space = PanelPixels(page_->GetRaw(6));
  const Integer top = PanelPixels(page_->GetRaw(2));
  const Integer w = RoundInt((GetWidth() - left - PanelPixels(page_->GetRaw(5)) - space * (n - 1)) / n);
  // Each gap gets two ticks in the top margin, where one column ends and the next begins. On a
  // panel 794 wide with margins of 38 and a space of 19, two columns are 350 wide and the ticks
  // stand at 388 and 407.
  for (Integer f = 1; f < n; ++f)
    for (const Extended x : {left + w * f + space * (f - 1), left + (space + w) * f}) {
      canvas->MoveTo(RoundInt(x), 0);
      canvas->LineTo(RoundInt(x), top);
    }
  canvas->GetPen()->SetStyle(psSolid);
}

// ---- TRezavOze ----

void TRezavOze::Published(TPropBuilder<TRezavOze>& p) {
  p.Object(u"DataSet", &TRezavOze::GetDataSet, &TRezavOze::SetDataSet);
  p.Event(u"OnNeedData", &TRezavOze::OnNeedData, u"TQROnNeedDataEvent");
}

TRezavOze::TRezavOze(TComponent* owner) : TCustomRezavOze(owner, 1) {
  // Read from the first controller before ReplaceController frees it.
  const bool printIfEmpty = GetPrintIfEmpty();
  ReplaceController(std::make_unique<TQRController>(this));
  controller_->SetPrintIfEmpty(printIfEmpty);
}

TQRController* TRezavOze::GetReportController() const {
  // The cast is unchecked and relies on the constructor having installed a TQRController; a
  // controller of another kind must not be put in its place.
  return static_cast<TQRController*>(controller_.get());
}

TDataSet* TRezavOze::GetDataSet() const { return GetReportController()->GetDataSet(); }

void TRezavOze::SetDataSet(TDataSet* value) { GetReportController()->SetDataSet(value); }

Integer TRezavOze::GetRecordCount() {
  TDataSet* ds = GetDataSet();
  // A report without an active dataset counts as one record, even when replaceRecordcount is set.
  if (!ds || !ds->GetActive()) return 1;
  if (replaceRecordcount > 0) return replaceRecordcount;
  try {
    if (usePassiveRecordCount) return ds->GetRecordCount();
    // The static cursors of this program know their count without a walk to the end.
    return ds->GetRecordCount();
  } catch (const Exception&) {
    // A count that cannot be had only slows the progress display down: 1 keeps it dividing.
    return 1;
  }
}

Integer TRezavOze::GetRecordNumber() { return GetReportController()->GetDetailNumber(); }

void TRezavOze::AssignStandardBands() {
  // Repeated at each rebuild and before each run, so the controller follows bands created or
  // removed in between.
  TQRController* c = GetReportController();
  c->SetDetail(GetBands()->DetailBand());
  c->SetHeader(GetBands()->TitleBand());
  c->SetFooter(GetBands()->SummaryBand());
}

void TRezavOze::RunController() {
  AssignStandardBands();
  // The handler is copied here, so one assigned in the middle of a run takes effect with the next.
  GetReportController()->OnNeedData = OnNeedData;
  TCustomRezavOze::RunController();
}

// ---- TQRCreateReportThread ----

TQRCreateReportThread::TQRCreateReportThread(TCustomRezavOze* report, TQRPrinter* printer)
    : TThread(true), report_(report), printer_(printer) {}

TQRCreateReportThread::~TQRCreateReportThread() {
  // The thread works on the report, so it must end before this object goes. One that was never
  // started is not waited for, as it would never finish.
  if (GetStarted() && !GetFinished()) WaitFor();
}

void TQRCreateReportThread::Execute() {
  try {
    report_->CreateReport(false);
  } catch (...) {
    // Kept for the main thread, which reports it when it waits for the run.
    runError_ = std::current_exception();
  }
  // Reached after a failed run too, because the exception was caught above.
  report_->PreparingDesignTime = false;
}
