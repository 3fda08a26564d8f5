// Script mode of the HTML document: the head's style and script blocks with the functions the web
// controls' scripts call, and the escaping every typed text passes before it reaches markup or a
// script.
#include <cstdio>

#include "platform/rtl/Strings.h"
#include "reportlib/output/filters/QRHTMLFilter.h"

// The result carries its own apostrophes, so a caller joins it into script text without adding
// quotes; empty text gives ''. Each input character is handled once, so the backslashes that the
// escapes add are not escaped again. For example, it's <b> becomes 'it\x27s \x3Cb\x3E'.
String JsString(const String& text) {
  String s = u"'";
  for (Char c : text) {
    switch (c) {
      case u'\\':
        s += u"\\\\";
        break;
      // A raw line break inside a quoted script literal is a syntax error that would stop the
      // whole script block, so line feed and carriage return become escapes.
      case u'\n':
        s += u"\\n";
        break;
      case u'\r':
        s += u"\\r";
        break;
      // Quotes, angle brackets and the ampersand as escapes: the literal then ends neither the
      // script block nor an event attribute that holds it.
      case u'\'':
      case u'"':
      case u'<':
      case u'>':
      case u'&':
      case u'\t': {
        char buf[8];
        // The script form \x takes exactly two hex digits, and every character of this group is
        // below 0x80, so two digits suffice: the apostrophe gives \x27 and the tab \x09. With the
        // closing zero that fills five of the eight bytes.
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
        for (const char* p = buf; *p; ++p) s += static_cast<Char>(*p);
        break;
      }
      // Older script engines treat U+2028 and U+2029 as line ends even inside a literal, so they
      // need escapes just as \n does.
      case u'\u2028':
        s += u"\\u2028";
        break;
      case u'\u2029':
        s += u"\\u2029";
        break;
      default:
        s += c;
    }
  }
  return s + u"'";
}

// Other characters are dropped, not replaced: "Band 1" gives Band1, and Cyrillic letters vanish.
// Different names can therefore give the same result, a name without permitted characters gives an
// empty string, and a leading digit stays.
String JsIdent(const String& name) {
  String s;
  for (Char c : name)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_') s += c;
  return s;
}

namespace {

// The text search's own highlighter: wraps each hit of a frame's text in an element of the given tag
// and hands the elements back, so the search can step through them.
const char16_t* const kHilitor[] = {
    u"function Hilitor(id, tag){",
    u"  var root=document.getElementById(id)||document.body; var hitTag=tag||'EM'; var mode='open';",
    u"  this.setMatchType=function(t){mode=t;};",
    u"  this.remove=function(){",
    u"    var marks=root.querySelectorAll(hitTag+'.qrhit');",
    u"    for(var i=0;i<marks.length;i++){var m=marks[i]; var p=m.parentNode;",
    u"      p.replaceChild(document.createTextNode(m.textContent),m); p.normalize();}",
    u"  };",
    u"  this.apply=function(text, matchCase, hits){",
    u"    this.remove(); if(!text) return 0;",
    u"    var needle=matchCase?text:text.toLowerCase();",
    u"    var isWord=function(ch){return /[0-9A-Za-z\\u0400-\\u04FF_]/.test(ch);};",
    u"    var walker=document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);",
    u"    var nodes=[]; while(walker.nextNode()) nodes.push(walker.currentNode);",
    u"    for(var n=0;n<nodes.length;n++){",
    u"      var node=nodes[n]; var hay=matchCase?node.nodeValue:node.nodeValue.toLowerCase();",
    u"      var at=hay.indexOf(needle);",
    u"      while(at>=0){",
    u"        var before=at>0?hay.charAt(at-1):''; var after=hay.charAt(at+needle.length);",
    u"        if(mode=='def' && ((before && isWord(before)) || (after && isWord(after)))){",
    u"          at=hay.indexOf(needle, at+1); continue;}",
    u"        var hitNode=node.splitText(at); node=hitNode.splitText(needle.length);",
    u"        var mark=document.createElement(hitTag); mark.className='qrhit';",
    u"        mark.style.backgroundColor='#FFFF66';",
    u"        hitNode.parentNode.replaceChild(mark, hitNode); mark.appendChild(hitNode); hits.push(mark);",
    u"        hay=matchCase?node.nodeValue:node.nodeValue.toLowerCase(); at=hay.indexOf(needle);",
    u"      }",
    u"    }",
    u"    return hits.length;",
    u"  };",
    u"}",
};

// Goes into every head, since the optional blocks and setStatus build on it. Target_Control must
// hold an element id before getDivContents runs; if no such element exists, the page list is empty
// and the count 0. showHint allows 8 pixels per character below 30 characters, else 240, and 22
// pixels of height per started 30: 45 characters give 240 by 44. The box goes left of the control
// unless that leaves under 10 pixels: with width 240, a control at 300 puts it at 56, while one at
// 200 sends it to the right.
const char16_t* const kFixed[] = {
    u"var Target_num_pages = 0;",
    u"var Target_Control = '';",
    u"var CurrentPage = 1;",
    u"var CurrentZoom = 1.0;",
    u"var plist = [];",
    u"function getDivContents(){",
    u"  var t=document.getElementById(Target_Control);",
    u"  plist = t ? t.getElementsByClassName('pagemarker') : [];",
    u"  Target_num_pages = plist.length;",
    u"}",
    u"function setInputValue(cname, cvalue){var e=document.getElementById(cname); if(e) e.value=cvalue;}",
    u"var indexPending=true;",
    u"var searchPending=false;",
    u"function getInputValue(cname){",
    u"  var e=document.getElementById(cname); if(!e) return 0;",
    u"  if(e.value!==undefined) return e.value;",
    u"  return getContText(e);",
    u"}",
    (u"function getContText(contt){ return contt.innerText!==undefined ? contt.innerText : "
     u"contt.textContent; "
     u"}"),
    u"function setText(cname, ctext){",
    u"  var e=document.getElementById(cname); if(!e) return;",
    u"  if(e.innerText!==undefined) e.innerText=ctext; else e.textContent=ctext;",
    u"}",
    u"function getText(cname){ var e=document.getElementById(cname); return e ? getContText(e) : ''; }",
    u"function showMessage(msgtext){",
    u"  var w=window.open('', 'MsgWindow', 'left=300,top=200, width=500, height=250');",
    u"  if(w) w.document.body.textContent=msgtext;",
    u"}",
    u"function showHint(atControl, htext){",
    // The page's own box, not one inside content a frame has loaded.
    u"  var h=document.querySelector('body > #hintbox'); var c=document.getElementById(atControl);",
    u"  if(!h || !c) return;",
    u"  var w=240; if(htext.length<30) w=8*htext.length;",
    u"  var hh=(Math.floor(htext.length/30)+1)*22;",
    u"  h.style.width=w+'px'; h.style.height=hh+'px';",
    u"  var l=c.offsetLeft;",
    u"  if(l-w<10) h.style.left=(l+c.offsetWidth+4)+'px'; else h.style.left=(l-w-4)+'px';",
    u"  h.style.top=(c.offsetTop-Math.round(hh/2))+'px';",
    u"  h.style.visibility='visible';",
    u"  h.textContent=htext;",
    u"}",
    u"function hideHint(){",
    u"  var h=document.querySelector('body > #hintbox'); if(h) h.style.visibility='hidden';",
    u"}",
};

// The request and the id of the element to fill are globals that the reply handler reads later, so
// SetRequestContent sets ReportCont before sending. Only a completed reply with status 200
// replaces the element's content; after any other outcome the old content stays. The reply text
// also remains in qresponseText.
const char16_t* const kGet[] = {
    u"var xmlhttp;",
    u"var ReportCont;",
    u"var qresponseText;",
    u"function initHTTPRequest(){",
    u"  xmlhttp = window.XMLHttpRequest ? new XMLHttpRequest() : new ActiveXObject('Microsoft.XMLHTTP');",
    u"  xmlhttp.onreadystatechange=function(){",
    u"    if(xmlhttp.readyState==4 && xmlhttp.status==200){",
    u"      qresponseText=xmlhttp.responseText;",
    u"      var e=document.getElementById(ReportCont); if(e) e.innerHTML=xmlhttp.responseText;",
    u"    }",
    u"  };",
    u"}",
    u"function SetRequestContent(reqUrl, contID){",
    u"  ReportCont=contID; initHTTPRequest();",
    u"  xmlhttp.open('GET', reqUrl, true); xmlhttp.setRequestHeader('Content-Type', 'utf8'); xmlhttp.send();",
    u"}",
};

// Uses the xmlhttp variable that the GET block declares. The callback runs at every state change
// and has to test readyState itself, and sendstr is sent unchanged, so it must already be
// form-encoded. 'Posted' appears right after sending, before any reply.
const char16_t* const kPost[] = {
    u"function makePost(url, sendstr, callBackfn, statusLabel){",
    u"  xmlhttp = window.XMLHttpRequest ? new XMLHttpRequest() : new ActiveXObject('Microsoft.XMLHTTP');",
    u"  xmlhttp.onreadystatechange=callBackfn;",
    u"  xmlhttp.open('POST', url, true);",
    u"  xmlhttp.setRequestHeader('Content-type', 'application/x-www-form-urlencoded');",
    u"  xmlhttp.send(sendstr);",
    u"  if(statusLabel) setStatus(statusLabel, 'Posted');",
    u"}",
};

// numericStyleVal cuts off a two-letter unit: '120px' gives 120, and 'auto' gives 0. The scale
// functions read a percentage from the named input, so 120 at 150 becomes 180px; a missing input
// counts as 0.
const char16_t* const kScale[] = {
    u"function numericStyleVal(ststr){ var v=parseInt(String(ststr).slice(0,-2),10); return isNaN(v)?0:v; }",
    u"function scaleV(oldv, inputName){ return Math.round(oldv*getInputValue(inputName)/100.0)+'px'; }",
    u"function scaleF(oldv, inputName){ return Math.round(oldv*getInputValue(inputName)/100.0)+'pt'; }",
};

// makeIndex scans all DIVs because many share the id contc, which a lookup by id would not list.
// indNames and indYs stay parallel in document order, while sindNames is sorted separately, so its
// positions do not match indYs. getHits picks the last entry starting at or above yval: with
// entries at 0, 20 and 40, a yval of 25 selects index 1. Below the last entry it returns that one,
// and for an empty index null.
const char16_t* const kIndex[] = {
    u"",
    u"var indNames=[]; var sindNames=[]; var indYs=[]; var indexCount=0;",
    u"var indexElems=[]; var selIndex=-1; var selIndexobj=null;",
    u"function getHits(tnode, yval){",
    u"  var prev=-1;",
    u"  for(var i=0;i<indexElems.length;i++){",
    u"    if(indexElems[i].offsetTop==0 && i>0) continue;",
    u"    if(indexElems[i].offsetTop>yval){ selIndex=prev<0?0:prev; return indexElems[selIndex]; }",
    u"    prev=i;",
    u"  }",
    u"  selIndex=indexElems.length-1; return selIndex>=0 ? indexElems[selIndex] : null;",
    u"}",
    u"function makeIndex(dcont, indcont, contc, scrolltotop){",
    u"  var d=document.getElementById(dcont); var ind=document.getElementById(indcont);",
    u"  if(!d || !ind) return;",
    u"  while(ind.firstChild) ind.removeChild(ind.firstChild);",
    u"  indNames=[]; sindNames=[]; indYs=[];",
    u"  var items=d.getElementsByTagName('DIV');",
    u"  for(var i=0;i<items.length;i++){",
    u"    if(items[i].id!=contc) continue;",
    u"    var t=getContText(items[i]); indNames.push(t); sindNames.push(t); indYs.push(items[i].offsetTop);",
    u"  }",
    u"  indexCount=indNames.length;",
    u"  sindNames.sort(function(a,b){return a.localeCompare(b);});",
    u"  for(var k=0;k<sindNames.length;k++){",
    u"    var e=document.createElement('div'); e.textContent='\\u00A0'+sindNames[k]; ind.appendChild(e);",
    u"  }",
    u"  indexElems=ind.getElementsByTagName('DIV');",
    u"  if(scrolltotop) d.scrollTop=0;",
    u"}",
};

void AddAll(std::vector<String>& out, const char16_t* const* lines, size_t count) {
  for (size_t i = 0; i < count; ++i) out.push_back(lines[i]);
}

// Takes the count from the array's type, so lines can be added to a table without updating a
// number.
template <size_t N>
void AddAll(std::vector<String>& out, const char16_t* const (&lines)[N]) {
  AddAll(out, lines, N);
}

}  // namespace

// needs is a sum of the qrwHead bits: 10, for instance, brings in the GET, POST and index blocks.
// With 0 the result still holds the styles, the fixed and scaling functions and setStatus.
std::vector<String> QRWebHeadLines(unsigned needs) {
  std::vector<String> out;
  out.push_back(u"<style>");
  // showHint positions the box through left and top, which have an effect only because the box is
  // absolutely positioned here.
  out.push_back((
      u"#hintbox{position: absolute;border: 1px solid #666;\t-webkit-border-radius: 5px; -moz-border-radius: "
      u"5px;border-radius: 5px;-webkit-box-shadow: 2px 2px 4px #888;-moz-box-shadow: 2px 2px 4px #888;\tbox-"
      u"shadow: 2px 2px 4px #888;}"));
  out.push_back(u"</style>");
  out.push_back(u"<script type=\"text/javascript\">");
  // The highlighter calls none of the fixed functions. Its apply adds the marks to the caller's
  // hits array and returns that array's length, so counting one search takes an empty array.
  if (needs & qrwHeadSearch) AddAll(out, kHilitor);
  AddAll(out, kFixed);
  // POST pulls in the GET block too, because makePost relies on its xmlhttp variable.
  if (needs & (qrwHeadGet | qrwHeadPost)) AddAll(out, kGet);
  if (needs & qrwHeadPost) AddAll(out, kPost);
  AddAll(out, kScale);
  if (needs & qrwHeadIndex) AddAll(out, kIndex);
  // makePost calls this function although it is written later; function declarations are ready
  // before the code of their script block runs.
  out.push_back(
      u"function setStatus(cname, ctext){ if(document.getElementById(cname)) setText(cname, ctext); }");
  out.push_back(u"</script>");
  return out;
}
