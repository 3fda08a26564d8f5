// Filter-row conditions: the parser of typed texts, the condition texts for dataset filters and the
// registry of dataset features.
#include "gridlib/dbgrid/STFilterExpressionEh.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

const std::array<const Char*, foNotEqualToNull + 1> STFilterOperatorDisplayTextsEh = {
    u"",   u"=",   u"<>",   u">",    u"<",   u">=", u"<=", u"~",    u"!~",
    u"In", u"!In", u"Null", u"Null", u"AND", u"OR", u"",   u"Null", u"Null"};

const std::array<const Char*, foNotEqualToNull + 1> STFilterOperatorSQLTextsEh = {
    u"",   u"=",      u"<>",      u">",           u"<",   u">=", u"<=", u"LIKE",   u"NOT LIKE",
    u"IN", u"NOT IN", u"IS NULL", u"IS NOT NULL", u"AND", u"OR", u"",   u"= NULL", u"<> NULL"};

void TSTFilterExpressionEh::Clear() {
  Operator1 = foNon;
  Operand1 = Null();
  Relation = foNon;
  Operator2 = foNon;
  Operand2 = Null();
}

TSTOperandTypeEh STFieldTypeToOperandTypeEh(TFieldType fieldType) {
  if (IsFilterNumberType(fieldType)) return botNumber;
  switch (fieldType) {
    case ftString:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftFixedChar:
    case ftWideString:
    case ftADT:
    case ftArray:
    case ftOraBlob:
    case ftOraClob:
    case ftVariant:
    case ftGuid:
    case ftFixedWideChar:
    case ftWideMemo:
    case ftOraInterval:
      return botString;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return botDateTime;
    case ftBoolean:
      return botBoolean;
    default:
      return botNon;
  }
}

TSTFilterOperatorEh STFilterDefaultToOperatorEh(TSTFilterDefaultOperatorEh defaultOperator) {
  switch (defaultOperator) {
    case fdoAuto:
      return foNon;
    case fdoBeginsWith:
    case fdoEndsWith:
    case fdoContains:
      return foLike;
    case fdoDoesntBeginWith:
    case fdoDoesntEndWith:
    case fdoDoesntContain:
      return foNotLike;
    default:
      // fdoEqual..fdoNotIn follow foEqual..foNotIn in the same order.
      return static_cast<TSTFilterOperatorEh>(defaultOperator);
  }
}

// ---- Parser ----

namespace {

enum class STLexemeEh {
  None,
  Equal,
  NotEqual,
  Greater,
  Less,
  GreaterOrEqual,
  LessOrEqual,
  Like,
  In,
  And,
  Or,
  Not,
  Paren,
  Null
};

TSTFilterOperatorEh STFilterLexemeToOperatorEh(STLexemeEh lexeme) {
  switch (lexeme) {
    case STLexemeEh::Equal:
      return foEqual;
    case STLexemeEh::NotEqual:
      return foNotEqual;
    case STLexemeEh::Greater:
      return foGreaterThan;
    case STLexemeEh::Less:
      return foLessThan;
    case STLexemeEh::GreaterOrEqual:
      return foGreaterOrEqual;
    case STLexemeEh::LessOrEqual:
      return foLessOrEqual;
    case STLexemeEh::Like:
      return foLike;
    case STLexemeEh::And:
      return foAND;
    case STLexemeEh::Or:
      return foOR;
    case STLexemeEh::Null:
      return foNull;
    default:
      return foNon;
  }
}

// What one scan gave: nothing (end of text, or a mark that is no operator), an operator, or a value
// (a single value or a variant array of a list).
enum class STTokenKindEh { None, Operator, Value };

struct STTokenEh {
  STTokenKindEh Kind = STTokenKindEh::None;
  TSTFilterOperatorEh Operator = foNon;
  Variant Value;
};

bool STIsWordChar(Char c) {
  if (c < 32) return false;
  for (Char stop : std::u16string_view(u" !\"&'()+,-.<=>|~"))
    if (c == stop) return false;
  return true;
}

class STFilterScannerEh {
 public:
  explicit STFilterScannerEh(const String& text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  Char Current() const { return AtEnd() ? Char(0) : text_[pos_]; }
  void Step() { ++pos_; }
  void SkipBlanks() {
    while (!AtEnd() && text_[pos_] == u' ') ++pos_;
  }
  [[noreturn]] void Fail(const String& message) const { throw Exception(message + text_); }

  // One token. listMode: values are read as a comma list until a closing parenthesis.
  STTokenEh Scan(bool listMode, bool allowValue) {
    STTokenEh token;
    if (AtEnd()) return token;
    Variant value;
    if (listMode || Current() == u'\'') return ReadValueList(listMode, value) ? ValueToken(value) : token;
    const size_t start = pos_;
    STLexemeEh lexeme = ReadLexeme();
    if (lexeme == STLexemeEh::None) {
      if (!allowValue || !ReadValueList(false, value) || VarIsNull(value)) return token;
      return ValueToken(value);
    }
    SkipBlanks();
    token.Kind = STTokenKindEh::Operator;
    if (lexeme == STLexemeEh::Not) {
      token.Operator = ScanAfterNot(start, allowValue);
      if (token.Operator == foNon) token.Kind = STTokenKindEh::None;
      return token;
    }
    if (lexeme == STLexemeEh::In) {
      if (Current() != u'(') Fail(GetGridLibLanguageConsts()->GetLeftBracketExpectedEh());
      Step();
      token.Operator = foIn;
      return token;
    }
    token.Operator = STFilterLexemeToOperatorEh(lexeme);
    if (token.Operator == foNon) token.Kind = STTokenKindEh::None;
    return token;
  }

  // The operator a NOT at start makes of what follows it. A second NOT takes the result of the
  // first, which is no LIKE, IN or NULL, so only a single NOT gives an operator. A run of NOTs is
  // read in a loop (pasted texts of thousands of "!" ran out of stack), and a look-ahead that lands
  // on a NOT of a run read before takes the run's end from the memo: a value looks ahead at each of
  // its blanks, and "a ! ! ! ..." would otherwise read the rest of the run at each of them.
  TSTFilterOperatorEh ScanAfterNot(size_t start, bool allowValue) {
    STTokenEh next;
    size_t lastNot = start;
    auto known = allowValue ? notRunOf_.end() : notRunOf_.find(start);
    if (known != notRunOf_.end()) {
      const STNotRun& run = notRuns_[known->second];
      next = run.Next;
      lastNot = run.LastNot;
      pos_ = run.End;
    } else {
      std::vector<size_t> members{start};
      while (!AtEnd() && Current() != u'\'') {
        const size_t at = pos_;
        if (ReadLexeme() != STLexemeEh::Not) {
          pos_ = at;
          break;
        }
        members.push_back(at);
        lastNot = at;
        SkipBlanks();
      }
      // What follows the run is no NOT: this scan does not come back here.
      next = Scan(false, allowValue);
      if (!allowValue) {
        notRuns_.push_back({next, lastNot, pos_});
        for (size_t member : members) notRunOf_[member] = notRuns_.size() - 1;
      }
    }
    if (lastNot != start || next.Kind != STTokenKindEh::Operator) return foNon;
    switch (next.Operator) {
      case foLike:
        return foNotLike;
      case foIn:
        return foNotIn;
      case foNull:
        return foNotNull;
      default:
        return foNon;
    }
  }

  // Reads a list of values separated by commas (in list mode) or one value; false when nothing was
  // left to read.
  bool ReadValueList(bool listMode, Variant& result) {
    std::vector<Variant> values;
    while (true) {
      if (listMode) SkipBlanks();
      bool read = false;
      Variant value = ReadValue(listMode, read);
      if (!read) break;
      values.push_back(value);
      if (!listMode) break;
      SkipBlanks();
      if (Current() != u',') break;
      Step();
    }
    if (values.empty()) return false;
    result = values.size() == 1 ? values.front() : VarArrayOf(values);
    return true;
  }

 private:
  STTokenEh ValueToken(const Variant& value) {
    STTokenEh token;
    token.Kind = STTokenKindEh::Value;
    token.Operator = VarIsArray(value) ? foIn : foValue;
    token.Value = value;
    return token;
  }

  bool IsKeyword(const String& word, const Char* english, const String& localized) {
    String upper = AnsiUpperCase(word);
    return upper == english || (!localized.empty() && upper == AnsiUpperCase(localized));
  }

  // Reads an operator mark or keyword; a word that is no keyword is left unread.
  STLexemeEh ReadLexeme() {
    Char c = Current();
    Char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : Char(0);
    auto take = [this](size_t length, STLexemeEh lexeme) {
      pos_ += length;
      return lexeme;
    };
    switch (c) {
      case u'!':
        return next == u'=' ? take(2, STLexemeEh::NotEqual) : take(1, STLexemeEh::Not);
      case u'&':
        return take(1, STLexemeEh::And);
      case u'(':
        return take(1, STLexemeEh::Paren);
      case u'<':
        if (next == u'=') return take(2, STLexemeEh::LessOrEqual);
        if (next == u'>') return take(2, STLexemeEh::NotEqual);
        return take(1, STLexemeEh::Less);
      case u'=':
        return take(1, STLexemeEh::Equal);
      case u'>':
        return next == u'=' ? take(2, STLexemeEh::GreaterOrEqual) : take(1, STLexemeEh::Greater);
      case u'|':
        return take(1, STLexemeEh::Or);
      case u'~':
        return take(1, STLexemeEh::Like);
      default:
        break;
    }
    size_t end = pos_;
    while (end < text_.size() && STIsWordChar(text_[end])) ++end;
    if (end == pos_) return STLexemeEh::None;
    String word = text_.substr(pos_, end - pos_);
    // The program's own keyword words: the same as the English ones, LIKE has none.
    static const struct {
      const Char* english;
      const Char* localized;
      STLexemeEh lexeme;
    } keywords[] = {{u"NOT", u"Not", STLexemeEh::Not}, {u"AND", u"AND", STLexemeEh::And},
                    {u"OR", u"OR", STLexemeEh::Or},    {u"LIKE", u"", STLexemeEh::Like},
                    {u"IN", u"In", STLexemeEh::In},    {u"NULL", u"Null", STLexemeEh::Null}};
    for (const auto& keyword : keywords)
      if (IsKeyword(word, keyword.english, keyword.localized)) return take(end - pos_, keyword.lexeme);
    return STLexemeEh::None;
  }

  // Whether a value read up to here stops: at a blank followed by an operator or relation.
  bool OperatorFollows() {
    size_t saved = pos_;
    SkipBlanks();
    bool stops = false;
    if (!AtEnd()) {
      STTokenEh token = Scan(false, false);
      stops = token.Kind == STTokenKindEh::Operator && token.Operator >= foEqual && token.Operator <= foOR;
    }
    pos_ = saved;
    return stops;
  }

  Variant ReadValue(bool listMode, bool& read) {
    read = false;
    if (AtEnd()) return Variant(String());
    if (Current() == u'\'') {
      read = true;
      return ReadQuoted();
    }
    size_t start = pos_;
    while (!AtEnd()) {
      Char c = Current();
      if (c == u'(' || c == u')' || (listMode && c == u',')) break;
      if (c == u' ') {
        // Every blank of a run looks ahead to the same place: ask once per run.
        size_t runEnd = pos_;
        while (runEnd < text_.size() && text_[runEnd] == u' ') ++runEnd;
        if (OperatorFollows()) break;
        pos_ = runEnd;
        continue;
      }
      Step();
    }
    // Blanks around a typed value are not part of it.
    String value = Trim(text_.substr(start, pos_ - start));
    if (value.empty()) return Variant(String());
    read = true;
    if (SameText(value, u"NULL")) return Null();
    return Variant(value);
  }

  Variant ReadQuoted() {
    Step();
    String value;
    while (true) {
      if (AtEnd()) Fail(GetGridLibLanguageConsts()->GetQuoteIsAbsentEh());
      Char c = Current();
      Step();
      if (c != u'\'') {
        value += c;
        continue;
      }
      if (Current() != u'\'') break;
      value += c;
      Step();
    }
    return Variant(value);
  }

  // A run of NOTs read by a look-ahead: the token after it, its last NOT and where the token ends.
  struct STNotRun {
    STTokenEh Next;
    size_t LastNot = 0;
    size_t End = 0;
  };

  const String& text_;
  size_t pos_ = 0;
  std::vector<STNotRun> notRuns_;
  std::unordered_map<size_t, size_t> notRunOf_;
};

TFormatSettings STPointSettings() {
  TFormatSettings point = FormatSettings;
  point.DecimalSeparator = u'.';
  return point;
}

// Whether the dataset's filter can take the number as the condition text writes it (STFilterLiteralEh):
// it reads normal doubles only, and the written 15 digits round the ends of the range out of it.
bool STCarriedByConditionText(double value) {
  if (value == 0) return true;
  if (!std::isnormal(value)) return false;
  const TFormatSettings point = STPointSettings();
  Double written = 0;
  return TryStrToFloat(FloatToStr(value, point), written, point) && std::isnormal(written);
}

// The text without the separators of digit groups: the locale's, a blank and the no-break blanks, each
// only between two digits.
String STWithoutDigitGrouping(const String& text) {
  auto digit = [](Char c) { return c >= u'0' && c <= u'9'; };
  String result;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    const bool separator =
        c == FormatSettings.ThousandSeparator || c == u' ' || c == u'\u00A0' || c == u'\u202F';
    if (separator && c != FormatSettings.DecimalSeparator && i > 0 && i + 1 < text.size() &&
        digit(text[i - 1]) && digit(text[i + 1]))
      continue;
    result += c;
  }
  return result;
}

Extended STTextToFloat(const String& text) {
  String trimmed = Trim(text);
  Extended value = 0;
  // A point is accepted as well as the locale's separator: people type both.
  const TFormatSettings point = STPointSettings();
  // "inf" and "nan" are no numbers a condition text can carry: the filter reads them as field names.
  if ((TryStrToFloat(trimmed, value) || TryStrToFloat(trimmed, value, point)) &&
      STCarriedByConditionText(static_cast<double>(value)))
    return value;
  // A number as a display format groups it, "1 234,50", picked from the filter list.
  const String ungrouped = STWithoutDigitGrouping(trimmed);
  if (ungrouped != trimmed && TryStrToFloat(ungrouped, value) &&
      STCarriedByConditionText(static_cast<double>(value)))
    return value;
  throw Exception(u"Значение не является числом: " + text);
}

bool STIsBareNumber(const String& text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (!((c >= u'0' && c <= u'9') || (i == 0 && (c == u'-' || c == u'+')))) return false;
  }
  return true;
}

Variant STConvertValue(const Variant& value, TSTOperandTypeEh type) {
  if (VarIsNull(value)) return value;
  String text = VarToStr(value);
  switch (type) {
    case botNumber:
      return Variant(static_cast<double>(STTextToFloat(text)));
    case botDateTime: {
      if (SameText(Trim(text), u"NOW")) return value;
      TDateTime date = 0;
      // The grid and the pivot write stamps with milliseconds after a point whatever the locale's
      // decimal separator, so a point is taken there as well.
      const TFormatSettings point = STPointSettings();
      const String trimmed = Trim(text);
      // A bare number would be read as a time of day on 30.12.1899.
      if (STIsBareNumber(trimmed) ||
          !(TryStrToDateTime(trimmed, date) || TryStrToDateTime(trimmed, date, point)))
        throw Exception(u"Значение не является датой: " + text);
      return VarFromDateTime(date);
    }
    default:
      return value;
  }
}

Variant STConvertOperand(const Variant& operand, TSTOperandTypeEh type) {
  if (!VarIsArray(operand)) return STConvertValue(operand, type);
  Variant result = operand;
  for (int i = VarArrayLowBound(operand, 1); i <= VarArrayHighBound(operand, 1); ++i) {
    Variant element = VarArrayGet(operand, i);
    if (!VarIsNull(element) && type != botString && SameText(VarToStr(element), u"Null")) element = Null();
    VarArrayPut(result, STConvertValue(element, type), i);
  }
  return result;
}

bool STConvertible(TSTFilterOperatorEh op) { return op >= foEqual && op <= foNotIn; }

void STSetWholeTextLike(TSTFilterExpressionEh& expression, const String& text) {
  expression.Operator1 = foLike;
  expression.Operand1 = Variant(text);
  expression.Relation = foNon;
  expression.Operator2 = foNon;
  expression.Operand2 = Null();
}

Variant STApplyLikeWildcards(const Variant& value, TSTFilterDefaultOperatorEh defaultOperator) {
  bool append = defaultOperator == fdoBeginsWith || defaultOperator == fdoDoesntBeginWith ||
                defaultOperator == fdoContains || defaultOperator == fdoDoesntContain;
  bool prepend = defaultOperator == fdoEndsWith || defaultOperator == fdoDoesntEndWith ||
                 defaultOperator == fdoContains || defaultOperator == fdoDoesntContain;
  if ((!append && !prepend) || VarIsArray(value)) return value;
  String text = VarToStr(value);
  if (append && !(text.size() > 0 && text[0] == u'%')) text += u"%";
  if (prepend && !(text.size() > 0 && text[0] == u'%')) text = u"%" + text;
  return Variant(text);
}

}  // namespace

bool ParseSTFilterExpression(const String& rawText, TSTFilterExpressionEh& expression,
                             TSTFilterDefaultOperatorEh defaultOperator) {
  TGridLibLanguageConsts* consts = GetGridLibLanguageConsts();
  expression.Clear();
  String text = Trim(rawText);
  if (text.empty()) return false;
  STFilterScannerEh scanner(text);

  // The first condition.
  scanner.SkipBlanks();
  STTokenEh token = scanner.Scan(false, true);
  if (token.Kind == STTokenKindEh::Value) {
    if (defaultOperator != fdoAuto) {
      expression.Operator1 = STFilterDefaultToOperatorEh(defaultOperator);
      token.Value = STApplyLikeWildcards(token.Value, defaultOperator);
    } else if (VarIsArray(token.Value)) {
      expression.Operator1 = foIn;
    } else {
      expression.Operator1 = expression.ExpressionType == botString ? foLike : foEqual;
    }
    expression.Operand1 = token.Value;
  } else {
    // A relation is no condition of its own: "& 5" would filter on "[F] AND 5".
    if (token.Kind == STTokenKindEh::None || token.Operator == foAND || token.Operator == foOR)
      scanner.Fail(consts->GetErrorInExpressionEh());
    bool list = token.Operator == foIn || token.Operator == foNotIn;
    expression.Operator1 = token.Operator;
    STTokenEh operand = scanner.Scan(list, true);
    if (operand.Kind == STTokenKindEh::Operator && operand.Operator == foNull) {
      if (expression.Operator1 == foEqual) {
        expression.Operator1 = foNull;
      } else if (expression.Operator1 == foNotEqual) {
        expression.Operator1 = foNotNull;
      } else {
        STSetWholeTextLike(expression, text);
        return false;
      }
    } else if (operand.Kind != STTokenKindEh::Value) {
      scanner.Fail(consts->GetUnexpectedExpressionAfterOperatorEh());
    } else {
      expression.Operand1 = operand.Value;
    }
    if (list) {
      scanner.SkipBlanks();
      if (scanner.Current() != u')') {
        STSetWholeTextLike(expression, text);
        return false;
      }
      scanner.Step();
    }
  }

  // The relation.
  bool result = false;
  scanner.SkipBlanks();
  if (!scanner.AtEnd()) {
    token = scanner.Scan(false, true);
    if (token.Kind == STTokenKindEh::None) {
      STSetWholeTextLike(expression, text);
      return false;
    }
    if (token.Kind != STTokenKindEh::Operator || (token.Operator != foAND && token.Operator != foOR))
      scanner.Fail(consts->GetUnexpectedANDorOREh());
    expression.Relation = token.Operator;

    // The second condition.
    scanner.SkipBlanks();
    if (!scanner.AtEnd()) {
      token = scanner.Scan(false, true);
      if (token.Kind == STTokenKindEh::None || token.Operator == foAND || token.Operator == foOR)
        scanner.Fail(consts->GetIncorrectExpressionEh());
      if (token.Kind == STTokenKindEh::Value) {
        expression.Operator2 = VarIsArray(token.Value)                  ? foIn
                               : expression.ExpressionType == botString ? foLike
                                                                        : foEqual;
        expression.Operand2 = token.Value;
      } else {
        bool list = token.Operator == foIn || token.Operator == foNotIn;
        expression.Operator2 = token.Operator;
        STTokenEh operand = scanner.Scan(list, true);
        if (operand.Kind == STTokenKindEh::Operator && operand.Operator == foNull) {
          if (expression.Operator2 == foEqual)
            expression.Operator2 = foNull;
          else if (expression.Operator2 == foNotEqual)
            expression.Operator2 = foNotNull;
          else
            scanner.Fail(consts->GetUnexpectedExpressionBeforeNullEh());
        } else if (operand.Kind != STTokenKindEh::Value) {
          scanner.Fail(consts->GetUnexpectedExpressionAfterOperatorEh());
        } else {
          expression.Operand2 = operand.Value;
        }
        scanner.SkipBlanks();
        // The closing parenthesis of a second list may be left off at the end of the text.
        if (list && scanner.Current() == u')') scanner.Step();
      }
      result = true;
      // The record holds two conditions: a third one must not be dropped without a word.
      scanner.SkipBlanks();
      if (!scanner.AtEnd()) scanner.Fail(consts->GetErrorInExpressionEh());
    }
  }

  if (expression.Relation != foNon && expression.Operator2 == foNon)
    scanner.Fail(consts->GetErrorInExpressionEh());
  expression.Operand1 = STConvertible(expression.Operator1)
                            ? STConvertOperand(expression.Operand1, expression.ExpressionType)
                            : Null();
  expression.Operand2 = STConvertible(expression.Operator2)
                            ? STConvertOperand(expression.Operand2, expression.ExpressionType)
                            : Null();
  return result;
}

// ---- Condition texts ----

String STFilterLiteralEh(const Variant& value, TDataSet* dataSet,
                         const TDateValueToSQLStringProcEh& dateToText) {
  TVarType type = VarType(value) & varTypeMask;
  if (type == varDouble || type == varSingle || type == varCurrency)
    return FloatToStr(static_cast<Extended>(VarAsType(value, varDouble).AsDouble()), STPointSettings());
  if (type == varDate) {
    if (dateToText) return dateToText(dataSet, value);
    // Milliseconds are kept (after the separator the dataset reads them with): without them
    // "= 10:20:31.250" would select the stamps of 10:20:31.000.
    const TDateTime stamp = VarToDateTime(value);
    String text = DateTimeToStr(stamp, FormatSettings);
    if (MilliSecondOf(stamp) != 0)
      text = FormatDateTime(u"ddddd tt", stamp, FormatSettings) + String(1, FormatSettings.DecimalSeparator) +
             FormatDateTime(u"zzz", stamp, FormatSettings);
    return QuotedStr(text);
  }
  return QuotedStr(VarToStr(value));
}

namespace {

String STBracketed(const String& fieldName) { return u"[" + fieldName + u"]"; }

std::vector<String> STSplitFields(const String& fieldNames) {
  std::vector<String> names;
  size_t start = 0;
  while (true) {
    size_t at = fieldNames.find(u';', start);
    names.push_back(Trim(fieldNames.substr(start, at == String::npos ? String::npos : at - start)));
    if (at == String::npos) break;
    start = at + 1;
  }
  return names;
}

bool STIsNullOperator(TSTFilterOperatorEh op) {
  return op == foNull || op == foNotNull || op == foEqualToNull || op == foNotEqualToNull;
}

String STSeveralFieldsText(TSTFilterOperatorEh op, const Variant& operand, const String& fieldNames,
                           TDataSet* dataSet, const TDateValueToSQLStringProcEh& dateToText) {
  String text = u"( ";
  std::vector<String> names = STSplitFields(fieldNames);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += u" AND ";
    text += u" " + STBracketed(names[i]) + u" " + STFilterOperatorSQLTextsEh[op];
    if (!STIsNullOperator(op)) {
      Variant element = Null();
      if (VarIsArray(operand)) {
        int index = VarArrayLowBound(operand, 1) + static_cast<int>(i);
        if (index <= VarArrayHighBound(operand, 1)) element = VarArrayGet(operand, index);
      } else if (i == 0) {
        element = operand;
      }
      text += u" " + STFilterLiteralEh(element, dataSet, dateToText);
    }
  }
  return text + u" )";
}

String STInListText(TSTFilterOperatorEh op, const Variant& operand, const String& fieldName,
                    TDataSet* dataSet, const TDateValueToSQLStringProcEh& dateToText, bool useIn) {
  bool several = fieldName.find(u';') != String::npos;
  String field = STBracketed(fieldName);
  bool inList = useIn && VarIsArray(operand) && !several;
  std::vector<Variant> elements;
  if (VarIsArray(operand)) {
    for (int i = VarArrayLowBound(operand, 1); i <= VarArrayHighBound(operand, 1); ++i)
      elements.push_back(VarArrayGet(operand, i));
  } else {
    elements.push_back(operand);
  }
  if (inList) {
    String values;
    bool hasNull = false;
    for (const Variant& element : elements) {
      if (VarIsNull(element)) {
        hasNull = true;
        continue;
      }
      if (!values.empty()) values += u" ,  ";
      values += STFilterLiteralEh(element, dataSet, dateToText);
    }
    bool notIn = op == foNotIn;
    String nullText = field + (notIn ? u" Is Not Null " : u" Is Null ");
    // A list of Nulls only has no In part; a Null beside values is excluded too under Not In.
    if (values.empty()) return u" (" + nullText + u")";
    String text = u" (" + field + (notIn ? u" Not In(" : u" In(") + values + u") ";
    if (hasNull) text += (notIn ? u" AND " : u" OR ") + nullText;
    return text + u")";
  }
  String text = u" (";
  for (const Variant& element : elements) {
    if (several)
      text += STSeveralFieldsText(foEqual, element, fieldName, dataSet, dateToText) + u" OR ";
    else if (VarIsNull(element))
      text += field + u" Is Null OR ";
    else
      text += field + u" = " + STFilterLiteralEh(element, dataSet, dateToText) + u" OR ";
  }
  text.resize(text.size() - 4);
  text += u")";
  if (op == foNotIn) text = u" NOT" + text;
  return text;
}

}  // namespace

Variant STConvertValueEh(const String& text, TSTOperandTypeEh type) {
  return STConvertValue(Variant(text), type);
}

String GetOneFieldConditionText(TSTFilterOperatorEh op, const Variant& operand, const String& fieldName,
                                TDataSet* dataSet, const TDateValueToSQLStringProcEh& dateToText,
                                bool useLike, bool nullAsEquals, bool useIn) {
  if (nullAsEquals && op == foNull) op = foEqualToNull;
  if (nullAsEquals && op == foNotNull) op = foNotEqualToNull;
  String field = STBracketed(fieldName);
  switch (op) {
    case foIn:
    case foNotIn:
      return STInListText(op, operand, fieldName, dataSet, dateToText, useIn);
    case foLike:
    case foNotLike:
      if (useLike && op == foLike)
        return u" " + field + u" Like " + STFilterLiteralEh(operand, dataSet, dateToText);
      if (useLike)
        return u" Not ( " + field + u" Like " + STFilterLiteralEh(operand, dataSet, dateToText) + u")";
      return u" " + field + (op == foLike ? u" = " : u" <> ") +
             STFilterLiteralEh(operand, dataSet, dateToText);
    default:
      break;
  }
  if (fieldName.find(u';') != String::npos)
    return STSeveralFieldsText(op, operand, fieldName, dataSet, dateToText);
  String text = u" " + field + u" " + STFilterOperatorSQLTextsEh[op];
  if (!STIsNullOperator(op)) text += u" " + STFilterLiteralEh(operand, dataSet, dateToText);
  return text;
}

String GetSTFilterExpressionConditionText(const TSTFilterExpressionEh& expression, const Variant& operand1,
                                          const Variant& operand2, const String& fieldName, TDataSet* dataSet,
                                          const TOneFieldConditionTextProcEh& oneFieldText,
                                          const TDateValueToSQLStringProcEh& dateToText, bool useLike,
                                          bool nullAsEquals, bool useIn) {
  if (expression.ExpressionType == botNon || expression.Operator1 == foNon) return String();
  String text = oneFieldText(expression.Operator1, operand1, fieldName, dataSet, dateToText, useLike,
                             nullAsEquals, useIn);
  if (expression.Relation == foNon) return text;
  text += u" " + String(STFilterOperatorSQLTextsEh[expression.Relation]) +
          oneFieldText(expression.Operator2, operand2, fieldName, dataSet, dateToText, useLike, nullAsEquals,
                       false);
  return expression.Relation == foOR ? u"(" + text + u")" : text;
}

// ---- Registry ----

namespace {

std::vector<std::unique_ptr<TDatasetFeaturesEh>>& STDatasetFeaturesRegistry() {
  static std::vector<std::unique_ptr<TDatasetFeaturesEh>> registry;
  return registry;
}

}  // namespace

void RegisterDatasetFeaturesEh(TClass dataSetClass, std::unique_ptr<TDatasetFeaturesEh> features) {
  auto& registry = STDatasetFeaturesRegistry();
  for (const auto& entry : registry)
    if (SameText(entry->GetDataSetClass()->ClassName(), dataSetClass->ClassName()))
      throw EListError(u"Для класса " + dataSetClass->ClassName() + u" возможности набора данных уже заданы");
  features->SetDataSetClass(dataSetClass);
  registry.push_back(std::move(features));
}

void UnregisterDatasetFeaturesEh(TClass dataSetClass) {
  auto& registry = STDatasetFeaturesRegistry();
  std::erase_if(registry,
                [dataSetClass](const auto& entry) { return entry->GetDataSetClass() == dataSetClass; });
}

bool IsDatasetFeaturesRegisteredEh(TClass dataSetClass) {
  for (const auto& entry : STDatasetFeaturesRegistry())
    if (entry->GetDataSetClass() == dataSetClass) return true;
  return false;
}

TDatasetFeaturesEh* FindDataSetFeatures(TDataSet* dataSet) {
  if (dataSet == nullptr) return nullptr;
  TDatasetFeaturesEh* found = nullptr;
  int bestDistance = -1;
  for (const auto& entry : STDatasetFeaturesRegistry()) {
    int distance = 0;
    for (TClass cls = dataSet->ClassType(); cls != nullptr; cls = cls->ClassParent(), ++distance) {
      if (!SameText(cls->ClassName(), entry->GetDataSetClass()->ClassName())) continue;
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        found = entry.get();
      }
      break;
    }
  }
  return found;
}
