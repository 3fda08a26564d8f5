// Build tool: turns a form's text (the source kept beside its unit) into the binary stream that is
// compiled into the program, so that no start parses the text again. kiv_form_binary INPUT OUTPUT
#include <cstdio>
#include <exception>

#include "platform/classes/Streaming.h"
#include "platform/rtl/Utf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kiv_form_binary INPUT OUTPUT\n");
    return 2;
  }
  try {
    TMemoryStream binary;
    {
      TFileStream text(Utf8ToString(argv[1]), fmOpenRead | fmShareDenyWrite);
      ObjectTextToBinary(&text, &binary);
    }
    TFileStream out(Utf8ToString(argv[2]), fmCreate);
    out.WriteBuffer(binary.GetMemory(), static_cast<Integer>(binary.GetSize()));
  } catch (const std::exception& e) {
    // A half-written output would look up to date to the next build.
    std::remove(argv[2]);
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
