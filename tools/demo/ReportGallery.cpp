// The report gallery: one report over the demo database's inventory items that holds every control
// of the report library, exported to PDF, HTML and XLSX, as an interactive web page (one document
// and one file per page), printed on the PDF printer at its own resolution, and a label sheet
// printed twice; the same report as XML report documents in every encoding, a composite of two
// reports, a label sheet started on its fifth label and a long rich text; for looking at and for
// tools/demo/report-gallery-check.
//   report-gallery OUTDIR [DATABASE]   (login sys; its password from KIV_DB_PASSWORD or db/demo-passwords)
//   report-gallery --editors           the expression builder, then the named-expression editor
//   report-gallery --viewer FILE [PDF] an XML report document in its viewer; printing goes to PDF
//   report-gallery --composite-viewer [DATABASE]  the composite of two lists in the XML document viewer
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ado/ADODB.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/Images.h"
#include "platform/printing/Printers.h"
#include "platform/printing/PrintingLibrary.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/engine/QRComposite.h"
#include "reportlib/engine/QRControllers.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRDataTexts.h"
#include "reportlib/engine/controls/QRExprEditors.h"
#include "reportlib/engine/controls/QRGrControls.h"
#include "reportlib/engine/controls/QRPGrid.h"
#include "reportlib/engine/controls/QRRichText.h"
#include "reportlib/engine/controls/QRShapes.h"
#include "reportlib/output/filters/QRHTMLFilter.h"
#include "reportlib/output/filters/QRPDFFilter.h"
#include "reportlib/output/filters/QRXLSXFilter.h"
#include "reportlib/qrx/QRXDocument.h"
#include "reportlib/qrx/QRXFilter.h"
#include "reportlib/qrx/QRXViewer.h"
#include "reportlib/web/QRWebControls.h"

namespace {

std::string gOut;

// A picture of w x h pixels in four coloured quarters (so that its aspect shows), in a format.
std::unique_ptr<TGraphic> Quarters(Integer w, Integer h, const char* format) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  const TColor colours[] = {clRed, clGreen, clBlue, clYellow};
  for (int q = 0; q < 4; ++q) {
    b.GetCanvas()->GetBrush()->SetColor(colours[q]);
    b.GetCanvas()->FillRect(TRect(q % 2 * w / 2, q / 2 * h / 2, (q % 2 + 1) * w / 2, (q / 2 + 1) * h / 2));
  }
  std::unique_ptr<TGraphic> g;
  if (std::string(format) == "PNG")
    g = std::make_unique<TPngImage>();
  else if (std::string(format) == "JPEG")
    g = std::make_unique<TJPEGImage>();
  else
    g = std::make_unique<TBitmap>();
  g->Assign(&b);
  return g;
}

TBytes Bytes(TGraphic* g) {
  TMemoryStream s;
  g->SaveToStream(&s);
  const Byte* p = static_cast<const Byte*>(s.GetMemory());
  return TBytes(p, p + s.GetSize());
}

String Password() {
  if (const char* p = std::getenv("KIV_DB_PASSWORD")) return Utf8ToString(p);
  std::ifstream in(std::filesystem::path(KIV_GALLERY_SOURCE_DIR) / "db/demo-passwords");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("sys ", 0) == 0) return Utf8ToString(line.substr(4));
  return u"";
}

// The server the database scripts work on: KIV_PG_PORT as they take it, else 5432.
String ServerPort() {
  const char* port = std::getenv("KIV_PG_PORT");
  return Utf8ToString(port && *port ? port : "5432");
}

class TGallery {
 public:
  TGallery(TADOConnection* connection) : form_(std::make_unique<TForm>(nullptr, 0)) {
    items_ = new TADOQuery(form_.get());
    items_->SetName(u"items");
    items_->SetConnection(connection);
    // Pictures travel as bound parameters: a PNG for even items, a JPEG for odd ones, none for
    // every fifth, so that an empty picture prints too.
    items_->SQL()->SetText(
        u"SELECT ii.id, ii.marka, n.nom, ii.massa_kg AS massa, ii.id % 3 = 0 AS heavy, "
        u"CASE WHEN ii.id % 5 = 0 THEN NULL WHEN ii.id % 2 = 0 THEN :png::bytea ELSE :jpeg::bytea END AS pic "
        u"FROM cmn_inventory_items.inventory_items ii "
        u"JOIN cmn_inventory_items.nomenclature n ON n.id = ii.id_nom WHERE ii.id > 0 ORDER BY ii.id LIMIT "
        u"8");
    auto png = Quarters(90, 60, "PNG");
    auto jpeg = Quarters(160, 90, "JPEG");
    items_->Parameters()->ParamByName(u"png")->SetValue(VarArrayOfBytes(Bytes(png.get())));
    items_->Parameters()->ParamByName(u"jpeg")->SetValue(VarArrayOfBytes(Bytes(jpeg.get())));
    items_->Open();
    report_ = new TRezavOze(form_.get());
    report_->SetName(u"Gallery");
    report_->SetShowProgress(false);
    report_->SetDataSet(items_);
    report_->GetPrinterSettings()->UseStandardprinter = true;
    report_->GetPage()->SetLeftMargin(20);
    report_->GetPage()->SetTopMargin(15);
    report_->GetPage()->SetBottomMargin(15);
    report_->GetPage()->SetRightMargin(15);
    Build();
  }

  void Export() {
    {
      TQRPDFDocumentFilter pdf(Utf8ToString(gOut + "/gallery.pdf"));
      report_->ExportToFilter(&pdf);
    }
    {
      TQRGHTMLDocumentFilter html(Utf8ToString(gOut + "/gallery.html"));
      report_->ExportToFilter(&html);
    }
    // The web form: its content frame loads the plain page above.
    {
      TQRGHTMLDocumentFilter web(Utf8ToString(gOut + "/gallery-web.html"));
      ExportWebForm(report_, &web);
      for (const String& w : web.GetWarnings()) std::fprintf(stderr, "%s\n", StringToUtf8(w).c_str());
    }
    {
      TQRGHTMLDocumentFilter pages(Utf8ToString(gOut + "/gallery-pages.html"));
      TQRGHTMLDocumentFilter::Settings().MultiPage = true;
      TQRGHTMLDocumentFilter::Settings().PageLinks = true;
      ExportWebForm(report_, &pages);
      TQRGHTMLDocumentFilter::Settings().MultiPage = false;
      TQRGHTMLDocumentFilter::Settings().PageLinks = false;
    }
    {
      TQRXLSXDocumentFilter xlsx(Utf8ToString(gOut + "/gallery.xlsx"));
      report_->ExportToFilter(&xlsx);
    }
    // The XML report document in every encoding, and the page count it must match.
    const std::pair<TTextEncoding, const char*> encodings[] = {
        {UTF8Encoding, "utf8"},     {UnicodeEncoding, "utf16le"}, {BigEndianUnicodeEncoding, "utf16be"},
        {AnsiEncoding, "cp1252"},   {ASCIIEncoding, "ascii"},     {UTF7Encoding, "utf7"},
        {DefaultEncoding, "cp1251"}};
    for (const auto& [encoding, name] : encodings) {
      TQRXDocumentFilter::SetTextEncoding(encoding);
      TQRXDocumentFilter qrx(Utf8ToString(gOut + "/gallery-" + name + ".qrx"));
      qrx.Title = u"Галерея отчётов";
      report_->ExportToFilter(&qrx);
    }
    TQRXDocumentFilter::SetTextEncoding(UTF8Encoding);
    // Each document read back, and the UTF-8 one as a web page with its pictures and as PDF; the
    // same report made page by page straight into a document.
    for (const auto& [encoding, name] : encodings) {
      TQRXDocument doc;
      if (!doc.LoadFromFile(Utf8ToString(gOut + "/gallery-" + name + ".qrx")))
        throw Exception(doc.GetLoadError());
      std::ofstream(gOut + "/gallery-" + name + ".qrx.txt") << doc.GetPagecount() << "\n";
    }
    {
      TQRXDocument doc;
      doc.LoadFromFile(Utf8ToString(gOut + "/gallery-utf8.qrx"));
      doc.SaveAsHTMLFile(Utf8ToString(gOut + "/gallery-qrx.html"));
      doc.SaveAsPDFFile(Utf8ToString(gOut + "/gallery-qrx.pdf"));
      TQRXDocument live;
      live.GenerateFrom(report_);
      live.SaveToFile(Utf8ToString(gOut + "/live-gallery.qrx"));
    }
    report_->Prepare();
    std::ofstream(gOut + "/gallery-pages.txt") << report_->GetQRPrinter()->GetPageCount() << "\n";
    // The page on the PDF printer, at the printer's own resolution.
    Printer()->SetOutputFileName(Utf8ToString(gOut + "/gallery-printer.pdf"));
    report_->Prepare();
    report_->Print();
  }

 private:
  template <class T>
  T* Put(TQRCustomBand* band, Extended l, Extended t, Extended w, Extended h, const String& name) {
    auto* c = new T(form_.get());
    c->SetName(name);
    c->SetParent(band);
    c->GetSize()->SetLeft(l);
    c->GetSize()->SetTop(t);
    c->GetSize()->SetWidth(w);
    c->GetSize()->SetHeight(h);
    return c;
  }
  TQRBand* Band(TQRBandType type, Extended length, const String& name) {
    auto* b = new TQRBand(form_.get());
    b->SetName(name);
    b->SetParent(report_);
    b->SetBandType(type);
    b->GetSize()->SetLength(length);
    return b;
  }
  TQRLabel* Label(TQRCustomBand* band, Extended l, Extended t, Extended w, const String& text,
                  const String& name) {
    auto* label = Put<TQRLabel>(band, l, t, w, 5, name);
    label->SetAutoSize(false);
    label->SetCaption(text);
    return label;
  }

  void Build() {
    TQRBand* title = Band(rbTitle, 190, u"TitleBand1");
    Label(title, 0, 0, 120, u"Галерея элементов отчёта", u"Heading")->GetFont()->SetSize(14);
    // Nine shapes in a row, 16 x 12 mm each; the first a red box with a 2-pixel pen, the one the
    // check script finds by its millimetres.
    const TColor pens[] = {clRed, clBlue, clGreen, clMaroon, clNavy, clPurple, clTeal, clOlive, clBlack};
    for (int i = 0; i < 9; ++i) {
      auto* s = Put<TQRShape>(title, 10 + i * 18, 10, 16, 12, u"Shape" + IntToStr(i + 1));
      s->SetShape(static_cast<TQRShapeType>(i));
      s->GetPen()->SetColor(pens[i]);
      s->GetPen()->SetWidth(2);
      s->GetBrush()->SetStyle(bsClear);
      s->SetRoundFactor(0.3F);
    }
    auto* rule = Put<TQRHRule>(title, 0, 25, 170, 3, u"Rule1");
    rule->GetPen()->SetColor(clGray);
    auto* pdfBox = Put<TQRPDFShape>(title, 0, 30, 30, 12, u"PdfBox");
    pdfBox->SetShapeType(qrsRectangle);
    pdfBox->GetBrush()->SetColor(static_cast<TColor>(0xE0FFE0));
    auto* pdfRound = Put<TQRPDFShape>(title, 35, 30, 30, 12, u"PdfRound");
    pdfRound->SetShapeType(qrsRoundRect);
    pdfRound->GetPen()->SetColor(clPurple);
    auto* html = Put<TQRHTMLLabel>(title, 70, 32, 100, 6, u"HtmlLink");
    html->SetAutoSize(false);
    html->SetCaption(u"Сайт завода & прайс");
    html->SetLinkText(u"https://example.org/price?a=1&b=2");
    html->SetLinkType(ldHTTPJump);
    // Pictures: a stretched one, one at natural size centred and cut, a fitted one.
    auto stretched = Quarters(120, 80, "BMP");
    auto* image = Put<TQRImage>(title, 0, 45, 30, 20, u"Picture1");
    image->SetStretch(true);
    image->GetPicture()->SetGraphic(stretched.get());
    auto* natural = Put<TQRImage>(title, 35, 45, 20, 20, u"Picture2");
    natural->SetCenter(true);
    natural->GetPicture()->SetGraphic(stretched.get());
    auto wide = Quarters(300, 100, "PNG");
    auto* fitted = Put<TQRGrImage>(title, 60, 45, 30, 30, u"Fitted1");
    fitted->SetFitMode(fmInsideProp);
    fitted->GetPicture()->SetGraphic(wide.get());
    auto* web = Put<TQRHTMLImage>(title, 95, 45, 20, 20, u"WebPicture");
    web->SetImageURL(u"https://example.org/logo.png");
    // A printable grid with a coloured header row, captions in spreadsheet columns 1 to 3.
    auto* grid = Put<TQRPGrid>(title, 0, 80, 120, 24, u"Grid1");
    grid->SetXLColumn(1);
    grid->SetFirstRowColor(static_cast<TColor>(0xFFE0C0));
    grid->SetFirstCellColor(static_cast<TColor>(0xFFE0C0));
    const char16_t* captions[3][3] = {
        {u"Вид", u"Марка", u"Масса"}, {u"Металл", u"Лист 2 мм", u"12,5"}, {u"Краска", u"Эмаль ПФ", u"3,2"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) grid->Cells(c, r)->Caption = captions[r][c];
    grid->Cells(2, 0)->HorizAlignment = haRight;
    grid->GetFrame()->SetDrawTop(true);
    grid->GetFrame()->SetDrawBottom(true);
    grid->GetFrame()->SetDrawLeft(true);
    grid->GetFrame()->SetDrawRight(true);
    auto* checked = Put<TQRPCheckBox>(title, 130, 80, 5, 5, u"Check1");
    checked->SetCheckmarkType(cmCross);
    auto* hook = Put<TQRPCheckBox>(title, 140, 80, 5, 5, u"Check2");
    hook->SetCheckmarkType(cmHook);
    auto* unchecked = Put<TQRPCheckBox>(title, 150, 80, 5, 5, u"Check3");
    unchecked->SetChecked(false);
    auto* memo = Put<TQRMemo>(title, 130, 90, 40, 20, u"Memo1");
    memo->GetLines()->SetText(u"Памятка: строки\r\nпереносятся\r\nпо словам");
    BuildWebForm(title);

    TQRBand* header = Band(rbPageHeader, 8, u"PageHeaderBand1");
    Label(header, 0, 1, 60, u"Марка", u"HeadMarka");
    Label(header, 70, 1, 30, u"Масса, кг", u"HeadMassa");
    Label(header, 110, 1, 40, u"Снимок", u"HeadPicture");

    // One detail row per item: its texts, its picture from the database (plain and fitted), a
    // check box for heavy items, a grid that grows with the band and a band-high line.
    TQRBand* detail = Band(rbDetail, 16, u"DetailBand1");
    // Narrow enough that long names wrap and stretch the band.
    auto* marka = Put<TQRDBText>(detail, 0, 1, 30, 5, u"ItemMarka");
    marka->SetAutoSize(false);
    marka->SetAutoStretch(true);
    marka->SetDataSet(items_);
    marka->SetDataField(u"marka");
    marka->SetXLColumn(1);
    auto* nom = Put<TQRDBText>(detail, 35, 1, 30, 5, u"ItemNom");
    nom->SetDataSet(items_);
    nom->SetDataField(u"nom");
    nom->SetAutoStretch(true);
    nom->SetXLColumn(4);
    // The weight class under the mass: the web form's cross-tab counts by it.
    auto* weightClass = Put<TQRExpr>(detail, 70, 8, 30, 5, u"ItemClass");
    weightClass->SetExpression(u"IF(massa > 2, 'тяжёлые', 'лёгкие')");
    auto* massa = Put<TQRDBText>(detail, 70, 1, 30, 5, u"ItemMassa");
    massa->SetDataSet(items_);
    massa->SetDataField(u"massa");
    massa->SetMask(u"#0.000");
    massa->SetXLColumn(2);
    auto* pic = Put<TQRDBImage>(detail, 110, 1, 20, 14, u"ItemPicture");
    pic->SetDataSet(items_);
    pic->SetDataField(u"pic");
    pic->SetStretch(true);
    auto* fit = Put<TQRGrDBImage>(detail, 135, 1, 20, 14, u"ItemFitted");
    fit->SetDataSet(items_);
    fit->SetDataField(u"pic");
    fit->SetFitMode(fmInsideProp);
    auto* heavy = Put<TQRPCheckBox>(detail, 160, 1, 4, 4, u"ItemCheck");
    heavy->SetCheckmarkType(cmHook);
    auto* line = Put<TQRShape>(detail, 105, 0, 2, 5, u"ItemLine");
    line->SetShape(qrsVertLine);
    line->SetTag(1000);
    line->GetPen()->SetColor(clSilver);
    auto* side = Put<TQRPGrid>(detail, 166, 0, 4, 16, u"ItemGrid");
    side->SetColumns(1);
    side->SetRows(2);
    side->SetStretchHeightWithBand(true);
    side->GetPen()->SetColor(clNavy);
    side->GetFrame()->SetColor(clNavy);
    side->GetFrame()->SetDrawTop(true);
    side->GetFrame()->SetDrawBottom(true);
    side->GetFrame()->SetDrawLeft(true);
    side->GetFrame()->SetDrawRight(true);

    auto* note = new TQRPChildBand(form_.get());
    note->SetName(u"HeavyNote");
    note->SetParent(report_);
    note->SetParentBand(detail);
    note->GetSize()->SetLength(6);
    note->SetExpression(u"massa > 2");
    Label(note, 10, 0, 120, u"Тяжелее 2 кг: перевозить на поддоне", u"HeavyText")
        ->GetFont()
        ->SetColor(clMaroon);

    TQRBand* footer = Band(rbPageFooter, 8, u"PageFooterBand1");
    auto* pages = Put<TQRSysData>(footer, 120, 1, 50, 5, u"PageOfPages");
    pages->SetData(qrsPageOfPages);
    TQRBand* summary = Band(rbSummary, 10, u"SummaryBand1");
    Label(summary, 0, 2, 60, u"Всего, кг:", u"TotalCaption");
    auto* total = Put<TQRExpr>(summary, 70, 2, 30, 5, u"Total");
    total->SetExpression(u"SUM(massa)");
    total->SetMask(u"#0.000");
    total->SetMaster(report_);
    total->SetXLColumn(2);
  }

  // Web controls below the title's printed content; they print nothing on paper.
  void BuildWebForm(TQRBand* title) {
    auto* heading = Put<TQRWebLabel>(title, 0, 122, 110, 7, u"WebTitle");
    heading->SetCaption(u"Веб-форма: масса по видам");
    heading->GetFont()->SetStyle(TFontStyles{fsBold});
    heading->SetQRWebColor(u"#E8F0FF");
    auto* status = Put<TQRWebLabel>(title, 0, 186, 170, 5, u"WebStatus");
    status->SetQRWebColor(u"#F4F4F4");
    auto* today = Put<TQRWebData>(title, 120, 122, 50, 6, u"WebToday");
    today->DataType = TQRWebDataType::wShortDate;
    auto* content = Put<TQRReportFrame>(title, 0, 140, 80, 44, u"ContentFrame");
    content->AutoLoad = true;
    content->RequestURL = u"gallery.html";
    auto* display = Put<TQRReportFrame>(title, 87, 140, 83, 44, u"DisplayFrame");
    auto* splitter = Put<TQRWebSplitter>(title, 82, 140, 3, 44, u"Splitter1");
    splitter->ActionMode = TQRWebSplitterAction::click;
    splitter->Direction = TSplitterDirection::LeftRight;
    splitter->SetQRWebColor(u"#B0B0B0");
    splitter->FlashColor = clGray;
    splitter->SetWebStatusLabel(status->GetName());
    splitter->WebStatusMessage = u"Скрыть или показать страницы отчёта";
    auto* xtabButton = Put<TQRWebButton>(title, 0, 131, 38, 7, u"XTabButton");
    xtabButton->SetCaption(u"Свод по видам");
    xtabButton->SetHint(u"Посчитать 'свод' <по видам>");
    xtabButton->SetWebStatusLabel(status->GetName());
    xtabButton->WebStatusMessage = u"Суммы массы из загруженных страниц";
    auto* kinds = Put<TQRWebDropList>(title, 42, 131, 40, 5.3, u"KindList");
    kinds->SetCaption(u"Виды");
    for (const char16_t* item : {u"Металл", u"Д'Артаньян", u"<b>жирный</b>"}) kinds->GetItems()->Add(item);
    auto* search = Put<TQRWebInput>(title, 88, 131, 40, 6, u"SearchInput");
    search->InitialValue = u"Лист";
    auto* find = Put<TQRWebButton>(title, 130, 131, 20, 6, u"SearchButton");
    find->SetCaption(u"Найти");
    auto* next = Put<TQRWebButton>(title, 152, 131, 18, 6, u"NextButton");
    next->SetCaption(u"Далее");
    auto* finder = Put<TQRWebFinder>(title, 165, 122, 4, 4, u"Finder");
    finder->SetTargetFrame(content->GetName());
    finder->SetSearchButton(find->GetName());
    finder->SetNextButton(next->GetName());
    finder->SetSearchInput(search->GetName());
    finder->SetSearchLabel(status->GetName());
    auto* xtab = Put<TQRWebCrossTab>(title, 160, 122, 4, 4, u"GalleryXTab");
    xtab->SetContentFrame(content->GetName());
    xtab->SetDisplayFrame(display->GetName());
    xtab->SetXTabButton(xtabButton->GetName());
    xtab->RowField = u"ItemNom";
    xtab->ColumnField = u"ItemClass";
    xtab->DataVariable = u"ItemMassa";
    xtab->XTabTitle = u"Масса, кг";
    xtab->DoRowTotals = true;
    xtab->DoColumnTotals = true;
    xtab->TableOffsetX = 5;
    xtab->TableOffsetY = 5;
  }

  std::unique_ptr<TForm> form_;
  TADOQuery* items_ = nullptr;
  TRezavOze* report_ = nullptr;
};

// A report of the items as a list under a title, its page number in the footer.
TRezavOze* ItemList(TForm* form, TADOConnection* connection, const String& name, const String& title,
                    const String& order) {
  auto* items = new TADOQuery(form);
  items->SetConnection(connection);
  items->SQL()->SetText(
      u"SELECT ii.marka, n.nom FROM cmn_inventory_items.inventory_items ii "
      u"JOIN cmn_inventory_items.nomenclature n ON n.id = ii.id_nom WHERE ii.id > 0 ORDER BY " +
      order);
  items->Open();
  auto* report = new TRezavOze(form);
  report->SetName(name);
  report->SetShowProgress(false);
  report->SetDataSet(items);
  const auto band = [&](TQRBandType type, Extended length) {
    auto* b = new TQRBand(form);
    b->SetName(name + QRBandNameBase(type));
    b->SetParent(report);
    b->SetBandType(type);
    b->GetSize()->SetLength(length);
    return b;
  };
  auto* caption = new TQRLabel(form);
  caption->SetName(name + u"Title");
  caption->SetParent(band(rbTitle, 12));
  caption->SetCaption(title);
  auto* line = new TQRDBText(form);
  line->SetName(name + u"Marka");
  line->SetParent(band(rbDetail, 7));
  line->GetSize()->SetWidth(90);
  line->SetDataSet(items);
  line->SetDataField(u"marka");
  auto* number = new TQRSysData(form);
  number->SetName(name + u"Page");
  number->SetParent(band(rbPageFooter, 8));
  number->SetData(qrsPageNumber);
  number->SetText(u"Страница ");
  auto* end = new TQRLabel(form);
  end->SetName(name + u"End");
  end->SetParent(band(rbSummary, 8));
  end->SetCaption(u"Конец: " + title);
  return report;
}

// Two lists as one document with one page numbering, the second going on under the first; shown in
// the XML document viewer instead of exported when asked.
void ExportComposite(TADOConnection* connection, bool view = false) {
  TForm form(nullptr, 0);
  TRezavOze* byId = ItemList(&form, connection, u"ById", u"Изделия по номеру", u"ii.id");
  TRezavOze* byMarka = ItemList(&form, connection, u"ByMarka", u"Изделия по марке", u"ii.marka");
  TQRCompositeReport composite(&form);
  composite.ReportTitle = u"Два списка";
  composite.OnAddReports = [&](TObject*) {
    composite.AddReport(byId);
    composite.AddReport(byMarka);
  };
  if (view) {
    composite.PreviewXML(true);
    return;
  }
  TQRPDFDocumentFilter pdf(Utf8ToString(gOut + "/composite.pdf"));
  composite.ExportToFilter(&pdf);
}

// A label sheet of three columns, three labels each, its first record on label 5.
void ExportLabelSheet(TADOConnection* connection) {
  TForm form(nullptr, 0);
  auto* items = new TADOQuery(&form);
  items->SetConnection(connection);
  items->SQL()->SetText(
      u"SELECT ii.marka FROM cmn_inventory_items.inventory_items ii WHERE ii.id > 0 "
      u"ORDER BY ii.id LIMIT 9");
  items->Open();
  auto* labels = new TQRPRezavoze(&form);
  labels->SetName(u"Sheet");
  labels->SetShowProgress(false);
  labels->SetDataSet(items);
  TQRPage* page = labels->GetPage();
  page->SetTopMargin(10);
  page->SetBottomMargin(10);
  page->SetLeftMargin(10);
  page->SetRightMargin(10);
  page->SetColumns(3);
  page->SetColumnSpace(5);
  auto* label = new TQRBand(&form);
  label->SetName(u"LabelBand");
  label->SetParent(labels);
  label->SetBandType(rbDetail);
  label->GetSize()->SetLength(92);
  auto* text = new TQRDBText(&form);
  text->SetName(u"SheetMarka");
  text->SetParent(label);
  text->GetSize()->SetWidth(55);
  text->SetDataSet(items);
  text->SetDataField(u"marka");
  labels->LabelSettings.FirstLabel = 5;
  items->First();
  std::ofstream(gOut + "/labels-first.txt")
      << StringToUtf8(items->FieldByName(u"marka")->GetAsString()) << "\n";
  TQRPDFDocumentFilter pdf(Utf8ToString(gOut + "/labels-from-5.pdf"));
  labels->ExportToFilter(&pdf);
}

// A formatted text three pages long, printed on the PDF printer; its words beside it.
void PrintRichText() {
  TForm form(nullptr, 0);
  auto* report = new TRezavOze(&form);
  report->SetName(u"Rich");
  report->SetShowProgress(false);
  auto* band = new TQRBand(&form);
  band->SetName(u"RichTitle");
  band->SetParent(report);
  band->SetBandType(rbTitle);
  band->GetSize()->SetLength(20);
  auto* rich = new TQRRichText(&form);
  rich->SetName(u"RichText");
  rich->SetParent(band);
  rich->GetSize()->SetWidth(170);
  rich->GetSize()->SetHeight(18);
  rich->SetAutoStretch(true);
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  std::ofstream words(gOut + "/rich-words.txt");
  const char16_t* const kWords[] = {u"склад", u"заготовка", u"деталь", u"смена", u"норма"};
  for (int i = 0; i < 900; ++i) {
    const String word = String(kWords[i % 5]) + IntToStr(i + 1);
    words << StringToUtf8(word) << "\n";
    if (i % 9 == 4) rtf += "{\\b ";
    for (Char c : word)
      rtf += c < 128 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c) + "?";
    if (i % 9 == 4) rtf += "}";
    rtf += (i + 1) % 30 == 0 ? "\\par\n" : " ";
  }
  rtf += "}";
  TBytesStream stream(TBytes(rtf.begin(), rtf.end()));
  rich->GetRichEdit()->GetLines()->LoadFromStream(&stream);
  report->BeforePrint = [](TCustomRezavOze* r, bool&) {
    r->GetQRPrinter()->GetPrinter()->SetOutputFileName(Utf8ToString(gOut + "/rich-printer.pdf"));
  };
  report->Print();
}

// The editors as a report's code opens them: the builder over a small report form, then the editor
// of its named expressions.
void ShowEditors() {
  TForm form(nullptr, 0);
  auto* report = new TRezavOze(&form);
  report->SetName(u"Editors");
  report->GetFunctions()->AddFunction(u"NORMA", u"8 * 60");
  String expression = u"SUM(1) / 0";
  ExecuteExpressionBuilder(String(), expression, &form, report->GetFunctions());
  ExecuteEnvironmentEditor(report->GetFunctions(), true);
}

// A label sheet: two labels a row over the items, a spacer row between rows, none after a page's
// last; printed twice on the PDF printer, as the accounting screens prepare and then print.
void PrintLabels(TADOConnection* connection) {
  TForm form(nullptr, 0);
  auto* items = new TADOQuery(&form);
  items->SetConnection(connection);
  items->SQL()->SetText(
      u"SELECT ii.marka, n.nom FROM cmn_inventory_items.inventory_items ii "
      u"JOIN cmn_inventory_items.nomenclature n ON n.id = ii.id_nom WHERE ii.id > 0 ORDER BY ii.id");
  items->Open();
  auto* report = new TRezavOze(&form);
  report->SetName(u"Labels");
  report->SetShowProgress(false);
  report->SetDataSet(items);
  report->GetPrinterSettings()->UseStandardprinter = true;
  auto* row = new TQRBand(&form);
  row->SetName(u"LabelRow");
  row->SetParent(report);
  row->SetBandType(rbDetail);
  row->GetSize()->SetLength(40);
  auto* marka = new TQRDBText(&form);
  marka->SetName(u"LabelMarka");
  marka->SetParent(row);
  marka->GetSize()->SetWidth(80);
  marka->SetDataSet(items);
  marka->SetDataField(u"marka");
  auto* nom = new TQRDBText(&form);
  nom->SetName(u"LabelNom");
  nom->SetParent(row);
  nom->GetSize()->SetTop(8);
  nom->GetSize()->SetWidth(80);
  nom->SetDataSet(items);
  nom->SetDataField(u"nom");
  auto* frame = new TQRShape(&form);
  frame->SetName(u"LabelFrame");
  frame->SetParent(row);
  frame->GetSize()->SetWidth(90);
  frame->GetSize()->SetHeight(38);
  frame->GetBrush()->SetStyle(bsClear);
  auto* space = new TQRPChildBand(&form);
  space->SetName(u"RowSpace");
  space->SetParent(report);
  space->SetParentBand(row);
  space->GetSize()->SetLength(8);
  auto* cut = new TQRLabel(&form);
  cut->SetName(u"CutLine");
  cut->SetParent(space);
  cut->SetCaption(u"- - - линия отреза - - -");
  for (int run = 1; run <= 2; ++run) {
    Printer()->SetOutputFileName(Utf8ToString(gOut + "/labels-" + std::to_string(run) + ".pdf"));
    report->Prepare();
    report->Print();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Использование: report-gallery ПАПКА [БАЗА]\n");
    return 2;
  }
  gOut = argv[1];
  if (gOut == "--editors") {
    InitializePrinting();
    Application->Initialize();
    InitializeReportControls();
    ShowEditors();
    return 0;
  }
  if (gOut == "--viewer" && argc > 2) {
    InitializePrinting();
    Application->Initialize();
    if (argc > 3) Printer()->SetOutputFileName(Utf8ToString(argv[3]));
    TQRXStandardViewer viewer(nullptr);
    if (!viewer.LoadFile(Utf8ToString(argv[2]))) return 1;
    viewer.ShowModal();
    return 0;
  }
  const bool compositeViewer = gOut == "--composite-viewer";
  if (!compositeViewer) {
    std::filesystem::create_directories(gOut);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  InitializePrinting();
  Application->Initialize();
  InitializeReportControls();
  InitializeWebControls();
  const String database = Utf8ToString(argc > 2 ? argv[2] : "kiv_erp");
  try {
    TComponent owner(nullptr);
    auto* connection = new TADOConnection(&owner);
    connection->SetLoginPrompt(false);
    connection->SetConnectionString(
        u"DRIVER={PostgreSQL UNICODE};DATABASE=" + database + u";SERVER=localhost;PORT=" + ServerPort() +
        u";UID=sys;PWD=" + Password() +
        u";SSLmode=prefer;ByteaAsLongVarBinary=1;BoolsAsChar=1;TextAsLongVarchar=1;"
        u"UseServerSidePrepare=1;LFConversion=1");
    connection->Open();
    if (compositeViewer) {
      InitializeQRXViewer();
      ExportComposite(connection, true);
      return 0;
    }
    TGallery gallery(connection);
    gallery.Export();
    PrintLabels(connection);
    ExportComposite(connection);
    ExportLabelSheet(connection);
    PrintRichText();
  } catch (const Exception& e) {
    std::fprintf(stderr, "Галерея не построена: %s\n", StringToUtf8(e.Message()).c_str());
    return 1;
  }
  std::printf("%s\n", gOut.c_str());
  return 0;
}
