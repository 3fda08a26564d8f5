// The report expression evaluator: the parser that splits a text at its operators into a prefix queue,
// name lookup (function, field, environment), preparation and evaluation.
#include "reportlib/engine/QREvaluator.h"

#include <utility>

#include "platform/classes/Lists.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "reportlib/engine/QREvElements.h"
#include "reportlib/engine/QREvEnvironment.h"
#include "reportlib/engine/QRExprConsts.h"
#include "reportlib/engine/QRFunctionLibrary.h"

// Parses an expression text into a queue in prefix order, an operator before its operands and a
// function before its arguments and an end mark, then links the elements and evaluates them from
// the root. The text passes through ParseComparison, ParseSum, ParseTerm and ParseFactor, each
// splitting at its own operators, and names go on to the function library, the data sets and the
// environments. Syntax errors are queued as error elements and not thrown. Value, DoAggregate and
// ValueChanged throw unless Prepare came first, and a successful Prepare holds one count of the
// global environment until UnPrepare.
Char ArgSeparator = u',';

namespace {

// How far the parser follows nested operators and parentheses. Each level costs stack in the parser
// and again when the queue is evaluated; ordinary report expressions stay far below.
constexpr int kMaxParseDepth = 2000;

constexpr Char kQuote = u'\'';

// Takes the characters from from up to but not including to; an empty or outlying range gives an
// empty text.
String Slice(const String& s, size_t from, size_t to) {
  if (from >= to || from >= s.size()) return String();
  return s.substr(from, to - from);
}

// For "a<>" the right side would start at 3, the text's length. The empty result then becomes an
// error element in ParseFactor.
String Tail(const String& s, size_t from) { return from < s.size() ? s.substr(from) : String(); }

Char LowerAscii(Char c) { return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c; }

// Characters from 0x80 on count as letters, so a name that goes on with an accented letter after
// "not" is not read as NOT.
bool IsWordChar(Char c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c >= 0x80;
}

// True when the characters of s from index on, lowercased, begin with word.
bool HasWordAt(const String& s, size_t index, const char16_t* word) {
  // The word must be given in lower case, since only the text's side is lowered.
  for (size_t k = 0; word[k]; ++k) {
    if (index + k >= s.size() || LowerAscii(s[index + k]) != word[k]) return false;
  }
  return true;
}

// The scanner the three splitting levels share: the leftmost operator outside quotes, parentheses and
// brackets at a position after the first, never the last character.
struct TSplit {
  size_t pos = 0;
  size_t width = 0;
  TQREvOperator op = opPlus;
};

template <class Match>
bool FindOperator(const String& s, Match match, TSplit& split) {
  bool inQuote = false, inBracket = false;
  int depth = 0;
  // Stopping one short of the end lets the matchers read s[i + 1] without a check of their own.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const Char c = s[i];
    if (c == kQuote) {
      // Inside brackets a quote is part of a field name, as in [it's], and opens no literal.
      if (!inBracket) inQuote = !inQuote;
    } else if (c == u'(') {
      if (!inQuote && !inBracket) ++depth;
    } else if (c == u')') {
      if (!inQuote && !inBracket) --depth;
    } else if (c == u'[') {
      if (!inQuote) inBracket = true;
    } else if (c == u']') {
      inBracket = false;
    }
    // Position 0 is left out so that a leading sign reaches ParseFactor: in "-5+3" the split is at
    // the plus.
    if (depth == 0 && !inQuote && !inBracket && i > 0 && match(s, i, split)) return true;
  }
  return false;
}

bool MatchComparison(const String& s, size_t i, TSplit& split) {
  const Char c = s[i], next = s[i + 1];
  // Two-character operators must be tried before their first character alone, or "a<>b" would
  // split at "<" and leave ">b" as the right side.
  if (c == u'<' && next == u'>')
    split = {i, 2, opUnequal};
  else if (c == u'<' && next == u'=')
    split = {i, 2, opLessOrEqual};
  else if (c == u'<')
    split = {i, 1, opLess};
  else if (c == u'=')
    split = {i, 1, opEqual};
  else if (c == u'>' && next == u'=')
    split = {i, 2, opGreaterOrEqual};
  else if (c == u'>')
    split = {i, 1, opGreater};
  else
    return false;
  return true;
}

// A sign with no operand before it (only blanks, or another operator) belongs to what follows:
// -1 in "IF(x, -1, 1)" or "2 * -3 + 1" is a negative number, not a minus with a missing left side.
bool IsOperatorChar(Char c) {
  return c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'<' || c == u'>' || c == u'=';
}

// Looks back over blanks to the nearest other character. In "2 * -3 + 1" the minus finds "*" and
// is a sign, while the plus finds "3" and is an operator.
bool IsUnarySign(const String& s, size_t i) {
  while (i > 0) {
    const Char before = s[--i];
    if (before != u' ') return IsOperatorChar(before);
  }
  return true;
}

bool MatchSum(const String& s, size_t i, TSplit& split) {
  const Char c = s[i];
  if ((c == u'+' || c == u'-') && !IsUnarySign(s, i)) {
    split = {i, 1, c == u'+' ? opPlus : opMinus};
    return true;
  }
  // The match starts at the blank before the word, so the operator itself is at i + 1. A blank is
  // needed on both sides, which keeps names containing "or" whole.
  if (c == u' ' && HasWordAt(s, i + 1, u"or ")) {
    split = {i + 1, 2, opOr};
    return true;
  }
  return false;
}

// AND ranks with * and /, above OR: "a or b and c" is a OR (b AND c). Both bind tighter than a
// comparison, so comparisons joined by them need parentheses of their own.
bool MatchTerm(const String& s, size_t i, TSplit& split) {
  const Char c = s[i];
  if (c == u'*' || c == u'/') {
    split = {i, 1, c == u'*' ? opMul : opDiv};
    return true;
  }
  if (c == u' ' && HasWordAt(s, i + 1, u"and ")) {
    split = {i + 1, 3, opAnd};
    return true;
  }
  return false;
}

// Splitting at the leftmost operator makes the right side one operand; exchanging + and - (or * and /)
// in it keeps a - b + c equal to a - (b - c). A sign is only exchanged where it is an operator: the
// sign of a number keeps its meaning, so 3--2 is 3 - (-2) and a - b + -c is a - (b - -c).
void SwapOperatorChars(String& text, Char c1, Char c2) {
  bool inQuote = false, inBracket = false;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    Char& c = text[i];
    // Everything up to the closing bracket is a field name, so its quotes, parentheses and
    // operator characters are passed over.
    if (inBracket) {
      if (c == u']') inBracket = false;
      continue;
    }
    if (c == kQuote) {
      inQuote = !inQuote;
    } else if (!inQuote) {
      if (c == u'(')
        ++depth;
      else if (c == u')')
        --depth;
      else if (c == u'[')
        inBracket = true;
      else if (depth == 0 && (c == c1 || c == c2) && !IsUnarySign(text, i))
        c = c == c1 ? c2 : c1;
    }
  }
}

// Blanks (character 32 only) off both ends, leaving at least one character.
String TrimBlanks(const String& s) {
  // Three blanks shrink to one, which ParseFactor then reports as an error; only an empty text
  // stays empty.
  size_t first = 0, last = s.size();
  while (first + 1 < last && s[first] == u' ') ++first;
  while (last > first + 1 && s[last - 1] == u' ') --last;
  return s.substr(first, last - first);
}

}  // namespace

// ---- Elements ----

void TQREvElement::Value(TQRFiFo*, TQREvResult&) {}

// The queue is moved to just behind this element first, so that a Value reading its operands from
// the queue starts at the right one. An element that was never linked has no owner and gets a null
// queue.
void TQREvElement::Evaluate(TQREvResult& result) {
  if (owner_) owner_->SetPosition(next_);
  Value(owner_, result);
}

void TQREvElement::Link(TQRFiFo*) {}

namespace {
// Only the classes themselves: a descendant may evaluate otherwise.
TQREvElement::TLinkKind LinkKindOf(TQREvElement* element) {
  using TKind = TQREvElement::TLinkKind;
  const TClass cls = element->ClassType();
  if (cls == TQREvElementConstant::StaticClass()) return TKind::Constant;
  if (cls == TQREvElementString::StaticClass()) return TKind::Text;
  if (cls == TQREvElementDataField::StaticClass()) return TKind::Field;
  if (cls == TQREvElementOperator::StaticClass()) return TKind::Operator;
  if (cls == TQREvIfFunction::StaticClass()) return TKind::If;
  return TKind::Virtual;
}
}  // namespace

// Takes the next element and lets it link its own operands. next_ is then the position after the
// element itself and end_ the one after its whole subexpression. For a function with two literals,
// queued as function, 1, 2, end mark, these are 1 and 4. Null means the queue has run out.
TQREvElement* TQREvElement::LinkNext(TQRFiFo* fifo) {
  TQREvElement* element = fifo->Get();
  if (!element) return nullptr;
  element->owner_ = fifo;
  element->next_ = fifo->GetPosition();
  element->Link(fifo);
  element->end_ = fifo->GetPosition();
  // Must follow Link, where a function may have marked itself as Function; that mark is kept.
  if (element->linkKind_ != TLinkKind::Function) element->linkKind_ = LinkKindOf(element);
  return element;
}

// Evaluates through the links and then sets the queue behind the whole subexpression, so a caller
// reading from the queue continues with the next operand. A null queue works for an element that
// is already linked.
void TQREvElement::LinkedValue(TQRFiFo* fifo, TQREvResult& result) {
  if (fifo) fifo->Link();
  Evaluate(result);
  if (fifo && fifo == owner_) fifo->SetPosition(end_);
}

std::unique_ptr<TQREvElement> TQRFiFo::GetAndFree() {
  if (FiFo.empty()) return nullptr;
  std::unique_ptr<TQREvElement> first = std::move(FiFo.front());
  FiFo.erase(FiFo.begin());
  // The links were made for the queue with this element in it; the new generation no longer
  // matches the one Relink noted.
  ++generation_;
  // The remaining elements moved down by one, so the position follows to keep pointing at the same
  // element.
  if (FNextItem > 0) --FNextItem;
  return first;
}

void TQRFiFo::Relink() {
  // Linking walks the queue from its start, so a reader's position is kept and put back
  // afterwards.
  const size_t position = FNextItem;
  FNextItem = 0;
  TQREvElement* root = TQREvElement::LinkNext(this);
  FNextItem = position;
  auto* function = dynamic_cast<TQREvElementFunction*>(root);
  // Set only when a total is the whole expression, as DoAggregate may then skip computing a value.
  totalRoot_ = function && function->IsTotalOnly() ? function : nullptr;
  linked_ = true;
  linkedGeneration_ = generation_;
}

void TQREvElementFunction::Value(TQRFiFo* fifo, TQREvResult& result) { LinkedValue(fifo, result); }

// Aggregate comes before Calculate, so in an aggregate pass the result already includes the
// current arguments.
void TQREvElementFunction::Evaluate(TQREvResult& result) {
  EvaluateArguments();
  if (InAggregatePass()) Aggregate();
  Calculate(result);
  FreeArguments();
}

// The same steps as Evaluate without Calculate, for callers that need no value.
void TQREvElementFunction::AggregateArguments() {
  EvaluateArguments();
  Aggregate();
  FreeArguments();
}

// A function that brings no calculation of its own yields an error without a message.
void TQREvElementFunction::Calculate(TQREvResult& result) { SetErrorResult(String(), result); }

void TQREvElementFunction::EvaluateArguments() {
  const size_t count = arguments_.size();
  // The slots in ArgList are reused from one call to the next and may outnumber the arguments;
  // argCount_ tells how many are valid.
  for (size_t i = 0; i < count; ++i) QREvEvaluateOperand(arguments_[i], ArgList[i]);
  argCount_ = static_cast<int>(count);
}

void TQREvElementFunction::Link(TQRFiFo* fifo) {
  // A function that evaluates in its own way is left unmarked, and LinkNext then classifies it by
  // its class.
  if (!ownEvaluate_) linkKind_ = TLinkKind::Function;
  arguments_.clear();
  // A nested function takes its own end mark while it is linked, so the mark seen here closes this
  // function. The mark is consumed but not kept as an argument.
  while (TQREvElement* element = LinkNext(fifo)) {
    if (element->IsArgumentEnd()) break;
    arguments_.push_back(element);
  }
  if (ArgList.size() < arguments_.size()) ArgList.resize(arguments_.size());
}

// For a Value that reads its arguments through the queue: it leaves the queue behind the end mark,
// as LinkedValue does.
void TQREvElementFunction::GetArguments(TQRFiFo* fifo) {
  if (fifo) fifo->Link();
  EvaluateArguments();
  if (fifo && fifo == owner_) fifo->SetPosition(end_);
}

// ---- Evaluator ----

class TQREvaluator::TDepthGuard {
 public:
  // Every parser function on the stack counts as one level. A pair of parentheses passes through
  // four of them, so the limit allows about 500 nested pairs; a long chain such as a+b+c adds one
  // level per operator.
  explicit TDepthGuard(TQREvaluator& owner) : owner_(owner) { ++owner_.depth_; }
  ~TDepthGuard() { --owner_.depth_; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

 private:
  TQREvaluator& owner_;
};

TQREvaluator::TQREvaluator() = default;

TQREvaluator::~TQREvaluator() {
  // Gives back the count of the global environment that Prepare took.
  if (FPrepared) UnPrepare();
}

TList* TQREvaluator::GetDataSets() {
  if (!FDataSets) {
    OwnDataSets = std::make_unique<TList>();
    FDataSets = OwnDataSets.get();
  }
  return FDataSets;
}

void TQREvaluator::SetDataSets(TList* value) {
  // Handing back the evaluator's own list must change nothing, as the next line would free it
  // while it is still in use. A list given from outside is not owned.
  if (value == FDataSets) return;
  OwnDataSets.reset();
  FDataSets = value;
}

// Preparing again drops the earlier queue first. Data sets and environment are consulted only
// during parsing, so both must be set before this call.
void TQREvaluator::Prepare(const String& StrExpr) {
  if (FPrepared) UnPrepare();
  // Comes before parsing, which may look up names in the global environment.
  QRGlobalEnvironment()->Prepare();
  FiFo = std::make_unique<TQRFiFo>();
  depth_ = 0;
  // If parsing or linking throws, the half-built queue and the count just taken are given back,
  // and the evaluator stays unprepared.
  auto undo = MakeScopeExit([&] {
    FiFo.reset();
    QRGlobalEnvironment()->Unprepare();
  });
  // An empty expression is read as a literal of one blank; ParseFactor would make an error of the
  // empty text.
  ParseComparison(StrExpr.empty() ? String(u"' '") : StrExpr);
  FiFo->Link();
  undo.Release();
  FPrepared = true;
}

void TQREvaluator::UnPrepare() {
  // Only a prepared evaluator gives back its count of the global environment's preparation.
  if (!FPrepared) return;
  // The queue goes before the global environment is released, since its elements may point to
  // named expressions there.
  FiFo.reset();
  FPrepared = false;
  QRGlobalEnvironment()->Unprepare();
}

void TQREvaluator::Value(TQREvResult& result) {
  if (!FPrepared) throw Exception(SqrEvaluatorNotPrepared);
  FiFo->Link();
  TQREvElement* first = FiFo->GetRoot();
  // An empty queue has no root and gives an error without a message.
  if (!first) {
    SetErrorResult(String(), result);
    return;
  }
  QREvEvaluateOperand(first, result);
}

TQREvResult TQREvaluator::Value() {
  TQREvResult result;
  Value(result);
  return result;
}

void TQREvaluator::DoAggregate() {
  if (!FPrepared) throw Exception(SqrEvaluatorNotPrepared);
  FiFo->Link();
  FiFo->SetAggreg(true);
  // The aggregate flag is cleared again even if an element throws; otherwise the next ordinary
  // Value would add to the totals once more.
  auto restore = MakeScopeExit([&] { FiFo->SetAggreg(false); });
  // The value of the whole expression is dropped: a total at its top only adds.
  if (TQREvElementFunction* total = FiFo->GetTotalRoot())
    total->AggregateArguments();
  else
    Value(scratch_);
}

// Compares the current value with kept and replaces kept only when they differ, so the caller can
// pass the same variable each time.
bool TQREvaluator::ValueChanged(TQREvResult& kept) {
  if (!FPrepared) throw Exception(SqrEvaluatorNotPrepared);
  FiFo->Link();
  // A plain field compares what it holds without a copy of its text.
  TQREvElement* root = FiFo->GetRoot();
  // The cast is valid because LinkKindOf gives the kind Field to exactly this class. If the field
  // does not hold the kept value, the full comparison below decides.
  if (root && root->GetLinkKind() == TQREvElement::TLinkKind::Field &&
      static_cast<TQREvElementDataField*>(root)->HoldsValue(kept))
    return false;
  Value(scratch_);
  if (QRSameValue(scratch_, kept)) return false;
  // Swapping saves copying the text; the old value left in scratch_ is overwritten by the next
  // evaluation.
  std::swap(kept, scratch_);
  return true;
}

void TQREvaluator::Reset() {
  if (!FiFo) return;
  // The queue is flat, so functions nested in arguments are reset too.
  for (int i = 0; i < FiFo->GetCount(); ++i) FiFo->GetItem(i)->Reset();
}

// Replaces any earlier preparation and leaves the evaluator unprepared, also when the evaluation
// throws.
TQREvResult TQREvaluator::Calculate(const String& StrExpr) {
  Prepare(StrExpr);
  TQREvResult result;
  {
    auto unprepare = MakeScopeExit([&] { UnPrepare(); });
    Value(result);
  }
  return result;
}

// Looks at every element, so a total inside a larger expression counts as well.
bool TQREvaluator::GetIsAggreg() const {
  if (!FiFo) return false;
  for (int i = 0; i < FiFo->GetCount(); ++i)
    if (FiFo->GetItem(i)->GetIsAggreg()) return true;
  return false;
}

bool TQREvaluator::GetAggregate() const { return FiFo && FiFo->GetAggreg(); }

void TQREvaluator::SetAggregate(bool value) {
  if (FiFo) FiFo->SetAggreg(value);
}

// ---- Conversions ----

namespace {
[[noreturn]] void NotA(const Char* kind) { throw Exception(QRFormatMessage(SqrNotValue, {kind})); }
}  // namespace

String TQREvaluator::AsString() { return EvResultToText(Value()); }

// Only numbers are taken: a float is rounded, while a text such as '12', a boolean or an error
// raises the exception.
Int64 TQREvaluator::AsInteger() {
  const TQREvResult result = Value();
  if (result.Kind == resInt) return result.intResult;
  if (result.Kind == resDouble) return Round(result.dblResult);
  NotA(SqrNumeric);
}

double TQREvaluator::AsFloat() {
  const TQREvResult result = Value();
  if (result.Kind == resInt) return static_cast<double>(result.intResult);
  if (result.Kind == resDouble) return result.dblResult;
  NotA(SqrNumeric);
}

// Besides booleans the texts TRUE and FALSE are taken in any case of letters. Numbers are refused,
// even 0 and 1.
bool TQREvaluator::AsBoolean() {
  const TQREvResult result = Value();
  if (result.Kind == resBool) return result.booResult;
  if (result.Kind == resString) {
    if (SameText(result.StringVal, u"TRUE")) return true;
    if (SameText(result.StringVal, u"FALSE")) return false;
  }
  NotA(SqrBoolean);
}

Variant TQREvaluator::AsVariant() {
  const TQREvResult result = Value();
  switch (result.Kind) {
    case resInt:
      // Values within 32 bits go out as Integer and larger ones as Int64: 2147483647 is still an
      // Integer, 2147483648 is not.
      if (result.intResult >= INT32_MIN && result.intResult <= INT32_MAX)
        return Variant(static_cast<Integer>(result.intResult));
      return Variant(result.intResult);
    case resDouble:
      return Variant(result.dblResult);
    case resString:
      return Variant(result.StringVal);
    case resBool:
      return Variant(result.booResult);
    case resError:
      break;
  }
  throw Exception(QRFormatMessage(SqrExpError, {result.StringVal}));
}

// ---- Parser ----

void TQREvaluator::AddError(const String& message) { Put(std::make_unique<TQREvElementError>(message)); }

// The error element takes the place of the operand that was due, so the operators already queued
// still find their operands.
bool TQREvaluator::TooDeep() {
  if (depth_ <= kMaxParseDepth) return false;
  AddError(SqrTooDeep);
  return true;
}

// Splits first and therefore binds loosest. The operator is queued before its two sides, so "a =
// b" becomes =, a, b.
void TQREvaluator::ParseComparison(const String& s) {
  TDepthGuard guard(*this);
  if (TooDeep()) return;
  TSplit split;
  if (!FindOperator(s, MatchComparison, split)) {
    ParseSum(s);
    return;
  }
  Put(TQREvElementOperator::CreateOperator(split.op));
  ParseSum(Slice(s, 0, split.pos));
  // The right side goes on to ParseSum, so one level splits at one comparison only; a second one
  // needs parentheses.
  ParseSum(Tail(s, split.pos + split.width));
}

void TQREvaluator::ParseSum(const String& s) {
  TDepthGuard guard(*this);
  if (TooDeep()) return;
  TSplit split;
  if (!FindOperator(s, MatchSum, split)) {
    ParseTerm(s);
    return;
  }
  Put(TQREvElementOperator::CreateOperator(split.op));
  ParseTerm(Slice(s, 0, split.pos));
  String right = Tail(s, split.pos + split.width);
  // For 10-4+3-2 the right side becomes 4-3+2. The next split makes 3+2 into 3-2, giving 4-1 = 3
  // and in the end 10-3 = 7, as from left to right.
  if (split.op == opMinus) SwapOperatorChars(right, u'+', u'-');
  ParseSum(right);
}

void TQREvaluator::ParseTerm(const String& s) {
  TDepthGuard guard(*this);
  if (TooDeep()) return;
  TSplit split;
  if (!FindOperator(s, MatchTerm, split)) {
    ParseFactor(s);
    return;
  }
  Put(TQREvElementOperator::CreateOperator(split.op));
  ParseFactor(Slice(s, 0, split.pos));
  String right = Tail(s, split.pos + split.width);
  // 100/5/2 becomes 100/(5*2), which is 10. Without the exchange it would be 100/(5/2), which is
  // 40.
  if (split.op == opDiv) SwapOperatorChars(right, u'*', u'/');
  ParseTerm(right);
}

void TQREvaluator::ParseFactor(const String& text) {
  TDepthGuard guard(*this);
  if (TooDeep()) return;
  const String s = TrimBlanks(text);
  if (s.empty()) {
    AddError(QRFormatMessage(SqrExpError, {s}));
    return;
  }
  // NOT only as a word of its own: a name such as NOTES is a name.
  if (HasWordAt(s, 0, u"not") && (s.size() == 3 || !IsWordChar(s[3]))) {
    Put(std::make_unique<TQREvElementNot>());
    // The text has already been split at AND and OR, so in "not a and b" only a is negated.
    ParseSum(Tail(s, 3));
    return;
  }
  const Char first = s.front(), last = s.back();
  if (first == kQuote) {
    if (s.size() >= 2 && last == kQuote)
      AddStringLiteral(s);
    else
      AddError(QRFormatMessage(SqrExpected, {u"'"}));
  } else if (first == u'(') {
    // The text between the parentheses starts again at the loosest level, which is how a
    // comparison can become an operand.
    if (s.size() >= 2 && last == u')')
      ParseComparison(Slice(s, 1, s.size() - 1));
    else
      AddError(QRFormatMessage(SqrExpected, {u")"}));
  } else if (first == u'+') {
    ParseFactor(Tail(s, 1));
  } else if (first == u'-') {
    // A leading minus becomes a subtraction from zero: -5 is read as 0-5. The zero in front makes
    // IsUnarySign see an operator here, so "--5" comes out as 5.
    ParseSum(u"0-" + Tail(s, 1));
  } else if (first >= u'0' && first <= u'9') {
    AddNumberLiteral(s);
  } else if ((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z')) {
    ParseNameOrCall(s);
  } else if (first == u'[') {
    // A bracketed name skips the function library, so a field may share a function's name and may
    // contain blanks or operators.
    if (s.size() >= 2 && last == u']')
      LookupDataField(Slice(s, 1, s.size() - 1));
    else
      AddError(QRFormatMessage(SqrExpected, {u"]"}));
  } else {
    AddError(QRFormatMessage(SqrExpError, {s}));
  }
}

void TQREvaluator::AddStringLiteral(const String& s) {
  Put(std::make_unique<TQREvElementString>(Slice(s, 1, s.size() - 1)));
}

void TQREvaluator::AddNumberLiteral(const String& s) {
  const String illegal = SqrIllegalNumeric + (u"\"" + s + u"\"");
  size_t i = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
  // Anything after the leading digits makes it a float, so "5.0" never becomes an integer.
  const bool isFloat = i < s.size();
  for (; i < s.size(); ++i) {
    const Char c = s[i];
    const bool accepted =
        (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'E' || c == u'e';
    // This only sifts the characters: "1.2.3" passes here and is refused by the conversion below.
    if (!accepted) {
      AddError(illegal);
      return;
    }
  }
  TQREvResult value;
  Int64 integer;
  if (!isFloat && TryStrToInt64(s, integer)) {
    value.SetInt(integer);
    Put(TQREvElementConstant::CreateConstant(value));
    return;
  }
  // Too large for an integer, or written as a float.
  String text = s;
  const Char separator = FormatSettings.DecimalSeparator;
  // Expressions write the decimal point whatever the locale, while the conversion expects the
  // current separator. With a comma set, "1.5" is turned into "1,5" first.
  if (separator != u'.')
    for (Char& c : text)
      if (c == u'.') c = separator;
  double number;
  if (!TryStrToFloat(text, number)) {
    AddError(illegal);
    return;
  }
  value.SetDouble(number);
  Put(TQREvElementConstant::CreateConstant(value));
}

void TQREvaluator::ParseNameOrCall(const String& s) {
  const size_t open = s.find(u'(');
  if (open == String::npos) {
    LookupFunction(s, String());
  } else if (s.back() == u')') {
    // The arguments run from the first opening parenthesis to the last character, so inner
    // parentheses stay in them for ParseArguments.
    LookupFunction(Slice(s, 0, open), Slice(s, open + 1, s.size() - 1));
  } else {
    LookupFunction(String(), String());
  }
}

// A function comes before a field of the same name, and a field before an environment's name.
void TQREvaluator::LookupFunction(const String& name, const String& argText) {
  const String upperName = AnsiUpperCase(name);
  std::unique_ptr<TQREvElement> element = QRFunctionLibrary()->GetFunction(upperName);
  if (!dynamic_cast<TQREvElementError*>(element.get())) {
    Put(std::move(element));
    ParseArguments(argText);
    // Needed even without arguments: the function's Link reads up to this mark and would otherwise
    // take the elements that follow as its arguments.
    Put(std::make_unique<TQREvElementArgumentEnd>());
    return;
  }
  // Fields and environment names take no arguments, so an unknown name with some stays an error.
  // With empty parentheses it is looked up like a plain name.
  if (!argText.empty()) {
    Put(std::move(element));
    return;
  }
  LookupDataField(upperName);
}

// Each argument ends at the first separator outside quotes, brackets and parentheses; the search for
// the next one starts after it, and the text's last character is never a separator.
void TQREvaluator::ParseArguments(const String& argText) {
  size_t start = 0;
  for (;;) {
    bool inQuote = false, inBracket = false;
    int depth = 0;
    size_t i = start;
    for (; i + 1 < argText.size(); ++i) {
      const Char c = argText[i];
      if (c == kQuote) {
        if (!inBracket) inQuote = !inQuote;
      } else if (inQuote) {
        continue;
      } else if (c == u'[') {
        inBracket = true;
      } else if (c == u']') {
        inBracket = false;
      } else if (inBracket) {
        continue;
      } else if (c == u'(') {
        ++depth;
      } else if (c == u')') {
        --depth;
      } else if (c == ArgSeparator && depth == 0) {
        break;
      }
    }
    // No separator was found before the last character, so the rest is the final argument. An
    // empty argument text queues nothing.
    if (i + 1 >= argText.size()) {
      if (start < argText.size()) ParseComparison(Tail(argText, start));
      return;
    }
    // An argument with no characters is skipped, so "a,,b" passes two arguments. One made of
    // blanks is parsed and gives an error element.
    if (i > start) ParseComparison(Slice(argText, start, i));
    start = i + 1;
  }
}

void TQREvaluator::LookupDataField(const String& name) {
  if (FDataSets) {
    // Only the first dot separates the data set from the field; later dots belong to the field's
    // name.
    const size_t dot = name.find(u'.');
    const String dataSetName = dot == String::npos ? String() : AnsiUpperCase(Slice(name, 0, dot));
    const String fieldName = AnsiUpperCase(dot == String::npos ? name : Tail(name, dot + 1));
    TField* field = nullptr;
    for (int i = 0; i < FDataSets->GetCount(); ++i) {
      auto* dataSet = static_cast<TDataSet*>(FDataSets->Get(i));
      if (!dataSet) continue;
      if (dataSetName.empty()) {
        // Without a data set name the first data set in list order that has the field wins, so the
        // order of the list matters.
        field = dataSet->FindField(fieldName);
        if (field) break;
      } else if (AnsiUpperCase(dataSet->GetName()) == dataSetName) {
        field = dataSet->FindField(fieldName);
        // The first data set of that name settles it, whether or not it has the field.
        break;
      }
    }
    if (field) {
      Put(TQREvElementDataField::CreateField(field));
      return;
    }
  }
  // The full name goes on, with any data set part still in front.
  LookupEnvironment(name);
}

void TQREvaluator::LookupEnvironment(const String& name) {
  std::unique_ptr<TQREvElement> element;
  if (FEnvironment) {
    element = FEnvironment->Element(name);
    // An unknown name in the evaluator's own environment is no error yet. The global environment
    // is asked next, and its answer is queued even if that is an error element. A name in the own
    // environment thus hides a global one.
    if (dynamic_cast<TQREvElementError*>(element.get())) element.reset();
  }
  if (!element) element = QRGlobalEnvironment()->Element(name);
  Put(std::move(element));
}
