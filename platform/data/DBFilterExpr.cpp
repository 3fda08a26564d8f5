// The filter-expression parser (text -> expression tree) and its evaluator over one record, with
// the aggregate accumulation the in-memory table's summaries use.
#include "platform/data/DBFilterExpr.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Bounds the recursion of the parser, counted in active Parse calls rather than parentheses. A
// parenthesis level passes through seven guarded methods, ParseOr down to ParseFactor, so 27
// nested pairs reach depth 196 and parse, while 28 would need 203 and raise SExprTooDeep.
constexpr int kMaxDepth = 200;

enum TokenKind {
  tkEnd,
  tkName,    // identifier or [quoted name] or "quoted name"
  tkString,  // 'literal'
  tkNumber,
  tkSymbol,   // = <> < > <= >= ( ) , + - * /
  tkKeyword,  // AND OR NOT LIKE IN IS NULL TRUE FALSE
};

// A default-constructed token is the end token, which is what Lexer::Next returns once the text is
// used up.
struct Token {
  TokenKind kind = tkEnd;
  String text;    // as written (keywords upper-cased)
  Variant value;  // numbers and strings
  // Set for [name] and "name". It keeps a quoted name from being read as a function, even when a
  // parenthesis follows.
  bool quotedName = false;
};

// Marked noreturn so that callers can end a branch or a switch case with it and need no return
// value after it.
[[noreturn]] void ParseError(const String& message) { throw EDatabaseError(message); }

// Code units above 0x7F count as letters, so names in other alphabets need no quotes. The units of
// a surrogate pair pass as well.
bool IsIdentStart(Char c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c > 0x7F;
}

// A dot belongs to the name, so T.Price is one token and reaches the field resolver whole.
bool IsIdentChar(Char c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'$'; }

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// Expects text that is already upper-cased; the lexer does that before the call, which makes
// keywords case-insensitive.
bool IsKeyword(const String& upper) {
  static const Char* keywords[] = {u"AND", u"OR", u"NOT", u"LIKE", u"IN", u"IS", u"NULL", u"TRUE", u"FALSE"};
  for (const Char* k : keywords)
    if (upper == k) return true;
  return false;
}

// Cuts the text into tokens on demand, one per Next call. It holds a reference to the text, so the
// string must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(const String& text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() &&
           (text_[pos_] == u' ' || text_[pos_] == u'\t' || text_[pos_] == u'\r' || text_[pos_] == u'\n'))
      ++pos_;
    Token t;
    if (pos_ >= text_.size()) return t;
    Char c = text_[pos_];
    if (c == u'[') return Bracketed();
    if (c == u'"') return Quoted(u'"', tkName, SExprNameError);
    if (c == u'\'') return Quoted(u'\'', tkString, SExprStringError);
    // A dot starts a number when a digit follows it, so .5 is a number while a lone dot goes on to
    // Symbol and is refused there.
    if (IsDigit(c) || (c == u'.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) return Number();
    if (IsIdentStart(c)) return Identifier();
    return Symbol();
  }

 private:
  Token Bracketed() {
    // There is no escape inside brackets: the name ends at the first closing bracket, so a name
    // that contains one has to be written in double quotes.
    size_t end = text_.find(u']', pos_ + 1);
    if (end == String::npos) ParseError(SExprNameError);
    Token t;
    t.kind = tkName;
    t.text = text_.substr(pos_ + 1, end - pos_ - 1);
    t.quotedName = true;
    pos_ = end + 1;
    return t;
  }

  // Reads a text literal or a double-quoted name; the two differ in the token kind and in the
  // message for a missing end quote. A doubled quote stands for one, so 'it''s' yields it's.
  Token Quoted(Char quote, TokenKind kind, const Char* unterminated) {
    String value;
    size_t i = pos_ + 1;
    for (;;) {
      if (i >= text_.size()) ParseError(unterminated);
      if (text_[i] == quote) {
        if (i + 1 < text_.size() && text_[i + 1] == quote) {
          value += quote;
          i += 2;
          continue;
        }
        break;
      }
      value += text_[i++];
    }
    Token t;
    t.kind = kind;
    t.text = value;
    t.value = value;
    t.quotedName = kind == tkName;
    // At this point i is on the closing quote, so the next token starts one past it.
    pos_ = i + 1;
    return t;
  }

  Token Number() {
    size_t start = pos_;
    bool real = false;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == u'.') {
      real = true;
      ++pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == u'e' || text_[pos_] == u'E')) {
      // An e counts as an exponent if digits follow it, after an optional sign. Otherwise the
      // position goes back: in 2em the number is 2 and em is read as the next token.
      size_t save = pos_;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == u'+' || text_[pos_] == u'-')) ++pos_;
      if (pos_ < text_.size() && IsDigit(text_[pos_])) {
        real = true;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      } else {
        pos_ = save;
      }
    }
    Token t;
    t.kind = tkNumber;
    t.text = text_.substr(start, pos_ - start);
    // Narrowing to char loses nothing, because the scan above admitted digits, a dot, e or E and a
    // sign.
    std::string ascii(t.text.begin(), t.text.end());
    if (!real) {
      // strtoll and strtod set errno on a range error but do not clear it on success, so an old
      // ERANGE would otherwise reject a good number.
      errno = 0;
      char* end = nullptr;
      long long v = std::strtoll(ascii.c_str(), &end, 10);
      if (errno == ERANGE) ParseError(SExprRangeError);
      // The smallest fitting type is taken: 2147483647 becomes an Integer, 2147483648 an Int64.
      // Digits beyond 64 bits have already raised the range error.
      if (v >= std::numeric_limits<Integer>::min() && v <= std::numeric_limits<Integer>::max())
        t.value = Variant(static_cast<Integer>(v));
      else
        t.value = Variant(static_cast<Int64>(v));
      return t;
    }
    errno = 0;
    double v = std::strtod(ascii.c_str(), nullptr);
    // A literal such as 1e999 overflows to infinity and is refused here, so number constants in
    // the tree are finite.
    if (errno == ERANGE || !std::isfinite(v)) ParseError(SExprRangeError);
    t.value = Variant(v);
    return t;
  }

  Token Identifier() {
    size_t start = pos_;
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    Token t;
    t.text = text_.substr(start, pos_ - start);
    String upper = UpperCase(t.text);
    // Keywords keep the upper-cased text, which the parser compares against. Names keep their
    // spelling for messages and for the resolver.
    if (IsKeyword(upper)) {
      t.kind = tkKeyword;
      t.text = upper;
    } else {
      t.kind = tkName;
    }
    return t;
  }

  Token Symbol() {
    Token t;
    t.kind = tkSymbol;
    Char c = text_[pos_];
    Char n = pos_ + 1 < text_.size() ? text_[pos_ + 1] : 0;
    // Two-character operators are tried first; otherwise <= would come out as < followed by a
    // stray =.
    if ((c == u'<' && (n == u'>' || n == u'=')) || (c == u'>' && n == u'=')) {
      t.text = text_.substr(pos_, 2);
      pos_ += 2;
      return t;
    }
    switch (c) {
      case u'=':
      case u'<':
      case u'>':
      case u'(':
      case u')':
      case u',':
      case u'+':
      case u'-':
      case u'*':
      case u'/':
        t.text = String(1, c);
        ++pos_;
        return t;
      default:
        break;
    }
    String shown(1, c);
    if (IsHighSurrogate(c) && pos_ + 1 < text_.size()) shown += text_[pos_ + 1];
    ParseError(Format(SExprInvalidChar, {shown}));
  }

  const String& text_;
  size_t pos_ = 0;
};

std::unique_ptr<TExprNode> MakeNode(TExprNodeClass cls, TCANOperator op) {
  auto node = std::make_unique<TExprNode>();
  node->NodeClass = cls;
  node->Operator = op;
  return node;
}

// The single definition of which operators are aggregates. The parser's scope rules, the
// collection of accumulator nodes and Eval all go by it.
bool IsAggregateOp(TCANOperator op) {
  return op == coSUM || op == coCOUNT || op == coMIN || op == coMAX || op == coAVG;
}

// Name and permitted argument count of a function. A function added to the table also needs a
// branch in EvalFunction, or an operator of its own in ParseFunction, to be evaluated.
struct FunctionInfo {
  const Char* name;
  int minArgs;
  int maxArgs;
};

const FunctionInfo* FindFunction(const String& upper) {
  static const FunctionInfo functions[] = {
      {u"UPPER", 1, 1},     {u"LOWER", 1, 1},  {u"SUBSTRING", 2, 3}, {u"TRIM", 1, 2}, {u"TRIMLEFT", 1, 2},
      {u"TRIMRIGHT", 1, 2}, {u"YEAR", 1, 1},   {u"MONTH", 1, 1},     {u"DAY", 1, 1},  {u"HOUR", 1, 1},
      {u"MINUTE", 1, 1},    {u"SECOND", 1, 1}, {u"GETDATE", 0, 0},   {u"DATE", 1, 1}, {u"TIME", 1, 1},
      {u"SUM", 1, 1},       {u"MIN", 1, 1},    {u"MAX", 1, 1},       {u"AVG", 1, 1},  {u"COUNT", 0, 1},
  };
  for (const FunctionInfo& f : functions)
    if (upper == f.name) return &f;
  return nullptr;
}

bool IsDateType(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp || t == ftOraTimeStamp;
}

// A text constant compared with a date or number field takes the field's type, so "'01.02.2020'"
// compares as a date.
Variant ConvertConstant(const Variant& value, TFieldType type) {
  // Constants that are not text keep their type; a number literal compared with a date field, for
  // example, passes through unchanged.
  if (!VarIsStr(value)) return value;
  String text = VarToStr(value);
  try {
    if (type == ftDate) return Variant::FromDate(StrToDate(text));
    if (type == ftTime) return Variant::FromDate(StrToTime(text));
    if (IsDateType(type)) return Variant::FromDate(StrToDateTime(text));
    if (type == ftBoolean) return Variant(StrToBool(text));
    // Number fields get a double whatever their exact type, so '5' compared with an integer field
    // becomes 5.0. That lets the typed steps and the IN lists treat it as a plain number.
    if (IsFilterNumberType(type)) return Variant(static_cast<double>(StrToFloat(text)));
  } catch (const EConvertError& e) {
    throw EDatabaseError(e.Message());
  }
  return value;
}

// Recursive descent with one token of lookahead: token_ is the next unread token, and a Parse
// method returns with token_ just past what it consumed. The call order sets the precedence,
// loosest first: OR, AND, NOT, comparison, sum, term, factor. The resolver and the name list are
// held by reference and must outlive the parser.
class Parser {
 public:
  Parser(const String& text, TFilterOptions options, TParserOptions parserOptions,
         const TFilterExpr::TFieldResolver& resolver, std::vector<String>& fieldNames)
      : lexer_(text),
        options_(options),
        parserOptions_(parserOptions),
        resolver_(resolver),
        fieldNames_(fieldNames) {
    Advance();
  }

  std::unique_ptr<TExprNode> ParseAll() {
    if (token_.kind == tkEnd) ParseError(Format(SExprExpected, {String(SExprNothing)}));
    auto root = ParseOr();
    // ParseOr stops at the first token it cannot use, so leftovers are detected here. In A = 1 B
    // the name B raises SExprTermination.
    if (token_.kind != tkEnd) ParseError(SExprTermination);
    return root;
  }

  // Meaningful after ParseAll, since the flag is set as aggregate calls are parsed.
  bool SawAggregate() const { return sawAggregate_; }

 private:
  void Advance() { token_ = lexer_.Next(); }

  String Describe(const Token& t) const {
    switch (t.kind) {
      case tkEnd:
        return SExprNothing;
      case tkString:
        return QuotedStr(t.text);
      default:
        return t.text;
    }
  }

  bool IsSymbol(const Char* s) const { return token_.kind == tkSymbol && token_.text == s; }
  bool IsKeyword(const Char* s) const { return token_.kind == tkKeyword && token_.text == s; }

  // Consumes the symbol or raises the given message with the offending token filled in.
  void Expect(const Char* symbol, const Char* message) {
    if (!IsSymbol(symbol)) ParseError(Format(message, {Describe(token_)}));
    Advance();
  }

  // Counts one level for the lifetime of a Parse call. The destructor restores the count on normal
  // returns and on exceptions alike.
  struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) {
      if (++depth_ > kMaxDepth) {
        // The destructor does not run for an object whose constructor throws, so the count is
        // taken back by hand.
        --depth_;
        ParseError(SExprTooDeep);
      }
    }
    ~DepthGuard() { --depth_; }
    int& depth_;
  };

  std::unique_ptr<TExprNode> ParseOr() {
    DepthGuard guard(depth_);
    auto left = ParseAnd();
    // Looping instead of recursing makes equal operators group to the left and keeps a long chain
    // at the same parser depth.
    while (IsKeyword(u"OR")) {
      Advance();
      auto right = ParseAnd();
      left = Binary(nodeBINARY, coOR, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseAnd() {
    DepthGuard guard(depth_);
    auto left = ParseNot();
    while (IsKeyword(u"AND")) {
      Advance();
      auto right = ParseNot();
      left = Binary(nodeBINARY, coAND, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseNot() {
    DepthGuard guard(depth_);
    if (IsKeyword(u"NOT")) {
      Advance();
      auto node = MakeNode(nodeUNARY, coNOT);
      // The operand is again a NOT or a whole comparison, so NOT A = 1 means NOT (A = 1), and NOT
      // NOT A is accepted.
      node->Args.push_back(ParseNot());
      return node;
    }
    return ParseCompare();
  }

  // Takes at most one comparison. In A = B = C the second = is left unread, and ParseAll reports
  // it as trailing text.
  std::unique_ptr<TExprNode> ParseCompare() {
    DepthGuard guard(depth_);
    auto left = ParseSum();
    if (token_.kind == tkSymbol) {
      TCANOperator op = coNOTDEFINED;
      if (token_.text == u"=")
        op = coEQ;
      else if (token_.text == u"<>")
        op = coNE;
      else if (token_.text == u"<")
        op = coLT;
      else if (token_.text == u">")
        op = coGT;
      else if (token_.text == u"<=")
        op = coLE;
      else if (token_.text == u">=")
        op = coGE;
      if (op != coNOTDEFINED) {
        Advance();
        // NULL has to be caught before ParseSum, because ParseFactor refuses it as an operand. A =
        // NULL becomes the IS NULL test and A <> NULL the IS NOT NULL test; ordering against NULL
        // is an error.
        if (IsKeyword(u"NULL")) {
          if (op != coEQ && op != coNE) ParseError(SExprBadNullTest);
          Advance();
          auto node = MakeNode(nodeUNARY, op == coEQ ? coISBLANK : coNOTBLANK);
          node->Args.push_back(std::move(left));
          return node;
        }
        auto right = ParseSum();
        // Must come before the moves below, while both operands can still be reached through left
        // and right.
        CoerceConstants(*left, *right);
        return Binary(nodeCOMPARE, op, std::move(left), std::move(right));
      }
    }
    bool negated = false;
    // A NOT after the operand belongs to LIKE or IN. It is stored as Negated on that node, not as
    // a separate NOT node.
    if (IsKeyword(u"NOT")) {
      Advance();
      negated = true;
      if (!IsKeyword(u"LIKE") && !IsKeyword(u"IN")) ParseError(SInvalidKeywordUse);
    }
    if (IsKeyword(u"LIKE")) {
      Advance();
      // The pattern is not converted to the field's type, unlike the operand of = or <, so LIKE
      // '12%' on a number field keeps its text pattern.
      auto right = ParseSum();
      auto node = Binary(nodeCOMPARE, coLIKE, std::move(left), std::move(right));
      node->Negated = negated;
      return node;
    }
    if (IsKeyword(u"IN")) {
      Advance();
      return ParseIn(std::move(left), negated);
    }
    if (IsKeyword(u"IS")) {
      Advance();
      bool isNot = false;
      if (IsKeyword(u"NOT")) {
        Advance();
        isNot = true;
      }
      if (!IsKeyword(u"NULL")) ParseError(SInvalidKeywordUse);
      Advance();
      auto node = MakeNode(nodeUNARY, isNot ? coNOTBLANK : coISBLANK);
      node->Args.push_back(std::move(left));
      return node;
    }
    return left;
  }

  // Builds a node whose Args[0] is the tested value and whose later Args are list elements, each
  // wrapping one value in its own Args[0]. InLookups::Prepare and EvalCompare depend on this
  // layout.
  std::unique_ptr<TExprNode> ParseIn(std::unique_ptr<TExprNode> left, bool negated) {
    Expect(u"(", SExprNoLParen);
    auto node = MakeNode(nodeBINARY, coIN);
    node->Negated = negated;
    if (IsSymbol(u")")) ParseError(SExprEmptyInList);
    // The raw pointer stays good after the move: ownership passes to node->Args, and growth of
    // that vector moves the owning pointers, not the nodes.
    TExprNode* tested = left.get();
    node->Args.push_back(std::move(left));
    for (;;) {
      auto element = MakeNode(nodeLISTELEM, coLISTELEM2);
      auto value = ParseSum();
      if (value->NodeClass == nodeCONST && VarIsNull(value->Value)) ParseError(SExprBadNullTest);
      // Converting per element lets the texts in D IN ('01.02.2020', '02.02.2020') become dates
      // once, at parse time.
      CoerceConstants(*tested, *value);
      element->Args.push_back(std::move(value));
      node->Args.push_back(std::move(element));
      if (IsSymbol(u",")) {
        Advance();
        continue;
      }
      if (IsSymbol(u")")) {
        Advance();
        break;
      }
      ParseError(Format(SExprNoRParenOrComma, {Describe(token_)}));
    }
    return node;
  }

  std::unique_ptr<TExprNode> ParseSum() {
    DepthGuard guard(depth_);
    auto left = ParseTerm();
    // The loop groups to the left, so 10 - 3 - 2 is (10 - 3) - 2 = 5 and not 9.
    while (IsSymbol(u"+") || IsSymbol(u"-")) {
      TCANOperator op = token_.text == u"+" ? coADD : coSUB;
      CheckArithmetic();
      Advance();
      auto right = ParseTerm();
      left = Binary(nodeBINARY, op, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseTerm() {
    DepthGuard guard(depth_);
    auto left = ParseFactor();
    while (IsSymbol(u"*") || IsSymbol(u"/")) {
      TCANOperator op = token_.text == u"*" ? coMUL : coDIV;
      CheckArithmetic();
      Advance();
      auto right = ParseFactor();
      left = Binary(nodeBINARY, op, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<TExprNode> ParseFactor() {
    DepthGuard guard(depth_);
    if (IsSymbol(u"-")) {
      CheckArithmetic();
      Advance();
      auto operand = ParseFactor();
      // A minus before a number literal is folded into the constant. For A = -5 the right side
      // thus stays a nodeCONST, which constant conversion, the IN lists and the typed number
      // comparison all look for.
      if (operand->NodeClass == nodeCONST && VarIsNumeric(operand->Value)) {
        operand->Value = -operand->Value;
        return operand;
      }
      auto node = MakeNode(nodeUNARY, coMINUS);
      node->Args.push_back(std::move(operand));
      return node;
    }
    if (IsSymbol(u"(")) {
      Advance();
      // Parentheses go back to the loosest level, so they can hold a full condition as well as
      // arithmetic.
      auto inner = ParseOr();
      Expect(u")", SExprNoRParen);
      return inner;
    }
    switch (token_.kind) {
      case tkString:
      case tkNumber: {
        auto node = MakeNode(nodeCONST, coCONST2);
        node->Value = token_.value;
        node->DataType = token_.kind == tkString    ? ftWideString
                         : VarIsFloat(token_.value) ? ftFloat
                                                    : ftInteger;
        Advance();
        return node;
      }
      case tkKeyword: {
        if (token_.text == u"TRUE" || token_.text == u"FALSE") {
          auto node = MakeNode(nodeCONST, coCONST2);
          node->Value = Variant(token_.text == u"TRUE");
          node->DataType = ftBoolean;
          Advance();
          return node;
        }
        if (token_.text == u"NULL") ParseError(SExprBadNullTest);
        ParseError(Format(SExprExpected, {Describe(token_)}));
      }
      case tkName: {
        // Copied because the following Advance overwrites token_.
        Token name = token_;
        Advance();
        if (!name.quotedName && IsSymbol(u"(")) return ParseFunction(name.text);
        return FieldNode(name.text);
      }
      default:
        ParseError(Format(SExprExpected, {Describe(token_)}));
    }
  }

  // Called with token_ on the opening parenthesis. UPPER, LOWER and the aggregates get operators
  // of their own and a unary node; the other functions share coFUNCTION2 and are told apart at
  // evaluation by the upper-cased Name.
  std::unique_ptr<TExprNode> ParseFunction(const String& name) {
    String upper = UpperCase(name);
    const FunctionInfo* info = FindFunction(upper);
    if (!info) ParseError(Format(SExprUnknownFunction, {name}));
    TCANOperator op = coFUNCTION2;
    TExprNodeClass cls = nodeFUNC;
    if (upper == u"UPPER")
      op = coUPPER, cls = nodeUNARY;
    else if (upper == u"LOWER")
      op = coLOWER, cls = nodeUNARY;
    else if (upper == u"SUM")
      op = coSUM, cls = nodeUNARY;
    else if (upper == u"MIN")
      op = coMIN, cls = nodeUNARY;
    else if (upper == u"MAX")
      op = coMAX, cls = nodeUNARY;
    else if (upper == u"AVG")
      op = coAVG, cls = nodeUNARY;
    else if (upper == u"COUNT")
      op = coCOUNT, cls = nodeUNARY;
    bool aggregate = IsAggregateOp(op);
    // Aggregates need poAggregate and the other functions need poExtSyntax. Without the latter,
    // UPPER(A) is reported exactly like an unknown function.
    if (aggregate && !parserOptions_.Contains(poAggregate)) ParseError(SExprNoAggFilter);
    if (!aggregate && !parserOptions_.Contains(poExtSyntax)) ParseError(Format(SExprUnknownFunction, {name}));
    // Aggregates cannot be nested: SUM(MAX(A)) raises the scope error when MAX is reached.
    if (aggregate && insideAggregate_) ParseError(SExprBadScope);
    auto node = MakeNode(cls, op);
    node->Name = upper;
    Advance();  // (
    bool savedInside = insideAggregate_;
    // Set before the arguments are parsed, because FieldNode consults it to accept fields in
    // aggregate mode. Restored once the arguments are done.
    if (aggregate) insideAggregate_ = true;
    // COUNT(*) leaves Args empty, and Accumulate takes the empty list as the sign to count records
    // instead of values.
    if (op == coCOUNT && IsSymbol(u"*")) {
      Advance();
    } else if (!IsSymbol(u")")) {
      for (;;) {
        node->Args.push_back(ParseOr());
        if (IsSymbol(u",")) {
          Advance();
          continue;
        }
        break;
      }
    }
    insideAggregate_ = savedInside;
    Expect(u")", SExprNoRParenOrComma);
    int count = static_cast<int>(node->Args.size());
    // The count is checked once the closing parenthesis has been read, so SUBSTRING(A) is reported
    // as a wrong argument count and not as a syntax error.
    if (count < info->minArgs || count > info->maxArgs) ParseError(Format(SExprArgCount, {upper}));
    if (aggregate) sawAggregate_ = true;
    return node;
  }

  std::unique_ptr<TExprNode> FieldNode(const String& name) {
    // In aggregate mode a field has one value per record while the result covers many, so it may
    // appear only inside an aggregate: SUM(A) + B raises the scope error.
    if (parserOptions_.Contains(poAggregate) && !insideAggregate_) ParseError(SExprBadScope);
    auto node = MakeNode(nodeFIELD, coFIELD2);
    node->Name = name;
    // The resolver is optional. Without one the node carries just the name, and a reader that
    // understands names has to supply the value.
    if (resolver_) resolver_(name, node->Field, node->DataType);
    bool known = false;
    // Names are gathered once regardless of case, in the spelling that came first: for Price > 1
    // AND PRICE < 9 the list holds Price.
    for (const String& f : fieldNames_) known = known || AnsiSameText(f, name);
    if (!known) fieldNames_.push_back(name);
    return node;
  }

  // Arithmetic is open to extended syntax and to aggregate expressions. A unary minus counts as
  // arithmetic too.
  void CheckArithmetic() const {
    if (!parserOptions_.Contains(poExtSyntax) && !parserOptions_.Contains(poAggregate))
      ParseError(SExprNoArith);
  }

  // Works in both directions, so '5' < A is converted like A > '5'. Nothing happens unless one
  // side is a bare field and the other a bare constant.
  static void CoerceConstants(TExprNode& a, TExprNode& b) {
    if (a.NodeClass == nodeFIELD && b.NodeClass == nodeCONST) b.Value = ConvertConstant(b.Value, a.DataType);
    if (b.NodeClass == nodeFIELD && a.NodeClass == nodeCONST) a.Value = ConvertConstant(a.Value, b.DataType);
  }

  static std::unique_ptr<TExprNode> Binary(TExprNodeClass cls, TCANOperator op,
                                           std::unique_ptr<TExprNode> left,
                                           std::unique_ptr<TExprNode> right) {
    auto node = MakeNode(cls, op);
    node->Args.push_back(std::move(left));
    node->Args.push_back(std::move(right));
    return node;
  }

  Lexer lexer_;
  Token token_;
  TFilterOptions options_;
  TParserOptions parserOptions_;
  const TFilterExpr::TFieldResolver& resolver_;
  std::vector<String>& fieldNames_;
  int depth_ = 0;
  bool insideAggregate_ = false;
  bool sawAggregate_ = false;
};

// Whether a node can stand where a condition is wanted; raises the framework's message if not.
void CheckBoolean(const TExprNode& node) {
  switch (node.NodeClass) {
    case nodeCOMPARE:
      return;
    case nodeBINARY:
      // AND and OR are conditions only if both sides are, so the check descends; in A = 1 AND B +
      // 2 it fails on the sum.
      if (node.Operator == coAND || node.Operator == coOR) {
        CheckBoolean(*node.Args[0]);
        CheckBoolean(*node.Args[1]);
        return;
      }
      if (node.Operator == coIN) return;
      break;
    case nodeUNARY:
      if (node.Operator == coNOT) {
        CheckBoolean(*node.Args[0]);
        return;
      }
      if (node.Operator == coISBLANK || node.Operator == coNOTBLANK) return;
      break;
    case nodeFIELD:
      // A field of unknown or variant type is let through, as its values are not known yet. Truth
      // raises the error later if a value does not convert to a Boolean.
      if (node.DataType == ftBoolean || node.DataType == ftUnknown || node.DataType == ftVariant) return;
      ParseError(Format(SExprNotBoolean, {node.Name}));
    case nodeCONST:
      if (VarType(node.Value) == varBoolean) return;
      break;
    default:
      break;
  }
  ParseError(SExprBoolExpected);
}

// The collected pointers refer to nodes owned by the tree and later identify the accumulators, so
// the tree must stay in place while they are used.
void CollectAggregates(const TExprNode& node, std::vector<const TExprNode*>& out) {
  if (node.NodeClass == nodeUNARY && IsAggregateOp(node.Operator)) {
    out.push_back(&node);
    // No need to look below an aggregate, since the parser refuses nested ones.
    return;
  }
  for (const auto& child : node.Args) CollectAggregates(*child, out);
}

// Turns an unassigned value into Null, so that later code can test with VarIsNull alone.
Variant NormalizeNull(Variant v) {
  if (VarIsEmpty(v)) return Null();
  return v;
}

// Three-valued truth: 1 true, 0 false, -1 unknown.
int Truth(const Variant& v) {
  if (VarIsEmptyOrNull(v)) return -1;
  try {
    return v.AsBoolean() ? 1 : 0;
  } catch (const Exception&) {
    // A failed conversion, such as a text in a variant field used as a condition, is reported as a
    // missing Boolean rather than as a conversion failure.
    throw EDatabaseError(SExprBoolExpected);
  }
}

// The inverse of Truth: unknown becomes Null, so that it can travel up through Eval as a Variant.
Variant FromTruth(int t) { return t < 0 ? Null() : Variant(t == 1); }

String ConstantText(const Variant& v) {
  if (VarIsNull(v)) return u"NULL";
  if (VarType(v) == varBoolean) return v.AsBoolean() ? u"TRUE" : u"FALSE";
  if (VarIsStr(v)) return QuotedStr(VarToStr(v));
  if (VarType(v) == varDate) return QuotedStr(DateTimeToStr(VarToDateTime(v)));
  if (VarIsFloat(v)) {
    // A copy of the settings with a fixed dot, so that a dumped 1.5 does not change with the
    // regional decimal separator.
    TFormatSettings fs = FormatSettings;
    fs.DecimalSeparator = u'.';
    return FloatToStr(v.AsDouble(), fs);
  }
  return VarToStr(v);
}

void DumpNode(const TExprNode& node, String& out) {
  switch (node.NodeClass) {
    case nodeFIELD:
      out += u"[" + node.Name + u"]";
      return;
    case nodeCONST:
      out += ConstantText(node.Value);
      return;
    default:
      break;
  }
  // Node class and operator are written as their enumeration values, so reordering either
  // enumeration changes the dump of the same expression.
  out += u"(" + IntToStr(static_cast<int>(node.NodeClass)) + u":" + IntToStr(static_cast<int>(node.Operator));
  if (node.Negated) out += u" NOT";
  if (!node.Name.empty()) out += u" " + node.Name;
  for (const auto& child : node.Args) {
    out += u" ";
    DumpNode(*child, out);
  }
  out += u")";
}

}  // namespace

// ======================= LIKE =======================

bool IsLikeLiteralAt(std::u16string_view pattern, size_t at) {
  // Recognises one character in brackets, such as [%], which stands for itself. The length test
  // comes first, so a position at or past the end of the pattern yields false without reading it.
  return at + 2 < pattern.size() && pattern[at] == u'[' && pattern[at + 2] == u']';
}

String FilterLikeEscape(const String& text) {
  String out;
  out.reserve(text.size());
  for (Char c : text) {
    // The opening bracket is escaped as well, or a text like [a] would be read as the literal a. A
    // closing bracket needs nothing, being special only after an opening one. 50% becomes 50[%].
    if (c == u'%' || c == u'*' || c == u'_' || c == u'[') {
      out += u'[';
      out += c;
      out += u']';
    } else {
      out += c;
    }
  }
  return out;
}

bool FilterLikeMatch(const String& text, const String& pattern, bool caseInsensitive) {
  if (!caseInsensitive) return FilterLikeMatchExact(text, pattern);
  // Upper-cases both sides on each call. Code that runs per record can prepare the pattern once
  // and call FilterLikeMatchExact directly, as the typed LIKE step does.
  return FilterLikeMatchExact(AnsiUpperCase(text), AnsiUpperCase(pattern));
}

bool FilterLikeMatchExact(std::u16string_view t, std::u16string_view p) {
  // Iterative matching with one backtrack point: linear in practice, no recursion on hostile input.
  size_t ti = 0, pi = 0, starP = std::u16string_view::npos, starT = 0;
  // With a*b against aXbYb, the star is noted at pattern position 1 and text position 1. X fails,
  // so the star absorbs it and b matches; Y then finds the pattern used up, so the star absorbs
  // more until the last b matches at the end. Retrying just the latest star is enough, because an
  // earlier one could gain nothing by absorbing more.
  while (ti < t.size()) {
    const bool literal = IsLikeLiteralAt(p, pi);
    // The star is tested before plain equality; otherwise a star in the text would use it up as an
    // ordinary character.
    if (!literal && pi < p.size() && (p[pi] == u'%' || p[pi] == u'*')) {
      starP = pi++;
      starT = ti;
    } else if (literal ? p[pi + 1] == t[ti] : pi < p.size() && (p[pi] == u'_' || p[pi] == t[ti])) {
      // A bracketed literal is three units of pattern for one unit of text. Matching goes by
      // UTF-16 units, so one underscore covers half of a surrogate pair.
      pi += literal ? 3 : 1;
      ++ti;
    } else if (starP != std::u16string_view::npos) {
      pi = starP + 1;
      ti = ++starT;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == u'%' || p[pi] == u'*')) ++pi;
  // Stars left over match the empty rest; anything else left in the pattern means the text was too
  // short.
  return pi == p.size();
}

// ======================= TFilterExpr =======================

struct TFilterExpr::AggregateState {
  const TExprNode* node = nullptr;
  Variant sum;
  Variant min;
  Variant max;
  // Counts non-null values, or records in the case of COUNT(*). It also serves as the divisor of
  // AVG.
  Int64 count = 0;
};

namespace {

// A whole number or a float that a double holds exactly, so that equality of doubles is the
// comparison's equality.
bool PlainNumber(const Variant& v, double& out) {
  switch (VarType(v)) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
      const Int64 i = v.AsInt64();
      // Above 2 to the 53rd, 9007199254740992, neighbouring integers can share one double:
      // 9007199254740993 would round to that same number and compare equal. Such values are left
      // to the Variant comparison.
      if (i > (Int64(1) << 53) || i < -(Int64(1) << 53)) return false;
      out = static_cast<double>(i);
      return true;
    }
    case varSingle:
    case varDouble:
      out = v.AsDouble();
      return std::isfinite(out);
    default:
      return false;
  }
}

// The text as compared: by the collation's primary weights when case is ignored, else as it is.
std::u32string TextKey(const String& text, bool caseInsensitive) {
  // The list elements and the value looked up must be keyed with the same flag, or equal texts
  // would give different keys.
  if (caseInsensitive) return AnsiTextSortKey(text);
  return std::u32string(text.begin(), text.end());
}

}  // namespace

// A pasted list of thousands of values was compared with every record element by element.
struct TFilterExpr::InLookups {
  struct List {
    bool texts = false;  // every element that is not Null is a text; else every one is a plain number
    bool hasNull = false;
    std::unordered_set<std::u32string> keys;
    std::unordered_set<double> numbers;
    // A short list is scanned: cheaper than hashing a double for each record.
    std::vector<double> fewNumbers;
    bool HasNumber(double x) const {
      // The size decides which container is valid, as Prepare fills fewNumbers for up to 8
      // distinct values. Duplicates do not count: ten elements with eight distinct numbers are
      // still scanned.
      if (numbers.size() > kScanned) return numbers.count(x) != 0;
      for (const double n : fewNumbers)
        if (n == x) return true;
      return false;
    }
    static constexpr size_t kScanned = 8;
  };
  std::unordered_map<const TExprNode*, List> lists;

  void Collect(const TExprNode& root, bool caseInsensitive) {
    // Walks the tree with an explicit stack; the order of visits does not matter, since each IN
    // node is prepared on its own.
    std::vector<const TExprNode*> stack{&root};
    while (!stack.empty()) {
      const TExprNode* node = stack.back();
      stack.pop_back();
      for (const auto& child : node->Args) stack.push_back(child.get());
      if (node->Operator == coIN) Prepare(*node, caseInsensitive);
    }
  }

  // Enters a list in the map if it can be answered by lookup, and otherwise returns without an
  // entry, which sends the node to element-by-element comparison.
  void Prepare(const TExprNode& node, bool caseInsensitive) {
    List list;
    bool anyText = false;
    bool anyNumber = false;
    for (size_t i = 1; i < node.Args.size(); ++i) {
      const TExprNode& element = *node.Args[i];
      // A field or an expression as an element can differ from record to record, so such a list
      // cannot be prepared.
      if (element.Args.size() != 1 || element.Args[0]->NodeClass != nodeCONST) return;
      const Variant v = NormalizeNull(element.Args[0]->Value);
      double number = 0;
      if (VarIsNull(v)) {
        list.hasNull = true;
      } else if (VarIsStr(v)) {
        anyText = true;
        list.keys.insert(TextKey(VarToStr(v), caseInsensitive));
      } else if (PlainNumber(v, number)) {
        anyNumber = true;
        list.numbers.insert(number);
      } else {
        return;
      }
      // Texts and numbers together are not prepared, because CompareValues converts a text to the
      // type of the other side, pair by pair, and one set of keys cannot express that.
      if (anyText && anyNumber) return;
    }
    list.texts = anyText;
    if (list.numbers.size() <= List::kScanned)
      list.fewNumbers.assign(list.numbers.begin(), list.numbers.end());
    lists.emplace(&node, std::move(list));
  }

  // Whether the list holds the value; false when the value is of a kind the list was not made for
  // (the caller then compares element by element).
  bool Find(const TExprNode& node, const Variant& value, bool caseInsensitive, bool& found) const {
    // The return value says whether the lookup could decide; the answer itself is in found, which
    // is left alone when false is returned. A text tested against a number list, for instance,
    // needs the conversion made by CompareValues.
    auto at = lists.find(&node);
    if (at == lists.end()) return false;
    const List& list = at->second;
    double number = 0;
    if (list.texts && VarIsStr(value))
      found = list.keys.count(TextKey(VarToStr(value), caseInsensitive)) != 0;
    else if (!list.texts && PlainNumber(value, number))
      found = list.HasNumber(number);
    else
      return false;
    return true;
  }
};

// The tree as steps that read the fields typed where a comparison allows: a field compared with a
// plain number, LIKE with a text constant, IN with a list of plain numbers. The rest is evaluated as
// Eval does; the typed steps give the same answers (a value they cannot take typed goes through
// EvalCompare).
struct TFilterExpr::TypedSteps {
  enum Kind { kAnd, kOr, kNot, kCompareNumber, kLike, kInNumbers, kInNumbersOrNull, kIsNull, kOther };
  struct Step {
    Kind kind = kOther;
    const TExprNode* node = nullptr;
    // Indices into steps rather than pointers, since the vector can reallocate while the tree is
    // being compiled.
    int left = -1;
    int right = -1;
    double number = 0;
    String pattern;  // upper-cased when case is ignored
    const InLookups::List* list = nullptr;
  };
  std::vector<Step> steps;
  int root = -1;

  // Recognises f IN (...) OR f IS NULL over one field, in that order and without NOT. Fields are
  // matched by their object, or by name regardless of case when neither is resolved.
  static bool InOrNullOfOneField(const Step& in, const Step& null) {
    if (in.kind != kInNumbers || in.node->Negated || null.kind != kIsNull || null.node->Operator != coISBLANK)
      return false;
    const TExprNode& a = *in.node->Args[0];
    const TExprNode& b = *null.node->Args[0];
    return a.Field ? a.Field == b.Field : !b.Field && AnsiSameText(a.Name, b.Name);
  }

  static bool FieldThenConstant(const TExprNode& node) {
    return node.Args.size() == 2 && node.Args[0]->NodeClass == nodeFIELD &&
           node.Args[1]->NodeClass == nodeCONST;
  }

  // Appends the steps of the children before the node's own and returns its index, so the root
  // comes last. Nodes that match no typed form stay kOther and go through Eval.
  int Compile(const TExprNode& node, const InLookups& lookups, bool caseInsensitive) {
    Step step;
    step.node = &node;
    if (node.NodeClass == nodeBINARY && (node.Operator == coAND || node.Operator == coOR)) {
      // When an OR is later narrowed to kInNumbersOrNull, it keeps left and right, which
      // TypedTruth needs to fall back to the ordinary OR.
      step.kind = node.Operator == coAND ? kAnd : kOr;
      step.left = Compile(*node.Args[0], lookups, caseInsensitive);
      step.right = Compile(*node.Args[1], lookups, caseInsensitive);
      // "f In (…) OR f Is Null", as a ticked list with a blank gives it: one read per record.
      if (step.kind == kOr &&
          InOrNullOfOneField(steps[static_cast<size_t>(step.left)], steps[static_cast<size_t>(step.right)]))
        step.kind = kInNumbersOrNull;
    } else if (node.NodeClass == nodeUNARY && node.Operator == coNOT) {
      step.kind = kNot;
      step.left = Compile(*node.Args[0], lookups, caseInsensitive);
    } else if (node.NodeClass == nodeUNARY && (node.Operator == coISBLANK || node.Operator == coNOTBLANK) &&
               node.Args[0]->NodeClass == nodeFIELD) {
      step.kind = kIsNull;
    } else if (node.Operator == coIN) {
      auto at = lookups.lists.find(&node);
      // Lists of texts have no typed step; such a node stays kOther and reaches the prepared keys
      // through EvalCompare.
      if (node.Args[0]->NodeClass == nodeFIELD && at != lookups.lists.end() && !at->second.texts) {
        step.kind = kInNumbers;
        step.list = &at->second;
      }
    } else if (node.NodeClass == nodeCOMPARE && FieldThenConstant(node)) {
      const Variant& constant = node.Args[1]->Value;
      if (node.Operator == coLIKE && VarIsStr(constant)) {
        step.kind = kLike;
        step.pattern = caseInsensitive ? AnsiUpperCase(VarToStr(constant)) : VarToStr(constant);
      } else if (node.Operator >= coEQ && node.Operator <= coLE && PlainNumber(constant, step.number)) {
        step.kind = kCompareNumber;
      }
    }
    steps.push_back(std::move(step));
    return static_cast<int>(steps.size()) - 1;
  }
};

// Returns 1, 0 or -1 for unknown, like Truth. A typed case that meets a value it cannot use breaks
// out of the switch to the general comparison at the end.
int TFilterExpr::TypedTruth(int index, TFilterRecordValues& values, const TFieldReader& reader) const {
  const TypedSteps::Step& step = typedSteps_->steps[static_cast<size_t>(index)];
  const TExprNode& node = *step.node;
  switch (step.kind) {
    case TypedSteps::kAnd: {
      const int a = TypedTruth(step.left, values, reader);
      // An unknown left side does not settle an AND, as a false right side still makes the whole
      // false.
      if (a == 0) return 0;
      const int b = TypedTruth(step.right, values, reader);
      if (b == 0) return 0;
      return a < 0 || b < 0 ? -1 : 1;
    }
    case TypedSteps::kInNumbersOrNull: {
      const TypedSteps::Step& in = typedSteps_->steps[static_cast<size_t>(step.left)];
      const TFilterFieldValue v = values.ReadTyped(*in.node->Args[0]);
      // A null field makes the IS NULL side true, which settles the OR whatever the IN side gives.
      if (v.Kind == TFilterFieldValue::fvNull) return 1;
      if (v.Kind == TFilterFieldValue::fvNumber && !std::isnan(v.Number)) {
        if (in.list->HasNumber(v.Number)) return 1;
        // The field is not null here, so the IS NULL side is false and the result is that of the
        // IN side alone: unknown if the list holds a Null, else false.
        return in.list->hasNull ? -1 : 0;
      }
      // A value the step cannot take typed: the two sides as an OR takes them.
      [[fallthrough]];
    }
    case TypedSteps::kOr: {
      const int a = TypedTruth(step.left, values, reader);
      if (a == 1) return 1;
      const int b = TypedTruth(step.right, values, reader);
      if (b == 1) return 1;
      return a < 0 || b < 0 ? -1 : 0;
    }
    case TypedSteps::kNot: {
      const int t = TypedTruth(step.left, values, reader);
      return t < 0 ? -1 : 1 - t;
    }
    case TypedSteps::kCompareNumber: {
      const TFilterFieldValue v = values.ReadTyped(*node.Args[0]);
      if (v.Kind == TFilterFieldValue::fvNull) return -1;
      // A NaN does not order like other numbers, so it is passed to the general comparison along
      // with values that are not numbers.
      if (v.Kind != TFilterFieldValue::fvNumber || std::isnan(v.Number)) break;
      const double x = v.Number, y = step.number;
      switch (node.Operator) {
        case coEQ:
          return x == y;
        case coNE:
          return x != y;
        case coGT:
          return x > y;
        case coLT:
          return x < y;
        case coGE:
          return x >= y;
        default:
          return x <= y;
      }
    }
    case TypedSteps::kLike: {
      const TFilterFieldValue v = values.ReadTyped(*node.Args[0]);
      if (v.Kind == TFilterFieldValue::fvNull) return -1;
      if (v.Kind != TFilterFieldValue::fvText) break;
      // Compile has already upper-cased the pattern, so only the field's text is converted per
      // record.
      const bool match = options_.Contains(foCaseInsensitive)
                             ? FilterLikeMatchExact(AnsiUpperCase(String(v.Text)), step.pattern)
                             : FilterLikeMatchExact(v.Text, step.pattern);
      return match != node.Negated;
    }
    case TypedSteps::kInNumbers: {
      const TFilterFieldValue v = values.ReadTyped(*node.Args[0]);
      if (v.Kind == TFilterFieldValue::fvNull) return -1;
      if (v.Kind != TFilterFieldValue::fvNumber || std::isnan(v.Number)) break;
      if (step.list->HasNumber(v.Number)) return !node.Negated;
      // A miss against a list with a Null is unknown with and without NOT, because the Null might
      // have been equal to the value.
      if (step.list->hasNull) return -1;
      return node.Negated;
    }
    case TypedSteps::kIsNull: {
      const TFilterFieldValue v = values.ReadTyped(*node.Args[0]);
      // Here the reader could not tell whether the field is null, so the value is fetched as a
      // Variant and tested by Eval.
      if (v.Kind == TFilterFieldValue::fvOther) return Truth(Eval(node, reader));
      return (v.Kind == TFilterFieldValue::fvNull) == (node.Operator == coISBLANK);
    }
    case TypedSteps::kOther:
      return Truth(Eval(node, reader));
  }
  // A value the step cannot take typed: the comparison as Eval makes it.
  return Truth(EvalCompare(node, reader));
}

bool TFilterExpr::Matches(TFilterRecordValues& values) const {
  // Gives the steps a way back to Variant reads of the same record. It captures values by
  // reference and is used within this call only.
  const TFieldReader reader = [&values](const TExprNode& node) { return values.ReadVariant(node); };
  // An expression with aggregates has no typed steps and is evaluated through the reader.
  if (!typedSteps_) return Matches(reader);
  return TypedTruth(typedSteps_->root, values, reader) == 1;
}

TFilterExpr::TFilterExpr(const String& text, TFilterOptions options, TParserOptions parserOptions,
                         const TFieldResolver& resolver)
    : text_(text), options_(options), parserOptions_(parserOptions) {
  // The parser fills fieldNames_ and the tree; neither it nor the resolver is kept after
  // construction.
  Parser parser(text, options, parserOptions, resolver, fieldNames_);
  root_ = parser.ParseAll();
  hasAggregate_ = parser.SawAggregate();
  if (parserOptions.Contains(poAggregate)) {
    // In aggregate mode at least one aggregate is required and the result may be of any type.
    // Otherwise the expression is a filter, and its root must be a condition.
    if (!hasAggregate_) ParseError(SExprNotAgg);
    std::vector<const TExprNode*> nodes;
    CollectAggregates(*root_, nodes);
    for (const TExprNode* node : nodes) {
      AggregateState state;
      state.node = node;
      aggregates_.push_back(state);
    }
  } else {
    CheckBoolean(*root_);
  }
  inLookups_ = std::make_unique<InLookups>();
  // The lookups must be complete before Compile runs, as the steps store pointers into them. Both
  // are built with the same case setting that is used later at evaluation.
  inLookups_->Collect(*root_, options.Contains(foCaseInsensitive));
  if (!hasAggregate_) {
    typedSteps_ = std::make_unique<TypedSteps>();
    typedSteps_->root = typedSteps_->Compile(*root_, *inLookups_, options.Contains(foCaseInsensitive));
  }
}

// Binds names to the dataset's fields during parsing. The nodes hold plain TField pointers, so the
// fields must live as long as the expression is evaluated through them.
TFilterExpr::TFilterExpr(TDataSet* dataSet, const String& text, TFilterOptions options,
                         TParserOptions parserOptions)
    : TFilterExpr(text, options, parserOptions,
                  [dataSet](const String& name, TField*& field, TFieldType& type) {
                    field = dataSet->FindField(name);
                    if (!field) DatabaseErrorFmt(SFieldNotFound, {name}, dataSet);
                    type = field->GetDataType();
                    // Blob fields are refused unless they are memos, whose content is text. Byte
                    // fields are refused by the next test.
                    if (field->IsBlob() && !field->Is<TMemoField>()) DatabaseErrorFmt(SExprBadField, {name});
                    if (type == ftBytes || type == ftVarBytes) DatabaseErrorFmt(SExprBadField, {name});
                  }) {}

// Defined here because the nested types held by the members are complete only in this source file.
TFilterExpr::~TFilterExpr() = default;

TFilterExpr::TFieldReader TFilterExpr::DefaultReader() const {
  return [](const TExprNode& node) -> Variant {
    // A node without a bound field, as left by an expression parsed without a resolver, raises an
    // error instead of being read as null.
    if (!node.Field) DatabaseErrorFmt(SFieldNotFound, {node.Name});
    return node.Field->GetAsVariant();
  };
}

Variant TFieldsFilterValues::ReadVariant(const TExprNode& node) {
  if (!node.Field) DatabaseErrorFmt(SFieldNotFound, {node.Name});
  return node.Field->GetAsVariant();
}

TFilterFieldValue TFieldsFilterValues::ReadTyped(const TExprNode& node) {
  TFilterFieldValue v;
  const TField* field = node.Field;
  // Fields of other kinds than fkData are not read typed: the result goes back as constructed, and
  // the caller turns to ReadVariant.
  if (!field || field->GetFieldKind() != fkData) return v;
  switch (field->GetDataType()) {
    case ftString:
    case ftWideString:
      v.Kind = field->ReadText(v.Text, scratch_) ? TFilterFieldValue::fvText : TFilterFieldValue::fvNull;
      return v;
    case ftFloat:
      v.Kind = field->ReadNumber(v.Number) ? TFilterFieldValue::fvNumber : TFilterFieldValue::fvNull;
      return v;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
    case ftLargeint: {
      Int64 i = 0;
      if (!field->ReadInteger(i)) {
        v.Kind = TFilterFieldValue::fvNull;
      } else if (i <= (Int64(1) << 53) && i >= -(Int64(1) << 53)) {
        v.Kind = TFilterFieldValue::fvNumber;
        v.Number = static_cast<double>(i);
      }
      return v;
    }
    default:
      return v;
  }
}

Variant TFilterExpr::Evaluate(const TFieldReader& reader) const { return Eval(*root_, reader); }

Variant TFilterExpr::Evaluate() const { return Evaluate(DefaultReader()); }

// Unknown counts as no match: with a null A, neither A = 1 nor NOT A = 1 selects the record.
bool TFilterExpr::Matches(const TFieldReader& reader) const { return Truth(Evaluate(reader)) == 1; }

bool TFilterExpr::Matches() const { return Matches(DefaultReader()); }

String TFilterExpr::Dump() const {
  String out;
  DumpNode(*root_, out);
  return out;
}

// Call this before a new pass over the records: Accumulate adds to what is there, and Evaluate
// then reads the totals.
void TFilterExpr::ResetAggregates() {
  for (AggregateState& state : aggregates_) {
    state.sum = Variant();
    state.min = Variant();
    state.max = Variant();
    state.count = 0;
  }
}

void TFilterExpr::Accumulate(const TFieldReader& reader) {
  for (AggregateState& state : aggregates_) {
    const TExprNode& node = *state.node;
    if (node.Operator == coCOUNT && node.Args.empty()) {
      ++state.count;
      continue;
    }
    Variant v = NormalizeNull(Eval(*node.Args[0], reader));
    // Nulls do not take part, so AVG over 10, Null and 20 is 30 / 2 = 15 and not 30 / 3.
    if (VarIsNull(v)) continue;
    ++state.count;
    try {
      switch (node.Operator) {
        case coSUM:
        case coAVG:
          // The first value starts the sum as it is, so the running total begins with that value's
          // type.
          state.sum = VarIsEmpty(state.sum) ? v : state.sum + v;
          break;
        case coMIN:
          if (VarIsEmpty(state.min) || VarCompareValue(v, state.min) == vrLessThan) state.min = v;
          break;
        case coMAX:
          if (VarIsEmpty(state.max) || VarCompareValue(v, state.max) == vrGreaterThan) state.max = v;
          break;
        default:
          break;
      }
    } catch (const Exception&) {
      throw EDatabaseError(SExprTypeMis);
    }
  }
}

void TFilterExpr::Accumulate() { Accumulate(DefaultReader()); }

// Evaluates a node for the record behind the reader, with Null as the unknown result. Aggregate
// nodes return their accumulated totals and do not look at the reader.
Variant TFilterExpr::Eval(const TExprNode& node, const TFieldReader& reader) const {
  switch (node.NodeClass) {
    case nodeCONST:
      return node.Value;
    case nodeFIELD:
      return NormalizeNull(reader(node));
    case nodeCOMPARE:
      return EvalCompare(node, reader);
    case nodeFUNC:
      return EvalFunction(node, reader);
    case nodeUNARY: {
      if (IsAggregateOp(node.Operator)) {
        for (const AggregateState& state : aggregates_) {
          // States are matched by node address, so two SUM calls in one expression keep separate
          // totals.
          if (state.node != &node) continue;
          switch (node.Operator) {
            case coCOUNT:
              return Variant(state.count);
            case coSUM:
              // With no non-null value SUM, MIN, MAX and AVG are Null, whereas COUNT is 0.
              return state.count ? state.sum : Null();
            case coMIN:
              return state.count ? state.min : Null();
            case coMAX:
              return state.count ? state.max : Null();
            case coAVG:
              if (!state.count) return Null();
              try {
                return state.sum / Variant(state.count);
              } catch (const Exception&) {
                throw EDatabaseError(SExprTypeMis);
              }
            default:
              break;
          }
        }
        throw EDatabaseError(Format(SExprOperatorNotSupported,
                                    {static_cast<int>(node.NodeClass), static_cast<int>(node.Operator)}));
      }
      switch (node.Operator) {
        case coNOT: {
          int t = Truth(Eval(*node.Args[0], reader));
          return FromTruth(t < 0 ? -1 : 1 - t);
        }
        case coISBLANK:
          // The null tests give true or false even for a null operand, unlike comparisons, so NOT
          // and AND above them have a definite value to work with.
          return Variant(VarIsEmptyOrNull(Eval(*node.Args[0], reader)));
        case coNOTBLANK:
          return Variant(!VarIsEmptyOrNull(Eval(*node.Args[0], reader)));
        case coMINUS: {
          Variant v = Eval(*node.Args[0], reader);
          if (VarIsNull(v)) return v;
          try {
            return -v;
          } catch (const Exception&) {
            throw EDatabaseError(SExprTypeMis);
          }
        }
        case coUPPER:
        case coLOWER:
          return EvalFunction(node, reader);
        default:
          break;
      }
      break;
    }
    case nodeBINARY: {
      switch (node.Operator) {
        case coAND: {
          int a = Truth(Eval(*node.Args[0], reader));
          // Short-circuits on false alone. With an unknown left side the right one is still
          // evaluated: unknown AND false is false, unknown AND true is unknown.
          if (a == 0) return Variant(false);
          int b = Truth(Eval(*node.Args[1], reader));
          if (b == 0) return Variant(false);
          return FromTruth(a < 0 || b < 0 ? -1 : 1);
        }
        case coOR: {
          int a = Truth(Eval(*node.Args[0], reader));
          // The mirror of AND: true settles the result, while unknown OR false stays unknown.
          if (a == 1) return Variant(true);
          int b = Truth(Eval(*node.Args[1], reader));
          if (b == 1) return Variant(true);
          return FromTruth(a < 0 || b < 0 ? -1 : 0);
        }
        case coIN:
          // IN is built as a binary node, but its operands are a value and list elements, which
          // EvalCompare knows how to read.
          return EvalCompare(node, reader);
        case coADD:
        case coSUB:
        case coMUL:
        case coDIV: {
          Variant a = Eval(*node.Args[0], reader);
          Variant b = Eval(*node.Args[1], reader);
          if (VarIsNull(a) || VarIsNull(b)) return Null();
          try {
            switch (node.Operator) {
              case coADD:
                return a + b;
              case coSUB:
                return a - b;
              case coMUL:
                return a * b;
              default:
                // Division by zero makes the value unknown rather than stopping the scan.
                if (VarIsNumeric(b) && b.AsDouble() == 0) return Null();
                return a / b;
            }
          } catch (const EMathError&) {
            return Null();
          } catch (const Exception&) {
            // Text that is no number, or a result out of every numeric range.
            throw EDatabaseError(SExprTypeMis);
          }
        }
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  throw EDatabaseError(
      Format(SExprOperatorNotSupported, {static_cast<int>(node.NodeClass), static_cast<int>(node.Operator)}));
}

namespace {

// Compares two non-null values: <0, 0, >0; raises the type-mismatch error for incomparable values.
int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive) {
  if (VarIsStr(a) && VarIsStr(b)) {
    String x = VarToStr(a), y = VarToStr(b);
    return caseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y);
  }
  // Copies, because a text on one side is converted to the type of the other: '10' against 9
  // compares as numbers and is greater, while two texts are ordered as text above.
  Variant left = a, right = b;
  try {
    if (VarIsStr(left) && !VarIsStr(right)) {
      left = VarType(right) == varDate ? Variant::FromDate(StrToDateTime(VarToStr(left)))
                                       : VarAsType(left, VarType(right));
    } else if (VarIsStr(right) && !VarIsStr(left)) {
      right = VarType(left) == varDate ? Variant::FromDate(StrToDateTime(VarToStr(right)))
                                       : VarAsType(right, VarType(left));
    }
  } catch (const Exception&) {
    throw EDatabaseError(SExprTypeMis);
  }
  switch (VarCompareValue(left, right)) {
    case vrEqual:
      return 0;
    case vrLessThan:
      return -1;
    case vrGreaterThan:
      return 1;
    // Values with no defined order between them end here and raise an error instead of counting as
    // unequal.
    default:
      throw EDatabaseError(SExprTypeMis);
  }
}

}  // namespace

Variant TFilterExpr::EvalCompare(const TExprNode& node, const TFieldReader& reader) const {
  bool caseInsensitive = options_.Contains(foCaseInsensitive);
  Variant left = Eval(*node.Args[0], reader);
  if (node.Operator == coIN) {
    // A null value is unknown against a list, also under NOT IN, so such a record is not selected
    // either way.
    if (VarIsNull(left)) return Null();
    bool found = false;
    if (inLookups_->Find(node, left, caseInsensitive, found)) {
      if (found) return Variant(!node.Negated);
      if (inLookups_->lists.at(&node).hasNull) return Null();
      return Variant(node.Negated);
    }
    bool unknown = false;
    // Stops at the first hit. A Null element matters only without one: 3 IN (1, Null, 3) is true,
    // 4 IN (1, Null, 3) is unknown.
    for (size_t i = 1; i < node.Args.size() && !found; ++i) {
      Variant v = Eval(*node.Args[i]->Args[0], reader);
      if (VarIsNull(v)) {
        unknown = true;
        continue;
      }
      found = CompareValues(left, v, caseInsensitive) == 0;
    }
    if (found) return Variant(!node.Negated);
    if (unknown) return Null();
    return Variant(node.Negated);
  }
  // Evaluated after the IN branch has returned, since there Args[1] is a list element, a node
  // class that Eval refuses.
  Variant right = Eval(*node.Args[1], reader);
  if (VarIsNull(left) || VarIsNull(right)) return Null();
  if (node.Operator == coLIKE) {
    bool match = FilterLikeMatch(VarToStr(left), VarToStr(right), caseInsensitive);
    return Variant(node.Negated ? !match : match);
  }
  // 'abc*' against a value: a prefix test, unless partial compare is off.
  if ((node.Operator == coEQ || node.Operator == coNE) && !options_.Contains(foNoPartialCompare) &&
      node.Args[1]->NodeClass == nodeCONST && VarIsStr(right)) {
    String pattern = VarToStr(right);
    if (!pattern.empty() && pattern.back() == u'*') {
      // For 'abc*' the prefix is abc, so abcde equals it and ab does not. A star alone leaves an
      // empty prefix, which equals any value that is not null.
      String prefix = pattern.substr(0, pattern.size() - 1);
      String value = VarToStr(left);
      bool match = value.size() >= prefix.size() &&
                   (caseInsensitive ? AnsiCompareText(value.substr(0, prefix.size()), prefix) == 0
                                    : value.compare(0, prefix.size(), prefix) == 0);
      return Variant(node.Operator == coEQ ? match : !match);
    }
  }
  int c = CompareValues(left, right, caseInsensitive);
  switch (node.Operator) {
    case coEQ:
      return Variant(c == 0);
    case coNE:
      return Variant(c != 0);
    case coLT:
      return Variant(c < 0);
    case coGT:
      return Variant(c > 0);
    case coLE:
      return Variant(c <= 0);
    case coGE:
      return Variant(c >= 0);
    default:
      throw EDatabaseError(Format(SExprOperatorNotSupported,
                                  {static_cast<int>(node.NodeClass), static_cast<int>(node.Operator)}));
  }
}

// Evaluates the arguments first and then picks the function by its upper-cased name. UPPER and
// LOWER arrive here from the unary branch of Eval.
Variant TFilterExpr::EvalFunction(const TExprNode& node, const TFieldReader& reader) const {
  std::vector<Variant> args;
  for (const auto& child : node.Args) args.push_back(Eval(*child, reader));
  const String& name = node.Name;
  // Stands before the null test and the date conversion, as it takes no argument.
  if (name == u"GETDATE") return Variant::FromDate(Now());
  // A null first argument makes the result Null for every function below, so the branches can
  // convert args[0] without testing it.
  if (!args.empty() && VarIsNull(args[0])) return Null();
  try {
    if (name == u"UPPER") return AnsiUpperCase(VarToStr(args[0]));
    if (name == u"LOWER") return AnsiLowerCase(VarToStr(args[0]));
    if (name == u"SUBSTRING") {
      String s = VarToStr(args[0]);
      int from = args[1].AsInteger();
      int count = args.size() > 2 ? args[2].AsInteger() : Length(s);
      // Positions count from 1: SUBSTRING('abcdef', 2, 3) is bcd. A start below 1 is raised to 1
      // and a negative count becomes 0; without a count the text's whole length is asked for, and
      // Copy stops at the end.
      return Copy(s, std::max(from, 1), std::max(count, 0));
    }
    if (name == u"TRIM" || name == u"TRIMLEFT" || name == u"TRIMRIGHT") {
      String s = VarToStr(args[0]);
      Char ch = u' ';
      if (args.size() > 1) {
        String c = VarToStr(args[1]);
        // Only the first character of the second argument is used, and an empty one leaves the
        // blank in place.
        if (!c.empty()) ch = c[0];
      }
      // The kept part is the range from start up to but not including end. The tests against each
      // other stop the loops on a text made up entirely of the trimmed character, which gives an
      // empty result.
      size_t start = 0, end = s.size();
      if (name != u"TRIMRIGHT")
        while (start < end && s[start] == ch) ++start;
      if (name != u"TRIMLEFT")
        while (end > start && s[end - 1] == ch) --end;
      return s.substr(start, end - start);
    }
    // The functions that remain work on a date, so the argument is converted once for them; a text
    // is parsed as a date and time.
    TDateTime dt = VarIsStr(args[0]) ? StrToDateTime(VarToStr(args[0])) : VarToDateTime(args[0]);
    if (name == u"YEAR") return Variant(static_cast<Integer>(YearOf(dt)));
    if (name == u"MONTH") return Variant(static_cast<Integer>(MonthOf(dt)));
    if (name == u"DAY") return Variant(static_cast<Integer>(DayOf(dt)));
    if (name == u"HOUR") return Variant(static_cast<Integer>(HourOf(dt)));
    if (name == u"MINUTE") return Variant(static_cast<Integer>(MinuteOf(dt)));
    if (name == u"SECOND") return Variant(static_cast<Integer>(SecondOf(dt)));
    if (name == u"DATE") return Variant::FromDate(DateOf(dt));
    if (name == u"TIME") return Variant::FromDate(TimeOf(dt));
  } catch (const EDatabaseError&) {
    throw;
  } catch (const Exception&) {
    throw EDatabaseError(SExprTypeMis);
  }
  throw EDatabaseError(
      Format(SExprOperatorNotSupported, {static_cast<int>(node.NodeClass), static_cast<int>(node.Operator)}));
}

// The field types for which ConvertConstant turns a quoted constant into a double. A type missing
// here keeps the constant as text, and the conversion is then made during comparison.
bool IsFilterNumberType(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
    case ftSingle:
      return true;
    default:
      return false;
  }
}
