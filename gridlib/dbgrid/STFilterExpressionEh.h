// Filter-row conditions as the user types them: the parsed condition record, the parser of typed
// texts, the condition texts a dataset filter reads, and the registry of dataset features that
// tells the grid how a kind of dataset filters itself.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/classes/Object.h"
#include "platform/data/DBTypes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TStrings;
class TColumnEh;
class TCustomDBGridEh;
class TBMListEh;

enum TSTFilterOperatorEh : Byte {
  foNon,
  foEqual,
  foNotEqual,
  foGreaterThan,
  foLessThan,
  foGreaterOrEqual,
  foLessOrEqual,
  foLike,
  foNotLike,
  foIn,
  foNotIn,
  foNull,
  foNotNull,
  foAND,
  foOR,
  foValue,
  foEqualToNull,
  foNotEqualToNull
};

enum TSTFilterDefaultOperatorEh {
  fdoAuto,
  fdoEqual,
  fdoNotEqual,
  fdoGreaterThan,
  fdoLessThan,
  fdoGreaterOrEqual,
  fdoLessOrEqual,
  fdoLike,
  fdoNotLike,
  fdoIn,
  fdoNotIn,
  fdoBeginsWith,
  fdoDoesntBeginWith,
  fdoEndsWith,
  fdoDoesntEndWith,
  fdoContains,
  fdoDoesntContain
};

enum TSTOperandTypeEh : Byte { botNon, botString, botNumber, botDateTime, botBoolean };
enum TSTFilterLocationEh { stflUnderTitleFilterEh, stflInTitleFilterEh };
enum TDBGridFilterButtonDrawTimeEh { fbdtAlwaysEh, fbdtWhenRowHotEh, fbdtWhenCellHotEh };

// One or two conditions of a column: operators, operands (a value, or a variant array for In lists)
// and the relation between them. ExpressionType says how operands were converted.
struct TSTFilterExpressionEh {
  TSTOperandTypeEh ExpressionType = botNon;
  TSTFilterOperatorEh Operator1 = foNon;
  Variant Operand1 = Null();
  TSTFilterOperatorEh Relation = foNon;
  TSTFilterOperatorEh Operator2 = foNon;
  Variant Operand2 = Null();

  // Empties the conditions and keeps ExpressionType.
  void Clear();
  bool Empty() const { return Operator1 == foNon; }
};

// Texts of the operators as the filter row writes them back.
extern const std::array<const Char*, foNotEqualToNull + 1> STFilterOperatorDisplayTextsEh;
// Texts of the operators in dataset filter and SQL conditions.
extern const std::array<const Char*, foNotEqualToNull + 1> STFilterOperatorSQLTextsEh;

TSTOperandTypeEh STFieldTypeToOperandTypeEh(TFieldType fieldType);
TSTFilterOperatorEh STFilterDefaultToOperatorEh(TSTFilterDefaultOperatorEh defaultOperator);

// Fills expression from a typed text (ExpressionType set by the caller). Answers true when a second
// condition was read. Malformed text raises Exception with a message that ends with the text; the
// record is then left as far as it was filled, so callers that keep a condition parse into a copy.
bool ParseSTFilterExpression(const String& text, TSTFilterExpressionEh& expression,
                             TSTFilterDefaultOperatorEh defaultOperator);

// A typed value as a condition reads it for an operand type: a number (comma or point) or a date; other
// types keep the text. Raises Exception ("Значение не является числом/датой: ...") when it does not read.
Variant STConvertValueEh(const String& text, TSTOperandTypeEh type);

// A date-time literal in the dialect of a dataset.
using TDateValueToSQLStringProcEh = std::function<String(TDataSet* dataSet, const Variant& value)>;
// One condition on one field, or on several fields separated by ";".
using TOneFieldConditionTextProcEh = std::function<String(
    TSTFilterOperatorEh op, const Variant& operand, const String& fieldName, TDataSet* dataSet,
    const TDateValueToSQLStringProcEh& dateToText, bool useLike, bool nullAsEquals, bool useIn)>;

// A value as a literal of a condition text: numbers with a point whatever the user's locale (the
// dataset filter languages read only that), text in quotes with inner quotes doubled.
String STFilterLiteralEh(const Variant& value, TDataSet* dataSet,
                         const TDateValueToSQLStringProcEh& dateToText);
String GetOneFieldConditionText(TSTFilterOperatorEh op, const Variant& operand, const String& fieldName,
                                TDataSet* dataSet, const TDateValueToSQLStringProcEh& dateToText,
                                bool useLike, bool nullAsEquals, bool useIn);
// The condition text of a record on one field name (operand1 may be the key values in place of the
// record's own); two conditions under OR are put in parentheses.
String GetSTFilterExpressionConditionText(const TSTFilterExpressionEh& expression, const Variant& operand1,
                                          const Variant& operand2, const String& fieldName, TDataSet* dataSet,
                                          const TOneFieldConditionTextProcEh& oneFieldText,
                                          const TDateValueToSQLStringProcEh& dateToText, bool useLike,
                                          bool nullAsEquals, bool useIn);
String GetColumnConditionText(TColumnEh* column, const TOneFieldConditionTextProcEh& oneFieldText,
                              const TDateValueToSQLStringProcEh& dateToText, bool useFieldOrigin,
                              bool useLike, bool nullAsEquals, bool useIn);
// The conditions of all columns (but leftOut) joined by AND; empty without a dataset.
String GetGridConditionText(TCustomDBGridEh* grid, const TOneFieldConditionTextProcEh& oneFieldText,
                            const TDateValueToSQLStringProcEh& dateToText, bool useFieldOrigin, bool useLike,
                            bool nullAsEquals, bool useIn, TColumnEh* leftOut = nullptr);

// How a kind of dataset filters itself for a grid and fills the filter row's value list. An entry
// serves its dataset class and every class derived from it.
class TDatasetFeaturesEh : public TObject {
  KIV_CLASS(TDatasetFeaturesEh, TObject)
 public:
  TDatasetFeaturesEh() = default;
  ~TDatasetFeaturesEh() override = default;

  TClass GetDataSetClass() const { return dataSetClass_; }
  void SetDataSetClass(TClass value) { dataSetClass_ = value; }

  virtual String GetLikeWildcardForSeveralCharacters() { return u"%"; }
  virtual void ApplyFilter(TCustomDBGridEh* grid, TDataSet* dataSet, bool isActive);
  virtual void ApplySorting(TCustomDBGridEh* /*grid*/, TDataSet* /*dataSet*/, bool /*isActive*/) {}
  // Moves the bookmarked records to ToRecNo (with CheckOnly only answers whether it could); a dataset
  // that cannot move records answers False.
  virtual bool MoveRecords(TCustomDBGridEh* /*grid*/, TBMListEh* /*bookmarkList*/, Integer /*toRecNo*/,
                           bool /*checkOnly*/) {
    return false;
  }
  // A request of the grids' default handler for the dataset itself; no dataset of ours answers one.
  virtual void ForwardedFromGrid(TDataSet* /*dataSet*/, Integer /*value1*/, bool /*value2*/,
                                 Integer /*value3*/) {}
  // The lines of a filter cell's drop-down list; by default the grid center's standard ones.
  virtual void FillSTFilterListCommandValues(TCustomDBGridEh* grid, TColumnEh* column, TStrings* items);
  virtual void FillSTFilterListDataValues(TCustomDBGridEh* grid, TColumnEh* column, TStrings* items);

 private:
  TClass dataSetClass_ = nullptr;
};

// Takes an entry for dataSetClass; a second entry for the same class raises.
void RegisterDatasetFeaturesEh(TClass dataSetClass, std::unique_ptr<TDatasetFeaturesEh> features);
void UnregisterDatasetFeaturesEh(TClass dataSetClass);
bool IsDatasetFeaturesRegisteredEh(TClass dataSetClass);
// The entry of the nearest registered ancestor class of the dataset (by class name); nil when none.
TDatasetFeaturesEh* FindDataSetFeatures(TDataSet* dataSet);
