// The client-side row store: packing rows into arena blocks and reading typed values back.
#include "platform/ado/RowStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"

namespace {

// Allocate makes a larger block only for a row that would not fit in one of this size.
constexpr size_t kChunkSize = 256 * 1024;

// The slot of these kinds holds an offset and a length instead of the value. Load, CopyCell and
// TRowStore::Add all branch on this test, so a new kind of variable length has to be listed here.
bool IsVariable(TStoreKind kind) {
  return kind == TStoreKind::Text || kind == TStoreKind::Decimal || kind == TStoreKind::Bytes;
}

// Takes the bit pattern, not a converted number: Add copies these 8 bytes into the slot and
// GetFloat copies them back into a double unchanged.
Int64 DoubleBits(double v) {
  Int64 bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

// ---- TRowBuilder ----

TRowBuilder::TRowBuilder(const TRowStore& store) : store_(store), cells_(store.ColumnCount()) {}

// The column count is read from the store again, so a builder made before the store's Reset fits
// the new columns once it is cleared.
void TRowBuilder::Clear() {
  cells_.assign(store_.ColumnCount(), Cell());
  data_.clear();
}

void TRowBuilder::SetNull(int column) {
  Cell& c = cells_[column];
  c.null = true;
  c.bits = 0;
  c.length = 0;
}

// A cell set twice leaves its first bytes behind unused; rows are built once or twice, so that is cheap.
void TRowBuilder::SetVariable(int column, const void* data, size_t size) {
  Cell& c = cells_[column];
  c.null = false;
  // An offset is kept and not a pointer, because a later append may move the buffer.
  c.bits = static_cast<Int64>(data_.size());
  c.length = static_cast<std::uint32_t>(size);
  data_.append(static_cast<const char*>(data), size);
}

void TRowBuilder::SetInteger(int column, Int64 value) {
  cells_[column].null = false;
  cells_[column].bits = value;
}

void TRowBuilder::SetFloat(int column, double value) {
  cells_[column].null = false;
  cells_[column].bits = DoubleBits(value);
}

void TRowBuilder::SetText(int column, std::u16string_view text) {
  SetVariable(column, text.data(), text.size() * sizeof(Char));
}

// Decoded straight into the row's buffer, at an even offset: a UTF-8 byte never makes more than one
// UTF-16 unit.
void TRowBuilder::SetTextFromUtf8(int column, std::string_view bytes) {
  Cell& c = cells_[column];
  c.null = false;
  if (data_.size() % sizeof(Char)) data_.push_back(0);
  c.bits = static_cast<Int64>(data_.size());
  data_.resize(data_.size() + bytes.size() * sizeof(Char));
  // The target pointer is taken after the resize, which may have moved the buffer.
  const size_t units = Utf8ToUtf16(bytes, reinterpret_cast<Char*>(data_.data() + c.bits));
  c.length = static_cast<std::uint32_t>(units * sizeof(Char));
  // Gives back the part of the worst-case room that was not used: a two-byte Cyrillic letter
  // reserves 4 bytes and keeps 2.
  data_.resize(static_cast<size_t>(c.bits) + c.length);
}

void TRowBuilder::SetDecimal(int column, std::string_view text) {
  SetVariable(column, text.data(), text.size());
}

void TRowBuilder::SetBytes(int column, const Byte* data, size_t size) { SetVariable(column, data, size); }

void TRowBuilder::SetValue(int column, const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) {
    SetNull(column);
    return;
  }
  // The setter has to match the getter that GetValue uses for the same kind, since a slot is 8
  // bare bytes with no type mark: Date goes through SetFloat, while Time and DateTime go through
  // SetInteger as microseconds.
  switch (store_.Kind(column)) {
    case TStoreKind::Integer:
      SetInteger(column, value.AsInt64());
      break;
    case TStoreKind::Boolean:
      SetInteger(column, value.AsBoolean() ? 1 : 0);
      break;
    case TStoreKind::Float:
      SetFloat(column, value.AsDouble());
      break;
    case TStoreKind::Decimal:
      SetDecimal(column, BcdToDecimalText(VarToBcd(value)));
      break;
    case TStoreKind::Date:
      SetFloat(column, VarToDateTime(value));
      break;
    case TStoreKind::Time:
    case TStoreKind::DateTime:
      SetInteger(column, VarToDateTimeMicros(value));
      break;
    case TStoreKind::Text:
      SetText(column, value.AsString());
      break;
    case TStoreKind::Bytes: {
      const TBytes bytes = VarToBytes(value);
      SetBytes(column, bytes.data(), bytes.size());
      break;
    }
  }
}

// The row must be laid out as this builder's store lays it out, because its slots are found
// through store_. Variable data is copied into data_, and null cells need no work as Clear has
// made every cell null.
void TRowBuilder::Load(TStoreRow row) {
  Clear();
  for (int i = 0; i < store_.ColumnCount(); ++i) {
    if (TRowStore::IsNull(row, i)) continue;
    if (IsVariable(store_.Kind(i))) {
      const std::string_view raw = store_.GetBytes(row, i);
      SetVariable(i, raw.data(), raw.size());
    } else {
      cells_[i].null = false;
      std::memcpy(&cells_[i].bits, store_.Slot(row, i), 8);
    }
  }
}

void TRowBuilder::CopyCell(int column, const TRowStore& source, TStoreRow row, int sourceColumn) {
  if (source.Kind(sourceColumn) != store_.Kind(column)) {
    SetValue(column, source.GetValue(row, sourceColumn));
  } else if (TRowStore::IsNull(row, sourceColumn)) {
    SetNull(column);
  } else if (IsVariable(store_.Kind(column))) {
    const std::string_view raw = source.GetBytes(row, sourceColumn);
    SetVariable(column, raw.data(), raw.size());
  } else {
    cells_[column].null = false;
    // GetInteger returns the slot's 8 bytes as they are, so the bits of a Float or Date cell pass
    // through exactly as well.
    cells_[column].bits = source.GetInteger(row, sourceColumn);
  }
}

// ---- TRowStore ----

TRowStore::TRowStore() = default;
TRowStore::~TRowStore() = default;

void TRowStore::Reset(std::vector<TStoreKind> kinds) {
  // The old rows go first, as they were packed for the old columns and could not be read with the
  // new offsets.
  ClearRows();
  kinds_ = std::move(kinds);
  // One bit per column rounded up to bytes, then to a multiple of 8: 9 columns need 2 bytes and
  // the slots start at 8, 65 columns need 9 bytes and the slots start at 16.
  slotsOffset_ = ((kinds_.size() + 7) / 8 + 7) / 8 * 8;
}

void TRowStore::ClearRows() {
  chunks_.clear();
  chunkSizes_.clear();
  // Has to go with the blocks, or the next Allocate would hand out freed memory.
  free_ = nullptr;
  freeLeft_ = 0;
}

// Cuts the next piece off the current block. The size is rounded up to 8 (100 becomes 104), so
// every row starts 8-aligned. When a row does not fit, a new block is begun and the tail of the
// old one stays unused; blocks do not move, so earlier row pointers stay valid.
Byte* TRowStore::Allocate(size_t size) {
  size = (size + 7) / 8 * 8;
  if (size > freeLeft_) {
    const size_t chunk = std::max(size, kChunkSize);
    chunks_.push_back(std::make_unique_for_overwrite<Byte[]>(chunk));
    chunkSizes_.push_back(chunk);
    free_ = chunks_.back().get();
    freeLeft_ = chunk;
  }
  Byte* p = free_;
  free_ += size;
  freeLeft_ -= size;
  return p;
}

TStoreRow TRowStore::Add(const TRowBuilder& builder) {
  const int n = ColumnCount();
  size_t size = slotsOffset_ + 8 * static_cast<size_t>(n);
  // Text is read in place as UTF-16: it starts at an even offset (rows start 8-aligned), one byte
  // of padding at most after odd-length decimals or bytes.
  for (int i = 0; i < n; ++i)
    if (!builder.cells_[i].null && IsVariable(kinds_[i]))
      size += builder.cells_[i].length + (kinds_[i] == TStoreKind::Text ? 1 : 0);
  Byte* row = Allocate(size);
  // Blocks come uninitialized, so the bitmap must be zeroed before null bits are or-ed into it.
  std::memset(row, 0, slotsOffset_);
  size_t varAt = slotsOffset_ + 8 * static_cast<size_t>(n);
  for (int i = 0; i < n; ++i) {
    const TRowBuilder::Cell& c = builder.cells_[i];
    Byte* slot = row + slotsOffset_ + 8 * i;
    if (c.null) {
      // Column 10 is bit 2 of byte 1, the same arithmetic as in IsNull.
      row[i >> 3] |= static_cast<Byte>(1u << (i & 7));
      std::memset(slot, 0, 8);
    } else if (IsVariable(kinds_[i])) {
      // With two columns the variable data starts at 24; after a decimal of 5 bytes varAt is 29,
      // and the text goes to 30. The size sum above has reserved this byte.
      if (kinds_[i] == TStoreKind::Text) varAt += varAt & 1;
      const std::uint32_t at = static_cast<std::uint32_t>(varAt);
      std::memcpy(slot, &at, 4);
      std::memcpy(slot + 4, &c.length, 4);
      // An empty value still has its null bit clear and a length of 0, which keeps it distinct
      // from null.
      if (c.length) std::memcpy(row + varAt, builder.data_.data() + c.bits, c.length);
      varAt += c.length;
    } else {
      std::memcpy(slot, &c.bits, 8);
    }
  }
  return row;
}

// Copies the raw slot without looking at the null bit; a null cell reads as 0, because Add zeroes
// its slot.
Int64 TRowStore::GetInteger(TStoreRow row, int column) const {
  Int64 v;
  std::memcpy(&v, Slot(row, column), 8);
  return v;
}

double TRowStore::GetFloat(TStoreRow row, int column) const {
  double v;
  std::memcpy(&v, Slot(row, column), 8);
  return v;
}

// The view points into the arena and lives only as long as the row. The stored offset counts from
// the start of the row; a null cell gives an empty view.
std::string_view TRowStore::GetBytes(TStoreRow row, int column) const {
  std::uint32_t at, len;
  std::memcpy(&at, Slot(row, column), 4);
  std::memcpy(&len, Slot(row, column) + 4, 4);
  return std::string_view(reinterpret_cast<const char*>(row + at), len);
}

std::u16string_view TRowStore::GetText(TStoreRow row, int column) const {
  const std::string_view raw = GetBytes(row, column);
  return std::u16string_view(reinterpret_cast<const Char*>(raw.data()), raw.size() / sizeof(Char));
}

std::string_view TRowStore::GetDecimal(TStoreRow row, int column) const { return GetBytes(row, column); }

Variant TRowStore::GetValue(TStoreRow row, int column) const {
  if (IsNull(row, column)) return Variant::Null();
  switch (kinds_[column]) {
    case TStoreKind::Integer:
      return Variant(GetInteger(row, column));
    case TStoreKind::Boolean:
      return Variant(GetInteger(row, column) != 0);
    case TStoreKind::Float:
      return Variant(GetFloat(row, column));
    case TStoreKind::Decimal:
      return VarFMTBcdCreate(DecimalTextToBcd(GetDecimal(row, column)));
    case TStoreKind::Date:
      return VarFromDateTime(GetFloat(row, column));
    case TStoreKind::Time:
    case TStoreKind::DateTime:
      return VarFromDateTimeMicros(GetInteger(row, column));
    case TStoreKind::Text:
      return Variant(String(GetText(row, column)));
    case TStoreKind::Bytes: {
      const std::string_view b = GetBytes(row, column);
      return VarArrayOfBytes(TBytes(b.begin(), b.end()));
    }
  }
  return Variant::Null();
}

// Only the free rest of the current block is subtracted, so the unused tails of earlier blocks
// count as held.
size_t TRowStore::ArenaBytes() const {
  size_t total = 0;
  for (size_t s : chunkSizes_) total += s;
  return total - freeLeft_;
}

// ---- Decimal text ----

namespace {

// The parts are views into the text that was split, which must outlive them.
struct DecimalParts {
  bool negative = false;
  std::string_view integer;   // without leading zeros
  std::string_view fraction;  // without trailing zeros
  bool nan = false;
};

// Brings equal values to equal parts: "-007.50" gives negative, "7" and "5". Text that has no
// digit or point after its sign is marked nan.
DecimalParts SplitDecimal(std::string_view s) {
  DecimalParts p;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    p.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) {
    p.nan = true;
    return p;
  }
  const size_t dot = s.find('.');
  p.integer = s.substr(0, dot);
  if (dot != std::string_view::npos) p.fraction = s.substr(dot + 1);
  while (!p.integer.empty() && p.integer[0] == '0') p.integer.remove_prefix(1);
  while (!p.fraction.empty() && p.fraction.back() == '0') p.fraction.remove_suffix(1);
  // Zero has no sign, or "-0.00" would order below "0".
  if (p.integer.empty() && p.fraction.empty()) p.negative = false;
  return p;
}

// Relies on the zeros stripped by SplitDecimal: more integer digits then mean a larger number (100
// against 99), and at equal length text order is number order. Fractions line up at the point, so
// plain text order fits them too: "25" is below "3" as .25 is below .3.
int CompareMagnitude(const DecimalParts& a, const DecimalParts& b) {
  if (a.integer.size() != b.integer.size()) return a.integer.size() < b.integer.size() ? -1 : 1;
  if (const int c = a.integer.compare(b.integer)) return c < 0 ? -1 : 1;
  const int c = a.fraction.compare(b.fraction);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Digits are first copied one by one, keeping trailing zeros: "-12.50" gives the digits 1, 2, 5, 0
// with precision 4 and scale 2. Text that this pass cannot take is started over through
// SplitDecimal, and the partly filled result is dropped.
TBcd DecimalTextToBcd(std::string_view text) {
  TBcd out;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  while (i + 1 < text.size() && text[i] == '0' && text[i + 1] != '.') ++i;
  int digits = 0;
  int scale = 0;
  bool point = false;
  bool ok = i < text.size();
  for (; i < text.size() && ok; ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (digits == MaxBcdDigits) {
        ok = false;
        break;
      }
      out.Digits[digits++] = static_cast<Byte>(c - '0');
      if (point) ++scale;
    } else {
      ok = false;
    }
  }
  // More than 32 digits: what fits, the fraction rounded; NaN and the like raise.
  if (!ok || digits == 0) {
    const DecimalParts parts = SplitDecimal(text);
    if (parts.nan) return StrToBcd(Utf8ToString(text));
    TFloatRec rec;
    rec.Negative = parts.negative;
    // The digits are read as a fraction times a power of ten, so the exponent starts as the number
    // of integer digits. Each leading zero removed lowers it by one: with no integer part and the
    // fraction "00123", the digits become "123" and the exponent -2.
    rec.Exponent = static_cast<int>(parts.integer.size());
    rec.Digits.assign(parts.integer);
    rec.Digits.append(parts.fraction);
    // With nothing but zeros the search finds no position, and min turns that into the full
    // length, so all digits are erased and zero is returned.
    const size_t lead = std::min(rec.Digits.find_first_not_of('0'), rec.Digits.size());
    rec.Digits.erase(0, lead);
    rec.Exponent -= static_cast<int>(lead);
    if (rec.Digits.empty()) return TBcd();
    return DecimalToBcd(rec);
  }
  out.Precision = static_cast<Byte>(digits);
  out.Scale = static_cast<Byte>(scale);
  bool zero = true;
  for (int d = 0; d < digits; ++d) zero = zero && out.Digits[d] == 0;
  out.Negative = negative && !zero;
  return out;
}

bool DecimalTextFitsBcd(std::string_view text) {
  const DecimalParts parts = SplitDecimal(text);
  return !parts.nan && parts.integer.size() <= static_cast<size_t>(MaxBcdDigits);
}

std::string BcdToDecimalText(const TBcd& value) { return StringToUtf8(BcdToSqlStr(value)); }

int CompareDecimalText(std::string_view a, std::string_view b) {
  const DecimalParts pa = SplitDecimal(a);
  const DecimalParts pb = SplitDecimal(b);
  // The server orders NaN above every number.
  if (pa.nan || pb.nan) return pa.nan == pb.nan ? 0 : (pa.nan ? 1 : -1);
  if (pa.negative != pb.negative) return pa.negative ? -1 : 1;
  const int m = CompareMagnitude(pa, pb);
  // Among negative numbers the larger magnitude is the smaller value: for -2 and -3 the magnitudes
  // give -1, and the result is 1.
  return pa.negative ? -m : m;
}
