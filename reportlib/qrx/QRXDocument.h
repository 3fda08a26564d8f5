// An XML report document read back: loaded from what the writer wrote (any of its encodings) or
// filled page by page while a report runs, then searched, edited by token, drawn and converted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/classes/StringList.h"
#include "platform/graphics/Graphics.h"
#include "reportlib/engine/RezavOze.h"

class TImage;
class TPrinter;
class TQRCompositeReport;
class TQRXDocument;

// A box the last drawing of a page put an item in, or a text of the index (DBRecord is then the
// 0-based page).
struct TQRXPageItem {
  Integer xpos = 0, ypos = 0, width = 0, height = 0, DBRecord = 0;
  String controlID, cText;
};

// The viewer of a document: told of every page a running report hands over and of the report's
// end, given the document to show and asked to show itself.
class IQRXDocumentListener {
 public:
  virtual ~IQRXDocumentListener() = default;
  virtual void newpage(Integer pnum) = 0;
  virtual void ReportCompleted(Integer pnum) = 0;
  virtual void SetDocument(TQRXDocument*) {}
  virtual void ShowViewer(bool /*modal*/) {}
  // A document shown without a report's preview settings lays the viewer out by its own.
  virtual void ApplyDocumentSettings(const TQRXDocument&) {}
  // The document is being freed: the viewer lets go of it.
  virtual void DocumentFreed(TQRXDocument*) {}
};

// Makes the viewer that ViewDocument and LoadAndViewXML show a document in: the viewer's start-up
// sets it, a host may put another in its place. The viewer frees itself when it is closed.
using TQRXDocumentViewerFactory = std::function<IQRXDocumentListener*()>;
TQRXDocumentViewerFactory& QRXDocumentViewerFactory();

class TQRXDocument : public TComponent {
  KIV_CLASS(TQRXDocument, TComponent)
 public:
  static void Published(TPropBuilder<TQRXDocument>& p);
  explicit TQRXDocument(TComponent* AOwner = nullptr);
  ~TQRXDocument() override;

  // The file of the document: set at run time, it is loaded and the current page drawn into the
  // picture control.
  const String& GetDocumentFile() const { return documentFile_; }
  void SetDocumentFile(const String& value);
  // One page as the XML text of its element (UTF-8); empty outside 0..count-1.
  std::string GetPage(Integer Pagenum) const;
  // Appends a copy of a page given as the XML text of its element (as GetPage gives it); false, and
  // nothing added, when the text holds no page.
  bool AddPage(const std::string& pagenode);
  // The report exported into this document, which is then saved as the file; false when the
  // document could not be built or saved (LoadError says why).
  bool SaveReportAsXML(TCustomRezavOze* QReport, const String& fileName);
  // The loaded document in a new viewer laid out by the document's own settings.
  void ViewDocument(bool modal);
  // Loads from the stream when given, else from the file, and shows the document in a new viewer;
  // false (nothing shown) when nothing was loaded.
  bool LoadAndViewXML(const String& filename, TStream* inStream, bool modal);
  // The zoom at which the page is the given number of screen pixels wide or high.
  void ZoomToWidth(Integer reqWidth);
  void ZoomToHeight(Integer reqHeight);
  TPrinterOrientation GetOrientation() const { return orientation_ == 1 ? poLandscape : poPortrait; }
  void SetOrientation(TPrinterOrientation value) { orientation_ = value == poLandscape ? 1 : 0; }
  // Where the current page is drawn whenever the zoom or the current page changes; none by default.
  TImage* GetImageControl() const { return imageControl_; }
  void SetImageControl(TImage* iCont);
  // The page at 100 % onto a metafile's canvas (nothing for none).
  void RenderPageToMetafile(TCanvas* metacanvas, Integer pagenum);

  // Zoom of printing; 100 when not positive.
  Extended PrintZoom = 0;
  // The viewer's layout when the document is shown without a report's preview settings.
  bool ShowSaveButton = true, ShowLoadButton = true, ShowPrintButtons = true, ShowToolbar = true;
  bool Showthumbs = false, ShowSearch = false;
  Integer InitViewerWidth = 700, InitViewerHeight = 650, InitViewerTop = 50, InitViewerLeft = 50;
  Extended InitViewerZoom = 100;
  TQRZoomState InitViewerZoomState = qrZoomOther;
  TWindowState InitViewerState = wsNormal;
  // Handed to the report's ShowProgress while a document is generated from it.
  bool ShowProgress = false;

  // A failed load leaves the document not loaded and says why in LoadError; nothing is raised.
  bool LoadFromFile(const String& filename);
  bool LoadFromStream(TStream* instream);
  bool LoadFromBytes(const std::string& bytes);
  const String& GetLoadError() const { return loadError_; }
  bool GetDocumentLoaded() const { return loaded_; }
  const String& GetCurrentFile() const { return currentFile_; }
  // The whole document in UTF-8 with its DTD.
  bool SaveToFile(const String& filename) const;
  std::string SaveToBytes() const;
  // The root element alone in UTF-8: no declaration, no DTD (the attributes carry their defaults).
  void SaveToStream(TStream* outstr) const;
  // LoadFromFile, and a report of the document's own for the printer settings and events.
  bool ExternalLoadFromFile(const String& filename);
  bool GetLoadedFromFile() const { return loadedFromFile_; }

  // The report whose printer settings and preview events the document uses.
  TCustomRezavOze* GetRezavoze() const { return report_; }
  void SetRezavoze(TCustomRezavOze* value);
  // Hands what happened in the viewer to the report's OnPrevXEvent, the document as Sender.
  void FireEvent(TPrevEventType eventNum, const String& cName, const String& CText, Integer rec);

  Integer GetPagecount() const { return pagecount_; }
  double GetPagewidth() const { return pagewidth_; }
  double GetPageheight() const { return pageheight_; }
  const String& GetPapername() const { return papername_; }
  // 0 portrait, 1 landscape.
  Integer GetOrientationCode() const { return orientation_; }
  const String& GetReportTitle() const { return title_; }
  void SetReportTitle(const String& value) { title_ = value; }

  // Live generation: an empty document that the writer's pages are added to one by one.
  void InitialiseDoc(const String& title, double pagewidth, double pageheight, const String& papername,
                     const String& orient, const String& stylesheetURI);
  // One page's lines as the writer made them; false (and nothing added) when they do not parse.
  bool acceptPage(const TStrings* plist);
  void FinishReport();
  bool GetDisplayFinished() const { return displayFinished_; }
  void SetListener(IQRXDocumentListener* listener) { listener_ = listener; }
  // Runs the report into this document page by page.
  void GenerateFrom(TCustomRezavOze* report);
  // Live generation shown in the listener: non-modal while the pages come, or modal once complete.
  void ViewReport(TCustomRezavOze* QReport);
  void ViewReportModal(TCustomRezavOze* QReport);
  // The whole chained document first, then shown complete in the listener.
  void ViewCompositeReport(TQRCompositeReport* CReport, bool modal = false);

  // Items of page pn (0-based): each item's attributes with the DTD's defaults, and its text.
  struct TItem {
    std::vector<std::pair<std::string, std::string>> attributes;
    String text;
    String Attr(const char* name) const;
    bool Has(const char* name) const;
  };
  std::vector<TItem> PageItems(Integer pn) const;

  // Text index and search. The index lives until the next MakeTextIndex or load, whatever is drawn.
  void MakeTextIndex();
  void IndexOnePage(Integer pn);
  // Every index entry that holds the text; the results point into the index.
  void FindText(const String& cText, bool matchCase, std::vector<const TQRXPageItem*>& resList) const;
  const String& GetSearchText() const { return searchText_; }
  void SetSearchText(const String& value) { searchText_ = value; }

  // Texts and attribute values of the items: token replaced, markup left alone.
  void ReplaceToken(const String& token, const String& replacement);
  void ReNumberpages(const String& pagetoken, const String& counttoken);

  // Drawing (the pixel size follows the target's resolution and the zoom).
  Extended GetZoomFactor() const { return zoom_; }
  void SetZoomFactor(Extended value);
  Integer GetCurrentPage() const { return currentPage_; }
  void SetCurrentPage(Integer value);
  // The page at the zoom on a fresh white page with a frame, at 96 pixels per inch; records the hit
  // boxes of its items.
  void RenderPage(TBitmap* target, Integer pagenum);
  // The page at 100 % in the bitmap's own size.
  void RenderPageToBM(TBitmap* pagemap, Integer pagenum);
  // The page drawn on any canvas of the given resolution, at the zoom, shifted by the offsets (mm).
  void DrawPage(TCanvas* canvas, Integer pagenum, double dpi, double offsetX = 0, double offsetY = 0,
                bool thumbnail = false);
  // A thumbnail whose page fills 80 % of the rectangle's width; nullptr outside the pages.
  std::unique_ptr<TBitmap> RenderThumbnail(Integer pagenum, const TRect& thumbRect);
  bool ShowImagesInThumbs = true;

  String GetControlFromPosition(Integer x, Integer y, String& cText, Integer& DBRecordNum) const;
  String GetBandFromPosition(Integer x, Integer y, String& cText, Integer& DBRecordNum) const;
  void AddHint(const String& controlName, const String& hintText);
  String GetHint(const String& cName) const;

  // The pages of the report's printer settings' range (the whole document when none is chosen)
  // with its copies and printer; false, and no job started, when the range holds no page.
  bool Print(TPrinter* aprinter);
  // Pages first..last (1-based, cut to the document) at 100 %.
  bool PrintRange(TPrinter* aprinter, Integer first, Integer last);
  Integer FirstPage = 0, LastPage = 0;

  // Conversions. The HTML page's pictures go beside it into imageFolder as Image<n>.jpg.
  void SaveAsHTMLFile(const String& htmfile);
  void SaveAsHTMLStream(TStream* htmstream, const String& imageFolder, const String& imagePrefix = u"");
  void SaveAsPDFFile(const String& pdffile);
  void SaveAsPDFStream(TStream* pdfstream);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  struct TDom;
  bool Parse(const std::string& bytes, bool keepOnFailure);
  bool ReadHeader();
  void CountPages();
  void ReplaceIn(Integer firstPage, Integer lastPage, const std::vector<std::pair<String, String>>& pairs);

  std::unique_ptr<TDom> dom_;
  void View(TCustomRezavOze* QReport, bool modal);
  // The current page into the picture control, when there is one.
  void RenderToImage();
  // A new viewer from the factory, shown the document; EQRError when no viewer is set up.
  IQRXDocumentListener* NewViewer();
  TImage* imageControl_ = nullptr;
  String documentFile_;

  bool loaded_ = false, displayFinished_ = false, loadedFromFile_ = false;
  TCustomRezavOze* report_ = nullptr;
  std::unique_ptr<TRezavOze> ownReport_;
  String loadError_, currentFile_, title_, papername_, searchText_;
  double pagewidth_ = 0, pageheight_ = 0;
  Integer pagecount_ = 0, orientation_ = 0, currentPage_ = 0;
  Extended zoom_ = 100;
  IQRXDocumentListener* listener_ = nullptr;
  std::vector<std::unique_ptr<TQRXPageItem>> pageItems_, pageBands_, textIndex_;
  std::vector<std::pair<String, String>> hints_;
};
