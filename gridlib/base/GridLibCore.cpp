// The bottom layer of the grid library: memory stream growth, list, bookmark, locale and variant
// routines shared by every other unit of the library.
#include "gridlib/base/GridLibCore.h"

#include <cstdio>
#include <cstdlib>

#include "platform/controls/Forms.h"
#include "platform/controls/StdEdits.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Utf.h"

// Returns the block for the caller to store and leaves memory_ itself unchanged. The capacity is
// passed by reference, so the caller also learns the rounded figure.
void* TMemoryStreamEh::Realloc(Int64& newCapacity) {
  // Rounding by division, not by a bit mask: a step that is no power of two must never round down
  // below what the caller asked for.
  const Int64 step = 2 * static_cast<Int64>(halfMemoryDelta_);
  // With halfMemoryDelta_ at 512 the step is 1024, and a request for 1500 becomes (1500 + 1023) /
  // 1024 * 1024 = 2048. A request equal to the present size stays exact, which lets the block be
  // trimmed to its content.
  if (step > 0 && newCapacity > 0 && newCapacity != GetSize())
    newCapacity = (newCapacity + step - 1) / step * step;
  // Tested after the rounding, so growth that still fits the present block costs no reallocation.
  if (newCapacity == GetCapacity()) return memory_;
  // What realloc does with a size of zero differs between C libraries, so the block is freed
  // explicitly.
  if (newCapacity == 0) {
    std::free(memory_);
    return nullptr;
  }
  void* block = std::realloc(memory_, static_cast<size_t>(newCapacity));
  // A failed realloc leaves the old block valid, and memory_ still points at it when this is
  // thrown.
  if (!block) throw EStreamError(u"Out of memory while expanding memory stream");
  return block;
}

// The four numbers are added to the coordinates and are not insets: shrinking (0, 0, 100, 50) by
// one pixel all round takes 1, 1, -1, -1 and gives (1, 1, 99, 49).
TRect AddRectSidesEh(const TRect& rect, Integer left, Integer top, Integer right, Integer bottom) {
  return TRect(rect.Left + left, rect.Top + top, rect.Right + right, rect.Bottom + bottom);
}

void MoveRectToEh(TRect& rect, Integer x, Integer y) {
  const Integer width = rect.Right - rect.Left;
  const Integer height = rect.Bottom - rect.Top;
  rect = TRect(x, y, x + width, y + height);
}

void MoveRectToPointEh(TRect& rect, TPoint point) { MoveRectToEh(rect, point.X, point.Y); }

void EmptyRectEh(TRect& rect) { rect = TRect(0, 0, 0, 0); }

// Inverted rectangles, with the right side left of the left one or the bottom above the top, count
// as empty too.
bool IsRectEmptyEh(const TRect& rect) { return !(rect.Left < rect.Right && rect.Top < rect.Bottom); }

UInt64 GetTickCountEh() { return GetTickCount64(); }

// X is in the low word and Y in the high one. Each passes through a signed 16-bit type, since
// points left of or above the origin are negative: 0xFFFE0005 gives X = 5 and Y = -2.
TPoint PointFromLParamEh(Integer lparam) {
  const auto bits = static_cast<Cardinal>(lparam);
  return TPoint(static_cast<SmallInt>(bits & 0xFFFF), static_cast<SmallInt>(bits >> 16));
}

LPARAM SmallPointToLParamEh(TPoint point) {
  // The casts to Word stop a negative X from spreading its sign bits over Y: the point (-1, 2)
  // packs to 0x0002FFFF.
  return static_cast<LPARAM>((static_cast<Cardinal>(static_cast<Word>(point.Y)) << 16) |
                             static_cast<Word>(point.X));
}

TPoint LParamToSmallPointEh(LPARAM lparam) { return PointFromLParamEh(static_cast<Integer>(lparam)); }

LPARAM ObjectToLParamEh(TObject* object) { return reinterpret_cast<LPARAM>(object); }

void RemovePendingMessageEh(HWND wnd, UINT msg) {
  // A quit request taken out would have to go back in; leaving it where it is keeps the order too.
  if (msg == WM_QUIT) return;
  RemovePendingMessage(wnd, msg);
}

Integer GetFirstDayOfWeekEh() { return LocaleInfo().FirstDayOfWeek; }

bool CharInSetEh(Char c, const TSysCharSet& set) { return CharInSet(c, set); }

bool IsLeadByteEh(Char c) { return IsLeadByte(c); }

String VarToWideStrEh(const Variant& value) { return VarToWideStr(value); }

// A positive n compares at most the first n characters, so "abcd" and "abxy" are equal for n = 2;
// zero or a negative n compares the whole strings. The result is reduced to -1, 0 or 1 so that
// callers may test for those exact values.
Integer LocaleCompareWideStrEh(const String& s1, const String& s2, Integer n, bool ignoreCase) {
  const String a = n > 0 ? s1.substr(0, static_cast<size_t>(n)) : s1;
  const String b = n > 0 ? s2.substr(0, static_cast<size_t>(n)) : s2;
  const int c = ignoreCase ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Integer LocaleCompareStrEh(const String& s1, const String& s2, Integer n, bool ignoreCase) {
  return LocaleCompareWideStrEh(s1, s2, n, ignoreCase);
}

// Building a string from a null pointer is undefined, so null is turned into an empty string.
String StrFromPWideCharEh(const Char* text) { return text ? String(text) : String(); }

// The terminating zero is copied as well, so dest needs room for the text plus one character. The
// start of dest is returned, not its end.
Char* WideStrCopyEh(Char* dest, const Char* source) {
  Char* out = dest;
  while ((*out++ = *source++) != 0) {
  }
  return dest;
}

Integer TextLenEh(const String& text) { return static_cast<Integer>(text.size()); }

Integer NextCharPosEh(const String&, Integer pos) { return pos + 1; }

TColor RGBEh(Byte red, Byte green, Byte blue) { return RGB(red, green, blue); }

DWORD GetMessageTimeEh() { return GetMessageTime(); }

void CopyMessageEh(const TMessage& source, TMessage& dest) {
  dest.Msg = source.Msg;
  dest.WParam = source.WParam;
  dest.LParam = source.LParam;
  dest.Result = source.Result;
}

String AnsiUpperCaseEh(const String& s) { return AnsiUpperCase(s); }
String AnsiLowerCaseEh(const String& s) { return AnsiLowerCase(s); }
Integer AnsiCompareStrEh(const String& s1, const String& s2) { return AnsiCompareStr(s1, s2); }
Integer AnsiCompareTextEh(const String& s1, const String& s2) { return AnsiCompareText(s1, s2); }

Integer CompareDataSetBookmarksEh(TDataSet* dataSet, const TBookmark& bookmark1, const TBookmark& bookmark2) {
  return dataSet->CompareBookmarks(bookmark1, bookmark2);
}

bool IsDataSetBookmarkValidEh(TDataSet* dataSet, const TBookmark& bookmark) {
  // An empty bookmark is answered here without asking the dataset.
  if (bookmark.empty()) return false;
  return dataSet->BookmarkValid(bookmark);
}

// Answers null for whatever does not lead to a dataset: no component, a property that is not of a
// class type, an object that is no TDataSource, or a property read that raises.
TDataSet* GetDataSetOfSourcePropEh(TComponent* component, const TPropInfo* propInfo) {
  if (!component || !propInfo || propInfo->Kind() != tkClass) return nullptr;
  try {
    auto* source = dynamic_cast<TDataSource*>(GetObjectProp(component, propInfo));
    return source ? source->GetDataSet() : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

namespace {

// AdjustClientRect is protected; the routine asks it on any control, as the library always has.
struct TAdjustClientRectAccess : TWinControl {
  using TWinControl::AdjustClientRect;
};

}  // namespace

TRect GetAdjustedClientRectEh(TWinControl* control) {
  // A control without a window handle is measured by its own width and height, with the origin at
  // zero.
  TRect rect = control->HandleAllocated() ? control->GetClientRect()
                                          : TRect(0, 0, control->GetWidth(), control->GetHeight());
  // Naming the method through the derived struct satisfies the access check, while the pointer's
  // type remains that of a TWinControl member. It can therefore be called on any control, and
  // being virtual it still reaches the control's own override.
  void (TWinControl::*adjust)(TRect&) = &TAdjustClientRectAccess::AdjustClientRect;
  (control->*adjust)(rect);
  return rect;
}

void VarArrayRedimEh(Variant& value, Integer highBound) { VarArrayRedim(value, highBound); }

void GetCursorPosEh(TPoint& pos) {
  // A failed query still leaves the caller with a defined point.
  if (!GetCursorPos(&pos)) pos = TPoint(0, 0);
}

void RecreateWndEh(TWinControl* control) { control->RecreateWnd(); }

// A failed load may show as an exception or as a null handle; both end in the same
// EOutOfResources, so a returned cursor is never null.
HCURSOR LoadCursorCheckedEh(HINSTANCE instance, const String& cursorName) {
  HCURSOR cursor = nullptr;
  try {
    cursor = LoadCursor(instance, cursorName.c_str());
  } catch (const EOutOfResources&) {
    cursor = nullptr;
  }
  if (!cursor) throw EOutOfResources(u"Cannot load cursor resource");
  return cursor;
}

Integer LoadRegisterCursorEh(const String& cursorName) {
  const HCURSOR freeMarker = Screen->GetCursors(0);
  for (Integer i = 1; i < 32768; ++i) {
    // A slot nobody registered answers no cursor, or the default one.
    const HCURSOR taken = Screen->GetCursors(i);
    if (taken && taken != freeMarker) continue;
    // The cursor is loaded before SetCursors is entered, so a failed load raises without occupying
    // the slot.
    Screen->SetCursors(i, LoadCursorCheckedEh(0, cursorName));
    return i;
  }
  throw Exception(u"LoadRegisterCursorEh could not register cursor - \"" + cursorName + u"\"");
}

void RefObjectToVariantEh(TObject* object, Variant& value) { value = Variant::FromObject(object); }

// Only a variant that holds an object is accepted. Null or a number raises instead of being read
// as a pointer.
TObject* RefObjectFromVariantEh(const Variant& value) {
  if (!VarIsObject(value)) throw EIntfCastError(u"Interface not supported");
  return static_cast<TObject*>(value.AsObject());
}

// ---- Window, device-context and text routines ----

void SetLayoutEh(HDC dc, DWORD layout) { SetLayout(dc, layout); }

void OutputDebugStringEh(const String& text) { std::fprintf(stderr, "%s\n", StringToUtf8(text).c_str()); }

namespace {

// The screen's measuring context lives as long as the program; the canvas lets go of it first.
struct TScreenCanvasHolder {
  std::unique_ptr<TCanvas> canvas;
  HDC dc = nullptr;
  ~TScreenCanvasHolder() {
    // Without a canvas no context was ever obtained, so there is nothing to release.
    if (!canvas) return;
    canvas->SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
  }
};

TScreenCanvasHolder& ScreenCanvasHolder() {
  static TScreenCanvasHolder holder;
  return holder;
}

}  // namespace

// Made on first use and shared by later callers, who must not free it. Whoever changes its font
// has to put the old one back, as GetFontTextHeightEh does.
TCanvas* GetScreenCanvasEh() {
  TScreenCanvasHolder& holder = ScreenCanvasHolder();
  if (!holder.canvas) {
    holder.dc = GetDC(nullptr);
    holder.canvas = std::make_unique<TCanvas>();
    holder.canvas->SetHandle(holder.dc);
  }
  return holder.canvas.get();
}

void WriteTextEh(TCanvas* canvas, const String& text, const TRect& rect) {
  TWriteTextParamsEh params;
  // A clear brush means that the background shows through the text, so the choice follows the
  // canvas.
  params.Opaque = canvas->GetBrush()->GetStyle() != bsClear;
  WriteTextExEh(canvas, text, rect, params);
}

void WriteTextExEh(TCanvas* canvas, const String& text, const TRect& rect, const TWriteTextParamsEh& params) {
  UINT flags = DT_EXPANDTABS | DT_NOPREFIX;
  if (params.Alignment == taRightJustify)
    flags |= DT_RIGHT;
  else if (params.Alignment == taCenter)
    flags |= DT_CENTER;
  else
    flags |= DT_LEFT;
  // Any other wrap mode sets neither flag: the text then breaks only at the line breaks it
  // contains.
  if (params.WrapMode == 1)
    flags |= DT_WORDBREAK;
  else if (params.WrapMode == 2)
    flags |= DT_SINGLELINE;
  if (params.EndEllipsis) flags |= DT_END_ELLIPSIS;
  if (params.RightToLeft) flags |= DT_RTLREADING;
  // The canvas keeps the clear brush after the call; a caller that fills an area next has to set
  // the style again.
  if (!params.Opaque) canvas->GetBrush()->SetStyle(bsClear);
  // The context takes the canvas's colours now: a context handed out earlier may still hold others.
  HDC dc = canvas->GetHandle();
  SetTextColor(dc, ColorToRGB(canvas->GetFont()->GetColor()));
  if (canvas->GetBrush()->GetStyle() == bsClear) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkColor(dc, ColorToRGB(canvas->GetBrush()->GetColor()));
    SetBkMode(dc, OPAQUE);
  }

  TRect drawRect = rect;
  // Layout 0 leaves the text at the top. Otherwise DT_CALCRECT measures the height without
  // drawing, on a copy because it changes the rectangle. In a rectangle from 0 to 40 with text 16
  // high, layout 1 starts at 12 and other values start at 24.
  if (params.Layout != 0) {
    TRect calcRect = rect;
    DrawTextEx(dc, text.c_str(), static_cast<Integer>(text.size()), &calcRect, flags | DT_CALCRECT, nullptr);
    const Integer h = calcRect.Bottom - calcRect.Top;
    if (params.Layout == 1)
      drawRect.Top = (drawRect.Top + drawRect.Bottom - h) / 2;
    else
      drawRect.Top = drawRect.Bottom - h;
  }
  DrawTextEx(dc, text.c_str(), static_cast<Integer>(text.size()), &drawRect, flags, nullptr);
}

// Each extent is the distance from the start of the text to the end of that character, not the
// character's own width. Entries are zeroed first, so those beyond the 10000-unit limit stay zero.
void GetTextExtentExEh(TCanvas* canvas, const String& text, TSize& size, std::vector<Integer>& extents) {
  extents.assign(text.size(), 0);
  Integer fit = 0;
  size = TSize();
  // An empty text has no extents, so null is passed instead of the data pointer of an empty
  // vector.
  GetTextExtentExPoint(canvas->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), 10000, &fit,
                       extents.empty() ? nullptr : extents.data(), &size);
}

// The length is passed explicitly, so drawing does not stop at a zero character inside the text.
// With DT_CALCRECT in the format the caller's rectangle is resized rather than drawn in.
Integer DrawTextWEh(HDC dc, const String& text, TRect& rect, UINT format) {
  return DrawText(dc, text.c_str(), static_cast<Integer>(text.size()), &rect, format);
}

Integer DrawTextExWEh(HDC dc, const String& text, TRect& rect, UINT format, DRAWTEXTPARAMS* params) {
  return DrawTextEx(dc, text.c_str(), static_cast<Integer>(text.size()), &rect, format, params);
}

Integer DrawTextExEh(HDC dc, const String& text, TRect& rect, UINT format) {
  return DrawTextEx(dc, text.c_str(), static_cast<Integer>(text.size()), &rect, format, nullptr);
}

bool ExtTextOutEh(HDC dc, Integer x, Integer y, UINT options, const TRect* rect, const String& text,
                  const Integer* dx) {
  return ExtTextOut(dc, x, y, options, rect, text.c_str(), static_cast<UINT>(text.size()), dx);
}

bool PolyPolylineEh(TCanvas* canvas, const std::vector<TPoint>& points, const std::vector<DWORD>& counts,
                    Integer polylines) {
  // A count list longer than the points would read past them.
  DWORD needed = 0;
  // The loop is bounded by the list as well as by polylines, so the sum itself cannot read past
  // the counts. Counts of 3 and 4 for two polylines need 7 points.
  for (Integer i = 0; i < polylines && i < static_cast<Integer>(counts.size()); ++i) needed += counts[i];
  if (polylines > static_cast<Integer>(counts.size()) || needed > points.size())
    throw EInvalidOperation(u"PolyPolylineEh: more points counted than given");
  // Nothing to draw counts as success and the drawing call is skipped.
  if (polylines <= 0) return true;
  return PolyPolyline(canvas->GetHandle(), points.data(), counts.data(), polylines);
}

HRGN CreatePolygonRgnEh(const std::vector<TPoint>& points, Integer fillMode) {
  return CreatePolygonRgn(points.data(), static_cast<Integer>(points.size()), fillMode);
}

void LogicalPointsToDeviceEh(HDC dc, TPoint& p1, TPoint& p2) {
  // LPtoDP converts in place and wants adjacent points, hence the array and the copying back.
  TPoint points[2] = {p1, p2};
  LPtoDP(dc, points, 2);
  p1 = points[0];
  p2 = points[1];
}

Integer GetFontSizeEh(TFont* font, TCanvas*) { return font->GetSize(); }

namespace {

// Measuring needs a device context. A null canvas, or one without a handle, is replaced by the
// shared screen canvas, so no handle is created on the caller's canvas just to measure.
TCanvas* MeasuringCanvasOf(TCanvas* canvas) {
  return canvas && canvas->HandleAllocated() ? canvas : GetScreenCanvasEh();
}

}  // namespace

Integer GetFontTextHeightEh(TCanvas* canvas, TFont* font, bool withExtLeading) {
  TCanvas* target = MeasuringCanvasOf(canvas);
  // The caller's canvas keeps its own font.
  TFont saved;
  saved.Assign(target->GetFont());
  target->SetFont(font);
  TTextMetric tm;
  GetTextMetrics(target->GetHandle(), &tm);
  target->SetFont(&saved);
  // tmHeight covers ascent and descent only. The external leading is the extra gap between lines,
  // which a caller stacking several lines may want added.
  return tm.tmHeight + (withExtLeading ? tm.tmExternalLeading : 0);
}

void GetCanvasTextMetricsEh(TCanvas* canvas, TTextMetric& textMetric) {
  TCanvas* target = MeasuringCanvasOf(canvas);
  // The screen canvas stands in for a canvas without a handle, so it borrows that canvas's font
  // for the measurement. With a null canvas there is no font to borrow and the screen canvas's
  // current one is measured.
  if (target != canvas && canvas) {
    TFont saved;
    saved.Assign(target->GetFont());
    target->SetFont(canvas->GetFont());
    GetTextMetrics(target->GetHandle(), &textMetric);
    target->SetFont(&saved);
    return;
  }
  GetTextMetrics(target->GetHandle(), &textMetric);
}

// The bit is cleared as well as set, so a shadow style already in the parameters does not survive
// when it is not wanted.
void SetDropShadowStyleEh(TCreateParams& params, bool wanted) {
  if (wanted)
    params.WindowClassStyle |= CS_DROPSHADOW;
  else
    params.WindowClassStyle &= ~static_cast<DWORD>(CS_DROPSHADOW);
}

LRESULT SendMessageEh(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(wnd, msg, wParam, lParam);
}
bool InvalidateRectEh(HWND wnd, const TRect* rect, bool erase) { return InvalidateRect(wnd, rect, erase); }
bool ValidateRectEh(HWND wnd, const TRect* rect) { return ValidateRect(wnd, rect); }
bool ScrollWindowExEh(HWND wnd, Integer dx, Integer dy, const TRect* scroll, const TRect* clip, HRGN update,
                      TRect* updateRect, UINT flags) {
  // ScrollWindowEx answers the kind of region uncovered, not a boolean; zero is its error value.
  return ScrollWindowEx(wnd, dx, dy, scroll, clip, update, updateRect, flags) != 0;
}
HWND SetFocusWindowEh(HWND wnd) { return SetFocus(wnd); }
bool IsChildWindowEh(HWND parent, HWND wnd) { return IsChild(parent, wnd); }

void PostQuitMessageEh(Integer) {
  // The exit code is ignored: the program ends through Application, and without one the call does
  // nothing.
  if (Application) Application->Terminate();
}

void EditGetSelEh(HWND editWnd, Integer& selStart, Integer& selEnd) {
  // The platform's edits keep their selection themselves; other windows answer the message.
  if (auto* edit = dynamic_cast<TCustomEdit*>(FindControl(editWnd))) {
    selStart = edit->GetSelStart();
    // The end is exclusive: a start of 2 with a length of 3 gives 2 and 5, and equal values mean
    // that nothing is selected.
    selEnd = selStart + edit->GetSelLength();
    return;
  }
  DWORD start = 0;
  DWORD end = 0;
  // The positions are fetched through the two pointers because the message's packed result has
  // only 16 bits for each. A window that ignores the message leaves both at zero.
  SendMessage(editWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  selStart = static_cast<Integer>(start);
  selEnd = static_cast<Integer>(end);
}

void EditSetSelEh(HWND editWnd, Integer selStart, Integer selEnd) {
  if (auto* edit = dynamic_cast<TCustomEdit*>(FindControl(editWnd))) {
    // The start is set first, as the length counts from it.
    edit->SetSelStart(selStart);
    edit->SetSelLength(selEnd - selStart);
    return;
  }
  SendMessage(editWnd, EM_SETSEL, static_cast<WPARAM>(selStart), static_cast<LPARAM>(selEnd));
}

Integer CharIndexAtCaretEh(TWinControl* edit) {
  Integer selStart = 0;
  Integer selEnd = 0;
  EditGetSelEh(edit->GetHandle(), selStart, selEnd);
  return static_cast<Integer>(static_cast<SmallInt>(selEnd & 0xFFFF));
}

void LoadBitmapFromResourceEh(TBitmap* bitmap, const String& resourceName) {
  bitmap->LoadFromResourceName(0, resourceName);
}

HBITMAP LoadBitmapEh(const String& resourceName) {
  TBitmap bitmap;
  bitmap.LoadFromResourceName(0, resourceName);
  // ReleaseHandle detaches the handle from the local bitmap, whose destructor would otherwise free
  // it. The caller owns the handle and has to delete it.
  return bitmap.ReleaseHandle();
}
