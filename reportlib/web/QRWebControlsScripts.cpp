// Web controls' markup beyond the label and their scripts: each control's functions are named
// after the control, so several live on one page; every typed text reaches a script as an escaped
// string literal and an element as escaped text.
#include <algorithm>
#include <cmath>

#include "platform/rtl/Strings.h"
#include "reportlib/engine/QRBands.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/web/QRWebControls.h"

namespace {

// Rounds to the nearest whole pixel, halves away from zero, so 10.5 becomes 11. The unit is left
// to the caller, because some uses are CSS lengths and others are plain canvas attributes.
String WebPx(double v) { return IntToStr(static_cast<long long>(std::lround(v))); }

// The literal brings its own quotes, so callers paste it bare between script tokens; adding quotes
// around it would break the statement.
String Q(const String& s) { return JsString(s); }

// The statement that shows a text in a label, nothing without a label.
String StatusStatement(const String& label, const String& text) {
  // A label of blanks counts as unset. The result is either a whole statement with its semicolon
  // or nothing, so callers can splice it into a function body without checking.
  if (Trim(label).empty()) return {};
  return u"setStatus(" + Q(label) + u", " + Q(text) + u");";
}

// This is an expression without a semicolon, so callers append a property or a call. The browser
// yields null when no element has the id; scripts that go straight on to a property therefore need
// the element on the page.
String ById(const String& name) { return u"document.getElementById(" + Q(name) + u")"; }

void AddLines(TQRGHTMLDocumentFilter& page, std::initializer_list<String> lines) {
  for (const String& l : lines) page.AddScript(l);
}

// A pixel width of 1 or more wins over the width word: 3 gives border-width:3px, while 0 falls
// back to the word for the given width. The text ends in a semicolon so that more style can follow
// it.
String BorderOf(TQRWebBorderStyles style, TColor color, Integer pixelWidth, TQRWebBorderWidths width) {
  return u"border-style:" + WebBorderStyleWord(style) + u";border-color:" + WebHex(color) +
         u";border-width:" +
         (pixelWidth >= 1 ? IntToStr(pixelWidth) + u"px;" : WebBorderWidthWord(width) + u";");
}

// The font name is typed text that lands inside a style attribute, hence the escaping. The size is
// written in points, unlike the positions around it, which are pixels.
String FontCss(TFont* font) {
  const TFontStyles fs = font->GetStyle();
  return u"font-family:" + HtmlText(Trim(font->GetName())) + u";font-size:" + IntToStr(font->GetSize()) +
         u"pt;" + (fs.Contains(fsItalic) ? u"font-style:italic;" : u"") +
         (fs.Contains(fsBold) ? u"font-weight:bold;" : u"") + u"color:" + WebHex(font->GetColor()) + u";";
}

// The message of a control whose settings leave its script out: the control's name, then why.
void NoCode(TQRGHTMLDocumentFilter& page, const String& name, const String& why) { page.Warn(name + why); }

// The same where the library has no words of its own for the case.
void NoCodeRu(TQRGHTMLDocumentFilter& page, const String& name, const String& what) {
  page.Warn(u"«" + name + u"»: " + what + u" Код не записан.");
}

// A click handler that exists even when no control writes one, so a click never stops the page's
// scripts; a function declared elsewhere under the name wins.
void DefaultClick(TQRGHTMLDocumentFilter& page, const String& id) {
  // Function declarations are hoisted within their script, so a real Click is already in place
  // when this line runs there, wherever it stands; one declared in a later script simply replaces
  // the empty function.
  page.AddScript(u"window." + id + u"Click = window." + id + u"Click || function(){};");
}

// Starts with Sunday because getDay() numbers Sunday as 0; reordering the list would shift each
// day shown.
const char16_t* const kDayNames =
    u"var daynames=['Sunday','Monday','Tuesday','Wednesday','Thursday','Friday','Saturday'];";
// getMonth() counts January as 0, so the list is indexed with it directly, without adding one.
const char16_t* const kMonthNames =
    (u"var monthnames=['January','February','March','April','May','June','July','August','September',"
     u"'October','November','December'];");

// doXtab walks the content's DIVs twice. The first pass collects distinct row and column names in
// the order met, then appends 'Total'. The second keeps the latest row, column and data text with
// a count of each; when the three counts agree, one record is complete. Row 'A', column 'X' and
// data '5' bring the counts to 1, 1, 1, and 5 is added to cell A/X. Row totals are summed before
// column totals, which makes the corner cell the grand total. xtabFormat keeps three decimals, so
// 1234.5678 shows as 1234,568.
const char16_t* const kCrossTab[] = {
    u"var xtabRownames=[]; var xtabRowfield=''; var xtabColnames=[]; var xtabColfield='';",
    u"var xtabnumrows=0; var xtabnumcols=0; var xtabDatafield=''; var xtabData=[]; var maxcolw=70;",
    u"var xtabfontsize=10; var xtabTitle='(xtabTitle is unset)';",
    // Sign, decimal comma or point, thousands blanks: '-1 234,50' is -1234.5.
    u"function numval(ns){",
    u"  var s=String(ns).replace(/[\\s\\u00A0]/g,'').replace(',', '.').replace(/[^0-9.\\-]/g,'');",
    u"  var v=parseFloat(s); return isNaN(v)?0:v;",
    u"}",
    // The report writes blanks as non-breaking ones.
    u"function xtabText(d){ return getContText(d).replace(/\\u00A0/g, ' ').trim(); }",
    u"function xtabFormat(v){ return String(Math.round(v*1000)/1000).replace('.', ','); }",
    (u"function xtabCell(tr, tag, text){ var c=document.createElement(tag); c.textContent=text; "
     u"tr.appendChild(c); "
     u"return c; }"),
    u"function doXtab(contId, dispId, tableName, offX, offY, rowTotals, colTotals, dataInput){",
    u"  var cont=document.getElementById(contId); var disp=document.getElementById(dispId);",
    u"  if(!cont || !disp) return;",
    u"  if(dataInput){ xtabDatafield=getText(dataInput);",
    u"    if(xtabDatafield.indexOf('Select')>=0){",
    u"      disp.innerHTML='<p>Please select a variable to analyse</p>'; return; } }",
    u"  var divs=cont.getElementsByTagName('DIV'); xtabRownames=[]; xtabColnames=[];",
    u"  for(var i=0;i<divs.length;i++){ var t=xtabText(divs[i]);",
    u"    if(divs[i].id==xtabRowfield && xtabRownames.indexOf(t)<0) xtabRownames.push(t);",
    u"    if(divs[i].id==xtabColfield && xtabColnames.indexOf(t)<0) xtabColnames.push(t); }",
    u"  if(rowTotals) xtabColnames.push('Total');",
    u"  if(colTotals) xtabRownames.push('Total');",
    u"  xtabnumrows=xtabRownames.length; xtabnumcols=xtabColnames.length; xtabData=[];",
    (u"  for(var r=0;r<xtabnumrows;r++){ xtabData.push([]); for(var c=0;c<xtabnumcols;c++) "
     u"xtabData[r].push(0); }"),
    u"  var nr=0, nc=0, nd=0, rv='', cv='', dv='';",
    u"  for(var k=0;k<divs.length;k++){ var d=divs[k]; var tx=xtabText(d); var seen=false;",
    u"    if(d.id==xtabRowfield){ nr++; rv=tx; seen=true; }",
    u"    if(d.id==xtabColfield){ nc++; cv=tx; seen=true; }",
    u"    if(d.id==xtabDatafield){ nd++; dv=tx; seen=true; }",
    u"    if(seen && nr==nc && nc==nd){ var ri=xtabRownames.indexOf(rv), ci=xtabColnames.indexOf(cv);",
    u"      if(ri<0 || ci<0){ disp.innerHTML+='bad index<br>'; return; }",
    u"      xtabData[ri][ci]+=numval(dv); } }",
    u"  var lastc=rowTotals?xtabnumcols-1:xtabnumcols, lastr=colTotals?xtabnumrows-1:xtabnumrows;",
    (u"  if(rowTotals) for(var r2=0;r2<lastr;r2++) for(var c2=0;c2<lastc;c2++) "
     u"xtabData[r2][xtabnumcols-1]+=xtabData[r2][c2];"),
    (u"  if(colTotals) for(var c3=0;c3<xtabnumcols;c3++) for(var r3=0;r3<lastr;r3++) "
     u"xtabData[xtabnumrows-1][c3]+=xtabData[r3][c3];"),
    u"  //maxColWidth();",
    u"  var tb=document.createElement('table'); tb.id=tableName; tb.border=1;",
    u"  tb.style.position='absolute'; tb.style.left=offX+'px'; tb.style.top=offY+'px';",
    u"  var tr=tb.insertRow(-1); var th=xtabCell(tr,'th',xtabTitle); th.colSpan=xtabnumcols+1;",
    u"  tr=tb.insertRow(-1); xtabCell(tr,'th','');",
    u"  for(var c4=0;c4<xtabnumcols;c4++) xtabCell(tr,'th',xtabColnames[c4]);",
    u"  for(var r4=0;r4<xtabnumrows;r4++){ tr=tb.insertRow(-1); xtabCell(tr,'th',xtabRownames[r4]);",
    u"    for(var c5=0;c5<xtabnumcols;c5++){ var td=xtabCell(tr,'td',xtabFormat(xtabData[r4][c5]));",
    u"      td.style.textAlign='right'; td.style.width=maxcolw+'px'; } }",
    u"  while(disp.firstChild) disp.removeChild(disp.firstChild);",
    u"  disp.appendChild(tb);",
    u"}",
};

// The page list is gathered again when it is empty or belongs to another frame. A page covers the
// DIVs whose top lies from its own top up to, but not including, the next page's top; the last
// page runs to just past the scroll height. Each match is cloned and moved up by the page's top:
// with pages at 0, 1100 and 2200, a DIV at 1150 on page 2 lands at 50. The source stays untouched,
// so another page can be extracted later.
const char16_t* const kExtractPage[] = {
    u"function extractPage(plabel, pinput, srcframe, targframe){",
    u"  if(Target_num_pages==0 || Target_Control!=srcframe){ Target_Control=srcframe; getDivContents(); }",
    u"  if(Target_num_pages==0){ setStatus(plabel, 'No pages loaded'); return; }",
    u"  var n=parseInt(getInputValue(pinput),10); if(isNaN(n)) n=1;",
    u"  if(n<1) n=1; if(n>Target_num_pages) n=Target_num_pages; setInputValue(pinput, n);",
    u"  var src=document.getElementById(srcframe); var targ=document.getElementById(targframe);",
    (u"  var top=plist[n-1].offsetTop; var bottom=n<Target_num_pages ? plist[n].offsetTop : "
     u"src.scrollHeight+1;"),
    u"  while(targ.firstChild) targ.removeChild(targ.firstChild);",
    u"  var divs=src.getElementsByTagName('DIV');",
    u"  for(var i=0;i<divs.length;i++){ var t=divs[i].offsetTop; if(t<top || t>=bottom) continue;",
    u"    var c=divs[i].cloneNode(true); c.style.top=(t-top)+'px'; targ.appendChild(c); }",
    u"  setStatus(plabel, 'Page '+n);",
    u"}",
};

// The hits, the current position and the last text are page-wide and shared by whatever calls
// gotoNextHit. The position wraps: with three hits and currentHit 2, the next is (2+1)%3 = 0,
// shown as 'hit 1 of 3'. The early return on an empty list keeps the remainder from dividing by
// zero.
const char16_t* const kSearchShared[] = {
    u"var searchHits=[]; var currentHit=0; var currSearchText='';",
    u"function gotoNextHit(label){",
    u"  if(searchHits.length==0) return;",
    u"  currentHit=(currentHit+1)%searchHits.length; searchHits[currentHit].scrollIntoView();",
    u"  setStatus(label, 'hit '+(currentHit+1)+' of '+searchHits.length);",
    u"}",
};

// The trailing blank matters: a page number is joined straight on, either here in C++ for page 1
// or in the browser from CurrentPage.
const String kPageWord = u"Page ";
const String kNoPages = u"No pages loaded";

}  // namespace

// ---- drop list, date, drop-down panel ----

String TQRWebDropList::Events() const {
  // The attributes only name the functions; WriteAfter declares them, so the suffixes in both
  // places must stay the same.
  const String id = Id();
  return u" onclick=\"" + id + u"Click()\" onmouseenter=\"" + id + u"MouseEnter()\" onmouseleave=\"" + id +
         u"MouseLeave()\"";
}

// Writes one hidden DIV per item below the control, then the functions that show, pick and hide
// them. The list closes as soon as the mouse moves anywhere outside the control and its items: the
// document listens for mousemove and hides the list, while the control and each item stop the
// event before it gets that far.
void TQRWebDropList::WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) {
  const String id = Id();
  const double w = PixelWidth(), h = PixelHeight();
  TStrings* items = GetItems();
  // An empty list is only reported. The rest still runs, with no item DIVs and a count of 0, so
  // the functions named in Events exist all the same.
  if (items->GetCount() == 0) page.Warn(u"Warning : " + GetName() + u" has no items.");
  // As a listener, Reset receives the event object instead of a word. That is why its script turns
  // everything other than 'visible' into 'hidden'.
  page.AddLoad(u"document.addEventListener('mousemove', " + id + u"Reset);");
  page.AddLoad(ById(id) + u".addEventListener('mousemove', " + id + u"mousemove);");
  for (Integer i = 0; i < items->GetCount(); ++i) {
    const String n = IntToStr(i), item = id + u"i" + n;
    // Items are as tall as the control and stack from one pixel below it: with y 100 and h 20 they
    // start at 121, 141 and 161. One pixel is taken off each side. Blanks become non-breaking only
    // after the escaping; in the other order the ampersand of the inserted entity would itself be
    // escaped.
    page.AddMarkup(u"<DIV ID=\"" + item + u"\" onclick=\"" + id + u"ItemClick(" + n + u")\" onmouseenter=\"" +
                   id + u"ItemMouseEnter(" + n + u")\" onmouseleave=\"" + id + u"ItemMouseLeave(" + n +
                   u")\" class=\"qrcontrol\" style=\"" +
                   LabelStyle(x + 1, y + h + 1 + i * h, w - 2, h, u"hidden") + u"\">" +
                   StringReplace(HtmlText(items->Strings(i)), u" ", u"&nbsp;", {rfReplaceAll}) + u"</DIV>");
    // Without this the move over an item would reach the document's listener and close the list
    // before the item could be clicked.
    page.AddLoad(ById(item) + u".addEventListener('mousemove', " + id + u"mousemove);");
  }
  // The item count is fixed into the script when the page is written, so Reset loops over ids
  // ending in i0 up to count-1 and skips those it can't find.
  const String count = IntToStr(items->GetCount());
  // seltxt is one page-wide variable redeclared by each drop list; this works because ItemClick
  // assigns it immediately before using it. Click only opens the list; closing comes from picking
  // an item or moving the mouse away.
  AddLines(page, {
                     u"var seltxt='';",
                     u"function " + id + u"Click(){ " + id + u"Reset('visible'); }",
                     u"function " + id + u"ItemClick(inum){ seltxt=getText(" + Q(id + u"i") +
                         u"+inum); setText(" + Q(id) + u", seltxt); " + id + u"Reset('hidden'); }",
                     u"function " + id + u"Reset(vval){ if(vval!='visible') vval='hidden';",
                     u"  for(var k=0;k<" + count + u";k++){ var e=document.getElementById(" + Q(id + u"i") +
                         u"+k); if(e) e.style.visibility=vval; } }",
                     u"function " + id + u"mousemove(e){ e=e || window.event; e.stopPropagation(); }",
                     u"function " + id + u"ItemMouseEnter(n){ document.getElementById(" + Q(id + u"i") +
                         u"+n).style.backgroundColor=" + Q(WebHex(ContentFlashColor)) + u"; }",
                     u"function " + id + u"ItemMouseLeave(n){ document.getElementById(" + Q(id + u"i") +
                         u"+n).style.backgroundColor=" + Q(WebHex(GetColor())) + u"; }",
                     u"function " + id + u"MouseEnter(){ " + ById(id) + u".style.backgroundColor=" +
                         Q(WebHex(FlashColor)) + u"; }",
                     u"function " + id + u"MouseLeave(){ " + ById(id) + u".style.backgroundColor=" +
                         Q(WebHex(GetColor())) + u"; }",
                 });
}

// Builds a script expression over a Date named d and wraps it in a function that puts the result
// into the control. The time is therefore read from the viewer's clock when the function runs, not
// when the report is produced.
void TQRWebData::WriteAfter(TQRGHTMLDocumentFilter& page, double, double) {
  const String id = Id();
  // The name arrays are shared by all date controls, so only the first one in the document writes
  // them.
  if (page.FirstInDocument(u"daynames")) AddLines(page, {kDayNames, kMonthNames});
  String value;
  // The ':' string between the two numbers makes the additions join text rather than sum.
  const String hm = u"d.getHours()+':'+d.getMinutes()";
  const String longDate =
      u"daynames[d.getDay()]+' '+d.getDate()+' '+monthnames[d.getMonth()]+' '+d.getFullYear()";
  switch (DataType) {
    case TQRWebDataType::wShortDate:
      // getMonth() is zero-based, hence the +1, and its brackets are needed: without them the 1
      // would be appended as text, and March would read 21 instead of 3.
      value = u"d.getDate()+'/'+(d.getMonth()+1)+'/'+d.getFullYear()";
      break;
    case TQRWebDataType::wLongDate:
      value = longDate;
      break;
    case TQRWebDataType::wFullDateTime:
      // Both parts are script fragments, so the blank between them has to be joined in the script
      // as well.
      value = longDate + u"+' '+" + hm;
      break;
    case TQRWebDataType::wTimehhmm:
      value = hm;
      break;
    case TQRWebDataType::wTimehhmmss:
      value = hm + u"+':'+d.getSeconds()";
      break;
    case TQRWebDataType::wDay:
      value = u"daynames[d.getDay()]";
      break;
    case TQRWebDataType::wMonth:
      value = u"monthnames[d.getMonth()]";
      break;
    case TQRWebDataType::wLocale:
      value = u"d.toLocaleString('ru-RU')";
      break;
  }
  page.AddScript(u"function " + id + u"setData(){ var d=new Date(); var datetime=" + value + u"; setText(" +
                 Q(id) + u", datetime); }");
  // Fills the control at load; the interval below first fires only after a full period.
  page.AddLoad(id + u"setData();");
  // The interval is given in seconds and the browser wants milliseconds: 5 becomes 5000. Zero or a
  // negative value leaves the text as set at load.
  if (UpdateInterval > 0)
    page.AddLoad(u"setInterval(" + id + u"setData, " + IntToStr(UpdateInterval * 1000) + u");");
}

String TQRDropDown::Events() const { return u" onclick=\"" + Id() + u"Click()\""; }

// Writes a hidden panel directly below the header and a Click that toggles it. Opening pushes the
// controls below the header down by DropHeight, and closing pulls them back by the same amount.
void TQRDropDown::WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) {
  const String id = Id(), panel = id + u"Cont";
  const double w = PixelWidth(), h = PixelHeight();
  const char16_t* align = GetAlignment() == taRightJustify ? u"right"
                          : GetAlignment() == taCenter     ? u"center"
                                                           : u"left";
  // Content from a file is loaded by giving the panel a src, which needs an IFRAME; the other
  // methods put content into a DIV.
  const String tag = DropDownLoadMethod == TLoadContentMethod::lm_fromFile ? u"IFRAME" : u"DIV";
  // The panel carries the class qrcontrol like the report's other controls, so opening a drop-down
  // higher on the page moves this panel along with its header.
  page.AddMarkup(u"<" + tag + u" ID=\"" + panel + u"\" class=\"qrcontrol\" data-cont=\"" + ClassName() +
                 u"\" style=\"overflow:" + (DropScrolled ? u"auto" : u"hidden") +
                 u";visibility:hidden;cursor:" + WebCursorWord(WebCursor) + u";position:absolute;top:" +
                 WebPx(y + h + 1) + u"px;left:" + WebPx(x) + u"px;width:" + WebPx(w) + u"px;height:" +
                 IntToStr(DropHeight) + u"px;text-align:" + align + u";font-family:" +
                 HtmlText(Trim(GetFont()->GetName())) + u";background-color:#FFFFFF;" + BorderText() +
                 u"\"></" + tag + u">");
  // This statement is placed in the opening branch of Click, so content is requested at each
  // opening rather than at page load. For a load method other than the two tested here it stays
  // empty and the panel opens as it is.
  String fill;
  if (DropDownLoadMethod == TLoadContentMethod::lm_fromFile)
    fill = ById(panel) + u".src=" + Q(URLDropdownContent) + u";";
  if (DropDownLoadMethod == TLoadContentMethod::lm_get)
    fill = u"SetRequestContent(" + Q(URLDropdownContent) + u", " + Q(panel) + u");";
  // The header's content is changed before its bottom is measured, so the measure fits what is now
  // shown. With the header at 50 and 20 high, the bottom is 70; for a DropHeight of 100 a control
  // at 90 moves to 190, and on closing back to 90. The panel itself is skipped, or it would slide
  // away from its header. A control starting above the bottom edge stays put, even if the panel
  // covers it.
  AddLines(
      page,
      {
          u"var " + id + u"Open=false;",
          u"function " + id + u"Click(){ var hd=" + ById(id) + u"; var p=" + ById(panel) + u"; var dir;",
          u"  if(!" + id + u"Open){ hd.innerHTML=" + Q(HTMLOpen) +
              u"; p.style.visibility='visible'; dir=1; " + fill + u" }",
          u"  else { hd.innerHTML=" + Q(HTMLClosed) + u"; p.style.visibility='hidden'; dir=-1; }",
          u"  " + id + u"Open=!" + id + u"Open; var bottom=hd.offsetTop+hd.offsetHeight;",
          u"  var els=document.getElementsByClassName('qrcontrol');",
          u"  for(var i=0;i<els.length;i++){ var e=els[i]; if(e===p) continue;",
          u"    if(e.offsetTop>=bottom) e.style.top=(e.offsetTop+dir*" + IntToStr(DropHeight) + u")+'px'; }",
          u"}",
      });
  // The header's closed look is set at load, matching the Open flag, which starts as false.
  page.AddLoad(ById(id) + u".innerHTML=" + Q(HTMLClosed) + u";");
}

// ---- buttons and menus ----

unsigned TQRWebButton::WebHeadNeeds() const {
  // Only the two actions that send a request through the shared helpers return a flag; the others
  // return 0.
  if (ButtonAction == TQRButtonAction::post) return qrwHeadPost;
  if (ButtonAction == TQRButtonAction::get) return qrwHeadGet;
  return 0;
}

String TQRWebButton::Events() const {
  const String id = Id();
  return u" onclick=\"" + id + u"Click()\" onmouseenter=\"" + id + u"MouseEnter()\" onmouseleave=\"" + id +
         u"MouseLeave()\"";
}

// Writes the colour variables and the two hover functions named in Events. TQRWebTabs reads the BC
// variable of its buttons when it resets them, so the variables are written even where hovering
// changes no colour.
void TQRWebButton::WriteColoursAndHover(TQRGHTMLDocumentFilter& page, bool images) const {
  const String id = Id();
  page.AddScript(u"var " + id + u"BC=" + Q(WebHex(GetColor())) + u";");
  page.AddScript(u"var " + id + u"FC=" + Q(WebHex(FlashColor)) + u";");
  const String hint = GetHint();
  String enter = u"function " + id + u"MouseEnter(){ ", leave = u"function " + id + u"MouseLeave(){ ";
  if (!UseHTMLButton) {
    // The two directions choose separately: a button with an over image but no up image shows the
    // picture on entering and goes back to its plain colour on leaving. Menus pass images as false
    // and so use colours only.
    enter += ById(id) + u".style.background=" +
             (images && !URLOverImage.empty() ? Q(u"url(" + URLOverImage + u")") : id + u"FC") + u"; ";
    leave += ById(id) + u".style.background=" +
             (images && !URLUpImage.empty() ? Q(u"url(" + URLUpImage + u")") : id + u"BC") + u"; ";
  }
  enter += StatusStatement(statusLabel_, WebStatusMessage);
  // A single blank replaces the message to clear the status. StatusStatement checks only the label
  // for blanks, so the call is still written.
  leave += StatusStatement(statusLabel_, u" ");
  if (!Trim(hint).empty()) {
    enter += u" showHint(" + Q(id) + u", " + Q(hint) + u");";
    leave += u" hideHint();";
  }
  page.AddScript(enter + u" }");
  page.AddScript(leave + u" }");
}

// Writes the hover functions, an empty default Click and then the Click of the chosen action. Each
// action's body is assembled from shared fragments, and the text from AfterClick goes at its end,
// which lets a menu option close its menu.
void TQRWebButton::WriteAfter(TQRGHTMLDocumentFilter& page, double, double) {
  const String id = Id();
  WriteColoursAndHover(page, true);
  // Written before the switch so that the branches that return without a Click, including those
  // that only warn, still leave a function to call. It also lets a page selector, finder or other
  // control supply the Click of a button that has no action of its own.
  DefaultClick(page, id);
  const String after = AfterClick();
  const String head = u"function " + id + u"Click(){ ";
  // Tries once to gather the pages when none are known. If there are still none, the click reports
  // it and returns, so the code after it can index plist.
  const String pagesLoaded = u"if(Target_num_pages==0){getDivContents();} if(Target_num_pages==0){ " +
                             StatusStatement(pageLabel_, kNoPages) + u" return; } ";
  // CurrentPage counts from 1 and plist from 0, hence the -1.
  const String show = u"plist[CurrentPage-1].scrollIntoView(); ";
  switch (ButtonAction) {
    case TQRButtonAction::null_:
      return;
    case TQRButtonAction::get:
      if (Trim(RequestURL).empty()) return NoCode(page, GetName(), u" has no RequestURL. No code generated.");
      if (Trim(displayControl_).empty())
        return NoCode(page, GetName(), u" has no DisplayControl. No code generated.");
      // Get and post buttons use the same key, so the variable is declared once in a document
      // however many of them there are.
      if (page.FirstInDocument(u"CurrentRequestURL")) page.AddScript(u"var CurrentRequestURL='';");
      // The page state is reset before the request goes out. Target_num_pages = 0 makes the page
      // buttons gather their list again, because the pages they knew belong to the content being
      // replaced. The request is asynchronous, so the AfterClick text runs before the answer
      // arrives.
      page.AddScript(head + u"Target_Control=" + Q(displayControl_) +
                     u"; CurrentPage = 1; Target_num_pages = 0; CurrentZoom = 1.0; CurrentRequestURL=" +
                     Q(RequestURL) + u"; " + StatusStatement(pageLabel_, kPageWord + u"1") + u" ReportCont=" +
                     Q(displayControl_) + u"; initHTTPRequest(); xmlhttp.open('GET', " + Q(RequestURL) +
                     u", true); xmlhttp.setRequestHeader('Content-Type', 'utf8'); xmlhttp.send(); " + after +
                     u"}");
      return;
    case TQRButtonAction::post: {
      if (Trim(RequestURL).empty()) return NoCode(page, GetName(), u" has no RequestURL. No code generated.");
      const std::vector<String> inputs = SplitStringToList(webInputName_);
      if (inputs.empty()) return NoCode(page, GetName(), u" has no inputs. No code generated.");
      if (page.FirstInDocument(u"CurrentRequestURL")) page.AddScript(u"var CurrentRequestURL='';");
      // The callback looks up the target through the global ReportCont when the answer comes, so
      // it fills whichever control was set last. A missing element is skipped.
      page.AddScript(u"function " + id +
                     (u"PostCallback(){ if(xmlhttp.readyState==4 && xmlhttp.status==200){ var e=document."
                      u"getElementById(ReportCont); if(e) e.innerHTML=xmlhttp.responseText; } }"));
      String body = head + u"var sendstr=''; ";
      // Each input adds a name=value& pair, both parts encoded so that an ampersand or equals sign
      // in typed text can't split the pair. Inputs a and b holding 1 and 2 give 'a=1&b=2&'; the
      // slice that follows drops the last ampersand.
      for (size_t k = 0; k < inputs.size(); ++k) {
        const String v = u"v" + IntToStr(static_cast<Integer>(k));
        body += u"var " + v + u"=getInputValue(" + Q(inputs[k]) + u"); " + v + u"=encodeURIComponent(" + v +
                u"); sendstr+=encodeURIComponent(" + Q(inputs[k]) + u")+'='+" + v + u"+'&'; ";
      }
      // ReportCont has to be set before makePost, since the callback reads it. DisplayControl
      // isn't required for this action, which is why both the scroll reset here and the callback
      // test for the element.
      body += u"sendstr=sendstr.slice(0,-1); ReportCont=" + Q(displayControl_) + u"; Target_Control=" +
              Q(displayControl_) + u"; var dc=document.getElementById(ReportCont); if(dc) dc.scrollTop=0; " +
              StatusStatement(pageLabel_, kPageWord + u"1") +
              u" CurrentPage = 1; Target_num_pages = 0; CurrentRequestURL=''; makePost(" + Q(RequestURL) +
              u", sendstr, " + id + u"PostCallback, " + Q(statusLabel_) + u"); " + after + u"}";
      page.AddScript(body);
      return;
    }
    case TQRButtonAction::first:
      page.AddScript(head + pagesLoaded + u"CurrentPage=1; " + show +
                     StatusStatement(pageLabel_, kPageWord + u"1") + after + u"}");
      return;
    // The label text is joined in the browser because the number of pages is known only there;
    // with 7 pages it reads 'Page 7 (last)'.
    case TQRButtonAction::last:
      page.AddScript(head + pagesLoaded + u"CurrentPage=Target_num_pages; " + show +
                     (Trim(pageLabel_).empty() ? String()
                                               : u"setStatus(" + Q(pageLabel_) + u", " + Q(kPageWord) +
                                                     u"+CurrentPage+' (last)');") +
                     after + u"}");
      return;
    case TQRButtonAction::prev:
    case TQRButtonAction::next: {
      // Going back stops at page 1 and refreshes the view there. Going forward from the last page
      // returns before anything changes, label included.
      const String step = ButtonAction == TQRButtonAction::prev
                              ? u"CurrentPage=Math.max(1, CurrentPage-1); "
                              : u"if(CurrentPage+1>Target_num_pages) return; CurrentPage++; ";
      page.AddScript(head + pagesLoaded + step + show +
                     (Trim(pageLabel_).empty()
                          ? String()
                          : u"setStatus(" + Q(pageLabel_) + u", " + Q(kPageWord) + u"+CurrentPage);") +
                     after + u"}");
      return;
    }
    case TQRButtonAction::zoom: {
      const std::vector<String> inputs = SplitStringToList(webInputName_);
      if (inputs.empty() || Trim(displayControl_).empty())
        return NoCodeRu(page, GetName(), u"не заданы поле масштаба или элемент для показа.");
      // Only the first name in the list serves as the zoom field; further ones are ignored.
      const String in = Q(inputs[0]);
      // The field holds an absolute percentage, but the elements already carry the previous zoom,
      // so the step is the new scale divided by CurrentZoom. At zoom 1.5 an entry of 75 gives
      // 0.75/1.5 = 0.5. The scaling helpers receive the field rather than a number, so the field
      // holds 50 while the elements are scaled and is put back to 75 afterwards. CurrentZoom must
      // be updated last, or the next step would start from the wrong base. Only direct children of
      // the display control are touched.
      page.AddScript(head + u"var oldcscale=getInputValue(" + in +
                     u")/100.0; var cscale=oldcscale/CurrentZoom; " + u"setInputValue(" + in +
                     u", Math.round(cscale*100)); var d=" + ById(displayControl_) +
                     (u"; if(!d) return; for(var i=0;i<d.children.length;i++){ var e=d.children[i]; "
                      u"if(e.tagName!='DIV' && e.tagName!='A' && e.tagName!='P') continue; "
                      u"e.style.left=scaleV(numericStyleVal(e.style.left), ") +
                     in + u"); e.style.top=scaleV(numericStyleVal(e.style.top), " + in +
                     u"); e.style.height=scaleV(numericStyleVal(e.style.height), " + in +
                     u"); e.style.width=scaleV(numericStyleVal(e.style.width), " + in +
                     u"); e.style.fontSize=scaleF(numericStyleVal(e.style.fontSize), " + in +
                     u"); } CurrentZoom=oldcscale; setInputValue(" + in + u", Math.round(oldcscale*100)); " +
                     after + u"}");
      return;
    }
    case TQRButtonAction::inWindow:
      // The control's id is the window's name, so a second click loads into the window already
      // open instead of opening another.
      page.AddScript(head + u"window.open(" + Q(RequestURL) + u", " + Q(id) + u", " +
                     Q(u"left=" + IntToStr(ReportWindowLeft) + u",scrollbars=yes, top=" +
                       IntToStr(ReportWindowTop) + u", width=" + IntToStr(ReportWindowWidth) + u", height=" +
                       IntToStr(ReportWindowHeight)) +
                     u"); " + after + u"}");
      return;
    case TQRButtonAction::scripted:
      // The lines go out as they were typed and must declare the Click themselves, otherwise the
      // empty default stays. AfterClick is not added for this action.
      for (Integer i = 0; i < GetClickScript()->GetCount(); ++i) page.AddScript(GetClickScript()->Strings(i));
      return;
    case TQRButtonAction::testEcho:
      // The name is added as a text node, so it can't act as markup, and each click adds a new
      // line. With no display control found the click does nothing visible.
      page.AddScript(head + u"var d=" + ById(displayControl_) +
                     u"; if(d){ d.appendChild(document.createTextNode(" + Q(GetName() + u" was clicked") +
                     u")); d.appendChild(document.createElement('br')); } " + after + u"}");
      return;
  }
}

// A sub menu starts hidden whatever its own setting; the Click of the menu that lists it as an
// option makes it visible.
String TQRWebMenu::Visibility() const {
  return MenuMode == TQRWebMenuMode::subMenu ? u"hidden" : TQRWebLabel::Visibility();
}

// Writes Click, which places and shows the options, Close, which hides them with the sub menus
// below, and CloseParent, which climbs to the main menu. Options are found by name, and the
// scripts skip those that are not on the page.
void TQRWebMenu::WriteAfter(TQRGHTMLDocumentFilter& page, double, double) {
  Prepare();
  const String id = Id();
  // Only the main menu listens on the document, because its Close reaches down through the sub
  // menus. The menu itself, its sub menus and its options stop the event, so moving over them
  // keeps the menu open.
  if (MenuMode == TQRWebMenuMode::mainMenu)
    page.AddLoad(u"document.addEventListener('mousemove', " + id + u"Close);");
  page.AddLoad(ById(id) + u".addEventListener('mousemove', " + id + u"mousemove);");
  page.AddScript(u"function " + id + u"mousemove(e){ e=e || window.event; e.stopPropagation();}");
  const std::vector<String> options = SplitStringToList(menuOptions_);
  const std::vector<String> subs = SplitStringToList(subMenus_);
  // An option that is also listed among the sub menus is a menu in its own right; only for those
  // may the scripts call a Close function of that name.
  auto isSub = [&](const String& n) { return std::find(subs.begin(), subs.end(), n) != subs.end(); };
  const String bpw = IntToStr(BorderPixelWidth);
  AddLines(page, {u"var " + id + u"Closed = true;", u"var " + id + u"Expanded = 0;",
                  u"var " + id + u"Subs = [];", u"var " + id + u"Submnus = [];"});
  // A click on an open menu closes it and stops. Otherwise ch runs down as the top of the next
  // option: a main menu starts one pixel below itself, a sub menu level with its own top. With a
  // main menu at top 10, height 20 and border width 2, the first option goes to 31 and, if 20
  // high, the next to 53.
  String clickFn = u"function " + id + u"Click(){ if(!" + id + u"Closed){ " + id +
                   u"Close(); return 0; } var m=" + ById(id) +
                   u"; var mt=m.offsetTop, mh=m.offsetHeight, ml=m.offsetLeft, mw=m.offsetWidth; var ch=" +
                   (MenuMode == TQRWebMenuMode::mainMenu ? u"mt+mh+1" : u"mt") + u"; " + id + u"Subs=[]; " +
                   id + u"Submnus=[]; ";
  if (MenuMode == TQRWebMenuMode::subMenu) {
    if (auto* parent = dynamic_cast<TQRWebMenu*>(FindOnFirstBand(parentMenu_))) {
      // The parent's list is read only after its Prepare, just as this menu prepares itself before
      // reading its own lists.
      parent->Prepare();
      for (const String& sibling : SplitStringToList(parent->GetSubMenus()))
        if (!SameText(sibling, GetName())) clickFn += JsIdent(sibling) + u"Close(); ";
    }
  }
  String close = u"function " + id + u"Close(){ ";
  for (const String& o : options) {
    const String oid = JsIdent(o);
    // The left edge depends on the kind of menu: options hang under a main menu at its own left,
    // but stand to the right of a sub menu, past its width and the border.
    clickFn += u"var o" + oid + u"=" + ById(oid) + u"; if(o" + oid + u"){ o" + oid +
               u".style.top=ch+'px'; ch+=o" + oid + u".offsetHeight+" + bpw + u"; o" + oid +
               u".style.left=(" + (MenuMode == TQRWebMenuMode::mainMenu ? u"ml" : u"ml+mw+" + bpw) +
               u")+'px'; o" + oid + u".style.visibility='visible'; " + id + u"Subs.push(" +
               (MenuMode == TQRWebMenuMode::mainMenu ? u"o" + oid : Q(oid)) + u"); } ";
    if (isSub(o)) clickFn += id + u"Submnus.push(" + Q(oid) + u"); ";
    close +=
        u"var c" + oid + u"=" + ById(oid) + u"; if(c" + oid + u") c" + oid + u".style.visibility='hidden'; ";
    // Hiding a sub menu's header is not enough, as its options are separate elements; its own
    // Close hides them and goes on to the next level down.
    if (isSub(o)) close += oid + u"Close(); ";
  }
  page.AddScript(clickFn + id + u"Closed = false; }");
  page.AddScript(close + id + u"Closed = true; }");
  // Each sub menu passes the call to its parent until a menu without one is reached. That menu's
  // Close then works back down, so choosing an option anywhere collapses the whole tree.
  page.AddScript(u"function " + id + u"CloseParent(){ " +
                 (MenuMode == TQRWebMenuMode::subMenu && !Trim(parentMenu_).empty()
                      ? JsIdent(parentMenu_) + u"CloseParent();"
                      : id + u"Close();") +
                 u" }");
  WriteColoursAndHover(page, false);
}

// An option is a button that also keeps the mouse move from reaching the document, where the main
// menu would close before the click.
void TQRWebMenuOption::WriteAfter(TQRGHTMLDocumentFilter& page, double x, double y) {
  const String id = Id();
  page.AddLoad(ById(id) + u".addEventListener('mousemove', " + id + u"mousemove);");
  page.AddScript(u"function " + id + u"mousemove(e){ e=e || window.event; e.stopPropagation();}");
  TQRWebButton::WriteAfter(page, x, y);
}

// This runs at the end of the button's action. An option without a parent menu adds nothing.
String TQRWebMenuOption::AfterClick() const {
  return Trim(parentMenu_).empty() ? String() : JsIdent(parentMenu_) + u"CloseParent();";
}

// ---- frames, inputs, check boxes, canvases ----

void TQRReportFrame::WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) {
  const String id = Id();
  if (RoundedCorners) {
    // The raised radius is stored in the control, not just used here: a setting of 3 becomes 5 and
    // stays so after the page is written.
    CornerRadius = std::max<Integer>(CornerRadius, 5);
    const String r = IntToStr(CornerRadius);
    page.AddStyle(u"#" + id + u"{-webkit-border-radius: " + r + u"px; -moz-border-radius: " + r +
                  u"px;border-radius: " + r +
                  (UseShadow
                       ? (u"px;-webkit-box-shadow: 2px 2px 4px #888;-moz-box-shadow: 2px 2px 4px #888;\tbox-"
                          u"shadow: 2px 2px 4px #888;}")
                       : u"px;}"));
  }
  // A sub form needs a document of its own, so it gets an IFRAME and is loaded through src; other
  // frames are DIVs whose content is fetched by script.
  const String tag = FrameMode == TQRFrameMode::subForm ? u"IFRAME" : u"DIV";
  const String width =
      BorderPixelWidth > 0 ? IntToStr(BorderPixelWidth) + u"px" : WebBorderWidthWord(BorderWidth);
  page.AddMarkup(u"<" + tag + u" ID=\"" + id + u"\" data-cont=\"" + ClassName() +
                 u"\" class=\"qrcontrol\" style=\"" + FontCss(GetFont()) + u"visibility:" +
                 (GetVisible() ? u"visible" : u"hidden") + u";border-style:" +
                 WebBorderStyleWord(BorderStyle) + u";border-color:" + WebHex(BorderColor) +
                 u";overflow:auto;cursor:" + WebCursorWord(WebCursor) + u";position:absolute;left:" +
                 WebPx(x) + u"px;top:" + WebPx(y) + u"px;width:" + WebPx(PixelWidth()) + u"px;height:" +
                 WebPx(PixelHeight()) + u"px;border-width:" + width + u";\"> </" + tag + u">");
  // Without AutoLoad the frame stays empty until something else on the page, such as a button
  // whose display control it is, fills it.
  if (!AutoLoad) return;
  if (Trim(RequestURL).empty())
    return NoCode(page, GetName(), u" is AutoLoad but has no RequestURL. No code generated.");
  if (FrameMode == TQRFrameMode::subForm) {
    page.AddLoad(ById(id) + u".src=" + Q(RequestURL) + u";");
    return;
  }
  // The request object is local to the function, unlike the shared xmlhttp of the buttons, so
  // several frames can load at the same time without disturbing each other. CurrentPage goes back
  // to 1 only when the content has arrived.
  page.AddScript(u"function " + id +
                 (u"LoadContent(){ var r=window.XMLHttpRequest ? new XMLHttpRequest() : new "
                  u"ActiveXObject('Microsoft.XMLHTTP'); r.onreadystatechange=function(){ "
                  u"if(r.readyState==4 && r.status==200){ ") +
                 ById(id) + u".innerHTML=r.responseText; CurrentPage = 1; } }; r.open('GET', " +
                 Q(RequestURL) + u", true); r.setRequestHeader('Content-Type', 'utf8'); r.send(); }");
  page.AddLoad(id + u"LoadContent();");
}

// Turns on all four frame sides for a new input. WriteWeb does not look at them, so they don't
// affect the page's markup.
TQRWebInput::TQRWebInput(TComponent* owner) : TQRWebPrintable(owner) {
  GetFrame()->SetDrawTop(true);
  GetFrame()->SetDrawBottom(true);
  GetFrame()->SetDrawLeft(true);
  GetFrame()->SetDrawRight(true);
}

// The initial value sits inside a quoted attribute and is escaped for it. Scripts find the field
// by its id when a button or finder names it as an input.
void TQRWebInput::WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) {
  page.AddMarkup(u"<INPUT ID=\"" + Id() + u"\" class=\"qrcontrol\" value=\"" + HtmlText(InitialValue) +
                 u"\" data-cont=\"" + ClassName() + u"\" style=\"cursor:" + WebCursorWord(WebCursor) +
                 u";position:absolute;left:" + WebPx(x) + u"px;top:" + WebPx(y) + u"px;width:" +
                 WebPx(PixelWidth()) + u"px;height:" + WebPx(PixelHeight()) + u"px\"/>");
}

// The text and image styles are DIVs that keep their state in the data-checked attribute and flip
// it in a Click of their own. The HTML style is a real check box whose state the browser keeps. A
// script reading the state has to know which it is, as TQRWebFinder does for its whole-word check.
void TQRWebCheckBox::WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) {
  const String id = Id();
  const double w = PixelWidth(), h = PixelHeight();
  const String boxStyle = u"background-color:" + WebHex(GetBrush()->GetColor()) + u";" +
                          BorderOf(BorderStyle, BorderColor, BorderPixelWidth, BorderWidth);
  const String font = FontCss(GetFont());
  const String state = GetChecked() ? u"checked" : u"unchecked";
  // The fragment deliberately ends in the word width and a colon; each style adds its own number
  // after it.
  const String place = u"cursor:" + WebCursorWord(WebCursor) + u";position:absolute;left:" +
                       WebPx(x + LeftMargin) + u"px;top:" + WebPx(y + TopMargin) + u"px; width:";
  switch (CheckBoxStyle) {
    case TQRCheckBoxStyle::cbText:
      page.AddMarkup(u"<DIV ID=\"" + id + u"\" onclick=\"" + id +
                     u"Click()\" class=\"qrcontrol\" data-checked=\"" + state + u"\" style=\"" + place +
                     WebPx(w) + u"px;height:" + WebPx(h) + u"px;" + font + boxStyle + u"\">" +
                     HtmlText(GetChecked() ? CheckedText : Text) + u"</DIV>");
      // The new state is derived from the attribute before it is overwritten, and the caption is
      // set as text, so markup characters in it show as typed.
      page.AddScript(u"function " + id + u"Click(){ var e=" + ById(id) +
                     (u"; var on=e.getAttribute('data-checked')!='checked'; e.setAttribute('data-checked', "
                      u"on?'checked':'unchecked'); e.textContent=on?") +
                     Q(CheckedText) + u":" + Q(Text) + u"; }");
      return;
    case TQRCheckBoxStyle::cbImage:
      // The box style has to follow the picture: the background shorthand resets the colour, so a
      // background-color written before it would be lost.
      page.AddMarkup(
          u"<DIV ID=\"" + id + u"\" onclick=\"" + id + u"Click()\" class=\"qrcontrol\" data-checked=\"" +
          state + u"\" style=\"" + place + WebPx(w) + u"px;height:" + WebPx(h) + u"px;background:url(" +
          HtmlText(GetChecked() ? URLCheckedImage : URLUnCheckedImage) + u");" + boxStyle + u"\"></DIV>");
      page.AddScript(u"function " + id + u"Click(){ var e=" + ById(id) +
                     (u"; var on=e.getAttribute('data-checked')!='checked'; e.setAttribute('data-checked', "
                      u"on?'checked':'unchecked'); e.style.background='url('+(on?") +
                     Q(URLCheckedImage) + u":" + Q(URLUnCheckedImage) + u")+')'; }");
      return;
    case TQRCheckBoxStyle::cbHtml:
      // The box takes the square at the right end and the caption the rest: with x 10, w 100 and h
      // 20 the box stands at 90 and the caption is 80 wide. The control's id belongs to the box,
      // where the state is; the caption's id gets the suffix Text.
      page.AddMarkup(u"<INPUT type=\"checkbox\" ID=\"" + id + u"\" data-cont=\"" + ClassName() +
                     u"\" class=\"qrcontrol\"" + (GetChecked() ? u" checked" : u"") +
                     u" style=\"visibility:" + (GetVisible() ? u"visible" : u"hidden") + u";cursor:" +
                     WebCursorWord(WebCursor) + u";position:absolute;left:" + WebPx(x + w - h) + u"px;top:" +
                     WebPx(y) + u"px;\">");
      page.AddMarkup(u"<DIV ID=\"" + id + u"Text\" class=\"qrcontrol\" style=\"" + place + WebPx(w - h) +
                     u"px;height:" + WebPx(h) + u"px;" + font + boxStyle + u"\">" + HtmlText(Text) +
                     u"</DIV>");
      return;
  }
}

void TQRWebCheckBox::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->Assign(GetBrush());
  canvas->GetPen()->Assign(GetPen());
  canvas->Rectangle(0, 0, GetWidth(), GetHeight());
  canvas->SetFont(GetFont());
  // The line marks off the square at the right where the web page puts its check box; at 100 by 20
  // it is drawn at 80.
  if (CheckBoxStyle == TQRCheckBoxStyle::cbHtml) {
    canvas->MoveTo(GetWidth() - GetHeight(), 0);
    canvas->LineTo(GetWidth() - GetHeight(), GetHeight());
  }
  // The image style has only addresses and no picture to draw here, so the control's name stands
  // in for it.
  canvas->TextOut(4, 2, CheckBoxStyle == TQRCheckBoxStyle::cbImage ? GetName() : Text);
}

TQRWebCanvas::TQRWebCanvas(TComponent* owner)
    : TQRWebPrintable(owner), renderCode_(std::make_unique<TStringList>()) {}
TQRWebCanvas::~TQRWebCanvas() = default;

void TQRWebCanvas::WriteWeb(TQRGHTMLDocumentFilter& page, double x, double y) {
  const String id = Id();
  // The size goes into the canvas attributes because these set the drawing area; a size given only
  // in the style would stretch the drawing.
  page.AddMarkup(u"<canvas ID=\"" + id + u"\" width=\"" + WebPx(PixelWidth()) + u"\" height=\"" +
                 WebPx(PixelHeight()) + u"\" onclick=\"" + id + u"Click()\" onmouseenter=\"" + id +
                 u"Mouseenter()\" onmouseleave=\"" + id +
                 u"Mouseleave()\" class=\"qrcontrol\" style=\"cursor:" + WebCursorWord(WebCursor) +
                 u";position:absolute;left:" + WebPx(x) + u"px;top:" + WebPx(y) + u"px;" +
                 BorderOf(BorderStyle, BorderColor, BorderPixelWidth, BorderWidth) + u"\"></canvas>");
  if (renderCode_->GetCount() == 0) {
    renderCode_->Add(u"function " + id + u"Draw(){");
    renderCode_->Add(u"  var ctx=document.getElementById('" + id + u"').getContext('2d');");
    renderCode_->Add(u"  ctx.fillStyle='#C00000'; ctx.fillText('This control needs code', 15, 15);");
    renderCode_->Add(u"}");
  }
  for (Integer i = 0; i < renderCode_->GetCount(); ++i) page.AddScript(renderCode_->Strings(i));
  // The events call these whether or not the designer's code has them.
  for (const char16_t* e : {u"Click", u"Mouseenter", u"Mouseleave", u"Draw"})
    page.AddScript(u"window." + id + e + u" = window." + id + e + u" || function(){};");
  // The drawing waits for the load step because it looks up the canvas element by id.
  page.AddLoad(id + u"Draw();");
}

// ---- controls without an element ----

void TQRWebPageSelect::WriteWeb(TQRGHTMLDocumentFilter& page, double, double) {
  // This control has no element of its own. Its work is to supply the Click of the button it
  // names, so without that name there is nothing to write.
  if (Trim(pageButton_).empty()) return NoCodeRu(page, GetName(), u"не задана кнопка перехода.");
  const String label = pageLabel_;
  // The typed number is forced into the range before use and written back to the field, so the
  // viewer sees what was taken: with 8 pages, 12 becomes 8, and 0 or a word becomes 1. The
  // clamping comes after the test for no pages, which guarantees that plist[n-1] has a page to
  // refer to.
  page.AddScript(
      u"function " + JsIdent(pageButton_) + u"Click(){ if(Target_num_pages==0) {getDivContents(); } " +
      u"if(Target_num_pages==0){ " + StatusStatement(label, kNoPages) +
      u" return; } var n=parseInt(getInputValue(" + Q(pageInput_) +
      (u"),10); if(isNaN(n)) n=1; if(n<1) n=1; if(n>Target_num_pages) n=Target_num_pages; "
       u"setInputValue(") +
      Q(pageInput_) + u", n); CurrentPage=n; plist[n-1].scrollIntoView(); " +
      (Trim(label).empty() ? String() : u"setStatus(" + Q(label) + u", " + Q(kPageWord) + u"+n);") + u" }");
}

void TQRWebFinder::WriteWeb(TQRGHTMLDocumentFilter& page, double, double) {
  if (Trim(searchButton_).empty() || Trim(targetFrame_).empty() || Trim(searchInput_).empty())
    return NoCodeRu(page, GetName(), u"не заданы кнопка поиска, поле ввода или область поиска.");
  // The variables and gotoNextHit are written once for the document; a second finder uses the same
  // hit list.
  if (page.FirstInDocument(u"searchHits"))
    for (const char16_t* l : kSearchShared) page.AddScript(l);
  const String label = Q(searchLabel_);
  page.AddScript(u"function resetSearch(){ searchHits=[]; currentHit=0; currSearchText=''; setStatus(" +
                 label + u", ''); }");
  // The search starts with match type 'open', and this piece, placed after it, switches to 'def'
  // when the check box is ticked. CheckBoxStyle must match the linked box, because a real check
  // box has a checked property while the others keep data-checked.
  String word;
  if (!Trim(searchWordCheck_).empty()) {
    const String check = ById(searchWordCheck_);
    word = CheckBoxStyle == TQRCheckBoxStyle::cbHtml
               ? u"if(" + check + u" && " + check + u".checked) h.setMatchType('def'); "
               : u"if(" + check + u" && " + check +
                     u".getAttribute('data-checked')=='checked') h.setMatchType('def'); ";
  }
  // Without a separate Next button the search button does both jobs: a repeated click with the
  // same text moves to the next hit instead of searching again. With one, each click on the search
  // button starts a new search.
  const bool hasNext = !Trim(nextButton_).empty();
  // The hit list and the position are cleared before apply, which receives the list to fill. The
  // first hit is scrolled to at once while currentHit is 0, so the first move onward goes to hit
  // 2.
  page.AddScript(
      u"function " + JsIdent(searchButton_) + u"Click(){ var txt=String(getInputValue(" + Q(searchInput_) +
      u")); if(!txt){ setStatus(" + label + u", " + Q(NoTextErrorMsg) + u"); return; } " +
      (hasNext ? String()
               : u"if(txt==currSearchText && searchHits.length>0){ gotoNextHit(" + label + u"); return; } ") +
      u"var h=new Hilitor(" + Q(targetFrame_) + u", 'EM'); h.setMatchType('open'); " + word +
      u"searchHits=[]; currentHit=0; currSearchText=txt; h.apply(txt, false, searchHits); setStatus(" +
      label + u", ' found '+searchHits.length); if(searchHits.length>0) searchHits[0].scrollIntoView(); }");
  if (!hasNext) return;
  const String nextId = JsIdent(nextButton_);
  page.AddScript(u"function " + nextId + u"MouseEnter(){ setStatus(" + label +
                 u", 'Move to search text'); }");
  page.AddScript(u"function " + nextId + u"MouseLeave(){ setStatus(" + label + u", ''); }");
  page.AddScript(u"function " + nextId + u"Click(){gotoNextHit(" + label + u");}");
}

void TQRWebIndex::WriteWeb(TQRGHTMLDocumentFilter& page, double, double) {
  if (Trim(indexFrame_).empty() || Trim(contentFrame_).empty() || Trim(IndexControl).empty())
    return NoCode(page, GetName(), u" is missing frame or button mames. No code generated.");
  // The button is optional. Without it no call to makeIndex is written here, but the click handler
  // of the index frame still is.
  if (!Trim(indexButton_).empty())
    page.AddScript(u"function " + JsIdent(indexButton_) + u"Click(){makeIndex(" + Q(contentFrame_) + u", " +
                   Q(indexFrame_) + u", " + Q(IndexControl) + u", false);}");
  const String f = JsIdent(indexFrame_);
  const String listen = ById(indexFrame_) + u".addEventListener('click', " + f + u"Click);";
  // Several index controls may share one index frame. The load line doubles as the mark that the
  // frame's handler exists, so a second listener isn't attached and the function isn't written
  // twice.
  if (page.HasLoad(listen)) return;
  page.AddLoad(listen);
  // The click's window position is turned into a position within the scrolled content: a click at
  // 300 in a frame whose top is 100 and which is scrolled by 50 gives 250. The leading
  // non-breaking space of the entry is removed so that its text matches indNames. The content then
  // scrolls to 25 pixels above the target, leaving some space over it. The earlier selection loses
  // its colour, unless the same entry was clicked again.
  page.AddScript(
      u"function " + f + u"Click(e){ var fr=" + ById(indexFrame_) +
      (u"; var y=e.clientY-fr.getBoundingClientRect().top+fr.scrollTop; var hit=getHits(fr, y); if(!hit) "
       u"return; var name=getContText(hit).replace(/^\\u00A0/, ''); var k=indNames.indexOf(name); if(k>=0){ "
       u"var c=") +
      ById(contentFrame_) +
      (u"; if(c) c.scrollTop=indYs[k]-25; } hit.style.backgroundColor='#F0C0C0'; if(selIndexobj && "
       u"selIndexobj!==hit) selIndexobj.style.backgroundColor='transparent'; selIndexobj=hit; }"));
  page.AddScript(u"   ");
}

void TQRWebPageExtractor::WriteWeb(TQRGHTMLDocumentFilter& page, double, double) {
  if (Trim(contentFrame_).empty() || Trim(displayFrame_).empty() || Trim(pageInput_).empty())
    return NoCode(page, GetName(), u" has frames or input not specified. No code written.");
  // The content frame serves only as the source of pages. It is made invisible rather than removed
  // from the layout, because extractPage needs the positions of its DIVs, which elements without a
  // layout don't have.
  page.AddLoad(ById(contentFrame_) + u".style.visibility='hidden';");
  if (page.FirstInDocument(u"extractPage"))
    for (const char16_t* l : kExtractPage) page.AddScript(l);
  // The shared function is already written at this point, so a script of the designer's can still
  // call extractPage without a button here.
  if (Trim(selectButton_).empty()) return;
  page.AddScript(u"function " + JsIdent(selectButton_) + u"Click(){ extractPage(" + Q(pageLabel_) + u", " +
                 Q(pageInput_) + u", " + Q(contentFrame_) + u", " + Q(displayFrame_) + u"); }");
}

void TQRWebCrossTab::WriteWeb(TQRGHTMLDocumentFilter& page, double, double) {
  if (Trim(contentFrame_).empty() || Trim(displayFrame_).empty())
    return NoCode(page, GetName(), u" has frames and/or input not specified. No code written.");
  if (Trim(RowField).empty() || Trim(ColumnField).empty())
    return NoCode(page, GetName(), u" has unset row and/or column fields . No code written.");
  if (UseDataVarInput && Trim(dataFieldInput_).empty())
    return NoCode(page, GetName(), u" uses data variable input which is not set . No code written.");
  if (!UseDataVarInput && Trim(DataVariable).empty())
    return NoCode(page, GetName(), u" uses data variable which is not set . No code written.");
  // The input is expected to be a control with an ItemClick, such as a drop list. Choosing item 0
  // at load gives it a text from the start; if that text contains 'Select', doXtab shows a prompt
  // instead of a table.
  if (UseDataVarInput) page.AddLoad(JsIdent(dataFieldInput_) + u"ItemClick(0);");
  if (page.FirstInDocument(u"doXtab"))
    for (const char16_t* l : kCrossTab) page.AddScript(l);
  // Each table's own rules, so two cross-tabs keep their own colours.
  const String t = u"#" + JsIdent(DisplayTablename);
  // The same border text serves the table, its cells and its headings, so the lines match where
  // they collapse into one.
  const String border = IntToStr(BorderWidth) + u"px solid " + WebHex(BorderColor);
  page.AddStyle(u" " + t + u" { border: " + border + u"; border-collapse:collapse; font-size:" +
                IntToStr(FontSize) + u"pt;}");
  page.AddStyle(u" " + t + u" td {text-align:right; border: " + border + u"; padding: " + IntToStr(Padding) +
                u"px; color:" + WebHex(CellColor) + u"; background-color:" + WebHex(CellBackground) + u"; }");
  page.AddStyle(u" " + t + u" th { height: " + IntToStr(RowHeight) + u"px; color:" + WebHex(HeadingColor) +
                u"; background-color:" + WebHex(HeadingBackground) + u"; border: " + border + u"; padding: " +
                IntToStr(Padding) + u"px; }");
  // Without a button the styles and the shared functions are still on the page, but nothing here
  // calls doXtab.
  if (Trim(xTabButton_).empty()) return;
  // The field names and the title are globals of the shared code, so each button sets them right
  // before the call; that is what lets several cross-tabs use one doXtab. With a data input its
  // name goes as the last argument and doXtab reads the field name from it. Otherwise the argument
  // is an empty string, which counts as false, and the field set here is kept.
  page.AddScript(u"function " + JsIdent(xTabButton_) + u"Click(){ xtabRowfield=" + Q(RowField) +
                 u"; xtabColfield=" + Q(ColumnField) + u"; " +
                 (UseDataVarInput ? String() : u"xtabDatafield=" + Q(DataVariable) + u"; ") + u"xtabTitle=" +
                 Q(XTabTitle) + u"; doXtab(" + Q(contentFrame_) + u", " + Q(displayFrame_) + u", " +
                 Q(DisplayTablename) + u", " + IntToStr(TableOffsetX) + u", " + IntToStr(TableOffsetY) +
                 u", " + (DoRowTotals ? u"true" : u"false") + u", " + (DoColumnTotals ? u"true" : u"false") +
                 u", " + (UseDataVarInput ? Q(dataFieldInput_) : String(u"''")) + u"); }");
}

// Turns a row of buttons into tabs by wrapping their Click functions: one function puts every tab
// back to normal, and one per tab marks it as selected after running the button's own action.
void TQRWebTabs::WriteWeb(TQRGHTMLDocumentFilter& page, double, double) {
  const std::vector<String> tabs = SplitStringToList(tabButtons_);
  if (tabs.empty()) return;
  // Pictures are used only if the first tab is a button and every tab that is one has both an up
  // and an over image. A single missing picture switches the whole row to colours, so the tabs
  // look alike.
  bool images = false;
  if (dynamic_cast<TQRWebButton*>(FindOnFirstBand(tabs[0]))) {
    images = true;
    for (const String& b : tabs)
      if (auto* button = dynamic_cast<TQRWebButton*>(FindOnFirstBand(b)))
        images = images && !button->URLUpImage.empty() && !button->URLOverImage.empty();
  }
  const String id = Id();
  String reset = u"var tb; function " + id + u"ResetTabs(){ ";
  for (const String& b : tabs) {
    const String bid = JsIdent(b);
    auto* button = dynamic_cast<TQRWebButton*>(FindOnFirstBand(b));
    // A name that doesn't lead to a button on the first band has no font to read, so its text goes
    // back to black.
    const String font = button ? WebHex(button->GetFont()->GetColor()) : String(u"#000000");
    // Besides the colours this gives back the hover functions, which the selected tab had
    // replaced. The BC variable it falls back on is the one written by the button's
    // WriteColoursAndHover.
    reset += u"tb=" + ById(bid) + u"; if(tb){ tb.onmouseenter=" + bid + u"MouseEnter; tb.onmouseleave=" +
             bid + u"MouseLeave; tb.style.background=" +
             (images && button ? Q(u"url( " + button->URLUpImage + u")") : bid + u"BC") +
             u"; tb.style.color=" + Q(font) + u"; } ";
  }
  page.AddScript(reset + u"}");
  // Serves as the hover handler of the selected tab, so moving the mouse over it doesn't wipe its
  // marking. One copy is enough for all tab rows.
  if (page.FirstInDocument(u"DoNil")) page.AddScript(u"function DoNil(){};");
  for (const String& b : tabs) {
    const String bid = JsIdent(b);
    auto* button = dynamic_cast<TQRWebButton*>(FindOnFirstBand(b));
    // Replaces the handler from the button's own markup at load; the button's Click still runs,
    // but from inside TClick.
    page.AddLoad(ById(bid) + u".onclick=" + bid + u"TClick;");
    // The order matters: the reset comes first because it would otherwise undo the marking, and
    // the hover handlers are switched off last so that leaving the tab doesn't bring back its
    // normal colour.
    page.AddScript(u"function " + bid + u"TClick(){ " + id + u"ResetTabs(); " + bid + u"Click(); tb=" +
                   ById(bid) + u"; tb.style.background=" +
                   (images && button ? Q(u"url( " + button->URLOverImage + u")") : Q(selectedColor_)) +
                   u"; tb.style.color=" + Q(selectedFontColor_) +
                   u"; tb.onmouseenter=DoNil; tb.onmouseleave=DoNil; }");
  }
  // Counts from 0; -1 or a number past the last tab selects none. The call goes through TClick, so
  // the first tab's action, a request for instance, also runs when the page loads.
  if (InitialTab >= 0 && InitialTab < static_cast<Integer>(tabs.size()))
    page.AddLoad(JsIdent(tabs[static_cast<size_t>(InitialTab)]) + u"TClick();");
}
