// Streams over memory, files, strings and compiled-in resources.
#include "platform/classes/Streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

// ---- TStream ----

void TStream::ReadBuffer(void* buffer, Integer count) {
  // Zero is accepted without calling Read and a negative count raises. When a short count raises,
  // the bytes that did arrive are already in the buffer and the position has moved past them.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, Integer count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError(u"Stream write error");
}

// Measures by seeking to the end and back, so it needs a seekable stream. The position is saved
// first and restored last; between those steps the stream stands at its end.
Int64 TStream::GetSize() {
  Int64 pos = Seek(0, soCurrent);
  Int64 size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// Resizing is refused by default; a stream that can change its length overrides this.
void TStream::SetSize(Int64) { throw EStreamError(u"Stream size cannot be changed"); }

// Moves the data in blocks of at most 61440 bytes: a count of 100000 goes as 61440 and then 38560.
// If the source runs out early, ReadBuffer raises, and the blocks copied before that stay written.
// An empty source with count 0 copies nothing and returns 0.
Int64 TStream::CopyFrom(TStream* source, Int64 count) {
  if (count == 0) {
    source->SetPosition(0);
    count = source->GetSize();
  }
  constexpr Integer kBuffer = 0xF000;
  std::vector<Byte> buffer(static_cast<size_t>(std::min<Int64>(std::max<Int64>(count, 1), kBuffer)));
  Int64 left = count;
  while (left > 0) {
    Integer n = static_cast<Integer>(std::min<Int64>(left, static_cast<Int64>(buffer.size())));
    source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// Returns what lies between the position and the end, and leaves the stream at its end. A position
// at or past the end gives an empty array.
TBytes TStream::ReadAllBytes() {
  Int64 left = GetSize() - GetPosition();
  TBytes bytes(static_cast<size_t>(std::max<Int64>(left, 0)));
  if (!bytes.empty()) ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return bytes;
}

// ---- TCustomMemoryStream ----

void TCustomMemoryStream::SetPointer(void* memory, Int64 size) {
  // Neither frees the previous block nor touches the position; ownership of the memory is the
  // business of the descendant.
  memory_ = memory;
  size_ = size;
}

Integer TCustomMemoryStream::Read(void* buffer, Integer count) {
  // A position before the start or past the end is legal after Seek, so both cases are answered
  // here with 0 bytes instead of touching memory.
  if (position_ < 0 || count <= 0) return 0;
  Int64 available = size_ - position_;
  if (available <= 0) return 0;
  Integer n = static_cast<Integer>(std::min<Int64>(available, count));
  std::memcpy(buffer, static_cast<const Byte*>(memory_) + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// The result is not clamped to the content: Read and Write deal with a position outside it when
// they are called.
Int64 TCustomMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning:
      position_ = offset;
      break;
    case soCurrent:
      position_ += offset;
      break;
    case soEnd:
      position_ = size_ + offset;
      break;
  }
  return position_;
}

void TCustomMemoryStream::SaveToStream(TStream* stream) {
  // Writes the whole content from its first byte, whatever the current position, and leaves that
  // position alone.
  if (size_ > 0) stream->WriteBuffer(memory_, static_cast<Integer>(size_));
}

void TCustomMemoryStream::SaveToFile(const String& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(&file);
}

// ---- TMemoryStream ----

// A descendant that keeps its bytes elsewhere clears the pointer in its own destructor.
TMemoryStream::~TMemoryStream() { std::free(memory_); }

// Realloc takes the capacity by reference and may round it up, so capacity_ must be stored after
// the call. If Realloc raises, the pointer, size and capacity all keep their old values.
void TMemoryStream::SetCapacity(Int64 newCapacity) {
  const Int64 oldCapacity = capacity_;
  void* block = Realloc(newCapacity);
  SetPointer(block, size_);
  capacity_ = newCapacity;
  // Room set aside in one large step is about to be filled: its pages are made in one call rather
  // than one fault each, which costs far more (most of all in a virtual machine).
  if (newCapacity - oldCapacity >= (Int64{1} << 20)) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<uintptr_t>(block);
    // Only whole pages past the old capacity and the data are populated, so the start rounds up
    // and the end rounds down. With 4096-byte pages, an empty stream, a block at 0x10010 and a new
    // capacity of 0x100000, the range is 0x11000 to 0x110000, which is 255 pages.
    const uintptr_t from =
        (base + static_cast<uintptr_t>(std::max(oldCapacity, size_)) + page - 1) & ~(page - 1);
    const uintptr_t to = (base + static_cast<uintptr_t>(newCapacity)) & ~(page - 1);
    // Older kernels refuse the advice; the pages then come one fault at a time as before.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  }
}

void* TMemoryStream::Realloc(Int64& newCapacity) {
  // Rounds up to a multiple of 8192 unless the request equals the current size, which allows
  // trimming to an exact fit. With 5000 bytes held, asking for 5001 gives 8192, while asking for
  // 5000 stays 5000.
  if (newCapacity > 0 && newCapacity != size_)
    newCapacity = (newCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  if (newCapacity == capacity_) return memory_;
  // Zero is handled apart because realloc with size 0 has no portable result. The caller stores
  // the returned null in place of the freed pointer.
  if (newCapacity == 0) {
    std::free(memory_);
    return nullptr;
  }
  // The result goes into a local first: when realloc fails the old block is still valid, and
  // memory_ must go on pointing to it.
  void* block = std::realloc(memory_, static_cast<size_t>(newCapacity));
  if (!block) throw EStreamError(u"Out of memory while expanding memory stream");
  return block;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
}

void TMemoryStream::SetSize(Int64 newSize) {
  if (newSize < 0) throw EStreamError(u"Stream size cannot be negative");
  Int64 oldPosition = position_;
  Int64 oldSize = size_;
  // Capacity comes first, while size_ still holds the old length, because Realloc compares the
  // request with it and the zero fill below needs the room to exist.
  SetCapacity(newSize);
  size_ = newSize;
  if (newSize > oldSize)
    std::memset(static_cast<Byte*>(memory_) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
  // After a shrink, a position beyond the new end is pulled back to it; otherwise the position
  // stays where it was.
  if (oldPosition > newSize) Seek(0, soEnd);
}

Integer TMemoryStream::Write(const void* buffer, Integer count) {
  if (position_ < 0 || count <= 0) return 0;
  Int64 end = position_ + count;
  // Writing inside the existing content overwrites it and leaves the size alone. With size 4 and
  // position 10, writing 2 bytes grows the size to 12 and zeroes bytes 4 to 9.
  if (end > size_) {
    if (end > capacity_) SetCapacity(end);
    // A gap left by seeking past the end reads as zeros, not as stale memory.
    if (position_ > size_)
      std::memset(static_cast<Byte*>(memory_) + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  std::memcpy(static_cast<Byte*>(memory_) + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  Int64 count = stream->GetSize();
  // The old content is replaced, and SetSize makes memory_ large enough before the source is read
  // straight into it.
  SetSize(count);
  if (count != 0) stream->ReadBuffer(memory_, static_cast<Integer>(count));
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

// ---- TBytesStream ----

TBytesStream::TBytesStream(const TBytes& bytes) : bytes_(bytes) {
  // The stream works on its own copy of the bytes. SetCapacity then finds the capacity equal to
  // the vector's size, so nothing is reallocated and only capacity_ is brought into line.
  SetPointer(bytes_.data(), static_cast<Int64>(bytes_.size()));
  Int64 capacity = static_cast<Int64>(bytes_.size());
  SetCapacity(capacity);
}

// The vector owns the block, so the pointer is cleared before the base destructor passes it to
// free, which ignores null.
TBytesStream::~TBytesStream() { SetPointer(nullptr, 0); }

// The vector's size serves as the capacity, so it can exceed the stream's size. Growing from 1000
// bytes to 1001 gives 1250. A resize may move the data, which is why the pointer is fetched again
// afterwards.
void* TBytesStream::Realloc(Int64& newCapacity) {
  if (newCapacity == static_cast<Int64>(bytes_.size())) return bytes_.empty() ? nullptr : bytes_.data();
  // Grow by a quarter at least, so appending byte by byte stays linear.
  if (newCapacity > static_cast<Int64>(bytes_.size()) && newCapacity > 64)
    newCapacity = std::max<Int64>(newCapacity, static_cast<Int64>(bytes_.size()) * 5 / 4);
  bytes_.resize(static_cast<size_t>(newCapacity));
  return bytes_.empty() ? nullptr : bytes_.data();
}

// ---- TStringStream ----

TStringStream::TStringStream(const String& text, const TEncoding* encoding)
    : TBytesStream(encoding->GetBytes(text)), encoding_(encoding) {}

TStringStream::TStringStream(const TBytes& bytes, const TEncoding* encoding)
    : TBytesStream(bytes), encoding_(encoding) {}

String TStringStream::GetDataString() const {
  // Decodes size_ bytes rather than the whole vector, whose tail may be spare capacity.
  return encoding_->GetString(
      std::string_view(static_cast<const char*>(memory_), static_cast<size_t>(size_)));
}

void TStringStream::WriteString(const String& text) {
  TBytes b = encoding_->GetBytes(text);
  if (!b.empty()) WriteBuffer(b.data(), static_cast<Integer>(b.size()));
}

// The count is in bytes and is cut to what remains; a negative one reads nothing. With a
// multi-byte encoding the cut can fall inside a character.
String TStringStream::ReadString(Integer count) {
  Int64 available = std::max<Int64>(0, size_ - position_);
  Integer n = static_cast<Integer>(std::min<Int64>(std::max(count, 0), available));
  std::string_view bytes(static_cast<const char*>(memory_) + position_, static_cast<size_t>(n));
  position_ += n;
  return encoding_->GetString(bytes);
}

// ---- TFileStream ----

TFileStream::TFileStream(const String& fileName, Word mode) : fileName_(fileName) {
  std::string path = StringToUtf8(fileName);
  // fmCreate is a group of high bits, so all of them must be set. It empties an existing file and
  // opens it for both reading and writing.
  if ((mode & fmCreate) == fmCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
      throw EFCreateError(u"Cannot create file \"" + fileName + u"\". " + Utf8ToString(std::strerror(errno)));
    return;
  }
  int flags = O_CLOEXEC;
  // The low two bits choose the access; the share bits start at 0x10 and are masked away.
  switch (mode & 3) {
    case fmOpenWrite:
      flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      flags |= O_RDWR;
      break;
    default:
      flags |= O_RDONLY;
  }
  fd_ = ::open(path.c_str(), flags);
  // errno is saved at once, since the calls that follow may change it before the message is built.
  int error = errno;
  if (fd_ >= 0) {
    struct stat st;
    // Linux lets a directory be opened for reading, so it is turned into an open error here. The
    // descriptor is closed by hand because the destructor does not run when a constructor throws.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      error = EISDIR;
    }
  }
  if (fd_ < 0)
    throw EFOpenError(u"Cannot open file \"" + fileName + u"\". " + Utf8ToString(std::strerror(error)));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

Integer TFileStream::Read(void* buffer, Integer count) {
  if (count <= 0) return 0;
  Integer done = 0;
  // One system call may move fewer bytes than asked, so it repeats until the count is met, the
  // file ends or an error occurs. A call interrupted by a signal is retried.
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<Byte*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<Integer>(n);
  }
  return done;
}

Integer TFileStream::Write(const void* buffer, Integer count) {
  if (count <= 0) return 0;
  Integer done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const Byte*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<Integer>(n);
  }
  return done;
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  // A failed seek answers -1 and does not raise.
  return r < 0 ? -1 : static_cast<Int64>(r);
}

void TFileStream::SetSize(Int64 newSize) {
  Int64 pos = GetPosition();
  if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) throw EStreamError(u"Stream write error");
  // ftruncate leaves the file offset alone, so after a shrink it is moved back to the new end.
  if (pos > newSize) Seek(0, soEnd);
}

// ---- Resources ----

namespace {
// Held through a pointer because a once_flag cannot be moved and callers keep the address of blob.
struct ResourceEntry {
  TResourceBlob blob;
  // Set for a resource the program makes; run once, on the first lookup, with the list unlocked.
  std::function<std::vector<Byte>()> make;
  std::once_flag made_once;
  std::vector<Byte> made;
};
struct ResourceTable {
  std::mutex mutex;
  std::map<String, std::unique_ptr<ResourceEntry>, CompareTextLess> byName;
  // Entries replaced by a second registration: a blob handed out earlier stays readable to the end.
  std::vector<std::unique_ptr<ResourceEntry>> replaced;
};
// The table is built on the first call, so resources can be registered from static initializers in
// any order.
ResourceTable& Resources() {
  static ResourceTable table;
  return table;
}

void Enter(const String& name, std::unique_ptr<ResourceEntry> entry) {
  ResourceTable& t = Resources();
  std::lock_guard lock(t.mutex);
  std::unique_ptr<ResourceEntry>& slot = t.byName[name];
  if (slot) t.replaced.push_back(std::move(slot));
  slot = std::move(entry);
}

// The pointer stays usable after the lock is released, because entries are never destroyed while
// the table lives, only moved to the replaced list.
ResourceEntry* FindEntry(const String& name) {
  ResourceTable& t = Resources();
  std::lock_guard lock(t.mutex);
  auto it = t.byName.find(name);
  return it == t.byName.end() ? nullptr : it->second.get();
}
}  // namespace

void RegisterResource(const String& name, const Byte* data, size_t size) {
  auto entry = std::make_unique<ResourceEntry>();
  entry->blob = {name, data, size};
  Enter(name, std::move(entry));
}

void RegisterResourceMaker(const String& name, std::function<std::vector<Byte>()> make) {
  auto entry = std::make_unique<ResourceEntry>();
  entry->blob = {name, nullptr, 0};
  entry->make = std::move(make);
  Enter(name, std::move(entry));
}

// Bytes registered directly are returned without further locking. A maker must not look up its own
// name, since that would re-enter the call_once already under way.
const TResourceBlob* FindResourceBlob(const String& name) {
  ResourceEntry* entry = FindEntry(name);
  if (!entry) return nullptr;
  if (entry->make) {
    // Outside the list's lock, so a maker may look up other resources; a second thread asking for
    // the same one waits here for the first one's bytes. A maker that raises leaves it to be made again.
    std::call_once(entry->made_once, [entry] {
      entry->made = entry->make();
      entry->blob.Data = entry->made.data();
      entry->blob.Size = entry->made.size();
    });
  }
  return &entry->blob;
}

bool ResourceExists(const String& name) { return FindEntry(name) != nullptr; }

// Returns a copy of the names in the map's case-insensitive order.
std::vector<String> ResourceNames() {
  ResourceTable& t = Resources();
  std::lock_guard lock(t.mutex);
  std::vector<String> names;
  for (auto& [name, blob] : t.byName) names.push_back(name);
  return names;
}

TResourceStream::TResourceStream(const String& resourceName) {
  const TResourceBlob* blob = FindResourceBlob(resourceName);
  if (!blob) throw EResNotFound(u"Resource " + resourceName + u" not found");
  // The stream borrows the registered bytes and does not free them. Casting away const only fits
  // the pointer type of the base; Write below refuses to change them.
  SetPointer(const_cast<Byte*>(blob->Data), static_cast<Int64>(blob->Size));
}

TResourceStream::TResourceStream(NativeInt, const String& resourceName, const Char*)
    : TResourceStream(resourceName) {}

Integer TResourceStream::Write(const void*, Integer) {
  throw EStreamError(u"Can't write to a read-only resource stream");
}
