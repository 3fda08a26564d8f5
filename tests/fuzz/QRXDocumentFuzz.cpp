// Fuzz target for the XML report document loader: any bytes either load, with every page's items,
// text index and search readable, or are refused with a reason; nothing may escape, crash or hang,
// and no entity blows the texts up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reportlib/qrx/QRXDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TQRXDocument doc;
  if (!doc.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size))) {
    if (doc.GetLoadError().empty()) std::abort();
    return 0;
  }
  if (!(doc.GetPagewidth() > 0) || !(doc.GetPageheight() > 0)) std::abort();
  // Entities never make the texts much longer than the document: substitution is bounded.
  size_t texts = 0;
  for (Integer p = 0; p < doc.GetPagecount(); ++p)
    for (const auto& item : doc.PageItems(p)) texts += item.text.size();
  if (texts > size + 20000) std::abort();
  doc.MakeTextIndex();
  std::vector<const TQRXPageItem*> hits;
  doc.FindText(u"a", false, hits);
  doc.ReNumberpages(u"#", u"$");
  return 0;
}
