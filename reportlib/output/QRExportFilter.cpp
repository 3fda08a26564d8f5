// Export filters: the base through which a report run feeds a filter, and the library of filter
// classes.
#include "reportlib/output/QRExportFilter.h"

#include <algorithm>

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "reportlib/output/QRPreviewTexts.h"

// Gives a filter its do-nothing defaults and keeps the list of filter classes. A control reaching
// AcceptGraphic is asked for a description, which goes on to AcceptShape or AcceptPicture, so a
// derived filter can override those two alone. The library learns a class's name and extension
// from a throwaway instance made by Probe and stores them in an entry. Lookups by extension and
// the dialog string read those entries, while OfferedFilters and RemoveFilter probe afresh.
String QRCurrentControlName;
String QRCurrentBandName;

TQRExportFilter::TQRExportFilter(const String& filename)
    : filename_(filename), finalDoc_(std::make_unique<TStringList>()) {}

TQRExportFilter::~TQRExportFilter() = default;

String TQRExportFilter::GetDescription() const { return u"Abstract non-working export filter"; }
String TQRExportFilter::GetName() const { return u"Abstract filter"; }
String TQRExportFilter::GetVendor() const { return u"KIV.ERP report library"; }

void TQRExportFilter::Start(Integer, Integer, TFont*) { active_ = true; }
void TQRExportFilter::Finish() { active_ = false; }

void TQRExportFilter::AcceptGraphic(Extended Xoff, Extended Yoff, TControl* GControl) {
  // A control without the interface, or a null one, gives a null pointer here and is skipped. The
  // shape is asked for first, so a control that answers both is exported as a shape.
  const auto* source = dynamic_cast<const IQRExportGraphic*>(GControl);
  if (!source) return;
  TQRExportShape shape;
  if (source->GetExportShape(shape)) {
    if (shape.Name.empty()) shape.Name = GControl->GetName();
    AcceptShape(Xoff, Yoff, shape);
    return;
  }
  TQRExportPicture picture;
  if (source->GetExportPicture(picture)) {
    if (picture.Name.empty()) picture.Name = GControl->GetName();
    AcceptPicture(Xoff, Yoff, picture);
  }
}

void TQRExportFilter::TextOut(Extended, Extended, TFont*, TColor, TAlignment, const String&) {}
void TQRExportFilter::TextOutRec(const TExportInfoRec&) {}

namespace {
// A counter rather than a flag, so a probe nested in another does not end the outer one; per
// thread, so filters made on other threads are unaffected.
thread_local int probing = 0;

// A filter made only to be asked its name and extension.
std::unique_ptr<TQRExportFilter> Probe(TQRExportFilterClass filterClass) {
  ++probing;
  // Restores the count even when Create throws. The constructor runs with Probing() true, but
  // later calls on the returned filter do not.
  auto restore = MakeScopeExit([] { --probing; });
  return filterClass->Create(String());
}
}  // namespace

bool TQRExportFilterLibrary::Probing() { return probing > 0; }

void TQRExportFilterLibrary::AddFilter(TQRExportFilterClass AFilter) {
  auto entry = std::make_unique<TQRExportFilterLibraryEntry>();
  {
    std::unique_ptr<TQRExportFilter> probe = Probe(AFilter);
    entry->ExportFilterClass = AFilter;
    entry->FilterName = probe->GetName();
    entry->Extension = probe->GetFileExtension();
  }
  const String& className = AFilter->Class->ClassName();
  // A class already listed keeps its entry and its place; the new entry is dropped.
  for (const auto& e : filters_)
    if (e->ExportFilterClass->Class->ClassName() == className) return;
  filters_.push_back(std::move(entry));
}

void TQRExportFilterLibrary::RemoveFilter(TQRExportFilterClass AFilter) {
  const String name = Probe(AFilter)->GetName();
  auto it =
      std::find_if(filters_.begin(), filters_.end(), [&](const auto& e) { return e->FilterName == name; });
  // The list owns its entries, so pointers to this one from GetEntry or GetFilterByExtension end
  // here.
  if (it != filters_.end()) filters_.erase(it);
}

TQRExportFilterLibraryEntry* TQRExportFilterLibrary::GetFilterByExtension(const String& fext) const {
  for (const auto& e : filters_)
    if (SameText(e->Extension, fext)) return e.get();
  return nullptr;
}

String TQRExportFilterLibrary::GetSaveDialogFilterString() const {
  std::vector<TQRExportFilterLibraryEntry*> all;
  for (const auto& e : filters_) all.push_back(e.get());
  return SaveDialogFilterString(all);
}

std::vector<TQRExportFilterLibraryEntry*> TQRExportFilterLibrary::OfferedFilters(
    bool spreadsheetColumns) const {
  std::vector<TQRExportFilterLibraryEntry*> offered;
  // When the report has columns, the test stops early and no filter is constructed.
  for (const auto& e : filters_)
    if (spreadsheetColumns || !Probe(e->ExportFilterClass)->NeedsSpreadsheetColumns())
      offered.push_back(e.get());
  return offered;
}

String TQRExportFilterLibrary::SaveDialogFilterString(
    const std::vector<TQRExportFilterLibraryEntry*>& offered) {
  String s = qrtexts::SavedReportFilter;
  // A name "Text" with extension "txt" adds "|Text (*.txt)|*.txt"; extensions are therefore kept
  // without a dot.
  for (const TQRExportFilterLibraryEntry* e : offered)
    s += u"|" + e->FilterName + u" (*." + e->Extension + u")|*." + e->Extension;
  return s;
}

TQRExportFilterLibrary* QRExportFilterLibrary() {
  static TQRExportFilterLibrary library;
  return &library;
}

TQRXMLViewerFactory& QRXMLViewerFactory() {
  // Starts empty, and calling an empty std::function throws, so callers test it first.
  static TQRXMLViewerFactory factory;
  return factory;
}

Integer SubstringPos(const String& str, const String& text) { return Pos(str, text); }
