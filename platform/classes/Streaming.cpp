// Component streaming in the binary form: TReader, TWriter and the stream helpers that use them.
#include "platform/classes/Streaming.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "platform/classes/Collection.h"
#include "platform/classes/private/StreamingShared.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/Variant.h"

// Writes component trees as tagged binary values and reads them back. A component is an optional
// prefix byte, its class and name, a list of named properties and a list of children. TReader
// takes bytes through a refillable buffer, collects references to components until the outermost
// ReadData has read the whole tree, and calls Loaded at the end. TWriter leaves out properties
// that equal the ancestor's or the default. Both keep root, owner, ancestor or path state in
// fields that nested calls change and restore, so the root calls must set it up first.
static_assert(LDBL_MANT_DIG == 64, "the stream's 10-byte floats are x87 extended values");

namespace {
// Opens a stream written by WriteDescendent. ReadSignature compares all four bytes before anything
// else is read.
const Byte kSignature[4] = {'T', 'P', 'F', '0'};

// Leaves broken_ alone, so ReadProperty can skip the value and go on, unlike after ReadError.
[[noreturn]] void InvalidValue() { throw EReadError(u"Invalid property value"); }

bool IsIntValue(TValueType v) { return v == vaInt8 || v == vaInt16 || v == vaInt32 || v == vaInt64; }

bool IsAscii(const String& s) {
  return std::all_of(s.begin(), s.end(), [](Char c) { return c < 0x80; });
}

class DepthGuard {
 public:
  // A constructor that throws gets no destructor call, so the count is taken back here before
  // onTooDeep raises. The reader's nested values, variants, collections and components share one
  // counter.
  DepthGuard(int& depth, const std::function<void()>& onTooDeep) : depth_(depth) {
    if (++depth_ > kMaxDepth) {
      --depth_;
      onTooDeep();
    }
  }
  ~DepthGuard() { --depth_; }

 private:
  int& depth_;
};

// True when c is root or one of the components root owns, directly or further down.
bool IsOwnedBy(const TComponent* root, const TComponent* c) {
  if (root == c) return true;
  for (int i = 0; i < root->GetComponentCount(); ++i)
    if (IsOwnedBy(root->GetComponent(i), c)) return true;
  return false;
}

std::function<TComponent*(const String&)>& GlobalFinder() {
  static std::function<TComponent*(const String&)> finder;
  return finder;
}
}  // namespace

// Replaces the finder used before. With an empty function, FindGlobalComponent answers null.
void SetFindGlobalComponent(std::function<TComponent*(const String& name)> finder) {
  GlobalFinder() = std::move(finder);
}

TComponent* FindGlobalComponent(const String& name) {
  auto& finder = GlobalFinder();
  return finder ? finder(name) : nullptr;
}

// ======================= TReader =======================

TReader::TReader(TStream* stream, Integer bufSize)
    : TFiler(stream), bufSize_(std::max<Integer>(bufSize, 16)) {
  // streamBase_ is the stream position of the buffer's first byte. Tell and SeekTo rely on it, so
  // it has to move whenever the buffer's start does.
  streamBase_ = stream->GetPosition();
}

TReader::~TReader() {
  // Gives back what was read ahead. If 4096 bytes were buffered and 100 used, the stream goes back
  // by 3996, and the next reader starts right after this one's data.
  size_t unread = bufEnd_ - bufPos_;
  if (unread > 0) {
    try {
      stream_->Seek(-static_cast<Int64>(unread), soCurrent);
    } catch (...) {
      // The stream is left where the read-ahead stopped; nothing else to give back.
    }
  }
}

void TReader::ReadError() {
  // broken_ tells ReadProperty that there is no known place to continue from, so the error is
  // passed on even in a tolerant read.
  broken_ = true;
  throw EReadError(u"Stream read error");
}

// Makes count bytes available in one piece from bufPos_. With 6 unread bytes at 4090 and a request
// for 10, the 6 move to the front, streamBase_ grows by 4090, and the stream is read until at
// least 10 are there.
void TReader::Fill(Integer count) {
  size_t have = bufEnd_ - bufPos_;
  if (have >= static_cast<size_t>(count)) return;
  if (bufPos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + bufPos_, have);
    streamBase_ += static_cast<Int64>(bufPos_);
    bufPos_ = 0;
    bufEnd_ = have;
  }
  size_t want = std::max<size_t>(static_cast<size_t>(bufSize_), static_cast<size_t>(count));
  if (buffer_.size() < want) buffer_.resize(want);
  // A stream may deliver less than asked, so this goes on until count is reached. A read that
  // brings nothing is an error.
  while (bufEnd_ < static_cast<size_t>(count)) {
    Integer n = stream_->Read(buffer_.data() + bufEnd_, static_cast<Integer>(buffer_.size() - bufEnd_));
    if (n <= 0) ReadError();
    bufEnd_ += static_cast<size_t>(n);
  }
}

// Checks a length taken from the stream before memory is set aside for it. A length of two billion
// in a small file fails here and not in an allocation.
void TReader::CheckAvailable(Int64 count) {
  if (count < 0) ReadError();
  Int64 buffered = static_cast<Int64>(bufEnd_ - bufPos_);
  if (count <= buffered) return;
  // The stream already stands behind the buffered bytes, so those are added to what is left of it.
  Int64 rest = stream_->GetSize() - stream_->GetPosition();
  if (count > buffered + rest) ReadError();
}

Int64 TReader::Tell() const { return streamBase_ + static_cast<Int64>(bufPos_); }

void TReader::SeekTo(Int64 position) {
  // A position still inside the buffer, its end included, only moves the index. Any other one
  // empties the buffer and moves the stream.
  if (position >= streamBase_ && position <= streamBase_ + static_cast<Int64>(bufEnd_)) {
    bufPos_ = static_cast<size_t>(position - streamBase_);
    return;
  }
  stream_->SetPosition(position);
  streamBase_ = position;
  bufPos_ = bufEnd_ = 0;
}

void TReader::Read(void* buffer, Integer count) {
  if (count <= 0) return;
  // Comes before Fill, which would otherwise enlarge the buffer for a count the stream cannot
  // supply.
  CheckAvailable(count);
  Fill(count);
  std::memcpy(buffer, buffer_.data() + bufPos_, static_cast<size_t>(count));
  bufPos_ += static_cast<size_t>(count);
}

namespace {
// Copies the bytes as they are, so numbers have the machine's own byte order. WriteRaw is its
// counterpart.
template <class T>
T ReadRaw(TReader& r) {
  T v;
  r.Read(&v, sizeof v);
  return v;
}
}  // namespace

TValueType TReader::ReadValue() {
  Byte b = ReadRaw<Byte>(*this);
  // An unknown tag has no known length, so the value cannot be skipped and broken_ is set.
  if (b > vaDouble) {
    broken_ = true;
    throw EReadError(u"Invalid stream format");
  }
  return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  // Stepping back one byte works without a stream seek: Fill moves the buffer before a byte is
  // taken, never after, so the tag still lies just before bufPos_.
  --bufPos_;
  return v;
}

void TReader::CheckValue(TValueType value) {
  if (ReadValue() != value) {
    // Puts the tag back, so after the error the reader stands at the start of the value it
    // refused.
    --bufPos_;
    InvalidValue();
  }
}

// Looks at the raw byte: a component's prefix byte (0xF0 and up) may come next, not only values.
bool TReader::EndOfList() {
  Fill(1);
  return buffer_[bufPos_] == vaNull;
}
void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

void TReader::ReadSignature() {
  Byte sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, kSignature, 4) != 0) {
    broken_ = true;
    throw EReadError(u"Invalid stream format");
  }
}

void TReader::ReadPrefix(TFilerFlags& flags, Integer& childPos) {
  flags.Clear();
  childPos = 0;
  Fill(1);
  Byte b = buffer_[bufPos_];
  // The upper four bits mark a prefix. Any other byte is the length of the class name and stays
  // unread, which is why WriteData refuses class names of 0xF0 bytes or more.
  if ((b & 0xF0) != 0xF0) return;
  ++bufPos_;
  // The low three bits are the flags: 0xF3 gives 3, the elements of ordinals 0 and 1.
  flags = TFilerFlags::FromBits(b & 0x07);
  if (flags.Contains(ffChildPos)) childPos = ReadInteger();
}

bool TReader::ReadBoolean() {
  TValueType v = ReadValue();
  if (v == vaTrue) return true;
  if (v == vaFalse) return false;
  --bufPos_;
  InvalidValue();
}

Char TReader::ReadChar() {
  // A character may be stored as its number or as a string of exactly one character. WriteChar
  // writes the second form.
  if (IsIntValue(NextValue())) return static_cast<Char>(ReadInteger());
  String s = ReadString();
  if (s.size() != 1) InvalidValue();
  return s[0];
}

// Takes integers of up to 32 bits, with their sign. A vaInt64 value is refused even when it is
// small; ReadInt64 takes all four sizes.
Integer TReader::ReadInteger() {
  TValueType v = ReadValue();
  switch (v) {
    case vaInt8:
      return ReadRaw<std::int8_t>(*this);
    case vaInt16:
      return ReadRaw<std::int16_t>(*this);
    case vaInt32:
      return ReadRaw<std::int32_t>(*this);
    default:
      --bufPos_;
      InvalidValue();
  }
}

Int64 TReader::ReadInt64() {
  if (NextValue() == vaInt64) {
    ReadValue();
    return ReadRaw<std::int64_t>(*this);
  }
  return ReadInteger();
}

Extended TReader::ReadFloat() {
  TValueType v = ReadValue();
  switch (v) {
    case vaExtended: {
      Byte raw[10];
      Read(raw, 10);
      // Only 10 bytes come from the stream, while a long double takes up more, so the rest is
      // zeroed first.
      long double d = 0;
      std::memcpy(&d, raw, 10);
      return d;
    }
    case vaDouble:
    case vaDate:
      return ReadRaw<double>(*this);
    case vaSingle:
      return ReadRaw<float>(*this);
    case vaCurrency:
      // Currency is stored as a count of ten-thousandths: 12345 reads as 1.2345.
      return static_cast<Extended>(ReadRaw<std::int64_t>(*this)) / 10000;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      // Puts the tag back because ReadInt64 reads it again to learn the size.
      --bufPos_;
      return static_cast<Extended>(ReadInt64());
    default:
      --bufPos_;
      InvalidValue();
  }
}

Single TReader::ReadSingle() { return static_cast<Single>(ReadFloat()); }
Double TReader::ReadDouble() { return static_cast<Double>(ReadFloat()); }

Currency TReader::ReadCurrency() {
  // A stored currency is taken over as its whole number, without a detour through floating point.
  // Other number tags go through ReadFloat.
  if (NextValue() == vaCurrency) {
    ReadValue();
    return Currency::FromRaw(ReadRaw<std::int64_t>(*this));
  }
  return Currency(ReadFloat());
}

TDateTime TReader::ReadDate() { return static_cast<TDateTime>(ReadFloat()); }

// The tag decides the encoding: vaString and vaLString hold Windows-1251 bytes, vaUTF8String
// UTF-8, and vaWString 16-bit units. The lengths count bytes, except for vaWString, where they
// count units.
String TReader::ReadString() {
  TValueType v = ReadValue();
  switch (v) {
    case vaString: {
      Byte len = ReadRaw<Byte>(*this);
      std::string bytes(len, '\0');
      Read(bytes.data(), len);
      return Cp1251ToString(bytes);
    }
    case vaLString:
    case vaUTF8String: {
      std::int32_t len = ReadRaw<std::int32_t>(*this);
      CheckAvailable(len);
      std::string bytes(static_cast<size_t>(len), '\0');
      Read(bytes.data(), len);
      return v == vaLString ? Cp1251ToString(bytes) : Utf8ToString(bytes);
    }
    case vaWString: {
      std::int32_t count = ReadRaw<std::int32_t>(*this);
      if (count < 0) ReadError();
      // Each unit takes two bytes. The product is formed in 64 bits, so a large count cannot
      // overflow it.
      CheckAvailable(static_cast<Int64>(count) * 2);
      String s(static_cast<size_t>(count), u'\0');
      for (std::int32_t i = 0; i < count; ++i) s[i] = static_cast<Char>(ReadRaw<std::uint16_t>(*this));
      return s;
    }
    default:
      --bufPos_;
      InvalidValue();
  }
}

// Reads a length byte and UTF-8 text with no tag in front, the form used for class, component,
// property and set element names. ReadString expects a tag.
String TReader::ReadStr() {
  Byte len = ReadRaw<Byte>(*this);
  std::string bytes(len, '\0');
  Read(bytes.data(), len);
  return Utf8ToString(bytes);
}

// Four words have tags of their own and carry no text. WriteIdent makes the same exchange, so an
// identifier "True" comes back as "True".
String TReader::ReadIdent() {
  TValueType v = ReadValue();
  switch (v) {
    case vaIdent:
      return ReadStr();
    case vaFalse:
      return u"False";
    case vaTrue:
      return u"True";
    case vaNil:
      return u"nil";
    case vaNull:
      return u"Null";
    default:
      --bufPos_;
      InvalidValue();
  }
}

TBytes TReader::ReadBinary() {
  CheckValue(vaBinary);
  std::int32_t len = ReadRaw<std::int32_t>(*this);
  CheckAvailable(len);
  TBytes bytes(static_cast<size_t>(len));
  Read(bytes.data(), len);
  return bytes;
}

// Moves past one whole value, nested ones included, without building it. ReadProperty uses this
// after an error, so a new value tag needs a case here with its exact length.
void TReader::SkipValue() {
  DepthGuard guard(depth_, [this] {
    broken_ = true;
    throw EReadError(u"Invalid stream format");
  });
  auto skip = [this](Int64 n) {
    CheckAvailable(n);
    while (n > 0) {
      // Goes in steps of at most the buffer size, so skipping a large binary value does not
      // enlarge the buffer.
      Integer chunk = static_cast<Integer>(std::min<Int64>(n, bufSize_));
      Fill(chunk);
      bufPos_ += static_cast<size_t>(chunk);
      n -= chunk;
    }
  };
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      break;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      break;
    case vaInt8:
      skip(1);
      break;
    case vaInt16:
      skip(2);
      break;
    case vaInt32:
    case vaSingle:
      skip(4);
      break;
    case vaExtended:
      skip(10);
      break;
    case vaInt64:
    case vaCurrency:
    case vaDate:
    case vaDouble:
      skip(8);
      break;
    case vaString:
    case vaIdent:
      skip(ReadRaw<Byte>(*this));
      break;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
      skip(ReadRaw<std::int32_t>(*this));
      break;
    case vaWString: {
      std::int32_t count = ReadRaw<std::int32_t>(*this);
      if (count < 0) ReadError();
      skip(static_cast<Int64>(count) * 2);
      break;
    }
    case vaSet:
      // A set has no count. Its names end with an empty one, a single zero byte.
      while (!ReadStr().empty()) {
      }
      break;
    case vaCollection:
      // Each item is its order (optional) and a list of named properties, not of bare values.
      while (!EndOfList()) {
        if (IsIntValue(NextValue())) ReadInt64();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      break;
  }
}

Variant TReader::ReadVariant() {
  switch (NextValue()) {
    case vaNil:
      ReadValue();
      return Variant();
    case vaNull:
      ReadValue();
      return Variant::Null();
    // The variant gets the width found in the stream. WriteInteger picks the smallest one that
    // fits, so an Integer variant holding 5 comes back as a ShortInt.
    case vaInt8:
      return Variant(static_cast<ShortInt>(ReadInteger()));
    case vaInt16:
      return Variant(static_cast<SmallInt>(ReadInteger()));
    case vaInt32:
      return Variant(static_cast<Integer>(ReadInteger()));
    case vaInt64:
      return Variant(ReadInt64());
    case vaExtended:
    case vaDouble:
      return Variant(static_cast<double>(ReadFloat()));
    case vaSingle:
      return Variant(ReadSingle());
    case vaCurrency:
      return Variant(ReadCurrency());
    case vaDate:
      return Variant::FromDate(ReadDate());
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String:
      return Variant(ReadString());
    case vaFalse:
    case vaTrue:
      return Variant(ReadBoolean());
    case vaList: {
      DepthGuard guard(depth_, [this] {
        broken_ = true;
        throw EReadError(u"Invalid stream format");
      });
      ReadListBegin();
      std::vector<Variant> items;
      while (!EndOfList()) items.push_back(ReadVariant());
      ReadListEnd();
      return VarArrayOf(items);
    }
    default:
      InvalidValue();
  }
}

Int64 TReader::ReadSetValue(const TTypeInfo* setType) {
  CheckValue(vaSet);
  const TTypeInfo* elements = setType ? setType->CompType : nullptr;
  UInt64 bits = 0;
  String bad;
  for (String name = ReadStr(); !name.empty(); name = ReadStr()) {
    Integer v = GetEnumValue(elements, name);
    // An unknown name is remembered, and reading goes on to the empty name, so the error comes
    // with the whole set consumed. Known ones set their bit: ordinals 0 and 3 give 1 + 8 = 9.
    if (v < 0 || v >= 64)
      bad = name;
    else
      bits |= UInt64(1) << v;
  }
  if (!bad.empty()) InvalidValue();
  return static_cast<Int64>(bits);
}

// Expects the vaCollection tag to be consumed already. When the stream holds items they replace
// the present ones; an empty list leaves the collection as it is.
void TReader::ReadCollection(TCollection* collection) {
  DepthGuard guard(depth_, [this] {
    broken_ = true;
    throw EReadError(u"Invalid stream format");
  });
  collection->BeginUpdate();
  // EndUpdate tells the listeners, which may raise.
  TryFinally(
      [&] {
        if (!EndOfList()) {
          if (fixups_) {
            // Clear below frees the items, so waiting references that were read through one of
            // them must go first. The test covers the whole chain of readers, so it also finds
            // objects nested deeper in an item. It has to run while the items still exist, because
            // it looks into them.
            std::erase_if(*fixups_, [collection](const Fixup& f) {
              return std::any_of(f.readers.begin(), f.readers.end(), [collection](TPersistent* p) {
                auto* item = dynamic_cast<TCollectionItem*>(p);
                return item && item->GetCollection() == collection;
              });
            });
          }
          collection->Clear();
        }
        while (!EndOfList()) {
          // The optional order number is read and dropped; items are added in stream order.
          if (IsIntValue(NextValue())) ReadInt64();
          TCollectionItem* item = collection->Add();
          ReadListBegin();
          while (!EndOfList()) ReadProperty(item);
          ReadListEnd();
        }
        ReadListEnd();
      },
      [&] { collection->EndUpdate(); });
}

Int64 TReader::ReadOrdinalOf(const TPropInfo* info) {
  switch (info->Kind()) {
    case tkInteger:
    case tkInt64:
      // A number may be stored as a named constant, which the map registered for the property's
      // type turns back. Without a map, or with a name it does not know, the value is invalid.
      if (NextValue() == vaIdent) {
        String ident = ReadIdent();
        TIdentToInt map = FindIdentToInt(info->PropType);
        Integer v = 0;
        if (!map || !map(ident, v)) InvalidValue();
        return v;
      }
      return ReadInt64();
    case tkChar:
    case tkWChar:
      return ReadChar();
    case tkEnumeration: {
      // Boolean values have tags of their own, while other enumerations are stored by element
      // name.
      if (info->PropType == TypeInfoBoolean()) return ReadBoolean() ? 1 : 0;
      Integer v = GetEnumValue(info->PropType, ReadIdent());
      if (v < 0) InvalidValue();
      return v;
    }
    case tkSet:
      return ReadSetValue(info->PropType);
    default:
      InvalidValue();
  }
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo* info) {
  switch (info->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
      SetOrdProp(instance, info, ReadOrdinalOf(info));
      return;
    case tkFloat:
      SetFloatProp(instance, info, ReadFloat());
      return;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(instance, info, ReadString());
      return;
    case tkVariant: {
      Variant v = ReadVariant();
      if (!info->SetVar) InvalidValue();
      info->SetVar(instance, v);
      return;
    }
    case tkMethod: {
      // A stored nil clears the handler. Descendent streams use it when the ancestor has a handler
      // and this component has none.
      if (NextValue() == vaNil) {
        ReadValue();
        SetMethodPropByName(instance, info, root_, String());
        return;
      }
      String name = ReadIdent();
      // Handlers are named methods of the root, so root_ must be set before properties are read.
      if (!MethodExists(root_, name)) throw EReadError(u"Method '" + name + u"' not found");
      SetMethodPropByName(instance, info, root_, name);
      return;
    }
    case tkClass: {
      switch (NextValue()) {
        case vaCollection: {
          auto* collection = dynamic_cast<TCollection*>(GetObjectProp(instance, info));
          if (!collection) InvalidValue();
          // Takes the tag that ReadCollection expects to be gone.
          ReadValue();
          ReadCollection(collection);
          return;
        }
        case vaNil:
          ReadValue();
          SetObjectProp(instance, info, nullptr);
          return;
        case vaIdent: {
          String name = ReadIdent();
          // An identifier can only name a component, so the property's class has to be TComponent
          // or derive from it.
          if (!info->PropType->ClassType ||
              !info->PropType->ClassType->InheritsFrom(TComponent::StaticClass()))
            InvalidValue();
          // The component named may come later in the stream, so within ReadData the reference
          // waits in the list. The copy of instances_ records the objects being read, for the
          // cleanup in ReadCollection. Outside ReadData there is no later moment, and the name
          // must resolve now.
          if (fixups_) {
            fixups_->push_back(Fixup{instance, info, name, instances_});
          } else {
            TComponent* c = ResolveReference(name);
            if (!c) throw EReadError(u"Invalid reference to component '" + name + u"'");
            SetObjectProp(instance, info, c);
          }
          return;
        }
        default:
          InvalidValue();
      }
    }
    default:
      InvalidValue();
  }
}

void TReader::PropertyError(const TPersistent* instance, const String& path, const String& message) {
  String name;
  if (auto* c = dynamic_cast<const TComponent*>(instance))
    name = c->GetName();
  else if (instance)
    name = instance->GetNamePath();
  String full = u"Error reading " + name + (name.empty() ? u"" : u".") + path + u": " + message;
  bool handled = false;
  // An OnError handler comes before the tolerant mode: when it leaves handled false, the error is
  // raised and not collected.
  if (OnError) {
    OnError(this, full, handled);
  } else if (tolerant_) {
    errors_.push_back(full);
    handled = true;
  }
  if (!handled) throw EReadError(full);
}

void TReader::ReadProperty(TPersistent* instance) {
  String path = ReadStr();
  // Remembers where the value starts, behind the name, so that an error can skip the value as a
  // whole.
  Int64 valueStart = Tell();
  instances_.push_back(instance);
  // Takes the instance off the chain on every way out, the early return and exceptions included.
  struct Pop {
    std::vector<TPersistent*>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{instances_};
  try {
    TPersistent* target = instance;
    size_t start = 0;
    // Follows the objects along a dotted name. For "Font.Size" it steps from the instance into the
    // object of "Font", leaving "Size" as the property to set there.
    for (size_t dot = path.find(u'.'); dot != String::npos; dot = path.find(u'.', start)) {
      String part = path.substr(start, dot - start);
      const TPropInfo* info = GetPropInfo(target, part);
      TPersistent* sub = nullptr;
      if (info && info->Kind() == tkClass) sub = dynamic_cast<TPersistent*>(info->GetObj(target));
      if (!sub) throw EReadError(u"Invalid property path");
      target = sub;
      start = dot + 1;
    }
    String last = path.substr(start);
    if (const TPropInfo* info = GetPropInfo(target, last)) {
      ReadPropValue(target, info);
      return;
    }
    // The name is not a published property, so the object is asked for its own ones. Its
    // DefineProperties calls come back to DefineProperty below, which runs the reader whose name
    // equals propName_.
    propName_ = last;
    propFound_ = false;
    target->DefineProperties(this);
    propName_.clear();
    if (!propFound_) throw EReadError(u"Property " + last + u" does not exist");
  } catch (const Exception& e) {
    propName_.clear();
    // After a damaged stream, skipping would read from an unknown place, so the error is passed on
    // unchanged.
    if (broken_) throw;
    // Whatever part of the value was read, the next property starts after all of it.
    SeekTo(valueStart);
    // The value's own tags tell its length, so the next property is found even if the failed read
    // stopped halfway.
    SkipValue();
    PropertyError(instance, path, e.Message());
  }
}

void TReader::DefineProperty(const String& name, TReaderProc readData, TWriterProc, bool) {
  // Lets through only the property that ReadProperty is looking for, and only its first match.
  // Outside such a search propName_ is empty and nothing is read.
  if (propFound_ || propName_.empty() || !readData || !SameText(name, propName_)) return;
  propFound_ = true;
  readData(this);
}

void TReader::DefineBinaryProperty(const String& name, TStreamProc readData, TStreamProc, bool) {
  if (propFound_ || propName_.empty() || !readData || !SameText(name, propName_)) return;
  propFound_ = true;
  TBytes bytes = ReadBinary();
  // The reader gets a stream of its own with just this value's bytes, so it cannot run on into the
  // next property, however much or little it reads.
  TMemoryStream data;
  if (!bytes.empty()) data.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  data.SetPosition(0);
  readData(&data);
}

TComponentClass TReader::FindComponentClass(const String& className) {
  TComponentClass cls = nullptr;
  // The event may name a class first. Failing that, the registered classes are searched.
  if (OnFindComponentClass) OnFindComponentClass(this, className, cls);
  if (!cls) cls = FindClass(className);
  if (!cls->InheritsFrom(TComponent::StaticClass()))
    throw EClassNotFound(u"Class '" + className + u"' is not a component class");
  return cls;
}

TComponent* TReader::ResolveReference(const String& name) {
  if (!root_) return nullptr;
  size_t dot = name.find(u'.');
  if (dot == String::npos) {
    if (SameText(root_->GetName(), name)) return root_;
    return root_->FindComponent(name);
  }
  String first = name.substr(0, dot), rest = name.substr(dot + 1);
  // The first part is looked up as the root itself, then among its components, then with the
  // global finder, so a local name hides a global one.
  TComponent* base = SameText(first, root_->GetName()) ? root_ : root_->FindComponent(first);
  if (!base) base = FindGlobalComponent(first);
  if (!base) return nullptr;
  // Steps down one owner per part. For "Form2.Panel1.Edit1" the base is "Form2", the loop moves to
  // "Panel1", and "Edit1" is found there at the end.
  for (size_t d = rest.find(u'.'); base && d != String::npos; d = rest.find(u'.')) {
    base = base->FindComponent(rest.substr(0, d));
    rest = rest.substr(d + 1);
  }
  return base ? base->FindComponent(rest) : nullptr;
}

void TReader::FixupReferences() {
  std::vector<Fixup> fixups;
  // Takes the list over before property setters run, so the loop does not walk a list that is
  // still in use.
  fixups.swap(*fixups_);
  for (const Fixup& f : fixups) {
    TComponent* c = ResolveReference(f.name);
    try {
      if (!c) throw EReadError(u"Invalid reference to component '" + f.name + u"'");
      SetObjectProp(f.instance, f.info, c);
    } catch (const Exception& e) {
      // A reference that fails goes the same way as a bad property, so a tolerant read records it
      // and continues with the next.
      PropertyError(f.instance, f.info->Name, e.Message());
    }
  }
}

void TReader::ReadDataInner(TComponent* instance) {
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
  TComponent* oldParent = parent_;
  TComponent* oldOwner = owner_;
  // The children that follow belong to the parent and owner this component names, with the root as
  // owner when it names none. The old pair returns afterwards, since the component's siblings need
  // it.
  parent_ = instance->GetChildParent();
  owner_ = instance->GetChildOwner();
  if (!owner_) owner_ = root_;
  auto restore = MakeScopeExit([&] {
    parent_ = oldParent;
    owner_ = oldOwner;
  });
  while (!EndOfList()) ReadComponent(nullptr);
  ReadListEnd();
}

void TReader::ReadData(TComponent* instance) {
  // A nested call adds to the list of the outermost one, which resolves the references when the
  // whole tree is there. Resolving earlier would miss components that come later.
  if (fixups_) {
    ReadDataInner(instance);
    return;
  }
  std::vector<Fixup> fixups;
  fixups_ = &fixups;
  // The list is a local variable, so the pointer to it must not outlive this call, also when
  // reading fails.
  auto clearFixups = MakeScopeExit([&] { fixups_ = nullptr; });
  ReadDataInner(instance);
  FixupReferences();
}

// Reads one component into the one given, into an existing one of that name, or into a new one.
// The prefix and both names come first, because they decide which.
TComponent* TReader::ReadComponent(TComponent* component) {
  DepthGuard guard(depth_, [this] {
    broken_ = true;
    throw EReadError(u"Invalid stream format");
  });
  TFilerFlags flags;
  Integer childPos = 0;
  ReadPrefix(flags, childPos);
  String className = ReadStr();
  String name = ReadStr();
  TComponent* result = component;
  bool created = false;
  if (!result) {
    TComponent* existing = owner_ && !name.empty() ? owner_->FindComponent(name) : nullptr;
    // An inherited component must be there already. The event may supply it, but its class is not
    // created here.
    if (flags.Contains(ffInherited)) {
      result = existing;
      if (!result && OnAncestorNotFound) OnAncestorNotFound(this, name, GetClass(className), result);
      if (!result) throw EReadError(u"Ancestor for '" + name + u"' not found");
    } else if (existing && SameText(existing->ClassName(), className)) {
      // Reading into a tree that already has this component: only the named properties change.
      result = existing;
    } else {
      TComponentClass cls = FindComponentClass(className);
      if (OnCreateComponent) OnCreateComponent(this, cls, result);
      if (!result) result = cls->Create<TComponent>(owner_);
      created = true;
    }
  }
  size_t loadedMark = loaded_ ? loaded_->size() : 0;
  auto undo = MakeScopeExit([&] {
    if (created) {
      // Cuts the list back to its length before this component, which removes it and the children
      // added after it. ReadRootComponent then does not meet deleted components during its own
      // cleanup.
      if (loaded_) loaded_->resize(std::min(loaded_->size(), loadedMark));
      delete result;
    } else {
      result->SetReading(false);
    }
  });
  // The name is set under the guard, so a name that is refused also frees the new component.
  if (created) result->SetName(name);
  result->SetLoading(true);
  result->SetReading(true);
  // A component reached twice is listed once, so Loaded runs once for it.
  if (loaded_ && std::find(loaded_->begin(), loaded_->end(), result) == loaded_->end())
    loaded_->push_back(result);
  // The parent is set before the body is read, so properties are applied to a component that
  // already has its place.
  if (parent_ && parent_ != result && result->HasParent()) result->SetParentComponent(parent_);
  if (flags.Contains(ffChildPos) && parent_) parent_->SetChildOrder(result, childPos);
  result->ReadState(this);
  result->SetReading(false);
  undo.Release();
  return result;
}

void TReader::SetRootName(TComponent* root, const String& name) {
  if (name.empty() || SameText(root->GetName(), name)) return;
  try {
    root->SetName(name);
    return;
  } catch (const EComponentError&) {
    // For a name that is no identifier a suffix would not help, so the error goes on to the
    // caller.
    if (!IsValidIdent(name)) throw;
  }
  // Another component of the owner has the name: take the first free "Name_n", as the class library does.
  for (int i = 1;; ++i) {
    String candidate = name + u"_" + IntToStr(i);
    // A root without an owner has nobody to clash with, so the first candidate is taken.
    if (!root->GetOwner() || !root->GetOwner()->FindComponent(candidate)) {
      root->SetName(candidate);
      return;
    }
  }
}

// Reads a whole stream into root, or into a new component when root is null; that one has no owner
// and belongs to the caller. If reading fails, a new root is deleted, while a given one stays,
// with its reading and loading marks cleared.
TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  TFilerFlags flags;
  Integer childPos = 0;
  ReadPrefix(flags, childPos);
  String className = ReadStr();
  String name = ReadStr();
  bool created = false;
  if (!root) {
    root = FindComponentClass(className)->Create<TComponent>(nullptr);
    created = true;
  }
  std::vector<TComponent*> loaded;
  // Points to a local list, so it is cleared on failure by the guard and on success by hand, once
  // the guard is released.
  loaded_ = &loaded;
  root_ = root;
  lookupRoot_ = root;
  owner_ = root;
  parent_ = nullptr;
  auto undo = MakeScopeExit([&] {
    loaded_ = nullptr;
    if (created) {
      delete root;
    } else {
      for (TComponent* c : loaded) {
        // A component may have been deleted during the failed read. The test compares addresses
        // while walking the root's tree, so it does not touch c before c is known to exist.
        if (!IsOwnedBy(root, c)) continue;
        c->SetReading(false);
        c->SetLoading(false);
      }
    }
    root_ = lookupRoot_ = owner_ = nullptr;
  });
  SetRootName(root, name);
  root->SetLoading(true);
  root->SetReading(true);
  // The root is listed before its children, so its Loaded runs first.
  loaded.push_back(root);
  root->ReadState(this);
  root->SetReading(false);
  // Loaded runs for the whole list before this code clears the first loading mark. Merging the two
  // loops would let a later Loaded meet components whose mark is already gone.
  for (TComponent* c : loaded) c->Loaded();
  for (TComponent* c : loaded) c->SetLoading(false);
  undo.Release();
  loaded_ = nullptr;
  return root;
}

// ======================= TWriter =======================

TWriter::TWriter(TStream* stream, Integer bufSize)
    : TFiler(stream), bufSize_(std::max<Integer>(bufSize, 16)) {
  buffer_.reserve(static_cast<size_t>(bufSize_));
}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // Callers that must know flush themselves; a destructor cannot report.
  }
}

void TWriter::FlushBuffer() {
  if (buffer_.empty()) return;
  std::vector<Byte> pending;
  // Empties the buffer before writing. If the write raises, the destructor's own flush does not
  // send the same bytes again.
  pending.swap(buffer_);
  stream_->WriteBuffer(pending.data(), static_cast<Integer>(pending.size()));
}

void TWriter::Write(const void* buffer, Integer count) {
  if (count <= 0) return;
  const Byte* p = static_cast<const Byte*>(buffer);
  // A single large write may take the buffer beyond its set size; it is then flushed whole.
  buffer_.insert(buffer_.end(), p, p + count);
  if (buffer_.size() >= static_cast<size_t>(bufSize_)) FlushBuffer();
}

namespace {
template <class T>
void WriteRaw(TWriter& w, T v) {
  w.Write(&v, sizeof v);
}
}  // namespace

void TWriter::WriteValue(TValueType value) { WriteRaw<Byte>(*this, value); }

void TWriter::WriteSignature() { Write(kSignature, 4); }

void TWriter::WritePrefix(TFilerFlags flags, Integer childPos) {
  // Without flags there is no prefix at all, and ReadPrefix finds the length of the class name
  // instead.
  if (flags.Empty()) return;
  WriteRaw<Byte>(*this, static_cast<Byte>(0xF0 | flags.Bits()));
  if (flags.Contains(ffChildPos)) WriteInteger(childPos);
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

void TWriter::WriteChar(Char value) { WriteString(String(1, value)); }

// Picks the shortest form that holds the value: 100 takes vaInt8, 200 takes vaInt16 and 40000
// takes vaInt32. Readers must therefore accept any of the sizes.
void TWriter::WriteInteger(Int64 value) {
  if (value >= -128 && value <= 127) {
    WriteValue(vaInt8);
    WriteRaw<std::int8_t>(*this, static_cast<std::int8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    WriteValue(vaInt16);
    WriteRaw<std::int16_t>(*this, static_cast<std::int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteValue(vaInt32);
    WriteRaw<std::int32_t>(*this, static_cast<std::int32_t>(value));
  } else {
    WriteValue(vaInt64);
    WriteRaw<std::int64_t>(*this, value);
  }
}

void TWriter::WriteFloat(Extended value) {
  WriteValue(vaExtended);
  // The array has room for the whole variable with its padding; the value itself is in the first
  // 10 bytes, and just those are written.
  Byte raw[16] = {};
  std::memcpy(raw, &value, sizeof value);
  Write(raw, 10);
}

void TWriter::WriteSingle(Single value) {
  WriteValue(vaSingle);
  WriteRaw<float>(*this, value);
}

void TWriter::WriteDouble(Double value) {
  WriteValue(vaDouble);
  WriteRaw<double>(*this, value);
}

void TWriter::WriteCurrency(Currency value) {
  WriteValue(vaCurrency);
  WriteRaw<std::int64_t>(*this, value.Value);
}

void TWriter::WriteDate(TDateTime value) {
  WriteValue(vaDate);
  WriteRaw<double>(*this, value);
}

void TWriter::WriteString(const String& value) {
  // ASCII characters have the same single byte in Windows-1251, which is how ReadString decodes
  // these two tags. Up to 255 characters take a length byte, and 300 take a 32-bit length. One
  // character outside ASCII puts the whole text into 16-bit units.
  if (IsAscii(value)) {
    if (value.size() <= 255) {
      WriteValue(vaString);
      WriteRaw<Byte>(*this, static_cast<Byte>(value.size()));
    } else {
      WriteValue(vaLString);
      WriteRaw<std::int32_t>(*this, static_cast<std::int32_t>(value.size()));
    }
    for (Char c : value) WriteRaw<char>(*this, static_cast<char>(c));
    return;
  }
  WriteValue(vaWString);
  WriteRaw<std::int32_t>(*this, static_cast<std::int32_t>(value.size()));
  for (Char c : value) WriteRaw<std::uint16_t>(*this, c);
}

void TWriter::WriteUTF8Str(const String& value) {
  std::string bytes = StringToUtf8(value);
  WriteValue(vaUTF8String);
  WriteRaw<std::int32_t>(*this, static_cast<std::int32_t>(bytes.size()));
  Write(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TWriter::WriteStr(const String& value) {
  std::string bytes = StringToUtf8(value);
  // The limit counts UTF-8 bytes, not characters: 128 Cyrillic letters take 256 bytes and are
  // refused.
  if (bytes.size() > 255) throw EWriteError(u"Stream write error");
  WriteRaw<Byte>(*this, static_cast<Byte>(bytes.size()));
  Write(bytes.data(), static_cast<Integer>(bytes.size()));
}

// The four words with tags of their own are recognized without regard to case and come back from
// ReadIdent in its fixed spelling.
void TWriter::WriteIdent(const String& ident) {
  if (SameText(ident, u"False"))
    WriteValue(vaFalse);
  else if (SameText(ident, u"True"))
    WriteValue(vaTrue);
  else if (SameText(ident, u"nil"))
    WriteValue(vaNil);
  else if (SameText(ident, u"Null"))
    WriteValue(vaNull);
  else {
    WriteValue(vaIdent);
    WriteStr(ident);
  }
}

void TWriter::WriteBinary(const TBytes& bytes) {
  WriteValue(vaBinary);
  WriteRaw<std::int32_t>(*this, static_cast<std::int32_t>(bytes.size()));
  Write(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TWriter::WriteVariant(const Variant& value) {
  TVarType type = value.Type();
  if (value.IsArray()) throw EWriteError(u"Stream write error");
  switch (type) {
    case varEmpty:
      WriteValue(vaNil);
      return;
    case varNull:
      WriteValue(vaNull);
      return;
    case varShortInt:
    case varSmallint:
    case varInteger:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      WriteInteger(value.AsInt64());
      return;
    case varUInt64: {
      UInt64 u = value.AsUInt64();
      // The stream has only signed integers, so a larger value would come back negative.
      if (u > static_cast<UInt64>(INT64_MAX)) throw EWriteError(u"Stream write error");
      WriteInteger(static_cast<Int64>(u));
      return;
    }
    case varSingle:
      WriteSingle(value.AsSingle());
      return;
    case varDouble:
      // A double is stored in the extended form, and ReadVariant turns it back into a double.
      WriteFloat(value.AsDouble());
      return;
    case varCurrency:
      WriteCurrency(value.AsCurrency());
      return;
    case varDate:
      WriteDate(value.AsDateTime());
      return;
    case varBoolean:
      WriteBoolean(value.AsBoolean());
      return;
    case varString:
    case varUString:
    case varOleStr:
      WriteString(value.AsString());
      return;
    case varObject:
    case varError:
      throw EWriteError(u"Stream write error");
    default:
      break;
  }
  String text;
  // Other variant types are stored as their text. A type that has none is reported as a write
  // error.
  try {
    text = value.AsString();
  } catch (const Exception&) {
    throw EWriteError(u"Stream write error");
  }
  WriteString(text);
}

// Puts the path of the enclosing objects in front, so "Size" inside "Font" is written as
// "Font.Size", the form ReadProperty takes apart.
void TWriter::WritePropName(const String& name) { WriteStr(propPath_ + name); }

void TWriter::WriteCollection(TCollection* collection) {
  WriteValue(vaCollection);
  if (collection) {
    for (int i = 0; i < collection->GetCount(); ++i) {
      WriteListBegin();
      String savedPath = propPath_;
      TPersistent* savedAncestor = ancestor_;
      // An item's properties form a list of their own, so their names start without the outer
      // path. With no ancestor they are compared with their defaults. Both settings return after
      // the item, also when writing raises.
      propPath_.clear();
      ancestor_ = nullptr;
      {
        auto restore = MakeScopeExit([&] {
          propPath_ = savedPath;
          ancestor_ = savedAncestor;
        });
        WriteProperties(collection->GetItem(i));
      }
      WriteListEnd();
    }
  }
  WriteListEnd();
}

// Gives the name ResolveReference can find again: the bare name for a component of the root or one
// without an owner, and "Owner.Name" for others. An empty result means that the component cannot
// be named, and WriteProperty then leaves the property out.
String TWriter::ComponentReferenceName(const TComponent* component) const {
  if (component == root_) return root_->GetName();
  if (component->GetName().empty()) return String();
  const TComponent* owner = component->GetOwner();
  if (!owner || owner == lookupRoot_) return component->GetName();
  if (owner->GetName().empty()) return String();
  return owner->GetName() + u"." + component->GetName();
}

void TWriter::WriteProperties(TPersistent* instance) {
  for (const TPropInfo* info : GetPropList(instance)) {
    if (!info->IsStored(instance)) continue;
    if (info->IsReadOnly()) {
      // A read-only object property still stores its sub-object's own properties.
      if (info->Kind() != tkClass) continue;
      TObject* obj = info->GetObj(instance);
      auto* comp = dynamic_cast<TComponent*>(obj);
      if (!dynamic_cast<TPersistent*>(obj) || (comp && !comp->GetComponentStyle().Contains(csSubComponent)))
        continue;
    }
    WriteProperty(instance, info);
  }
  // Properties that are not published come last, through DefineProperty and DefineBinaryProperty.
  instance->DefineProperties(this);
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo* info) {
  // The ancestor counts only if it has this very property. Otherwise the value is compared with
  // its default, as for a component without an ancestor.
  TPersistent* ancestor = ancestor_ && GetPropInfo(ancestor_, info->Name) == info ? ancestor_ : nullptr;
  switch (info->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
      Int64 v = info->GetOrd(instance);
      // With an ancestor the default plays no part: a value equal to the default is still written
      // when the ancestor differs. Without one, a property that declares no default is written
      // whatever its value.
      if (ancestor ? v == info->GetOrd(ancestor) : info->HasDefault && v == info->Default) return;
      WritePropName(info->Name);
      switch (info->Kind()) {
        case tkEnumeration:
          if (info->PropType == TypeInfoBoolean())
            WriteBoolean(v != 0);
          else
            WriteIdent(GetEnumName(info->PropType, static_cast<Integer>(v)));
          return;
        case tkSet:
          WriteValue(vaSet);
          for (int i = 0; i < 64; ++i)
            if ((static_cast<UInt64>(v) >> i) & 1) WriteStr(GetEnumName(info->PropType->CompType, i));
          WriteStr(String());
          return;
        case tkChar:
        case tkWChar:
          WriteChar(static_cast<Char>(v));
          return;
        default: {
          String ident;
          TIntToIdent map = FindIntToIdent(info->PropType);
          // The map takes 32-bit numbers, so a larger value is written as a number without asking
          // it.
          if (map && v >= INT32_MIN && v <= INT32_MAX && map(static_cast<Integer>(v), ident))
            WriteIdent(ident);
          else
            WriteInteger(v);
          return;
        }
      }
    }
    case tkFloat: {
      Extended v = info->GetFloat(instance);
      if (ancestor ? v == info->GetFloat(ancestor) : v == 0) return;
      WritePropName(info->Name);
      // The type decides the tag, and dates are tested first because they are floating-point
      // values too.
      if (info->PropType == TypeInfoDateTime())
        WriteDate(static_cast<TDateTime>(v));
      else if (info->PropType->FloatType == TFloatType::ftSingle)
        WriteSingle(static_cast<Single>(v));
      else if (info->PropType->FloatType == TFloatType::ftCurr)
        WriteCurrency(Currency(v));
      else
        WriteFloat(v);
      return;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
      String v = info->GetStr(instance);
      if (ancestor ? v == info->GetStr(ancestor) : v.empty()) return;
      WritePropName(info->Name);
      WriteString(v);
      return;
    }
    case tkMethod: {
      String name = GetMethodPropName(instance, info, root_);
      // Each handler is named against its own root, so the two sides can be compared by name.
      if (ancestor ? name == GetMethodPropName(ancestor, info, rootAncestor_) : name.empty()) return;
      WritePropName(info->Name);
      if (name.empty())
        WriteValue(vaNil);
      else
        WriteIdent(name);
      return;
    }
    case tkVariant: {
      Variant v;
      info->GetVar(instance, v);
      if (ancestor) {
        Variant a;
        info->GetVar(ancestor, a);
        if (VarSameValue(v, a)) return;
      } else if (v.IsEmpty()) {
        return;
      }
      WritePropName(info->Name);
      WriteVariant(v);
      return;
    }
    case tkClass: {
      TObject* obj = info->GetObj(instance);
      TObject* ancestorObj = ancestor ? info->GetObj(ancestor) : nullptr;
      if (!obj) {
        // A missing object is written as nil only to override one in the ancestor.
        if (ancestorObj) {
          WritePropName(info->Name);
          WriteValue(vaNil);
        }
        return;
      }
      auto* comp = dynamic_cast<TComponent*>(obj);
      // A component that is not a subcomponent is stored by name, not with its contents. The same
      // name in the ancestor counts as unchanged, although the two are different objects.
      if (comp && !comp->GetComponentStyle().Contains(csSubComponent)) {
        String ref = ComponentReferenceName(comp);
        if (ref.empty()) return;
        if (auto* ancestorComp = dynamic_cast<TComponent*>(ancestorObj);
            ancestorComp && SameText(ancestorComp->GetName(), comp->GetName()))
          return;
        WritePropName(info->Name);
        WriteIdent(ref);
        return;
      }
      if (auto* collection = dynamic_cast<TCollection*>(obj)) {
        auto* ancestorCollection = dynamic_cast<TCollection*>(ancestorObj);
        if (ancestor ? ancestorCollection && CollectionsEqual(collection, ancestorCollection)
                     : collection->GetCount() == 0)
          return;
        WritePropName(info->Name);
        WriteCollection(collection);
        return;
      }
      if (auto* sub = dynamic_cast<TPersistent*>(obj)) {
        String savedPath = propPath_;
        TPersistent* savedAncestor = ancestor_;
        // A nested object gets no value of its own; its properties are written into the same list
        // under longer names. If none of them differs, nothing is written for it.
        propPath_ += info->Name + u".";
        ancestor_ = dynamic_cast<TPersistent*>(ancestorObj);
        auto restore = MakeScopeExit([&] {
          propPath_ = savedPath;
          ancestor_ = savedAncestor;
        });
        WriteProperties(sub);
      }
      return;
    }
    default:
      return;
  }
}

void TWriter::DefineProperty(const String& name, TReaderProc, TWriterProc writeData, bool hasData) {
  // The object decides through hasData whether there is something to store; no comparison with an
  // ancestor is made here.
  if (!hasData || !writeData) return;
  WritePropName(name);
  writeData(this);
}

void TWriter::DefineBinaryProperty(const String& name, TStreamProc, TStreamProc writeData, bool hasData) {
  if (!hasData || !writeData) return;
  // The length precedes the data, so the data is collected in memory first.
  TMemoryStream data;
  writeData(&data);
  WritePropName(name);
  WriteValue(vaBinary);
  WriteRaw<std::int32_t>(*this, static_cast<std::int32_t>(data.GetSize()));
  Write(data.Memory(), static_cast<Integer>(data.GetSize()));
}

void TWriter::WriteData(TComponent* instance) {
  TFilerFlags flags;
  // ReadComponent takes this flag to mean that the component exists already and must be found by
  // name.
  if (ancestor_) flags.Include(ffInherited);
  if (instance->GetComponentState().Contains(csInline)) flags.Include(ffInline);
  // A length byte of 0xF0 or more would read back as a prefix.
  if (StringToUtf8(instance->ClassName()).size() >= 0xF0) throw EWriteError(u"Stream write error");
  WritePrefix(flags, 0);
  WriteStr(instance->ClassName());
  WriteStr(instance->GetName());
  WriteProperties(instance);
  WriteListEnd();
  if (!ignoreChildren_) {
    TPersistent* saved = ancestor_;
    instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
    ancestor_ = saved;
  }
  // The list of children is closed even when they are left out, because ReadDataInner expects two
  // lists.
  WriteListEnd();
}

void TWriter::WriteComponent(TComponent* component) {
  TPersistent* savedAncestor = ancestor_;
  if (component == root_)
    ancestor_ = rootAncestor_;
  else
    ancestor_ = rootAncestor_ ? rootAncestor_->FindComponent(component->GetName()) : nullptr;
  component->SetWriting(true);
  auto restore = MakeScopeExit([&] {
    component->SetWriting(false);
    ancestor_ = savedAncestor;
  });
  component->WriteState(this);
}

void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
  rootAncestor_ = ancestor;
  ancestor_ = ancestor;
  root_ = root;
  lookupRoot_ = root;
  WriteSignature();
  WriteComponent(root);
  // Flushing here lets a write error reach the caller, since the destructor swallows it.
  FlushBuffer();
}

void TWriter::WriteRootComponent(TComponent* root) { WriteDescendent(root, nullptr); }

// Writes both collections to memory and compares the bytes, so they are equal when their stored
// properties are. The owners serve as roots for naming components and handlers. Two null pointers
// are equal, and a single one differs from any collection.
bool CollectionsEqual(TCollection* c1, TCollection* c2, TComponent* owner1, TComponent* owner2) {
  if (c1 == c2) return true;
  if (!c1 || !c2 || c1->ClassType() != c2->ClassType() || c1->GetCount() != c2->GetCount()) return false;
  auto bytes = [](TCollection* c, TComponent* owner) {
    TMemoryStream stream;
    {
      TWriter writer(&stream, 1024);
      writer.SetRoot(owner);
      writer.WriteCollection(c);
      writer.FlushBuffer();
    }
    const Byte* p = static_cast<const Byte*>(stream.Memory());
    return std::vector<Byte>(p, p + stream.GetSize());
  };
  return bytes(c1, owner1) == bytes(c2, owner2);
}

// ======================= Stream helpers =======================

TComponent* TStream::ReadComponent(TComponent* instance) {
  // When the reader goes, it gives back what it read ahead, so the stream stands right after the
  // component and another can be read from there.
  TReader reader(this, 4096);
  return reader.ReadRootComponent(instance);
}

void TStream::WriteComponent(TComponent* instance) { WriteDescendent(instance, nullptr); }

void TStream::WriteDescendent(TComponent* instance, TComponent* ancestor) {
  TWriter writer(this, 4096);
  writer.WriteDescendent(instance, ancestor);
}

TComponent* ReadComponentFromStream(TStream* stream, TComponent* instance, bool tolerant,
                                    std::vector<String>* errors) {
  TStreamOriginalFormat format = TestStreamFormat(stream);
  if (format == sofUnknown) throw EFilerError(u"Invalid stream format.");
  auto read = [&](TStream* binary) {
    TReader reader(binary, 4096);
    reader.SetTolerant(tolerant);
    TComponent* result = reader.ReadRootComponent(instance);
    // The errors are handed over only after a successful read; if it raises, the caller's list
    // keeps its old contents.
    if (errors) *errors = reader.Errors();
    return result;
  };
  if (format == sofBinary) return read(stream);
  TMemoryStream binary;
  ObjectTextToBinary(stream, &binary);
  // The conversion leaves the position behind what it wrote, and the reader starts at the current
  // position.
  binary.SetPosition(0);
  return read(&binary);
}
