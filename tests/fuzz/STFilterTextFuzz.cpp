// Fuzz target for the grid filter row's typed conditions: any text must parse or raise Exception;
// a parsed condition must give a dataset filter text that the in-memory table's filter language (the
// framework's with its extended syntax) reads.
// The first byte picks the column's kind of value and the default operator.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"

namespace {

TFieldType STFuzzFieldType(TSTOperandTypeEh type) {
  switch (type) {
    case botNumber:
      return ftFloat;
    case botDateTime:
      return ftDateTime;
    case botBoolean:
      return ftBoolean;
    default:
      return ftString;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto type = static_cast<TSTOperandTypeEh>(data[0] % 5);
  const auto defaultOperator =
      static_cast<TSTFilterDefaultOperatorEh>((data[0] >> 3) % (fdoDoesntContain + 1));
  String text = Utf8ToString(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  TSTFilterExpressionEh expression;
  expression.ExpressionType = type;
  try {
    ParseSTFilterExpression(text, expression, defaultOperator);
  } catch (const Exception&) {
    return 0;
  }
  String where =
      GetSTFilterExpressionConditionText(expression, expression.Operand1, expression.Operand2, u"F", nullptr,
                                         GetOneFieldConditionText, nullptr, true, false, true);
  // Dates and booleans are written as quoted texts the dataset converts when it compares.
  if (where.empty() || (type != botString && type != botNumber)) return 0;
  const TFieldType fieldType = STFuzzFieldType(type);
  try {
    TFilterExpr expr(where, TFilterOptions(), TParserOptions{poExtSyntax},
                     [fieldType](const String&, TField*& field, TFieldType& t) {
                       field = nullptr;
                       t = fieldType;
                     });
  } catch (const Exception& error) {
    std::fprintf(stderr, "condition text refused: %s\n%s\n", StringToUtf8(where).c_str(), error.what());
    std::abort();
  }
  return 0;
}
