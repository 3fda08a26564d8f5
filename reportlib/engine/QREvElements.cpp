// The leaf and operator elements of an expression queue.
#include "reportlib/engine/QREvElements.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Exception.h"
#include "reportlib/engine/QRExprConsts.h"

namespace {
constexpr Word kUtf16CodePage = 1200;

// A queue built by the parser always holds every operand; this only keeps a damaged queue harmless.
void MissingOperand(TQREvResult& result) { SetErrorResult(QRFormatMessage(SqrExpError, {String()}), result); }
}  // namespace

void TQREvElementConstant::Value(TQRFiFo*, TQREvResult& result) { Evaluate(result); }

void TQREvElementConstant::Evaluate(TQREvResult& result) { result.Assign(FValue); }

TQREvElementString::TQREvElementString(const String& value) {
  FValue.SetString(value);
  FValue.CodePage = kUtf16CodePage;
  constant_ = &FValue;
}

void TQREvElementString::Value(TQRFiFo*, TQREvResult& result) { Evaluate(result); }

void TQREvElementString::Evaluate(TQREvResult& result) {
  result.SetString(FValue.StringVal);
  result.CodePage = kUtf16CodePage;
}

void TQREvElementError::Value(TQRFiFo*, TQREvResult& result) { Evaluate(result); }

void TQREvElementError::Evaluate(TQREvResult& result) { SetErrorResult(FErrorMessage, result); }

void TQREvElementOperator::Link(TQRFiFo* fifo) {
  left_ = LinkNext(fifo);
  right_ = LinkNext(fifo);
  rightConstant_ = right_ ? right_->ConstantValue() : nullptr;
  constant_ = nullptr;
  sameKind_ = TSameKind::Any;
  if (rightConstant_ && rightConstant_->Kind == resInt && QRIsComparison(FOpCode))
    sameKind_ = TSameKind::CompareInt;
  else if (rightConstant_ && rightConstant_->Kind == resString && FOpCode == opPlus)
    sameKind_ = TSameKind::JoinText;
  // Literals cannot change (only a named expression's first element is changed in place), so two of
  // them give the same value every time.
  const TQREvResult* leftConstant = left_ ? left_->ConstantValue() : nullptr;
  if (leftConstant && rightConstant_) {
    folded_.Assign(*leftConstant);
    rightValue_.Assign(*rightConstant_);
    QREvOperate(FOpCode, folded_, rightValue_);
    constant_ = &folded_;
  }
}

void TQREvElementOperator::Value(TQRFiFo* fifo, TQREvResult& result) { LinkedValue(fifo, result); }

void TQREvElementOperator::Evaluate(TQREvResult& result) {
  if (constant_) {
    result.Assign(*constant_);
    return;
  }
  if (!left_) return MissingOperand(result);
  QREvEvaluateOperand(left_, result);
  // A literal of the left operand's kind needs no coercion; the commonest pairs need no call either.
  if (rightConstant_ && rightConstant_->Kind == result.Kind) {
    if (sameKind_ == TSameKind::CompareInt)
      return result.SetBool(QRCompare(FOpCode, result.intResult, rightConstant_->intResult));
    if (sameKind_ == TSameKind::JoinText) {
      result.StringVal += rightConstant_->StringVal;
      result.IsDateTime = false;
      return;
    }
    return QREvOperateSameKind(FOpCode, result, *rightConstant_);
  }
  // An error operand stays the error.
  if (rightConstant_ && result.Kind == resError) return;
  if (!right_) return MissingOperand(result);
  QREvEvaluateOperand(right_, rightValue_);
  QREvOperate(FOpCode, result, rightValue_);
}

void TQREvElementNot::Link(TQRFiFo* fifo) { operand_ = LinkNext(fifo); }

void TQREvElementNot::Value(TQRFiFo* fifo, TQREvResult& result) { LinkedValue(fifo, result); }

void TQREvElementNot::Evaluate(TQREvResult& result) {
  if (!operand_) return MissingOperand(result);
  QREvEvaluateOperand(operand_, result);
  // An error operand stays the error, as it does through every other operator.
  if (result.Kind == resBool)
    result.booResult = !result.booResult;
  else if (result.Kind != resError)
    SetErrorResult(SqrInvalidNot, result);
}

namespace {

struct TReadNumber {
  const TField* field = nullptr;
  UInt64 stamp = 0;
  double value = 0;
  bool present = false;
};

// A small direct-mapped table: a clash only costs a read. Stamps are never reused, so a field at the
// address of a freed one never finds the freed one's value.
constexpr size_t kReadNumbers = 64;
thread_local std::array<TReadNumber, kReadNumbers> readNumbers;

}  // namespace

bool QRReadFieldNumber(const TField* field, double& value) {
  const TDataSet* dataSet = field->GetDataSet();
  if (!dataSet) return field->ReadNumber(value);
  const UInt64 stamp = dataSet->GetChangeStamp();
  TReadNumber& kept = readNumbers[(reinterpret_cast<uintptr_t>(field) / alignof(TField)) % kReadNumbers];
  if (kept.field == field && kept.stamp == stamp) {
    value = kept.value;
    return kept.present;
  }
  const bool present = field->ReadNumber(value);
  // A read that moved the dataset (a lookup searching it, say) leaves nothing to keep.
  if (dataSet->GetChangeStamp() == stamp) kept = {field, stamp, present ? value : 0, present};
  return present;
}

TQREvElementDataField::TQREvElementDataField(TField* aField)
    : FDataSet(aField->GetDataSet()), FFieldNo(aField->GetIndex()), FField(aField) {}

TQREvElementDataField::TFieldAccess TQREvElementDataField::AccessOf(const TField* field) {
  if (dynamic_cast<const TStringField*>(field)) return TFieldAccess::Text;
  if (dynamic_cast<const TIntegerField*>(field) || dynamic_cast<const TLargeintField*>(field))
    return TFieldAccess::Integer;
  // A float field reads its double as it is, null as 0, as its GetAsFloat does.
  if (dynamic_cast<const TFloatField*>(field) &&
      (field->GetDataType() == ftFloat || field->GetDataType() == ftCurrency))
    return TFieldAccess::Double;
  if (dynamic_cast<const TBCDField*>(field) || dynamic_cast<const TFloatField*>(field) ||
      field->GetDataType() == ftFMTBcd)
    return TFieldAccess::Float;
  if (dynamic_cast<const TBooleanField*>(field)) return TFieldAccess::Boolean;
  if (dynamic_cast<const TDateTimeField*>(field) || field->GetDataType() == ftTimeStamp)
    return TFieldAccess::DateTime;
  return TFieldAccess::Unknown;
}

// A dataset that makes its fields itself replaces them when it is opened again: such a field is
// taken anew from its place in the field list.
inline TField* TQREvElementDataField::CurrentField() const {
  if (!FDataSet || !FDataSet->DefaultFields()) return FField;
  TFields* fields = FDataSet->GetFields();
  if (FFieldNo >= fields->GetCount()) [[unlikely]]
    FDataSet->CheckActive();
  return fields->GetField(FFieldNo);
}

void TQREvElementDataField::Value(TQRFiFo*, TQREvResult& result) { Evaluate(result); }

inline TField* TQREvElementDataField::ClassifiedField() {
  TField* field = CurrentField();
  // A field made anew in the place of a freed one may have its address; the dataset chooses a new
  // field's class by its data type, so the two together still name the class.
  if (field != classified_ || field->GetDataType() != classifiedType_) [[unlikely]] {
    access_ = AccessOf(field);
    classified_ = field;
    classifiedType_ = field->GetDataType();
  }
  return field;
}

bool TQREvElementDataField::HoldsValue(const TQREvResult& value) {
  try {
    TField* field = ClassifiedField();
    if (access_ == TFieldAccess::Text) {
      if (value.Kind != resString) return false;
      std::u16string_view text;
      if (!field->ReadText(text, textScratch_)) text = {};
      // Equal or not is all that is asked: the bytes are compared at once, not one character after
      // another as an ordering would.
      return text.size() == value.StringVal.size() &&
             (text.empty() ||
              std::memcmp(text.data(), value.StringVal.data(), text.size() * sizeof(Char)) == 0);
    }
    if (access_ == TFieldAccess::Integer)
      return value.Kind == resInt && field->GetAsLargeInt() == value.intResult;
    return false;
  } catch (const Exception&) {
    // The evaluation that follows makes the error its value.
    return false;
  }
}

void TQREvElementDataField::Evaluate(TQREvResult& result) {
  try {
    TField* field = ClassifiedField();
    // Tests in the order of how common the kinds are, not a switch: its jump table is an indirect jump.
    if (access_ == TFieldAccess::Integer) {
      result.SetInt(field->GetAsLargeInt());
    } else if (access_ == TFieldAccess::Text) {
      // Read in place: the result's text keeps its room from one record to the next.
      std::u16string_view text;
      if (!field->ReadText(text, textScratch_)) text = {};
      result.Kind = resString;
      result.StringVal.assign(text);
      result.IsDateTime = false;
    } else if (access_ == TFieldAccess::Double) {
      double value = 0;
      if (!QRReadFieldNumber(field, value)) value = 0;
      result.SetDouble(value);
    } else if (access_ == TFieldAccess::Float) {
      result.SetDouble(field->GetAsFloat());
    } else if (access_ == TFieldAccess::Boolean) {
      result.SetBool(field->GetAsBoolean());
    } else if (access_ == TFieldAccess::DateTime) {
      if (field->IsNull())
        result.SetString(String());
      else
        result.SetDateTimeString(field->GetAsString(), field->GetAsDateTime());
    } else {
      SetErrorResult(QRFormatMessage(SqrUnknownFieldType, {field->GetFieldName()}), result);
    }
  } catch (const Exception& e) {
    // Errors are values here too: a closed dataset or a field that cannot be read is the result.
    SetErrorResult(e.Message(), result);
  }
}
