// Sort texts, the recordset filter language and their evaluation on stored rows.
#include "platform/ado/Recordset.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>

#include "platform/data/DBConsts.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Besides ASCII letters, digits and the underscore this takes 00C0-024F, 0400-04FF, '.' and '$',
// so a dotted name such as t.id is one identifier. Digits count at any position, so the lexer has
// to test for a number before it tests for a name.
bool IsIdentChar(Char c) {
  return c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         (c >= 0x00C0 && c <= 0x024F) || (c >= 0x0400 && c <= 0x04FF) || c == u'.' || c == u'$';
}

[[noreturn]] void FieldNotFound(const String& name) { throw EDatabaseError(Format(SFieldNotFound, {name})); }

// Turns a negative index from the finder into an exception, so sort keys and comparison nodes hold
// only columns the finder has resolved.
int FindColumn(const TColumnFinder& columnOf, const String& name) {
  const int column = columnOf(name);
  if (column < 0) FieldNotFound(name);
  return column;
}

// Three-way comparison of two cells of one column; both are non-null.
int CompareCells(const TRowStore& store, TStoreRow a, TStoreRow b, int column) {
  switch (store.Kind(column)) {
    case TStoreKind::Integer:
    case TStoreKind::Boolean: {
      // Compared rather than subtracted, since the difference of two Int64 values can overflow.
      const Int64 x = store.GetInteger(a, column), y = store.GetInteger(b, column);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TStoreKind::Time:
    case TStoreKind::DateTime: {
      const Int64 x = store.GetInteger(a, column), y = store.GetInteger(b, column);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TStoreKind::Float:
    // A date is read as a floating-point number, while times and timestamps are read as integers;
    // Evaluate divides the kinds in the same way.
    case TStoreKind::Date: {
      const double x = store.GetFloat(a, column), y = store.GetFloat(b, column);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TStoreKind::Decimal:
      return CompareDecimalText(store.GetDecimal(a, column), store.GetDecimal(b, column));
    case TStoreKind::Text:
      return CompareServerText(store.GetText(a, column), store.GetText(b, column), false);
    case TStoreKind::Bytes: {
      const int c = store.GetBytes(a, column).compare(store.GetBytes(b, column));
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
  return 0;
}

// The database's collation. UCollator objects are not shared between threads.
class ServerCollator {
 public:
  explicit ServerCollator(UCollationStrength strength) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("ru-RU", &status);
    if (U_FAILURE(status) || !collator_) throw EDatabaseError(u"Cannot open the ru-RU collation");
    ucol_setStrength(collator_, strength);
  }
  ~ServerCollator() { ucol_close(collator_); }
  // A copy would close the same collator twice.
  ServerCollator(const ServerCollator&) = delete;
  ServerCollator& operator=(const ServerCollator&) = delete;

  int Compare(std::u16string_view a, std::u16string_view b) const {
    const UCollationResult r = ucol_strcoll(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                            static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }

  // Makes a byte string that orders as Compare orders the texts, for sorts that compare one text
  // many times.
  std::string Key(std::u16string_view s) const {
    std::string key(s.size() * 4 + 16, '\0');
    for (;;) {
      // ICU returns the size the whole key needs, terminating zero included, even when the buffer
      // is too short. A ten-unit text starts with 56 bytes; if its key is longer, the buffer grows
      // to n and the second pass fits.
      const int32_t n =
          ucol_getSortKey(collator_, s.data(), static_cast<int32_t>(s.size()),
                          reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
      // ICU reports a failure as 0, which ends here as an empty key.
      if (n <= static_cast<int32_t>(key.size())) {
        key.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);  // without the terminating zero
        return key;
      }
      key.resize(static_cast<size_t>(n));
    }
  }

 private:
  UCollator* collator_ = nullptr;
};

// Both collators are opened on a thread's first call, whichever is asked for, and closed when that
// thread ends, so the reference must not be passed to another thread. Secondary strength ignores
// case but still tells accents apart.
const ServerCollator& Collator(bool ignoreCase) {
  thread_local ServerCollator tertiary(UCOL_TERTIARY);
  thread_local ServerCollator secondary(UCOL_SECONDARY);
  return ignoreCase ? secondary : tertiary;
}

int OrdinalCompare(std::u16string_view a, std::u16string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Without ignoreCase, texts the collation finds equal are compared by code units, so 0 then means
// identical texts. With ignoreCase the tie stands: "Abc" and "abc" give 0.
int CompareServerText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  const int c = Collator(ignoreCase).Compare(a, b);
  if (c != 0 || ignoreCase) return c;
  return OrdinalCompare(a, b);
}

// Has to order texts as CompareServerText does with ignoreCase false, because SortRowIds compares
// these keys in its place.
std::string ServerSortKey(std::u16string_view text) {
  // Code units after the collation key break ties the way the server breaks them.
  std::string key = Collator(false).Key(text);
  // The zero sorts below the bytes of a collation key, so a key that is the beginning of a longer
  // one still comes first, whatever code units follow.
  key.push_back('\0');
  for (Char c : text) {
    // High byte first, so that comparing bytes gives the order of the code units: U+0430 adds 04
    // 30.
    key.push_back(static_cast<char>(c >> 8));
    key.push_back(static_cast<char>(c & 0xFF));
  }
  return key;
}

// ---- Sort ----

std::vector<TSortKey> ParseSortText(const String& text, const TColumnFinder& columnOf) {
  std::vector<TSortKey> keys;
  size_t start = 0;
  // The bound is inclusive so that an empty last part is still seen. For "a," the second pass
  // starts at 2, finds nothing and stops, while "a,,b" is refused for its empty middle part. An
  // empty text gives no keys.
  while (start <= text.size()) {
    size_t end = text.find(u',', start);
    if (end == String::npos) end = text.size();
    String part = Trim(text.substr(start, end - start));
    start = end + 1;
    if (part.empty()) {
      if (end == text.size()) break;
      throw EDatabaseError(u"Invalid sort text: \"" + text + u"\"");
    }
    TSortKey key;
    String name;
    // A bracketed name may hold spaces; a bare one ends at the first space or control character.
    // What is left must be a direction or nothing.
    if (part[0] == u'[') {
      const size_t close = part.find(u']');
      if (close == String::npos) throw EDatabaseError(u"Invalid sort text: \"" + text + u"\"");
      name = part.substr(1, close - 1);
      part = Trim(part.substr(close + 1));
    } else {
      size_t i = 0;
      while (i < part.size() && part[i] > u' ') ++i;
      name = part.substr(0, i);
      part = Trim(part.substr(i));
    }
    if (SameText(part, u"DESC") || SameText(part, u"DESCENDING")) {
      key.Descending = true;
    } else if (!part.empty() && !SameText(part, u"ASC") && !SameText(part, u"ASCENDING")) {
      throw EDatabaseError(u"Invalid sort text: \"" + text + u"\"");
    }
    key.Column = FindColumn(columnOf, name);
    keys.push_back(key);
  }
  return keys;
}

void SortRowIds(std::vector<int>& ids, const std::vector<TStoreRow>& rows, const TRowStore& store,
                const std::vector<TSortKey>& keys) {
  if (keys.empty()) return;
  // Text keys are compared many times each: their collation keys are made once.
  std::vector<std::vector<std::string>> texts(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    if (store.Kind(keys[k].Column) != TStoreKind::Text) continue;
    // Indexed by row id, not by position in ids, because the comparator receives ids. The slots of
    // null cells stay empty and are not read, as the comparator tests for nulls first.
    texts[k].resize(rows.size());
    for (int id : ids)
      if (rows[id] && !TRowStore::IsNull(rows[id], keys[k].Column))
        texts[k][id] = ServerSortKey(store.GetText(rows[id], keys[k].Column));
  }
  // The first key that differs decides. Rows that tie on all keys keep the order they had in ids,
  // which is why the sort must be stable.
  std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const int column = keys[k].Column;
      const bool nullA = TRowStore::IsNull(rows[a], column);
      const bool nullB = TRowStore::IsNull(rows[b], column);
      int c;
      // A null ranks above any value: last in ascending order, first in descending. Two nulls tie
      // and leave the decision to the next key.
      if (nullA || nullB)
        c = nullA == nullB ? 0 : (nullA ? 1 : -1);
      else if (!texts[k].empty())
        c = texts[k][a].compare(texts[k][b]) < 0 ? -1 : (texts[k][a] == texts[k][b] ? 0 : 1);
      else
        c = CompareCells(store, rows[a], rows[b], column);
      if (c != 0) return keys[k].Descending ? c > 0 : c < 0;
    }
    return false;
  });
}

// ---- LIKE ----

bool MatchLikePattern(std::u16string_view text, std::u16string_view pattern, bool ignoreCase) {
  auto same = [ignoreCase](Char a, Char b) {
    return a == b || (ignoreCase && AnsiUpperChar(a) == AnsiUpperChar(b));
  };
  // Matches without recursion: t and p walk the text and the pattern, and starP with starT
  // remember the latest '%' or '*' and the place in the text where the part after it was last
  // tried.
  size_t t = 0, p = 0;
  size_t starP = std::u16string_view::npos, starT = 0;
  while (t < text.size()) {
    // A literal takes three units of the pattern, of which the middle one is compared as a plain
    // character; hence the p + 1 and the step of 3 below.
    const bool literal = IsLikeLiteralAt(pattern, p);
    if (!literal && p < pattern.size() && (pattern[p] == u'%' || pattern[p] == u'*')) {
      // The wildcard matches nothing at first; a later mismatch makes it take one more character
      // at a time.
      starP = p++;
      starT = t;
    } else if (literal ? same(text[t], pattern[p + 1])
                       : p < pattern.size() && (pattern[p] == u'_' || same(text[t], pattern[p]))) {
      ++t;
      p += literal ? 3 : 1;
    } else if (starP != std::u16string_view::npos) {
      // Going back to the latest wildcard is enough, since an earlier one could gain nothing by
      // taking more. For "abcb" against "%b" the match at 1 fails because text is left over, so
      // starT moves to 2 and then 3, where the last b matches.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && (pattern[p] == u'%' || pattern[p] == u'*')) ++p;
  // The text is used up, so the pattern matches if nothing but wildcards was left of it. An empty
  // text thus matches an empty pattern or "%".
  return p == pattern.size();
}

// ---- Filter ----

namespace {

enum class TokenKind {
  End,
  Name,
  String,
  Number,
  Date,
  Op,
  LParen,
  RParen,
  And,
  Or,
  Not,
  Like,
  Is,
  Null,
  True,
  False
};

struct Token {
  TokenKind kind = TokenKind::End;
  String text;
  size_t position = 0;
};

enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge, Like, NotLike };

// Cuts the filter text into tokens on demand. It keeps a reference, so the text must outlive it.
// Once the text is used up, Next returns End on each further call, so the parser may read past the
// last token.
class Lexer {
 public:
  explicit Lexer(const String& text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && text_[pos_] <= u' ') ++pos_;
    Token t;
    // Counted from one, as the error messages show it.
    t.position = pos_ + 1;
    if (pos_ >= text_.size()) return t;
    const Char c = text_[pos_];
    if (c == u'(' || c == u')') {
      t.kind = c == u'(' ? TokenKind::LParen : TokenKind::RParen;
      t.text = String(1, c);
      ++pos_;
    } else if (c == u'\'' || c == u'#') {
      t.kind = c == u'\'' ? TokenKind::String : TokenKind::Date;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size())
          Error(c == u'\'' ? u"unterminated string" : u"unterminated date", t.position);
        if (text_[pos_] == c) {
          // A doubled quote stands for one quote, so 'it''s' gives it's. A date has no such escape
          // and ends at the next '#'.
          if (c == u'\'' && pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
            t.text += c;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t.text += text_[pos_++];
      }
    } else if (c == u'[') {
      // Brackets admit names with spaces and names that are also keywords: [Not] is a field name,
      // while a bare Not is the operator.
      const size_t close = text_.find(u']', pos_);
      if (close == String::npos) Error(u"unterminated field name", t.position);
      t.kind = TokenKind::Name;
      t.text = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
    } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
      t.kind = TokenKind::Op;
      t.text = String(1, c);
      ++pos_;
      // Takes the second character of "<=", ">=", "<>" and "!=". It also forms "==", which
      // ParseComparison then refuses as unknown.
      if (pos_ < text_.size() && (text_[pos_] == u'=' || (c == u'<' && text_[pos_] == u'>')))
        t.text += text_[pos_++];
      if (t.text == u"!") Error(u"unknown operator '!'", t.position);
    } else if ((c >= u'0' && c <= u'9') ||
               ((c == u'-' || c == u'+' || c == u'.') && pos_ + 1 < text_.size() &&
                ((text_[pos_ + 1] >= u'0' && text_[pos_ + 1] <= u'9') || text_[pos_ + 1] == u'.'))) {
      t.kind = TokenKind::Number;
      // The first character, perhaps a sign, is already accepted. A later sign belongs to the
      // number only straight after an e, so "1e-5" is one token and "1-2" is two. The form is not
      // checked further here: "1.2.3" passes and is left to the conversion.
      size_t j = pos_ + 1;
      while (j < text_.size() &&
             ((text_[j] >= u'0' && text_[j] <= u'9') || text_[j] == u'.' || text_[j] == u'e' ||
              text_[j] == u'E' ||
              ((text_[j] == u'-' || text_[j] == u'+') && (text_[j - 1] == u'e' || text_[j - 1] == u'E'))))
        ++j;
      t.text = text_.substr(pos_, j - pos_);
      pos_ = j;
      // Without this test "12abc" would fall apart into a number and a name.
      if (pos_ < text_.size() && IsIdentChar(text_[pos_]) && text_[pos_] != u'.')
        Error(u"bad number '" + t.text + text_[pos_] + u"'", t.position);
    } else if (IsIdentChar(c)) {
      size_t j = pos_;
      while (j < text_.size() && IsIdentChar(text_[j])) ++j;
      t.text = text_.substr(pos_, j - pos_);
      pos_ = j;
      // Keywords are recognised in any case and only as the whole word, so "Order" stays a name
      // although it begins with OR.
      t.kind = TokenKind::Name;
      if (SameText(t.text, u"AND"))
        t.kind = TokenKind::And;
      else if (SameText(t.text, u"OR"))
        t.kind = TokenKind::Or;
      else if (SameText(t.text, u"NOT"))
        t.kind = TokenKind::Not;
      else if (SameText(t.text, u"LIKE"))
        t.kind = TokenKind::Like;
      else if (SameText(t.text, u"IS"))
        t.kind = TokenKind::Is;
      else if (SameText(t.text, u"NULL"))
        t.kind = TokenKind::Null;
      else if (SameText(t.text, u"TRUE"))
        t.kind = TokenKind::True;
      else if (SameText(t.text, u"FALSE"))
        t.kind = TokenKind::False;
    } else {
      Error(u"unexpected character '" + String(1, c) + u"'", t.position);
    }
    return t;
  }

  [[noreturn]] void Error(const String& what, size_t position) const {
    throw EDatabaseError(String(SExprIncorrect) + u": " + what + u" at position " +
                         IntToStr(static_cast<int>(position)) + u" of \"" + text_ + u"\"");
  }

 private:
  const String& text_;
  size_t pos_ = 0;
};

// The constant of a comparison, converted once to the kind of its column.
struct Constant {
  bool null = false;
  // The value for Integer columns when integral is set, and the result of DateTimeToMicros for the
  // date and time kinds.
  Int64 integer = 0;
  // Set only when a numeric constant is whole and fits Int64; otherwise an Integer column is
  // compared through number.
  bool integral = false;
  double number = 0;
  // The exact decimal text for Decimal columns, which would lose digits if they were compared as
  // doubles.
  std::string decimal;
  String text;
};

// Reads a date with an optional time into a day number, or returns nothing if the text has another
// form. The separator decides the order of the parts: 2024-01-05, 01/05/2024 and 05.01.2024 are
// the same day.
std::optional<double> ParseDateText(const String& s) {
  int parts[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  size_t i = 0;
  Char dateSep = 0;
  while (i < s.size() && count < 6) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'T')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') ++j;
    // Each part must start with a digit here, which refuses letters and doubled separators.
    if (j == i) return std::nullopt;
    int v = 0;
    for (size_t k = i; k < j; ++k) v = v * 10 + (s[k] - u'0');
    parts[count++] = v;
    i = j;
    if (i < s.size() && count <= 2 && (s[i] == u'-' || s[i] == u'.' || s[i] == u'/')) {
      // The two date separators must agree, as the order of the parts is chosen by them:
      // "5.1/2024" is refused.
      if (dateSep && dateSep != s[i]) return std::nullopt;
      dateSep = s[i++];
    } else if (i < s.size() && count >= 3 && (s[i] == u':' || s[i] == u'.')) {
      ++i;
    } else if (i < s.size() && s[i] != u' ' && s[i] != u'T') {
      return std::nullopt;
    }
  }
  // Text left after the sixth part is refused as well: in "5.1.2024 10:20:30.5" the point after 30
  // is passed over and the 5 remains. A date alone has three parts and keeps a time of zero.
  if (i < s.size() || count < 3) return std::nullopt;
  int year, month, day;
  if (dateSep == u'-') {
    year = parts[0], month = parts[1], day = parts[2];
  } else if (dateSep == u'/') {
    month = parts[0], day = parts[1], year = parts[2];
  } else {
    day = parts[0], month = parts[1], year = parts[2];
  }
  TDateTime date, time = 0;
  if (!TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date))
    return std::nullopt;
  if (count > 3 && !TryEncodeTime(static_cast<Word>(parts[3]), static_cast<Word>(parts[4]),
                                  static_cast<Word>(parts[5]), 0, time))
    return std::nullopt;
  // Before day zero a TDateTime keeps its time of day as a fraction that grows away from zero: day
  // -1 at 06:00 is -1.25, not -0.75.
  return date >= 0 ? date + time : date - time;
}

}  // namespace

struct TRecordsetFilter::Node {
  // And and Or use both children, Not uses left alone, and IsNull and Compare are leaves that use
  // column. The enumerator Constant hides the struct of that name inside Node, so the value member
  // is declared with "::".
  enum Kind { And, Or, Not, Compare, IsNull, Constant } kind = Compare;
  std::unique_ptr<Node> left, right;
  int column = -1;
  CompareOp op = CompareOp::Eq;
  ::Constant value;
  bool boolean = false;  // of a Constant node
};

namespace {

using Node = TRecordsetFilter::Node;

// A recursive-descent parser in which each level of precedence has its method: ParseOr calls
// ParseAnd, which calls ParseFactor. Columns are resolved and constants converted while parsing,
// so errors in names and values appear before any row is tested.
class Parser {
 public:
  Parser(const String& text, const TRowStore& store, const TColumnFinder& columnOf)
      : lexer_(text), store_(store), columnOf_(columnOf) {
    // Loads the first token, as the Parse methods expect the token they start with to be current.
    Advance();
  }

  std::unique_ptr<Node> Parse() {
    auto node = ParseOr();
    // A complete condition followed by more tokens is an error, so "a = 1 b" is refused rather
    // than cut short.
    if (token_.kind != TokenKind::End) lexer_.Error(u"unexpected '" + token_.text + u"'", token_.position);
    return node;
  }

 private:
  void Advance() { token_ = lexer_.Next(); }

  std::unique_ptr<Node> Combine(Node::Kind kind, std::unique_ptr<Node> left, std::unique_ptr<Node> right) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
  }

  std::unique_ptr<Node> ParseOr() {
    // OR binds loosest. In "a = 1 OR b = 2 AND c = 3" the second ParseAnd takes both b and c,
    // which gives Or(a, And(b, c)).
    auto left = ParseAnd();
    while (token_.kind == TokenKind::Or) {
      Advance();
      left = Combine(Node::Or, std::move(left), ParseAnd());
    }
    return left;
  }

  std::unique_ptr<Node> ParseAnd() {
    auto left = ParseFactor();
    while (token_.kind == TokenKind::And) {
      Advance();
      left = Combine(Node::And, std::move(left), ParseFactor());
    }
    return left;
  }

  std::unique_ptr<Node> ParseFactor() {
    if (token_.kind == TokenKind::Not) {
      Advance();
      // NOT applies to the next factor alone: "NOT a = 1 AND b = 2" is And(Not(a), b). The
      // recursion also allows a repeated NOT.
      return Combine(Node::Not, ParseFactor(), nullptr);
    }
    if (token_.kind == TokenKind::LParen) {
      Advance();
      // Starting again at the lowest precedence lets parentheses hold any condition.
      auto inner = ParseOr();
      if (token_.kind != TokenKind::RParen) lexer_.Error(u"')' expected", token_.position);
      Advance();
      return inner;
    }
    return ParseComparison();
  }

  std::unique_ptr<Node> ParseComparison() {
    if (token_.kind != TokenKind::Name) lexer_.Error(u"field name expected", token_.position);
    auto n = std::make_unique<Node>();
    n->column = FindColumn(columnOf_, token_.text);
    Advance();
    if (token_.kind == TokenKind::Is) {
      Advance();
      bool negate = false;
      if (token_.kind == TokenKind::Not) {
        negate = true;
        Advance();
      }
      if (token_.kind != TokenKind::Null) lexer_.Error(u"NULL expected", token_.position);
      Advance();
      n->kind = Node::IsNull;
      // IsNull yields true or false but not unknown, so wrapping it in Not gives exactly IS NOT
      // NULL.
      return negate ? Combine(Node::Not, std::move(n), nullptr) : std::move(n);
    }
    if (token_.kind == TokenKind::Not) {
      Advance();
      // LIKE is left as the current token, so that the Advance shared by the operators passes over
      // it.
      if (token_.kind != TokenKind::Like) lexer_.Error(u"LIKE expected", token_.position);
      n->op = CompareOp::NotLike;
    } else if (token_.kind == TokenKind::Like) {
      n->op = CompareOp::Like;
    } else if (token_.kind == TokenKind::Op) {
      // Refers into token_, so it must not be used after the next Advance.
      const String& o = token_.text;
      if (o == u"=")
        n->op = CompareOp::Eq;
      else if (o == u"<>" || o == u"!=")
        n->op = CompareOp::Ne;
      else if (o == u"<")
        n->op = CompareOp::Lt;
      else if (o == u">")
        n->op = CompareOp::Gt;
      else if (o == u"<=")
        n->op = CompareOp::Le;
      else if (o == u">=")
        n->op = CompareOp::Ge;
      else
        lexer_.Error(u"unknown operator '" + o + u"'", token_.position);
    } else {
      lexer_.Error(u"comparison operator expected", token_.position);
    }
    Advance();
    // Copied because the next Advance overwrites token_, while the conversion and its error
    // messages still need the value and its position.
    const Token value = token_;
    Advance();
    // "= NULL" and "<> NULL" act as IS NULL and IS NOT NULL. As ordinary comparisons with a null
    // they would be unknown for each row.
    if (value.kind == TokenKind::Null) {
      if (n->op != CompareOp::Eq && n->op != CompareOp::Ne)
        lexer_.Error(u"NULL only allowed with '=' and '<>'", value.position);
      const bool negate = n->op == CompareOp::Ne;
      n->kind = Node::IsNull;
      return negate ? Combine(Node::Not, std::move(n), nullptr) : std::move(n);
    }
    if (value.kind != TokenKind::String && value.kind != TokenKind::Number && value.kind != TokenKind::Date &&
        value.kind != TokenKind::True && value.kind != TokenKind::False)
      lexer_.Error(u"value expected", value.position);
    n->kind = Node::Compare;
    Convert(*n, value);
    return n;
  }

  // Checks the constant against the kind of the column and stores it in the form Evaluate reads
  // for that kind. The two switches must stay in step: a form not filled in here keeps its default
  // there.
  void Convert(Node& n, const Token& value) {
    const TStoreKind kind = store_.Kind(n.column);
    Constant& c = n.value;
    const bool like = n.op == CompareOp::Like || n.op == CompareOp::NotLike;
    if (like && kind != TStoreKind::Text) lexer_.Error(u"LIKE needs a text field", value.position);
    if (like && value.kind != TokenKind::String) lexer_.Error(u"LIKE needs a quoted pattern", value.position);
    // Leaves by an exception, and the code after each call relies on that, for example where the
    // date is dereferenced.
    auto badValue = [&] {
      lexer_.Error(u"'" + value.text + u"' does not fit the field's type", value.position);
    };
    switch (kind) {
      case TStoreKind::Text:
        // The bare words TRUE and FALSE become the texts "True" and "False", however they were
        // written. Numbers and dates keep their characters as typed.
        c.text = value.kind == TokenKind::True    ? String(u"True")
                 : value.kind == TokenKind::False ? String(u"False")
                                                  : value.text;
        break;
      case TStoreKind::Integer:
      case TStoreKind::Float:
      case TStoreKind::Decimal: {
        // A quoted number is accepted too, so '5' and 5 mean the same for a numeric column.
        if (value.kind != TokenKind::Number && value.kind != TokenKind::String) badValue();
        TBcd bcd;
        if (!TryStrToBcd(Trim(value.text), bcd)) badValue();
        c.decimal = BcdToDecimalText(bcd);
        c.number = BcdToDouble(bcd);
        c.integral = BcdScale(bcd) == 0 || c.decimal.find('.') == std::string::npos;
        if (c.integral) {
          // The whole text must be read and fit Int64. A larger constant clears integral, and an
          // Integer column is then compared as a double. The same goes for 2.5, so that the
          // integer 2 is less than it.
          const auto [ptr, ec] =
              std::from_chars(c.decimal.data(), c.decimal.data() + c.decimal.size(), c.integer);
          c.integral = ec == std::errc() && ptr == c.decimal.data() + c.decimal.size();
        }
        break;
      }
      case TStoreKind::Boolean: {
        if (value.kind == TokenKind::True || value.kind == TokenKind::False) {
          c.integer = value.kind == TokenKind::True;
          break;
        }
        bool b;
        if (!TryStrToBool(Trim(value.text), b)) badValue();
        c.integer = b;
        break;
      }
      case TStoreKind::Date:
      case TStoreKind::Time:
      case TStoreKind::DateTime: {
        if (value.kind != TokenKind::Date && value.kind != TokenKind::String) badValue();
        std::optional<double> d = ParseDateText(Trim(value.text));
        if (!d) badValue();
        // Both forms are kept: Date columns are compared by number, Time and DateTime columns by
        // integer.
        c.number = *d;
        c.integer = DateTimeToMicros(*d);
        break;
      }
      case TStoreKind::Bytes:
        // Tests for null still work on binary fields, because ParseComparison returns before the
        // conversion for them.
        lexer_.Error(u"binary fields cannot be compared", value.position);
    }
  }

  Lexer lexer_;
  const TRowStore& store_;
  const TColumnFinder& columnOf_;
  // One token of lookahead. Each Parse method finds its first token here and leaves the token that
  // follows its construct.
  Token token_;
};

int Compare3(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Turns a three-way result into the answer for one operator. LIKE and NOT LIKE have no such
// result; Evaluate handles them before it gets here.
bool Apply(CompareOp op, int c) {
  switch (op) {
    case CompareOp::Eq:
      return c == 0;
    case CompareOp::Ne:
      return c != 0;
    case CompareOp::Lt:
      return c < 0;
    case CompareOp::Gt:
      return c > 0;
    case CompareOp::Le:
      return c <= 0;
    case CompareOp::Ge:
      return c >= 0;
    default:
      return false;
  }
}

struct EvalOptions {
  bool caseInsensitive;
  bool partialCompare;
};

// SQL's three values: a comparison with a null is unknown, NOT unknown is unknown, and a row is taken
// only when its condition is true.
enum class FilterTruth { False, True, Unknown };

FilterTruth TruthOf(bool b) { return b ? FilterTruth::True : FilterTruth::False; }

// Walks the tree for one row. The right side of And and Or is skipped when the left side already
// settles the result.
FilterTruth Evaluate(const Node& n, const TRowStore& store, TStoreRow row, const EvalOptions& o) {
  switch (n.kind) {
    case Node::And: {
      const FilterTruth a = Evaluate(*n.left, store, row, o);
      if (a == FilterTruth::False) return a;
      const FilterTruth b = Evaluate(*n.right, store, row, o);
      // Neither side is known to be false where a is returned to here: with a true the answer is
      // b, and with a unknown even a true b leaves it unknown.
      return b == FilterTruth::False ? b : (a == FilterTruth::True ? b : FilterTruth::Unknown);
    }
    case Node::Or: {
      const FilterTruth a = Evaluate(*n.left, store, row, o);
      if (a == FilterTruth::True) return a;
      const FilterTruth b = Evaluate(*n.right, store, row, o);
      // The mirror of And: a true side wins, and an unknown a with a false b stays unknown.
      return b == FilterTruth::True ? b : (a == FilterTruth::False ? b : FilterTruth::Unknown);
    }
    case Node::Not: {
      const FilterTruth a = Evaluate(*n.left, store, row, o);
      // Unknown passes through unchanged, so for a null field both "a = 1" and "NOT a = 1" leave
      // the row out.
      return a == FilterTruth::Unknown ? a : TruthOf(a == FilterTruth::False);
    }
    case Node::IsNull:
      return TruthOf(TRowStore::IsNull(row, n.column));
    case Node::Constant:
      return TruthOf(n.boolean);
    case Node::Compare:
      break;
  }
  // Holds for each operator, "<>" and NOT LIKE included: a null field is not different from a
  // value, but unknown.
  if (TRowStore::IsNull(row, n.column)) return FilterTruth::Unknown;
  const Constant& c = n.value;
  switch (store.Kind(n.column)) {
    case TStoreKind::Text: {
      const std::u16string_view text = store.GetText(row, n.column);
      if (n.op == CompareOp::Like) return TruthOf(MatchLikePattern(text, c.text, o.caseInsensitive));
      if (n.op == CompareOp::NotLike) return TruthOf(!MatchLikePattern(text, c.text, o.caseInsensitive));
      // 'abc*' compared for (in)equality: a prefix.
      if (o.partialCompare && (n.op == CompareOp::Eq || n.op == CompareOp::Ne) && !c.text.empty() &&
          c.text.back() == u'*') {
        const std::u16string_view prefix(c.text.data(), c.text.size() - 1);
        // The size test comes first, so "ab" does not match 'abc*'. From "abcdef" the first three
        // code units are compared under the same collation and case rule as whole texts. A lone
        // '*' has an empty prefix and fits any text that is not null.
        const bool starts = text.size() >= prefix.size() &&
                            CompareServerText(text.substr(0, prefix.size()), prefix, o.caseInsensitive) == 0;
        return TruthOf(n.op == CompareOp::Eq ? starts : !starts);
      }
      return TruthOf(Apply(n.op, CompareServerText(text, c.text, o.caseInsensitive)));
    }
    case TStoreKind::Integer:
    case TStoreKind::Boolean: {
      const Int64 v = store.GetInteger(row, n.column);
      if (c.integral) return TruthOf(Apply(n.op, v < c.integer ? -1 : (v > c.integer ? 1 : 0)));
      return TruthOf(Apply(n.op, Compare3(static_cast<double>(v), c.number)));
    }
    case TStoreKind::Float:
      // Compared exactly, without a tolerance, so a stored result of arithmetic may differ from
      // the constant in its last bits.
      return TruthOf(Apply(n.op, Compare3(store.GetFloat(row, n.column), c.number)));
    case TStoreKind::Decimal:
      // Works on decimal texts on both sides, so no digits are lost to a double.
      return TruthOf(Apply(n.op, CompareDecimalText(store.GetDecimal(row, n.column), c.decimal)));
    case TStoreKind::Date:
      // Whole milliseconds, so a date typed in the filter equals the stored one.
      return TruthOf(Apply(n.op, Compare3(std::round(store.GetFloat(row, n.column) * MSecsPerDay),
                                          std::round(c.number * MSecsPerDay))));
    case TStoreKind::Time:
    case TStoreKind::DateTime: {
      // To the microsecond, as the server compares.
      const Int64 v = store.GetInteger(row, n.column);
      return TruthOf(Apply(n.op, v < c.integer ? -1 : (v > c.integer ? 1 : 0)));
    }
    case TStoreKind::Bytes:
      // Convert refuses constants for binary columns, so no comparison node built by the parser
      // arrives here.
      return FilterTruth::False;
  }
  return FilterTruth::False;
}

}  // namespace

TRecordsetFilter::TRecordsetFilter(const String& text, const TRowStore& store, const TColumnFinder& columnOf,
                                   bool caseInsensitive, bool partialCompare)
    : store_(store), caseInsensitive_(caseInsensitive), partialCompare_(partialCompare) {
  // A blank filter becomes a single node that is true, so Matches has a tree to evaluate and takes
  // each row.
  if (Trim(text).empty()) {
    root_ = std::make_unique<Node>();
    root_->kind = Node::Constant;
    root_->boolean = true;
    return;
  }
  // The parser lives for this statement alone, and the finished tree passes to root_. Column
  // indexes and constant forms are fixed here, so the columns of the store must keep their
  // positions and kinds while the filter is used.
  root_ = Parser(text, store, columnOf).Parse();
}

// Defined here because deleting the tree needs the complete Node type, which this file defines.
TRecordsetFilter::~TRecordsetFilter() = default;

bool TRecordsetFilter::Matches(TStoreRow row) const {
  // Unknown counts as no match, the same as false; the two differ only inside the tree, under NOT,
  // AND and OR.
  return Evaluate(*root_, store_, row, EvalOptions{caseInsensitive_, partialCompare_}) == FilterTruth::True;
}
