// TField and its classes: value access through the dataset's buffers, conversions with the class
// library's rules and error texts, display and edit text, lookup values, blobs.
#include "platform/data/Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/classes/Streaming.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldBuffer.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateRefusal.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// Implements the field objects through which the values of a dataset's current record are read and
// written. Setters of the plain types convert and check a value, put it in a native buffer and
// pass it to SetData; getters go the other way through GetData, which returns false for a null.
// During validation GetData reads the incoming value instead of the record. The base class refuses
// most conversions, and descendants override the ones they support. Blob values travel through
// streams instead, and TFields keeps the ordered field list together with each field's pointer to
// its dataset.
bool IsMemoType(TFieldType type) {
  return type == ftMemo || type == ftFmtMemo || type == ftWideMemo || type == ftOraClob;
}

// Views the bytes in place and decodes them as single-byte Windows-1251 text. Wide memos hold two
// bytes to a character and must not come through here; BytesToText keeps the two apart.
String BytesToAnsiText(const TBytes& bytes) {
  return Cp1251ToStringLenient(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TBytes AnsiTextToBytes(const String& text) {
  std::string raw = StringToCp1251(text);
  return TBytes(raw.begin(), raw.end());
}

// Seven significant digits for a single, fifteen for the rest. A single holding 0.1 is really
// 0.100000001490116 once widened, and fifteen digits would show that; seven give back 0.1.
String FloatText(Extended v, TFieldType type) {
  return FloatToStrF(v, ffGeneral, type == ftSingle ? 7 : 15, 0);
}

}  // namespace

// ======================= Buffers <-> Variant =======================

bool NeedsDataConvert(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

// Lays the value out as the field's type keeps it in a buffer the caller has made large enough.
// The layout has no mark for null, so a null has to be dealt with before the call, as
// HandleSpecialVariant does for the setters.
void VariantToFieldBuffer(const TField* field, const Variant& value, void* buffer, bool nativeFormat) {
  TFieldType type = field->GetDataType();
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid: {
      String text = VarToStr(value);
      // The size counts characters, and the buffer has room for one more as the terminator. With
      // size 3, "abcd" is cut to "abc"; "a" is followed by three zeros, so nothing of an earlier
      // value stays behind it.
      size_t capacity = static_cast<size_t>(std::max(field->GetSize(), 0));
      if (text.size() > capacity) text.resize(capacity);
      std::memset(buffer, 0, (capacity + 1) * sizeof(Char));
      std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
      break;
    }
    case ftSmallint:
      *static_cast<SmallInt*>(buffer) = static_cast<SmallInt>(value.AsInteger());
      break;
    case ftShortint:
      *static_cast<ShortInt*>(buffer) = static_cast<ShortInt>(value.AsInteger());
      break;
    case ftByte:
      *static_cast<Byte*>(buffer) = static_cast<Byte>(value.AsInteger());
      break;
    case ftWord:
      *static_cast<Word*>(buffer) = static_cast<Word>(value.AsInteger());
      break;
    case ftInteger:
    case ftAutoInc:
      *static_cast<Integer*>(buffer) = value.AsInteger();
      break;
    // Read as Int64 because the upper half of the range, from 2147483648 on, does not fit a signed
    // 32-bit Integer.
    case ftLongWord:
      *static_cast<LongWord*>(buffer) = static_cast<LongWord>(value.AsInt64());
      break;
    case ftLargeint:
      *static_cast<Int64*>(buffer) = value.AsInt64();
      break;
    // A boolean takes a 16-bit Word in the buffer. It is written as 1 or 0, but on reading
    // anything other than zero counts as true.
    case ftBoolean:
      *static_cast<Word*>(buffer) = value.AsBoolean() ? 1 : 0;
      break;
    case ftFloat:
    case ftCurrency:
      *static_cast<double*>(buffer) = value.AsDouble();
      break;
    case ftSingle:
      *static_cast<float*>(buffer) = value.AsSingle();
      break;
    case ftExtended:
      *static_cast<long double*>(buffer) = value.AsDouble();
      break;
    case ftBCD:
    case ftFMTBcd:
      *static_cast<TBcd*>(buffer) = value.AsBcd();
      break;
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime dt = VarToDateTime(value);
      // The dataset knows its own native form of dates, so the conversion is left to its
      // DataConvert; the last argument, true, asks for the direction towards native. Without
      // nativeFormat the buffer simply holds a TDateTime.
      if (nativeFormat)
        field->GetDataSet()->DataConvert(const_cast<TField*>(field), &dt, buffer, true);
      else
        *static_cast<TDateTime*>(buffer) = dt;
      break;
    }
    case ftTimeStamp:
    case ftOraTimeStamp:
      *static_cast<TSQLTimeStamp*>(buffer) = VarToSQLTimeStamp(value);
      break;
    // This assigns to an object, so the buffer must already hold a constructed Variant; raw or
    // merely zeroed memory is not promised to be one.
    case ftVariant:
      *static_cast<Variant*>(buffer) = value;
      break;
    case ftBytes:
    case ftVarBytes: {
      TBytes bytes = VarToBytes(value);
      size_t capacity = static_cast<size_t>(std::max(field->GetSize(), 0));
      if (bytes.size() > capacity) bytes.resize(capacity);
      Byte* out = static_cast<Byte*>(buffer);
      if (type == ftVarBytes) {
        // A varying-length value has its length in front as a two-byte Word, so its buffer needs
        // size + 2 bytes. With size 5, the bytes 1 2 3 become the Word 3 followed by 1 2 3 0 0. A
        // ftBytes value has the same five data bytes and no length.
        Word length = static_cast<Word>(bytes.size());
        std::memcpy(out, &length, sizeof length);
        out += sizeof length;
      }
      std::memset(out, 0, capacity);
      if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
      break;
    }
    default:
      DatabaseErrorFmt(SFieldUnknownType, {field->GetDisplayName()});
  }
}

// The reverse of VariantToFieldBuffer, with the same layouts. It too assumes that there is a
// value: callers test the result of GetData first. The small integer types are widened to Integer,
// which also keeps an 8-bit number from being taken for a character.
Variant FieldBufferToVariant(const TField* field, const void* buffer, bool nativeFormat) {
  TFieldType type = field->GetDataType();
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftGuid: {
      const Char* text = static_cast<const Char*>(buffer);
      size_t capacity = static_cast<size_t>(std::max(field->GetSize(), 0));
      // The search for the terminator stops at the field's size, so text that fills its whole
      // width is read correctly even if no zero follows it.
      size_t length = 0;
      while (length < capacity && text[length] != 0) ++length;
      return String(text, length);
    }
    case ftSmallint:
      return Variant(static_cast<Integer>(*static_cast<const SmallInt*>(buffer)));
    case ftShortint:
      return Variant(static_cast<Integer>(*static_cast<const ShortInt*>(buffer)));
    case ftByte:
      return Variant(static_cast<Integer>(*static_cast<const Byte*>(buffer)));
    case ftWord:
      return Variant(static_cast<Integer>(*static_cast<const Word*>(buffer)));
    case ftInteger:
    case ftAutoInc:
      return Variant(*static_cast<const Integer*>(buffer));
    // Widened to Int64 so that numbers above 2147483647 stay positive.
    case ftLongWord:
      return Variant(static_cast<Int64>(*static_cast<const LongWord*>(buffer)));
    case ftLargeint:
      return Variant(*static_cast<const Int64*>(buffer));
    case ftBoolean:
      return Variant(*static_cast<const Word*>(buffer) != 0);
    case ftFloat:
    case ftCurrency:
      return Variant(*static_cast<const double*>(buffer));
    case ftSingle:
      return Variant(*static_cast<const float*>(buffer));
    // The Variant takes a double here, so digits that only a wider long double can hold are lost
    // on this route. TFloatField::GetAsExtended keeps them.
    case ftExtended:
      return Variant(static_cast<double>(*static_cast<const long double*>(buffer)));
    case ftBCD:
    case ftFMTBcd:
      return VarFMTBcdCreate(*static_cast<const TBcd*>(buffer));
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime dt = 0;
      if (nativeFormat)
        field->GetDataSet()->DataConvert(const_cast<TField*>(field), buffer, &dt, false);
      else
        dt = *static_cast<const TDateTime*>(buffer);
      return Variant::FromDate(dt);
    }
    case ftTimeStamp:
    case ftOraTimeStamp:
      return VarSQLTimeStampCreate(*static_cast<const TSQLTimeStamp*>(buffer));
    case ftVariant:
      return *static_cast<const Variant*>(buffer);
    case ftBytes:
    case ftVarBytes: {
      const Byte* in = static_cast<const Byte*>(buffer);
      size_t length = static_cast<size_t>(std::max(field->GetSize(), 0));
      if (type == ftVarBytes) {
        Word stored;
        std::memcpy(&stored, in, sizeof stored);
        // The stored length is capped at the field's size, so the read stays within the data area:
        // a length word of 300 in a field of size 16 gives 16 bytes. ftBytes has no length word,
        // and its value comes back at full size with the padding zeros.
        length = std::min<size_t>(stored, length);
        in += sizeof stored;
      }
      return VarArrayOfBytes(TBytes(in, in + length));
    }
    default:
      DatabaseErrorFmt(SFieldUnknownType, {field->GetDisplayName()});
  }
}

// A Variant may own the data it refers to, so it is copied by assignment, and dest must already be
// a live Variant. Other types are copied as raw bytes, GetDataSize of them, which means the two
// buffers must not overlap.
void CopyFieldBuffer(const TField* field, const void* source, void* dest) {
  if (field->GetDataType() == ftVariant) {
    *static_cast<Variant*>(dest) = *static_cast<const Variant*>(source);
    return;
  }
  std::memcpy(dest, source, static_cast<size_t>(field->GetDataSize()));
}

// ======================= TLookupList =======================

void TLookupList::Add(const Variant& key, const Variant& value) { items_.emplace_back(key, value); }

void TLookupList::Clear() { items_.clear(); }

// Searches from the front, so when a key was added twice the first pair wins. A missing key gives
// an empty Variant, and so does an empty or null key, which is not looked up at all.
Variant TLookupList::ValueOfKey(const Variant& key) const {
  if (VarIsEmptyOrNull(key)) return Variant();
  for (const auto& [k, v] : items_) {
    if (VarIsArray(key) != VarIsArray(k)) continue;
    if (!VarIsArray(key)) {
      if (VarSameValue(k, key)) return v;
      continue;
    }
    // Keys of several fields are compared element by element, counting from each array's own low
    // bound. Arrays with bounds 0..1 and 1..2 can therefore match, while arrays of different
    // lengths never do.
    int low = VarArrayLowBound(key, 1);
    int high = VarArrayHighBound(key, 1);
    if (high - low != VarArrayHighBound(k, 1) - VarArrayLowBound(k, 1)) continue;
    bool same = true;
    for (int i = 0; i <= high - low && same; ++i)
      same = VarSameValue(VarArrayGet(k, VarArrayLowBound(k, 1) + i), VarArrayGet(key, low + i));
    if (same) return v;
  }
  return Variant();
}

// ======================= TField =======================

TField::TField(TComponent* owner) : TComponent(owner) {}

// Leaves the dataset's list so that no dangling pointer stays there. The list is found by looking
// for the field in fields_, with aggFields_ as the other possibility.
TField::~TField() {
  if (dataSet_) {
    TFields* list =
        dataSet_->fields_->IndexOf(this) >= 0 ? dataSet_->fields_.get() : dataSet_->aggFields_.get();
    list->Remove(this);
  }
}

// The type descriptors are static because their addresses are handed to the property entries and
// must stay good after this call returns.
void TField::Published(TPropBuilder<TField>& p) {
  static const TTypeInfo kindType = TTypeInfo::Enum(
      u"TFieldKind", {u"fkData", u"fkCalculated", u"fkLookup", u"fkInternalCalc", u"fkAggregate"});
  static const TTypeInfo providerFlagType = TTypeInfo::Enum(
      u"TProviderFlag",
      {u"pfInUpdate", u"pfInWhere", u"pfInKey", u"pfHidden", u"pfRefreshOnInsert", u"pfRefreshOnUpdate"});
  static const TTypeInfo providerFlagsType = TTypeInfo::Set(u"TProviderFlags", &providerFlagType);
  static const TTypeInfo autoRefreshType =
      TTypeInfo::Enum(u"TAutoRefreshFlag", {u"arNone", u"arAutoInc", u"arDefault"});
  p.Enum(u"Alignment", TypeInfoAlignment(), &TField::GetAlignment, &TField::SetAlignment).NoDefault();
  p.Enum(u"AutoGenerateValue", &autoRefreshType, &TField::GetAutoGenerateValue, &TField::SetAutoGenerateValue)
      .Default(arNone);
  p.Str(u"DefaultExpression", &TField::GetDefaultExpression, &TField::SetDefaultExpression);
  p.Str(u"DisplayLabel", &TField::GetDisplayLabel, &TField::SetDisplayLabel)
      .Stored(&TField::IsDisplayLabelStored);
  p.Int(u"DisplayWidth", &TField::GetDisplayWidth, &TField::SetDisplayWidth)
      .Stored(&TField::IsDisplayWidthStored);
  p.Str(u"EditMask", &TField::GetEditMask, &TField::SetEditMask);
  p.Enum(u"FieldKind", &kindType, &TField::GetFieldKind, &TField::SetFieldKind).Default(fkData);
  p.Str(u"FieldName", &TField::GetFieldName, &TField::SetFieldName);
  p.Object(u"LookupDataSet", &TField::GetLookupDataSet, &TField::SetLookupDataSet);
  p.Str(u"LookupKeyFields", &TField::GetLookupKeyFields, &TField::SetLookupKeyFields);
  p.Str(u"LookupResultField", &TField::GetLookupResultField, &TField::SetLookupResultField);
  p.Str(u"KeyFields", &TField::GetKeyFields, &TField::SetKeyFields);
  p.Bool(u"LookupCache", &TField::GetLookupCache, &TField::SetLookupCache).Default(0);
  p.Str(u"Origin", &TField::GetOrigin, &TField::SetOrigin);
  p.Set(u"ProviderFlags", &providerFlagsType, &TField::GetProviderFlags, &TField::SetProviderFlags)
      .Default(TProviderFlags{pfInUpdate, pfInWhere});
  p.Bool(u"ReadOnly", &TField::GetReadOnly, &TField::SetReadOnly).Default(0);
  p.Bool(u"Required", &TField::GetRequired, &TField::SetRequired).Default(0);
  p.Bool(u"Visible", &TField::GetVisible, &TField::SetVisible).Default(1);
  p.Event(u"OnChange", &TField::OnChange, u"TFieldNotifyEvent");
  p.Event(u"OnGetText", &TField::OnGetText, u"TFieldGetTextEvent");
  p.Event(u"OnSetText", &TField::OnSetText, u"TFieldSetTextEvent");
  p.Event(u"OnValidate", &TField::OnValidate, u"TFieldNotifyEvent");
}

// The checks come first: both datasets must be closed, and the name must be free in the new one. A
// refusal therefore leaves the field attached where it was. dataSet_ is not assigned here, since
// TFields::Remove and TFields::Add set it.
void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->CheckInactive();
  if (dataSet) dataSet->CheckInactive();
  TFields* target = nullptr;
  if (dataSet) {
    target = fieldKind_ == fkAggregate ? dataSet->aggFields_.get() : dataSet->fields_.get();
    target->CheckFieldName(fieldName_);
  }
  if (dataSet_) {
    TFields* list =
        dataSet_->fields_->IndexOf(this) >= 0 ? dataSet_->fields_.get() : dataSet_->aggFields_.get();
    list->Remove(this);
  }
  if (target) target->Add(this);
}

void TField::SetFieldName(const String& value) {
  if (value == fieldName_) return;
  if (dataSet_) {
    // The search can find this very field, for instance when only the letter case of its name
    // changes, and that is no duplicate.
    TField* other = dataSet_->FindField(value);
    if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {value}, dataSet_);
  }
  fieldName_ = value;
  PropertyChanged(true);
}

// Positions are counted within the field's own list, so an ordinary field and an aggregate field
// of one dataset can both have index 0. A field without a dataset answers -1.
int TField::GetIndex() const {
  if (!dataSet_) return -1;
  int index = dataSet_->fields_->IndexOf(this);
  return index >= 0 ? index : dataSet_->aggFields_->IndexOf(this);
}

void TField::SetIndex(int value) {
  if (!dataSet_) return;
  TFields* list =
      dataSet_->fields_->IndexOf(this) >= 0 ? dataSet_->fields_.get() : dataSet_->aggFields_.get();
  list->ChangeFieldIndex(this, value);
}

void TField::SetFieldKind(TFieldKind value) {
  if (value == fieldKind_) return;
  if (!dataSet_) {
    fieldKind_ = value;
    return;
  }
  dataSet_->CheckInactive();
  // Aggregate fields live in a list of their own, so only a change to or from fkAggregate moves
  // the field. Changes among the other kinds just store the new value.
  bool moves = (value == fkAggregate) != (fieldKind_ == fkAggregate);
  if (!moves) {
    fieldKind_ = value;
    return;
  }
  TDataSet* dataSet = dataSet_;
  // The order matters: SetDataSet chooses the list by fieldKind_, so the field is detached, given
  // its new kind and then attached again. Attaching appends, so the field ends up last in its new
  // list and does not keep its old index.
  SetDataSet(nullptr);
  fieldKind_ = value;
  SetDataSet(dataSet);
}

// By default a type has no size and accepts nothing but 0. Classes whose size has a meaning, such
// as strings, BCD numbers and blobs, override this with their own limits, and SetSize asks it
// before it stores the value.
void TField::CheckTypeSize(Integer value) const {
  if (value != 0) DatabaseError(SInvalidFieldSize);
}

void TField::SetSize(Integer value) {
  CheckInactive();
  CheckTypeSize(value);
  size_ = value;
}

void TField::CheckInactive() const {
  if (dataSet_) dataSet_->CheckInactive();
}

String TField::GetDisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }

// A label equal to the field name is stored as empty, so that the label keeps following the name.
// If "Qty" is labelled "Qty" and then renamed "Amount", GetDisplayName returns "Amount"; a label
// of its own would have stayed.
void TField::SetDisplayLabel(const String& value) {
  if (value == fieldName_ && displayLabel_.empty()) return;
  displayLabel_ = value == fieldName_ ? String() : value;
  PropertyChanged(true);
}

// Zero or less stands for no width of its own, and the field's type then supplies the default.
Integer TField::GetDisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : GetDefaultWidth(); }

void TField::SetDisplayWidth(Integer value) {
  displayWidth_ = value;
  PropertyChanged(true);
}

void TField::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  PropertyChanged(false);
}

void TField::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  PropertyChanged(true);
}

void TField::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  PropertyChanged(true);
}

// Tells listeners only while the dataset is open. Callers pass true when the arrangement may
// change, as with width, label or visibility, and false when the values merely look different, as
// with alignment or a format.
void TField::PropertyChanged(bool layoutAffected) {
  if (dataSet_ && dataSet_->GetActive())
    dataSet_->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

bool TField::GetCanModify() const {
  if (readOnly_ || !dataSet_ || !dataSet_->GetActive()) return false;
  switch (fieldKind_) {
    case fkData:
    case fkInternalCalc:
      return dataSet_->CanModify();
    // Setting a lookup field really writes its key fields, so it can be changed only if each of
    // them exists and can itself be changed.
    case fkLookup: {
      if (!dataSet_->CanModify()) return false;
      for (const String& name : SplitFieldNames(keyFields_)) {
        TField* key = dataSet_->FindField(name);
        if (!key || !key->GetCanModify()) return false;
      }
      return true;
    }
    // Calculated and aggregate fields end up here: their values are worked out, not entered.
    default:
      return false;
  }
}

bool TField::IsValidChar(Char) const { return true; }

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // The earlier state is saved and put back instead of being cleared, so a validation inside
  // another one returns to the outer value. The restore also runs when OnValidate raises, which is
  // how a handler refuses a value.
  bool savedValidating = validating_;
  const void* savedBuffer = valueBuffer_;
  validating_ = true;
  // A null pointer here stands for a null value: GetData then returns false for as long as the
  // handler runs.
  valueBuffer_ = buffer;
  // While it validates, the field reads the value on its way in, not the record's.
  if (dataSet_) dataSet_->Touch();
  auto restore = MakeScopeExit([&] {
    validating_ = savedValidating;
    valueBuffer_ = savedBuffer;
    if (dataSet_) dataSet_->Touch();
  });
  OnValidate(this);
}

void TField::FocusControl() {
  if (!dataSet_ || !dataSet_->GetActive()) return;
  // The event carries the address of this local pointer, not the field itself. It is good only
  // during the DataEvent call, so a listener must not keep it.
  TField* field = this;
  dataSet_->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&field));
}

void TField::SetLookupDataSet(TDataSet* value) {
  if (value == lookupDataSet_) return;
  CheckInactive();
  // The free notification goes with the pointer: it is withdrawn from the old dataset and asked of
  // the new one. Notification relies on it to clear lookupDataSet_ when that dataset is destroyed.
  if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
  lookupDataSet_ = value;
  if (value) value->FreeNotification(this);
}

void TField::SetLookupKeyFields(const String& value) {
  CheckInactive();
  lookupKeyFields_ = value;
}

void TField::SetLookupResultField(const String& value) {
  CheckInactive();
  lookupResultField_ = value;
}

void TField::SetKeyFields(const String& value) {
  CheckInactive();
  keyFields_ = value;
}

void TField::SetLookupCache(bool value) {
  if (value == lookupCache_) return;
  lookupCache_ = value;
  // Fills the list at once only if the field is already in use; otherwise Bind does it later.
  // Turning the cache off keeps the old list, but CalcLookupValue no longer asks it.
  if (value && dataSet_ && dataSet_->GetActive() && fieldKind_ == fkLookup) RefreshLookupList();
}

// Builds the cache by walking the lookup dataset from its first record to its last, which moves
// that dataset's own cursor. For this reason the place is saved beforehand and gone back to
// afterwards.
void TField::RefreshLookupList() {
  if (!lookupList_) lookupList_ = std::make_unique<TLookupList>();
  lookupList_->Clear();
  // With the lookup dataset closed the list exists but is empty, so cached lookups give no value
  // until the list is refreshed again.
  if (!lookupDataSet_ || !lookupDataSet_->GetActive()) return;
  TDataSet* source = lookupDataSet_;
  std::vector<TField*> keys = source->GetFieldList(lookupKeyFields_);
  TField* result = source->FieldByName(lookupResultField_);
  TBookmark saved = source->GetBookmark();
  source->DisableControls();
  // Going back to the saved record and EnableControls both move or repaint the source and may raise: a
  // source left on another record than its user chose is a failure the caller must hear of.
  TryFinally(
      [&] {
        source->First();
        while (!source->Eof()) {
          lookupList_->Add(source->GetFieldValues(lookupKeyFields_), result->GetAsVariant());
          source->Next();
        }
      },
      [&] {
        // The inner pair makes sure that EnableControls runs even when going back to the bookmark
        // raises. Without it the matching DisableControls would stay in force and the source's
        // controls would stop following it.
        TryFinally(
            [&] {
              if (!saved.empty() && source->BookmarkValid(saved)) source->GotoBookmark(saved);
            },
            [&] { source->EnableControls(); });
      });
}

void TField::Bind(bool binding) {
  if (fieldKind_ != fkLookup) return;
  if (!binding) return;
  if (!lookupDataSet_ || keyFields_.empty() || lookupKeyFields_.empty() || lookupResultField_.empty())
    DatabaseErrorFmt(SLookupInfoError, {GetDisplayName()});
  // The results of these calls are dropped: they are made so that a wrong field name shows up when
  // the field is bound and not later, at the first record. The names on the lookup side can be
  // tested only while that dataset is open.
  dataSet_->GetFieldList(keyFields_);
  if (lookupDataSet_->GetActive()) {
    lookupDataSet_->GetFieldList(lookupKeyFields_);
    lookupDataSet_->FieldByName(lookupResultField_);
  }
  if (lookupCache_) RefreshLookupList();
}

void TField::CalcLookupValue() {
  Variant key = dataSet_->GetFieldValues(keyFields_);
  // A key with a missing part refers to nothing. A key of several fields arrives as an array, and
  // a single null element is enough to skip the search and leave the lookup value empty.
  bool complete = !VarIsEmptyOrNull(key);
  if (complete && VarIsArray(key)) {
    for (int i = VarArrayLowBound(key, 1); i <= VarArrayHighBound(key, 1) && complete; ++i)
      complete = !VarIsEmptyOrNull(VarArrayGet(key, i));
  }
  Variant value;
  if (complete) {
    // With the cache on, the list alone is asked, even when the key is not in it. Changes made to
    // the lookup dataset therefore stay unseen until RefreshLookupList runs again.
    if (lookupCache_ && lookupList_)
      value = lookupList_->ValueOfKey(key);
    else if (lookupDataSet_ && lookupDataSet_->GetActive()) {
      // The counter is raised for as long as the search in the other dataset runs, and the scope
      // guard lowers it again even if Lookup raises. A plain decrement after the call would be
      // skipped then.
      ++LookupNesting();
      auto leave = MakeScopeExit([] { --LookupNesting(); });
      value = lookupDataSet_->Lookup(lookupKeyFields_, key, lookupResultField_);
    }
  }
  if (VarIsNull(value)) value = Variant();
  // The result goes into the active record's slot for this field, with Null turned into an empty
  // Variant, so "no value" has a single form there.
  dataSet_->CalcSlot(dataSet_->GetActiveRecordBuffer(), this) = value;
  dataSet_->Touch();
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

// Returns false for a null value, in which case callers must not use the buffer. A null buffer
// pointer asks only whether there is a value; GetIsNull works that way.
bool TField::GetData(void* buffer, bool nativeFormat) const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  // During validation the value comes from the buffer that Validate has set. valueNative_ says in
  // which form that buffer is, so a conversion is needed only when the caller wants the other form
  // of a date or time.
  if (validating_) {
    if (!valueBuffer_) return false;
    if (!buffer) return true;
    if (nativeFormat == valueNative_ || !NeedsDataConvert(dataType_))
      CopyFieldBuffer(this, valueBuffer_, buffer);
    else
      dataSet_->DataConvert(const_cast<TField*>(this), valueBuffer_, buffer, nativeFormat);
    return true;
  }
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

namespace {

template <class T, class Out>
bool ReadNative(const TField* field, Out& value) {
  // T must be exactly the type that the field keeps in its buffer, because GetData writes through
  // an untyped pointer and cannot check it. On null the caller's variable is left as it was.
  T v{};
  if (!field->GetData(&v)) return false;
  value = static_cast<Out>(v);  // NOLINT(bugprone-signed-char-misuse): a ShortInt is a signed number
  return true;
}

bool IsTextBuffer(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftFixedWideChar ||
         type == ftGuid;
}

}  // namespace

// Reads a number without making a Variant on the way for the types listed. The result false means
// null, which GetAsFloat cannot express, since it returns 0 for a null numeric field.
bool TField::ReadNumber(double& value) const {
  switch (dataType_) {
    case ftSmallint:
      return ReadNative<SmallInt>(this, value);
    case ftShortint:
      return ReadNative<ShortInt>(this, value);
    case ftByte:
      return ReadNative<Byte>(this, value);
    case ftWord:
    case ftBoolean:
      return ReadNative<Word>(this, value);
    case ftInteger:
    case ftAutoInc:
      return ReadNative<Integer>(this, value);
    case ftLongWord:
      return ReadNative<LongWord>(this, value);
    // A double holds whole numbers exactly only up to 9007199254740992, which is 2 to the power
    // 53. Beyond that neighbouring values can fall together; ReadInteger keeps them apart.
    case ftLargeint:
      return ReadNative<Int64>(this, value);
    case ftFloat:
    case ftCurrency:
      return ReadNative<double>(this, value);
    case TFieldType::ftSingle:
      return ReadNative<float>(this, value);
    case TFieldType::ftExtended:
      return ReadNative<long double>(this, value);
    case ftBCD:
    case ftFMTBcd: {
      TBcd bcd{};
      if (!GetData(&bcd)) return false;
      value = BcdToDouble(bcd);
      return true;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      TDateTime date = 0;
      // The false asks for a plain TDateTime instead of the dataset's native form, so the result
      // counts days, with the time of day as the fraction.
      if (!GetData(&date, false)) return false;
      value = date;
      return true;
    }
    // Whatever has no direct route goes through the class's own conversion, which raises an access
    // error if the class does not support it.
    default:
      if (IsNull()) return false;
      value = GetAsFloat();
      return true;
  }
}

bool TField::ReadInteger(Int64& value) const {
  switch (dataType_) {
    case ftSmallint:
      return ReadNative<SmallInt>(this, value);
    case ftShortint:
      return ReadNative<ShortInt>(this, value);
    case ftByte:
      return ReadNative<Byte>(this, value);
    case ftWord:
    case ftBoolean:
      return ReadNative<Word>(this, value);
    case ftInteger:
    case ftAutoInc:
      return ReadNative<Integer>(this, value);
    case ftLongWord:
      return ReadNative<LongWord>(this, value);
    case ftLargeint:
      return ReadNative<Int64>(this, value);
    // Float and BCD fields arrive here as well. A float is rounded by its GetAsLargeInt, so 2.7 is
    // read as 3, and one too large for an Int64 raises an error.
    default:
      if (IsNull()) return false;
      value = GetAsLargeInt();
      return true;
  }
}

// Gives a view and not a copy. It points either into the dataset's own text or into scratch, so it
// must be used before the record or scratch changes. False means null, and the view then has no
// meaning.
bool TField::ReadText(std::u16string_view& value, std::vector<Char>& scratch) const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  if (!IsTextBuffer(dataType_)) {
    if (IsNull()) return false;
    const String text = GetAsString();
    scratch.assign(text.begin(), text.end());
    value = std::u16string_view(scratch.data(), scratch.size());
    return true;
  }
  bool null = false;
  // The direct view is tried only for a stored field that is not being validated, since during
  // validation the right text is in valueBuffer_. If the dataset cannot offer a view, the text is
  // copied into scratch below.
  if (!validating_ && fieldKind_ == fkData &&
      dataSet_->GetFieldTextView(const_cast<TField*>(this), value, null))
    return !null;
  scratch.resize(static_cast<size_t>(std::max(size_, 0)) + 1);
  if (!GetData(scratch.data())) return false;
  // The last element is set to zero because the view is made from a bare pointer and runs up to
  // the first zero. Without it, text that fills the field could be read past the end of scratch.
  scratch.back() = 0;
  value = std::u16string_view(scratch.data());
  return true;
}

// A null buffer stores a null value, which is how Clear works.
void TField::SetData(const void* buffer, bool nativeFormat) {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  // A lookup field being edited has nowhere to store a value of its own. The value is turned into
  // a Variant, and HandleSpecialVariant translates it into the key fields.
  if (fieldKind_ == fkLookup && (dataSet_->GetState() == dsEdit || dataSet_->GetState() == dsInsert)) {
    HandleSpecialVariant(buffer ? FieldBufferToVariant(this, buffer, nativeFormat) : Null());
    return;
  }
  // Records the form of the buffer for GetData, in case the value is validated while the dataset
  // takes it. The old setting comes back even when SetFieldData raises.
  bool savedNative = valueNative_;
  valueNative_ = nativeFormat;
  auto restore = MakeScopeExit([&] { valueNative_ = savedNative; });
  dataSet_->SetFieldData(this, buffer, nativeFormat);
}

bool TField::GetIsNull() const { return !GetData(nullptr); }

// The result false means that no microsecond value can be had this way, not that the field is
// null; the caller then falls back on GetData. Only after true do micros and isNull mean anything.
bool TField::GetDataMicros(Int64& micros, bool& isNull) const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  return !validating_ && fieldKind_ == fkData &&
         dataSet_->GetFieldMicros(const_cast<TField*>(this), micros, isNull);
}

void TField::Clear() { SetData(nullptr); }

// Deals with the cases that are alike for the various SetAsVariant methods and returns true when
// nothing is left to do. They call it first, so that their own conversions meet neither a null nor
// a lookup field being edited.
bool TField::HandleSpecialVariant(const Variant& value) {
  if (fieldKind_ == fkLookup && dataSet_ &&
      (dataSet_->GetState() == dsEdit || dataSet_->GetState() == dsInsert)) {
    if (!lookupDataSet_) DatabaseErrorFmt(SLookupInfoError, {GetDisplayName()});
    std::vector<TField*> keys = dataSet_->GetFieldList(keyFields_);
    // The search runs the opposite way to CalcLookupValue: from the result value to its key. If
    // "Paris" stands beside key 7 in the lookup dataset, setting the field to "Paris" puts 7 into
    // the key field.
    Variant key = VarIsEmptyOrNull(value)
                      ? Null()
                      : lookupDataSet_->Lookup(lookupResultField_, value, lookupKeyFields_);
    if (VarIsNull(key) || VarIsEmpty(key)) {
      // A value that is null or cannot be found empties the key fields, so the old key does not
      // stay behind under a new choice.
      for (TField* f : keys) f->Clear();
    } else {
      dataSet_->SetFieldValues(keyFields_, key);
    }
    return true;
  }
  if (VarIsEmptyOrNull(value)) {
    Clear();
    return true;
  }
  return false;
}

// A conversion that raises here is one a descendant has to override before it can be used. Others
// are built on these: GetAsString on GetAsVariant, the currency pair on the float pair and the SQL
// time stamp pair on the date pair. Overriding one can therefore make a second one work.
Variant TField::GetAsVariant() const { AccessError(u"Variant"); }
void TField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  AccessError(u"Variant");
}
String TField::GetAsString() const {
  Variant v = GetAsVariant();
  return VarToStr(v);
}
// Empty text means null here. TStringField differs: it stores an empty string as a value.
void TField::SetAsString(const String& value) { SetAsVariant(value.empty() ? Null() : Variant(value)); }
Integer TField::GetAsInteger() const { AccessError(u"Integer"); }
void TField::SetAsInteger(Integer) { AccessError(u"Integer"); }
Int64 TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeInt(Int64 value) {
  // The base knows only the 32-bit setter, so a larger number raises an error instead of losing
  // its upper bits. Classes that hold 64 bits override this method.
  if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
    AccessError(u"LargeInt");
  SetAsInteger(static_cast<Integer>(value));
}
double TField::GetAsFloat() const { AccessError(u"Float"); }
void TField::SetAsFloat(double) { AccessError(u"Float"); }
Currency TField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(value.ToDouble()); }
TBcd TField::GetAsBCD() const { AccessError(u"BCD"); }
void TField::SetAsBCD(const TBcd&) { AccessError(u"BCD"); }
bool TField::GetAsBoolean() const { AccessError(u"Boolean"); }
void TField::SetAsBoolean(bool) { AccessError(u"Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError(u"DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError(u"DateTime"); }
TSQLTimeStamp TField::GetAsSQLTimeStamp() const { return DateTimeToSQLTimeStamp(GetAsDateTime()); }
void TField::SetAsSQLTimeStamp(const TSQLTimeStamp& value) { SetAsDateTime(SQLTimeStampToDateTime(value)); }
TBytes TField::GetAsBytes() const {
  Variant v = GetAsVariant();
  return VarToBytes(v);
}
void TField::SetAsBytes(const TBytes& value) { SetAsVariant(VarArrayOfBytes(value)); }

// Does not return. Getters above such as GetAsInteger have no return statement after the call and
// depend on that.
void TField::AccessError(const Char* typeName) const {
  DatabaseErrorFmt(SFieldAccessError, {GetDisplayName(), String(typeName)});
}

void TField::RangeError(const String& value, const String& min, const String& max) const {
  DatabaseErrorFmt(SFieldRangeError, {value, GetDisplayName(), min, max});
}

// Ignores the flag that tells display text from edit text. Classes that show the two differently
// override this method.
void TField::GetFieldText(String& text, bool) const { text = GetAsString(); }

void TField::SetFieldText(const String& text) { SetAsString(text); }

// An assigned OnGetText takes the place of the field's own formatting and is not added to it. It
// starts with an empty text, so a handler that leaves the text alone shows nothing.
String TField::GetDisplayText() const {
  String text;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), text, true);
  else
    GetFieldText(text, true);
  return text;
}

String TField::GetText() const {
  String text;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), text, false);
  else
    GetFieldText(text, false);
  return text;
}

void TField::SetText(const String& value) {
  if (OnSetText)
    OnSetText(this, value);
  else
    SetFieldText(value);
}

Variant TField::GetOldValue() const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  return dataSet_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}

Variant TField::GetCurValue() const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  return dataSet_->GetStateFieldValue(dsCurValue, const_cast<TField*>(this));
}

Variant TField::GetNewValue() const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  return dataSet_->GetStateFieldValue(dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const Variant& value) {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  dataSet_->SetStateFieldValue(dsNewValue, this, value);
}

void TField::Assign(TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  // Another field is copied through a Variant, so the two may be of different types as long as
  // this one accepts the value.
  if (auto* field = dynamic_cast<TField*>(source)) {
    if (field->IsNull())
      Clear();
    else
      SetAsVariant(field->GetAsVariant());
    return;
  }
  TComponent::Assign(source);
}

TComponent* TField::GetParentComponent() const { return dataSet_; }

void TField::SetParentComponent(TComponent* parent) {
  // While a component is being loaded its name and kind may not have been read yet. ReadState does
  // the attaching in that case.
  if (GetComponentState().Contains(csLoading)) return;
  SetDataSet(dynamic_cast<TDataSet*>(parent));
}

void TField::ReadState(TReader* reader) {
  TComponent* parent = reader->GetParent();
  TComponent::ReadState(reader);
  // Attached only after the properties have been read: TFields refuses a field with an empty name,
  // and FieldKind decides which list the field joins.
  if (auto* dataSet = dynamic_cast<TDataSet*>(parent)) SetDataSet(dataSet);
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Clears the pointer when the lookup dataset goes away, so that later lookups do not follow a
  // dead one.
  if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

// ======================= TStringField =======================

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // SetSize asks the virtual CheckTypeSize, which during this constructor is the version of this
  // class and accepts 20. The version of TField would allow only 0.
  SetSize(20);
}

void TStringField::Published(TPropBuilder<TStringField>& p) {
  p.Int(u"Size", &TStringField::GetSize, &TStringField::SetSize).Default(20);
  p.Bool(u"FixedChar", &TStringField::GetFixedChar, &TStringField::SetFixedChar).Default(0);
  p.Bool(u"Transliterate", &TStringField::GetTransliterate, &TStringField::SetTransliterate).Default(1);
}

void TStringField::CheckTypeSize(Integer value) const {
  // The limit is 16777216 characters. GetValueText allocates a buffer of the full size at every
  // read, so a size near the limit costs about 32 MB each time, however short the text is.
  if (value < 0 || value > (1 << 24)) DatabaseError(SInvalidFieldSize);
}

String TStringField::GetValueText() const {
  std::vector<Char> buffer(static_cast<size_t>(GetSize()) + 1, 0);
  if (!GetData(buffer.data())) return String();
  // Makes sure that there is a terminator, since the String below is built from a bare pointer and
  // runs up to the first zero.
  buffer.back() = 0;
  return String(buffer.data());
}

Variant TStringField::GetAsVariant() const {
  // Null has to be tested separately, as GetValueText returns an empty string both for a null and
  // for empty text.
  if (IsNull()) return Null();
  return GetValueText();
}

void TStringField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  SetAsString(VarToStr(value));
}

String TStringField::GetAsString() const { return GetValueText(); }

void TStringField::SetAsString(const String& value) {
  size_t capacity = static_cast<size_t>(GetSize());
  // Lengths count UTF-16 units. With size 3, "ab" followed by an emoji has four units and is first
  // cut at 3, in the middle of the emoji; the next step then makes it 2, so just "ab" is stored.
  size_t length = std::min(value.size(), capacity);
  // Never leave half of a surrogate pair at the cut.
  if (length < value.size() && length > 0 && IsHighSurrogate(value[length - 1])) --length;
  // One element more than the size, filled with zeros, so the text is terminated even when it
  // fills the field.
  std::vector<Char> buffer(capacity + 1, 0);
  std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin());
  SetData(buffer.data());
}

// The number and date conversions of this class go through the text, so a null field reaches the
// parsers as an empty string. In the other direction a number is stored as text and is cut to the
// size like other text.
Integer TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsInteger(Integer value) { SetAsString(IntToStr(value)); }
Int64 TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
void TStringField::SetAsLargeInt(Int64 value) { SetAsString(IntToStr(static_cast<long long>(value))); }
double TStringField::GetAsFloat() const { return static_cast<double>(StrToFloat(GetAsString())); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
Currency TStringField::GetAsCurrency() const { return StrToCurr(GetAsString()); }
void TStringField::SetAsCurrency(Currency value) { SetAsString(CurrToStr(value)); }
TBcd TStringField::GetAsBCD() const { return StrToBcd(GetAsString()); }
void TStringField::SetAsBCD(const TBcd& value) { SetAsString(BcdToStr(value)); }

// "1" is true as well: the driver hands the server's booleans over as "1"/"0" text.
bool TStringField::GetAsBoolean() const {
  String s = GetAsString();
  // For letters only the first character counts, so "Table" is true as well as "T". The digit must
  // be the whole text: "1" is true, "10" is not.
  return !s.empty() && (s[0] == u'T' || s[0] == u't' || s[0] == u'Y' || s[0] == u'y' || s == u"1");
}

void TStringField::SetAsBoolean(bool value) { SetAsString(value ? u"T" : u"F"); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) { SetDataType(ftWideString); }

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  // The text form of a GUID has 32 hexadecimal digits, 4 hyphens and 2 braces, which makes 38. The
  // base constructor has already set 20, which is allowed then because the check of TStringField
  // is still the one in force.
  SetSize(38);
}

void TGuidField::CheckTypeSize(Integer value) const {
  if (value != 0 && value != 38) DatabaseError(SInvalidFieldSize);
}

// ======================= TNumericField =======================

TNumericField::TNumericField(TComponent* owner) : TField(owner) { SetAlignment(taRightJustify); }

void TNumericField::Published(TPropBuilder<TNumericField>& p) {
  p.Str(u"DisplayFormat", &TNumericField::GetDisplayFormat, &TNumericField::SetDisplayFormat);
  p.Str(u"EditFormat", &TNumericField::GetEditFormat, &TNumericField::SetEditFormat);
}

void TNumericField::SetDisplayFormat(const String& value) {
  if (value == displayFormat_) return;
  displayFormat_ = value;
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(const String& value) {
  if (value == editFormat_) return;
  editFormat_ = value;
  PropertyChanged(false);
}

// Judges one character and not the whole text: "1-2" passes here and is refused when it is parsed.
// Whole numbers take digits and signs, float and BCD fields add the decimal separator, and only
// float fields take the E of an exponent.
bool TNumericField::IsValidChar(Char c) const {
  if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-') return true;
  bool decimals = Is<TFloatField>() || Is<TBCDField>();
  if (decimals && c == FormatSettings.DecimalSeparator) return true;
  return Is<TFloatField>() && (c == u'E' || c == u'e');
}

namespace {
// The format for the text: the edit format when editing, else (or when none) the display format.
String PickFormat(const TNumericField* field, bool displayText) {
  if (displayText || field->GetEditFormat().empty()) return field->GetDisplayFormat();
  return field->GetEditFormat();
}
}  // namespace

// Shared by the two integer classes. Fractional values are sent through SetAsFloat, where they are
// checked and rounded, and text goes through the parser. Only what is left is taken directly as
// Int64.
void TNumericField::SetIntegerFromVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value)) {
    SetAsString(VarToStr(value));
    return;
  }
  if (VarIsFloat(value)) {
    SetAsFloat(value.AsDouble());
    return;
  }
  SetAsLargeInt(value.AsInt64());
}

void TNumericField::SetIntegerFromString(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  Int64 v = 0;
  // Blanks around the number are allowed, but the error message quotes the text as it was entered.
  if (!TryStrToInt64(Trim(value), v)) DatabaseErrorFmt(SInvalidIntegerValue, {value, GetDisplayName()});
  SetAsLargeInt(v);
}

// The caller passes whether there is a value, because the number alone is 0 for a null. A null
// then shows as empty text and not as "0".
String TNumericField::IntegerText(bool hasValue, Int64 value, bool displayText) const {
  if (!hasValue) return String();
  String format = PickFormat(this, displayText);
  return format.empty() ? IntToStr(static_cast<long long>(value))
                        : FormatFloat(format, static_cast<Extended>(value));
}

// ======================= TIntegerField family =======================

TIntegerField::TIntegerField(TComponent* owner)
    : TIntegerField(owner, ftInteger, std::numeric_limits<Integer>::min(),
                    std::numeric_limits<Integer>::max()) {}

// Descendants pass the natural range of their type, such as -128 to 127. CheckRange starts from
// it, so these bounds are what makes the narrowing casts in SetAsLargeInt lossless.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type, Int64 typeMin, Int64 typeMax)
    : TNumericField(owner), typeMin_(typeMin), typeMax_(typeMax) {
  SetDataType(type);
}

void TIntegerField::Published(TPropBuilder<TIntegerField>& p) {
  p.Int(u"MinValue", &TIntegerField::GetMinValue, &TIntegerField::SetMinValue).Default(0);
  p.Int(u"MaxValue", &TIntegerField::GetMaxValue, &TIntegerField::SetMaxValue).Default(0);
}

// These sizes must agree with the variable types used in GetValue and SetAsLargeInt. A new integer
// type needs its case in all three places.
Integer TIntegerField::GetDataSize() const {
  switch (GetDataType()) {
    case ftSmallint:
    case ftWord:
      return 2;
    case ftShortint:
    case ftByte:
      return 1;
    default:
      return 4;
  }
}

// Reads into a variable of exactly the stored width and then widens it, which keeps the sign of
// the signed types. On null it returns false and leaves the caller's number alone, so the getters
// below start from 0.
bool TIntegerField::GetValue(Int64& value) const {
  switch (GetDataType()) {
    case ftSmallint: {
      SmallInt v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
    case ftWord: {
      Word v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
    case ftShortint: {
      ShortInt v = 0;
      if (!GetData(&v)) return false;
      value = v;  // NOLINT(bugprone-signed-char-misuse): a signed number, not a character
      return true;
    }
    case ftByte: {
      Byte v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
    default: {
      Integer v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
  }
}

void TIntegerField::CheckRange(Int64 value) const {
  Int64 low = typeMin_;
  Int64 high = typeMax_;
  // Both limits at 0 mean that none was set. As soon as one differs from 0 both apply: with
  // MaxValue 100 and MinValue 0, only 0 to 100 are accepted. The limits can narrow the range of
  // the type but not widen it.
  if (minValue_ != 0 || maxValue_ != 0) {
    low = std::max<Int64>(low, minValue_);
    high = std::min<Int64>(high, maxValue_);
  }
  if (value < low || value > high)
    RangeError(IntToStr(static_cast<long long>(value)), IntToStr(static_cast<long long>(low)),
               IntToStr(static_cast<long long>(high)));
}

// The other setters of this class end up here for values that are not null, so this is the one
// place where the range is checked. The check must come before the casts, which would otherwise
// cut a large number to a different one without notice.
void TIntegerField::SetAsLargeInt(Int64 value) {
  CheckRange(value);
  switch (GetDataType()) {
    case ftSmallint: {
      SmallInt v = static_cast<SmallInt>(value);
      SetData(&v);
      break;
    }
    case ftWord: {
      Word v = static_cast<Word>(value);
      SetData(&v);
      break;
    }
    case ftShortint: {
      ShortInt v = static_cast<ShortInt>(value);
      SetData(&v);
      break;
    }
    case ftByte: {
      Byte v = static_cast<Byte>(value);
      SetData(&v);
      break;
    }
    default: {
      Integer v = static_cast<Integer>(value);
      SetData(&v);
      break;
    }
  }
}

Int64 TIntegerField::GetAsLargeInt() const {
  Int64 v = 0;
  GetValue(v);
  return v;
}

Variant TIntegerField::GetAsVariant() const {
  Int64 v = 0;
  if (!GetValue(v)) return Null();
  // Every type of this class fits 32 bits, so the Variant is an Integer whatever the stored width.
  return Variant(static_cast<Integer>(v));
}

void TIntegerField::SetAsVariant(const Variant& value) { SetIntegerFromVariant(value); }

String TIntegerField::GetAsString() const {
  Int64 v = 0;
  if (!GetValue(v)) return String();
  return IntToStr(static_cast<long long>(v));
}

void TIntegerField::SetAsString(const String& value) { SetIntegerFromString(value); }

Integer TIntegerField::GetAsInteger() const { return static_cast<Integer>(GetAsLargeInt()); }
void TIntegerField::SetAsInteger(Integer value) { SetAsLargeInt(value); }
double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TIntegerField::SetAsFloat(double value) {
  // An Int64 ends at about 9.223e18, so the limit of 9.2e18 makes sure that Round has a result
  // that fits. NaN and the infinities are refused by the first test. The field's own range is
  // checked afterwards in SetAsLargeInt.
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
    RangeError(FloatToStr(value), IntToStr(static_cast<long long>(typeMin_)),
               IntToStr(static_cast<long long>(typeMax_)));
  SetAsLargeInt(Round(value));
}

Currency TIntegerField::GetAsCurrency() const { return Currency(GetAsLargeInt()); }
void TIntegerField::SetAsCurrency(Currency value) { SetAsLargeInt(value.ToInt64()); }
TBcd TIntegerField::GetAsBCD() const { return IntegerToBcd(GetAsLargeInt()); }
bool TIntegerField::GetAsBoolean() const { return GetAsLargeInt() != 0; }
void TIntegerField::SetAsBoolean(bool value) { SetAsLargeInt(value ? 1 : 0); }

void TIntegerField::GetFieldText(String& text, bool displayText) const {
  Int64 v = 0;
  const bool has = GetValue(v);
  text = IntegerText(has, v, displayText);
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, -32768, 32767) {}
TShortintField::TShortintField(TComponent* owner) : TIntegerField(owner, ftShortint, -128, 127) {}
TByteField::TByteField(TComponent* owner) : TIntegerField(owner, ftByte, 0, 255) {}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, 65535) {}

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, std::numeric_limits<Integer>::min(),
                    std::numeric_limits<Integer>::max()) {
  SetAutoGenerateValue(arAutoInc);
}

// ======================= TLargeintField =======================

TLargeintField::TLargeintField(TComponent* owner) : TLargeintField(owner, ftLargeint) {}

TLargeintField::TLargeintField(TComponent* owner, TFieldType type) : TNumericField(owner) {
  SetDataType(type);
}

void TLargeintField::Published(TPropBuilder<TLargeintField>& p) {
  p.Int64(u"MinValue", &TLargeintField::GetMinValue, &TLargeintField::SetMinValue).Default(0);
  p.Int64(u"MaxValue", &TLargeintField::GetMaxValue, &TLargeintField::SetMaxValue).Default(0);
}

Integer TLargeintField::GetDataSize() const { return GetDataType() == ftLongWord ? 4 : 8; }

bool TLargeintField::GetValue(Int64& value) const {
  // A LongWord field keeps only 4 bytes, so it is read into a variable of that width and then
  // widened without a sign. Reading straight into the Int64 would fill just half of it.
  if (GetDataType() == ftLongWord) {
    LongWord v = 0;
    if (!GetData(&v)) return false;
    value = v;
    return true;
  }
  return GetData(&value);
}

void TLargeintField::CheckRange(Int64 value) const {
  // The type's own range is 0 to 4294967295 for a LongWord and the full Int64 range otherwise.
  // MinValue and MaxValue narrow it in the same way as in TIntegerField, with 0 in both meaning
  // that there is no limit.
  Int64 low = GetDataType() == ftLongWord ? 0 : std::numeric_limits<Int64>::min();
  Int64 high = GetDataType() == ftLongWord ? Int64(std::numeric_limits<LongWord>::max())
                                           : std::numeric_limits<Int64>::max();
  if (minValue_ != 0 || maxValue_ != 0) {
    low = std::max(low, minValue_);
    high = std::min(high, maxValue_);
  }
  if (value < low || value > high)
    RangeError(IntToStr(static_cast<long long>(value)), IntToStr(static_cast<long long>(low)),
               IntToStr(static_cast<long long>(high)));
}

Int64 TLargeintField::GetAsLargeInt() const {
  Int64 v = 0;
  GetValue(v);
  return v;
}

void TLargeintField::SetAsLargeInt(Int64 value) {
  CheckRange(value);
  if (GetDataType() == ftLongWord) {
    LongWord v = static_cast<LongWord>(value);
    SetData(&v);
    return;
  }
  SetData(&value);
}

Variant TLargeintField::GetAsVariant() const {
  Int64 v = 0;
  if (!GetValue(v)) return Null();
  return Variant(v);
}

void TLargeintField::SetAsVariant(const Variant& value) { SetIntegerFromVariant(value); }

String TLargeintField::GetAsString() const {
  Int64 v = 0;
  if (!GetValue(v)) return String();
  return IntToStr(static_cast<long long>(v));
}

void TLargeintField::SetAsString(const String& value) { SetIntegerFromString(value); }

Integer TLargeintField::GetAsInteger() const {
  Int64 v = GetAsLargeInt();
  // A value such as 3000000000 raises an error here. Casting it would give a wrong number.
  if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max())
    AccessError(u"Integer");
  return static_cast<Integer>(v);
}

void TLargeintField::SetAsInteger(Integer value) { SetAsLargeInt(value); }
double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TLargeintField::SetAsFloat(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18) RangeError(FloatToStr(value), u"", u"");
  SetAsLargeInt(Round(value));
}

Currency TLargeintField::GetAsCurrency() const { return Currency(GetAsLargeInt()); }
void TLargeintField::SetAsCurrency(Currency value) { SetAsLargeInt(value.ToInt64()); }
TBcd TLargeintField::GetAsBCD() const { return IntegerToBcd(GetAsLargeInt()); }

void TLargeintField::GetFieldText(String& text, bool displayText) const {
  Int64 v = 0;
  const bool has = GetValue(v);
  text = IntegerText(has, v, displayText);
}

TLongWordField::TLongWordField(TComponent* owner) : TLargeintField(owner, ftLongWord) {}

// ======================= TFloatField family =======================

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner) {
  SetDataType(type);
  // Set directly and not through SetPrecision, as there is nobody to notify during construction.
  // Seven digits is about what a single can hold.
  if (type == ftSingle) precision_ = 7;
}

void TFloatField::Published(TPropBuilder<TFloatField>& p) {
  p.Bool(u"currency", &TFloatField::GetCurrency, &TFloatField::SetCurrency).Default(0);
  p.Double(u"MaxValue", &TFloatField::GetMaxValue, &TFloatField::SetMaxValue);
  p.Double(u"MinValue", &TFloatField::GetMinValue, &TFloatField::SetMinValue);
  p.Int(u"Precision", &TFloatField::GetPrecision, &TFloatField::SetPrecision).Default(15);
}

Integer TFloatField::GetDataSize() const {
  switch (GetDataType()) {
    case ftSingle:
      return static_cast<Integer>(sizeof(float));
    case ftExtended:
      return static_cast<Integer>(sizeof(long double));
    default:
      return static_cast<Integer>(sizeof(double));
  }
}

void TFloatField::SetCurrency(bool value) {
  if (value == currency_) return;
  currency_ = value;
  PropertyChanged(false);
}

void TFloatField::SetPrecision(Integer value) {
  // Values outside the range are brought into it without an error: 20 becomes 15 and 0 becomes 2.
  // The comparison comes after that, so setting 20 on a field that has 15 changes nothing.
  value = std::clamp(value, 2, 15);
  if (value == precision_) return;
  precision_ = value;
  PropertyChanged(false);
}

// The variable read into must match the stored type, because the three types differ in size and
// GetData writes raw bytes. The widening to Extended comes afterwards.
bool TFloatField::GetValue(Extended& value) const {
  switch (GetDataType()) {
    case ftSingle: {
      float v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
    case ftExtended: {
      long double v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
    default: {
      double v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
  }
}

// NaN and the infinities are values a double column holds (and gives back): they are stored as such.
void TFloatField::StoreValue(Extended value) {
  // Both limits at 0 mean no limit; otherwise both apply. An infinity fails against a limit, but
  // NaN compares false with both of them and so is not stopped here.
  if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_))
    RangeError(FloatText(value, GetDataType()), FloatToStr(minValue_), FloatToStr(maxValue_));
  switch (GetDataType()) {
    case ftSingle: {
      float v = static_cast<float>(value);
      SetData(&v);
      break;
    }
    case ftExtended: {
      long double v = value;
      SetData(&v);
      break;
    }
    default: {
      double v = static_cast<double>(value);
      SetData(&v);
      break;
    }
  }
}

Variant TFloatField::GetAsVariant() const {
  Extended v = 0;
  if (!GetValue(v)) return Null();
  // A single stays a single in the Variant. Widened to double, 0.1 would carry its conversion
  // error along into texts and comparisons.
  if (GetDataType() == ftSingle) return Variant(static_cast<float>(v));
  return Variant(static_cast<double>(v));
}

void TFloatField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value)) {
    SetAsString(VarToStr(value));
    return;
  }
  StoreValue(value.AsDouble());
}

String TFloatField::GetAsString() const {
  Extended v = 0;
  if (!GetValue(v)) return String();
  return FloatText(v, GetDataType());
}

void TFloatField::SetAsString(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  Extended v = 0;
  if (!TryStrToFloat(Trim(value), v)) DatabaseErrorFmt(SInvalidFloatValue, {value, GetDisplayName()});
  StoreValue(v);
}

void TFloatField::SetFieldText(const String& text) {
  Extended v = 0;
  // Refuses NaN and infinities in text typed into the field, while SetAsString lets a program
  // store them. Text that cannot be parsed at all is left for SetAsString to report.
  if (TryStrToFloat(Trim(text), v) && !std::isfinite(v))
    DatabaseErrorFmt(SInvalidFloatValue, {text, GetDisplayName()});
  SetAsString(text);
}

Integer TFloatField::GetAsInteger() const {
  Extended v = GetAsExtended();
  // Written as a negated range test so that NaN is refused too: comparisons with it are false. The
  // half on either side leaves room for rounding, so 2147483647.4 still gives 2147483647.
  if (!(v >= std::numeric_limits<Integer>::min() - 0.5L && v <= std::numeric_limits<Integer>::max() + 0.5L))
    AccessError(u"Integer");
  return static_cast<Integer>(Round(v));
}

void TFloatField::SetAsInteger(Integer value) { StoreValue(value); }

Int64 TFloatField::GetAsLargeInt() const {
  Extended v = GetAsExtended();
  // The limit keeps the result of Round within an Int64, and the negation makes NaN fail the test
  // as well.
  if (!(std::fabs(v) < 9.2e18L)) AccessError(u"LargeInt");
  return Round(v);
}

void TFloatField::SetAsLargeInt(Int64 value) { StoreValue(static_cast<Extended>(value)); }

double TFloatField::GetAsFloat() const {
  Extended v = 0;
  GetValue(v);
  return static_cast<double>(v);
}

void TFloatField::SetAsFloat(double value) { StoreValue(value); }

Extended TFloatField::GetAsExtended() const {
  Extended v = 0;
  GetValue(v);
  return v;
}

void TFloatField::SetAsExtended(Extended value) { StoreValue(value); }
Currency TFloatField::GetAsCurrency() const { return Currency::FromDouble(GetAsExtended()); }
void TFloatField::SetAsCurrency(Currency value) { StoreValue(value.ToExtended()); }
TBcd TFloatField::GetAsBCD() const { return DoubleToBcd(GetAsFloat()); }
void TFloatField::SetAsBCD(const TBcd& value) { StoreValue(BcdToDouble(value)); }

void TFloatField::GetFieldText(String& text, bool displayText) const {
  Extended v = 0;
  if (!GetValue(v)) {
    text.clear();
    return;
  }
  // A format string comes first, then the currency style, then general notation with the field's
  // precision.
  String format = PickFormat(this, displayText);
  if (!format.empty()) {
    text = FormatFloat(format, v);
    return;
  }
  // The display text uses the currency style, while the edit text has the same number of decimals
  // in plain fixed notation. The user therefore does not have to edit around a currency sign,
  // which the parser would have to understand.
  if (currency_)
    text = FloatToStrF(v, displayText ? ffCurrency : ffFixed, precision_, FormatSettings.CurrencyDecimals);
  else
    text = FloatToStrF(v, ffGeneral, precision_, 0);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) { SetCurrency(true); }
TSingleField::TSingleField(TComponent* owner) : TFloatField(owner, ftSingle) {}
TExtendedField::TExtendedField(TComponent* owner) : TFloatField(owner, ftExtended) {}

// ======================= TBCDField family =======================

TBCDField::TBCDField(TComponent* owner) : TBCDField(owner, ftBCD) {}

TBCDField::TBCDField(TComponent* owner, TFieldType type) : TNumericField(owner) {
  SetDataType(type);
  // For BCD fields the size is the number of decimals and not a length: 4 for ftBCD and 8 for the
  // other type made through this constructor.
  SetSize(type == ftBCD ? 4 : 8);
}

void TBCDField::Published(TPropBuilder<TBCDField>& p) {
  p.Int(u"Size", &TBCDField::GetSize, &TBCDField::SetSize);
  p.Int(u"Precision", &TBCDField::GetPrecision, &TBCDField::SetPrecision).Default(0);
  p.Bool(u"currency", &TBCDField::GetCurrency, &TBCDField::SetCurrency).Default(0);
  p.Str(u"MaxValue", &TBCDField::GetMaxValue, &TBCDField::SetMaxValue);
  p.Str(u"MinValue", &TBCDField::GetMinValue, &TBCDField::SetMinValue);
}

void TBCDField::CheckTypeSize(Integer value) const {
  if (value < 0 || value > MaxBcdDigits) DatabaseError(SInvalidFieldSize);
}

void TBCDField::SetCurrency(bool value) {
  if (value == currency_) return;
  currency_ = value;
  PropertyChanged(false);
}

void TBCDField::SetPrecision(Integer value) {
  if (value < 0 || value > MaxBcdDigits) DatabaseError(SInvalidFieldSize);
  // Zero means that no precision was set, and StoreValue then allows the full MaxBcdDigits.
  precision_ = value;
}

bool TBCDField::GetValue(TBcd& value) const { return GetData(&value); }

void TBCDField::StoreValue(const TBcd& value) {
  // Precision counts all digits and scale the decimals among them. With precision 5 and size 2,
  // 123.456 is stored as 123.46, while 1234.5 does not fit, because only three digits are left
  // before the decimal point.
  int precision = precision_ > 0 ? precision_ : MaxBcdDigits;
  int scale = std::min(GetSize(), precision);
  // With anyScale_ set, the value keeps the decimals it came with, and the size and precision of
  // the field do not shorten it.
  if (anyScale_) {
    precision = MaxBcdDigits;
    scale = BcdScale(value);
  }
  TBcd stored;
  // False only means that digits past the field's decimals were rounded off, as intended. More whole
  // digits than the precision leaves raise EBcdOverflowException "BCD overflow", as datasets that check
  // the value themselves (the in-memory table) raise it too; MinValue and MaxValue give the range text.
  NormalizeBcd(value, stored, precision, scale);
  // The limits are compared with the rounded value, the one that is stored: with size 1 and a
  // MaxValue of 10, 10.04 becomes 10.0 and passes. An empty limit is not applied, and each of the
  // two works without the other, unlike the limits of float fields.
  if (!minValue_.empty() && stored < StrToBcd(minValue_)) RangeError(BcdToStr(value), minValue_, maxValue_);
  if (!maxValue_.empty() && stored > StrToBcd(maxValue_)) RangeError(BcdToStr(value), minValue_, maxValue_);
  SetData(&stored);
}

Variant TBCDField::GetAsVariant() const {
  TBcd v;
  if (!GetValue(v)) return Null();
  Currency c;
  // The Variant holds a Currency whenever BcdToCurr accepts the value and a BCD otherwise, so its
  // type can differ from record to record. Code that looks at the type must expect both.
  if (BcdToCurr(v, c)) return Variant(c);
  return VarFMTBcdCreate(v);
}

void TBCDField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value)) {
    SetAsString(VarToStr(value));
    return;
  }
  StoreValue(value.AsBcd());
}

String TBCDField::GetAsString() const {
  TBcd v;
  if (!GetValue(v)) return String();
  return BcdToStr(v);
}

void TBCDField::SetAsString(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TBcd v;
  if (!TryStrToBcd(Trim(value), v)) DatabaseErrorFmt(SInvalidBcdValue, {value, GetDisplayName()});
  StoreValue(v);
}

Integer TBCDField::GetAsInteger() const {
  Int64 v = GetAsLargeInt();
  if (v < std::numeric_limits<Integer>::min() || v > std::numeric_limits<Integer>::max())
    AccessError(u"Integer");
  return static_cast<Integer>(v);
}

void TBCDField::SetAsInteger(Integer value) { StoreValue(IntegerToBcd(value)); }

Int64 TBCDField::GetAsLargeInt() const {
  TBcd v;
  if (!GetValue(v)) return 0;
  return BcdToInteger(v);
}

void TBCDField::SetAsLargeInt(Int64 value) { StoreValue(IntegerToBcd(value)); }

double TBCDField::GetAsFloat() const {
  TBcd v;
  if (!GetValue(v)) return 0;
  return BcdToDouble(v);
}

void TBCDField::SetAsFloat(double value) {
  // BCD digits cannot express NaN or an infinity, so these are refused here, although a float
  // field would store them.
  if (!std::isfinite(value)) DatabaseErrorFmt(SFieldValueError, {GetDisplayName()});
  StoreValue(DoubleToBcd(value));
}

Currency TBCDField::GetAsCurrency() const {
  TBcd v;
  if (!GetValue(v)) return Currency();
  return BcdToCurrency(v);
}

void TBCDField::SetAsCurrency(Currency value) { StoreValue(CurrencyToBcd(value)); }

TBcd TBCDField::GetAsBCD() const {
  TBcd v;
  if (!GetValue(v)) return TBcd();
  return v;
}

void TBCDField::SetAsBCD(const TBcd& value) { StoreValue(value); }

void TBCDField::GetFieldText(String& text, bool displayText) const {
  TBcd v;
  if (!GetValue(v)) {
    text.clear();
    return;
  }
  String format = PickFormat(this, displayText);
  if (!format.empty()) {
    text = FormatBcd(format, v);
    return;
  }
  // As with float fields, the currency style is kept for display and the edit text is plain fixed
  // notation.
  if (currency_)
    text = BcdToStrF(v, displayText ? ffCurrency : ffFixed, MaxBcdDigits, FormatSettings.CurrencyDecimals);
  else
    text = BcdToStr(v);
}

TFMTBCDField::TFMTBCDField(TComponent* owner) : TBCDField(owner, ftFMTBcd) {}

// Always gives a BCD Variant, so its type does not depend on the value as it does in TBCDField,
// and no digits have to fit a Currency.
Variant TFMTBCDField::GetAsVariant() const {
  TBcd v;
  if (!GetValue(v)) return Null();
  return VarFMTBcdCreate(v);
}

// ======================= TBooleanField =======================

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
  SetDataType(ftBoolean);
  SetDisplayValues(String(STextTrue) + u";" + STextFalse);
}

void TBooleanField::Published(TPropBuilder<TBooleanField>& p) {
  p.Str(u"DisplayValues", &TBooleanField::GetDisplayValues, &TBooleanField::SetDisplayValues);
}

// The text before the first semicolon stands for true and the rest for false: "Yes;No" gives "Yes"
// and "No", and "A;B;C" gives "A" and "B;C". Without a semicolon the whole text stands for true
// and false shows as empty.
void TBooleanField::SetDisplayValues(const String& value) {
  displayValues_ = value;
  size_t separator = value.find(u';');
  if (separator == String::npos) {
    textTrue_ = value;
    textFalse_.clear();
  } else {
    textTrue_ = value.substr(0, separator);
    textFalse_ = value.substr(separator + 1);
  }
  PropertyChanged(true);
}

// Wide enough for the longer of the two texts, so the column need not change with the value.
Integer TBooleanField::GetDefaultWidth() const {
  return static_cast<Integer>(std::max(textTrue_.size(), textFalse_.size()));
}

Variant TBooleanField::GetAsVariant() const {
  Word v = 0;
  if (!GetData(&v)) return Null();
  return Variant(v != 0);
}

void TBooleanField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value)) {
    SetAsString(VarToStr(value));
    return;
  }
  SetAsBoolean(value.AsBoolean());
}

String TBooleanField::GetAsString() const {
  Word v = 0;
  if (!GetData(&v)) return String();
  return v ? textTrue_ : textFalse_;
}

void TBooleanField::SetAsString(const String& value) {
  size_t length = value.size();
  // Empty text selects the value whose own display text is empty, with false tried first. Only
  // when both values have a text does it clear the field.
  if (length == 0) {
    if (textFalse_.empty())
      SetAsBoolean(false);
    else if (textTrue_.empty())
      SetAsBoolean(true);
    else
      Clear();
    return;
  }
  // A leading part of a display text is enough, in either letter case: with "True;False", "t"
  // means true.
  auto prefixOf = [&](const String& text) {
    return length <= text.size() && AnsiCompareText(text.substr(0, length), value) == 0;
  };
  // False is tried first, so a part that both texts share means false: with "On;Off", "o" gives
  // false and "on" gives true.
  if (prefixOf(textFalse_))
    SetAsBoolean(false);
  else if (prefixOf(textTrue_))
    SetAsBoolean(true);
  else
    DatabaseErrorFmt(SInvalidBoolValue, {value, GetDisplayName()});
}

bool TBooleanField::GetAsBoolean() const {
  Word v = 0;
  // The result is ignored on purpose: v stays 0 for a null, so a null reads as false.
  GetData(&v);
  return v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  Word v = value ? 1 : 0;
  SetData(&v);
}

Integer TBooleanField::GetAsInteger() const { return GetAsBoolean() ? 1 : 0; }
void TBooleanField::SetAsInteger(Integer value) { SetAsBoolean(value != 0); }

// ======================= Dates and times =======================

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) { SetDataType(type); }

void TDateTimeField::Published(TPropBuilder<TDateTimeField>& p) {
  p.Str(u"DisplayFormat", &TDateTimeField::GetDisplayFormat, &TDateTimeField::SetDisplayFormat);
}

Integer TDateTimeField::GetDataSize() const { return GetDataType() == ftDateTime ? 8 : 4; }

Integer TDateTimeField::GetDefaultWidth() const {
  switch (GetDataType()) {
    case ftDate:
      return 10;
    case ftTime:
      return 8;
    default:
      return 18;
  }
}

void TDateTimeField::SetDisplayFormat(const String& value) {
  if (value == displayFormat_) return;
  displayFormat_ = value;
  PropertyChanged(false);
}

// A time or stamp the dataset keeps to the microsecond goes on as such, where a TDateTime may stand for
// several neighbouring microseconds: to a parameter, or to a field that keeps them.
Variant TDateTimeField::GetAsVariant() const {
  Int64 micros = 0;
  bool isNull = false;
  // Date fields are left out, having no time of day to keep exact. If the dataset has no
  // microsecond value to give, the TDateTime below is used.
  if (GetDataType() != ftDate && GetDataMicros(micros, isNull))
    return isNull ? Null() : VarFromDateTimeMicros(micros);
  TDateTime v = 0;
  if (!GetData(&v, false)) return Null();
  return Variant::FromDate(v);
}

void TDateTimeField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value)) {
    SetAsString(VarToStr(value));
    return;
  }
  Int64 micros = 0;
  // The exact route needs a field with a time part, a dataset and a Variant from which
  // microseconds can be read. Whatever lacks one of these goes through TDateTime.
  if (GetDataType() == ftDate || !GetDataSet() || !VarDateTimeMicros(value, micros)) {
    SetAsDateTime(VarToDateTime(value));
    return;
  }
  if (GetDataType() == ftTime) {
    // A time field keeps only the time of day. The remainder keeps its sign in C++, so one hour
    // before midnight, -3600000000, stays negative, and adding a day makes it 82800000000, which
    // is 23:00.
    micros %= kMicrosPerDay;
    if (micros < 0) micros += kMicrosPerDay;
  }
  // The range is tested on the TDateTime form, but what is stored is the exact count of
  // microseconds.
  CheckDateTime(MicrosToDateTime(micros));
  GetDataSet()->SetFieldMicros(this, micros);
}

void TDateTimeField::GetFieldText(String& text, bool displayText) const {
  TDateTime v = 0;
  if (!GetData(&v, false)) {
    text.clear();
    return;
  }
  // Shown to the millisecond it has reached, never rounded up to the next one: 23:59:59.9999 is still
  // 23:59:59 of its day. The value is taken to the microsecond first, so that a float's error below it
  // does not cut a whole millisecond.
  if (std::isfinite(v) && std::fabs(v) < 1e7) {
    // In a negative TDateTime the fraction still counts forward from midnight: -1.25 is 06:00 of
    // day -1. For this reason the fraction is taken without its sign and, for a negative value,
    // subtracted again at the end.
    const double day = std::trunc(v);
    const double micros = std::round(std::fabs(v - day) * 86400e6);
    // 23:59:59.9999 is 86399999900 microseconds; cut to whole milliseconds that is 86399999, shown
    // as 23:59:59.999.
    const double cut = std::floor(micros / 1000) * 1000 / 86400e6;
    v = v < 0 ? day - cut : day + cut;
  }
  // The display format serves the display text only; edit text and GetAsString use the general
  // settings. For a combined date and time without a display format the string stays empty, and
  // the choice is left to DateTimeToString.
  String format;
  if (displayText && !displayFormat_.empty())
    format = displayFormat_;
  else if (GetDataType() == ftDate)
    format = FormatSettings.ShortDateFormat;
  else if (GetDataType() == ftTime)
    format = FormatSettings.LongTimeFormat;
  DateTimeToString(text, format, v);
}

String TDateTimeField::GetAsString() const {
  String text;
  GetFieldText(text, false);
  return text;
}

namespace {
// The value stays as it was: the user corrects the text.
[[noreturn]] void NoSuchDateTimeError(const String& text, TFieldType type) {
  // The letter tells the message which kind of value was expected: d for a date, t for a time and
  // c for both together. The time stamp field gets c as well.
  throw EConvertError(NoSuchDateTimeMessage(text, type == ftDate ? u'd' : type == ftTime ? u't' : u'c'));
}
}  // namespace

void TDateTimeField::SetAsString(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TDateTime parsed = 0;
  const TFieldType type = GetDataType();
  // The parser follows the field's type, so a time field is given to the time parser and not to
  // the one for full dates. The value is stored only after the text has been understood.
  const bool ok = type == ftDate   ? TryStrToDate(value, parsed)
                  : type == ftTime ? TryStrToTime(value, parsed)
                                   : TryStrToDateTime(value, parsed);
  if (!ok) NoSuchDateTimeError(value, type);
  SetAsDateTime(parsed);
}

double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }
void TDateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime v = 0;
  if (!GetData(&v, false)) return 0;
  return v;
}

// The server keeps dates back to year 1, before the class library's year 100: a value read from it
// must go back as it came. 1 January 0001 is the first day the calendar routines encode; its times
// lie below the day number, as every time before 30.12.1899 does.
constexpr TDateTime FirstEncodedDay = -693593.0;

// Every moment of the days from 1 January 0001 to 31 December 9999, to its last microsecond.
void TDateTimeField::CheckDateTime(TDateTime value) const {
  // The time of day is cut off before comparing, so the first and last days are accepted whole.
  // 18:00 on 1 January 0001 is -693593.75; cut, it equals the first day and passes. The test for
  // finite values comes first, because NaN would pass both comparisons.
  if (!std::isfinite(value) || std::trunc(value) < FirstEncodedDay ||
      std::trunc(value) > std::trunc(MaxDateTime))
    DatabaseErrorFmt(SFieldValueError, {GetDisplayName()});
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  CheckDateTime(value);
  if (GetDataType() == ftDate) value = DateOf(value);
  // The time of day as it is, to below the millisecond (a time column keeps microseconds).
  if (GetDataType() == ftTime) value = std::fabs(value - std::trunc(value));
  // The false says that the buffer holds a plain TDateTime, which the dataset turns into its
  // native form if it keeps another.
  SetData(&value, false);
}

TSQLTimeStamp TDateTimeField::GetAsSQLTimeStamp() const { return DateTimeToSQLTimeStamp(GetAsDateTime()); }
void TDateTimeField::SetAsSQLTimeStamp(const TSQLTimeStamp& value) {
  SetAsDateTime(SQLTimeStampToDateTime(value));
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

TSQLTimeStampField::TSQLTimeStampField(TComponent* owner) : TField(owner) { SetDataType(ftTimeStamp); }

void TSQLTimeStampField::Published(TPropBuilder<TSQLTimeStampField>& p) {
  p.Str(u"DisplayFormat", &TSQLTimeStampField::GetDisplayFormat, &TSQLTimeStampField::SetDisplayFormat);
}

void TSQLTimeStampField::SetDisplayFormat(const String& value) {
  displayFormat_ = value;
  PropertyChanged(false);
}

Variant TSQLTimeStampField::GetAsVariant() const {
  TSQLTimeStamp v;
  if (!GetData(&v)) return Null();
  return VarSQLTimeStampCreate(v);
}

void TSQLTimeStampField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value)) {
    SetAsString(VarToStr(value));
    return;
  }
  SetAsSQLTimeStamp(VarToSQLTimeStamp(value));
}

String TSQLTimeStampField::GetAsString() const {
  String text;
  GetFieldText(text, false);
  return text;
}

void TSQLTimeStampField::SetAsString(const String& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  TSQLTimeStamp parsed{};
  // Nothing has been stored at this point, so a text that cannot be read leaves the field as it
  // was.
  if (!TryStrToSQLTimeStamp(value, parsed)) NoSuchDateTimeError(value, ftTimeStamp);
  SetAsSQLTimeStamp(parsed);
}

TDateTime TSQLTimeStampField::GetAsDateTime() const {
  TSQLTimeStamp v;
  if (!GetData(&v)) return 0;
  return SQLTimeStampToDateTime(v);
}

void TSQLTimeStampField::SetAsDateTime(TDateTime value) { SetAsSQLTimeStamp(DateTimeToSQLTimeStamp(value)); }

TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() const {
  TSQLTimeStamp v;
  if (!GetData(&v)) return TSQLTimeStamp();
  return v;
}

void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& value) {
  // The setters for text, Variant and TDateTime lead here, so their values pass this check before
  // they reach the buffer.
  CheckSqlTimeStamp(value);
  SetData(&value);
}

void TSQLTimeStampField::GetFieldText(String& text, bool displayText) const {
  TSQLTimeStamp v;
  if (!GetData(&v)) {
    text.clear();
    return;
  }
  // As with the date fields, the display format does not touch the edit text, which gets an empty
  // format.
  text = SQLTimeStampToStr(displayText ? displayFormat_ : String(), v);
}

// ======================= Binary =======================

TBinaryField::TBinaryField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
  SetSize(16);
}

void TBinaryField::CheckTypeSize(Integer value) const {
  // 65535 is the largest length that the two-byte count in front of a ftVarBytes value can
  // express.
  if (value < 0 || value > 0xFFFF) DatabaseError(SInvalidFieldSize);
}

// A null comes back as an empty array, so IsNull is needed to tell it from a value without bytes.
TBytes TBinaryField::GetAsBytes() const {
  Variant v = GetAsVariant();
  if (VarIsNull(v)) return TBytes();
  return VarToBytes(v);
}

void TBinaryField::SetAsBytes(const TBytes& value) {
  std::vector<Byte> buffer(static_cast<size_t>(GetDataSize()), 0);
  // The length word, the padding and the cut to the field's size are all done by
  // VariantToFieldBuffer, so the two binary types need no code of their own here.
  VariantToFieldBuffer(this, VarArrayOfBytes(value), buffer.data(), true);
  SetData(buffer.data());
}

Variant TBinaryField::GetAsVariant() const {
  std::vector<Byte> buffer(static_cast<size_t>(GetDataSize()), 0);
  if (!GetData(buffer.data())) return Null();
  return FieldBufferToVariant(this, buffer.data(), true);
}

void TBinaryField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value)) {
    SetAsString(VarToStr(value));
    return;
  }
  SetAsBytes(VarToBytes(value));
}

String TBinaryField::GetAsString() const { return BytesToAnsiText(GetAsBytes()); }
void TBinaryField::SetAsString(const String& value) { SetAsBytes(AnsiTextToBytes(value)); }

void TBinaryField::GetFieldText(String& text, bool displayText) const {
  if (!displayText) {
    text = GetAsString();
    return;
  }
  // Raw bytes are not shown to the user; the display text only names the type, while the edit text
  // holds the bytes decoded as Windows-1251.
  text = GetDataType() == ftBytes ? u"(Bytes)" : u"(VarBytes)";
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner, ftBytes) {}
TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner, ftVarBytes) {}

// ======================= Blobs =======================

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) { SetDataType(type); }

void TBlobField::Published(TPropBuilder<TBlobField>& p) {
  p.Int(u"Size", &TBlobField::GetSize, &TBlobField::SetSize).Default(0);
  p.Bool(u"GraphicHeader", &TBlobField::GetGraphicHeader, &TBlobField::SetGraphicHeader).Default(0);
}

void TBlobField::CheckTypeSize(Integer value) const {
  if (value < 0) DatabaseError(SInvalidFieldSize);
}

void TBlobField::SetBlobType(TBlobType value) {
  // The type decides how the bytes are read as text, so it may change only while the dataset is
  // closed.
  CheckInactive();
  SetDataType(value);
}

bool TBlobField::GetIsNull() const { return TField::GetIsNull(); }

// Reads the whole blob through a new stream at every call, so a caller that needs the bytes twice
// should keep them. No current record, or no stream from the dataset, gives an empty array.
TBytes TBlobField::GetAsBytes() const {
  TDataSet* dataSet = GetDataSet();
  if (!dataSet) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  if (!dataSet->GetActiveRecordBuffer()) return TBytes();
  std::unique_ptr<TStream> stream(dataSet->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  if (!stream) return TBytes();
  stream->Seek(0, soBeginning);
  return stream->ReadAllBytes();
}

void TBlobField::SetAsBytes(const TBytes& value) {
  TDataSet* dataSet = GetDataSet();
  if (!dataSet) DatabaseErrorFmt(SDataSetMissing, {GetDisplayName()});
  // A stream opened with bmWrite begins empty, so the new bytes replace the old value and are not
  // added to it.
  std::unique_ptr<TStream> stream(dataSet->CreateBlobStream(this, bmWrite));
  if (!stream) DatabaseError(SOperationNotSupported, dataSet);
  if (!value.empty()) stream->WriteBuffer(value.data(), static_cast<Integer>(value.size()));
  // Committed here because the stream's destructor would also store the bytes but would swallow an
  // error. This way a failed store reaches the caller, and modified_ is not set.
  if (auto* blob = dynamic_cast<TFieldBlobStream*>(stream.get())) blob->Commit();
  modified_ = true;
}

// Counts bytes, not characters, and loads the complete value to do so; it costs as much as reading
// the blob.
Integer TBlobField::GetBlobSize() const { return static_cast<Integer>(GetAsBytes().size()); }

// A blob is cleared by writing zero bytes through its stream, not by passing a null buffer to
// SetData as other fields do.
void TBlobField::Clear() { SetAsBytes(TBytes()); }

String TBlobField::BytesToText(const TBytes& bytes) const {
  if (GetDataType() == ftWideMemo) {
    // A wide memo has two bytes to a character, copied in the machine's own byte order. A single
    // byte left over at the end is dropped, so 5 bytes give 2 characters.
    String text(bytes.size() / 2, u'\0');
    // An empty vector's data() may be null, which memcpy never takes.
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(Char));
    return text;
  }
  return BytesToAnsiText(bytes);
}

TBytes TBlobField::TextToBytes(const String& text) const {
  if (GetDataType() == ftWideMemo) {
    // No terminator is stored: 4 characters make exactly 8 bytes.
    TBytes bytes(text.size() * sizeof(Char));
    if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
  }
  return AnsiTextToBytes(text);
}

Variant TBlobField::GetAsVariant() const {
  if (IsNull()) return Null();
  // Memo types give text and the other blobs an array of bytes, so the type of the Variant follows
  // the type of the field. When setting, text is accepted for both.
  if (IsMemoType(GetDataType())) return GetAsString();
  return VarArrayOfBytes(GetAsBytes());
}

void TBlobField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  if (VarIsStr(value))
    SetAsString(VarToStr(value));
  else
    SetAsBytes(VarToBytes(value));
}

String TBlobField::GetAsString() const { return BytesToText(GetAsBytes()); }
void TBlobField::SetAsString(const String& value) { SetAsBytes(TextToBytes(value)); }

void TBlobField::LoadFromStream(TStream* stream) {
  // Starts from the beginning wherever the stream stands, so a stream that has just been written
  // can be passed without rewinding it.
  stream->Seek(0, soBeginning);
  SetAsBytes(stream->ReadAllBytes());
}

void TBlobField::SaveToStream(TStream* stream) const {
  TBytes bytes = GetAsBytes();
  // Writes at the stream's present position and adds nothing for an empty blob. Unlike
  // LoadFromStream it does not move to the start first.
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TBlobField::LoadFromFile(const String& fileName) {
  // While the file is being loaded others may read it but not write to it, so its content cannot
  // change halfway.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TBlobField::SaveToFile(const String& fileName) const {
  // The file is created before the blob is read, so an existing file is emptied even if the blob
  // has no bytes.
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

void TBlobField::Assign(TPersistent* source) {
  if (auto* blob = dynamic_cast<TBlobField*>(source)) {
    // Between two blobs the bytes go across directly, without a Variant in between. Other sources,
    // a null pointer among them, are left to TField::Assign.
    SetAsBytes(blob->GetAsBytes());
    return;
  }
  TField::Assign(source);
}

void TBlobField::GetFieldText(String& text, bool displayText) const {
  if (!displayText) {
    text = GetAsString();
    return;
  }
  String name;
  switch (GetDataType()) {
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      name = u"MEMO";
      break;
    case ftWideMemo:
      name = u"WIDEMEMO";
      break;
    case ftGraphic:
      name = u"GRAPHIC";
      break;
    default:
      name = u"BLOB";
      break;
  }
  // The letter case shows whether there is content: "(MEMO)" for a memo with a value and "(memo)"
  // for a null one.
  if (IsNull()) name = LowerCase(name);
  text = u"(" + name + u")";
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}
TMemoField::TMemoField(TComponent* owner, TFieldType type) : TBlobField(owner, type) {}
TWideMemoField::TWideMemoField(TComponent* owner) : TMemoField(owner, ftWideMemo) {}
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}

// ======================= TVariantField =======================

TVariantField::TVariantField(TComponent* owner) : TField(owner) { SetDataType(ftVariant); }

Variant TVariantField::GetAsVariant() const {
  Variant v;
  // The buffer is a real Variant object, as FieldBufferToVariant and CopyFieldBuffer require for
  // this type, and not a block of bytes.
  if (!GetData(&v)) return Null();
  return v;
}

void TVariantField::SetAsVariant(const Variant& value) {
  if (HandleSpecialVariant(value)) return;
  SetData(&value);
}

String TVariantField::GetAsString() const { return VarToStr(GetAsVariant()); }
// The typed setters wrap their value in a Variant and pass it to SetAsVariant, so the handling of
// null and of lookup fields applies to them too. The getters leave the conversion to the Variant
// that was stored.
void TVariantField::SetAsString(const String& value) { SetAsVariant(value); }
Integer TVariantField::GetAsInteger() const { return GetAsVariant().AsInteger(); }
void TVariantField::SetAsInteger(Integer value) { SetAsVariant(value); }
Int64 TVariantField::GetAsLargeInt() const { return GetAsVariant().AsInt64(); }
void TVariantField::SetAsLargeInt(Int64 value) { SetAsVariant(value); }
double TVariantField::GetAsFloat() const { return GetAsVariant().AsDouble(); }
void TVariantField::SetAsFloat(double value) { SetAsVariant(value); }
Currency TVariantField::GetAsCurrency() const { return GetAsVariant().AsCurrency(); }
void TVariantField::SetAsCurrency(Currency value) { SetAsVariant(value); }
TBcd TVariantField::GetAsBCD() const { return GetAsVariant().AsBcd(); }
void TVariantField::SetAsBCD(const TBcd& value) { SetAsVariant(VarFMTBcdCreate(value)); }
bool TVariantField::GetAsBoolean() const { return GetAsVariant().AsBoolean(); }
void TVariantField::SetAsBoolean(bool value) { SetAsVariant(value); }
TDateTime TVariantField::GetAsDateTime() const { return VarToDateTime(GetAsVariant()); }
void TVariantField::SetAsDateTime(TDateTime value) { SetAsVariant(Variant::FromDate(value)); }

// ======================= TAggregateField =======================

TAggregateField::TAggregateField(TComponent* owner) : TField(owner) {
  SetDataType(ftUnknown);
  // No dataset is attached yet, so this only stores the kind. SetDataSet reads it later and puts
  // the field in the list of aggregates.
  SetFieldKind(fkAggregate);
}

void TAggregateField::Published(TPropBuilder<TAggregateField>& p) {
  p.Bool(u"Active", &TAggregateField::GetActive, &TAggregateField::SetActive).Default(0);
  p.Str(u"DisplayFormat", &TAggregateField::GetDisplayFormat, &TAggregateField::SetDisplayFormat);
  p.Str(u"Expression", &TAggregateField::GetExpression, &TAggregateField::SetExpression);
  p.Str(u"GroupingLevel", &TAggregateField::GetGroupingLevel, &TAggregateField::SetGroupingLevel);
  p.Str(u"IndexName", &TAggregateField::GetIndexName, &TAggregateField::SetIndexName);
}

void TAggregateField::SetExpression(const String& value) {
  // Stores the text and tells listeners; value_ is not worked out here.
  expression_ = value;
  PropertyChanged(false);
}

void TAggregateField::SetActive(bool value) {
  active_ = value;
  PropertyChanged(false);
}

void TAggregateField::SetDisplayFormat(const String& value) {
  displayFormat_ = value;
  PropertyChanged(false);
}

// The typed getters read the result kept in value_ and test for null first, giving 0 or empty text
// without asking the Variant to convert a null.
String TAggregateField::GetAsString() const { return GetIsNull() ? String() : VarToStr(value_); }
Integer TAggregateField::GetAsInteger() const { return GetIsNull() ? 0 : value_.AsInteger(); }
double TAggregateField::GetAsFloat() const { return GetIsNull() ? 0 : value_.AsDouble(); }
Currency TAggregateField::GetAsCurrency() const { return GetIsNull() ? Currency() : value_.AsCurrency(); }

void TAggregateField::GetFieldText(String& text, bool displayText) const {
  if (GetIsNull()) {
    text.clear();
    return;
  }
  // What the display format means depends on the result: a date pattern for a date, a number
  // pattern for a number. Results of other types ignore it and are shown as plain text.
  if (displayText && !displayFormat_.empty()) {
    if (VarType(value_) == varDate) {
      DateTimeToString(text, displayFormat_, VarToDateTime(value_));
      return;
    }
    if (VarIsNumeric(value_)) {
      text = FormatFloat(displayFormat_, value_.AsDouble());
      return;
    }
  }
  text = VarToStr(value_);
}

// ======================= TFields =======================

TFields::TFields(TDataSet* dataSet) : dataSet_(dataSet) {}

TFields::~TFields() {
  // The fields are not deleted here, only cut loose. Otherwise a field that outlives the list
  // would try to remove itself from it in its own destructor.
  for (TField* field : list_) field->dataSet_ = nullptr;
}

TField* TFields::GetField(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return list_[static_cast<size_t>(index)];
}

void TFields::SetField(int index, TField* value) { GetField(index)->Assign(value); }

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(list_.begin(), list_.end(), field);
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

TField* TFields::FindField(const String& fieldName) const {
  // Names are compared without regard to letter case, and the first match in list order is
  // returned.
  for (TField* field : list_)
    if (AnsiSameText(field->GetFieldName(), fieldName)) return field;
  return nullptr;
}

TField* TFields::FieldByName(const String& fieldName) const {
  TField* field = FindField(fieldName);
  if (!field) DatabaseErrorFmt(SFieldNotFound, {fieldName}, dataSet_);
  return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* field : list_)
    if (field->GetFieldNo() == fieldNo) return field;
  return nullptr;
}

void TFields::CheckFieldName(const String& fieldName) const {
  if (fieldName.empty()) DatabaseError(SFieldNameMissing, dataSet_);
  // With a dataset, the name is looked up through the dataset and not just in this list, which is
  // one of the two it keeps.
  if (dataSet_ ? dataSet_->FindField(fieldName) : FindField(fieldName))
    DatabaseErrorFmt(SDuplicateFieldName, {fieldName}, dataSet_);
}

void TFields::CheckFieldNames(const String& fieldNames) const {
  for (const String& name : SplitFieldNames(fieldNames)) FieldByName(name);
}

void TFields::Add(TField* field) {
  // The check comes before the list is touched, so a refused field leaves no trace. The dataset
  // pointer is set before Changed, so listeners find the field complete.
  CheckFieldName(field->GetFieldName());
  list_.push_back(field);
  field->dataSet_ = dataSet_;
  Changed();
}

void TFields::Remove(TField* field) {
  auto it = std::find(list_.begin(), list_.end(), field);
  // Removing a field that is not in the list does nothing and tells nobody.
  if (it == list_.end()) return;
  list_.erase(it);
  field->dataSet_ = nullptr;
  Changed();
}

void TFields::Clear() {
  while (!list_.empty()) {
    // The field is taken off the list and loses its dataset pointer before it is deleted, so its
    // destructor does not come back to this list. Only fields owned by the dataset are deleted;
    // others have another owner and are just detached.
    TField* field = list_.back();
    list_.pop_back();
    field->dataSet_ = nullptr;
    if (dataSet_ && field->GetOwner() == dataSet_) delete field;
  }
  Changed();
}

void TFields::ChangeFieldIndex(TField* field, int newIndex) {
  int current = IndexOf(field);
  if (current < 0) return;
  // An index out of range is moved to the nearest end. The new index is the position after the
  // move: taking A to index 2 in A B C D gives B C A D.
  newIndex = std::clamp(newIndex, 0, GetCount() - 1);
  if (newIndex == current) return;
  list_.erase(list_.begin() + current);
  list_.insert(list_.begin() + newIndex, field);
  Changed();
  if (dataSet_ && dataSet_->GetActive()) dataSet_->DataEvent(deLayoutChange, 0);
}

std::vector<String> TFields::FieldNames() const {
  std::vector<String> names;
  for (TField* field : list_) names.push_back(field->GetFieldName());
  return names;
}

void TFields::Changed() {
  // A dataset that is being destroyed gets no event, since its listeners would be looking at an
  // object already being taken apart. OnChange is called in either case.
  if (dataSet_ && !dataSet_->GetComponentState().Contains(csDestroying) && dataSet_->GetActive())
    dataSet_->DataEvent(deFieldListChange, 0);
  if (OnChange) OnChange();
}

// ======================= TFieldBlobStream =======================

TFieldBlobStream::TFieldBlobStream(TField* field, TBlobStreamMode mode, const TBytes& bytes, TStore store)
    : field_(field), mode_(mode), store_(std::move(store)) {
  TDataSet* dataSet = field->GetDataSet();
  // Opening for writing needs a dataset state in which values may be set; without a dataset the
  // state counts as inactive and is refused.
  if (mode != bmRead) {
    TDataSetState state = dataSet ? dataSet->GetState() : dsInactive;
    if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields &&
        state != dsNewValue)
      DatabaseError(SNotEditing, dataSet);
    // ReadOnly holds back editing and inserting only. In the other states let through above, such
    // as dsCalcFields, a read-only field can still be filled.
    if (field->GetReadOnly() && (state == dsEdit || state == dsInsert))
      DatabaseErrorFmt(SFieldReadOnly, {field->GetDisplayName()});
  }
  // In write mode the old bytes are not loaded, because the new value replaces them. The base
  // class's Write is named explicitly, since the one of this class would refuse in read mode and
  // would mark the stream as changed.
  if (mode != bmWrite && !bytes.empty())
    TMemoryStream::Write(bytes.data(), static_cast<Integer>(bytes.size()));
  Seek(0, soBeginning);
  // A stream opened with bmWrite counts as changed from the start. Closing it without writing
  // therefore stores an empty value, which TBlobField::Clear depends on.
  modified_ = mode == bmWrite;
}

TFieldBlobStream::~TFieldBlobStream() {
  try {
    Commit();
  } catch (...) {
    // A destructor cannot report it; callers that must know call Commit() first.
  }
}

Integer TFieldBlobStream::Write(const void* buffer, Integer count) {
  // Read mode is enforced at each write, as the memory stream below would accept the data and the
  // change would then be lost without a word.
  if (mode_ == bmRead) throw EStreamError(u"Stream write error");
  modified_ = true;
  return TMemoryStream::Write(buffer, count);
}

void TFieldBlobStream::SetSize(Int64 newSize) {
  if (mode_ == bmRead) throw EStreamError(u"Stream write error");
  modified_ = true;
  TMemoryStream::SetSize(newSize);
}

void TFieldBlobStream::Commit() {
  if (!modified_ || mode_ == bmRead) return;
  // The mark is removed before storing, so if store_ raises, the destructor does not try the same
  // store again. A second Commit does nothing unless something was written in between.
  modified_ = false;
  const Byte* data = static_cast<const Byte*>(GetMemory());
  TBytes bytes(data, data + GetSize());
  if (store_) store_(bytes);
  if (TDataSet* dataSet = field_->GetDataSet()) {
    TDataSetState state = dataSet->GetState();
    // No change event is sent while fields are being calculated or a new value is being set
    // through its special state; listeners hear only of other changes.
    if (state != dsCalcFields && state != dsNewValue)
      dataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field_));
  }
}

// ======================= Field classes by type =======================

TFieldClass DefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return TStringField::StaticClass();
    case ftWideString:
    case ftFixedWideChar:
      return TWideStringField::StaticClass();
    case ftSmallint:
      return TSmallintField::StaticClass();
    case ftInteger:
      return TIntegerField::StaticClass();
    case ftWord:
      return TWordField::StaticClass();
    case ftBoolean:
      return TBooleanField::StaticClass();
    case ftFloat:
      return TFloatField::StaticClass();
    case ftCurrency:
      return TCurrencyField::StaticClass();
    case ftBCD:
      return TBCDField::StaticClass();
    case ftDate:
      return TDateField::StaticClass();
    case ftTime:
      return TTimeField::StaticClass();
    case ftDateTime:
      return TDateTimeField::StaticClass();
    case ftBytes:
      return TBytesField::StaticClass();
    case ftVarBytes:
      return TVarBytesField::StaticClass();
    case ftAutoInc:
      return TAutoIncField::StaticClass();
    // These types share a class whose constructor sets ftBlob, so the class alone does not tell
    // which of them is meant. The exact type has to be set on the new field afterwards.
    case ftBlob:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
      return TBlobField::StaticClass();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return TMemoField::StaticClass();
    case ftWideMemo:
      return TWideMemoField::StaticClass();
    case ftGraphic:
      return TGraphicField::StaticClass();
    case ftLargeint:
      return TLargeintField::StaticClass();
    case ftVariant:
      return TVariantField::StaticClass();
    case ftGuid:
      return TGuidField::StaticClass();
    case ftTimeStamp:
    case ftOraTimeStamp:
      return TSQLTimeStampField::StaticClass();
    case ftFMTBcd:
      return TFMTBCDField::StaticClass();
    case ftLongWord:
      return TLongWordField::StaticClass();
    case ftShortint:
      return TShortintField::StaticClass();
    case ftByte:
      return TByteField::StaticClass();
    case ftExtended:
      return TExtendedField::StaticClass();
    case ftSingle:
      return TSingleField::StaticClass();
    // No field class stands for the remaining types, ftUnknown among them, so the caller must be
    // ready for a null result.
    default:
      return nullptr;
  }
}

// A new concrete field class belongs in this list and, if a field type stands for it, in
// DefaultFieldClass too. TAggregateField appears only here, since no field type leads to it. The
// shared bases such as TNumericField and TBinaryField are left out.
KIV_REGISTER_CLASS(TStringField);
KIV_REGISTER_CLASS(TWideStringField);
KIV_REGISTER_CLASS(TGuidField);
KIV_REGISTER_CLASS(TIntegerField);
KIV_REGISTER_CLASS(TSmallintField);
KIV_REGISTER_CLASS(TShortintField);
KIV_REGISTER_CLASS(TByteField);
KIV_REGISTER_CLASS(TWordField);
KIV_REGISTER_CLASS(TAutoIncField);
KIV_REGISTER_CLASS(TLargeintField);
KIV_REGISTER_CLASS(TLongWordField);
KIV_REGISTER_CLASS(TFloatField);
KIV_REGISTER_CLASS(TCurrencyField);
KIV_REGISTER_CLASS(TSingleField);
KIV_REGISTER_CLASS(TExtendedField);
KIV_REGISTER_CLASS(TBCDField);
KIV_REGISTER_CLASS(TFMTBCDField);
KIV_REGISTER_CLASS(TBooleanField);
KIV_REGISTER_CLASS(TDateTimeField);
KIV_REGISTER_CLASS(TDateField);
KIV_REGISTER_CLASS(TTimeField);
KIV_REGISTER_CLASS(TSQLTimeStampField);
KIV_REGISTER_CLASS(TBytesField);
KIV_REGISTER_CLASS(TVarBytesField);
KIV_REGISTER_CLASS(TBlobField);
KIV_REGISTER_CLASS(TMemoField);
KIV_REGISTER_CLASS(TWideMemoField);
KIV_REGISTER_CLASS(TGraphicField);
KIV_REGISTER_CLASS(TVariantField);
KIV_REGISTER_CLASS(TAggregateField);
