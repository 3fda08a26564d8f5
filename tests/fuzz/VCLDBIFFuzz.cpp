// Fuzz target for the binary grid-data reader: any bytes must give a block or raise Exception with
// the format message, and a block read must hold no more than its bytes could carry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gridlib/exchange/DBGridEhImpExp.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVCLDBIFBlockEh block;
  try {
    block = ReadVCLDBIFBlock(data, size);
  } catch (const Exception& error) {
    if (error.Message().find(u"VCLDBIF") == String::npos) {
      std::fprintf(stderr, "unexpected error: %s\n", error.what());
      std::abort();
    }
    return 0;
  }
  // Each descriptor takes two bytes at least, each value one, the header twelve and the end tag one.
  const size_t least = 13 + block.FieldNames.size() * 2 + block.Values.size();
  if (least > size || block.FieldNames.size() != static_cast<size_t>(block.ColCount)) {
    std::fprintf(stderr, "block larger than its bytes: %zu descriptors, %zu values from %zu bytes\n",
                 block.FieldNames.size(), block.Values.size(), size);
    std::abort();
  }
  for (const TVCLDBIFValueEh& value : block.Values) value.AsVariant();
  return 0;
}
