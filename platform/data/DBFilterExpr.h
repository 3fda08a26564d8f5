// The filter-expression language of datasets: a parser into the framework's expression tree (node
// classes and operator numbers as the class library numbers them) and an evaluator over a record.
//
// Grammar (keywords case-insensitive):
//   expr     := or
//   or       := and { OR and }
//   and      := not { AND not }
//   not      := NOT not | compare
//   compare  := sum [ (= | <> | < | > | <= | >=) sum | [NOT] LIKE sum | [NOT] IN ( list ) | IS [NOT] NULL ]
//   sum      := term { (+ | -) term }            (arithmetic needs poExtSyntax)
//   term     := factor { (* | /) factor }
//   factor   := - factor | ( expr ) | constant | field | function ( [expr {, expr}] )
//   field    := name | [any text] | "any text"
//   constant := 'text with '' doubled' | number | TRUE | FALSE | NULL
// `x = NULL` and `x <> NULL` mean IS NULL / IS NOT NULL. A text constant compared with a date, time
// or number field converts to that type with the locale's formats. Without foNoPartialCompare,
// `Name = 'abc*'` matches every value starting with "abc". LIKE takes % and * for any run, _ for
// one character and [c] for the character c itself. Functions (poExtSyntax): UPPER, LOWER, SUBSTRING(s, from
// [, count]), TRIM, TRIMLEFT, TRIMRIGHT, YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, GETDATE(), DATE, TIME.
// Aggregates (poAggregate): SUM, MIN, MAX, AVG, COUNT(*) and COUNT(expr). Any error raises EDatabaseError
// with the framework's message texts.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/classes/Set.h"
#include "platform/data/DBTypes.h"
#include "platform/rtl/Variant.h"

enum TExprNodeClass {
  nodeNULL = 0,
  nodeUNARY = 1,
  nodeBINARY = 2,
  nodeCOMPARE = 3,
  nodeFIELD = 4,
  nodeCONST = 5,
  nodeTUPLE = 6,
  nodeCONTINUE = 7,
  nodeUDF = 8,
  nodeLIST = 9,
  nodeFUNC = 10,
  nodeLISTELEM = 11,
};

enum TCANOperator {
  coNOTDEFINED,
  coISBLANK,
  coNOTBLANK,
  coEQ,
  coNE,
  coGT,
  coLT,
  coGE,
  coLE,
  coNOT,
  coAND,
  coOR,
  coTUPLE2,
  coFIELD2,
  coCONST2,
  coMINUS,
  coADD,
  coSUB,
  coMUL,
  coDIV,
  coMOD,
  coREM,
  coSUM,
  coCOUNT,
  coMIN,
  coMAX,
  coAVG,
  coCONT,
  coUDF2,
  coCONTINUE2,
  coLIKE,
  coIN,
  coLIST2,
  coUPPER,
  coLOWER,
  coFUNCTION2,
  coLISTELEM2,
  coASSIGN,
};

enum TParserOption {
  poExtSyntax,
  poAggregate,
  poDefaultExpr,
  poUseOrigNames,
  poFieldNameGiven,
  poFieldDepend
};
using TParserOptions = TSet<TParserOption>;

struct TExprNode {
  TExprNodeClass NodeClass = nodeNULL;
  TCANOperator Operator = coNOTDEFINED;
  // nodeCONST: the constant; nodeFIELD: unused.
  Variant Value;
  // nodeFIELD: the field name; nodeFUNC: the function name in upper case.
  String Name;
  // nodeFIELD: the field the resolver bound (may stay null when the caller reads values by name).
  TField* Field = nullptr;
  TFieldType DataType = ftUnknown;
  // Unary: one; binary and compare: left, right; IN: the tested value then the list elements
  // (nodeLISTELEM, each holding one argument); functions: their arguments.
  std::vector<std::unique_ptr<TExprNode>> Args;
  // LIKE/IN negated (NOT LIKE, NOT IN).
  bool Negated = false;
};

// A field's value in the record being evaluated as a filter's comparisons can take it without a
// Variant: Null, a number a double holds exactly (a float, or a whole number within 2^53), or a text
// (the view holds until the next read). Other answers the value through the Variant reader.
struct TFilterFieldValue {
  enum TKind { fvNull, fvNumber, fvText, fvOther };
  TKind Kind = fvOther;
  double Number = 0;
  std::u16string_view Text;
};

// The record a filter reads, both ways: typed, for comparisons of a field with a constant, and as
// the Variant the field gives, for everything else. Both answer for the same record.
class TFilterRecordValues {
 public:
  virtual ~TFilterRecordValues() = default;
  virtual TFilterFieldValue ReadTyped(const TExprNode& fieldNode) = 0;
  virtual Variant ReadVariant(const TExprNode& fieldNode) = 0;
};

// The record as its bound fields give it (TExprNode::Field): typed through TField::ReadNumber,
// ReadInteger and ReadText for data fields of text and number kinds, which allocate nothing.
// Texts a dataset does not keep are read into `scratch`, which the caller keeps from record to record.
class TFieldsFilterValues final : public TFilterRecordValues {
 public:
  explicit TFieldsFilterValues(std::vector<Char>& scratch) : scratch_(scratch) {}
  TFilterFieldValue ReadTyped(const TExprNode& fieldNode) override;
  Variant ReadVariant(const TExprNode& fieldNode) override;

 private:
  std::vector<Char>& scratch_;
};

class TFilterExpr {
 public:
  // Resolves a field name to its field and type; raises for an unknown name. The dataset's
  // resolver answers "Field '%s' not found".
  using TFieldResolver = std::function<void(const String& name, TField*& field, TFieldType& type)>;
  // Reads a field's value in the record being evaluated.
  using TFieldReader = std::function<Variant(const TExprNode& fieldNode)>;

  TFilterExpr(const String& text, TFilterOptions options, TParserOptions parserOptions,
              const TFieldResolver& resolver);
  // Binds field names to dataset's fields; values are read through the fields.
  TFilterExpr(TDataSet* dataSet, const String& text, TFilterOptions options,
              TParserOptions parserOptions = TParserOptions{poExtSyntax});
  ~TFilterExpr();

  const TExprNode* Root() const { return root_.get(); }
  const String& Text() const { return text_; }
  TFilterOptions Options() const { return options_; }
  bool IsAggregate() const { return hasAggregate_; }
  // Fields the expression reads, in order of first use.
  const std::vector<String>& FieldNames() const { return fieldNames_; }

  // The expression's value for the current record (Null for unknown, as with NULL operands).
  Variant Evaluate(const TFieldReader& reader) const;
  Variant Evaluate() const;
  // A filter accepts a record only when the expression is true.
  bool Matches(const TFieldReader& reader) const;
  bool Matches() const;
  // The same answer, with comparisons of a field with a number, LIKE with a text and IN with a list of
  // numbers reading the field typed: a pass over many records makes no Variant for them.
  bool Matches(TFilterRecordValues& values) const;

  // Aggregates: Reset, then Accumulate for each record, then Evaluate gives the result.
  void ResetAggregates();
  void Accumulate(const TFieldReader& reader);
  void Accumulate();

  // The tree in a compact form for tests and diagnostics: "(class:operator child ...)", fields as
  // [Name], constants as their value.
  String Dump() const;

 private:
  struct AggregateState;
  struct InLookups;
  struct TypedSteps;
  int TypedTruth(int step, TFilterRecordValues& values, const TFieldReader& reader) const;
  Variant Eval(const TExprNode& node, const TFieldReader& reader) const;
  Variant EvalCompare(const TExprNode& node, const TFieldReader& reader) const;
  Variant EvalFunction(const TExprNode& node, const TFieldReader& reader) const;
  void AccumulateNode(const TExprNode& node, const TFieldReader& reader);
  TFieldReader DefaultReader() const;

  String text_;
  TFilterOptions options_;
  TParserOptions parserOptions_;
  std::unique_ptr<TExprNode> root_;
  std::vector<String> fieldNames_;
  bool hasAggregate_ = false;
  std::vector<AggregateState> aggregates_;
  // IN lists of constants of one kind, looked up in one step rather than compared element by element.
  std::unique_ptr<InLookups> inLookups_;
  // The tree again as steps for Matches(TFilterRecordValues&).
  std::unique_ptr<TypedSteps> typedSteps_;
};

// True when text matches the LIKE pattern (% and * any run, _ one character, [c] the character c itself).
bool FilterLikeMatch(const String& text, const String& pattern, bool caseInsensitive);
// The same with case as it is, over views: nothing is copied.
bool FilterLikeMatchExact(std::u16string_view text, std::u16string_view pattern);
// Whether the pattern holds a one-character literal "[c]" at the position.
bool IsLikeLiteralAt(std::u16string_view pattern, size_t at);
// The text as a LIKE pattern that matches it character for character: wildcards and "[" become "[c]".
String FilterLikeEscape(const String& text);
// Whether a filter compares the field's values as numbers.
bool IsFilterNumberType(TFieldType t);
