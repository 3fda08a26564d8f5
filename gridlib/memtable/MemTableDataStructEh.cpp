// The record store's field definitions and its data structure: field classes per type, published
// settings, restructuring with records following their fields by GUID.
#include <algorithm>
#include <cmath>

#include "gridlib/memtable/MemTableDataEh.h"
#include "platform/classes/SpecialFolders.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// Built on first use and kept for the life of the program, so the address handed out stays valid.
// The names must stand in the order of the enumeration and of kStringTypes, since a subtype's
// number serves as index.
const TTypeInfo* StringDataTypeInfo() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TStringDataFieldTypesEh", {u"fdtStringEh", u"fdtFixedCharEh", u"fdtWideStringEh",
                                                   u"fdtGuidEh", u"fdtFixedWideCharEh", u"fdtOraIntervalEh"});
  return &info;
}
const TTypeInfo* NumericDataTypeInfo() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TNumericDataFieldTypesEh",
                      {u"fdtSmallintEh", u"fdtIntegerEh", u"fdtWordEh", u"fdtFloatEh", u"fdtCurrencyEh",
                       u"fdtBCDEh", u"fdtAutoIncEh", u"fdtLargeintEh", u"fdtFMTBcdEh", u"fdtLongWordEh",
                       u"fdtShortintEh", u"fdtByteEh", u"fdtExtendedEh", u"fdtSingleEh"});
  return &info;
}
const TTypeInfo* DateTimeDataTypeInfo() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TDateTimeDataFieldTypesEh", {u"fdtDateEh", u"fdtTimeEh", u"fdtDateTimeEh"});
  return &info;
}
const TTypeInfo* InterfaceDataTypeInfo() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TInterfaceDataFieldTypesEh", {u"fdtInterfaceEh", u"fdtIDispatchEh"});
  return &info;
}
const TTypeInfo* VariantDataTypeInfo() {
  static const TTypeInfo info =
      TTypeInfo::Enum(u"TVariantDataFieldTypesEh", {u"fdtVariant", u"fdtBytes", u"fdtVarBytes"});
  return &info;
}
const TTypeInfo* TimeStampDataTypeInfo() {
  static const TTypeInfo info = TTypeInfo::Enum(
      u"TSQLTimeStampDataFieldTypesEh", {u"fdtTimeStampEh", u"fdtOraTimeStampEh", u"fdtTimeStampOffsetEh"});
  return &info;
}
// The field types by name, in declaration order, for the blob type property.

constexpr TFieldType kStringTypes[] = {ftString, ftFixedChar,     ftWideString,
                                       ftGuid,   ftFixedWideChar, ftOraInterval};
// The position in the array is the subtype's number: ftFloat at 3 answers to fdtFloatEh, the
// fourth name in NumericDataTypeInfo. Inserting a type into one list alone would shift the pairs
// behind it.
constexpr TFieldType kNumericTypes[] = {ftSmallint, ftInteger, ftWord,     ftFloat,  ftCurrency,
                                        ftBCD,      ftAutoInc, ftLargeint, ftFMTBcd, ftLongWord,
                                        ftShortint, ftByte,    ftExtended, ftSingle};
constexpr TFieldType kDateTimeTypes[] = {ftDate, ftTime, ftDateTime};
constexpr TFieldType kInterfaceTypes[] = {ftInterface, ftIDispatch};
constexpr TFieldType kVariantTypes[] = {ftVariant, ftBytes, ftVarBytes};
constexpr TFieldType kTimeStampTypes[] = {ftTimeStamp, ftOraTimeStamp, ftTimeStampOffset};

// Turns a field type into its position in one of the tables above, which is also the subtype's
// number: ftGuid in kStringTypes gives 3. A type of another family gives -1, which callers must
// test before casting to a subtype.
template <size_t N>
int SubtypeOf(const TFieldType (&types)[N], TFieldType type) {
  for (size_t i = 0; i < N; ++i)
    if (types[i] == type) return static_cast<int>(i);
  return -1;
}

[[noreturn]] void CannotAssignDataType() { throw Exception(u"Can not assign DataType from Field"); }

// Gives a new field an identity that outlasts renaming and moving; ConvertRecordsToStruct matches
// the fields of two structures by it.
String NewGuidText() {
  TGUID guid;
  CreateGUID(guid);
  return GUIDToString(guid);
}

// Limited to ASCII letters, digits and the underscore, so the result is usable as a component
// name; accented letters are dropped as well.
bool IsIdentChar(Char c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

String FilterIdentChars(const String& text) {
  String result;
  for (Char c : text)
    if (IsIdentChar(c)) result += c;
  return result;
}

bool SameTextAscii(const String& a, const String& b) { return SameText(a, b); }

}  // namespace

// ---- Field type tables ----

TMTDataFieldClassEh DefaultDataFieldClassForFieldTypeEh(TFieldType fieldType) {
  // An unknown type is not an error here: it stands for the object-reference field. A type with no
  // class at all ends in nullptr, which CheckedFieldClass turns into an exception.
  if (fieldType == ftUnknown) return TMTRefObjectFieldEh::StaticClass();
  if (SubtypeOf(kStringTypes, fieldType) >= 0) return TMTStringDataFieldEh::StaticClass();
  if (SubtypeOf(kNumericTypes, fieldType) >= 0) return TMTNumericDataFieldEh::StaticClass();
  if (fieldType == ftBoolean) return TMTBooleanDataFieldEh::StaticClass();
  if (SubtypeOf(kDateTimeTypes, fieldType) >= 0) return TMTDateTimeDataFieldEh::StaticClass();
  if (SubtypeOf(kVariantTypes, fieldType) >= 0) return TMTVariantDataFieldEh::StaticClass();
  if (SubtypeOf(kInterfaceTypes, fieldType) >= 0) return TMTInterfaceDataFieldEh::StaticClass();
  if (SubtypeOf(kTimeStampTypes, fieldType) >= 0) return TMTSQLTimeStampDataFieldEh::StaticClass();
  switch (fieldType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
      return TMTBlobDataFieldEh::StaticClass();
    default:
      return nullptr;
  }
}

// Chooses the variant type in which the store keeps a value. Some types widen: ftWord reaches
// 65535, which varSmallint could not hold, so it becomes varInteger. ftExtended is kept as
// varDouble and ftBCD as varCurrency, which has four decimal places. A type without a case,
// ftUnknown among them, gives varError.
TVarType DefaultVarDataTypeForFieldTypeEh(TFieldType fieldType) {
  switch (fieldType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftOraClob:
    case ftGuid:
    case ftOraInterval:
      return varString;
    case ftWideString:
      return varUString;
    case ftFixedWideChar:
    case ftWideMemo:
      return varOleStr;
    case ftSmallint:
      return varSmallint;
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return varInteger;
    case ftShortint:
      return varShortInt;
    case ftByte:
      return varByte;
    case ftLongWord:
      return varLongWord;
    case ftLargeint:
      return varInt64;
    case ftSingle:
      return varSingle;
    case ftFloat:
    case ftExtended:
      return varDouble;
    case ftCurrency:
    case ftBCD:
      return varCurrency;
    case ftBoolean:
      return varBoolean;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return varDate;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return varArray | varByte;
    case ftVariant:
      return varVariant;
    case ftInterface:
      return varUnknown;
    case ftIDispatch:
      return varDispatch;
    case ftTimeStamp:
    case ftOraTimeStamp:
      return varSQLTimeStamp;
    case ftTimeStampOffset:
      return varSQLTimeStampOffset;
    case ftFMTBcd:
      return varFMTBcd;
    case ftObject:
      return varEmpty;
    default:
      return varError;
  }
}

// ---- TMTDataFieldEh ----

TMTDataFieldEh::TMTDataFieldEh(TComponent* owner) : TComponent(owner), guid_(NewGuidText()) {
  // A virtual call made here still ends in this class, which is why the typed classes call this
  // again in their own constructors.
  UpdateVarDataType();
}

// A field deleted from outside leaves its structure's list here. The structure clears dataStruct_
// before it deletes fields itself, so its loops are not disturbed by this call.
TMTDataFieldEh::~TMTDataFieldEh() {
  if (dataStruct_) dataStruct_->UnlinkField(this);
}

void TMTDataFieldEh::Published(TPropBuilder<TMTDataFieldEh>& p) {
  p.Str(u"FieldName", &TMTDataFieldEh::GetFieldName, &TMTDataFieldEh::SetFieldName);
  p.Bool(u"Calculated", &TMTDataFieldEh::GetCalculated, &TMTDataFieldEh::SetCalculated).Default(false);
}

namespace {
// The settings all typed classes publish; mask and default expression where the class has them.
template <class T>
void PublishCommon(TPropBuilder<T>& p, bool defaultExpression, bool editMask, TAlignment defaultAlignment) {
  // The default given here has to equal the alignment a new object of the class starts with,
  // because a property equal to its default is left out of the stream.
  p.Enum(u"Alignment", TypeInfoAlignment(), &T::GetAlignment, &T::SetAlignment).Default(defaultAlignment);
  if (defaultExpression) p.Str(u"DefaultExpression", &T::GetDefaultExpression, &T::SetDefaultExpression);
  p.Str(u"DisplayLabel", &T::GetDisplayLabel, &T::SetDisplayLabel);
  // The getter reports the effective width, but a width is stored only if one was set explicitly.
  // Writing the computed width would freeze it, and it would no longer follow the size of the
  // field.
  p.Int(
       u"DisplayWidth", [](const T* f) { return f->GetDisplayWidth(); }, &T::SetDisplayWidth)
      .Stored(std::function<bool(const TObject*)>(
          [](const TObject* o) { return static_cast<const T*>(o)->GetStoredDisplayWidth() > 0; }));
  if (editMask) p.Str(u"EditMask", &T::GetEditMask, &T::SetEditMask);
  p.Bool(u"Required", &T::GetRequired, &T::SetRequired).Default(false);
  p.Bool(u"Visible", &T::GetVisible, &T::SetVisible).Default(true);
}
}  // namespace

// Zero or a negative number means that no width was set, and the class then supplies one: a string
// field of size 30 shows 30.
Integer TMTDataFieldEh::GetDisplayWidth() const {
  return displayWidth_ >= 1 ? displayWidth_ : GetDefaultWidth();
}

// Within BeginUpdate and EndUpdate the notice is held back and left to EndUpdate. A field outside
// a structure has nobody to tell.
void TMTDataFieldEh::Changed() {
  if (dataStruct_ && dataStruct_->GetUpdateCount() == 0) dataStruct_->StructChanged();
}

// The comparison first keeps an unchanged value from raising StructChanged, which the owning
// structure passes on to the record store.
#define KIV_MT_SETTER(Name, Member, Type)      \
  void TMTDataFieldEh::Set##Name(Type value) { \
    if (Member == value) return;               \
    Member = value;                            \
    Changed();                                 \
  }
KIV_MT_SETTER(Alignment, alignment_, TAlignment)
KIV_MT_SETTER(AutoIncrement, autoIncrement_, bool)
KIV_MT_SETTER(DefaultExpression, defaultExpression_, const String&)
KIV_MT_SETTER(DisplayLabel, displayLabel_, const String&)
KIV_MT_SETTER(DisplayWidth, displayWidth_, Integer)
KIV_MT_SETTER(EditMask, editMask_, const String&)
KIV_MT_SETTER(ReadOnly, readOnly_, bool)
KIV_MT_SETTER(Required, required_, bool)
KIV_MT_SETTER(Visible, visible_, bool)
KIV_MT_SETTER(Calculated, calculated_, bool)
#undef KIV_MT_SETTER

void TMTDataFieldEh::SetSize(Integer value) {
  // Types of fixed size refuse even the size they already have, so callers that handle mixed types
  // ask CanDinaSize first.
  if (!CanDinaSize()) DatabaseError(SInvalidFieldSize);
  if (size_ == value) return;
  size_ = value;
  Changed();
}

void TMTDataFieldEh::SetFieldName(const String& value) {
  if (fieldName_ == value) return;
  // The store hears of the new name while the field still answers to the old one, so it can find
  // what refers to that name.
  if (dataStruct_ && dataStruct_->GetMemTableData())
    dataStruct_->GetMemTableData()->DataFieldRenaming(this, value);
  // A change of letter case alone skips the check: going from "Name" to "NAME", FindField ignores
  // case, would find this very field and report a duplicate. For other names the check raises its
  // error before fieldName_ is touched.
  if (dataStruct_ && !AnsiSameText(fieldName_, value)) dataStruct_->CheckFieldName(value);
  fieldName_ = value;
  // A name read from a stream is kept: renaming while loading would drift on every save and load.
  if (!GetComponentState().Contains(csLoading)) SetName(MakeComponentName(value));
  Changed();
}

// Derives a valid, unused component name. "Order No" becomes "OrderNo", and if a field component
// has that name already, "OrderNo2", then "OrderNo3". A name that is empty or starts with a digit
// gets the class name without its T in front, so "2nd" in a string field becomes
// "MTStringDataFieldEh2nd".
String TMTDataFieldEh::MakeComponentName(const String& fieldName) const {
  String base = FilterIdentChars(fieldName);
  if (base.empty() || (base[0] >= u'0' && base[0] <= u'9')) {
    String prefix = ClassName();
    if (!prefix.empty() && prefix[0] == u'T') prefix.erase(0, 1);
    base = FilterIdentChars(prefix + base);
  }
  // The owner is asked first, as a field under construction is already owned by the structure but
  // not yet in its list.
  const TMTDataStructEh* ds = dynamic_cast<const TMTDataStructEh*>(GetOwner());
  if (!ds) ds = dataStruct_;
  auto taken = [ds](const String& name) {
    if (!ds) return false;
    for (Integer i = 0; i < ds->GetComponentCount(); ++i)
      if (dynamic_cast<TMTDataFieldEh*>(ds->GetComponent(i)) &&
          AnsiSameText(ds->GetComponent(i)->GetName(), name))
        return true;
    return false;
  };
  if (!taken(base)) return base;
  for (int n = 2;; ++n) {
    String candidate = base + IntToStr(n);
    if (!taken(candidate)) return candidate;
  }
}

TVarType TMTDataFieldEh::GetVarDataType() const { return DefaultVarDataTypeForFieldTypeEh(GetDataType()); }

// The base class has no subtype to set; typed classes override this and accept the types of their
// own family.
void TMTDataFieldEh::AssignDataType(TFieldType) { throw Exception(u"Can't assign DataType from Field"); }

// RemoveField also releases the old structure's ownership as a component. InsertField then lists
// the field in the new one, which from there on deletes it in Clear and in its destructor, whoever
// owns it as a component.
void TMTDataFieldEh::SetDataStruct(TMTDataStructEh* value) {
  if (dataStruct_ == value) return;
  if (dataStruct_) dataStruct_->RemoveField(this);
  if (value) value->InsertField(this);
}

// A position, not an identity: it shifts when fields are moved or removed. The search is linear,
// so loops over records should fetch it once beforehand. A field without a structure gives -1.
Integer TMTDataFieldEh::GetIndex() const { return dataStruct_ ? dataStruct_->list_.IndexOf(this) : -1; }

void TMTDataFieldEh::SetIndex(Integer value) {
  if (!dataStruct_) return;
  dataStruct_->MoveField(this, value);
}

TComponent* TMTDataFieldEh::GetParentComponent() const { return dataStruct_; }

void TMTDataFieldEh::SetParentComponent(TComponent* parent) {
  // While loading, ReadState puts the field into its structure after its properties have been
  // read; inserting it here too would list it too early.
  if (GetComponentState().Contains(csLoading)) return;
  SetDataStruct(dynamic_cast<TMTDataStructEh*>(parent));
}

void TMTDataFieldEh::ReadState(TReader* reader) {
  TComponent::ReadState(reader);
  if (auto* ds = dynamic_cast<TMTDataStructEh*>(reader->GetParent())) {
    // Fields built from dataset fields may have no name; a named one must not repeat another's.
    if (!fieldName_.empty()) ds->CheckFieldName(fieldName_);
    if (dataStruct_ != ds) ds->InsertField(this);
  }
}

void TMTDataFieldEh::AssignCommon(TMTDataFieldEh* source) {
  SetFieldName(source->GetFieldName());
  // Both sides must have a variable size, since SetSize raises an error on a type of fixed size.
  // The answer may depend on the subtype, so the order in which a derived Assign copies the type
  // and calls this matters.
  if (CanDinaSize() && source->CanDinaSize()) SetSize(source->GetSize());
  SetAlignment(source->GetAlignment());
  SetDefaultExpression(source->GetDefaultExpression());
  SetDisplayLabel(source->GetDisplayLabel());
  // Reads the raw member, not GetDisplayWidth, so a width that was not set stays unset in the copy
  // and goes on following the size.
  SetDisplayWidth(source->displayWidth_);
  SetEditMask(source->GetEditMask());
  SetRequired(source->GetRequired());
  SetVisible(source->GetVisible());
  SetAutoIncrement(source->GetAutoIncrement());
  SetCalculated(source->GetCalculated());
}

void TMTDataFieldEh::Assign(TPersistent* source) {
  if (auto* field = dynamic_cast<TMTDataFieldEh*>(source)) {
    AssignCommon(field);
    return;
  }
  TComponent::Assign(source);
}

// The name is not copied here; BuildAndCopyDataFieldForField sets it beforehand. The data type
// must be assigned before this call too, because CanDinaSize may depend on it.
void TMTDataFieldEh::AssignProps(TField* field) {
  SetAlignment(field->GetAlignment());
  SetDefaultExpression(field->GetDefaultExpression());
  SetDisplayLabel(field->GetDisplayLabel());
  SetDisplayWidth(field->GetDisplayWidth());
  SetEditMask(field->GetEditMask());
  SetRequired(field->GetRequired());
  // Switches the setting on but does not clear it, so a field marked earlier keeps its mark when
  // the dataset field generates no values.
  if (field->GetAutoGenerateValue() == arAutoInc) SetAutoIncrement(true);
  if (CanDinaSize()) SetSize(field->GetSize());
  SetVisible(field->GetVisible());
  SetCalculated(field->GetFieldKind() == fkInternalCalc);
}

void TMTDataFieldEh::AssignPropsTo(TField* field) {
  field->SetAlignment(GetAlignment());
  field->SetDefaultExpression(GetDefaultExpression());
  field->SetDisplayLabel(GetDisplayLabel());
  field->SetDisplayWidth(GetDisplayWidth());
  field->SetEditMask(GetEditMask());
  field->SetRequired(GetRequired());
  // Written only when set, so another way of generating values chosen on the dataset field is not
  // overwritten.
  if (GetAutoIncrement()) field->SetAutoGenerateValue(arAutoInc);
  if (CanDinaSize()) field->SetSize(GetSize());
  field->SetVisible(GetVisible());
}

// ---- Typed fields ----

TMTStringDataFieldEh::TMTStringDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) {
  // Matches the default of 20 declared for Size in Published; a size equal to the default is left
  // out of the stream and has to come from here on reading.
  if (GetSize() == 0) SetSize(20);
  UpdateVarDataType();
}

void TMTStringDataFieldEh::Published(TPropBuilder<TMTStringDataFieldEh>& p) {
  PublishCommon(p, true, true, taLeftJustify);
  p.Enum(u"StringDataType", StringDataTypeInfo(), &TMTStringDataFieldEh::GetStringDataType,
         &TMTStringDataFieldEh::SetStringDataType)
      .Default(fdtStringEh);
  p.Bool(u"FixedChar", &TMTStringDataFieldEh::GetFixedChar, &TMTStringDataFieldEh::SetFixedChar)
      .Default(false);
  p.Int(
       u"Size", [](const TMTStringDataFieldEh* f) { return f->GetSize(); }, &TMTStringDataFieldEh::SetSize)
      .Default(20);
  p.Bool(u"Transliterate", &TMTStringDataFieldEh::GetTransliterate, &TMTStringDataFieldEh::SetTransliterate)
      .Default(false);
}

void TMTStringDataFieldEh::SetStringDataType(TStringDataFieldTypesEh value) {
  if (stringDataType_ == value) return;
  stringDataType_ = value;
  // The text form of a GUID has 32 hexadecimal digits, 4 hyphens and 2 braces, 38 characters in
  // all.
  if (value == fdtGuidEh) SetSize(38);
  Changed();
  UpdateVarDataType();
}
void TMTStringDataFieldEh::SetFixedChar(bool value) {
  if (fixedChar_ == value) return;
  fixedChar_ = value;
  Changed();
}
void TMTStringDataFieldEh::SetTransliterate(bool value) {
  if (transliterate_ == value) return;
  transliterate_ = value;
  Changed();
}
// Long text columns are capped: size 50 gives width 50, size 250 gives 100.
Integer TMTStringDataFieldEh::GetDefaultWidth() const { return std::min<Integer>(GetSize(), 100); }
TFieldType TMTStringDataFieldEh::GetDataType() const { return kStringTypes[stringDataType_]; }
// Sets the subtype directly, without Changed and without the size of 38 that SetStringDataType
// gives a GUID field; the builders set the size in a later step.
void TMTStringDataFieldEh::AssignDataType(TFieldType fieldType) {
  int sub = SubtypeOf(kStringTypes, fieldType);
  if (sub < 0) CannotAssignDataType();
  stringDataType_ = static_cast<TStringDataFieldTypesEh>(sub);
  UpdateVarDataType();
}
void TMTStringDataFieldEh::AssignProps(TField* field) {
  TMTDataFieldEh::AssignProps(field);
  if (auto* f = dynamic_cast<TStringField*>(field)) {
    SetFixedChar(f->GetFixedChar());
    SetTransliterate(f->GetTransliterate());
  }
}
void TMTStringDataFieldEh::AssignPropsTo(TField* field) {
  TMTDataFieldEh::AssignPropsTo(field);
  if (auto* f = dynamic_cast<TStringField*>(field)) {
    f->SetFixedChar(GetFixedChar());
    f->SetTransliterate(GetTransliterate());
  }
}
void TMTStringDataFieldEh::Assign(TPersistent* source) {
  // The shared settings come first, so a GUID subtype set afterwards fixes the size at 38 whatever
  // was copied.
  TMTDataFieldEh::Assign(source);
  if (auto* f = dynamic_cast<TMTStringDataFieldEh*>(source)) {
    SetStringDataType(f->GetStringDataType());
    SetFixedChar(f->GetFixedChar());
    SetTransliterate(f->GetTransliterate());
  }
}

TMTNumericDataFieldEh::TMTNumericDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) {
  // Equals the default alignment that Published declares for numeric fields.
  SetAlignment(taRightJustify);
  precision_ = 15;
  UpdateVarDataType();
}

void TMTNumericDataFieldEh::Published(TPropBuilder<TMTNumericDataFieldEh>& p) {
  using F = TMTNumericDataFieldEh;
  PublishCommon(p, true, true, taRightJustify);
  p.Enum(u"NumericDataType", NumericDataTypeInfo(), &F::GetNumericDataType, &F::SetNumericDataType)
      .Default(fdtSmallintEh);
  p.Bool(
       u"AutoIncrement", [](const F* f) { return f->GetAutoIncrement(); }, &F::SetAutoIncrement)
      .Default(false);
  p.Str(u"DisplayFormat", &F::GetDisplayFormat, &F::SetDisplayFormat);
  p.Str(u"EditFormat", &F::GetEditFormat, &F::SetEditFormat);
  p.Bool(u"currency", &F::GetCurrency, &F::SetCurrency).Default(false);
  p.Double(u"MaxValue", &F::GetMaxValue, &F::SetMaxValue);
  p.Double(u"MinValue", &F::GetMinValue, &F::SetMinValue);
  // Declared without a default, so the precision is written even when it is the 15 set in the
  // constructor.
  p.Int(u"Precision", &F::GetPrecision, &F::SetPrecision).NoDefault();
  // Meaningful for the two BCD types alone, and left out of the stream for the others.
  p.Int(u"Scale", &F::GetScale, &F::SetScale)
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        auto t = static_cast<const F*>(o)->GetNumericDataType();
        return t == fdtBCDEh || t == fdtFMTBcdEh;
      }));
}

void TMTNumericDataFieldEh::SetNumericDataType(TNumericDataFieldTypesEh value) {
  if (numericDataType_ == value) return;
  numericDataType_ = value;
  // The subtype is already changed at this point, so CanDinaSize and GetDefaultSize answer for the
  // new type: going from integer to BCD with size 0 gives size 4, while a size already present is
  // kept.
  if (CanDinaSize() && GetSize() == 0) SetSize(GetDefaultSize());
  Changed();
  UpdateVarDataType();
}
#define KIV_MT_NUM_SETTER(Name, Member, Type)         \
  void TMTNumericDataFieldEh::Set##Name(Type value) { \
    if (Member == value) return;                      \
    Member = value;                                   \
    Changed();                                        \
  }
KIV_MT_NUM_SETTER(DisplayFormat, displayFormat_, const String&)
KIV_MT_NUM_SETTER(EditFormat, editFormat_, const String&)
KIV_MT_NUM_SETTER(Currency, currency_, bool)
KIV_MT_NUM_SETTER(MaxValue, maxValue_, Double)
KIV_MT_NUM_SETTER(MinValue, minValue_, Double)
KIV_MT_NUM_SETTER(Precision, precision_, Integer)
#undef KIV_MT_NUM_SETTER

Integer TMTNumericDataFieldEh::GetDefaultSize() const {
  return numericDataType_ == fdtBCDEh || numericDataType_ == fdtFMTBcdEh ? 4 : 0;
}
Integer TMTNumericDataFieldEh::GetDefaultWidth() const {
  // The BCD types follow their precision: the initial 15 gives 16 columns. With a precision of 0
  // or less they fall back to 10 like the remaining types.
  if (numericDataType_ == fdtLargeintEh) return 15;
  if ((numericDataType_ == fdtBCDEh || numericDataType_ == fdtFMTBcdEh) && precision_ > 0)
    return precision_ + 1;
  return 10;
}
// Depends on the current subtype, so code that sets both must set the type before the size or
// scale.
bool TMTNumericDataFieldEh::CanDinaSize() const {
  return numericDataType_ == fdtBCDEh || numericDataType_ == fdtFMTBcdEh;
}
TFieldType TMTNumericDataFieldEh::GetDataType() const { return kNumericTypes[numericDataType_]; }
void TMTNumericDataFieldEh::AssignDataType(TFieldType fieldType) {
  int sub = SubtypeOf(kNumericTypes, fieldType);
  if (sub < 0) CannotAssignDataType();
  numericDataType_ = static_cast<TNumericDataFieldTypesEh>(sub);
  UpdateVarDataType();
}
void TMTNumericDataFieldEh::AssignProps(TField* field) {
  TMTDataFieldEh::AssignProps(field);
  auto* num = dynamic_cast<TNumericField*>(field);
  // The shared settings have been taken over by now; a field of another kind has no numeric ones
  // to add.
  if (!num) return;
  SetDisplayFormat(num->GetDisplayFormat());
  SetEditFormat(num->GetEditFormat());
  if (auto* f = dynamic_cast<TIntegerField*>(field)) {
    SetMaxValue(f->GetMaxValue());
    SetMinValue(f->GetMinValue());
  } else if (auto* f = dynamic_cast<TLargeintField*>(field)) {
    // Limits are held as Double for all numeric types. It represents whole numbers exactly up to
    // 9007199254740992 (2 to the 53rd); larger limits are rounded to the nearest value it has.
    SetMaxValue(static_cast<Double>(f->GetMaxValue()));
    SetMinValue(static_cast<Double>(f->GetMinValue()));
  } else if (auto* f = dynamic_cast<TFloatField*>(field)) {
    SetCurrency(f->GetCurrency());
    SetMaxValue(f->GetMaxValue());
    SetMinValue(f->GetMinValue());
    SetPrecision(f->GetPrecision());
  } else if (auto* f = dynamic_cast<TBCDField*>(field)) {
    SetCurrency(f->GetCurrency());
    SetPrecision(f->GetPrecision());
    // The size of a BCD field is its number of decimals, hence the scale. The test keeps it from
    // reaching a subtype that has none.
    if (CanDinaSize()) SetScale(f->GetSize());
  }
}
void TMTNumericDataFieldEh::AssignPropsTo(TField* field) {
  TMTDataFieldEh::AssignPropsTo(field);
  auto* num = dynamic_cast<TNumericField*>(field);
  if (!num) return;
  num->SetDisplayFormat(GetDisplayFormat());
  num->SetEditFormat(GetEditFormat());
  if (auto* f = dynamic_cast<TIntegerField*>(field)) {
    // Whole-number fields get the limit rounded, with halves going away from zero: 99.5 becomes
    // 100 and -2.5 becomes -3.
    f->SetMaxValue(static_cast<Integer>(std::llround(maxValue_)));
    f->SetMinValue(static_cast<Integer>(std::llround(minValue_)));
  } else if (auto* f = dynamic_cast<TLargeintField*>(field)) {
    f->SetMaxValue(std::llround(maxValue_));
    f->SetMinValue(std::llround(minValue_));
  } else if (auto* f = dynamic_cast<TFloatField*>(field)) {
    f->SetCurrency(currency_);
    f->SetMaxValue(maxValue_);
    f->SetMinValue(minValue_);
    f->SetPrecision(precision_);
  } else if (auto* f = dynamic_cast<TBCDField*>(field)) {
    f->SetCurrency(currency_);
    f->SetPrecision(precision_);
    f->SetSize(GetScale());
  }
}
void TMTNumericDataFieldEh::Assign(TPersistent* source) {
  TMTDataFieldEh::Assign(source);
  if (auto* f = dynamic_cast<TMTNumericDataFieldEh*>(source)) {
    // Comes before the scale because CanDinaSize looks at the subtype: a new field starts as
    // another numeric type and would refuse the scale of a BCD source.
    SetNumericDataType(f->GetNumericDataType());
    SetDisplayFormat(f->GetDisplayFormat());
    SetEditFormat(f->GetEditFormat());
    SetCurrency(f->GetCurrency());
    SetMaxValue(f->GetMaxValue());
    SetMinValue(f->GetMinValue());
    SetPrecision(f->GetPrecision());
    if (CanDinaSize()) SetScale(f->GetScale());
  }
}

TMTDateTimeDataFieldEh::TMTDateTimeDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) {
  UpdateVarDataType();
}
void TMTDateTimeDataFieldEh::Published(TPropBuilder<TMTDateTimeDataFieldEh>& p) {
  using F = TMTDateTimeDataFieldEh;
  PublishCommon(p, true, true, taLeftJustify);
  p.Enum(u"DateTimeDataType", DateTimeDataTypeInfo(), &F::GetDateTimeDataType, &F::SetDateTimeDataType)
      .Default(fdtDateEh);
  p.Str(u"DisplayFormat", &F::GetDisplayFormat, &F::SetDisplayFormat);
}
void TMTDateTimeDataFieldEh::SetDateTimeDataType(TDateTimeDataFieldTypesEh value) {
  if (dateTimeDataType_ == value) return;
  dateTimeDataType_ = value;
  Changed();
  UpdateVarDataType();
}
void TMTDateTimeDataFieldEh::SetDisplayFormat(const String& value) {
  if (displayFormat_ == value) return;
  displayFormat_ = value;
  Changed();
}
TFieldType TMTDateTimeDataFieldEh::GetDataType() const { return kDateTimeTypes[dateTimeDataType_]; }
// Works without notifying the structure, unlike SetDateTimeDataType, and raises an error for a
// type outside the date and time family before anything is changed.
void TMTDateTimeDataFieldEh::AssignDataType(TFieldType fieldType) {
  int sub = SubtypeOf(kDateTimeTypes, fieldType);
  if (sub < 0) CannotAssignDataType();
  dateTimeDataType_ = static_cast<TDateTimeDataFieldTypesEh>(sub);
  UpdateVarDataType();
}
void TMTDateTimeDataFieldEh::AssignProps(TField* field) {
  TMTDataFieldEh::AssignProps(field);
  if (auto* f = dynamic_cast<TDateTimeField*>(field)) SetDisplayFormat(f->GetDisplayFormat());
}
void TMTDateTimeDataFieldEh::AssignPropsTo(TField* field) {
  TMTDataFieldEh::AssignPropsTo(field);
  if (auto* f = dynamic_cast<TDateTimeField*>(field)) f->SetDisplayFormat(displayFormat_);
}
void TMTDateTimeDataFieldEh::Assign(TPersistent* source) {
  TMTDataFieldEh::Assign(source);
  if (auto* f = dynamic_cast<TMTDateTimeDataFieldEh*>(source)) {
    SetDateTimeDataType(f->GetDateTimeDataType());
    SetDisplayFormat(f->GetDisplayFormat());
  }
}

TMTBlobDataFieldEh::TMTBlobDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) { UpdateVarDataType(); }
void TMTBlobDataFieldEh::Published(TPropBuilder<TMTBlobDataFieldEh>& p) {
  using F = TMTBlobDataFieldEh;
  PublishCommon(p, true, true, taLeftJustify);
  p.Enum(u"BlobType", FieldTypeInfo(), &F::GetBlobType, &F::SetBlobType).Default(ftBlob);
  p.Bool(u"GraphicHeader", &F::GetGraphicHeader, &F::SetGraphicHeader).Default(true);
  p.Bool(u"Transliterate", &F::GetTransliterate, &F::SetTransliterate).Default(false);
}
void TMTBlobDataFieldEh::SetBlobType(TBlobType value) {
  if (blobType_ == value) return;
  blobType_ = value;
  Changed();
  UpdateVarDataType();
}
void TMTBlobDataFieldEh::SetGraphicHeader(bool value) {
  if (graphicHeader_ == value) return;
  graphicHeader_ = value;
  Changed();
}
void TMTBlobDataFieldEh::SetTransliterate(bool value) {
  if (transliterate_ == value) return;
  transliterate_ = value;
  Changed();
}
void TMTBlobDataFieldEh::AssignDataType(TFieldType fieldType) {
  // A type outside the range leaves the blob type as it was and raises no error, unlike the string
  // or numeric class.
  if (fieldType >= ftBlob && fieldType <= ftWideMemo) blobType_ = fieldType;
  UpdateVarDataType();
}
void TMTBlobDataFieldEh::AssignProps(TField* field) {
  TMTDataFieldEh::AssignProps(field);
  // Field classes not derived from TBlobField contribute the shared settings alone.
  if (auto* f = dynamic_cast<TBlobField*>(field)) {
    SetBlobType(f->GetBlobType());
    SetGraphicHeader(f->GetGraphicHeader());
  }
}
void TMTBlobDataFieldEh::AssignPropsTo(TField* field) {
  TMTDataFieldEh::AssignPropsTo(field);
  if (auto* f = dynamic_cast<TBlobField*>(field)) f->SetGraphicHeader(graphicHeader_);
}
void TMTBlobDataFieldEh::Assign(TPersistent* source) {
  TMTDataFieldEh::Assign(source);
  if (auto* f = dynamic_cast<TMTBlobDataFieldEh*>(source)) {
    SetBlobType(f->GetBlobType());
    SetGraphicHeader(f->GetGraphicHeader());
    SetTransliterate(f->GetTransliterate());
  }
}

TMTBooleanDataFieldEh::TMTBooleanDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) {
  UpdateVarDataType();
}
void TMTBooleanDataFieldEh::Published(TPropBuilder<TMTBooleanDataFieldEh>& p) {
  PublishCommon(p, true, true, taLeftJustify);
  p.Str(u"DisplayValues", &TMTBooleanDataFieldEh::GetDisplayValues, &TMTBooleanDataFieldEh::SetDisplayValues);
}
void TMTBooleanDataFieldEh::SetDisplayValues(const String& value) {
  if (displayValues_ == value) return;
  displayValues_ = value;
  Changed();
}
Integer TMTBooleanDataFieldEh::GetDefaultWidth() const {
  // Wide enough for the longer of the two standard texts; custom DisplayValues do not influence
  // it.
  return std::max(Length(STextTrue), Length(STextFalse));
}
void TMTBooleanDataFieldEh::AssignProps(TField* field) {
  TMTDataFieldEh::AssignProps(field);
  if (auto* f = dynamic_cast<TBooleanField*>(field)) SetDisplayValues(f->GetDisplayValues());
}
void TMTBooleanDataFieldEh::AssignPropsTo(TField* field) {
  TMTDataFieldEh::AssignPropsTo(field);
  // An empty setting means that none was made, so the display texts the dataset field already has
  // are kept.
  if (auto* f = dynamic_cast<TBooleanField*>(field); f && !displayValues_.empty())
    f->SetDisplayValues(displayValues_);
}
void TMTBooleanDataFieldEh::Assign(TPersistent* source) {
  TMTDataFieldEh::Assign(source);
  if (auto* f = dynamic_cast<TMTBooleanDataFieldEh*>(source)) SetDisplayValues(f->GetDisplayValues());
}

TMTInterfaceDataFieldEh::TMTInterfaceDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) {
  UpdateVarDataType();
}
void TMTInterfaceDataFieldEh::Published(TPropBuilder<TMTInterfaceDataFieldEh>& p) {
  // Interface values have no text to edit, so the edit mask is not published; the default
  // expression is.
  PublishCommon(p, true, false, taLeftJustify);
  p.Enum(u"InterfaceDataType", InterfaceDataTypeInfo(), &TMTInterfaceDataFieldEh::GetInterfaceDataType,
         &TMTInterfaceDataFieldEh::SetInterfaceDataType)
      .Default(fdtInterfaceEh);
}
void TMTInterfaceDataFieldEh::SetInterfaceDataType(TInterfaceDataFieldTypesEh value) {
  if (interfaceDataType_ == value) return;
  interfaceDataType_ = value;
  Changed();
  UpdateVarDataType();
}
TFieldType TMTInterfaceDataFieldEh::GetDataType() const { return kInterfaceTypes[interfaceDataType_]; }
void TMTInterfaceDataFieldEh::AssignDataType(TFieldType fieldType) {
  // As in the other typed classes, the lookup gives -1 for a foreign type, and the error must come
  // before the cast.
  int sub = SubtypeOf(kInterfaceTypes, fieldType);
  if (sub < 0) CannotAssignDataType();
  interfaceDataType_ = static_cast<TInterfaceDataFieldTypesEh>(sub);
}

void TMTInterfaceDataFieldEh::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TMTInterfaceDataFieldEh*>(source))
    SetInterfaceDataType(f->GetInterfaceDataType());
  TMTDataFieldEh::Assign(source);
}

TMTVariantDataFieldEh::TMTVariantDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) {
  UpdateVarDataType();
}
void TMTVariantDataFieldEh::Published(TPropBuilder<TMTVariantDataFieldEh>& p) {
  using F = TMTVariantDataFieldEh;
  PublishCommon(p, true, false, taLeftJustify);
  p.Enum(u"VariantDataType", VariantDataTypeInfo(), &F::GetVariantDataType, &F::SetVariantDataType)
      .Default(fdtVariant);
  p.Int(
       u"Size", [](const F* f) { return f->GetSize(); }, &F::SetSize)
      .NoDefault()
      .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
        // A size of 16 is left out of the stream and restored by SetVariantDataType when the
        // subtype is read. A plain variant has no size worth storing.
        auto* f = static_cast<const F*>(o);
        return f->GetVariantDataType() != fdtVariant && f->GetSize() != 16;
      }));
}
void TMTVariantDataFieldEh::SetVariantDataType(TVariantDataFieldTypesEh value) {
  if (variantDataType_ == value) return;
  variantDataType_ = value;
  // 16 is the size the stream leaves out, so a bytes field that has none takes it.
  if (CanDinaSize() && GetSize() == 0) SetSize(16);
  Changed();
  UpdateVarDataType();
}
TFieldType TMTVariantDataFieldEh::GetDataType() const { return kVariantTypes[variantDataType_]; }
void TMTVariantDataFieldEh::AssignDataType(TFieldType fieldType) {
  int sub = SubtypeOf(kVariantTypes, fieldType);
  if (sub < 0) CannotAssignDataType();
  variantDataType_ = static_cast<TVariantDataFieldTypesEh>(sub);
}

void TMTVariantDataFieldEh::Assign(TPersistent* source) {
  // The subtype goes first: the 16 bytes it may set are then a stopgap that the source's own size
  // can replace when the shared settings are copied.
  if (auto* f = dynamic_cast<TMTVariantDataFieldEh*>(source)) SetVariantDataType(f->GetVariantDataType());
  TMTDataFieldEh::Assign(source);
}

TMTRefObjectFieldEh::TMTRefObjectFieldEh(TComponent* owner) : TMTDataFieldEh(owner) { UpdateVarDataType(); }
void TMTRefObjectFieldEh::Published(TPropBuilder<TMTRefObjectFieldEh>& p) {
  // Neither a default expression nor an edit mask is offered, since an object reference cannot be
  // written as text.
  PublishCommon(p, false, false, taLeftJustify);
}
void TMTRefObjectFieldEh::AssignDataType(TFieldType fieldType) {
  // ftUnknown is the type DefaultDataFieldClassForFieldTypeEh maps to this class, so it is the one
  // type accepted here.
  if (fieldType != ftUnknown) CannotAssignDataType();
  UpdateVarDataType();
}

TMTSQLTimeStampDataFieldEh::TMTSQLTimeStampDataFieldEh(TComponent* owner) : TMTDataFieldEh(owner) {
  UpdateVarDataType();
}
void TMTSQLTimeStampDataFieldEh::Published(TPropBuilder<TMTSQLTimeStampDataFieldEh>& p) {
  using F = TMTSQLTimeStampDataFieldEh;
  PublishCommon(p, true, true, taLeftJustify);
  p.Enum(u"SQLTimeStampDataFieldType", TimeStampDataTypeInfo(), &F::GetSQLTimeStampDataFieldType,
         &F::SetSQLTimeStampDataFieldType)
      .Default(fdtTimeStampEh);
  p.Str(u"DisplayFormat", &F::GetDisplayFormat, &F::SetDisplayFormat);
}
void TMTSQLTimeStampDataFieldEh::SetSQLTimeStampDataFieldType(TSQLTimeStampDataFieldTypesEh value) {
  timeStampType_ = value;
  UpdateVarDataType();
}
void TMTSQLTimeStampDataFieldEh::SetDisplayFormat(const String& value) {
  if (displayFormat_ == value) return;
  displayFormat_ = value;
  Changed();
}
TFieldType TMTSQLTimeStampDataFieldEh::GetDataType() const { return kTimeStampTypes[timeStampType_]; }
void TMTSQLTimeStampDataFieldEh::AssignDataType(TFieldType fieldType) {
  // Position in kTimeStampTypes, so ftTimeStampOffset gives 2, the number of fdtTimeStampOffsetEh.
  int sub = SubtypeOf(kTimeStampTypes, fieldType);
  if (sub < 0) CannotAssignDataType();
  timeStampType_ = static_cast<TSQLTimeStampDataFieldTypesEh>(sub);
  UpdateVarDataType();
}
void TMTSQLTimeStampDataFieldEh::AssignProps(TField* field) {
  TMTDataFieldEh::AssignProps(field);
  if (auto* f = dynamic_cast<TSQLTimeStampField*>(field)) SetDisplayFormat(f->GetDisplayFormat());
}
void TMTSQLTimeStampDataFieldEh::AssignPropsTo(TField* field) {
  TMTDataFieldEh::AssignPropsTo(field);
  if (auto* f = dynamic_cast<TSQLTimeStampField*>(field)) f->SetDisplayFormat(displayFormat_);
}
void TMTSQLTimeStampDataFieldEh::Assign(TPersistent* source) {
  TMTDataFieldEh::Assign(source);
  if (auto* f = dynamic_cast<TMTSQLTimeStampDataFieldEh*>(source)) {
    SetSQLTimeStampDataFieldType(f->GetSQLTimeStampDataFieldType());
    SetDisplayFormat(f->GetDisplayFormat());
  }
}

KIV_REGISTER_CLASS(TMTDataFieldEh);
KIV_REGISTER_CLASS(TMTStringDataFieldEh);
KIV_REGISTER_CLASS(TMTNumericDataFieldEh);
KIV_REGISTER_CLASS(TMTDateTimeDataFieldEh);
KIV_REGISTER_CLASS(TMTBlobDataFieldEh);
KIV_REGISTER_CLASS(TMTBooleanDataFieldEh);
KIV_REGISTER_CLASS(TMTInterfaceDataFieldEh);
KIV_REGISTER_CLASS(TMTVariantDataFieldEh);
KIV_REGISTER_CLASS(TMTRefObjectFieldEh);
KIV_REGISTER_CLASS(TMTSQLTimeStampDataFieldEh);

// ---- TMTDataStructEh ----

TMTDataStructEh::TMTDataStructEh(TComponent* owner) : TComponent(owner) {}

TMTDataStructEh::TMTDataStructEh(TMemTableDataEh* memTableData)
    : TComponent(memTableData), memTableData_(memTableData) {}

TMTDataStructEh::~TMTDataStructEh() {
  clearing_ = true;
  for (Integer i = list_.GetCount() - 1; i >= 0; --i) {
    auto* field = static_cast<TMTDataFieldEh*>(list_.Get(i));
    // Cleared before the delete, otherwise the field's destructor would call UnlinkField and
    // change the list this loop is walking. Unlike Clear, nothing is reported: the structure is
    // going away.
    field->dataStruct_ = nullptr;
    delete field;
  }
  list_.Clear();
}

TMTDataFieldEh* TMTDataStructEh::GetDataField(Integer index) const {
  return static_cast<TMTDataFieldEh*>(list_.Get(index));
}

// The structure becomes the component owner and lists the field at the end. The class is checked
// first, so a null or foreign class raises an error before anything is created. Ids count upwards,
// and removing a field does not free its id for reuse.
TMTDataFieldEh* TMTDataStructEh::CreateField(TMTDataFieldClassEh fieldClass) {
  if (!fieldClass || !fieldClass->InheritsFrom(TMTDataFieldEh::StaticClass()))
    throw EDatabaseError(u"Invalid data field class");
  auto* field = fieldClass->Create<TMTDataFieldEh>(this);
  field->fieldId_ = nextFieldId_++;
  InsertField(field);
  return field;
}

void TMTDataStructEh::InsertField(TMTDataFieldEh* field) {
  list_.Add(field);
  field->dataStruct_ = this;
  // Outside an update block one notice goes out for each field inserted, so code that adds several
  // should wrap them in BeginUpdate and EndUpdate.
  if (updateCount_ == 0) StructChanged();
}

// Used by the field's destructor. It raises no StructChanged, because listeners would meet a field
// that is partly destroyed.
void TMTDataStructEh::UnlinkField(TMTDataFieldEh* field) {
  list_.Remove(field);
  field->dataStruct_ = nullptr;
}

// Hands the field to the caller: it is neither listed nor owned here afterwards, so it must be
// deleted or put into another structure. A field of a different structure is left alone.
void TMTDataStructEh::RemoveField(TMTDataFieldEh* field) {
  if (field->dataStruct_ != this) return;
  list_.Remove(field);
  if (field->GetOwner() == this) RemoveComponent(field);
  field->dataStruct_ = nullptr;
  if (updateCount_ == 0) StructChanged();
}

void TMTDataStructEh::MoveField(TMTDataFieldEh* field, Integer newIndex) {
  Integer cur = list_.IndexOf(field);
  if (cur < 0 || cur == newIndex) return;
  list_.Move(cur, newIndex);
  StructChanged();
}

void TMTDataStructEh::Clear() {
  // Runs from the back, so taking fields out does not shift the ones still to come; dataStruct_ is
  // cleared to keep the destructor from calling UnlinkField.
  for (Integer i = list_.GetCount() - 1; i >= 0; --i) {
    auto* field = static_cast<TMTDataFieldEh*>(list_.Get(i));
    field->dataStruct_ = nullptr;
    if (field->GetOwner() == this) RemoveComponent(field);
    delete field;
  }
  list_.Clear();
  if (updateCount_ == 0) StructChanged();
}

// Replaces the field by one of another class at the same position, with the same name and GUID.
// Matching by GUID therefore still pairs the new field with its predecessor. An unknown name
// raises an error before the update starts.
void TMTDataStructEh::ChangeFieldType(const String& fieldName, TMTDataFieldClassEh fieldClass) {
  TMTDataFieldEh* oldField = FieldByName(fieldName);
  Integer index = oldField->GetIndex();
  BeginUpdate();
  TryFinally(
      [&] {
        TMTDataFieldEh* newField = CreateField(fieldClass);
        MoveField(newField, index);
        RemoveField(oldField);
        String name = oldField->GetFieldName();
        // With the old name emptied, Assign copies no name; the new field is named in a single
        // step once its predecessor is gone and cannot clash with it.
        oldField->fieldName_.clear();
        newField->Assign(oldField);
        // Where the classes differ in their default, the alignment just copied is replaced: an
        // integer field turned into text should not stay right-justified.
        if (oldField->GetDefaultAlignment() != newField->GetDefaultAlignment())
          newField->SetAlignment(newField->GetDefaultAlignment());
        newField->guid_ = oldField->guid_;
        // RemoveField has already released the old field, so it is freed by hand, after the last
        // use of its settings and GUID.
        delete oldField;
        newField->SetFieldName(name);
      },
      [this] { EndUpdate(true); });
}

void TMTDataStructEh::CheckFieldName(const String& fieldName) {
  // The error names the record store when there is one, since that is the component a user knows.
  TComponent* errorOwner = memTableData_ ? static_cast<TComponent*>(memTableData_) : this;
  if (fieldName.empty()) DatabaseError(SFieldNameMissing, errorOwner);
  if (FindField(fieldName)) DatabaseError(Format(SDuplicateFieldName, {fieldName}), errorOwner);
}

// Ignores case and returns the first match or nullptr; FieldByName is the variant that raises an
// error instead.
TMTDataFieldEh* TMTDataStructEh::FindField(const String& fieldName) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (AnsiSameText(GetDataField(i)->GetFieldName(), fieldName)) return GetDataField(i);
  return nullptr;
}

TMTDataFieldEh* TMTDataStructEh::FieldByName(const String& fieldName) const {
  TMTDataFieldEh* field = FindField(fieldName);
  if (!field) throw EDatabaseError(u"DataStruct: " + Format(SFieldNotFound, {fieldName}));
  return field;
}

TMTDataFieldEh* TMTDataStructEh::FindFieldByGIUD(const String& guid) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetDataField(i)->GetGUID() == guid) return GetDataField(i);
  return nullptr;
}

// Returns -1 for an unknown name, so a caller has to test the result before using it as a
// position.
Integer TMTDataStructEh::FieldIndex(const String& fieldName) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (SameTextAscii(GetDataField(i)->GetFieldName(), fieldName)) return i;
  return -1;
}

TIntArray TMTDataStructEh::FieldsIndex(const String& fieldNames) const {
  TIntArray result;
  // A list such as "Id;Name" goes through FieldByName, which raises an error for an unknown name.
  // A single name goes through FieldIndex, and an unknown one gives an empty result.
  if (fieldNames.find(u';') != String::npos) {
    for (const String& name : SplitFieldNames(fieldNames)) result.push_back(FieldByName(name)->GetIndex());
    return result;
  }
  Integer index = FieldIndex(fieldNames);
  if (index >= 0) result.push_back(index);
  return result;
}

void TMTDataStructEh::GetFieldList(TList* list, const String& fieldNames) const {
  for (const String& name : SplitFieldNames(fieldNames)) {
    TMTDataFieldEh* field = FieldByName(name);
    // With a null list the call just verifies that the names exist, as FieldByName still raises
    // its error.
    if (list) list->Add(field);
  }
}

namespace {
TMTDataFieldClassEh CheckedFieldClass(TFieldType dataType) {
  TMTDataFieldClassEh cls = DefaultDataFieldClassForFieldTypeEh(dataType);
  if (!cls) throw EDatabaseError(u"Field type " + FieldTypeInfo()->Names[dataType] + u" is not supported");
  return cls;
}
}  // namespace

void TMTDataStructEh::BuildStructFromFieldDefs(TFieldDefs* fieldDefs) {
  // A dry run over the types: an unsupported one raises its error here, while the existing table
  // is still intact. Checking during the second loop would leave the table destroyed and half
  // rebuilt.
  for (Integer i = 0; i < fieldDefs->GetCount(); ++i) CheckedFieldClass(fieldDefs->GetItem(i)->GetDataType());
  if (memTableData_) memTableData_->DestroyTable();
  for (Integer i = 0; i < fieldDefs->GetCount(); ++i) BuildDataFieldForFieldDef(fieldDefs->GetItem(i));
}

TMTDataFieldEh* TMTDataStructEh::BuildDataFieldForFieldDef(TFieldDef* fieldDef) {
  TMTDataFieldEh* field = CreateField(CheckedFieldClass(fieldDef->GetDataType()));
  // Must precede the size, because one class covers several types: a numeric field accepts a size
  // only after it has become one of the BCD types.
  field->AssignDataType(fieldDef->GetDataType());
  field->SetFieldName(fieldDef->GetName());
  field->SetRequired(fieldDef->GetRequired());
  // A precision of 0 means that the definition gives none, and the field keeps its own initial
  // value.
  if (auto* num = dynamic_cast<TMTNumericDataFieldEh*>(field); num && fieldDef->GetPrecision() != 0)
    num->SetPrecision(fieldDef->GetPrecision());
  if (field->CanDinaSize()) field->SetSize(fieldDef->GetSize());
  if (fieldDef->GetDataType() == ftAutoInc) field->SetAutoIncrement(true);
  field->SetCalculated(fieldDef->GetInternalCalcField());
  return field;
}

// Same steps as for a field definition, from loose values; a size for a type that has none is
// ignored instead of raising an error.
TMTDataFieldEh* TMTDataStructEh::BuildDataFieldForDef(const String& name, TFieldType dataType, Integer size,
                                                      Integer precision) {
  TMTDataFieldEh* field = CreateField(CheckedFieldClass(dataType));
  field->AssignDataType(dataType);
  field->SetFieldName(name);
  if (auto* num = dynamic_cast<TMTNumericDataFieldEh*>(field); num && precision != 0)
    num->SetPrecision(precision);
  if (field->CanDinaSize()) field->SetSize(size);
  return field;
}

// Leaves the new field unnamed and with default settings; BuildAndCopyDataFieldForField adds the
// name and the rest.
TMTDataFieldEh* TMTDataStructEh::BuildDataFieldForField(TField* field) {
  TMTDataFieldEh* dataField = CreateField(CheckedFieldClass(field->GetDataType()));
  dataField->AssignDataType(field->GetDataType());
  return dataField;
}

TMTDataFieldEh* TMTDataStructEh::BuildAndCopyDataFieldForField(TField* field) {
  TMTDataFieldEh* dataField = BuildDataFieldForField(field);
  dataField->SetFieldName(field->GetFieldName());
  dataField->AssignProps(field);
  return dataField;
}

void TMTDataStructEh::BuildStructFromFields(TFields* fields) {
  std::vector<TField*> dataFields;
  for (Integer i = 0; i < fields->GetCount(); ++i) {
    TField* f = fields->GetField(i);
    // Lookup fields and fields calculated by the dataset hold no stored value, so they get no
    // column. Internally calculated fields do, and AssignProps marks them as Calculated.
    if (f->GetFieldKind() == fkData || f->GetFieldKind() == fkInternalCalc) {
      CheckedFieldClass(f->GetDataType());
      dataFields.push_back(f);
    }
  }
  // Reached only after the types of the chosen fields have passed the check, so a failure there
  // leaves the old table in place.
  if (memTableData_) memTableData_->DestroyTable();
  for (TField* f : dataFields) BuildAndCopyDataFieldForField(f);
}

void TMTDataStructEh::BuildFieldDefsFromStruct(TFieldDefs* fieldDefs) {
  // The definitions are refilled as one update, and the closing step of TryFinally ends it even if
  // a field raises an error.
  fieldDefs->BeginUpdate();
  TryFinally(
      [this, fieldDefs] {
        fieldDefs->Clear();
        for (Integer i = 0; i < GetCount(); ++i) {
          TMTDataFieldEh* field = GetDataField(i);
          TFieldDef* def = fieldDefs->AddFieldDef();
          def->SetName(field->GetFieldName());
          def->SetDataType(field->GetDataType());
          def->SetSize(field->GetSize());
          def->SetInternalCalcField(field->GetCalculated());
          if (field->GetRequired()) def->SetAttributes(TFieldAttributes{faRequired});
          if (auto* num = dynamic_cast<TMTNumericDataFieldEh*>(field)) def->SetPrecision(num->GetPrecision());
        }
      },
      [fieldDefs] { fieldDefs->EndUpdate(); });
}

// The copy belongs to no component and no record store; the caller must delete it or pass it to
// EndRestructure. Until the end the unique_ptr frees it if copying fails.
TMTDataStructEh* TMTDataStructEh::GetCopy() const {
  auto copy = std::make_unique<TMTDataStructEh>(static_cast<TComponent*>(nullptr));
  copy->BeginUpdate();
  for (Integer i = 0; i < GetCount(); ++i) {
    TMTDataFieldEh* source = GetDataField(i);
    TMTDataFieldEh* field = copy->CreateField(source->ClassType());
    field->Assign(source);
    // The shared GUID ties the copied field to its original, so after renaming or reordering in
    // the copy the records still find their column.
    field->guid_ = source->guid_;
  }
  copy->EndUpdate(false);
  return copy.release();
}

void TMTDataStructEh::EndRestructure(TMTDataStructEh* newStructure, bool applyNewStructure) {
  // Takes ownership in either case: the structure is freed when the changes are dropped, when they
  // are applied and when Assign fails. The caller must not use the pointer afterwards.
  std::unique_ptr<TMTDataStructEh> owned(newStructure);
  if (applyNewStructure) Assign(newStructure);
}

void TMTDataStructEh::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TMTDataStructEh*>(source);
  if (!src) {
    TComponent::Assign(source);
    return;
  }
  BeginUpdate();
  TryFinally(
      [this, src] {
        // Must come before Clear, as the conversion needs the old fields for their positions,
        // GUIDs and sizes. If it raises an error, the old fields are still there to match the
        // unchanged records.
        if (memTableData_ && memTableData_->GetRecordsList()->GetCount() > 0) ConvertRecordsToStruct(src);
        Clear();
        for (Integer i = 0; i < src->GetCount(); ++i) {
          TMTDataFieldEh* field = CreateField(src->GetDataField(i)->ClassType());
          field->Assign(src->GetDataField(i));
        }
      },
      [this] { EndUpdate(true); });
}

Variant TMTDataStructEh::ConvertFieldValue(TMTDataFieldEh* oldField, const Variant& value,
                                           TMTDataFieldEh* newField) {
  Variant result;
  try {
    result = StoreRecValueEh(value, newField->VarDataType());
  } catch (const EVariantTypeCastError&) {
    // A value the new type cannot represent, such as "abc" for an integer field, becomes null, so
    // one bad value does not stop the whole restructuring.
    return Variant::Null();
  }
  if (result.IsNull()) return result;
  auto* newString = dynamic_cast<TMTStringDataFieldEh*>(newField);
  if (!newString) return result;
  auto* oldString = dynamic_cast<TMTStringDataFieldEh*>(oldField);
  // Text from a string field of equal or smaller size fits already; other sources, numbers
  // included, go on to the length check.
  if (oldString && oldString->GetSize() <= newString->GetSize()) return result;
  TVarType vt = newString->VarDataType();
  if (vt == varUString || result.IsEmpty()) return result;
  String text = VarToStr(result);
  // Cuts off the end: "abcdefgh" moved to a field of size 5 becomes "abcde". Text of type
  // varUString has returned above with its full length.
  if (Length(text) > newString->GetSize()) text.resize(static_cast<size_t>(newString->GetSize()));
  return Variant(text);
}

void TMTDataStructEh::ConvertRecordsToStruct(TMTDataStructEh* newStruct) {
  TRecordsListEh* records = memTableData_->GetRecordsList();
  // For each new field, the position of the old one with the same GUID, or -1. With old fields A,
  // B, C and new fields C, X, A this gives 2, -1, 0.
  std::vector<Integer> sources;
  for (Integer i = 0; i < newStruct->GetCount(); ++i) {
    TMTDataFieldEh* old = FindFieldByGIUD(newStruct->GetDataField(i)->GetGUID());
    sources.push_back(old ? old->GetIndex() : -1);
  }
  auto convert = [&](const TRecValuesEh& values) {
    TRecValuesEh result(sources.size());
    // New fields without a source keep the initial value of the record array, and so do fields
    // whose position lies beyond a shorter record.
    for (size_t i = 0; i < sources.size(); ++i)
      if (sources[i] >= 0 && static_cast<size_t>(sources[i]) < values.size())
        result.Set(i, ConvertFieldValue(GetDataField(sources[i]), values[static_cast<size_t>(sources[i])],
                                        newStruct->GetDataField(i)));
    return result;
  };
  // Converted first, replaced after: an error leaves every record as it was.
  std::vector<std::pair<TRecValuesEh, TRecValuesEh>> converted;
  for (Integer r = 0; r < records->GetCount(); ++r) {
    TMemoryRecordEh* rec = records->GetRec(r);
    converted.emplace_back(convert(rec->data_),
                           rec->oldData_.empty() ? TRecValuesEh() : convert(rec->oldData_));
  }
  for (Integer r = 0; r < records->GetCount(); ++r) {
    TMemoryRecordEh* rec = records->GetRec(r);
    rec->data_ = std::move(converted[r].first);
    // An empty oldData_ means that there are no saved old values; it stays empty so that the
    // record does not appear to have some.
    if (!rec->oldData_.empty()) rec->oldData_ = std::move(converted[r].second);
  }
}

// Blocks may be nested, and the notice goes out when the outermost one ends. The argument of that
// last call decides; what an inner call passed is not remembered.
void TMTDataStructEh::EndUpdate(bool structChanged) {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && structChanged) StructChanged();
}

void TMTDataStructEh::StructChanged() {
  // A structure inside a record store passes the change on to it at once. One that stands alone,
  // such as a result of GetCopy, just notes it in its flag.
  if (memTableData_)
    memTableData_->StructChanged();
  else
    structChanged_ = true;
  if (OnStructChanged) OnStructChanged(this);
}

// Hands out the fields in list order, so writing and reading back keeps the column order even
// after MoveField.
void TMTDataStructEh::GetChildren(const TGetChildProc& proc, TComponent*) {
  for (Integer i = 0; i < GetCount(); ++i) proc(GetDataField(i));
}

void TMTDataStructEh::ReadState(TReader* reader) {
  // The fields in the stream replace the present ones; without this they would be added to them
  // and fail on repeated names.
  Clear();
  TComponent::ReadState(reader);
}

Integer TRecordsViewOrderByList::FindFieldIndex(const String& name) {
  // The structure is fetched at each call, so an order text is resolved against the current
  // fields; without a structure the name counts as unknown.
  TMTDataStructEh* ds = getDataStruct_ ? getDataStruct_() : nullptr;
  return ds ? ds->FieldIndex(name) : -1;
}

KIV_REGISTER_CLASS(TMTDataStructEh);
