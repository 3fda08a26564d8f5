// Records with their value versions, the records list with the change log and notifications, listeners,
// the store with its auto-increment counter, and the store's streamed form value by value.
#include "gridlib/memtable/MemTableDataEh.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gridlib/memtable/MemTableIndexesEh.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/QuickSort.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// Raised by both ValuesFor and GetDataValues when oldData_ is empty, which is how a record says
// that it keeps no earlier version.
const Char* const kOldValuesMissing = u"TMemoryRecordEh.GetDataValues: Old values is not accessible.";
const Char* const kEditValuesMissing = u"TMemoryRecordEh.GetDataValues: Edit values is not accessible.";

// WriteDataToWriter and ReadDataFromReader both branch on this list, so it is part of the stream
// format: moving a type in or out makes streams written before the change unreadable for fields of
// that type.
bool IsBinaryStreamType(TFieldType type) {
  switch (type) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
      return true;
    default:
      return false;
  }
}

TBytes BytesOfAnsi(const AnsiString& s) {
  const Byte* p = reinterpret_cast<const Byte*>(s.data());
  return TBytes(p, p + s.size());
}

// Reads the fixed-position number at 1-based pos; missing text gives 0 only where allowed.
Integer NumberAt(const String& text, int pos, int len, bool optional) {
  // The optional test looks only at where the number starts. "2024-01-15" has 10 characters, so
  // the hour at position 12 gives 0, while a text that reaches pos but is cut short still goes to
  // StrToInt with what is there.
  if (optional && Length(text) < pos) return 0;
  return StrToInt(Copy(text, pos, len));
}

}  // namespace

// Brings a value to the storage type of its field. Null and empty are settled first and keep their
// difference, so no conversion below ever sees them.
Variant StoreRecValueEh(const Variant& value, TVarType varType) {
  if (value.IsNull()) return Variant::Null();
  if (value.IsEmpty()) return Variant();
  switch (varType) {
    case varVariant:
    case varUnknown:
    case varDispatch:
    case varError:
    case varEmpty:
      // Interface, object and untyped fields keep what they are given.
      return value;
    default:
      break;
  }
  // Bytes for an ANSI text field are copied one to one, zero bytes included, instead of going
  // through a text conversion.
  if (varType == varString && value.Type() == (varArray | varByte)) {
    const TBytes& bytes = value.GetBytes();
    return Variant(
        AnsiString::FromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  }
  if (varType == (varArray | varByte)) {
    if (value.Type() == (varArray | varByte)) return value;
    return VarArrayOfBytes(VarToBytes(value));
  }
  // A value that already has the storage type skips the conversion; any other goes through
  // VarAsType, whose failure reaches the caller before anything is stored.
  if (value.Type() == varType) return value;
  return VarAsType(value, varType);
}

// Writes the fixed layout that ParseSQLTimeStampTextEh reads back by character position, so the
// two must change together. A plain time stamp is first copied into the offset form, and its zone
// suffix is then left out.
String FormatSQLTimeStampTextEh(const Variant& value) {
  TSQLTimeStampOffset ts;
  bool withZone = VarIsSQLTimeStampOffset(value);
  if (withZone) {
    ts = VarToSQLTimeStampOffset(value);
  } else {
    TSQLTimeStamp plain = VarToSQLTimeStamp(value);
    ts.Year = plain.Year;
    ts.Month = plain.Month;
    ts.Day = plain.Day;
    ts.Hour = plain.Hour;
    ts.Minute = plain.Minute;
    ts.Second = plain.Second;
    ts.Fractions = plain.Fractions;
  }
  String text;
  // Zero fractions are left out altogether; others are padded to three digits, so 5 becomes ".005"
  // and the zone sign lands where the parser expects it.
  if (ts.Fractions == 0)
    text =
        Format(u"%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", {ts.Year, ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second});
  else
    text = Format(u"%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d",
                  {ts.Year, ts.Month, ts.Day, ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions)});
  // A zero offset gets no suffix and reads back as zero. The sign comes from the total minutes
  // because the hour alone can lose it: 0 hours and -30 minutes total -30 and give "-00:30".
  if (withZone && (ts.TimeZoneHour != 0 || ts.TimeZoneMinute != 0)) {
    int total = ts.TimeZoneHour * 60 + ts.TimeZoneMinute;
    text +=
        Format(u"%s%.2d:%.2d", {String(total >= 0 ? u"+" : u"-"), std::abs(static_cast<int>(ts.TimeZoneHour)),
                                std::abs(static_cast<int>(ts.TimeZoneMinute))});
  }
  return text;
}

// Reads by 1-based position. In "2024-01-15T10:30:45.123+02:00" the year is at 1, month 6, day 9,
// hour 12, minute 15, second 18, fractions 21 and the zone sign at 24. The date is required;
// missing time parts become 0.
Variant ParseSQLTimeStampTextEh(const String& text, TVarType varType) {
  TSQLTimeStampOffset ts;
  ts.Year = static_cast<SmallInt>(NumberAt(text, 1, 4, false));
  ts.Month = static_cast<Word>(NumberAt(text, 6, 2, false));
  ts.Day = static_cast<Word>(NumberAt(text, 9, 2, false));
  ts.Hour = static_cast<Word>(NumberAt(text, 12, 2, true));
  ts.Minute = static_cast<Word>(NumberAt(text, 15, 2, true));
  ts.Second = static_cast<Word>(NumberAt(text, 18, 2, true));
  // Without fractions the zone sign directly follows the seconds at position 20; a point there
  // moves it to 24, past three digits of fractions.
  int signPos = 20;
  if (Length(text) >= 20 && text[19] == u'.') {
    ts.Fractions = static_cast<LongWord>(NumberAt(text, 21, 3, false));
    signPos = 24;
  }
  if (Length(text) >= signPos && (text[signPos - 1] == u'+' || text[signPos - 1] == u'-')) {
    int sign = text[signPos - 1] == u'-' ? -1 : 1;
    // The sign is applied to hours and minutes alike, so "-05:30" gives -5 and -30, the same pair
    // the formatter started from.
    ts.TimeZoneHour = static_cast<SmallInt>(sign * NumberAt(text, signPos + 1, 2, false));
    ts.TimeZoneMinute = static_cast<SmallInt>(sign * NumberAt(text, signPos + 4, 2, false));
  }
  // For a type without an offset the zone read above is dropped and the clock time is kept as
  // written, with no shift to another zone.
  if (varType == varSQLTimeStampOffset) return VarSQLTimeStampOffsetCreate(ts);
  TSQLTimeStamp plain;
  plain.Year = ts.Year;
  plain.Month = ts.Month;
  plain.Day = ts.Day;
  plain.Hour = ts.Hour;
  plain.Minute = ts.Minute;
  plain.Second = ts.Second;
  plain.Fractions = ts.Fractions;
  return VarSQLTimeStampCreate(plain);
}

// ---- Field values in the component stream ----

void TMTDataFieldEh::WriteDataToWriter(TWriter* writer, const Variant& value) {
  // A binary field writes a byte block whatever it holds. Null and empty leave bytes empty and so
  // write a block of no length, which ReadDataFromReader turns back into null.
  if (IsBinaryStreamType(GetDataType())) {
    TBytes bytes;
    if (value.Type() == (varArray | varByte))
      bytes = value.GetBytes();
    else if (value.Type() == varString)
      bytes = BytesOfAnsi(value.AsAnsiString());
    else if (!value.IsNull() && !value.IsEmpty())
      bytes = VarToBytes(value);
    writer->WriteBinary(bytes);
    return;
  }
  // Null goes out as an empty variant, and the reader maps empty back to null. That uses up the
  // empty form, which is why a value that is itself empty is refused below instead of silently
  // coming back as null.
  if (value.IsNull()) {
    writer->WriteVariant(Variant());
    return;
  }
  if (value.IsEmpty()) throw Exception(u"\"TMemoryRecordEh.WriteData\" - Invalid variant type - varEmpty");
  // Time stamps and, below, BCD numbers travel as text. The reader tells them from ordinary
  // strings by the field's storage type, not by anything in the stream.
  if (VarIsSQLTimeStamp(value) || VarIsSQLTimeStampOffset(value)) {
    writer->WriteString(FormatSQLTimeStampTextEh(value));
    return;
  }
  if (VarIsFMTBcd(value)) {
    String text;
    VarToStorageStrEh(value, text);
    writer->WriteString(text);
    return;
  }
  writer->WriteVariant(value);
}

// The inverse of WriteDataToWriter. The field's data type chooses between a byte block and a
// variant, and its storage type then decides how the value read is converted.
Variant TMTDataFieldEh::ReadDataFromReader(TReader* reader) {
  TVarType varType = VarDataType();
  if (IsBinaryStreamType(GetDataType())) {
    // The unexpected value is skipped before the exception is raised, so the reader is left behind
    // it and not in the middle of it.
    if (reader->NextValue() != vaBinary) {
      reader->SkipValue();
      throw EReadError(u"Invalid property value");
    }
    TBytes bytes = reader->ReadBinary();
    // A null blob is written as no bytes; it reads back as null, not as an empty value.
    if (bytes.empty()) return Variant::Null();
    if (varType == varString)
      return Variant(
          AnsiString::FromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // A bytes field built from a dataset field keeps untyped values: its bytes must survive too.
    if (varType == (varArray | varByte) || varType == varVariant) return VarArrayOfBytes(std::move(bytes));
    // The bytes have been consumed from the stream by now; a binary field whose storage type is
    // neither text, bytes nor variant has no form to keep them in and gets null.
    return Variant::Null();
  }
  Variant value = reader->ReadVariant();
  if (value.IsEmpty()) return Variant::Null();
  if (varType == varFMTBcd) {
    Variant result;
    StorageStrToVarEh(VarToStr(value), varFMTBcd, result);
    return result;
  }
  // Only text is parsed as a time stamp; a value of another type in the stream goes on to the
  // general conversion at the end.
  if ((varType == varSQLTimeStamp || varType == varSQLTimeStampOffset) &&
      VarIsType(value, {varUString, varOleStr, varString}))
    return ParseSQLTimeStampTextEh(VarToStr(value), varType);
  if (varType == varVariant) return value;
  return StoreRecValueEh(value, varType);
}

// ---- TRecValuesEh ----

TRecValuesEh::TRecValuesEh(const TRecDataValues& values) {
  // resize makes all slots null, and Set then replaces them one at a time. Each text rebuilds the
  // block, so many texts cost many allocations; Gather lays out a whole record in one.
  resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) Set(i, values[i]);
}

TRecValuesEh::TRecValuesEh(const TRecValuesEh& other) { *this = other; }

// Copies the block in one piece, then gives the copy its own boxed values. Numbers and texts need
// no further work, because texts are addressed by offset into the tail and not by pointer.
TRecValuesEh& TRecValuesEh::operator=(const TRecValuesEh& other) {
  if (this == &other) return *this;
  clear();
  if (!other.block_) return *this;
  const size_t bytes = BlockBytes(other.size(), other.Head()->tail);
  block_ = std::malloc(bytes);
  if (!block_) throw std::bad_alloc();
  std::memcpy(block_, other.block_, bytes);
  // Boxed values are owned one per block: none is shared while the copies are made.
  for (size_t i = 0; i < size(); ++i)
    if (Tags()[i] == kBoxed) Tags()[i] = kNull;
  // The tag is set only after the new box is in its slot. If an allocation fails halfway, the tags
  // not yet reached are null, so releasing this copy deletes only boxes it made itself.
  for (size_t i = 0; i < size(); ++i)
    if (other.Tags()[i] == kBoxed) {
      Slots()[i] = reinterpret_cast<uint64_t>(new Variant(*reinterpret_cast<Variant*>(other.Slots()[i])));
      Tags()[i] = kBoxed;
    }
  return *this;
}

// Takes over the other block together with its boxed values, without copying, and leaves the
// source with no block, which counts as an empty record.
TRecValuesEh& TRecValuesEh::operator=(TRecValuesEh&& other) noexcept {
  if (this != &other) {
    clear();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

// Only boxed values need releasing one by one; numbers sit in the slots and texts in the tail, so
// freeing the block takes them along.
void TRecValuesEh::clear() {
  if (!block_) return;
  for (size_t i = 0; i < size(); ++i) ReleaseBoxed(i);
  std::free(block_);
  block_ = nullptr;
}

// The slot keeps its old bits after the delete; the null tag is what stops a second release. A
// slot must therefore not be read before its tag.
void TRecValuesEh::ReleaseBoxed(size_t index) {
  if (Tags()[index] != kBoxed) return;
  delete reinterpret_cast<Variant*>(Slots()[index]);
  Tags()[index] = kNull;
}

// Lays the record out in a new block of count slots. Surviving values keep their index, new slots
// are null, and boxed values move by having their pointer copied, so they are not duplicated.
void TRecValuesEh::resize(size_t count) {
  const size_t old = size();
  if (count == old) return;
  if (count == 0) {
    clear();
    return;
  }
  for (size_t i = count; i < old; ++i) ReleaseBoxed(i);
  // Texts beyond the new count are dropped by laying the tail out again.
  std::string tail;
  // For each kept slot, the new offset of its text in the tail and its length in bytes; slots
  // without text stay at {0, 0} and are copied unchanged further down.
  std::vector<std::pair<size_t, size_t>> texts(std::min(old, count), {0, 0});
  for (size_t i = 0; i < texts.size(); ++i)
    if (HasText(Tags()[i])) {
      // Rounds the offset up to an even number so that wide characters are aligned: a tail of 5
      // bytes puts the next text at 6.
      const size_t at = tail.size() + (tail.size() & 1);
      tail.resize(at);
      // A text slot packs two numbers: the offset into the tail in the low 32 bits and the length
      // in bytes in the high 32 bits. Three wide characters at offset 6 are stored as 6 | (6 <<
      // 32).
      const uint64_t slot = Slots()[i];
      tail.append(Tail() + (slot & 0xFFFFFFFF), slot >> 32);
      texts[i] = {at, slot >> 32};
    }
  void* block = std::malloc(BlockBytes(count, tail.size()));
  if (!block) throw std::bad_alloc();
  void* oldBlock = block_;
  // Taken before block_ changes, because Tags and Slots work on the current block. The old block
  // must stay allocated until the copy loop is done.
  const uint8_t* oldTags = old ? Tags() : nullptr;
  const uint64_t* oldSlots = old ? Slots() : nullptr;
  block_ = block;
  Head()->count = static_cast<uint32_t>(count);
  Head()->tail = static_cast<uint32_t>(tail.size());
  std::memset(Tags(), kNull, TagBytes(count));
  std::memset(Slots(), 0, count * sizeof(uint64_t));
  for (size_t i = 0; i < texts.size(); ++i) {
    Tags()[i] = oldTags[i];
    Slots()[i] =
        HasText(oldTags[i]) ? texts[i].first | (static_cast<uint64_t>(texts[i].second) << 32) : oldSlots[i];
  }
  if (!tail.empty()) std::memcpy(Tail(), tail.data(), tail.size());
  // A plain free, without releasing boxed values: the kept ones belong to the new block now, and
  // the dropped ones were released at the start.
  std::free(oldBlock);
}

// Rebuilds the block when a text comes, goes or changes length. With bytes given, slot index gets
// that text; with bytes null, it gets the ready slot value and its former text disappears from the
// tail.
void TRecValuesEh::ReplaceText(size_t index, uint8_t tag, uint64_t slot, const void* bytes, size_t length) {
  const size_t count = size();
  size_t tailBytes = 0;
  // One spare byte per text covers the possible padding. Texts of 3 and 4 bytes reserve 4 + 5 = 9;
  // the first fills 0 to 2, the second starts at 4, and 8 bytes are used in the end.
  for (size_t i = 0; i < count; ++i)
    if (i != index && HasText(Tags()[i])) tailBytes += (Slots()[i] >> 32) + 1;
  if (bytes) tailBytes += length + 1;
  // Offsets and lengths have 32 bits each in a slot, so a longer tail could not be addressed.
  if (tailBytes > 0xFFFFFFFFu) throw EOutOfMemory(u"Out of memory");
  void* block = std::malloc(BlockBytes(count, tailBytes));
  if (!block) throw std::bad_alloc();
  // Until the hand-over below, the old and the new block hold the same boxed pointers. Nothing in
  // between may throw, or those values would be released twice.
  TRecValuesEh fresh;
  fresh.block_ = block;
  fresh.Head()->count = static_cast<uint32_t>(count);
  std::memcpy(fresh.Tags(), Tags(), TagBytes(count));
  std::memcpy(fresh.Slots(), Slots(), count * sizeof(uint64_t));
  size_t at = 0;
  auto place = [&](size_t i, const void* from, size_t n) {
    at += at & 1;  // wide texts start on an even byte
    if (n) std::memcpy(fresh.Tail() + at, from, n);
    fresh.Slots()[i] = at | (static_cast<uint64_t>(n) << 32);
    at += n;
  };
  for (size_t i = 0; i < count; ++i)
    if (i != index && HasText(Tags()[i])) place(i, Tail() + (Slots()[i] & 0xFFFFFFFF), Slots()[i] >> 32);
  fresh.Tags()[index] = tag;
  if (bytes)
    place(index, bytes, length);
  else
    fresh.Slots()[index] = slot;
  // Records the bytes really used, not the amount reserved, since copying and resizing work from
  // this number.
  fresh.Head()->tail = static_cast<uint32_t>(at);
  // The old block's boxed values now belong to the new one; the replaced value's is released first.
  ReleaseBoxed(index);
  std::free(block_);
  // Emptying fresh right after the hand-over leaves the block with one owner.
  block_ = fresh.block_;
  fresh.block_ = nullptr;
}

// Stores a value as a tag and 64 bits. Integers, floats, dates, currency and booleans fit into the
// slot, both string types go to the tail, and whatever has no tag of its own is kept as a boxed
// Variant.
void TRecValuesEh::Set(size_t index, const Variant& value) {
  uint8_t tag = kBoxed;
  uint64_t slot = 0;
  auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
  switch (value.Type()) {
    case varNull:
      tag = kNull;
      break;
    case varEmpty:
      tag = kEmpty;
      break;
    case varSmallint:
      tag = kSmallint;
      slot = static_cast<uint64_t>(value.AsInt64());
      break;
    case varInteger:
      tag = kInteger;
      slot = static_cast<uint64_t>(value.AsInt64());
      break;
    case varShortInt:
      tag = kShortInt;
      slot = static_cast<uint64_t>(value.AsInt64());
      break;
    case varInt64:
      tag = kInt64;
      slot = static_cast<uint64_t>(value.AsInt64());
      break;
    case varByte:
      tag = kByte;
      slot = value.AsUInt64();
      break;
    case varWord:
      tag = kWord;
      slot = value.AsUInt64();
      break;
    case varLongWord:
      tag = kLongWord;
      slot = value.AsUInt64();
      break;
    case varUInt64:
      tag = kUInt64;
      slot = value.AsUInt64();
      break;
    // A single is widened to double, which is exact, so narrowing it again on reading returns the
    // same number. The separate tag keeps the type.
    case varSingle:
      tag = kSingle;
      slot = bits(value.AsDouble());
      break;
    case varDouble:
      tag = kDouble;
      slot = bits(value.AsDouble());
      break;
    case varDate:
      tag = kDate;
      slot = bits(value.AsDateTime());
      break;
    // The raw scaled integer is kept, not a floating-point amount, so no digit is lost between Set
    // and reading.
    case varCurrency:
      tag = kCurrency;
      slot = static_cast<uint64_t>(value.AsCurrency().Value);
      break;
    case varBoolean:
      tag = kBoolean;
      slot = value.AsBoolean() ? 1 : 0;
      break;
    case varUString: {
      const String text = value.AsString();
      ReplaceText(index, kUString, 0, text.data(), text.size() * sizeof(Char));
      return;
    }
    case varString: {
      const AnsiString text = value.AsAnsiString();
      ReplaceText(index, kAnsi, 0, text.data(), text.size());
      return;
    }
    default:
      break;
  }
  // The box stays in the unique_ptr while ReplaceText may still fail for lack of memory, so a
  // failure frees it and leaves the old value in place.
  std::unique_ptr<Variant> boxed;
  if (tag == kBoxed) {
    boxed = std::make_unique<Variant>(value);
    slot = reinterpret_cast<uint64_t>(boxed.get());
  }
  // A slot that held text goes through ReplaceText to take its bytes out of the tail; writing the
  // slot alone would leave them there as dead weight.
  if (HasText(Tags()[index])) {
    ReplaceText(index, tag, slot, nullptr, 0);
    static_cast<void>(boxed.release());
    return;
  }
  static_cast<void>(boxed.release());
  // The old box is deleted only now, when the new value is complete and nothing further can fail.
  ReleaseBoxed(index);
  Tags()[index] = tag;
  Slots()[index] = slot;
}

// Rebuilds the Variant with the type it was stored with. Narrowing the 64 bits restores the sign
// as well: a Smallint of -1 fills the slot with ones and comes back as -1. The index is not
// checked here; callers do that.
Variant TRecValuesEh::operator[](size_t index) const {
  const uint64_t slot = Slots()[index];
  switch (Tags()[index]) {
    case kNull:
      return Variant::Null();
    case kEmpty:
      return Variant();
    case kSmallint:
      return Variant(static_cast<int16_t>(slot));
    case kInteger:
      return Variant(static_cast<int32_t>(slot));
    case kShortInt:
      return Variant(static_cast<int8_t>(slot));
    case kInt64:
      return Variant(static_cast<Int64>(slot));
    case kByte:
      return Variant(static_cast<uint8_t>(slot));
    case kWord:
      return Variant(static_cast<uint16_t>(slot));
    case kLongWord:
      return Variant(static_cast<uint32_t>(slot));
    case kUInt64:
      return Variant(static_cast<UInt64>(slot));
    case kSingle:
      return Variant(static_cast<float>(std::bit_cast<double>(slot)));
    case kDouble:
      return Variant(std::bit_cast<double>(slot));
    case kDate:
      return Variant::FromDate(std::bit_cast<double>(slot));
    case kCurrency:
      return Variant(Currency::FromRaw(static_cast<Int64>(slot)));
    case kBoolean:
      return Variant(slot != 0);
    case kUString:
      return Variant(String(TextAt(index)));
    case kAnsi:
      return Variant(AnsiString::FromBytes(AnsiAt(index)));
    default:
      return *reinterpret_cast<const Variant*>(slot);
  }
}

// Tells the type without building the value, so a text is not copied. The table is indexed by tag
// and must follow the tags' numbering; a boxed value is asked for its own type instead.
TVarType TRecValuesEh::TypeAt(size_t index) const {
  static constexpr TVarType kTypes[] = {
      varNull, varEmpty, varSmallint, varInteger, varShortInt, varInt64,   varSingle,  varDouble, varDate,
      varByte, varWord,  varLongWord, varUInt64,  varCurrency, varBoolean, varUString, varString};
  const uint8_t tag = Tags()[index];
  return tag == kBoxed ? reinterpret_cast<const Variant*>(Slots()[index])->Type() : kTypes[tag];
}

// Builds a record from chosen positions of another with a single allocation. Positions may come in
// any order and may repeat, since texts and boxes are copied for each one; they must lie inside
// the source, which is not checked.
TRecValuesEh TRecValuesEh::Gather(const TRecValuesEh& from, const std::vector<Integer>& positions) {
  TRecValuesEh out;
  const size_t count = positions.size();
  if (count == 0) return out;
  size_t tailBytes = 0;
  for (const Integer p : positions)
    if (HasText(from.Tags()[static_cast<size_t>(p)]))
      tailBytes += (from.Slots()[static_cast<size_t>(p)] >> 32) + 1;
  if (tailBytes > 0xFFFFFFFFu) throw EOutOfMemory(u"Out of memory");
  out.block_ = std::malloc(BlockBytes(count, tailBytes));
  if (!out.block_) throw std::bad_alloc();
  out.Head()->count = static_cast<uint32_t>(count);
  out.Head()->tail = 0;
  // Null tags make the unfinished block releasable at any moment: slots are filled before their
  // tags, so if copying a boxed value fails, only finished ones are deleted.
  std::memset(out.Tags(), kNull, TagBytes(count));
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto p = static_cast<size_t>(positions[i]);
    const uint8_t tag = from.Tags()[p];
    uint64_t slot = from.Slots()[p];
    if (HasText(tag)) {
      at += at & 1;  // wide texts start on an even byte
      const size_t n = slot >> 32;
      if (n) std::memcpy(out.Tail() + at, from.Tail() + (slot & 0xFFFFFFFF), n);
      slot = at | (static_cast<uint64_t>(n) << 32);
      at += n;
    } else if (tag == kBoxed) {
      slot = reinterpret_cast<uint64_t>(new Variant(*reinterpret_cast<const Variant*>(slot)));
    }
    out.Slots()[i] = slot;
    out.Tags()[i] = tag;
  }
  out.Head()->tail = static_cast<uint32_t>(at);
  return out;
}

TRecDataValues TRecValuesEh::ToVector() const {
  TRecDataValues values;
  values.reserve(size());
  for (size_t i = 0; i < size(); ++i) values.push_back((*this)[i]);
  return values;
}

// ---- TMemoryRecordEh ----

TMemoryRecordEh::TMemoryRecordEh() = default;

TMemoryRecordEh::~TMemoryRecordEh() {
  // A detached record has nothing to check. The list sets index_ to -1 before it deletes a record
  // of its own, so its deletes do not end up in the check.
  if (!GetAttached() || !recordsList_) return;
  // A record freed while a list still holds it leaves that list a dangling pointer: with the check
  // switched on, that stops the program with the check's message, as a failed assertion does.
  try {
    recordsList_->CheckRecordDestroy(this);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::abort();
  }
}

// With a structure its field count is the limit, even when the record holds fewer values. That gap
// is handled by the callers: GetDataValue answers null for it and SetDataValue grows the record.
void TMemoryRecordEh::CheckFieldIndex(Integer fieldIndex) const {
  Integer count = dataStruct_ ? dataStruct_->GetCount() : static_cast<Integer>(data_.size());
  if (fieldIndex < 0 || fieldIndex >= count)
    throw EListError(Format(u"List index out of bounds (%d)", {fieldIndex}));
}

// Chooses which stored set of values answers for a version. Take 1 posted as 2 with cached updates
// and now being edited to 3: old is 1, current 2, edit 3, oldest 1. Without a logged change,
// asking for the old values raises.
const TRecValuesEh& TMemoryRecordEh::ValuesFor(TDataValueVersionEh version) const {
  switch (version) {
    case dvvOldValueEh:
      if (oldData_.empty()) throw Exception(kOldValuesMissing);
      return oldData_;
    case dvvCurValueEh:
      // During an edit data_ already holds the new values, so the current ones are in the copy
      // made by Edit.
      return editState_ == resEditEh && !tmpOldRecValue_.empty() ? tmpOldRecValue_ : data_;
    case dvvEditValueEh:
      if (tmpOldRecValue_.empty()) throw Exception(kEditValuesMissing);
      return data_;
    case dvvValueEh:
      return data_;
    // Goes back as far as it can: the values before the first logged change, else those before the
    // running edit, else the present ones.
    case dvvOldestValue:
      if (!oldData_.empty()) return oldData_;
      return tmpOldRecValue_.empty() ? data_ : tmpOldRecValue_;
    case dvvRefreshValue:
      return oldData_.empty() ? data_ : oldData_;
  }
  return data_;
}

TRecValuesEh& TMemoryRecordEh::ValuesFor(TDataValueVersionEh version) {
  return const_cast<TRecValuesEh&>(static_cast<const TMemoryRecordEh*>(this)->ValuesFor(version));
}

Variant TMemoryRecordEh::GetDataValue(Integer fieldIndex, TDataValueVersionEh version) const {
  CheckFieldIndex(fieldIndex);
  const TRecValuesEh& values = ValuesFor(version);
  if (static_cast<size_t>(fieldIndex) >= values.size()) return Variant::Null();
  return values[fieldIndex];
}

// Writes straight into the chosen version. No notification is sent and no index is asked, unlike
// TRecordsListEh::SetValue, so it suits records being built or edited.
void TMemoryRecordEh::SetDataValue(Integer fieldIndex, TDataValueVersionEh version, const Variant& value) {
  CheckFieldIndex(fieldIndex);
  TRecValuesEh& values = ValuesFor(version);
  TVarType varType = dataStruct_ ? dataStruct_->GetDataField(fieldIndex)->VarDataType() : varVariant;
  // The conversion comes before the record is touched; a value that cannot be converted leaves it
  // as it was.
  Variant stored = StoreRecValueEh(value, varType);
  if (static_cast<size_t>(fieldIndex) >= values.size()) values.resize(static_cast<size_t>(fieldIndex) + 1);
  values.Set(static_cast<size_t>(fieldIndex), stored);
}

// Takes over a complete set of values without converting them, so they must already have their
// fields' storage types. An attached record is refused because its list and indexes would not hear
// of the change.
void TMemoryRecordEh::AssignNewData(TRecValuesEh values) {
  if (GetAttached() || (dataStruct_ && values.size() != static_cast<size_t>(dataStruct_->GetCount())))
    throw Exception(u"TMemoryRecordEh.AssignNewData: not a new record of this structure");
  data_ = std::move(values);
}

Variant TMemoryRecordEh::GetDataValues(const String& fieldNames, TDataValueVersionEh version) const {
  if (version == dvvOldValueEh && oldData_.empty()) throw Exception(kOldValuesMissing);
  // A semicolon means several fields: the result is then an array with one element per field, in
  // the order in which GetFieldList returns them. A single name gives the bare value.
  if (fieldNames.find(u';') != String::npos) {
    TList fields;
    dataStruct_->GetFieldList(&fields, fieldNames);
    std::vector<Variant> values;
    for (int i = 0; i < fields.GetCount(); ++i)
      values.push_back(GetDataValue(static_cast<TMTDataFieldEh*>(fields.Get(i))->GetIndex(), version));
    return VarArrayOf(values);
  }
  Integer index = dataStruct_ ? dataStruct_->FieldIndex(fieldNames) : -1;
  if (index < 0) throw EDatabaseError(Format(SFieldNotFound, {fieldNames}));
  return GetDataValue(index, version);
}

void TMemoryRecordEh::SetDataValues(const String& fieldNames, TDataValueVersionEh version,
                                    const Variant& value) {
  if (fieldNames.find(u';') != String::npos) {
    TList fields;
    dataStruct_->GetFieldList(&fields, fieldNames);
    for (int i = 0; i < fields.GetCount(); ++i)
      SetDataValue(static_cast<TMTDataFieldEh*>(fields.Get(i))->GetIndex(), version, value.GetElement(i));
    return;
  }
  // An unknown name turns into index -1, which CheckFieldIndex refuses with EListError; reading an
  // unknown name raises EDatabaseError instead.
  SetDataValue(dataStruct_ ? dataStruct_->FieldIndex(fieldNames) : -1, version, value);
}

Variant TMemoryRecordEh::GetDataIndexValues(const TIntArray& fieldIndexes,
                                            TDataValueVersionEh version) const {
  // No fields give an empty string, not null, and one field gives its bare value, not an array of
  // one. Code that compares keys has to expect all three shapes.
  if (fieldIndexes.empty()) return Variant(String());
  if (fieldIndexes.size() == 1) return GetDataValue(fieldIndexes[0], version);
  std::vector<Variant> values;
  values.reserve(fieldIndexes.size());
  for (Integer index : fieldIndexes) values.push_back(GetDataValue(index, version));
  return VarArrayOf(values);
}

void TMemoryRecordEh::SetDataIndexValues(const TIntArray& fieldIndexes, TDataValueVersionEh version,
                                         const Variant& value) {
  if (fieldIndexes.size() < 2) {
    // An empty index list is passed on as -1 so that it fails the range check instead of being
    // ignored.
    SetDataValue(fieldIndexes.empty() ? -1 : fieldIndexes[0], version, value);
    return;
  }
  for (size_t i = 0; i < fieldIndexes.size(); ++i)
    SetDataValue(fieldIndexes[i], version, value.GetElement(static_cast<int>(i)));
}

// Keeps a copy of the values for Cancel and for the old-value versions. A second call does
// nothing, or it would overwrite that copy with half-edited values.
void TMemoryRecordEh::Edit() {
  if (editState_ != resBrowseEh) return;
  editState_ = resEditEh;
  tmpOldRecValue_ = data_;
}

// Makes no copy of the values, so Cancel after it only leaves the state and cannot undo what was
// written, and Post reports the change without logging it.
void TMemoryRecordEh::EditForRefresh() {
  if (editState_ == resEditEh || editState_ == resInsertEh)
    throw Exception(u"procedure TMemoryRecordEh.EditForRefresh: The MemoryRecord is in resEditEh state.");
  editState_ = resEditForRefresh;
}

// Ends the state the record is in. A new record is handed to its list, a refresh is just
// announced, and an edit is announced, logged or applied, and announced again as done.
void TMemoryRecordEh::Post() {
  switch (editState_) {
    case resInsertEh:
      recordsList_->AddRecord(this);
      return;
    case resBrowseEh:
      throw EDatabaseError(SNotEditing);
    case resEditForRefresh:
      editState_ = resBrowseEh;
      if (recordsList_ && GetAttached()) recordsList_->Notify(this, index_, rlnRecChangedEh);
      return;
    case resEditEh:
      break;
  }
  TRecordsListEh* list = recordsList_;
  // A record outside the list has nobody to tell and no log; dropping the pre-edit copy makes its
  // new values final.
  if (!list || !GetAttached()) {
    tmpOldRecValue_.clear();
    editState_ = resBrowseEh;
    return;
  }
  // Comes before any bookkeeping so that a listener or unique index can refuse by raising. The
  // record then stays in the edit state with both sets of values, and the caller can correct or
  // cancel it.
  list->Notify(this, index_, rlnRecChangingEh);
  if (list->GetCachedUpdates()) {
    // A record already logged as inserted keeps that status, since to the log it is still one new
    // row.
    if (updateStatus_ == usUnmodified) updateStatus_ = usModified;
    list->AppendToDelta(this);
    // Only the first change saves the old values. After 1 to 2 and 2 to 3 the old value is still
    // 1, which is what reverting must give back.
    if (updateStatus_ == usModified && oldData_.empty()) oldData_ = tmpOldRecValue_;
  } else if (list->GetMemTableData() && list->GetMemTableData()->HasApplyUpdatesHandler()) {
    // Without cached updates the change is applied at once. If a handler raises, the lines below
    // are not reached and the record stays in the edit state.
    list->ApplyRecordUpdate(this, ukModify);
  }
  tmpOldRecValue_.clear();
  editState_ = resBrowseEh;
  list->Notify(this, index_, rlnRecChangedEh);
}

void TMemoryRecordEh::Cancel() {
  switch (editState_) {
    case resInsertEh:
      // A new record that was not added deletes itself here, so the caller must not use its
      // pointer after Cancel.
      if (!GetAttached()) delete this;
      return;
    case resBrowseEh:
      throw EDatabaseError(SNotEditing);
    case resEditEh:
      data_ = std::move(tmpOldRecValue_);
      tmpOldRecValue_.clear();
      editState_ = resBrowseEh;
      return;
    case resEditForRefresh:
      editState_ = resBrowseEh;
      return;
  }
}

// Makes the present values the accepted ones by dropping the old values, the status, the error and
// the place in the log.
void TMemoryRecordEh::InternalMergeChanges() {
  oldData_.clear();
  updateStatus_ = usUnmodified;
  // Must run before updateIndex_ is reset, because the slot is found through it.
  if (recordsList_) recordsList_->EmptyDeltaSlot(this);
  updateIndex_ = -1;
  updateError_.reset();
}

void TMemoryRecordEh::MergeChanges() {
  if (updateStatus_ == usUnmodified) return;
  // The record is moved to the deleted list, not freed, because the next line still works on it.
  // FreeDeletedList releases it later.
  if (updateStatus_ == usDeleted && recordsList_ && GetAttached()) recordsList_->PersistRemoveRecord(index_);
  InternalMergeChanges();
}

void TMemoryRecordEh::RevertRecord() {
  if (updateStatus_ == usModified || updateStatus_ == usDeleted) {
    // A deleted record that had been changed comes back with the values from before the change. The
    // indexes see the values coming back before they are kept, so a unique index can refuse them.
    TRecValuesEh values = oldData_.empty() ? data_ : oldData_;
    auto revert = [&] {
      data_ = values;
      updateStatus_ = usUnmodified;
    };
    // Changing the values may be refused. ChangeValuesChecked then puts the values back and the
    // scope exit the status, while oldData_ is still there because it is cleared only after
    // success.
    TUpdateStatus status = updateStatus_;
    if (GetAttached() && recordsList_) {
      auto keepStatus = MakeScopeExit([this, status] { updateStatus_ = status; });
      recordsList_->ChangeValuesChecked(this, revert);
      keepStatus.Release();
    } else {
      revert();
    }
    oldData_.clear();
  }
  updateError_.reset();
}

// Fresh values from outside must not overwrite a pending change: for a modified record they
// replace the old values and the user's values stay. No notification is sent.
void TMemoryRecordEh::RefreshRecord(TMemoryRecordEh* rec) {
  if (updateStatus_ == usModified)
    oldData_ = rec->data_;
  else
    data_ = rec->data_;
}

// ---- TRecordsListEh ----

TRecordsListEh::TRecordsListEh(TComponent* owner) : TComponent(owner) {
  // The static_cast below depends on this check. No owner is allowed too, and leaves the list
  // without a structure.
  if (owner && !dynamic_cast<TMemTableDataEh*>(owner)) throw Exception(owner->ClassName());
  memTableData_ = static_cast<TMemTableDataEh*>(owner);
  indexes_ = std::make_unique<TMTIndexesEh>(this);
}

TRecordsListEh::~TRecordsListEh() {
  // Indexes go before the records they were built on. A record taken out by a merge is in the
  // deleted list and no longer in this one, so none is freed twice.
  indexes_.reset();
  for (Integer i = 0; i < recList_.GetCount(); ++i) {
    auto* rec = static_cast<TMemoryRecordEh*>(recList_.Get(i));
    if (!rec) continue;
    rec->index_ = -1;
    delete rec;
  }
  recList_.Clear();
  FreeDeletedList();
}

TMTDataStructEh* TRecordsListEh::GetDataStruct() const {
  return memTableData_ ? memTableData_->GetDataStruct() : nullptr;
}

Integer TRecordsListEh::GetRecValCount() const {
  TMTDataStructEh* ds = GetDataStruct();
  return ds ? ds->GetCount() : 0;
}

TMemoryRecordEh* TRecordsListEh::GetRec(Integer index) const {
  return static_cast<TMemoryRecordEh*>(recList_.Get(index));
}

void TRecordsListEh::SetRec(Integer index, TMemoryRecordEh* rec) { recList_.Put(index, rec); }

Variant TRecordsListEh::GetValue(Integer recIndex, Integer valIndex) const {
  return GetRec(recIndex)->GetDataValue(valIndex, dvvValueEh);
}

// Changes one value of a record in place, with the notifications and index check that SetDataValue
// leaves out. The value is kept in the type it arrives in.
void TRecordsListEh::SetValue(Integer recIndex, Integer valIndex, const Variant& value) {
  TMemoryRecordEh* rec = GetRec(recIndex);
  rec->CheckFieldIndex(valIndex);
  ChangeValuesChecked(rec, [&] {
    if (static_cast<size_t>(valIndex) >= rec->data_.size())
      rec->data_.resize(static_cast<size_t>(valIndex) + 1);
    rec->data_.Set(static_cast<size_t>(valIndex), value);
  });
}

// Runs a change so that it can still be refused. Outside an edit the old values are set aside, the
// change is made, and listeners are asked; if one raises, the old values return and no changed
// notice goes out.
void TRecordsListEh::ChangeValuesChecked(TMemoryRecordEh* rec, const std::function<void()>& change) {
  Integer index = rec->index_;
  // A record already being edited has its pre-edit copy in use for Cancel, so it is not
  // overwritten here, and a refusal is left to the running edit.
  if (rec->editState_ != resBrowseEh) {
    Notify(rec, index, rlnRecChangingEh);
    change();
    Notify(rec, index, rlnRecChangedEh);
    return;
  }
  // The change is made under a short edit so that the changing notification sees the new values next to
  // the current ones: a unique index can refuse it, and the values then go back.
  rec->tmpOldRecValue_ = rec->data_;
  rec->editState_ = resEditEh;
  {
    auto endEdit = MakeScopeExit([rec] {
      rec->tmpOldRecValue_.clear();
      rec->editState_ = resBrowseEh;
    });
    // Declared after endEdit and so run before it: on failure the values are moved back out of
    // tmpOldRecValue_ before that copy is cleared.
    auto restore = MakeScopeExit([rec] { rec->data_ = std::move(rec->tmpOldRecValue_); });
    change();
    Notify(rec, index, rlnRecChangingEh);
    restore.Release();
  }
  // Sent after the block, when the record is browsing again and the temporary copy is gone, so
  // listeners see an ordinary record.
  Notify(rec, index, rlnRecChangedEh);
}

// The record knows its list and structure but is not in the list yet; the caller owns it until
// AddRecord, InsertRecord or FetchRecord takes it. Its values start as null, one per field.
TMemoryRecordEh* TRecordsListEh::NewRecord() {
  auto* rec = new TMemoryRecordEh();
  rec->hashCode_ = newHashCode_++;
  rec->data_.resize(static_cast<size_t>(GetRecValCount()));
  rec->recordsList_ = this;
  rec->dataStruct_ = GetDataStruct();
  return rec;
}

Integer TRecordsListEh::AddRecord(TMemoryRecordEh* rec) {
  return InternalAddRecord(rec, GetCount(), true, false);
}

void TRecordsListEh::InsertRecord(Integer index, TMemoryRecordEh* rec) {
  if (index < 0 || index > GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  InternalAddRecord(rec, index, index == GetCount(), false);
}

// Adds a record that already exists at the source: it takes no auto-increment number, is not
// applied and is not logged, so it ends up unmodified. The cached-updates setting returns even if
// adding fails.
Integer TRecordsListEh::FetchRecord(TMemoryRecordEh* rec) {
  bool saved = cachedUpdates_;
  cachedUpdates_ = false;
  auto restore = MakeScopeExit([this, saved] { cachedUpdates_ = saved; });
  return InternalAddRecord(rec, GetCount(), true, true);
}

// The common path of adding. Everything that may refuse the record comes before it enters the
// list, so after such a failure it is still unattached and still the caller's.
Integer TRecordsListEh::InternalAddRecord(TMemoryRecordEh* rec, Integer index, bool append, bool fetching) {
  if (rec->recordsList_ != this) throw Exception(u"Record.RecordsList is not the same.");
  if (rec->GetAttached()) throw Exception(u"The record is already attached to RecordsList.");
  Notify(rec, index, rlnRecAddingEh);
  if (!fetching) {
    SetAutoIncValue(rec);
    // Applied before the record is in the list, so a handler that raises keeps it out.
    if (!cachedUpdates_ && memTableData_ && memTableData_->HasApplyUpdatesHandler())
      ApplyRecordUpdate(rec, ukInsert);
  }
  // Appending moves no other record and only needs its own index; inserting shifts the rest, which
  // must be renumbered.
  if (append) {
    index = recList_.Add(rec);
    rec->index_ = index;
  } else {
    recList_.Insert(index, rec);
    RenumberFrom(index);
  }
  rec->recordsList_ = this;
  if (cachedUpdates_) {
    rec->updateStatus_ = usInserted;
    AppendToDelta(rec);
  } else {
    rec->updateStatus_ = usUnmodified;
  }
  // Set before the added notice, so listeners do not find the record still being inserted.
  rec->editState_ = resBrowseEh;
  Notify(rec, index, rlnRecAddedEh);
  return index;
}

void TRecordsListEh::SetAutoIncValue(TMemoryRecordEh* rec) {
  if (memTableData_) memTableData_->SetAutoIncValue(rec);
}

// Each record caches its position in index_, so a change in the list's order must be followed by
// this call from the first position affected. Null slots, left by a merge in progress, are passed
// over.
void TRecordsListEh::RenumberFrom(Integer index) {
  // Marked records may have shifted down. With the mark at 5, deleting record 3 moves that record
  // to 4; lowering the start to 3 keeps it within MergeAppended's reach.
  appendedFrom_ = std::min(appendedFrom_, index);
  for (Integer i = std::max<Integer>(index, 0); i < recList_.GetCount(); ++i)
    if (auto* rec = GetRec(i)) rec->index_ = i;
}

// The slot is set to null and not removed, because the other records find their slots by number.
// CleanupChangedRecs closes the gaps and renumbers.
void TRecordsListEh::EmptyDeltaSlot(TMemoryRecordEh* rec) {
  Integer slot = rec->updateIndex_;
  if (slot >= 0 && slot < deltaList_.GetCount() && deltaList_.Get(slot) == rec) deltaList_.Put(slot, nullptr);
  rec->updateIndex_ = -1;
}

void TRecordsListEh::SetCachedUpdates(bool value) {
  // A change logged from now on must not carry an appended record as new again.
  if (value) MergeAppended();
  cachedUpdates_ = value;
}

// Shows a record as inserted although it is not in the log: the status is set and updateIndex_
// stays negative, which is how MergeAppended recognises it. Logged or changed records are left
// alone.
void TRecordsListEh::MarkAppended(TMemoryRecordEh* rec) {
  if (cachedUpdates_ || rec->updateIndex_ >= 0 || rec->updateStatus_ != usUnmodified) return;
  rec->updateStatus_ = usInserted;
  // The first mark sets the start and later ones can only lower it: marks at 7 and then 4 leave 4.
  // That lets MergeAppended skip the records before it.
  appendedFrom_ = appendedUnmerged_++ == 0 ? rec->index_ : std::min(appendedFrom_, rec->index_);
}

void TRecordsListEh::MergeAppended() {
  if (appendedUnmerged_ == 0) return;
  appendedUnmerged_ = 0;
  // Inserted records with a slot in the log are genuine pending inserts and keep their status.
  for (Integer i = std::max<Integer>(appendedFrom_, 0); i < recList_.GetCount(); ++i)
    if (TMemoryRecordEh* rec = GetRec(i); rec && rec->updateStatus_ == usInserted && rec->updateIndex_ < 0)
      rec->updateStatus_ = usUnmodified;
}

void TRecordsListEh::AppendToDelta(TMemoryRecordEh* rec) {
  // One record has at most one slot, so repeated changes are logged once, at the place of the
  // first.
  if (rec->updateIndex_ >= 0) return;
  rec->updateIndex_ = deltaList_.Add(rec);
}

void TRecordsListEh::FreeDeletedList() {
  for (Integer i = 0; i < deletedList_.GetCount(); ++i) {
    auto* rec = static_cast<TMemoryRecordEh*>(deletedList_.Get(i));
    if (!rec) continue;
    rec->index_ = -1;
    delete rec;
  }
  deletedList_.Clear();
}

// Without cached updates the record is removed and freed at once. With them it is only marked and
// stays in the list at its position until the log is merged or cancelled.
void TRecordsListEh::DeleteRecord(Integer index) {
  TMemoryRecordEh* rec = GetRec(index);
  if (!cachedUpdates_) {
    PersistDeleteRecord(index);
    return;
  }
  switch (rec->updateStatus_) {
    case usDeleted:
      throw Exception(u"Can't MarkDel the Deleted record");
    // Inserted and deleted before being applied: the two cancel out, so the record leaves the log
    // and the list without a trace.
    case usInserted:
      EmptyDeltaSlot(rec);
      PersistDeleteRecord(index);
      return;
    default:
      break;
  }
  // A modified record keeps its old values and its place in the log: cancelling the delete gives back
  // the values from before the first change, and the log reports those as the deleted row.
  rec->updateStatus_ = usDeleted;
  AppendToDelta(rec);
  Notify(rec, index, rlnRecMarkedForDelEh);
}

// The order matters to listeners: the first notice comes while the record is in its place, the
// second after it has left, with its former index. The record is freed right after that, so no
// listener may keep the pointer.
void TRecordsListEh::PersistDeleteRecord(Integer index) {
  TMemoryRecordEh* rec = GetRec(index);
  Notify(rec, index, rlnRecDeletingEh);
  // Applied while the record is still in the list, so a handler that raises leaves it there.
  if (!cachedUpdates_ && memTableData_ && memTableData_->HasApplyUpdatesHandler())
    ApplyRecordUpdate(rec, ukDelete);
  recList_.Delete(index);
  RenumberFrom(index);
  rec->index_ = -1;
  Notify(rec, index, rlnRecDeletedEh);
  delete rec;
}

void TRecordsListEh::DeleteRecords(const TRecordsRangesEh& ranges) {
  if (cachedUpdates_) throw Exception(u"Delete a range of record in CachedUpdates mode is not supported");
  PersistDeleteRecords(ranges);
}

void TRecordsListEh::PersistDeleteRecords(const TRecordsRangesEh& ranges) {
  // All ranges are checked before the first record is freed, so a bad range changes nothing.
  for (const auto& [first, last] : ranges) {
    if (first < 0 || first >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {first}));
    if (last < first || last >= GetCount())
      throw EListError(Format(u"List index out of bounds (%d)", {last}));
  }
  bool apply = memTableData_ && memTableData_->HasApplyUpdatesHandler();
  for (const auto& [first, last] : ranges) {
    for (Integer i = first; i <= last; ++i) {
      TMemoryRecordEh* rec = GetRec(i);
      if (!rec) continue;
      if (apply) ApplyRecordUpdate(rec, ukDelete);
      // Slots are emptied instead of removed so that later ranges still mean the original
      // positions. Ranges 1-2 and 4-4 of six records leave 0, 3 and 5, which Pack and RenumberFrom
      // turn into 0, 1 and 2. Overlapping ranges meet null slots and skip them.
      recList_.Put(i, nullptr);
      rec->index_ = -1;
      delete rec;
    }
  }
  recList_.Pack();
  RenumberFrom(0);
  Notify(nullptr, -1, rlnListChangedEh);
}

// Like PersistDeleteRecord, but the record is parked in the deleted list and not applied, for a
// caller that still uses it.
void TRecordsListEh::PersistRemoveRecord(Integer index) {
  TMemoryRecordEh* rec = GetRec(index);
  Notify(rec, index, rlnRecDeletingEh);
  deletedList_.Add(rec);
  recList_.Delete(index);
  RenumberFrom(index);
  rec->index_ = -1;
  Notify(rec, index, rlnRecDeletedEh);
}

// Merges one record while MergeChangeLog walks the log. A deleted record leaves a null slot, so
// the index_ of the others stays right until one Pack at the end; removing each would renumber the
// list every time.
void TRecordsListEh::MergeRecordLeavingSlot(TMemoryRecordEh* rec) {
  if (rec->updateStatus_ == usDeleted && rec->GetAttached()) {
    Integer index = rec->index_;
    Notify(rec, index, rlnRecDeletingEh);
    deletedList_.Add(rec);
    recList_.Put(index, nullptr);
    rec->index_ = -1;
    Notify(rec, index, rlnRecDeletedEh);
  }
  rec->InternalMergeChanges();
}

// Indexes and the log are emptied before the records they point to are freed. The auto-increment
// counter is not touched; ResetRecords takes care of that.
void TRecordsListEh::Clear() {
  appendedUnmerged_ = 0;
  FreeDeletedList();
  orderSource_.clear();
  deltaList_.Clear();
  for (Integer i = 0; i < indexes_->GetCount(); ++i) indexes_->GetItem(i)->ClearIndex();
  for (Integer i = 0; i < recList_.GetCount(); ++i) {
    auto* rec = GetRec(i);
    if (!rec) continue;
    rec->index_ = -1;
    delete rec;
  }
  recList_.Clear();
  Notify(nullptr, -1, rlnListChangedEh);
}

void TRecordsListEh::RevertRecord(Integer index) {
  // An appended record outside the log was applied already: there is nothing to undo.
  MergeAppended();
  TMemoryRecordEh* rec = GetRec(index);
  // Undoing an insert means removing the record. Its log slot is emptied first, so the log does
  // not keep a pointer to freed memory.
  if (rec->updateStatus_ == usInserted) {
    EmptyDeltaSlot(rec);
    PersistDeleteRecord(index);
    return;
  }
  rec->RevertRecord();
}

void TRecordsListEh::RefreshRecord(Integer index, TMemoryRecordEh* fromRec) {
  GetRec(index)->RefreshRecord(fromRec);
}

// Undoes the whole log without asking indexes record by record; the single list notice at the end
// tells them and the listeners to start over.
void TRecordsListEh::CancelUpdates() {
  MergeAppended();
  // Runs backwards because removing an inserted record shifts only those behind it, which have
  // been handled already.
  for (Integer i = recList_.GetCount() - 1; i >= 0; --i) {
    TMemoryRecordEh* rec = GetRec(i);
    switch (rec->updateStatus_) {
      case usModified:
        // A status set from outside without old values has nothing to go back to.
        if (rec->oldData_.empty()) break;
        rec->data_ = std::move(rec->oldData_);
        rec->oldData_.clear();
        rec->updateStatus_ = usUnmodified;
        rec->updateIndex_ = -1;
        break;
      case usInserted:
        EmptyDeltaSlot(rec);
        recList_.Delete(i);
        RenumberFrom(i);
        rec->index_ = -1;
        delete rec;
        break;
      case usDeleted:
        // A record deleted without an earlier change has no old values, and its present ones are
        // then right.
        if (!rec->oldData_.empty()) rec->data_ = std::move(rec->oldData_);
        rec->oldData_.clear();
        rec->updateStatus_ = usUnmodified;
        rec->updateIndex_ = -1;
        break;
      case usUnmodified:
        break;
    }
  }
  deltaList_.Clear();
  Notify(nullptr, -1, rlnListChangedEh);
}

// Accepts all pending changes. A single one goes through with its own notices; several are merged
// inside one update, so listeners get one list change instead of a notice per record.
void TRecordsListEh::MergeChangeLog() {
  MergeAppended();
  Integer count = deltaList_.GetCount();
  if (count == 0) return;
  if (count == 1) {
    if (auto* rec = static_cast<TMemoryRecordEh*>(deltaList_.Get(0))) rec->MergeChanges();
    FreeDeletedList();
    deltaList_.Clear();
    return;
  }
  BeginUpdate();
  TryFinally(
      [this, count] {
        Integer before = recList_.GetCount();
        for (Integer i = 0; i < count; ++i)
          if (auto* rec = static_cast<TMemoryRecordEh*>(deltaList_.Get(i))) MergeRecordLeavingSlot(rec);
        FreeDeletedList();
        recList_.Pack();
        // The merge itself only takes records away, so an equal count means that no position
        // moved.
        if (recList_.GetCount() != before) RenumberFrom(0);
        deltaList_.Clear();
      },
      [this] { EndUpdate(); });
}

// Closes the gaps left by EmptyDeltaSlot. Since updateIndex_ is a position in this list, it must
// be rewritten for each record left.
void TRecordsListEh::CleanupChangedRecs() {
  FreeDeletedList();
  deltaList_.Pack();
  for (Integer i = 0; i < deltaList_.GetCount(); ++i)
    static_cast<TMemoryRecordEh*>(deltaList_.Get(i))->updateIndex_ = i;
}

// Presents one change to the apply handlers as a small table of its own. The shadow uses the real
// table's structure and holds one record whose log shows an update, insert or delete; the real
// record is not in it.
void TRecordsListEh::ApplyRecordUpdate(TMemoryRecordEh* rec, TUpdateKind kind) {
  auto shadow = std::make_unique<TMemTableDataShadowEh>(memTableData_);
  TRecordsListEh* list = shadow->GetRecordsList();
  // Makes the edit, insert or delete below enter the shadow's log. FetchRecord suspends it for its
  // own call, so the starting values count as unmodified.
  list->SetCachedUpdates(true);
  TMemoryRecordEh* shadowRec = list->NewRecord();
  switch (kind) {
    case ukModify:
      // The oldest values go in as the stored row and the new ones are then posted over them, so
      // the handler finds both versions.
      shadowRec->data_ = rec->ValuesFor(dvvOldestValue);
      list->FetchRecord(shadowRec);
      shadowRec->Edit();
      shadowRec->data_ = rec->data_;
      shadowRec->Post();
      break;
    case ukInsert:
      shadowRec->data_ = rec->data_;
      shadowRec->Post();
      break;
    case ukDelete:
      shadowRec->data_ = rec->ValuesFor(dvvOldestValue);
      list->FetchRecord(shadowRec);
      list->DeleteRecord(0);
      break;
  }
  memTableData_->NotifyApplyUpdates(shadow.get());
  // Values the handlers changed in the shadow are brought back to the real record. After a delete
  // there is nothing to bring back, and if the handlers emptied the shadow the record keeps its
  // own.
  if (kind != ukDelete && list->GetCount() > 0) rec->data_ = list->GetRec(0)->data_;
}

// While the sort runs, records change places but keep their old index_, so a comparison must not
// rely on it. Positions are corrected once at the end, followed by one list notice.
void TRecordsListEh::SortData(const TCompareRecords& compare, TObject* paramSort) {
  if (GetCount() > 1) QuickSort(0, GetCount() - 1, compare, paramSort);
  RenumberFrom(0);
  Notify(nullptr, -1, rlnListChangedEh);
}

void TRecordsListEh::SetOrder(const std::vector<TMemoryRecordEh*>& records) {
  const Integer count = GetCount();
  if (static_cast<Integer>(records.size()) != count)
    throw EListError(Format(u"The new order holds %d records, the list %d",
                            {static_cast<Integer>(records.size()), count}));
  // Equal length, each record at its own place in this list and none seen twice together prove a
  // permutation. All is checked before anything moves, because a missing record would be lost and
  // a double one freed twice.
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (TMemoryRecordEh* rec : records) {
    if (!rec || rec->recordsList_ != this || rec->index_ < 0 || rec->index_ >= count ||
        GetRec(rec->index_) != rec || seen[static_cast<size_t>(rec->index_)])
      throw EListError(u"The new order is not a permutation of the list's records");
    seen[static_cast<size_t>(rec->index_)] = true;
  }
  orderSource_.resize(records.size());
  for (Integer i = 0; i < count; ++i) {
    // Keeps for each new position the former one: A, B, C reordered to C, A, B gives 2, 0, 1.
    // index_ still holds the old position here because renumbering follows the loop.
    orderSource_[static_cast<size_t>(i)] = records[static_cast<size_t>(i)]->index_;
    recList_.Put(i, records[static_cast<size_t>(i)]);
  }
  RenumberFrom(0);
  Notify(nullptr, -1, rlnListChangedEh);
}

void TRecordsListEh::QuickSort(Integer l, Integer r, const TCompareRecords& compare, TObject* paramSort) {
  QuickSortRange(
      l, r, [&](Integer a, Integer b) { return compare(GetRec(a), GetRec(b), paramSort); },
      [&](Integer a, Integer b) { recList_.Exchange(a, b); });
}

void TRecordsListEh::Move(Integer curIndex, Integer newIndex) {
  if (curIndex == newIndex) return;
  TMemoryRecordEh* rec = GetRec(curIndex);
  recList_.Move(curIndex, newIndex);
  // Only positions between the two indexes change, so renumbering starts at the lower one.
  RenumberFrom(std::min(curIndex, newIndex));
  RecordMoved(rec, curIndex, newIndex);
}

Integer TRecordsListEh::IndexOf(TMemoryRecordEh* item) const { return recList_.IndexOf(item); }

// Indexes hear of an event before the listeners, so an index can refuse a change before anyone
// else has acted on it. During an update nothing is sent, and EndUpdate makes up for it with one
// list change.
void TRecordsListEh::Notify(TMemoryRecordEh* rec, Integer index, TRecordsListNotification action) {
  if (updateCount_ > 0) return;
  indexes_->RecordsListNotify(rec, index, action);
  if (memTableData_) memTableData_->Notify(rec, index, action);
}

void TRecordsListEh::RecordMoved(TMemoryRecordEh* item, Integer oldIndex, Integer newIndex) {
  if (updateCount_ > 0) return;
  indexes_->RecordMoved(item, oldIndex, newIndex);
  if (memTableData_) memTableData_->NotifyRecordMoved(item, oldIndex, newIndex);
}

void TRecordsListEh::EndUpdate() {
  // A surplus call is ignored. With nested updates only the outermost end sends the notice.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Notify(nullptr, -1, rlnListChangedEh);
}

// One switch for the whole program, off at the start. The check searches three lists for every
// attached record that is destroyed, which is costly for large tables.
bool& TRecordsListEh::CheckRecordDestroyEnabled() {
  static bool enabled = false;
  return enabled;
}

void TRecordsListEh::CheckRecordDestroy(TMemoryRecordEh* rec) {
  if (!CheckRecordDestroyEnabled()) return;
  if (deletedList_.IndexOf(rec) >= 0) throw Exception(u"Can not delete Record if it present in DeletedList.");
  if (deltaList_.IndexOf(rec) >= 0)
    throw Exception(u"Can not delete Record if it present in CachedUpdate pending list.");
  if (recList_.IndexOf(rec) >= 0) throw Exception(u"Can not delete Record if it present in active list.");
}

// Compares the two lists as they would be streamed, so value types count, while statuses and old
// values, which WriteData does not write, do not.
bool TRecordsListEh::DataDiffersFromAncestor(TRecordsListEh* ancestor) {
  auto bytes = [](TRecordsListEh* list) {
    TMemoryStream stream;
    {
      // The inner block ends the writer's life before the stream's memory is read.
      TWriter writer(&stream, 1024);
      list->WriteData(&writer);
      writer.FlushBuffer();
    }
    const Byte* p = static_cast<const Byte*>(stream.Memory());
    return std::vector<Byte>(p, p + stream.GetSize());
  };
  return bytes(this) != bytes(ancestor);
}

void TRecordsListEh::DefineProperties(TFiler* filer) {
  bool hasData = GetCount() > 0;
  // With an ancestor the data is written only if it differs, even if this list is empty: an
  // emptied list has to override the inherited records.
  if (TPersistent* ancestor = filer->GetAncestor()) {
    auto* ancestorList = dynamic_cast<TRecordsListEh*>(ancestor);
    hasData =
        !ancestorList || ancestorList->ClassType() != ClassType() || DataDiffersFromAncestor(ancestorList);
  }
  filer->DefineProperty(u"Data", TReaderProc(this, &TRecordsListEh::ReadData),
                        TWriterProc(this, &TRecordsListEh::WriteData), hasData);
}

// Writes a list of records, each a list with one value per field in structure order. There are no
// field names in it, so it can be read only with the same structure. Missing trailing values are
// written as null.
void TRecordsListEh::WriteData(TWriter* writer) {
  TMTDataStructEh* ds = GetDataStruct();
  writer->WriteListBegin();
  for (Integer r = 0; r < GetCount(); ++r) {
    TMemoryRecordEh* rec = GetRec(r);
    writer->WriteListBegin();
    for (Integer f = 0; f < ds->GetCount(); ++f)
      ds->GetDataField(f)->WriteDataToWriter(
          writer, static_cast<size_t>(f) < rec->data_.size() ? rec->data_[f] : Variant::Null());
    writer->WriteListEnd();
  }
  writer->WriteListEnd();
}

void TRecordsListEh::ReadData(TReader* reader) {
  // Reading replaces the records. The fields must be known by now, which is why GetChildren passes
  // the structure before the records list.
  Clear();
  TMTDataStructEh* ds = GetDataStruct();
  reader->ReadListBegin();
  while (!reader->EndOfList()) {
    std::unique_ptr<TMemoryRecordEh> rec(NewRecord());
    reader->ReadListBegin();
    for (Integer f = 0; f < ds->GetCount(); ++f) {
      // WriteDataToWriter writes a null value as an empty variant or an empty byte block, so
      // vaNull where a value belongs means malformed data.
      if (reader->NextValue() == vaNull) throw EReadError(u"Invalid property value");
      rec->data_.Set(static_cast<size_t>(f), ds->GetDataField(f)->ReadDataFromReader(reader));
    }
    reader->ReadListEnd();
    FetchRecord(rec.get());
    // The records list owns the record from here on.
    static_cast<void>(rec.release());
  }
  reader->ReadListEnd();
}

KIV_REGISTER_CLASS(TRecordsListEh);

// ---- TRecordsListNotificatorEh ----

TRecordsListNotificatorEh::TRecordsListNotificatorEh(TComponent* owner) : TComponent(owner) {}

TRecordsListNotificatorEh::~TRecordsListNotificatorEh() { DropDataObject(); }

// Listeners get the changing event with the old object still set and the changed event with the
// new one. In between dataObject_ is null, so if joining fails the notificator is left without an
// object and not with a half-joined one.
void TRecordsListNotificatorEh::SetDataObject(TComponent* value) {
  if (dataObject_ == value) return;
  DataEvent(nullptr, -1, rlnListChangingEh);
  if (dataObject_) {
    LeaveDataObject(dataObject_);
    RemoveFreeNotification(dataObject_);
  }
  dataObject_ = nullptr;
  if (value) {
    JoinDataObject(value);
    FreeNotification(value);
  }
  dataObject_ = value;
  DataEvent(nullptr, -1, rlnListChangedEh);
}

// Used during destruction, where no exception may escape. Each step is guarded on its own, so a
// failing listener is reported and the notificator still leaves its object.
void TRecordsListNotificatorEh::DropDataObject() noexcept {
  TComponent* left = dataObject_;
  if (!left) return;
  RunReportingFailure(this, [this] { DataEvent(nullptr, -1, rlnListChangingEh); });
  RunReportingFailure(this, [this, left] {
    LeaveDataObject(left);
    RemoveFreeNotification(left);
  });
  dataObject_ = nullptr;
  RunReportingFailure(this, [this] { DataEvent(nullptr, -1, rlnListChangedEh); });
}

void TRecordsListNotificatorEh::JoinDataObject(TComponent* dataObject) {
  if (auto* store = dynamic_cast<TMemTableDataEh*>(dataObject)) store->RegisterNotificator(this);
}

void TRecordsListNotificatorEh::LeaveDataObject(TComponent* dataObject) {
  if (auto* store = dynamic_cast<TMemTableDataEh*>(dataObject)) store->UnregisterNotificator(this);
}

void TRecordsListNotificatorEh::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The object is being destroyed, so the pointer must be given up now; another component's
  // removal is of no interest.
  if (operation == opRemove && component && component == dataObject_) DropDataObject();
}

Integer TRecordsListNotificatorEh::FetchRecords(Integer count) {
  return OnFetchRecords ? OnFetchRecords(count) : 0;
}

void TRecordsListNotificatorEh::AfterDataEvent(TMemoryRecordEh* memRec, Integer index,
                                               TRecordsListNotification action) {
  if (OnAfterDataEvent) OnAfterDataEvent(memRec, index, action);
}

void TRecordsListNotificatorEh::DataEvent(TMemoryRecordEh* memRec, Integer index,
                                          TRecordsListNotification action) {
  // The general handler sees all events and comes first. Those that announce something still to
  // happen, such as rlnRecChangingEh, go no further than this.
  if (OnDataEvent) OnDataEvent(memRec, index, action);
  switch (action) {
    case rlnRecAddedEh:
      RecordAdded(memRec, index);
      break;
    case rlnRecChangedEh:
      RecordChanged(memRec, index);
      break;
    case rlnRecDeletedEh:
      RecordDeleted(memRec, index);
      break;
    case rlnListChangedEh:
      RecordsListChanged();
      break;
    default:
      break;
  }
}

void TRecordsListNotificatorEh::RecordMoved(TMemoryRecordEh* item, Integer oldIndex, Integer newIndex) {
  if (OnRecordMoved) OnRecordMoved(item, oldIndex, newIndex);
}

void TRecordsListNotificatorEh::StructChanged(TMemTableDataEh* memTableData) {
  if (OnStructChanged) OnStructChanged(memTableData);
}

// ---- TAutoIncrementEh ----

void TAutoIncrementEh::Published(TPropBuilder<TAutoIncrementEh>& p) {
  p.Int(u"InitValue", &TAutoIncrementEh::GetInitValue, &TAutoIncrementEh::SetInitValue).Default(-1);
  p.Int(u"Step", &TAutoIncrementEh::GetStep, &TAutoIncrementEh::SetStep).Default(-1);
}

void TAutoIncrementEh::SetInitValue(Integer value) {
  // A counter still at its start moves along with it; one already in use goes on. From start 1 and
  // counter 1, setting 100 changes both; with the counter at 5 only the start changes.
  if (curValue_ == initValue_) curValue_ = value;
  initValue_ = value;
}

// Hands out the present number and then steps. With the counter at -1 and a step of -1 the result
// is -1 and the next one will be -2.
Integer TAutoIncrementEh::Promote() {
  Integer result = curValue_;
  curValue_ += step_;
  return result;
}

void TAutoIncrementEh::Assign(TPersistent* source) {
  if (auto* src = dynamic_cast<TAutoIncrementEh*>(source)) {
    // Step and start are copied but not the source's counter; TakeContentsOf transfers that one
    // separately.
    step_ = src->step_;
    SetInitValue(src->initValue_);
    return;
  }
  TPersistent::Assign(source);
}

// ---- TMemTableDataEh ----

TMemTableDataEh::TMemTableDataEh(TComponent* owner)
    : TComponent(owner), autoIncrement_(std::make_unique<TAutoIncrementEh>()) {
  dataStruct_ = new TMTDataStructEh(this);
  dataStruct_->SetName(u"DataStruct");
  recordsList_ = CreateRecordsList();
  recordsList_->SetName(u"RecordsList");
}

TMemTableDataEh::~TMemTableDataEh() {
  // Listeners leave first, while records and structure still exist for them to look at. The
  // records list then goes before the structure, which its records point to.
  while (notificators_.GetCount() > 0) {
    auto* first = GetNotificator(0);
    first->DropDataObject();
    // A descendant that joined otherwise must not keep the loop going.
    notificators_.Remove(first);
  }
  delete recordsList_;
  recordsList_ = nullptr;
  newDataStruct_.reset();
  delete dataStruct_;
  dataStruct_ = nullptr;
}

void TMemTableDataEh::Published(TPropBuilder<TMemTableDataEh>&) {}

TRecordsListEh* TMemTableDataEh::CreateRecordsList() { return new TRecordsListEh(this); }

TRecordsListNotificatorEh* TMemTableDataEh::GetNotificator(Integer index) const {
  return static_cast<TRecordsListNotificatorEh*>(notificators_.Get(index));
}

void TMemTableDataEh::RegisterNotificator(TRecordsListNotificatorEh* notificator) {
  if (notificators_.IndexOf(notificator) < 0) notificators_.Add(notificator);
}

void TMemTableDataEh::UnregisterNotificator(TRecordsListNotificatorEh* notificator) {
  notificators_.Remove(notificator);
}

void TMemTableDataEh::NotifyApplyUpdates(TMemTableDataEh* memTableData) {
  for (Integer i = 0; i < notificators_.GetCount(); ++i) {
    TRecordsListNotificatorEh* n = GetNotificator(i);
    if (n->OnApplyUpdates) n->OnApplyUpdates(memTableData);
  }
}

bool TMemTableDataEh::HasApplyUpdatesHandler() const {
  for (Integer i = 0; i < notificators_.GetCount(); ++i)
    if (GetNotificator(i)->OnApplyUpdates) return true;
  return false;
}

void TMemTableDataEh::Notify(TMemoryRecordEh* memRec, Integer index, TRecordsListNotification action) {
  // Calculated fields are filled before the listeners are called, so they already see the new
  // results.
  if ((action == rlnRecAddedEh || action == rlnRecChangedEh) && memRec) CalcRecordFields(memRec);
  for (Integer i = 0; i < notificators_.GetCount(); ++i) GetNotificator(i)->DataEvent(memRec, index, action);
}

void TMemTableDataEh::CalcRecordFields(TMemoryRecordEh* memRec) {
  if (!onFieldCalculation_) return;
  TMTDataStructEh* ds = GetDataStruct();
  // The handler fills a separate array, so writing to an ordinary field there has no effect: only
  // calculated fields are copied back. Those left empty become null. SetDataValue sends no notice,
  // so this does not trigger itself.
  TVariantArrayEh values(static_cast<size_t>(ds->GetCount()));
  onFieldCalculation_(memRec, values);
  for (Integer i = 0; i < ds->GetCount() && static_cast<size_t>(i) < values.size(); ++i) {
    if (!ds->GetDataField(i)->GetCalculated()) continue;
    memRec->SetDataValue(i, dvvValueEh, values[i].IsEmpty() ? Variant::Null() : values[i]);
  }
}

// Recalculates the records at once but tells no listener. Setting no handler leaves the last
// results standing, since CalcRecordFields returns before it writes.
void TMemTableDataEh::SetOnFieldCalculation(const TMemoryRecordEventEh& value) {
  if (onFieldCalculation_ == value) return;
  onFieldCalculation_ = value;
  for (Integer i = 0; i < recordsList_->GetCount(); ++i) CalcRecordFields(recordsList_->GetRec(i));
}

void TMemTableDataEh::NotifyRecordMoved(TMemoryRecordEh* item, Integer oldIndex, Integer newIndex) {
  for (Integer i = 0; i < notificators_.GetCount(); ++i)
    GetNotificator(i)->RecordMoved(item, oldIndex, newIndex);
}

// Takes one number per record, however many auto-increment fields it has, and overwrites what they
// held. Without such a field the counter does not move.
void TMemTableDataEh::SetAutoIncValue(TMemoryRecordEh* memRec) {
  TMTDataStructEh* ds = GetDataStruct();
  bool promoted = false;
  Integer value = 0;
  for (Integer i = 0; i < ds->GetCount(); ++i) {
    TMTDataFieldEh* field = ds->GetDataField(i);
    if (field->GetDataType() != ftAutoInc && !field->GetAutoIncrement()) continue;
    if (!promoted) {
      value = autoIncrement_->Promote();
      promoted = true;
    }
    memRec->SetDataValue(i, dvvValueEh, Variant(value));
  }
}

void TMemTableDataEh::StructChanged() {
  TMTDataStructEh* ds = GetDataStruct();
  // The structure is created before the records list and deleted after it, so a change can arrive
  // when there is no list.
  if (!ds || !recordsList_) return;
  incFieldIndexes_.clear();
  for (Integer i = 0; i < ds->GetCount(); ++i)
    if (ds->GetDataField(i)->GetDataType() == ftAutoInc) incFieldIndexes_.push_back(i);
  // Records follow a field added at the end with a null; conversions go through Assign.
  size_t count = static_cast<size_t>(ds->GetCount());
  for (Integer r = 0; r < recordsList_->GetCount(); ++r) {
    TMemoryRecordEh* rec = recordsList_->GetRec(r);
    if (rec && rec->data_.size() < count) rec->data_.resize(count);
  }
  // Keys may have moved or changed with the fields.
  if (recordsList_->GetCount() > 0) recordsList_->GetIndexes()->UpdateIndexes();
  for (Integer i = 0; i < notificators_.GetCount(); ++i) GetNotificator(i)->StructChanged(this);
}

// The caller edits the returned copy while the table goes on working with its present structure.
// CommitRestruct puts the copy into effect and CancelRestruct discards it; the pointer is owned by
// the table.
TMTDataStructEh* TMemTableDataEh::BeginRestruct() {
  if (restructMode_) throw Exception(u"MemTableData already in RestructMode.");
  newDataStruct_.reset(dataStruct_->GetCopy());
  restructMode_ = true;
  return newDataStruct_.get();
}

Integer TMemTableDataEh::FetchRecords(Integer count) {
  Integer total = 0;
  for (Integer i = 0; i < notificators_.GetCount(); ++i) total += GetNotificator(i)->FetchRecords(count);
  return total;
}

void TMemTableDataEh::CancelRestruct() {
  restructMode_ = false;
  newDataStruct_.reset();
}

void TMemTableDataEh::CommitRestruct() {
  restructMode_ = false;
  // The edited copy becomes the structure; records follow their fields by GUID.
  if (newDataStruct_) dataStruct_->EndRestructure(newDataStruct_.release(), true);
}

// Empties from the outside in: indexes, then records, then the fields that describe them.
// ResetRecords stops before the last step and keeps the structure.
void TMemTableDataEh::DestroyTable() {
  recordsList_->GetIndexes()->Clear();
  recordsList_->Clear();
  autoIncrement_->Reset();
  dataStruct_->Clear();
}

void TMemTableDataEh::ResetRecords() {
  recordsList_->GetIndexes()->Clear();
  recordsList_->Clear();
  autoIncrement_->Reset();
}

void TMemTableDataEh::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component) notificators_.Remove(component);
}

void TMemTableDataEh::ReadAutoIncCurValue(TReader* reader) {
  autoIncrement_->SetCurValue(reader->ReadInteger());
}

void TMemTableDataEh::WriteAutoIncCurValue(TWriter* writer) {
  writer->WriteInteger(autoIncrement_->GetCurValue());
}

// The counter is written only when it has moved from its start, so a stream without it means a
// counter at the start value.
void TMemTableDataEh::DefineProperties(TFiler* filer) {
  TComponent::DefineProperties(filer);
  filer->DefineProperty(u"AutoIncCurValue", TReaderProc(this, &TMemTableDataEh::ReadAutoIncCurValue),
                        TWriterProc(this, &TMemTableDataEh::WriteAutoIncCurValue),
                        autoIncrement_->GetCurValue() != autoIncrement_->GetInitValue());
}

// The structure must come first, because ReadData needs the fields to know how many values a
// record has and of what type.
void TMemTableDataEh::GetChildren(const TGetChildProc& proc, TComponent*) {
  if (storeStructInStream_) proc(dataStruct_);
  if (storeRecordsInStream_) proc(recordsList_);
}

void TMemTableDataEh::ReadState(TReader* reader) {
  // The structure and the records list are owned and named, so the reader finds and fills them.
  TComponent::ReadState(reader);
}

// Saves structure and records whatever the two store settings say. They are forced on for the
// duration and put back even when writing fails.
void TMemTableDataEh::SaveToStream(TStream* stream, bool textForm) {
  bool savedStruct = storeStructInStream_;
  bool savedRecords = storeRecordsInStream_;
  storeStructInStream_ = storeRecordsInStream_ = true;
  auto restore = MakeScopeExit([this, savedStruct, savedRecords] {
    storeStructInStream_ = savedStruct;
    storeRecordsInStream_ = savedRecords;
  });
  if (textForm) {
    TMemoryStream binary;
    binary.WriteComponent(this);
    // Writing leaves the position at the end, and the conversion to text reads from the current
    // position.
    binary.SetPosition(0);
    ObjectBinaryToText(&binary, stream);
  } else {
    stream->WriteComponent(this);
  }
}

// Reads into a scratch table first, so a broken stream raises before this table has changed.
void TMemTableDataEh::LoadFromStream(TStream* stream) {
  auto scratch = std::make_unique<TMemTableDataEh>(nullptr);
  // A stream may lack the structure or the counter. Giving the scratch table this one's fields and
  // start value beforehand lets such a stream be read as well.
  scratch->dataStruct_->Assign(dataStruct_);
  scratch->autoIncrement_->Assign(autoIncrement_.get());
  ReadComponentFromStream(stream, scratch.get());
  TakeContentsOf(scratch.get());
}

// Replaces records, structure and counter inside one update, so listeners hear of a single list
// change, even if copying stops halfway.
void TMemTableDataEh::TakeContentsOf(TMemTableDataEh* source) {
  recordsList_->BeginUpdate();
  TryFinally(
      [this, source] {
        // The old records go before the new structure arrives, so none has to be converted. New
        // ones are created only afterwards, because NewRecord sizes them by the structure in
        // force.
        recordsList_->Clear();
        dataStruct_->Assign(source->dataStruct_);
        TRecordsListEh* from = source->GetRecordsList();
        for (Integer i = 0; i < from->GetCount(); ++i) {
          TMemoryRecordEh* rec = recordsList_->NewRecord();
          rec->data_ = from->GetRec(i)->data_;
          recordsList_->FetchRecord(rec);
        }
        // Fetched records draw no numbers, so the source's counter can be taken over as it is.
        autoIncrement_->SetCurValue(source->autoIncrement_->GetCurValue());
      },
      [this] { recordsList_->EndUpdate(); });
}

KIV_REGISTER_CLASS(TMemTableDataEh);

// ---- TMemTableDataShadowEh ----

TMemTableDataShadowEh::TMemTableDataShadowEh(TMemTableDataEh* masterTable)
    : TMemTableDataEh(masterTable), masterTable_(masterTable) {}

TMemTableDataShadowEh::~TMemTableDataShadowEh() = default;

TMTDataStructEh* TMemTableDataShadowEh::GetDataStruct() const {
  // The shadow answers with its master's structure, so its records have the same fields without a
  // copy. Without a master it falls back on its own.
  return masterTable_ ? masterTable_->GetDataStruct() : TMemTableDataEh::GetDataStruct();
}
