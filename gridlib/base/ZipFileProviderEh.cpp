// The zip file provider over the platform's zip file, and the registered provider class.
#include "gridlib/base/ZipFileProviderEh.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// A static inside a function exists from its first use, so registration does not depend on the
// order in which files initialise. The value is null until a class is registered.
TFileZipingProviderClassEh& ProviderClass() {
  static TFileZipingProviderClassEh providerClass = nullptr;
  return providerClass;
}

[[noreturn]] void AbstractCall() { throw EAbstractError(u"Abstract Error"); }

}  // namespace

// The base class only defines the interface; each of its methods throws until a descendant
// overrides it.
TStream* TCustomFileZipingProviderEh::InitZipFile(const String&) { AbstractCall(); }
void TCustomFileZipingProviderEh::AddFile(TStream*, const String&) { AbstractCall(); }
void TCustomFileZipingProviderEh::FinalizeZipFile() { AbstractCall(); }
void TCustomFileZipingProviderEh::FinalizeZipFile(TStream*) { AbstractCall(); }

TSystemZipFileProviderEh::TSystemZipFileProviderEh() = default;
TSystemZipFileProviderEh::~TSystemZipFileProviderEh() = default;

TStream* TSystemZipFileProviderEh::InitZipFile(const String& fileName) {
  // One provider handles one archive at a time; a Finalize call must come before the next Init.
  if (stream_ || zipFile_) throw Exception(u"ZipFile is already Initialized.");
  if (!fileName.empty())
    stream_ = std::make_unique<TFileStream>(fileName, fmCreate);
  else
    stream_ = std::make_unique<TMemoryStream>();
  fileName_ = fileName;
  zipFile_ = std::make_unique<TZipFile>();
  zipFile_->Open(stream_.get(), zmWrite);
  // The provider keeps ownership: the returned pointer is valid only until FinalizeZipFile.
  return stream_.get();
}

void TSystemZipFileProviderEh::AddFile(TStream* data, const String& filePathAndName) {
  if (!zipFile_) throw Exception(u"ZipFile is not Initialized.");
  zipFile_->Add(data, filePathAndName, zcDeflate);
}

// The zip file refuses to close an archive without entries; the archive is then the bare end record.
// Whatever happens, the provider is free for the next archive afterwards.
void TSystemZipFileProviderEh::CloseZip() {
  if (!zipFile_) throw Exception(u"ZipFile is not Initialized.");
  auto release = MakeScopeExit([this] { zipFile_.reset(); });
  if (zipFile_->GetFileCount() > 0) {
    zipFile_->Close();
    return;
  }
  // Only four bytes are listed; the language sets the other 18 to zero, and all 22 are written.
  static const unsigned char kEmptyArchive[22] = {0x50, 0x4b, 0x05, 0x06};
  stream_->WriteBuffer(kEmptyArchive, sizeof kEmptyArchive);
}

void TSystemZipFileProviderEh::FinalizeZipFile() {
  auto release = MakeScopeExit([this] { stream_.reset(); });
  // No half-written archive is left behind.
  auto discard = MakeScopeExit([this] {
    if (!stream_ || fileName_.empty()) return;
    stream_.reset();
    DeleteFile(fileName_);
  });
  CloseZip();
  // Reached only when closing succeeded; from here on the file is kept.
  discard.Release();
}

void TSystemZipFileProviderEh::FinalizeZipFile(TStream* stream) {
  auto release = MakeScopeExit([this] { stream_.reset(); });
  CloseZip();
  // A count of 0 copies the whole source from its beginning, wherever writing stopped.
  stream->CopyFrom(stream_.get(), 0);
}

// The previous class is returned so that a caller can put it back later.
TFileZipingProviderClassEh RegisterZipFileProviderClassEh(TFileZipingProviderClassEh providerClass) {
  const TFileZipingProviderClassEh previous = ProviderClass();
  ProviderClass() = providerClass;
  return previous;
}

TFileZipingProviderClassEh GetZipFileProviderClassEh() { return ProviderClass(); }

void InitializeZipFileProviderEh() {
  RegisterZipFileProviderClassEh(&TSystemZipFileProviderEh::CreateInstance);
}
