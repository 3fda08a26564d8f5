// The XML report document read back: the tree (libxml2, with the DTD's attribute defaults, nothing
// loaded from outside the document, entity substitution bounded), its header, live pages, the text
// index and token edits.
#include "reportlib/qrx/QRXDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <map>

#include "platform/controls/ExtCtrls.h"
#include "platform/printing/Printers.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/engine/QRComposite.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRPrinterSettings.h"
#include "reportlib/qrx/QRXDocumentItems.h"
#include "reportlib/qrx/QRXFilter.h"

struct TQRXDocument::TDom {
  xmlDocPtr doc = nullptr;
  std::vector<xmlNodePtr> pages;
  ~TDom() { Free(); }
  void Free() {
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
    pages.clear();
  }
  xmlNodePtr Root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

namespace {

constexpr int kParseOptions = XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool IsElement(xmlNodePtr n, const char* name) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0;
}

std::string NodeText(xmlNodePtr n) {
  xmlChar* s = xmlNodeGetContent(n);
  std::string out = s ? reinterpret_cast<const char*>(s) : "";
  xmlFree(s);
  return out;
}

// The libxml2 message in plain words, with where it was found.
String ParseError(xmlParserCtxtPtr ctxt) {
  const xmlError* e = ctxt ? xmlCtxtGetLastError(ctxt) : nullptr;
  String text = u"Файл отчёта повреждён или не является документом отчёта";
  if (e && e->message) {
    std::string m = e->message;
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    text += u": " + Utf8ToString(m) + u" (строка " + IntToStr(e->line) + u")";
  }
  return text;
}

// The reason reaches the caller through the parser's last error; nothing goes to the terminal.
void Quiet(void*, const char*, ...) {}

// Characters the entities a document defines may add to it, all substitutions together. The writer
// declares none; a document that adds more is refused rather than blown up on every read.
constexpr size_t kEntityLimit = 10000;

// What the reader refuses while libxml2 parses: a document from outside must not make it open a file
// (an external DTD, a parameter or an external entity) or substitute without bound.
struct TEntityGuard {
  String refusal;
  std::map<std::string, size_t> expanded;  // internal entity → characters after substitution
  internalSubsetSAXFunc internalSubset = nullptr;
  entityDeclSAXFunc entityDecl = nullptr;
};
thread_local TEntityGuard* entityGuard = nullptr;

void Refuse(void* ctx, const String& reason) {
  if (entityGuard && entityGuard->refusal.empty()) entityGuard->refusal = reason;
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  xmlStopParser(ctxt);
  ctxt->wellFormed = 0;
}

const char16_t* const kRefusedExternal =
    u"Документ отчёта ссылается на внешний файл (DTD или сущность XML); такие документы не открываются";

// Entities the content refers to are counted with what they themselves expand to; past the limit the
// sum stops growing so that nesting cannot overflow it.
size_t ExpandedSize(const std::string& content, const std::map<std::string, size_t>& known) {
  size_t total = 0;
  for (size_t i = 0; i < content.size() && total <= kEntityLimit; ++i) {
    const size_t end = content[i] == '&' ? content.find(';', i) : std::string::npos;
    if (end == std::string::npos || content[i + 1] == '#') {
      ++total;
      continue;
    }
    const auto it = known.find(content.substr(i + 1, end - i - 1));
    total += it == known.end() ? 1 : std::min(it->second, kEntityLimit + 1);
    i = end;
  }
  return total;
}

void GuardInternalSubset(void* ctx, const xmlChar* name, const xmlChar* ExternalID, const xmlChar* SystemID) {
  if (ExternalID || SystemID) return Refuse(ctx, kRefusedExternal);
  entityGuard->internalSubset(ctx, name, ExternalID, SystemID);
}

void GuardExternalSubset(void* ctx, const xmlChar*, const xmlChar* ExternalID, const xmlChar* SystemID) {
  if (ExternalID || SystemID) Refuse(ctx, kRefusedExternal);
}

xmlParserInputPtr GuardResolveEntity(void* ctx, const xmlChar*, const xmlChar*) {
  Refuse(ctx, kRefusedExternal);
  return nullptr;
}

void GuardEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                     const xmlChar* systemId, xmlChar* content) {
  if (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY)
    return Refuse(ctx,
                  u"Документ отчёта объявляет параметрическую сущность XML; такие документы не открываются");
  if (type != XML_INTERNAL_GENERAL_ENTITY || publicId || systemId) return Refuse(ctx, kRefusedExternal);
  const std::string key = reinterpret_cast<const char*>(name);
  const size_t size =
      ExpandedSize(content ? reinterpret_cast<const char*>(content) : "", entityGuard->expanded);
  if (size > kEntityLimit)
    return Refuse(ctx, u"Сущность XML «" + Utf8ToString(key) +
                           u"» в документе отчёта раскрывается больше чем в " +
                           IntToStr(static_cast<Integer>(kEntityLimit)) + u" символов; документ не открыт");
  entityGuard->expanded.emplace(key, size);
  entityGuard->entityDecl(ctx, name, type, publicId, systemId, content);
}

void GuardUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  Refuse(ctx, kRefusedExternal);
}

// Every entity reference left in the tree, in texts and attribute values, adds what it expands to.
size_t Substituted(xmlNodePtr node, const std::map<std::string, size_t>& expanded) {
  size_t total = 0;
  for (xmlNodePtr n = node; n && total <= kEntityLimit; n = n->next) {
    if (n->type == XML_ENTITY_REF_NODE) {
      const auto it = expanded.find(reinterpret_cast<const char*>(n->name));
      if (it != expanded.end()) total += it->second;
    } else if (n->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr a = n->properties; a && total <= kEntityLimit; a = a->next)
        total += Substituted(a->children, expanded);
      total += Substituted(n->children, expanded);
    }
  }
  return total;
}

xmlDocPtr ReadMemory(const std::string& bytes, String* error) {
  xmlSetGenericErrorFunc(nullptr, Quiet);
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    if (error) *error = u"Файл отчёта слишком велик";
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    if (error) *error = u"Недостаточно памяти для чтения документа отчёта";
    return nullptr;
  }
  TEntityGuard guard;
  guard.internalSubset = ctxt->sax->internalSubset;
  guard.entityDecl = ctxt->sax->entityDecl;
  ctxt->sax->internalSubset = GuardInternalSubset;
  ctxt->sax->externalSubset = GuardExternalSubset;
  ctxt->sax->resolveEntity = GuardResolveEntity;
  ctxt->sax->entityDecl = GuardEntityDecl;
  ctxt->sax->unparsedEntityDecl = GuardUnparsedEntityDecl;
  entityGuard = &guard;
  auto clear = ScopeExit([] { entityGuard = nullptr; });
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), "report.qrx", nullptr,
                                    kParseOptions);
  if (doc && guard.refusal.empty() && !guard.expanded.empty() &&
      Substituted(xmlDocGetRootElement(doc), guard.expanded) > kEntityLimit)
    guard.refusal = u"Сущности XML в документе отчёта раскрываются больше чем в " +
                    IntToStr(static_cast<Integer>(kEntityLimit)) + u" символов; документ не открыт";
  if (!guard.refusal.empty() && doc) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  if (!doc && error) *error = guard.refusal.empty() ? ParseError(ctxt) : guard.refusal;
  xmlFreeParserCtxt(ctxt);
  return doc;
}

// The DTD and an empty root around the given lines, so that a page alone gets the attribute defaults.
std::string Wrapped(const TStrings* lines) {
  TQRXDocumentFilter writer(u"");
  TStringList dtd;
  writer.LoadDTD(&dtd);
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (int i = 1; i < dtd.Count(); ++i) text += StringToUtf8(dtd.Get(i)) + "\n";
  text += "<QXDocument>\n";
  for (int i = 0; i < lines->Count(); ++i) text += StringToUtf8(lines->Get(i)) + "\n";
  text += "</QXDocument>\n";
  return text;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

const TTypeInfo* QRXZoomStateType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TQRZoomState", {u"qrZoomToFit", u"qrZoomToWidth", u"qrZoomOther", u"qrZoom100"});
  return &t;
}

const TTypeInfo* QRXWindowStateType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TWindowState", {u"wsNormal", u"wsMinimized", u"wsMaximized"});
  return &t;
}

}  // namespace

TQRXDocumentViewerFactory& QRXDocumentViewerFactory() {
  static TQRXDocumentViewerFactory factory;
  return factory;
}

void TQRXDocument::Published(TPropBuilder<TQRXDocument>& p) {
  using D = TQRXDocument;
  p.Bool(u"ShowImagesInThumbs", &D::ShowImagesInThumbs, &D::ShowImagesInThumbs).Default(true);
  p.Bool(u"ShowSaveButton", &D::ShowSaveButton, &D::ShowSaveButton).Default(true);
  p.Bool(u"ShowLoadButton", &D::ShowLoadButton, &D::ShowLoadButton).Default(true);
  p.Bool(u"ShowPrintButtons", &D::ShowPrintButtons, &D::ShowPrintButtons).Default(true);
  p.Bool(u"ShowToolbar", &D::ShowToolbar, &D::ShowToolbar).Default(true);
  p.Bool(u"Showthumbs", &D::Showthumbs, &D::Showthumbs).Default(false);
  p.Bool(u"ShowSearch", &D::ShowSearch, &D::ShowSearch).Default(false);
  p.Int(u"InitViewerWidth", &D::InitViewerWidth, &D::InitViewerWidth).Default(700);
  p.Int(u"InitViewerHeight", &D::InitViewerHeight, &D::InitViewerHeight).Default(650);
  p.Int(u"InitViewerTop", &D::InitViewerTop, &D::InitViewerTop).Default(50);
  p.Int(u"InitViewerLeft", &D::InitViewerLeft, &D::InitViewerLeft).Default(50);
  p.Float(u"InitViewerZoom", &D::InitViewerZoom, &D::InitViewerZoom);
  p.Enum(u"InitViewerZoomState", QRXZoomStateType(), &D::InitViewerZoomState, &D::InitViewerZoomState)
      .Default(qrZoomOther);
  p.Enum(u"InitViewerState", QRXWindowStateType(), &D::InitViewerState, &D::InitViewerState)
      .Default(wsNormal);
  p.Bool(u"ShowProgress", &D::ShowProgress, &D::ShowProgress).Default(false);
  p.Float(u"ZoomFactor", &D::GetZoomFactor, &D::SetZoomFactor);
  p.Str(u"DocumentFile", &D::GetDocumentFile, &D::SetDocumentFile);
  p.Str(u"ReportTitle", &D::GetReportTitle, &D::SetReportTitle);
  p.Int(u"CurrentPage", &D::GetCurrentPage, &D::SetCurrentPage).Default(0);
  p.Enum(u"Orientation", PrinterOrientationType(), &D::GetOrientation, &D::SetOrientation)
      .Default(poPortrait);
  p.Float(u"PrintZoom", &D::PrintZoom, &D::PrintZoom);
}

TQRXDocument::TQRXDocument(TComponent* AOwner) : TComponent(AOwner), dom_(std::make_unique<TDom>()) {}

TQRXDocument::~TQRXDocument() {
  if (listener_) listener_->DocumentFreed(this);
  SetListener(nullptr);
  SetImageControl(nullptr);
  report_ = nullptr;
  ownReport_.reset();
}

void TQRXDocument::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == report_) report_ = nullptr;
  if (operation == opRemove && component == imageControl_) imageControl_ = nullptr;
}

void TQRXDocument::SetImageControl(TImage* iCont) {
  if (imageControl_ == iCont) return;
  if (imageControl_) imageControl_->RemoveFreeNotification(this);
  imageControl_ = iCont;
  if (imageControl_) imageControl_->FreeNotification(this);
}

void TQRXDocument::RenderToImage() {
  if (!imageControl_ || !loaded_ || currentPage_ < 0 || currentPage_ >= pagecount_) return;
  TBitmap page;
  RenderPage(&page, currentPage_);
  imageControl_->SetBounds(imageControl_->GetLeft(), imageControl_->GetTop(), page.GetWidth(),
                           page.GetHeight());
  imageControl_->GetPicture()->Assign(&page);
}

void TQRXDocument::SetZoomFactor(Extended value) {
  zoom_ = value;
  RenderToImage();
}

void TQRXDocument::SetCurrentPage(Integer value) {
  const bool changed = value != currentPage_;
  currentPage_ = value;
  if (changed && !GetComponentState().Contains(csDesigning)) RenderToImage();
}

void TQRXDocument::SetDocumentFile(const String& value) {
  documentFile_ = value;
  if (GetComponentState().Contains(csDesigning) || GetComponentState().Contains(csLoading)) return;
  if (LoadFromFile(value)) RenderToImage();
}

void TQRXDocument::ZoomToWidth(Integer reqWidth) {
  if (pagewidth_ > 0) SetZoomFactor(reqWidth * 100.0 / (pagewidth_ * 96 / 25.4));
}

void TQRXDocument::ZoomToHeight(Integer reqHeight) {
  if (pageheight_ > 0) SetZoomFactor(reqHeight * 100.0 / (pageheight_ * 96 / 25.4));
}

std::string TQRXDocument::GetPage(Integer Pagenum) const {
  if (!loaded_ || Pagenum < 0 || Pagenum >= pagecount_) return {};
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, dom_->doc, dom_->pages[static_cast<size_t>(Pagenum)], 0, 0);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return out;
}

bool TQRXDocument::AddPage(const std::string& pagenode) {
  TStringList lines;
  lines.Add(Utf8ToString(pagenode));
  if (!loaded_) return false;
  xmlDocPtr part = ReadMemory(Wrapped(&lines), nullptr);
  if (!part) return false;
  auto free = MakeScopeExit([part] { xmlFreeDoc(part); });
  for (xmlNodePtr n = xmlDocGetRootElement(part)->children; n; n = n->next) {
    if (!IsElement(n, "Page")) continue;
    xmlNodePtr copy = xmlDocCopyNode(n, dom_->doc, 1);
    xmlAddChild(dom_->Root(), copy);
    dom_->pages.push_back(copy);
    pagecount_ = static_cast<Integer>(dom_->pages.size());
    return true;
  }
  return false;
}

bool TQRXDocument::SaveReportAsXML(TCustomRezavOze* QReport, const String& fileName) {
  if (!QReport) return false;
  TQRXDocumentFilter filter(u"");
  filter.Title = QReport->GetReportTitle();
  filter.CompressImages = true;
  const bool progress = QReport->GetShowProgress();
  QReport->SetShowProgress(ShowProgress);
  auto restore = MakeScopeExit([QReport, progress] { QReport->SetShowProgress(progress); });
  QReport->ExportToFilter(&filter);
  if (!filter.GetStream() || !LoadFromStream(filter.GetStream())) return false;
  if (SaveToFile(fileName)) return true;
  loadError_ = u"Не удалось записать файл \"" + fileName + u"\"";
  return false;
}

IQRXDocumentListener* TQRXDocument::NewViewer() {
  IQRXDocumentListener* viewer = QRXDocumentViewerFactory() ? QRXDocumentViewerFactory()() : nullptr;
  if (!viewer) throw EQRError(u"Просмотр документа отчёта не подключён");
  SetListener(viewer);
  viewer->ApplyDocumentSettings(*this);
  viewer->SetDocument(this);
  return viewer;
}

void TQRXDocument::ViewDocument(bool modal) {
  if (!loaded_) return;
  NewViewer()->ShowViewer(modal);
}

bool TQRXDocument::LoadAndViewXML(const String& filename, TStream* inStream, bool modal) {
  searchText_.clear();
  if (inStream)
    LoadFromStream(inStream);
  else if (FileExists(filename))
    LoadFromFile(filename);
  else
    return false;
  if (!loaded_) return false;
  // The viewer prints with a report's settings: a document loaded on its own gets one of its own.
  if (!report_) {
    if (!ownReport_) ownReport_ = std::make_unique<TRezavOze>(nullptr);
    ownReport_->GetPage()->SetOrientation(GetOrientation());
    SetRezavoze(ownReport_.get());
  }
  loadedFromFile_ = true;
  auto done = MakeScopeExit([this] { loadedFromFile_ = false; });
  IQRXDocumentListener* viewer = NewViewer();
  viewer->ReportCompleted(pagecount_);
  viewer->ShowViewer(modal);
  return true;
}

void TQRXDocument::SetRezavoze(TCustomRezavOze* value) {
  if (!value) throw EQRError(u"Cannot assign a nil Rezavoze property");
  if (report_ && report_ != value) report_->RemoveFreeNotification(this);
  report_ = value;
  report_->FreeNotification(this);
}

void TQRXDocument::FireEvent(TPrevEventType eventNum, const String& cName, const String& CText, Integer rec) {
  if (report_ && report_->OnPrevXEvent) report_->OnPrevXEvent(this, eventNum, cName, CText, rec);
}

bool TQRXDocument::ExternalLoadFromFile(const String& filename) {
  if (!LoadFromFile(filename)) return false;
  if (!ownReport_) ownReport_ = std::make_unique<TRezavOze>(nullptr);
  ownReport_->GetPage()->SetOrientation(orientation_ == 1 ? poLandscape : poPortrait);
  SetRezavoze(ownReport_.get());
  return true;
}

bool TQRXDocument::LoadFromFile(const String& filename) {
  currentFile_.clear();
  std::string bytes;
  try {
    TMemoryStream in;
    in.LoadFromFile(filename);
    bytes.assign(static_cast<const char*>(in.GetMemory()), static_cast<size_t>(in.GetSize()));
  } catch (const Exception&) {
    dom_->Free();
    loaded_ = false;
    pagecount_ = 0;
    loadError_ = u"Не удалось открыть файл \"" + filename + u"\"";
    return false;
  }
  if (!LoadFromBytes(bytes)) return false;
  currentFile_ = filename;
  return true;
}

bool TQRXDocument::LoadFromStream(TStream* instream) {
  instream->SetPosition(0);
  const Int64 size = instream->GetSize();
  std::string bytes(static_cast<size_t>(std::max<Int64>(size, 0)), '\0');
  if (size > 0) instream->ReadBuffer(bytes.data(), static_cast<Integer>(size));
  return LoadFromBytes(bytes);
}

bool TQRXDocument::LoadFromBytes(const std::string& bytes) { return Parse(bytes, false); }

bool TQRXDocument::Parse(const std::string& bytes, bool keepOnFailure) {
  String error;
  xmlDocPtr doc = ReadMemory(bytes, &error);
  if (!doc && keepOnFailure) return false;
  dom_->Free();
  textIndex_.clear();
  pageItems_.clear();
  pageBands_.clear();
  loaded_ = false;
  pagecount_ = 0;
  displayFinished_ = false;
  if (!doc) {
    loadError_ = error;
    return false;
  }
  dom_->doc = doc;
  loaded_ = ReadHeader();
  if (!loaded_) {
    dom_->Free();
    pagecount_ = 0;
  }
  return loaded_;
}

bool TQRXDocument::ReadHeader() {
  xmlNodePtr root = dom_->Root();
  if (!IsElement(root, "QXDocument")) {
    loadError_ = u"Файл не является документом отчёта: нет элемента QXDocument";
    return false;
  }
  xmlNodePtr header = nullptr;
  for (xmlNodePtr n = root->children; n && !header; n = n->next)
    if (IsElement(n, "Header")) header = n;
  if (!header) {
    loadError_ = u"В документе отчёта нет заголовка";
    return false;
  }
  auto size = [&](const char* name, double& out, const char16_t* what) {
    xmlChar* v = xmlGetProp(header, BAD_CAST name);
    const bool present = v != nullptr;
    const std::string text = present ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    // A page bigger than five metres is no page: the renderers would allocate for it.
    if (!present || !QRXNumber(text, out) || !(out > 0 && out <= 5000)) {
      loadError_ = String(u"В заголовке документа отчёта ") + what + (present ? u" неверна" : u" не указана");
      return false;
    }
    return true;
  };
  if (!size("Pagewidth", pagewidth_, u"ширина страницы") ||
      !size("Pageheight", pageheight_, u"высота страницы"))
    return false;
  xmlChar* paper = xmlGetProp(header, BAD_CAST "PaperName");
  papername_ = paper ? Utf8ToString(reinterpret_cast<const char*>(paper)) : String(u"Unknown");
  xmlFree(paper);
  for (xmlNodePtr n = header->children; n; n = n->next) {
    if (IsElement(n, "Orientation"))
      orientation_ = LowerCase(Trim(Utf8ToString(NodeText(n)))) == u"portrait" ? 0 : 1;
    if (IsElement(n, "Title")) title_ = Utf8ToString(NodeText(n));
  }
  CountPages();
  loadError_.clear();
  return true;
}

void TQRXDocument::CountPages() {
  dom_->pages.clear();
  if (xmlNodePtr root = dom_->Root())
    for (xmlNodePtr n = root->children; n; n = n->next)
      if (IsElement(n, "Page")) dom_->pages.push_back(n);
  pagecount_ = static_cast<Integer>(dom_->pages.size());
}

std::string TQRXDocument::SaveToBytes() const {
  if (!loaded_) return {};
  xmlChar* mem = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(dom_->doc, &mem, &size, "UTF-8");
  std::string out(reinterpret_cast<const char*>(mem), static_cast<size_t>(std::max(size, 0)));
  xmlFree(mem);
  return out;
}

bool TQRXDocument::SaveToFile(const String& filename) const {
  if (!loaded_) return false;
  const std::string bytes = SaveToBytes();
  TFileStream out(filename, fmCreate);
  out.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return true;
}

void TQRXDocument::SaveToStream(TStream* outstr) const {
  if (!loaded_) return;
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, dom_->doc, dom_->Root(), 0, 0);
  std::string out(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  out += "\n";
  outstr->WriteBuffer(out.data(), static_cast<Integer>(out.size()));
}

void TQRXDocument::InitialiseDoc(const String& title, double pagewidth, double pageheight, const String&,
                                 const String& orient, const String& stylesheetURI) {
  TQRXDocumentFilter writer(u"");
  writer.XLStyleURL = stylesheetURI;
  writer.Title = title;
  if (!orient.empty()) writer.SetOrientation(orient);
  TStringList lines;
  writer.NewDocument(&lines, pagewidth, pageheight, u"A4", orient);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += StringToUtf8(lines.Get(i)) + "\n";
  // The writer's declaration names the process-wide encoding; the text here is UTF-8.
  text.replace(0, text.find('\n'), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  Parse(text, false);
  displayFinished_ = false;
}

bool TQRXDocument::acceptPage(const TStrings* plist) {
  if (!loaded_) return false;
  xmlDocPtr part = ReadMemory(Wrapped(plist), nullptr);
  if (!part) return false;
  xmlNodePtr page = nullptr;
  for (xmlNodePtr n = xmlDocGetRootElement(part)->children; n && !page; n = n->next)
    if (IsElement(n, "Page")) page = n;
  if (page) {
    xmlNodePtr copy = xmlDocCopyNode(page, dom_->doc, 1);
    xmlAddChild(dom_->Root(), copy);
    dom_->pages.push_back(copy);
    pagecount_ = static_cast<Integer>(dom_->pages.size());
    IndexOnePage(pagecount_ - 1);
    if (listener_) listener_->newpage(pagecount_);
  }
  xmlFreeDoc(part);
  return page != nullptr;
}

void TQRXDocument::FinishReport() {
  displayFinished_ = true;
  if (listener_) listener_->ReportCompleted(-1);
}

void TQRXDocument::GenerateFrom(TCustomRezavOze* report) {
  title_ = report->GetReportTitle();
  TQRXDocumentFilter filter(u"");
  filter.Title = title_;
  filter.SetSinglePageDocument(this);
  const bool progress = report->GetShowProgress();
  report->SetShowProgress(ShowProgress);
  auto restore = MakeScopeExit([report, progress] { report->SetShowProgress(progress); });
  report->ExportToFilter(&filter);
}

void TQRXDocument::View(TCustomRezavOze* QReport, bool modal) {
  loadedFromFile_ = false;
  SetRezavoze(QReport);
  searchText_.clear();
  if (listener_) {
    listener_->SetDocument(this);
    if (!modal) listener_->ShowViewer(false);
  }
  GenerateFrom(QReport);
  if (!listener_) return;
  // The index, thumbnails and buttons follow the finished document.
  listener_->SetDocument(this);
  if (modal) listener_->ShowViewer(true);
}

void TQRXDocument::ViewReport(TCustomRezavOze* QReport) { View(QReport, false); }

void TQRXDocument::ViewReportModal(TCustomRezavOze* QReport) { View(QReport, true); }

void TQRXDocument::ViewCompositeReport(TQRCompositeReport* CReport, bool modal) {
  loadedFromFile_ = false;
  searchText_.clear();
  TQRXDocumentFilter filter(u"");
  filter.Title = CReport->ReportTitle;
  CReport->ExportToFilter(&filter);
  if (!CReport->GetReports().empty()) SetRezavoze(CReport->GetReports().front());
  if (!filter.GetStream() || !LoadFromStream(filter.GetStream())) return;
  title_ = CReport->ReportTitle;
  // The document arrives whole: every page is there, as after a live run's end.
  displayFinished_ = true;
  if (!listener_) return;
  listener_->SetDocument(this);
  listener_->ShowViewer(modal);
}

bool TQRXDocument::PrintRange(TPrinter* aprinter, Integer first, Integer last) {
  if (!loaded_ || !aprinter) return false;
  first = std::max<Integer>(first, 1);
  last = std::min(last, pagecount_);
  if (first > last) return false;
  aprinter->SetOrientation(orientation_ == 1 ? poLandscape : poPortrait);
  aprinter->BeginDoc();
  if (!aprinter->GetPrinting()) return false;
  auto end = MakeScopeExit([aprinter] {
    if (aprinter->GetPrinting()) aprinter->EndDoc();
  });
  const Extended kept = zoom_;
  zoom_ = PrintZoom > 0 ? PrintZoom : 100;
  auto restore = MakeScopeExit([this, kept] { zoom_ = kept; });
  for (Integer p = first; p <= last; ++p) {
    if (p > first) aprinter->NewPage();
    DrawPage(aprinter->GetCanvas(), p - 1, aprinter->GetResolution());
  }
  return true;
}

bool TQRXDocument::Print(TPrinter* aprinter) {
  if (!loaded_ || !aprinter) return false;
  // The range is the report's when there is one, else what printer setup left in the document.
  if (report_) {
    const TQRPrinterSettings* settings = report_->GetPrinterSettings();
    FirstPage = settings->FirstPage;
    LastPage = settings->LastPage;
    if (settings->PrinterIndex >= 0 && settings->PrinterIndex < aprinter->GetPrinters()->Count() &&
        settings->PrinterIndex != aprinter->GetPrinterIndex())
      aprinter->SetPrinterIndex(settings->PrinterIndex);
    if (settings->Copies > 0) aprinter->SetCopies(settings->Copies);
  }
  // No range chosen (0 to 0) is the whole document, as for the report itself.
  const Integer first = FirstPage > 0 ? FirstPage : 1;
  const Integer last = LastPage > 0 ? LastPage : pagecount_;
  return PrintRange(aprinter, first, last);
}

String TQRXDocument::TItem::Attr(const char* name) const {
  for (const auto& [k, v] : attributes)
    if (k == name) return Utf8ToString(v);
  return {};
}

bool TQRXDocument::TItem::Has(const char* name) const {
  return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
}

std::vector<TQRXDocument::TItem> TQRXDocument::PageItems(Integer pn) const {
  std::vector<TItem> items;
  if (!loaded_ || pn < 0 || pn >= pagecount_) return items;
  for (xmlNodePtr n = dom_->pages[static_cast<size_t>(pn)]->children; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    TItem item;
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      xmlChar* v = xmlNodeListGetString(dom_->doc, a->children, 1);
      item.attributes.emplace_back(reinterpret_cast<const char*>(a->name),
                                   v ? reinterpret_cast<const char*>(v) : "");
      xmlFree(v);
    }
    // The writer puts the text on a line of its own between the tags.
    std::string text = NodeText(n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && (text[start] == '\n' || text[start] == '\r')) ++start;
    item.text = Utf8ToString(text.substr(start));
    items.push_back(std::move(item));
  }
  return items;
}

void TQRXDocument::MakeTextIndex() {
  textIndex_.clear();
  for (Integer p = 0; p < pagecount_; ++p) IndexOnePage(p);
}

void TQRXDocument::IndexOnePage(Integer pn) {
  if (!loaded_) return;
  const double ppm = 96 / 25.4;
  for (const TItem& item : PageItems(pn)) {
    if (LowerCase(item.Attr("Type")) != u"text") continue;
    double x = 0, y = 0;
    QRXNumber(StringToUtf8(item.Attr("X")), x);
    QRXNumber(StringToUtf8(item.Attr("Y")), y);
    auto entry = std::make_unique<TQRXPageItem>();
    entry->cText = item.text;
    entry->controlID = item.Attr("CID");
    entry->DBRecord = pn;
    // At 100 %: a viewer scales by the zoom it shows.
    entry->xpos = QRXDevice(x * ppm);
    entry->ypos = QRXDevice(y * ppm);
    textIndex_.push_back(std::move(entry));
  }
}

void TQRXDocument::FindText(const String& cText, bool matchCase,
                            std::vector<const TQRXPageItem*>& resList) const {
  if (cText.empty()) return;
  const String wanted = matchCase ? cText : AnsiLowerCase(cText);
  for (const auto& entry : textIndex_) {
    const String text = matchCase ? entry->cText : AnsiLowerCase(entry->cText);
    if (text.find(wanted) != String::npos) resList.push_back(entry.get());
  }
}

void TQRXDocument::ReplaceIn(Integer firstPage, Integer lastPage,
                             const std::vector<std::pair<String, String>>& pairs) {
  // Values are changed in the tree itself: an "&" or "<" in a replacement stays text.
  std::vector<std::pair<std::string, std::string>> utf8;
  for (const auto& [from, to] : pairs)
    if (!from.empty()) utf8.emplace_back(StringToUtf8(from), StringToUtf8(to));
  auto walk = [&](xmlNodePtr node, auto&& self) -> void {
    for (xmlNodePtr n = node; n; n = n->next) {
      if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        std::string s = n->content ? reinterpret_cast<const char*>(n->content) : "";
        std::string r = s;
        for (const auto& [from, to] : utf8) r = ReplaceAll(r, from, to);
        if (r != s) xmlNodeSetContentLen(n, BAD_CAST r.data(), static_cast<int>(r.size()));
      } else if (n->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
          xmlChar* v = xmlNodeListGetString(dom_->doc, a->children, 1);
          const std::string s = v ? reinterpret_cast<const char*>(v) : "";
          xmlFree(v);
          std::string r = s;
          for (const auto& [from, to] : utf8) r = ReplaceAll(r, from, to);
          if (r != s) xmlSetProp(n, a->name, BAD_CAST r.c_str());
        }
        self(n->children, self);
      }
    }
  };
  for (Integer p = firstPage; p <= lastPage && p < pagecount_; ++p) {
    xmlNodePtr page = dom_->pages[static_cast<size_t>(p)];
    xmlNodePtr next = page->next;
    page->next = nullptr;
    walk(page, walk);
    page->next = next;
  }
}

void TQRXDocument::ReplaceToken(const String& token, const String& replacement) {
  if (!loaded_ || token.empty()) return;
  // The header too: a title may carry the token.
  xmlNodePtr root = dom_->Root();
  for (xmlNodePtr n = root->children; n; n = n->next) {
    if (!IsElement(n, "Header")) continue;
    for (xmlNodePtr f = n->children; f; f = f->next) {
      if (f->type != XML_ELEMENT_NODE) continue;
      const std::string s = NodeText(f);
      const std::string r = ReplaceAll(s, StringToUtf8(token), StringToUtf8(replacement));
      if (r != s) {
        xmlChar* escaped = xmlEncodeSpecialChars(dom_->doc, BAD_CAST r.c_str());
        xmlNodeSetContent(f, escaped);
        xmlFree(escaped);
      }
    }
  }
  ReplaceIn(0, pagecount_ - 1, {{token, replacement}});
  ReadHeader();
  MakeTextIndex();
}

void TQRXDocument::ReNumberpages(const String& pagetoken, const String& counttoken) {
  if (!loaded_) return;
  for (Integer p = 0; p < pagecount_; ++p)
    ReplaceIn(p, p, {{pagetoken, IntToStr(p + 1)}, {counttoken, IntToStr(pagecount_)}});
  MakeTextIndex();
}

String TQRXDocument::GetControlFromPosition(Integer x, Integer y, String& cText, Integer& DBRecordNum) const {
  for (size_t i = pageItems_.size(); i-- > 0;) {
    const TQRXPageItem& e = *pageItems_[i];
    if (!(e.xpos < x && x < e.xpos + e.width && e.ypos < y && y < e.ypos + e.height)) continue;
    String result;
    for (size_t j = i; j < pageItems_.size(); ++j) {
      const TQRXPageItem& s = *pageItems_[j];
      if (s.xpos != e.xpos || s.ypos != e.ypos) continue;
      result = s.controlID;
      cText = s.cText;
      DBRecordNum = s.DBRecord;
      if (!s.controlID.empty()) break;
    }
    return result;
  }
  return {};
}

String TQRXDocument::GetBandFromPosition(Integer x, Integer y, String& cText, Integer& DBRecordNum) const {
  for (size_t i = pageBands_.size(); i-- > 0;) {
    const TQRXPageItem& e = *pageBands_[i];
    // A band's box runs from its top down by its height.
    if (e.xpos < x && x < e.xpos + e.width && e.ypos < y && y < e.ypos + e.height) {
      cText = u"band";
      DBRecordNum = e.DBRecord;
      return e.controlID;
    }
  }
  return {};
}

void TQRXDocument::AddHint(const String& controlName, const String& hintText) {
  hints_.emplace_back(controlName, hintText);
}

String TQRXDocument::GetHint(const String& cName) const {
  for (const auto& [name, hint] : hints_)
    if (AnsiLowerCase(name) == AnsiLowerCase(cName)) return hint;
  return {};
}
