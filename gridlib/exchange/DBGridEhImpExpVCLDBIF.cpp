// The binary grid-data format: typed values behind a header. The reader checks a whole block before
// the import touches any record, and every length against the bytes that are left.
#include <cstring>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/exchange/DBGridEhImpExp.h"
#include "platform/classes/StringList.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/AnsiString.h"

namespace {

// The array holds eight chars with the closing zero, but only the first seven are written and
// compared.
const char kSignature[] = "VCLDBIF";

// The numeric values are part of the stored format: tagEnd is 0, the byte WriteSuffix writes, and
// tagWide is 7. Reordering the list would make existing data unreadable.
enum : Byte { tagEnd, tagNone, tagNull, tagInteger, tagFloat, tagAnsi, tagBytes, tagWide };

[[noreturn]] void FormatError() {
  throw Exception(u"TDBGridEhImportAsVCLDBIF.ReadPrefix: " +
                  GetGridLibLanguageConsts()->GetInvalidVCLDBIFFormat());
}

// A cursor over bytes it does not own, so the buffer must outlive it. Each read calls Need before
// data_ and left_ move, and the two move by the same amount.
class TBlockReader {
 public:
  TBlockReader(const Byte* data, size_t size) : data_(data), left_(size) {}
  size_t Left() const { return left_; }
  Byte ReadByte() {
    Need(1);
    --left_;
    return *data_++;
  }
  void Read(void* out, size_t n) {
    Need(n);
    std::memcpy(out, data_, n);
    data_ += n;
    left_ -= n;
  }
  Integer ReadInt() {
    uint32_t v = 0;
    Byte b[4];
    Read(b, 4);
    // The lowest byte is stored first, whatever the host's order: bytes 01 02 00 00 build up to
    // 0x0201, which is 513.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
    return static_cast<Integer>(v);
  }
  // A length that the block cannot hold is refused before anything is allocated.
  size_t ReadLength() {
    const Integer n = ReadInt();
    if (n < 0 || static_cast<size_t>(n) > left_) FormatError();
    return static_cast<size_t>(n);
  }
  std::string ReadBytes(size_t n) {
    Need(n);
    std::string out(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    left_ -= n;
    return out;
  }

 private:
  // Comparing counts avoids forming a pointer past the end; a read of exactly left_ bytes is
  // allowed.
  void Need(size_t n) const {
    if (n > left_) FormatError();
  }
  const Byte* data_;
  size_t left_;
};

// The unsigned copy keeps the shifts well defined for negative numbers: -2 goes out as FE FF FF
// FF, and ReadInt restores it.
void PutInt(std::string& out, Integer value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The layout is tag, four-byte length, payload. "ab" under tagAnsi becomes 05 02 00 00 00 61 62.
void PutText(std::string& out, Byte tag, const std::string& bytes) {
  out += static_cast<char>(tag);
  PutInt(out, static_cast<Integer>(bytes.size()));
  out += bytes;
}

// The length later written for this text counts bytes, not characters: three UTF-16 units give 6.
std::string WideBytes(const String& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Char));
}

// Text in the 8-bit code page when it goes there and back unchanged, else as UTF-16: nothing is lost
// to a "?".
void PutString(std::string& out, const String& text) {
  const std::string ansi = StringToCp1251(text);
  if (Cp1251ToStringLenient(ansi) == text)
    PutText(out, tagAnsi, ansi);
  else
    PutText(out, tagWide, WideBytes(text));
}

// Every path returns exactly one complete value, even for a column without a field. The format has
// no cell separators, so an omitted value would shift all later cells on import.
std::string ValueBytes(TColumnEh* column, TDataSet* ds) {
  std::string out;
  TDBLookupDataEh* lookup = column->GetLookupParams();
  if (lookup && lookup->GetLookupActive()) {
    // A lookup column sends its key values as comma text. A null key becomes an empty item, which
    // ReadCell turns back into null.
    TFieldsArrEh fields;
    GetFieldsArrByNamesEh(ds, nullptr, lookup->GetKeyFieldNames(), fields);
    TStringList keys;
    for (TField* f : fields) keys.Add(f->GetIsNull() ? String() : f->GetAsString());
    PutText(out, tagWide, WideBytes(keys.GetCommaText()));
    return out;
  }
  TField* field = column->GetField();
  if (!field) return std::string(1, static_cast<char>(tagNone));
  if (field->GetIsNull()) return std::string(1, static_cast<char>(tagNull));
  switch (field->GetDataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
      out += static_cast<char>(tagInteger);
      PutInt(out, field->GetAsInteger());
      return out;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftFMTBcd:
    case ftSingle: {
      // Dates and times travel as their day count, so they share tagFloat with ordinary numbers.
      const double v = field->GetDataType() == ftDate || field->GetDataType() == ftTime ||
                               field->GetDataType() == ftDateTime || field->GetDataType() == ftTimeStamp
                           ? static_cast<double>(field->GetAsDateTime())
                           : field->GetAsFloat();
      // A decimal longer than a double carries goes as its text, which the reader assigns exactly.
      if ((field->GetDataType() == ftBCD || field->GetDataType() == ftFMTBcd) &&
          !FitsDoubleDigitsEh(field->GetAsString())) {
        PutString(out, field->GetAsString());
        return out;
      }
      out += static_cast<char>(tagFloat);
      char buf[8];
      std::memcpy(buf, &v, 8);
      out.append(buf, 8);
      return out;
    }
    // Large integers and ftLongWord go as text because tagInteger carries only a signed 32-bit
    // value; 4294967295 would not fit.
    case ftString:
    case ftBoolean:
    case ftMemo:
    case ftFixedChar:
    case ftLargeint:
    case ftGuid:
    case ftLongWord:
    case ftExtended:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
      PutString(out, field->GetAsString());
      return out;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary: {
      const TBytes bytes = field->GetAsBytes();
      PutText(out, tagBytes, std::string(bytes.begin(), bytes.end()));
      return out;
    }
    // An unsupported type still takes up its cell, and tagNone makes the import leave the target
    // unchanged.
    default:
      return std::string(1, static_cast<char>(tagNone));
  }
}

// tagEnd and tagNone both leave Kind at its default, so only the end flag tells the end of the
// block from a cell without a value.
TVCLDBIFValueEh ReadValue(TBlockReader& reader, bool& end) {
  TVCLDBIFValueEh value;
  const Byte tag = reader.ReadByte();
  end = tag == tagEnd;
  switch (tag) {
    case tagEnd:
    case tagNone:
      break;
    case tagNull:
      value.Kind = TVCLDBIFValueEh::vkNull;
      break;
    case tagInteger:
      value.Kind = TVCLDBIFValueEh::vkInteger;
      value.Int = reader.ReadInt();
      break;
    case tagFloat:
      value.Kind = TVCLDBIFValueEh::vkFloat;
      reader.Read(&value.Float, 8);
      break;
    case tagAnsi:
      value.Kind = TVCLDBIFValueEh::vkAnsi;
      value.Text = Cp1251ToStringLenient(reader.ReadBytes(reader.ReadLength()));
      break;
    case tagBytes:
      value.Kind = TVCLDBIFValueEh::vkBytes;
      value.Bytes = reader.ReadBytes(reader.ReadLength());
      break;
    case tagWide: {
      value.Kind = TVCLDBIFValueEh::vkWide;
      const std::string bytes = reader.ReadBytes(reader.ReadLength());
      // The length is in bytes, so 6 bytes give 3 UTF-16 units.
      value.Text.resize(bytes.size() / 2);
      std::memcpy(value.Text.data(), bytes.data(), value.Text.size() * sizeof(Char));
      break;
    }
    default:
      // An unknown tag has no known length, so the reader could not find the next value and
      // refuses the block.
      FormatError();
  }
  return value;
}

}  // namespace

Variant TVCLDBIFValueEh::AsVariant() const {
  switch (Kind) {
    case vkNull:
      return Variant::Null();
    case vkInteger:
      return Variant(Int);
    case vkFloat:
      return Variant(Float);
    case vkAnsi:
    case vkWide:
      return Variant(Text);
    case vkBytes:
      return Variant(AnsiString::FromBytes(Bytes));
    default:
      return Variant();
  }
}

TVCLDBIFBlockEh ReadVCLDBIFBlock(const Byte* data, size_t size) {
  TBlockReader reader(data, size);
  TVCLDBIFBlockEh block;
  char signature[7];
  // Twelve bytes are the signature (7), one more byte and the column count (4). A block of just
  // this size still fails later, as it has no end tag.
  if (size < 12) FormatError();
  reader.Read(signature, 7);
  if (std::memcmp(signature, kSignature, 7) != 0) FormatError();
  reader.ReadByte();
  // The count is checked before the descriptors are read: with 10 bytes left, at most 5 columns
  // are accepted.
  block.ColCount = reader.ReadInt();
  // Every descriptor takes at least two bytes.
  if (block.ColCount < 0 || static_cast<size_t>(block.ColCount) > reader.Left() / 2) FormatError();
  // A descriptor is a visibility byte and a zero-terminated name. A name without its zero runs
  // into the end of the data and raises the format error.
  for (Integer i = 0; i < block.ColCount; ++i) {
    const bool visible = reader.ReadByte() != 0;
    std::string name;
    for (Byte b = reader.ReadByte(); b != 0; b = reader.ReadByte()) name += static_cast<char>(b);
    block.FieldNames.emplace_back(Cp1251ToStringLenient(name), visible);
  }
  // Values are read up to the end tag, not by a row count; a block without that tag fails in
  // ReadByte. The total need not be a multiple of ColCount.
  for (;;) {
    bool end = false;
    TVCLDBIFValueEh value = ReadValue(reader, end);
    if (end) break;
    block.Values.push_back(std::move(value));
  }
  return block;
}

// ======================= Export =======================

void TDBGridEhExportAsVCLDBIF::WritePrefix() {
  std::string out(kSignature, 7);
  out += '\x01';
  PutInt(out, GetExpCols()->GetCount());
  for (Integer i = 0; i < GetExpCols()->GetCount(); ++i) {
    out += GetExpCols()->GetColumn(i)->GetVisible() ? '\x01' : '\x00';
    // This zero ends an empty name; the import matches columns by position.
    out += '\x00';
  }
  WriteBytes(out);
}

void TDBGridEhExportAsVCLDBIF::WriteDataCell(TColumnEh* column, TAxisColCellParamsEh*) {
  WriteBytes(ValueBytes(column, GetDBGridEh()->GetDataSource()->GetDataSet()));
}

void TDBGridEhExportAsVCLDBIF::WriteSuffix() { WriteBytes(std::string(1, '\x00')); }

// ======================= Import =======================

void TDBGridEhImportAsVCLDBIF::ReadPrefix() {
  TStream* stream = GetStream();
  const Int64 left = stream->GetSize() - stream->GetPosition();
  // A stream already at its end gives an empty vector, which the size check in ReadVCLDBIFBlock
  // refuses.
  std::vector<Byte> bytes(static_cast<size_t>(std::max<Int64>(left, 0)));
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // block_ is replaced only after the whole block has parsed, since a format error leaves before
  // the assignment.
  block_ = ReadVCLDBIFBlock(bytes.data(), bytes.size());
  next_ = 0;
  // With no columns ReadRecord would consume nothing and eos_ would never be set, so that case
  // ends here.
  eos_ = block_.Values.empty() || block_.ColCount == 0;
}

void TDBGridEhImportAsVCLDBIF::ReadRecord(TColumnsEhList* columns) {
  if (eos_) return;
  // The loop follows the block's columns, not the grid's. With five in the block and three in the
  // grid, the last two values are consumed with a null column, keeping the next record aligned.
  for (Integer i = 0; i < block_.ColCount && !eos_; ++i)
    ReadCell(i < columns->GetCount() ? columns->GetColumn(i) : nullptr);
}

void TDBGridEhImportAsVCLDBIF::ReadCell(TColumnEh* column) {
  // The eos_ test in ReadRecord keeps next_ in range. The value is consumed and eos_ updated
  // before any early return, so a skipped cell still advances.
  const TVCLDBIFValueEh& value = block_.Values[next_++];
  if (next_ >= block_.Values.size()) eos_ = true;
  if (value.Kind == TVCLDBIFValueEh::vkNone || !column || !ColumnTakesPastedValuesEh(column)) return;
  const Variant v = value.AsVariant();
  TDBLookupDataEh* lookup = column->GetLookupParams();
  if (lookup && lookup->GetLookupActive()) {
    TStringList keys;
    keys.SetCommaText(v.IsNull() ? String() : VarToStr(v));
    TFieldsArrEh fields;
    TDataSet* ds = GetDBGridEh()->GetDataSource()->GetDataSet();
    GetFieldsArrByNamesEh(ds, nullptr, lookup->GetKeyFieldNames(), fields);
    // Keys pair with fields by position, and a missing or empty one becomes null: the text "7" for
    // two key fields assigns 7 and null.
    for (size_t i = 0; i < fields.size(); ++i) {
      const String key = static_cast<Integer>(i) < keys.GetCount() ? keys.Get(static_cast<int>(i)) : String();
      AssignFieldValue(column, fields[i], key.empty() ? Variant::Null() : Variant(key));
    }
    return;
  }
  if (TField* field = column->GetField()) AssignFieldValue(column, field, v);
}

void TDBGridEhImportAsVCLDBIF::AssignFieldValue(TColumnEh* column, TField* field, const Variant& value) {
  TDataSet* ds = field->GetDataSet();
  if (!ds->CanModify()) return;
  // A record already in edit or insert state is kept as it is. The state is tested again after
  // Edit, and nothing is assigned if editing did not start.
  if (ds->GetState() != dsEdit && ds->GetState() != dsInsert) ds->Edit();
  if (ds->GetState() != dsEdit && ds->GetState() != dsInsert) return;
  try {
    // Empty text has no numeric value, so a numeric field gets null instead.
    const bool emptyNumber =
        dynamic_cast<TNumericField*>(field) && !value.IsNull() && VarToStr(value).empty();
    // The column's own field is set through the column; lookup key fields are set directly.
    if (field == column->GetField())
      column->SetValueAsVariant(emptyNumber ? Variant::Null() : value);
    else
      field->SetValue(emptyNumber ? Variant::Null() : value);
  } catch (const EAbort&) {
    // This handler must stay ahead of the general one, or an abort would go to AskIgnoreError
    // instead of ending the import.
    throw;
  } catch (const Exception& error) {
    AskIgnoreError(error);
  }
}
