// The web splitter: a bar that collapses the controls above or left of it, or is dragged to resize
// its neighbouring frames.
#include <algorithm>
#include <cmath>

#include "platform/rtl/Strings.h"
#include "reportlib/output/QRPrinter.h"
#include "reportlib/web/QRWebControls.h"

namespace {

// Rounds to the nearest whole pixel. A position and a size are rounded separately, so a far edge
// can land a pixel off: 10.4 plus 10.4 is written as 10 and 10, not as 21.
String SplitPx(double v) { return IntToStr(static_cast<long long>(std::lround(v))); }
String SById(const String& name) { return u"document.getElementById(" + JsString(name) + u")"; }

// A rectangle in 96 dpi pixels with fractions kept, so gaps between controls are compared before
// any rounding. BoxOf fills the fields by position, so their order matters.
struct TPxBox {
  double left, top, width, height;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// Scales the raw size by 96/254, so 508 raw units become 192 pixels. The raw indexes are not in
// box order: 1 is left, 2 is top, 3 is width and 0 is height.
TPxBox BoxOf(const TQRPrintable* c) {
  const double k = 96 / 254.0;
  const TQRPrintableSize* s = c->GetSize();
  return {static_cast<double>(s->GetRaw(1)) * k, static_cast<double>(s->GetRaw(2)) * k,
          static_cast<double>(s->GetRaw(3)) * k, static_cast<double>(s->GetRaw(0)) * k};
}

}  // namespace

// Starts as a solid rectangle; the brush colour later serves as the page background of the bar and
// as the colour restored after a hover.
TQRWebSplitter::TQRWebSplitter(TComponent* owner) : TQRShape(owner), TQRWebPart(this) {
  SetShape(qrsRectangle);
  GetPen()->SetStyle(psSolid);
  GetBrush()->SetStyle(bsSolid);
}

// Writes the bar as one absolutely positioned div, then the script its mode needs. All script
// names begin with the control's id, so several splitters can share a page without their state
// colliding.
void TQRWebSplitter::WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) {
  const String id = Id();
  // Done before the mode is looked at, so a marker or drag splitter that starts closed is
  // registered as well.
  if (InitialState == TQRWebSplitterInitState::isClosed) page.CloseSplitter(id);
  const char16_t* align = Alignment == taRightJustify ? u"right"
                          : Alignment == taCenter     ? u"center"
                                                      : u"left";
  const TFontStyles fs = GetFont()->GetStyle();
  const String text = u"text-align:" + String(align) + u";font-family:" +
                      HtmlText(Trim(GetFont()->GetName())) + u";font-size:" + IntToStr(GetFont()->GetSize()) +
                      u"pt;color:" + WebHex(GetFont()->GetColor()) + u";font-weight:" +
                      (fs.Contains(fsBold) ? u"bold" : u"normal") + u";";
  // A pixel width of 1 or more wins over the named border width; 0 or less falls back to the word.
  const String border =
      u"border-style:" + WebBorderStyleWord(BorderStyle) + u";border-color:" + WebHex(BorderColor) +
      u";border-width:" +
      (BorderPixelWidth >= 1 ? IntToStr(BorderPixelWidth) + u"px" : WebBorderWidthWord(BorderWidth));
  const String box = u"overflow:hidden;cursor:" + WebCursorWord(WebCursor) + u";position:absolute;left:" +
                     SplitPx(x) + u"px;top:" + SplitPx(y) + u"px;width:" + SplitPx(PixelWidth()) +
                     u"px;height:" + SplitPx(PixelHeight()) + u"px;background-color:" +
                     WebHex(GetBrush()->GetColor()) + u";" + border + u";";
  // An invisible splitter is still written. With visibility:hidden it keeps its place and size, so
  // script that reads its offsets, such as another splitter's collapse, still gets real numbers.
  const String visibility = u"visibility:" + String(GetVisible() ? u"visible" : u"hidden") + u";";
  // A marker's div has no mouse handlers. A left-right marker still gets its Click and Reset
  // functions, for other script to call; an up-down marker gets the div alone.
  if (ActionMode == TQRWebSplitterAction::marker) {
    page.AddMarkup(u"<DIV ID=\"" + id + u"\" class=\"qrcontrol\" data-cont=\"" + ClassName() +
                   u"\" style=\"" + visibility + box + text + u"\">" + HtmlText(Text) + u"</DIV>");
    if (Direction == TSplitterDirection::LeftRight) WriteSideCollapse(page);
    return;
  }
  page.AddMarkup(u"<DIV ID=\"" + id + u"\" class=\"qrcontrol\" onclick=\"" + id +
                 u"Click()\" onmouseenter=\"" + id + u"MouseEnter()\" onmouseleave=\"" + id +
                 u"MouseLeave()\" data-cont=\"" + ClassName() + u"\" style=\"" + visibility + box + text +
                 u"\">" + HtmlText(Text) + u"</DIV>");
  // Holds the opening of a setStatus call, which each hover handler completes with its own message
  // and bracket. A blank label leaves it empty, and the handlers then only change the colour.
  const String status =
      Trim(statusLabel_).empty() ? String() : u"setStatus(" + JsString(statusLabel_) + u", ";
  page.AddScript(u"function " + id + u"MouseEnter(){ " +
                 (status.empty() ? String() : status + JsString(WebStatusMessage) + u"); ") + SById(id) +
                 u".style.backgroundColor=" + JsString(WebHex(FlashColor)) + u"; }");
  // Undoes MouseEnter: the status becomes a single space and the background returns to the brush
  // colour.
  page.AddScript(u"function " + id + u"MouseLeave(){ " + (status.empty() ? String() : status + u"' '); ") +
                 SById(id) + u".style.backgroundColor=" + JsString(WebHex(GetBrush()->GetColor())) + u"; }");
  // The div names the Click function in its onclick in drag mode too, where no such function is
  // generated; this empty one keeps a click from raising an error. An existing handler is kept.
  page.AddScript(u"window." + id + u"Click = window." + id + u"Click || function(){};");
  // Move and release are listened for on the document, because the pointer can leave the narrow
  // bar during a drag. Only the press is tied to the bar itself.
  if (ActionMode == TQRWebSplitterAction::drag) {
    WriteDrag(page, Direction == TSplitterDirection::UpDown);
    page.AddLoad(u"document.addEventListener('mousemove', " + id + u"docmousemove);");
    page.AddLoad(u"document.addEventListener('mouseup', " + id + u"mouseup);");
    page.AddLoad(SById(id) + u".addEventListener('mousedown', " + id + u"mousedown);");
    return;
  }
  if (Direction == TSplitterDirection::LeftRight)
    WriteSideCollapse(page);
  else
    WriteUpDownCollapse(page);
}

// Collapses what lies between ref and the bar, then pulls the bar and everything below it up by d.
// With ref 0 and the bar at 200, d is 198 and the bar lands at 2; Reset adds 200-2 and brings it
// back. Only direct children of the body with class qrcontrol take part.
void TQRWebSplitter::WriteUpDownCollapse(TQRGHTMLDocumentFilter& page) const {
  const String id = Id();
  // ref is the upper edge of the area to hide. It stays 0, the top of the page, unless the mode is
  // toSplitter and the named splitter is found when clicked; then it is that splitter's bottom
  // edge. A top splitter at 40 with height 10 gives 50, so a bar at 200 moves up 148, to 52.
  String ref = u"var ref=0; ";
  if (ActionMode == TQRWebSplitterAction::toSplitter && !Trim(topSplitterName_).empty())
    ref = u"var ref=0; var ts=" + SById(topSplitterName_) + u"; if(ts) ref=ts.offsetTop+ts.offsetHeight; ";
  // The function bodies span several entries, so they must be added in this order. Hidden collects
  // only controls that were visible, so Reset does not reveal one that was hidden before the
  // click. Report frames grow by d to keep their lower edge in place, and Heights keeps each old
  // height string so Reset restores it exactly. Hidden, Moved and Heights are emptied at the end,
  // or the next collapse would restore stale entries.
  for (const String& l : std::initializer_list<String>{
           u"var " + id + u"Up=0; var " + id + u"_otop=0; var " + id + u"Hidden=[]; var " + id +
               u"Moved=[]; var " + id + u"Heights=[];",
           u"function " + id + u"Click(){ if(" + id + u"Up==1){ " + id + u"Reset(); return; } var s=" +
               SById(id) + u"; " + ref +
               u"var st=s.offsetTop; var d=st-ref-2; var els=document.body.children;",
           u"  for(var i=0;i<els.length;i++){ var e=els[i]; if(e.className!='qrcontrol') continue;",
           (u"    if(e.offsetTop>=ref && e.offsetTop<st){ if(e.style.visibility!='hidden'){ "
            u"e.style.visibility='hidden'; ") +
               id + u"Hidden.push(e); } }",
           u"    else if(e.offsetTop>=st){ " + id + u"Moved.push(e); " + id +
               u"Heights.push(e.style.height); e.style.top=(e.offsetTop-d)+'px';",
           (u"      if(e.getAttribute('data-cont')=='TQRReportFrame') "
            u"e.style.height=(numericStyleVal(e.style.height)+d)+'px'; } }"),
           u"  " + id + u"_otop=st-ref; " + id + u"Up=1; setText(" + JsString(id) + u", " +
               JsString(TextClosed) + u");",
           u"}",
           u"function " + id + u"Reset(){ " + id + u"Up=0; setText(" + JsString(id) + u", " + JsString(Text) +
               u");",
           u"  for(var i=0;i<" + id + u"Moved.length;i++){ var e=" + id +
               u"Moved[i]; e.style.top=(e.offsetTop+" + id + u"_otop-2)+'px'; e.style.height=" + id +
               u"Heights[i]; }",
           u"  for(var k=0;k<" + id + u"Hidden.length;k++) " + id + u"Hidden[k].style.visibility='visible';",
           u"  " + id + u"Hidden=[]; " + id + u"Moved=[]; " + id + u"Heights=[];",
           u"}",
       })
    page.AddScript(l);
}

// Hides controls left of the bar whose top lies within the bar's height, then shifts visible
// controls to its right, including those further down the page, into the space. With the bar at
// 150, a control at 160 and 300 wide goes to 12 and 448 wide; Reset applies the same 148
// backwards.
void TQRWebSplitter::WriteSideCollapse(TQRGHTMLDocumentFilter& page) const {
  const String id = Id();
  // The bar is tested first because it would also match the last branch and be widened. sl is read
  // before the loop, so moving the bar does not alter the test for later controls. Web buttons
  // move but keep their width, and Reset must make the same exception or they would shrink.
  for (const String& l : std::initializer_list<String>{
           u"var " + id + u"Closed=0; var " + id + u"_oleft=0; var " + id + u"Hidden=[]; var " + id +
               u"Moved=[];",
           u"function " + id + u"Click(){ if(" + id + u"Closed==1){ " + id + u"Reset(); return; } var s=" +
               SById(id) +
               (u"; var sl=s.offsetLeft, st=s.offsetTop, sb=st+s.offsetHeight; var "
                u"els=document.body.children;"),
           u"  for(var i=0;i<els.length;i++){ var e=els[i]; if(e.className!='qrcontrol') continue;",
           u"    if(e===s){ e.style.left=(e.offsetLeft-sl+2)+'px'; " + id + u"Moved.push(e); continue; }",
           (u"    if(e.offsetLeft<sl && e.offsetTop>=st && e.offsetTop<sb){ "
            u"if(e.style.visibility!='hidden'){ "
            u"e.style.visibility='hidden'; ") +
               id + u"Hidden.push(e); } }",
           (u"    else if(e.offsetLeft>=sl && e.offsetTop>=st && e.style.visibility!='hidden'){ "
            u"e.style.left=(e.offsetLeft-sl+2)+'px';"),
           (u"      if(e.getAttribute('data-cont')!='TQRWebButton') "
            u"e.style.width=(numericStyleVal(e.style.width)+sl-2)+'px'; ") +
               id + u"Moved.push(e); } }",
           u"  " + id + u"_oleft=sl; " + id + u"Closed=1;",
           u"}",
           u"function " + id + u"Reset(){ " + id + u"Closed=0; var s=" + SById(id) + u";",
           u"  for(var i=0;i<" + id + u"Moved.length;i++){ var e=" + id +
               u"Moved[i]; e.style.left=(e.offsetLeft+" + id + u"_oleft-2)+'px';",
           (u"    if(e!==s && e.getAttribute('data-cont')!='TQRWebButton') "
            u"e.style.width=(numericStyleVal(e.style.width)-") +
               id + u"_oleft+2)+'px'; }",
           u"  for(var k=0;k<" + id + u"Hidden.length;k++) " + id + u"Hidden[k].style.visibility='visible';",
           u"  " + id + u"Hidden=[]; " + id + u"Moved=[];",
           u"}",
       })
    page.AddScript(l);
}

// Neighbours are found on the band at export time; the limits are taken from the page when the drag
// starts, so a neighbour resized by another splitter counts with its new size.
void TQRWebSplitter::WriteDrag(TQRGHTMLDocumentFilter& page, bool vertical) const {
  const String id = Id();
  const TPxBox me = BoxOf(this);
  // Neighbours on the leading side (above or left) and on the trailing side, each with the
  // smallest size a drag should leave it.
  std::vector<std::pair<String, Integer>> before, after;
  if (TWinControl* band = GetParent()) {
    for (Integer i = 0; i < band->GetControlCount(); ++i) {
      auto* c = dynamic_cast<TQRPrintable*>(band->GetControl(i));
      if (!c || c == this) continue;
      auto* frame = dynamic_cast<TQRReportFrame*>(c);
      // Only report frames and other splitters are resized along with the bar; other controls on
      // the band are ignored.
      if (!frame && !dynamic_cast<TQRWebSplitter*>(c)) continue;
      const TPxBox b = BoxOf(c);
      // Frames bring their own minimum; a neighbouring splitter gets a fixed 20 pixels of height
      // or 15 of width.
      const Integer minimum =
          frame ? (vertical ? frame->MinimumHeight : frame->MinimumWidth) : (vertical ? 20 : 15);
      // The neighbour must lie strictly within the bar's length. For a bar from 0 to 600, a frame
      // from 2 to 598 counts, but one starting at 0 does not.
      const bool inside =
          vertical ? b.left > me.left && b.right() < me.right() : b.top > me.top && b.bottom() < me.bottom();
      if (!inside) continue;
      // A neighbour must stand 1 to 14 pixels away. Controls that touch or overlap the bar give a
      // gap of 0 or less and are left out.
      const double gapBefore = vertical ? me.top - b.bottom() : me.left - b.right();
      const double gapAfter = vertical ? b.top - me.bottom() : b.left - me.right();
      if (gapBefore >= 1 && gapBefore <= 14) before.emplace_back(JsIdent(c->GetName()), minimum);
      if (gapAfter >= 1 && gapAfter <= 14) after.emplace_back(JsIdent(c->GetName()), minimum);
    }
  }
  const String pos = vertical ? u"top" : u"left", size = vertical ? u"height" : u"width";
  const String off = vertical ? u"offsetTop" : u"offsetLeft",
               len = vertical ? u"offsetHeight" : u"offsetWidth";
  // Adding the scroll offset turns the pointer position into document coordinates, matching the
  // bar's offsets even if the page scrolls during a drag.
  const String client = vertical ? u"clientY+window.scrollY" : u"clientX+window.scrollX";
  // The band's far edge in the document: the splitter's own place tells where the band starts.
  const double bandLength =
      GetParent() ? (vertical ? GetParent()->GetHeight() : GetParent()->GetWidth()) * 96.0 / ScreenDpi() : 0;
  // The lower limit is at least 100, so a PositionMin of 40 has no effect.
  String limits = u"function " + id + u"Limits(){ var s=" + SById(id) + u"; var mn=Math.max(100, " +
                  IntToStr(PositionMin) + u"); var mx=s." + off + u"-" +
                  SplitPx(vertical ? me.top : me.left) + u"+" + SplitPx(bandLength) + u"; ";
  String grow, shrink;
  for (const auto& [name, m] : before) {
    // A leading neighbour that starts at 120 with a minimum of 50 raises the lower limit to 170.
    // Elements absent from the page are skipped.
    limits += u"var b" + name + u"=" + SById(name) + u"; if(b" + name + u") mn=Math.max(mn, b" + name + u"." +
              off + u"+" + IntToStr(m) + u"); ";
    // A leading neighbour keeps its start and changes only its size; a negative dd shrinks it.
    grow += u"var g" + name + u"=" + SById(name) + u"; if(g" + name + u") g" + name + u".style." + size +
            u"=(numericStyleVal(g" + name + u".style." + size + u")+dd)+'px'; ";
  }
  for (const auto& [name, m] : after) {
    // The upper limit applies to the bar's far edge. A trailing neighbour at 300, 200 long with a
    // minimum of 50, gives 450.
    limits += u"var a" + name + u"=" + SById(name) + u"; if(a" + name + u") mx=Math.min(mx, a" + name + u"." +
              off + u"+a" + name + u"." + len + u"-" + IntToStr(m) + u"); ";
    // A trailing neighbour changes size and start together, so its far edge stays put: with dd 10,
    // one at 300 and 200 long becomes 310 and 190.
    shrink += u"var h" + name + u"=" + SById(name) + u"; if(h" + name + u"){ h" + name + u".style." + size +
              u"=(numericStyleVal(h" + name + u".style." + size + u")-dd)+'px'; h" + name + u".style." + pos +
              u"=(h" + name + u"." + off + u"+dd)+'px'; } ";
  }
  // Zero or a negative PositionMax means no extra limit. Like the other upper limits it is held
  // against the bar's far edge, whereas PositionMin concerns its near edge.
  if (PositionMax > 0) limits += u"mx=Math.min(mx, " + IntToStr(PositionMax) + u"); ";
  // Shared by the drag splitters of a document, hence written once. Cancelling the press event
  // keeps the browser from starting a text selection.
  if (page.FirstInDocument(u"pauseEvent"))
    page.AddScript(
        (u"function pauseEvent(e){ if(e.stopPropagation) e.stopPropagation(); if(e.preventDefault) "
         u"e.preventDefault(); e.cancelBubble=true; e.returnValue=false; return false; }"));
  // selected doubles as the drag flag: the document listeners return at once while it is null.
  // moff keeps the grabbed point under the pointer, and dd is the step since the last move, which
  // the neighbours follow. Reaching a limit puts the bar 2 pixels inside it (limit 170 gives 172)
  // and ends the drag, but only after the neighbours have taken that step. The border colour is
  // saved before it turns red, so mouseup can restore it.
  for (const String& l : std::initializer_list<String>{
           u"var " + id + u"selected=null; var " + id + u"moff=0; var " + id + u"last=0; var " + id +
               u"BC=''; var " + id + u"mdone=0;",
           limits + u"return [mn, mx]; }",
           u"function " + id + u"startDrag(elem){ " + id + u"selected=elem; " + id + u"last=elem." + off +
               u"; }",
           u"function " + id + u"docmousemove(e){ if(!" + id +
               u"selected) return; e=e || window.event; var s=" + id + u"selected; var lim=" + id +
               u"Limits(); var p=e." + client + u"-" + id + u"moff; var end=false;",
           u"  if(p<=lim[0]){ p=lim[0]+2; end=true; } if(p+s." + len + u">=lim[1]){ p=lim[1]-s." + len +
               u"-2; end=true; }",
           u"  var dd=p-" + id + u"last; s.style." + pos + u"=p+'px'; " + id + u"last=p; " + grow + shrink,
           u"  if(end) " + id + u"mouseup(0); }",
           u"function " + id + u"mouseup(e){ if(!" + id + u"selected) return; " + id +
               u"selected.style.borderColor=" + id + u"BC; " + id +
               u"selected=null; if(window.getSelection) window.getSelection().removeAllRanges(); }",
           u"function " + id + u"mousedown(e){ e=e || window.event; var s=" + SById(id) + u"; " + id +
               u"moff=e." + client + u"-s." + off + u"; " + id +
               u"BC=s.style.borderColor; s.style.borderColor='red'; " + id +
               u"startDrag(s); pauseEvent(e); }",
       })
    page.AddScript(l);
}
