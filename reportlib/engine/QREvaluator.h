// The report expression evaluator: turns an expression text into a queue of elements once (Prepare)
// and evaluates the queue as often as a report needs it (Value, DoAggregate, Reset) without parsing
// again. Malformed text never raises here: it becomes error elements whose message is the value.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Object.h"
#include "platform/rtl/Types.h"
#include "reportlib/engine/QREvResult.h"

class TList;
class Variant;
class TQRFiFo;
class TQREvElementFunction;
class TQREvEnvironment;

// The argument separator of function calls, process-wide.
extern Char ArgSeparator;

// The base of every queue element. A prepared queue is linked once: every element keeps its operands, so
// an evaluation goes from element to operand without reading the queue again.
class TQREvElement : public TObject {
  KIV_CLASS(TQREvElement, TObject)
 public:
  // How an operand is evaluated: the element classes of the engine's own by a direct call (an indirect
  // call per operand costs more than the work of most operators), any other through Evaluate.
  enum class TLinkKind : Byte { Virtual, Constant, Text, Field, Operator, Function, If };

  TQREvElement() = default;

  // Evaluates the element into result, taking the elements of its own operands from the queue. The
  // base leaves result as it was.
  virtual void Value(TQRFiFo* fifo, TQREvResult& result);
  // Aggregates forget their totals.
  virtual void Reset() {}
  // The same through the operands linked with the queue. The base runs Value with the queue's read
  // position just after the element, where its operands lie.
  virtual void Evaluate(TQREvResult& result);

  bool GetIsAggreg() const { return FIsAggreg; }
  TLinkKind GetLinkKind() const { return linkKind_; }
  // The marker that closes a function's arguments (tested on every argument, so not a cast).
  bool IsArgumentEnd() const { return FIsArgumentEnd; }
  // The value of a literal or constant, read in place by the operators; null for other elements.
  const TQREvResult* ConstantValue() const { return constant_; }

 protected:
  friend class TQRFiFo;
  // Takes the elements of the operands from the queue, whose read position is just after this element,
  // linking each; the base takes none. An element of a class that reads operands of its own from the
  // queue in Value must take the same ones here.
  virtual void Link(TQRFiFo* fifo);
  // The element at the read position, linked with its operands; null at the end of the queue.
  static TQREvElement* LinkNext(TQRFiFo* fifo);
  // Value of an element that evaluates through its links: the queue (when given) is linked first if it
  // changed, and its read position ends after the element's operands.
  void LinkedValue(TQRFiFo* fifo, TQREvResult& result);

  bool FIsAggreg = false;
  bool FIsArgumentEnd = false;
  TLinkKind linkKind_ = TLinkKind::Virtual;
  const TQREvResult* constant_ = nullptr;
  // The queue the element was linked in; its aggregate pass flag is read from there.
  TQRFiFo* owner_ = nullptr;
  // Queue positions just after the element and after its operands.
  size_t next_ = 0;
  size_t end_ = 0;
};

// The element queue of a prepared expression, in prefix order; it owns its elements.
class TQRFiFo : public TObject {
  KIV_CLASS(TQRFiFo, TObject)
 public:
  void Put(std::unique_ptr<TQREvElement> element) {
    FiFo.push_back(std::move(element));
    ++generation_;
  }
  void Start() { FNextItem = 0; }
  // The read position, and a jump to another; an element evaluated through its links moves it past
  // its operands.
  size_t GetPosition() const { return FNextItem; }
  void SetPosition(size_t position) { FNextItem = position; }
  // The element at the read position, moving on; null at the end.
  TQREvElement* Get() { return FNextItem < FiFo.size() ? FiFo[FNextItem++].get() : nullptr; }
  // Takes the first element out of the queue; null when it is empty.
  std::unique_ptr<TQREvElement> GetAndFree();

  int GetCount() const { return static_cast<int>(FiFo.size()); }
  TQREvElement* GetItem(int index) const { return FiFo[static_cast<size_t>(index)].get(); }
  // The aggregate pass flag: aggregate functions add to their totals while it is set.
  bool GetAggreg() const { return FAggreg; }
  void SetAggreg(bool value) { FAggreg = value; }

  // Links the elements to their operands from the first one on, unless that was done since the queue
  // last changed; the read position stays where it was.
  void Link() {
    if (!linked_ || linkedGeneration_ != generation_) Relink();
  }
  // The first element, the one an evaluation starts from; null when the queue is empty.
  TQREvElement* GetRoot() const { return FiFo.empty() ? nullptr : FiFo.front().get(); }
  // The first element when it is a total whose value is only its state (SUM, AVERAGE, MAX, MIN), as
  // linked; else null.
  TQREvElementFunction* GetTotalRoot() const { return totalRoot_; }

 private:
  void Relink();

  std::vector<std::unique_ptr<TQREvElement>> FiFo;
  bool FAggreg = false;
  size_t FNextItem = 0;
  // Changes whenever elements are put or taken, so that the links can be checked.
  unsigned generation_ = 0;
  bool linked_ = false;
  unsigned linkedGeneration_ = 0;
  TQREvElementFunction* totalRoot_ = nullptr;
};

// Marks the end of a function's arguments in the queue.
class TQREvElementArgumentEnd : public TQREvElement {
  KIV_CLASS(TQREvElementArgumentEnd, TQREvElement)
 public:
  TQREvElementArgumentEnd() { FIsArgumentEnd = true; }
};

// The base of every function: its arguments are the elements up to the argument-end marker. They are
// evaluated into ArgList before Calculate; the slots stay allocated between evaluations, so a prepared
// expression evaluates without allocating.
class TQREvElementFunction : public TQREvElement {
  KIV_CLASS(TQREvElementFunction, TQREvElement)
 public:
  TQREvElementFunction() = default;

  // GetArguments; Aggregate in an aggregate pass; Calculate; FreeArguments.
  void Value(TQRFiFo* fifo, TQREvResult& result) override;
  void Evaluate(TQREvResult& result) override;
  virtual void Aggregate() {}
  // Fills result from the arguments; the base gives an error without a message.
  virtual void Calculate(TQREvResult& result);

  // Evaluates the arguments into their slots; the queue's read position ends after the marker.
  void GetArguments(TQRFiFo* fifo);
  // An aggregate pass whose value nobody reads: the arguments and Aggregate, without Calculate.
  virtual void AggregateArguments();
  // Calculate only reads the function's own state, so a value nobody reads need not be made.
  bool IsTotalOnly() const { return totalOnly_; }
  // Argument index, counted from 0; callers ask only for indices below ArgCount().
  const TQREvResult& GetArgument(int index) const { return ArgList[static_cast<size_t>(index)]; }
  int ArgCount() const { return argCount_; }
  void FreeArguments() { argCount_ = 0; }

 protected:
  void Link(TQRFiFo* fifo) override;
  // Evaluates the linked arguments into their slots.
  void EvaluateArguments();
  bool InAggregatePass() const { return owner_ && owner_->GetAggreg(); }

  // Held by value: one indirection less per argument read.
  std::vector<TQREvResult> ArgList;
  // The first element of each argument, in order.
  std::vector<TQREvElement*> arguments_;
  // Set by a function class that replaces Evaluate; the others are evaluated without a virtual call.
  bool ownEvaluate_ = false;
  bool totalOnly_ = false;

 private:
  int argCount_ = 0;
};

using TQRLibraryItemClass = TClass;

class TQREvaluator : public TObject {
  KIV_CLASS(TQREvaluator, TObject)
 public:
  TQREvaluator();
  ~TQREvaluator() override;

  // Parses the text into a new queue; an empty text reads as ' '. Never raises for a bad text.
  void Prepare(const String& StrExpr);
  void UnPrepare();
  // Raises Exception "Evaluator not prepared" before Prepare.
  TQREvResult Value();
  // The same into a result whose storage is reused: no allocation once the strings have room.
  void Value(TQREvResult& result);
  // One aggregate pass: every aggregate function adds its argument's current value.
  void DoAggregate();
  // Evaluates and compares with kept, as a group checks its expression on each record: when the two
  // differ (QRSameValue), kept takes the new value and the answer is true; else kept stays as it was.
  bool ValueChanged(TQREvResult& kept);
  // Aggregates forget their totals.
  void Reset();
  // Prepare, Value, UnPrepare.
  TQREvResult Calculate(const String& StrExpr);

  // Value converted; they raise Exception "Error in expression : %s" or "Not a %s value".
  String AsString();
  Int64 AsInteger();
  double AsFloat();
  bool AsBoolean();
  Variant AsVariant();

  TQREvEnvironment* GetEnvironment() const { return FEnvironment; }
  void SetEnvironment(TQREvEnvironment* value) { FEnvironment = value; }
  // The datasets (TDataSet*) whose fields the expression may name; reading an unassigned list makes
  // an empty one of the evaluator's own.
  TList* GetDataSets();
  void SetDataSets(TList* value);
  bool GetPrepared() const { return FPrepared; }
  // True when any element of the prepared queue is an aggregate.
  bool GetIsAggreg() const;
  bool GetAggregate() const;
  void SetAggregate(bool value);
  // The queue while prepared, else null.
  TQRFiFo* GetFiFo() const { return FiFo.get(); }

 protected:
  // A name or call: a function of the library, else (without arguments) a field or an environment
  // name. Descendants may add names of their own.
  virtual void LookupFunction(const String& name, const String& argText);
  // A field of the datasets ("DATASET.FIELD" or "FIELD"), else an environment name.
  virtual void LookupDataField(const String& name);
  void LookupEnvironment(const String& name);

  // The levels of the grammar; each appends its elements to the queue.
  void ParseComparison(const String& s);
  void ParseSum(const String& s);
  void ParseTerm(const String& s);
  void ParseFactor(const String& s);
  void ParseArguments(const String& argText);
  void AddError(const String& message);
  void Put(std::unique_ptr<TQREvElement> element) { FiFo->Put(std::move(element)); }

 private:
  class TDepthGuard;
  void AddNumberLiteral(const String& s);
  void AddStringLiteral(const String& s);
  void ParseNameOrCall(const String& s);
  bool TooDeep();

  std::unique_ptr<TQRFiFo> FiFo;
  bool FPrepared = false;
  TQREvEnvironment* FEnvironment = nullptr;
  TList* FDataSets = nullptr;
  std::unique_ptr<TList> OwnDataSets;
  int depth_ = 0;
  TQREvResult scratch_;
};
