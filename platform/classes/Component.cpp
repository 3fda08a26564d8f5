// TComponent: ownership, naming, free notification and the streaming hooks.
#include "platform/classes/Component.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/classes/Streaming.h"
#include "platform/rtl/Strings.h"

namespace {
// Besides Latin letters and the underscore, the range 0x0410 to 0x044F holds the contiguous
// Russian capitals and small letters. The letter Ё (0x0401 and 0x0451) lies outside that run, so
// it needs its own two tests.
bool IsIdentStart(Char c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0x0410 && c <= 0x044F) ||
         c == 0x0401 || c == 0x0451;
}
bool IsIdentChar(Char c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); }

std::atomic<TApplicationExceptionHandler> applicationExceptionHandler{nullptr};
}  // namespace

TApplicationExceptionHandler SetApplicationHandleException(TApplicationExceptionHandler handler) {
  // The swap is one atomic step that hands back the earlier handler, so a caller can put it back
  // later.
  return applicationExceptionHandler.exchange(handler);
}

void ApplicationHandleException(TObject* sender) noexcept {
  // Outside a catch block current_exception is null, and the call then does nothing.
  std::exception_ptr error = std::current_exception();
  if (!error) return;
  // The handler is read once into a local, so a concurrent swap cannot change it between the test
  // and the call.
  if (TApplicationExceptionHandler handler = applicationExceptionHandler) {
    handler(sender, error);
    return;
  }
  // An exception_ptr can only be inspected by throwing it again. The catch-all is needed as well,
  // because an exception leaving this noexcept function would end the program.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}

bool IsValidIdent(const String& ident, bool allowDots) {
  if (ident.empty() || !IsIdentStart(ident[0])) return false;
  for (size_t i = 1; i < ident.size(); ++i) {
    Char c = ident[i];
    if (allowDots && c == u'.') {
      // A dot must be followed by the start of another identifier: with allowDots "A.B" passes,
      // while "A.", "A..B" and "A.1" fail.
      if (i + 1 >= ident.size() || !IsIdentStart(ident[i + 1])) return false;
      continue;
    }
    if (!IsIdentChar(c)) return false;
  }
  return true;
}

TComponent::TComponent(TComponent* owner) {
  // The derived constructor has not run yet, so the owner's opInsert notification must not rely on
  // more than the TComponent part. The name is still empty here, so no name clash can arise.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Marks the whole owned tree first, so that listeners called below already see csDestroying.
  Destroying();
  // Notification may change this list, so the last entry is fetched anew on each pass. Both halves
  // of the link are removed before the call, so the RemoveFreeNotification inside it finds nothing
  // and does not come back here.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& theirs = other->freeNotifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  // When the owner itself is freeing this component, DestroyComponents has already cleared owner_
  // and this step is skipped.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Published(TPropBuilder<TComponent>& p) {
  p.Str(u"Name", &TComponent::GetName, &TComponent::SetName).Stored(false);
  p.Int(u"Tag", &TComponent::GetTag, &TComponent::SetTag).Default(0);
}

void TComponent::Destroying() {
  // Also stops the recursion at a subtree that is already marked.
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Detaching before the delete clears owner_, so the destructor does not call RemoveComponent
    // on the list being emptied. A destructor may also free siblings, hence the loop tests the
    // list again instead of counting.
    Remove(c);
    delete c;
  }
}

TComponent* TComponent::GetComponent(int index) const {
  if (index < 0 || index >= GetComponentCount()) RaiseListIndexError(index);
  return components_[index];
}

int TComponent::GetComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetComponentIndex(int index) {
  if (!owner_) return;
  auto& list = owner_->components_;
  int current = GetComponentIndex();
  if (current < 0) return;
  // An index out of range goes to the nearest end. With A, B, C, moving A to 10 clamps to 2; after
  // the erase two remain, so the insert at 2 appends and gives B, C, A.
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (index == current) return;
  list.erase(list.begin() + current);
  list.insert(list.begin() + index, this);
}

TComponent* TComponent::FindComponent(const String& name) const {
  if (name.empty() || !names_) return nullptr;
  // The map keeps one component per name, not necessarily the first in the list, so after a clash
  // the list itself decides.
  if (namesClash_) {
    for (TComponent* c : components_)
      if (SameText(c->name_, name)) return c;
    return nullptr;
  }
  auto it = names_->find(UpperCase(name));
  return it == names_->end() ? nullptr : it->second;
}

void TComponent::IndexName(TComponent* component) {
  if (component->name_.empty()) return;
  if (!names_) names_ = std::make_unique<std::unordered_map<String, TComponent*>>();
  // An existing entry keeps its place and the newcomer only raises the flag. Nothing lowers the
  // flag again, so lookups in this owner stay linear from then on.
  auto [it, added] = names_->try_emplace(UpperCase(component->name_), component);
  if (!added && it->second != component) namesClash_ = true;
}

void TComponent::UnindexName(TComponent* component) {
  if (!names_ || component->name_.empty()) return;
  auto it = names_->find(UpperCase(component->name_));
  // A duplicate that never got into the map must not erase the entry of the component that did.
  if (it == names_->end() || it->second != component) return;
  names_->erase(it);
  // Another of the same name now answers for it.
  if (namesClash_)
    for (TComponent* c : components_)
      if (c != component && SameText(c->name_, component->name_)) {
        names_->emplace(UpperCase(c->name_), c);
        break;
      }
}

void TComponent::ChangeName(const String& newName) {
  // The old entry is found through name_, so it has to go before the name changes.
  if (owner_) owner_->UnindexName(this);
  name_ = newName;
  if (owner_) owner_->IndexName(this);
}

void TComponent::SetName(const String& newName) {
  // The comparison is exact, so a change of case alone goes on. ValidateRename lets it pass
  // because the names are the same text without case.
  if (name_ == newName) return;
  if (!newName.empty() && !IsValidIdent(newName))
    throw EComponentError(u"'" + newName + u"' is not a valid component name");
  // The owner knows the siblings to compare with. Without an owner the call passes null, for which
  // the base check does nothing.
  if (owner_)
    owner_->ValidateRename(this, name_, newName);
  else
    ValidateRename(nullptr, name_, newName);
  ChangeName(newName);
}

void TComponent::ValidateRename(TComponent* component, const String& curName, const String& newName) {
  if (component && !SameText(curName, newName) && component->owner_ == this) {
    TComponent* other = FindComponent(newName);
    if (other && other != component)
      throw EComponentError(u"A component named " + newName + u" already exists");
  }
}

// The argument is the would-be owner, and this is the component being inserted. The call turns the
// question round, so both classes can refuse by throwing from an override.
void TComponent::ValidateContainer(TComponent* component) { component->ValidateInsert(this); }

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
  IndexName(component);
}

void TComponent::Remove(TComponent* component) {
  // From the back: an owner frees its components last first.
  auto it = std::find(components_.rbegin(), components_.rend(), component);
  if (it != components_.rend()) {
    // A reverse iterator's base() points one element further on. With A, B, C and it at B,
    // it.base() is C and next(it).base() is B.
    components_.erase(std::next(it).base());
    UnindexName(component);
  }
  component->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  component->ValidateContainer(this);
  // Checked whoever owns the component now: a component moving in must not bring a taken name.
  if (!component->name_.empty() && FindComponent(component->name_))
    throw EComponentError(u"A component named " + component->name_ + u" already exists");
  // The old owner is left only after the checks above, so a refused insertion leaves the component
  // where it was.
  if (component->owner_) component->owner_->RemoveComponent(component);
  Insert(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // Sent while the component is still in the list, so the component and its siblings both hear of
  // it. InsertComponent notifies after adding for the same effect.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    // Makes the link mutual, so whichever side is freed first can unlink itself from the other.
    // The push has to come first: the call returns here once more, finds the entry and stops.
    component->FreeNotification(this);
  }
  state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
  if (it == freeNotifies_.end()) return;
  // Erasing before the mirrored call ends the recursion, since the second visit finds no entry.
  freeNotifies_.erase(it);
  component->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Leaving an owner also ends the link, not just being freed. An override that does not call this
  // version keeps the link and cuts off the owned components below.
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // Owned components hear about their siblings too; the list may shrink while they react.
  for (size_t i = components_.size(); i-- > 0;) {
    // If five components are owned and the reaction of the last removes three, indexes 3 and 2 are
    // skipped and 1 and 0 are still visited.
    if (i >= components_.size()) continue;
    components_[i]->Notification(component, operation);
  }
}

void SendNotification(TComponent* target, TComponent* component, TOperation operation) {
  target->Notification(component, operation);
}

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}

void TComponent::SetSubComponent(bool isSubComponent) {
  if (isSubComponent)
    style_.Include(csSubComponent);
  else
    style_.Exclude(csSubComponent);
}

void TComponent::ReadState(TReader* reader) { reader->ReadData(this); }

void TComponent::WriteState(TWriter* writer) { writer->WriteData(this); }

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::Updating() { state_.Include(csUpdating); }

void TComponent::Updated() { state_.Exclude(csUpdating); }

void TComponent::SetLoading(bool on) { on ? state_.Include(csLoading) : state_.Exclude(csLoading); }
void TComponent::SetReading(bool on) { on ? state_.Include(csReading) : state_.Exclude(csReading); }
void TComponent::SetWriting(bool on) { on ? state_.Include(csWriting) : state_.Exclude(csWriting); }
void TComponent::SetInline(bool on) { on ? state_.Include(csInline) : state_.Exclude(csInline); }
void TComponent::SetDesigning(bool on) {
  on ? state_.Include(csDesigning) : state_.Exclude(csDesigning);
  // Only components owned at this moment are reached; one inserted later keeps its own setting.
  for (TComponent* component : components_) component->SetDesigning(on);
}

namespace {
// The cast through SmallInt restores the sign: 0xFFF8 comes back as -8.
Integer LowWord(Integer v) { return static_cast<SmallInt>(v & 0xFFFF); }
Integer HighWord(Integer v) { return static_cast<SmallInt>((static_cast<UInt64>(v) >> 16) & 0xFFFF); }
// Left -8 and top 24 pack to 0x0018FFF8. Without the mask the sign bits of a negative low half
// would overwrite the high half.
Integer MakeInfo(Integer lo, Integer hi) {
  return static_cast<Integer>((static_cast<Cardinal>(hi & 0xFFFF) << 16) |
                              static_cast<Cardinal>(lo & 0xFFFF));
}
}  // namespace

void TComponent::DefineProperties(TFiler* filer) {
  // The cast gives null for no ancestor or one that is not a component; each half is then compared
  // with 0. The last argument below is true only when the half differs.
  const auto* ancestor = dynamic_cast<const TComponent*>(filer->GetAncestor());
  Integer ancestorInfo = ancestor ? ancestor->designInfo_ : 0;
  filer->DefineProperty(u"Left", TReaderProc(this, &TComponent::ReadLeft),
                        TWriterProc(this, &TComponent::WriteLeft),
                        LowWord(designInfo_) != LowWord(ancestorInfo));
  filer->DefineProperty(u"Top", TReaderProc(this, &TComponent::ReadTop),
                        TWriterProc(this, &TComponent::WriteTop),
                        HighWord(designInfo_) != HighWord(ancestorInfo));
}

void TComponent::ReadLeft(TReader* reader) {
  // Only one half is replaced, so Left and Top may be read in either order. Values are cut to 16
  // bits: 70000 becomes 4464.
  designInfo_ = MakeInfo(reader->ReadInteger(), HighWord(designInfo_));
}
void TComponent::ReadTop(TReader* reader) {
  designInfo_ = MakeInfo(LowWord(designInfo_), reader->ReadInteger());
}
void TComponent::WriteLeft(TWriter* writer) { writer->WriteInteger(LowWord(designInfo_)); }
void TComponent::WriteTop(TWriter* writer) { writer->WriteInteger(HighWord(designInfo_)); }

// With Button1 and Button3 taken, the base "Button" gives Button2. Without an owner the first
// candidate is returned at once. The name is not reserved, so a second call before it is assigned
// gives the same answer.
String UniqueComponentName(const TComponent* owner, const String& base) {
  for (int n = 1;; ++n) {
    String candidate = base + IntToStr(n);
    if (!owner || !owner->FindComponent(candidate)) return candidate;
  }
}
