// The XML report document (QRX): every page of a finished report as positioned items (texts,
// shapes, pictures, band outlines, vector drawings) under a header with the page size, with an
// internal DTD so that any validating reader can check it. The writer is an export filter.
#pragma once

#include <memory>

#include "platform/classes/Delegate.h"
#include "platform/classes/Streams.h"
#include "reportlib/output/QRExportFilter.h"
// TTextEncoding, which the document filters share.
#include "reportlib/output/filters/QRHTMLFilter.h"

// A filter that writes its document to a stream.
class TQRXAbstractExportFilter : public TQRExportFilter {
  KIV_CLASS(TQRXAbstractExportFilter, TQRExportFilter)
 public:
  explicit TQRXAbstractExportFilter(const String& filename);
  ~TQRXAbstractExportFilter() override;

  void Start(Integer PaperWidth, Integer PaperHeight, TFont* Font) override;
  void NewPage() override;
  void EndPage() override;
  void Finish() override;

  // Where the document goes when the filter has no file name. A stream the caller sets stays the
  // caller's unless FreeStream is set.
  TStream* GetStream() const { return stream_; }
  void SetStream(TStream* value);
  bool GetFreeStream() const { return freeStream_; }
  void SetFreeStream(bool value) { freeStream_ = value; }

 protected:
  virtual void CreateStream(const String& filename);
  virtual void CloseStream();
  virtual void ProcessPage() { pageProcessed_ = true; }

  TStream* stream_ = nullptr;
  std::unique_ptr<TMemoryStream> ownStream_;
  bool freeStream_ = false;
  Extended charWidth_ = 0, charHeight_ = 0, paperWidth_ = 0, paperHeight_ = 0;
  Integer lineCount_ = 0;
  bool pageProcessed_ = false;
  std::unique_ptr<TFont> font_, activeFont_;
};

using TQRXImageURLNeeded =
    TDelegate<void(TObject* Sender, TControl* ImageCtrl, String& ImageURL, bool& IncludeByRef)>;

class TQRXDocument;

class TQRXDocumentFilter : public TQRXAbstractExportFilter {
  KIV_CLASS(TQRXDocumentFilter, TQRXAbstractExportFilter)
 public:
  explicit TQRXDocumentFilter(const String& filename);

  // The preview's list of file types shows the name to the user, as it shows the other filters'.
  String GetName() const override { return u"Документ отчёта QRX (XML)"; }
  String GetDescription() const override { return u"Документ отчёта QRX (XML)"; }
  String GetFileExtension() const override { return u"QRX"; }

  void Start(Integer PaperWidth, Integer PaperHeight, TFont* Font) override;
  void NewPage() override;
  void EndPage() override;
  void Finish() override;
  void EndConcat();
  // Hands each finished page to the document instead of collecting the whole file.
  void SetSinglePageDocument(TQRXDocument* document) { singlePage_ = document; }
  // X and Y in 0.1 mm.
  void TextOut(Extended X, Extended Y, TFont* Font, TColor BGColor, TAlignment Alignment,
               const String& Text) override;
  void TextOutRec(const TExportInfoRec& ExportInfo) override;
  // Offsets in device pixels of the report printer's page.
  void AcceptGraphic(Extended Xoff, Extended Yoff, TControl* GControl) override;
  void AcceptShape(Extended Xoff, Extended Yoff, const TQRExportShape& shape) override;
  void AcceptPicture(Extended Xoff, Extended Yoff, const TQRExportPicture& picture) override;
  // X and Y as the caller has them (0.1 mm); the band's size in pixels.
  void AcceptBand(TControl* aBand, Extended Xoff, Extended Yoff, Extended Expanded) override;
  // Commands of the vector drawing, each "code?field?...".
  void AcceptVector(const TStrings* comms);

  void SetDocumentProperties(const String& author, const String& title, const String& copyright);
  void LoadDTD(TStrings* dlist) const;
  // A complete document without pages: the DTD, the header (sizes in millimetres) and the end.
  void NewDocument(TStrings* doclist, Extended PaperWidth, Extended PaperHeight, const String& Papername,
                   const String& orient);
  void AddToStream(const TStrings* xmlInlist);

  // The encoding of the documents every filter of the process writes.
  static TTextEncoding GetTextEncoding();
  static void SetTextEncoding(TTextEncoding value);
  // The name the XML declaration gives the encoding.
  static String EncodingName(TTextEncoding value);
  // The lines as bytes in the encoding, with its byte-order mark. Characters the code page cannot
  // hold become character references, so nothing is lost.
  static std::string EncodeDocument(const TStrings* lines, TTextEncoding encoding);

  String Title, DocType, Creator = u"QRXDocumentFilter", Author, DocDate, Copyright;
  String XLStyleURL, XLEncoding = u"windows-1252";
  bool CompressImages = true, DoImages = true, Concatenating = false;
  // Millimetres added to item positions.
  double VertLineAdjust = 0, HorizLineAdjust = 0, LeftMarginAdjust = 0;
  TQRXImageURLNeeded OnImageURLNeeded;

  const String& GetOrientation() const { return orientation_; }
  // Once set, the header keeps it; otherwise the header follows the report's page.
  void SetOrientation(const String& value) {
    orientation_ = value;
    orientationSet_ = true;
  }
  Integer GetPageNumber() const { return pagenumber_; }

 private:
  void Line(const String& s);
  void WriteHeader(Extended widthMM, Extended heightMM, TStrings* list);
  String TextBoxAttributes() const;
  void WriteImage(Extended x, Extended y, TGraphic* graphic, Integer width, Integer height, bool stretch,
                  const String& name, TControl* control);
  // Device pixels of the report printer's page to millimetres.
  Extended DevToMMX(Extended v) const;
  Extended DevToMMY(Extended v) const;

  Integer lastRecordNum_ = 0, nextPicNum_ = 0, pagenumber_ = 1;
  String orientation_ = u"Portrait";
  bool orientationSet_ = false;
  TQRXDocument* singlePage_ = nullptr;
};

// Element text with the five XML entities; characters XML 1.0 cannot carry become U+FFFD.
String QRXEscapeText(const String& s);
// An attribute value: the entities, and tab and line breaks as character references.
String QRXEscapeAttribute(const String& s);
