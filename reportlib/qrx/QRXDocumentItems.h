// What the readers of the XML report document share: numbers written with either decimal mark,
// colours, picture data and device rounding.
#pragma once

#include <string>

#include "platform/classes/Streams.h"
#include "platform/graphics/Graphics.h"

// A number as the writer wrote it: blanks around it, "," or "." as the decimal mark.
bool QRXNumber(const std::string& text, double& value);
bool QRXInteger(const std::string& text, long long& value);
// "#RRGGBB" or "RRGGBB" in either case.
bool QRXColor(const std::string& text, TColor& color);
// Millimetre or pixel values far outside any page are clamped before they become device units.
Integer QRXDevice(double v);
// The picture bytes of an image item: hexadecimal ("0"-"9", "A"-"F"; everything else skipped),
// then LZW or run-length decoded by the compression word. False when the word is unknown.
bool QRXImageBytes(const std::string& cmp, const std::string& text, TMemoryStream& out);
// The run-length coding the HTML conversion knows.
void QRXRunLengthDecode(const std::string& in, std::string& out);
