// Loading XML report documents: a sound document, and the quadratic and exponential entity
// documents, which the loader refuses. The peer is libxml2 itself reading the same bytes: plainly
// (what the loader's guards add to a sound document) and substituting entities as a reader that
// trusts the document would (what refusing saves).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

#include "reportlib/qrx/QRXDocument.h"

namespace {

// Builds three XML documents from one frame and times reading each, through TQRXDocument and
// through libxml2. They differ only in the declarations put into the DOCTYPE and in the items of
// their single page. Each text is built once, on first use, and passed by reference before the
// timed loop starts, so building it is not measured.
std::string Document(const std::string& doctype, const std::string& text) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE QXDocument [" + doctype +
         "]>\n<QXDocument><Header Pagewidth=\"210\" Pageheight=\"297\"/><Page>" + text +
         "</Page></QXDocument>\n";
}

// The text goes in unescaped, which keeps entity references working as markup.
std::string Item(const std::string& text) {
  return "<Item Type=\"Text\" LY=\"0\" Font=\"Arial\" FW=\"normal\" Dec=\"none\">" + text + "</Item>";
}

const std::string& Sound() {
  static const std::string doc = [] {
    std::string items;
    // The prolog names no encoding, so XML takes these bytes as UTF-8.
    for (int i = 0; i < 2000; ++i) items += Item("Позиция " + std::to_string(i) + " заготовка стальная");
    // The declared default gives the peer's XML_PARSE_DTDATTR work to do: an X attribute on each
    // of the 2000 items.
    return Document("<!ATTLIST Item X CDATA \"0\">", items);
  }();
  return doc;
}

// 52 KB that a substituting reader expands to 20,000,000 characters.
const std::string& Quadratic() {
  static const std::string doc = [] {
    std::string refs;
    for (int i = 0; i < 4000; ++i) refs += "&x;";
    // One level of entities: doubling both the count of references and the entity's length doubles
    // the document but quadruples the expanded text.
    return Document("<!ENTITY x \"" + std::string(5000, 'a') + "\">", Item(refs));
  }();
  return doc;
}

const std::string& Exponential() {
  static const std::string doc = [] {
    std::string laughs = "<!ENTITY x0 \"lol\">";
    // Each level is ten of the one below: x1 stands for 30 characters, x2 for 300, x9 for
    // 3,000,000,000, from a document under 1 KB.
    for (int i = 1; i <= 9; ++i) {
      laughs += "<!ENTITY x" + std::to_string(i) + " \"";
      for (int k = 0; k < 10; ++k) laughs += "&x" + std::to_string(i - 1) + ";";
      laughs += "\">";
    }
    return Document(laughs, Item("&x9;"));
  }();
  return doc;
}

void Ours(benchmark::State& state, const std::string& bytes, bool loads) {
  for (auto _ : state) {
    TQRXDocument doc;
    // Checks the outcome as well, so a refusal is not timed as a load, nor a load as a refusal.
    if (doc.LoadFromBytes(bytes) != loads) state.SkipWithError("unexpected load result");
  }
  // Counts the bytes of the document as given, not the expanded text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Peer(benchmark::State& state, const std::string& bytes, int options) {
  for (auto _ : state) {
    // The file name only labels the document. Errors and warnings are silenced so that printing
    // them does not enter the time.
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "peer.qrx", nullptr,
                                  options | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    benchmark::DoNotOptimize(doc);
    // Null when libxml2 rejects the document, which is accepted here as a result.
    if (doc) xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadSoundDocument(benchmark::State& s) { Ours(s, Sound(), true); }
void BM_Peer_Libxml2ReadsSoundDocument(benchmark::State& s) { Peer(s, Sound(), XML_PARSE_DTDATTR); }
void BM_RefuseQuadraticEntities(benchmark::State& s) { Ours(s, Quadratic(), false); }
void BM_Peer_Libxml2SubstitutesQuadraticEntities(benchmark::State& s) {
  // XML_PARSE_HUGE lifts libxml2's own limits, which could otherwise stop the expansion early.
  Peer(s, Quadratic(), XML_PARSE_NOENT | XML_PARSE_HUGE);
}
void BM_RefuseExponentialEntities(benchmark::State& s) { Ours(s, Exponential(), false); }
// Without XML_PARSE_HUGE here, those limits stay in force against three billion characters.
void BM_Peer_Libxml2ReadsExponentialEntities(benchmark::State& s) { Peer(s, Exponential(), XML_PARSE_NOENT); }

// Each load is registered just before its peer, so by default the two run and print together.
BENCHMARK(BM_LoadSoundDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Libxml2ReadsSoundDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseQuadraticEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Libxml2SubstitutesQuadraticEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseExponentialEntities)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Libxml2ReadsExponentialEntities)->Unit(benchmark::kMillisecond);

}  // namespace
