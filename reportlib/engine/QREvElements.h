// The leaf and operator elements of an expression queue: constants, texts, errors, binary operators,
// the negation, and dataset fields read through the dataset framework's TField.
#pragma once

#include <vector>

#include "platform/data/DBTypes.h"
#include "reportlib/engine/QREvaluator.h"

class TDataSet;
class TField;

// Number literals and numeric environment constants.
class TQREvElementConstant : public TQREvElement {
  KIV_CLASS(TQREvElementConstant, TQREvElement)
 public:
  TQREvElementConstant() { constant_ = &FValue; }
  explicit TQREvElementConstant(const TQREvResult& value) : FValue(value) { constant_ = &FValue; }
  static std::unique_ptr<TQREvElementConstant> CreateConstant(const TQREvResult& value) {
    return std::make_unique<TQREvElementConstant>(value);
  }

  void Value(TQRFiFo* fifo, TQREvResult& result) override;
  void Evaluate(TQREvResult& result) override;
  const TQREvResult& GetValue() const { return FValue; }
  void SetValue(const TQREvResult& value) { FValue = value; }

 private:
  TQREvResult FValue;
};

// A quoted text.
class TQREvElementString : public TQREvElement {
  KIV_CLASS(TQREvElementString, TQREvElement)
 public:
  TQREvElementString() : TQREvElementString(String()) {}
  explicit TQREvElementString(const String& value);
  static std::unique_ptr<TQREvElementString> CreateString(const TQREvResult& value) {
    return std::make_unique<TQREvElementString>(value.StringVal);
  }

  void Value(TQRFiFo* fifo, TQREvResult& result) override;
  void Evaluate(TQREvResult& result) override;
  const String& GetValue() const { return FValue.StringVal; }
  void SetValue(const String& value) { FValue.StringVal = value; }

 private:
  // Kept as a whole value, so that operators read it in place.
  TQREvResult FValue;
};

// A malformed part of the text, or a name nobody knows: its value is the error.
class TQREvElementError : public TQREvElement {
  KIV_CLASS(TQREvElementError, TQREvElement)
 public:
  TQREvElementError() = default;
  explicit TQREvElementError(const String& errorMessage) : FErrorMessage(errorMessage) {}

  void Value(TQRFiFo* fifo, TQREvResult& result) override;
  void Evaluate(TQREvResult& result) override;
  const String& GetErrorMessage() const { return FErrorMessage; }

 private:
  String FErrorMessage;
};

// A binary operator: its left operand's elements follow it in the queue, then its right operand's.
// Two literal operands are combined once, when the queue is linked.
class TQREvElementOperator : public TQREvElement {
  KIV_CLASS(TQREvElementOperator, TQREvElement)
 public:
  TQREvElementOperator() = default;
  explicit TQREvElementOperator(TQREvOperator opCode) : FOpCode(opCode) {}
  static std::unique_ptr<TQREvElementOperator> CreateOperator(TQREvOperator opCode) {
    return std::make_unique<TQREvElementOperator>(opCode);
  }

  // Both operands are always evaluated (no short-circuit for OR and AND).
  void Value(TQRFiFo* fifo, TQREvResult& result) override;
  void Evaluate(TQREvResult& result) override;
  TQREvOperator GetOpCode() const { return FOpCode; }

 protected:
  void Link(TQRFiFo* fifo) override;

 private:
  // What a literal right operand allows when the left one comes out of its kind, chosen when linked.
  enum class TSameKind : Byte { Any, CompareInt, JoinText };

  TQREvOperator FOpCode = opPlus;
  TSameKind sameKind_ = TSameKind::Any;
  TQREvElement* left_ = nullptr;
  TQREvElement* right_ = nullptr;
  // The right operand's value when it is a literal: read where it is, not copied.
  const TQREvResult* rightConstant_ = nullptr;
  TQREvResult rightValue_;
  TQREvResult folded_;
};

// NOT: negates the boolean operand that follows it; other kinds give "Invalid use of NOT".
class TQREvElementNot : public TQREvElement {
  KIV_CLASS(TQREvElementNot, TQREvElement)
 public:
  void Value(TQRFiFo* fifo, TQREvResult& result) override;
  void Evaluate(TQREvResult& result) override;

 protected:
  void Link(TQRFiFo* fifo) override;

 private:
  TQREvElement* operand_ = nullptr;
};

// A dataset field. The field's class decides the kind: texts, 64-bit integers, floats, booleans;
// dates and times arrive as their display text together with their moment.
class TQREvElementDataField : public TQREvElement {
  KIV_CLASS(TQREvElementDataField, TQREvElement)
 public:
  TQREvElementDataField() = default;
  explicit TQREvElementDataField(TField* aField);
  static std::unique_ptr<TQREvElementDataField> CreateField(TField* aField) {
    return std::make_unique<TQREvElementDataField>(aField);
  }

  void Value(TQRFiFo* fifo, TQREvResult& result) override;
  void Evaluate(TQREvResult& result) override;

  // True when the field holds what value holds, read in place without making a value; false when
  // they differ or the field cannot say so cheaply (QRSameValue then decides on the evaluated value).
  bool HoldsValue(const TQREvResult& value);

  TDataSet* GetDataSet() const { return FDataSet; }
  int GetFieldNo() const { return FFieldNo; }
  TField* GetField() const { return FField; }

 private:
  // Double: a field of doubles, read through the shared reading of numbers.
  enum class TFieldAccess : Byte { Text, Integer, Double, Float, Boolean, DateTime, Unknown };
  static TFieldAccess AccessOf(const TField* field);
  TField* CurrentField() const;
  // The current field, classified anew when it is another one.
  TField* ClassifiedField();

  TDataSet* FDataSet = nullptr;
  int FFieldNo = 0;
  TField* FField = nullptr;
  // The class test is made once per field object, not per evaluation.
  const TField* classified_ = nullptr;
  TFieldType classifiedType_ = ftUnknown;
  TFieldAccess access_ = TFieldAccess::Unknown;
  std::vector<Char> textScratch_;
};

// Reads a number as TField::ReadNumber does (false for a null), answering what this thread read of
// the same field before while the field's dataset keeps its change stamp: a report reads a field on
// a record for a total and again for its text.
bool QRReadFieldNumber(const TField* field, double& value);

// IF, whose class the function library holds.
void QREvEvaluateIf(TQREvElement* element, TQREvResult& result);

// Evaluates an operand: an element of the classes above, IF, or a function that keeps the common
// evaluation, by a direct call; any other element through its virtual Evaluate. Tests, not a switch:
// a jump table would be one more indirect jump.
[[gnu::always_inline]] inline void QREvEvaluateOperand(TQREvElement* element, TQREvResult& result) {
  using TKind = TQREvElement::TLinkKind;
  const TKind kind = element->GetLinkKind();
  if (kind == TKind::Field)
    static_cast<TQREvElementDataField*>(element)->TQREvElementDataField::Evaluate(result);
  else if (kind == TKind::Operator)
    static_cast<TQREvElementOperator*>(element)->TQREvElementOperator::Evaluate(result);
  else if (kind == TKind::Function)
    static_cast<TQREvElementFunction*>(element)->TQREvElementFunction::Evaluate(result);
  else if (kind == TKind::If)
    QREvEvaluateIf(element, result);
  else if (kind == TKind::Constant)
    static_cast<TQREvElementConstant*>(element)->TQREvElementConstant::Evaluate(result);
  else if (kind == TKind::Text)
    static_cast<TQREvElementString*>(element)->TQREvElementString::Evaluate(result);
  else
    element->Evaluate(result);
}
