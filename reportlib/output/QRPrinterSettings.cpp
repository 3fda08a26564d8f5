// Printer settings: the paper and bin tables, reading a printer's device mode into the settings and
// writing them back before a job, and the report's stored choices.
#include "reportlib/output/QRPrinterSettings.h"

#include <cmath>

#include "platform/classes/Thread.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/RtlMath.h"
#include "reportlib/output/QRPrinter.h"

namespace {

// Width comes first and is not always the shorter side: Ledger is 431.8 by 279.4 and A4Trans 297
// by 210. Fractions are kept because the inch sizes need them, Letter being 215.9 wide. The table
// below is indexed by the ordinal of TQRPaperSize, so a row may not move unless its enumerator
// moves too.
struct PaperMM {
  double w, l;
};

// Millimetres of the paper sizes 1 .. 68, portrait (index 0 and 69 carry none).
constexpr PaperMM Papers[QRPaperSizeCount] = {
    {0, 0},         {215.9, 279.4}, {215.9, 279.4},  {279.4, 431.8}, {431.8, 279.4}, {215.9, 355.6},
    {139.7, 215.9}, {190.5, 254},   {297, 420},      {210, 297},     {210, 297},     {148, 210},
    {250, 354},     {182, 257},     {215.9, 330.2},  {215, 275},     {254, 355.6},   {279.4, 431.8},
    {215.9, 279.4}, {98.43, 225.4}, {104.8, 241.3},  {114.3, 263.5}, {120.7, 279.4}, {127, 292.1},
    {431.8, 558.8}, {558.8, 863.6}, {863.6, 1117.6}, {110, 220},     {162, 229},     {324, 458},
    {229, 324},     {114, 162},     {114, 229},      {250, 353},     {176, 250},     {176, 125},
    {110, 230},     {98.43, 190.5}, {92.01, 165.1},  {377.8, 279.4}, {215.9, 304.8}, {215.9, 330.2},
    {250, 353},     {100, 148},     {228.6, 279.4},  {254, 279.4},   {381, 279.4},   {220, 220},
    {100, 100},     {100, 100},     {241.3, 304.8},  {241.3, 381},   {296.9, 457.2}, {236, 322},
    {279.4, 215.9}, {297, 210},     {304.8, 241.3},  {227, 356},     {305, 487},     {215.9, 322.3},
    {210, 330},     {210, 148},     {257, 182},      {322, 445},     {174, 235},     {201, 276},
    {420, 594},     {420, 297},     {445, 322},      {0, 0},
};

// Indexed by the ordinal of TQRBin. Two codes occur twice: 1 for First and Upper, 14 for Cassette
// and Last. Going from a code back to a bin is therefore not unique, and QRBinOfCode settles it by
// taking the lowest ordinal.
constexpr Integer BinCodes[QRBinCount] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 14};

// One tenth of a millimetre, rounded half to even as every conversion of the library.
Integer Tenths(double mm) { return static_cast<Integer>(Round(mm * 10)); }

// The sizes in tenths, worked out once: a report run asks for the paper's length at every band.
struct PaperTenths {
  // Zero stands for no fixed size, which is what the rows of Default and Custom hold.
  Integer w = 0, l = 0;
};

// The size indexes the table directly, so it must be a declared enumerator. Default and Custom
// yield 0 by 0; GetPaperWidth and GetPaperLength answer those two from their stored values before
// they get here.
const PaperTenths& TenthsOf(TQRPaperSize size) {
  // A function-local static is filled on the first call, and the language guards that step when
  // several threads arrive together. Later calls only index it, with no rounding left to do.
  static const std::array<PaperTenths, QRPaperSizeCount> table = [] {
    std::array<PaperTenths, QRPaperSizeCount> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = {Tenths(Papers[i].w), Tenths(Papers[i].l)};
    return t;
  }();
  return table[static_cast<size_t>(size)];
}

}  // namespace

// The names stand in the declaration order of TQRPaperSize, so the position of a name equals its
// ordinal. A size added to the enumeration needs its name at the same place here, a row in Papers,
// and a new QRPaperSizeCount.
const TTypeInfo* QRPaperSizeType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TQRPaperSize", {u"Default",
                                                               u"Letter",
                                                               u"LetterSmall",
                                                               u"Tabloid",
                                                               u"Ledger",
                                                               u"Legal",
                                                               u"Statement",
                                                               u"Executive",
                                                               u"A3",
                                                               u"A4",
                                                               u"A4Small",
                                                               u"A5",
                                                               u"B4",
                                                               u"B5",
                                                               u"Folio",
                                                               u"Quarto",
                                                               u"qr10X14",
                                                               u"qr11X17",
                                                               u"Note",
                                                               u"Env9",
                                                               u"Env10",
                                                               u"Env11",
                                                               u"Env12",
                                                               u"Env14",
                                                               u"CSheet",
                                                               u"DSheet",
                                                               u"ESheet",
                                                               u"EnvDL",
                                                               u"EnvC5",
                                                               u"EnvC3",
                                                               u"EnvC4",
                                                               u"EnvC6",
                                                               u"EnvC65",
                                                               u"EnvB4",
                                                               u"EnvB5",
                                                               u"EnvB6",
                                                               u"EnvItaly",
                                                               u"EnvMonarch",
                                                               u"EnvPersonal",
                                                               u"FanfoldUSStd",
                                                               u"FanfoldGerStd",
                                                               u"FanfoldGerLegal",
                                                               u"B4ISO",
                                                               u"PostcardJap",
                                                               u"qr9X11",
                                                               u"qr10X11",
                                                               u"qr15X11",
                                                               u"EnvInvite",
                                                               u"Reserved1",
                                                               u"Reserved2",
                                                               u"LetterExtra",
                                                               u"LegalExtra",
                                                               u"TabloidExtra",
                                                               u"A4Extra",
                                                               u"LetterTrans",
                                                               u"A4Trans",
                                                               u"LetterExtraTrans",
                                                               u"SuperASuperAA4",
                                                               u"SuperBSuperBA3",
                                                               u"LetterPlus",
                                                               u"A4Plus",
                                                               u"A5Trans",
                                                               u"B5Trans",
                                                               u"A3Extra",
                                                               u"A5Extra",
                                                               u"B5Extra",
                                                               u"A2",
                                                               u"A3Trans",
                                                               u"A3ExtraTrans",
                                                               u"Custom"});
  return &t;
}

// Same rule as for the paper names: the order follows TQRBin, and BinCodes and QRBinCount have to
// change along with it.
const TTypeInfo* QRBinType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TQRBin", {u"First", u"Upper", u"Lower", u"Middle", u"Manual", u"Envelope", u"EnvManual", u"Auto",
                  u"Tractor", u"SmallFormat", u"LargeFormat", u"LargeCapacity", u"Cassette", u"Last"});
  return &t;
}

const TTypeInfo* PrinterOrientationType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TPrinterOrientation", {u"poPortrait", u"poLandscape"});
  return &t;
}

// Ordinals 0 to 68 serve as device codes unchanged, so A4 gives 9. Custom has ordinal 69 but goes
// out as 256.
Integer QRPaperCode(TQRPaperSize size) {
  return size == TQRPaperSize::Custom ? DMPAPER_USER : static_cast<Integer>(size);
}

// On false both output arguments are left as they were, so the caller must test the result before
// using them. A4 gives 210 and 297.
bool QRPaperSizeMM(TQRPaperSize size, double& widthMM, double& lengthMM) {
  if (size == TQRPaperSize::Default || size == TQRPaperSize::Custom) return false;
  widthMM = Papers[static_cast<Integer>(size)].w;
  lengthMM = Papers[static_cast<Integer>(size)].l;
  return true;
}

// First and Upper both give 1, so the device cannot tell these two apart.
Integer QRBinCode(TQRBin bin) { return BinCodes[static_cast<Integer>(bin)]; }

// Searches through QRPaperCode so that both directions share one rule: 9 finds A4, 256 finds
// Custom, and 69 finds nothing although it is Custom's ordinal. Code 0 finds Default with ok true,
// so only ok separates a real match from the fallback value.
TQRPaperSize QRPaperSizeOfCode(Integer code, bool& ok) {
  for (Integer i = 0; i < QRPaperSizeCount; ++i)
    if (QRPaperCode(static_cast<TQRPaperSize>(i)) == code) {
      ok = true;
      return static_cast<TQRPaperSize>(i);
    }
  ok = false;
  return TQRPaperSize::Default;
}

// The lowest ordinal wins where codes repeat: 1 comes back as First, not Upper, and 14 as
// Cassette, not Last. As with paper sizes, ok must be tested, because First is also the value
// returned when nothing matches.
TQRBin QRBinOfCode(Integer code, bool& ok) {
  for (Integer i = 0; i < QRBinCount; ++i)
    if (BinCodes[i] == code) {
      ok = true;
      return static_cast<TQRBin>(i);
    }
  ok = false;
  return TQRBin::First;
}

// ---- TPrinterSettings ----

TPrinterSettings::TPrinterSettings() = default;
// The attached printer is a plain pointer that is not deleted here. Its owner must keep it alive
// for as long as it stays attached.
TPrinterSettings::~TPrinterSettings() = default;

// Null detaches. After a failed read GetPrinter returns null even though a printer was passed in.
// With an empty printer list the printer stays attached but nothing is read, and ApplySettings
// then fetches the device mode itself.
void TPrinterSettings::SetPrinter(TPrinter* printer) {
  printer_ = printer;
  if (printer_ && printer_->GetPrinters()->GetCount() > 0) ReadPrinterSettings();
}

// Fetches the device mode, lets the handler see it, then copies it into the members. What the
// field mask does not offer gets a fallback for copies, bin and paper size, while the duplex
// members keep their former values.
void TPrinterSettings::ReadPrinterSettings() {
  try {
    // A printer set up on a report's worker thread leaves the main thread's messages to it.
    if (Application && IsMainThread()) Application->ProcessMessages();
    // The mask is carried across the read, so what Offers answers depends on the mask last set
    // here or through SetDeviceFields, not on the printer just read.
    const Cardinal fields = deviceMode_.Fields;
    printer_->GetPrinter(device_, driver_, port_, deviceMode_.Mode);
    deviceMode_.Fields = fields;
    haveDeviceMode_ = true;
    bool cancel = false;
    // The handler runs before anything is copied, so changes it makes to the mode or the mask take
    // effect in the lines below. Cancelling leaves the printer attached and the device mode marked
    // as read, with the settings at their earlier values.
    if (OnGetPrinterSettings) OnGetPrinterSettings(this, cancel, &deviceMode_);
    if (cancel) return;
    const TDeviceMode& m = deviceMode_.Mode;
    // The resolutions must be read before the offsets and paper measures below, which divide by
    // them.
    pixelsPerX_ = printer_->DeviceCaps(LOGPIXELSX);
    pixelsPerY_ = printer_->DeviceCaps(LOGPIXELSY);
    copies_ = Offers(DM_COPIES) ? m.dmCopies : 1;
    bool ok = false;
    // An unknown bin code, or a driver that offers no bin field, ends as First.
    outputBin_ = TQRBin::First;
    if (Offers(DM_DEFAULTSOURCE)) {
      const TQRBin bin = QRBinOfCode(m.dmDefaultSource, ok);
      if (ok) outputBin_ = bin;
    }
    // Anything other than simplex counts as duplex. The raw value is kept beside the flag because
    // the flag alone cannot say along which edge the sheet is turned.
    if (Offers(DM_DUPLEX)) {
      duplex_ = m.dmDuplex != DMDUP_SIMPLEX;
      extendedDuplex_ = m.dmDuplex;
    }
    // An inch is 254 tenths of a millimetre, so device units times 254 over pixels per inch gives
    // tenths: 100 units at 600 per inch are 42.33, stored as 42. The factor is a double so that
    // the division keeps its fraction until Round.
    leftOffset_ = static_cast<Integer>(Round(printer_->DeviceCaps(PHYSICALOFFSETX) * 254.0 / pixelsPerX_));
    topOffset_ = static_cast<Integer>(Round(printer_->DeviceCaps(PHYSICALOFFSETY) * 254.0 / pixelsPerY_));
    // With Default, GetPaperWidth and GetPaperLength answer with the measured sheet stored below,
    // so paper whose code is not in the table still has its real size.
    paperSize_ = TQRPaperSize::Default;
    if (Offers(DM_PAPERSIZE)) {
      const TQRPaperSize size = QRPaperSizeOfCode(m.dmPaperSize, ok);
      if (ok) paperSize_ = size;
    }
    // These are the measures of the whole sheet, unprintable margins included. At 600 pixels per
    // inch a width of 4961 units gives 2100, the width of A4.
    paperWidth_ = static_cast<Integer>(Round(printer_->DeviceCaps(PHYSICALWIDTH) * 254.0 / pixelsPerX_));
    paperLength_ = static_cast<Integer>(Round(printer_->DeviceCaps(PHYSICALHEIGHT) * 254.0 / pixelsPerY_));
    // Our printers take every standard size the platform knows, and any custom size.
    paperSizes_.fill(false);
    // The loop covers ordinals 1 to 68 and uses only the answer of PaperSizeMM, not the measures.
    // Default keeps false in this table, which is why SetPaperSize admits it by a test of its own.
    for (Integer i = 1; i < QRPaperSizeCount - 1; ++i) {
      double w, h;
      paperSizes_[i] = PaperSizeMM(static_cast<Word>(i), w, h);
    }
    paperSizes_[static_cast<Integer>(TQRPaperSize::Custom)] = true;
    // Quality, collation and colour are copied without asking the mask. ApplySettings asks it
    // before writing them back.
    printQuality_ = m.dmPrintQuality;
    collate_ = m.dmCollate;
    colorOption_ = m.dmColor;
    index_ = printer_->GetPrinterIndex();
  } catch (const Exception&) {
    // A printer that cannot be read is left alone: the settings keep their values and printing
    // goes on without it, as with no printer at all.
    printer_ = nullptr;
  }
}

// Builds the complete device mode from the members, offers it to the handler, and only then passes
// it to the printer. Does nothing when no printer is attached, which includes one detached by a
// failed read.
void TPrinterSettings::ApplySettings() {
  if (!printer_) return;
  // Reached when the printer was attached while its list was empty. Without this read the device,
  // driver and port names passed on at the end would not have been fetched, nor would the mode
  // fields that are not overwritten below.
  if (!haveDeviceMode_) {
    const Cardinal fields = deviceMode_.Fields;
    printer_->GetPrinter(device_, driver_, port_, deviceMode_.Mode);
    deviceMode_.Fields = fields;
    haveDeviceMode_ = true;
  }
  TDeviceMode& m = deviceMode_.Mode;
  // Length, width, copies, bin and orientation are switched on in the mask whatever it held, and
  // the bits stay set afterwards, so Offers reports them from then on. Paper size, duplex,
  // collation, quality and colour are written only if the mask already has them.
  deviceMode_.Fields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  // Lengths go out in tenths of a millimetre, Letter as 2794 by 2159. The field is 16 bits wide;
  // the longest table size, 11176, fits, and a custom length must stay within 32767.
  m.dmPaperLength = static_cast<SmallInt>(GetPaperLength());
  m.dmPaperWidth = static_cast<SmallInt>(GetPaperWidth());
  // Default leaves the code that was read from the printer in place. For other sizes the custom
  // code, when switched on, takes precedence over the size's own code.
  if ((deviceMode_.Fields & DM_PAPERSIZE) && paperSize_ != TQRPaperSize::Default)
    m.dmPaperSize = static_cast<Word>(useCustomPaperCode_ ? customPaperCode_ : QRPaperCode(paperSize_));
  deviceMode_.Fields |= DM_COPIES;
  m.dmCopies = static_cast<SmallInt>(copies_);
  if (deviceMode_.Fields & DM_DUPLEX)
    m.dmDuplex = static_cast<Word>(extendedDuplex_ != 0 ? extendedDuplex_
                                   : duplex_            ? DMDUP_HORIZONTAL
                                                        : DMDUP_SIMPLEX);
  // The custom bin code replaces the table's code here in the same way.
  deviceMode_.Fields |= DM_DEFAULTSOURCE;
  m.dmDefaultSource = static_cast<Word>(useCustomBinCode_ ? customBinCode_ : QRBinCode(outputBin_));
  deviceMode_.Fields |= DM_ORIENTATION;
  m.dmOrientation = orientation_ == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (deviceMode_.Fields & DM_COLLATE) m.dmCollate = static_cast<Word>(collate_);
  if (deviceMode_.Fields & DM_PRINTQUALITY) m.dmPrintQuality = static_cast<SmallInt>(printQuality_);
  if (deviceMode_.Fields & DM_COLOR) m.dmColor = static_cast<Word>(colorOption_);
  bool cancel = false;
  // The handler comes last so that it sees the finished mode and can still alter it. Cancelling
  // skips only the printer: the values written above remain in deviceMode_.
  if (OnApplyPrinterSettings) OnApplyPrinterSettings(this, cancel, &deviceMode_);
  if (!cancel) printer_->SetPrinter(device_, driver_, port_, m);
}

// Custom is supported even before any printer was read. The other sizes answer false until
// ReadPrinterSettings has filled the table.
bool TPrinterSettings::GetPaperSizeSupported(TQRPaperSize size) const {
  if (size == TQRPaperSize::Custom) return true;
  return paperSizes_[static_cast<Integer>(size)];
}

// This setter and the three after it drop the value silently unless a printer is attached, its
// mode has been read and the mask offers the field. Attach the printer first, then set the values;
// a caller can read the value back to see whether it was taken.
void TPrinterSettings::SetCopies(Integer value) {
  if (Offers(DM_COPIES) && haveDeviceMode_) copies_ = value;
}
void TPrinterSettings::SetDuplex(bool value) {
  if (Offers(DM_DUPLEX) && haveDeviceMode_) duplex_ = value;
}
void TPrinterSettings::SetOrientation(TPrinterOrientation value) {
  if (Offers(DM_ORIENTATION) && haveDeviceMode_) orientation_ = value;
}
void TPrinterSettings::SetOutputBin(TQRBin value) {
  if (Offers(DM_DEFAULTSOURCE) && haveDeviceMode_) outputBin_ = value;
}
// Unlike the setters above, this one looks neither at the mask nor at the attached printer. It
// relies on the table left by the last read, and a size that is not supported leaves the current
// one unchanged.
void TPrinterSettings::SetPaperSize(TQRPaperSize value) {
  if (value == TQRPaperSize::Default || GetPaperSizeSupported(value)) paperSize_ = value;
}

// The orientation plays no part: A4 answers 2100 in landscape too, and the turn is passed to the
// device separately through dmOrientation. A width stored through SetPaperWidth shows only while
// the size is Default or Custom.
Integer TPrinterSettings::GetPaperWidth() const {
  if (paperSize_ == TQRPaperSize::Default || paperSize_ == TQRPaperSize::Custom) return paperWidth_;
  return TenthsOf(paperSize_).w;
}
Integer TPrinterSettings::GetPaperLength() const {
  if (paperSize_ == TQRPaperSize::Default || paperSize_ == TQRPaperSize::Custom) return paperLength_;
  return TenthsOf(paperSize_).l;
}

// ---- TQRPrinterSettings ----

void TQRPrinterSettings::Published(TPropBuilder<TQRPrinterSettings>& p) {
  using S = TQRPrinterSettings;
  // Each property reads and writes its public member directly, with no check in between. The
  // defaults repeat the member initialisers in the class declaration, so the two must be changed
  // together; Title alone declares none.
  p.Int(u"Copies", &S::Copies, &S::Copies).Default(1);
  p.Bool(u"Duplex", &S::Duplex, &S::Duplex).Default(false);
  p.Enum(u"Orientation", PrinterOrientationType(), &S::Orientation, &S::Orientation).Default(poPortrait);
  p.Enum(u"OutputBin", QRBinType(), &S::OutputBin, &S::OutputBin).Default(static_cast<Integer>(TQRBin::Auto));
  p.Enum(u"PaperSize", QRPaperSizeType(), &S::PaperSize, &S::PaperSize)
      .Default(static_cast<Integer>(TQRPaperSize::Letter));
  p.Int(u"PrinterIndex", &S::PrinterIndex, &S::PrinterIndex).Default(-1);
  p.Str(u"Title", &S::Title, &S::Title);
  p.Int(u"FirstPage", &S::FirstPage, &S::FirstPage).Default(0);
  p.Int(u"LastPage", &S::LastPage, &S::LastPage).Default(0);
  p.Bool(u"PrintMetafile", &S::PrintMetafile, &S::PrintMetafile).Default(false);
  p.Bool(u"UseStandardprinter", &S::UseStandardprinter, &S::UseStandardprinter).Default(false);
  p.Bool(u"UseExtendedDuplex", &S::UseExtendedDuplex, &S::UseExtendedDuplex).Default(false);
  p.Int(u"ExtendedDuplex", &S::ExtendedDuplex, &S::ExtendedDuplex).Default(0);
  p.Int(u"MemoryLimit", &S::MemoryLimit, &S::MemoryLimit).Default(1000000);
  p.Int(u"PrintQuality", &S::PrintQuality, &S::PrintQuality).Default(0);
  p.Int(u"Collate", &S::Collate, &S::Collate).Default(0);
  p.Int(u"ColorOption", &S::ColorOption, &S::ColorOption).Default(0);
  p.Bool(u"UseCustomBinCode", &S::UseCustomBinCode, &S::UseCustomBinCode).Default(false);
  p.Int(u"CustomBinCode", &S::CustomBinCode, &S::CustomBinCode).Default(0);
  p.Bool(u"UseCustomPaperCode", &S::UseCustomPaperCode, &S::UseCustomPaperCode).Default(false);
  p.Int(u"CustomPaperCode", &S::CustomPaperCode, &S::CustomPaperCode).Default(0);
}

// Copies each published member, so a new property has to be added here as well or a copy would
// lose it. A null source or one of another class fails the cast and is left to the base class.
void TQRPrinterSettings::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TQRPrinterSettings*>(source)) {
    Copies = s->Copies;
    Duplex = s->Duplex;
    Orientation = s->Orientation;
    OutputBin = s->OutputBin;
    PaperSize = s->PaperSize;
    PrinterIndex = s->PrinterIndex;
    Title = s->Title;
    FirstPage = s->FirstPage;
    LastPage = s->LastPage;
    PrintMetafile = s->PrintMetafile;
    UseStandardprinter = s->UseStandardprinter;
    UseExtendedDuplex = s->UseExtendedDuplex;
    ExtendedDuplex = s->ExtendedDuplex;
    MemoryLimit = s->MemoryLimit;
    PrintQuality = s->PrintQuality;
    Collate = s->Collate;
    ColorOption = s->ColorOption;
    UseCustomBinCode = s->UseCustomBinCode;
    CustomBinCode = s->CustomBinCode;
    UseCustomPaperCode = s->UseCustomPaperCode;
    CustomPaperCode = s->CustomPaperCode;
    return;
  }
  TPersistent::Assign(source);
}

// The printer must not be null. The index is compared first so that a printer already selected is
// not selected again, and the selection precedes the other calls because their values are meant
// for the printer chosen here. Other stored choices, such as the page range, are not handed over
// by this method.
void TQRPrinterSettings::ApplySettings(TQRPrinter* printer) {
  if (printer->GetPrinterIndex() != PrinterIndex) printer->SetPrinterIndex(PrinterIndex);
  printer->SetPaperSize(PaperSize);
  printer->SetCopies(Copies);
  printer->SetDuplex(Duplex);
  printer->SetOrientation(Orientation);
  printer->SetOutputBin(OutputBin);
  printer->SetTitle(Title);
}

// The list is checked before the device mode is requested, so an empty one is answered without
// relying on an exception. A paper code missing from the table, for instance 100, also gives
// Default.
TQRPaperSize DefaultPrinterPaperSize() {
  try {
    TPrinter* printer = Printer();
    if (printer->GetPrinters()->GetCount() == 0) return TQRPaperSize::Default;
    bool ok = false;
    const TQRPaperSize size = QRPaperSizeOfCode(printer->GetDeviceMode().dmPaperSize, ok);
    return ok ? size : TQRPaperSize::Default;
  } catch (const Exception&) {
    // No usable printer: a new report takes the default paper.
    return TQRPaperSize::Default;
  }
}

// The first call serves only to learn the device, driver and port names; the mode it fills is
// discarded and a newly constructed one is passed back with the same names. Exceptions are not
// caught here, so the caller has to expect them.
void ResetPrinterDevMode(TPrinter* printer) {
  String device, driver, port;
  TDeviceMode mode;
  printer->GetPrinter(device, driver, port, mode);
  printer->SetPrinter(device, driver, port, TDeviceMode());
}
