// Storage property interceptors: the registry by target class and the form interceptor that restores
// a form's placement scaled to the current screen.
#include "gridlib/base/PropFilerEh.h"

#include <utility>
#include <vector>

#include "platform/rtl/RtlMath.h"

namespace {

// The vector lives inside the function so that it is built on first use. Registrations run from
// namespace-scope initialisers, such as the one below, and may come before the statics of this
// file are ready.
std::vector<std::pair<TClass, TClass>>& InterceptorRegistry() {
  static std::vector<std::pair<TClass, TClass>> registry;
  return registry;
}

const bool formInterceptorRegistered = [] {
  RegisterPropertyInterceptorEh(TCustomForm::StaticClass(), TFormStoragePropertyInterceptor::StaticClass());
  return true;
}();

// The bounds the form has, or returns to, in the normal window state: a maximised form's own bounds
// cover the screen.
TRect NormalPlacement(const TCustomForm* form) { return form->GetRestoredBounds(); }

}  // namespace

void RegisterPropertyInterceptorEh(TClass targetClass, TClass interceptorClass) {
  auto& registry = InterceptorRegistry();
  // Erasing the pair first keeps it in the list once and makes it the newest entry, which matters
  // because the lookup prefers the newest.
  std::erase(registry, std::make_pair(targetClass, interceptorClass));
  registry.emplace_back(targetClass, interceptorClass);
}

TClass GetPropertyInterceptorClassEh(TClass objectClass) {
  const auto& registry = InterceptorRegistry();
  // Walks from newest to oldest and takes the first fit, not the closest ancestor: a pair
  // registered later for a base class wins over an earlier pair for a descendant.
  for (auto it = registry.rbegin(); it != registry.rend(); ++it)
    if (objectClass->InheritsFrom(it->first)) return it->second;
  return nullptr;
}

TFormStoragePropertyInterceptor::TFormStoragePropertyInterceptor(TObject* target)
    : TStoragePropertyInterceptor(target) {
  // The current placement fills the fields first, so a property that the storage does not contain
  // keeps the form's present value when Readed applies them all.
  if (TCustomForm* form = Form()) {
    const TRect placement = NormalPlacement(form);
    left_ = placement.Left;
    top_ = placement.Top;
    width_ = placement.Width();
    height_ = placement.Height();
    windowState_ = form->GetWindowState();
    activeControl_ = form->GetActiveControl();
  }
  pixelsPerInch_ = Screen ? Screen->GetPixelsPerInch() : 96;
}

void TFormStoragePropertyInterceptor::Published(TPropBuilder<TFormStoragePropertyInterceptor>& p) {
  using I = TFormStoragePropertyInterceptor;
  p.Object(u"ActiveControl", &I::GetActiveControl, &I::SetActiveControl);
  p.Int(u"Height", &I::GetHeight, &I::SetHeight);
  p.Int(u"Left", &I::GetLeft, &I::SetLeft);
  p.Int(u"PixelsPerInch", &I::GetPixelsPerInch, &I::SetPixelsPerInch);
  p.Int(u"Top", &I::GetTop, &I::SetTop);
  p.Int(u"Width", &I::GetWidth, &I::SetWidth);
  // The form's own enumeration type, so stored names read the same as the form's.
  p.Enum(u"WindowState", GetPropInfo(TCustomForm::StaticClass(), u"WindowState")->PropType,
         &I::GetWindowState, &I::SetWindowState);
}

Integer TFormStoragePropertyInterceptor::GetHeight() const {
  const TCustomForm* form = Form();
  return form ? NormalPlacement(form).Height() : height_;
}

Integer TFormStoragePropertyInterceptor::GetLeft() const {
  const TCustomForm* form = Form();
  return form ? NormalPlacement(form).Left : left_;
}

void TFormStoragePropertyInterceptor::SetLeft(Integer value) {
  left_ = value;
  // Records that a position really came in through a setter; the constructor's snapshot leaves the
  // flag false, and Readed tests it before it changes the form's Position.
  posPresent_ = true;
}

Integer TFormStoragePropertyInterceptor::GetTop() const {
  const TCustomForm* form = Form();
  return form ? NormalPlacement(form).Top : top_;
}

void TFormStoragePropertyInterceptor::SetTop(Integer value) {
  top_ = value;
  posPresent_ = true;
}

Integer TFormStoragePropertyInterceptor::GetWidth() const {
  const TCustomForm* form = Form();
  return form ? NormalPlacement(form).Width() : width_;
}

// Applies the collected fields to the form in one go, after all setters have run. The scaled
// values are written back while pixelsPerInch_ stays as it was, so a second call would scale them
// again.
void TFormStoragePropertyInterceptor::Readed() {
  const Integer current = Screen ? Screen->GetPixelsPerInch() : 96;
  // Converts from the stored resolution to the current one: a width of 400 stored at 96 becomes
  // 400 * 144 / 96 = 600 on a screen of 144. A stored resolution of zero or less is ignored, which
  // also keeps the divisor valid.
  if (pixelsPerInch_ > 0 && pixelsPerInch_ != current) {
    height_ = MulDiv(height_, current, pixelsPerInch_);
    left_ = MulDiv(left_, current, pixelsPerInch_);
    top_ = MulDiv(top_, current, pixelsPerInch_);
    width_ = MulDiv(width_, current, pixelsPerInch_);
  }
  TCustomForm* form = Form();
  if (!form) return;
  // The normal bounds first, then the state: a maximised form restores to the stored bounds.
  if (windowState_ != wsNormal) form->SetWindowState(wsNormal);
  form->SetBounds(left_, top_, width_, height_);
  form->SetWindowState(windowState_);
  if (activeControl_) form->SetActiveControl(activeControl_);
  // A form that centres itself would move away from the restored bounds when shown, so it is
  // switched to its designed position. This needs a restored Left or Top, and is not done at
  // design time, where it would alter the form's own property.
  const TPosition position = form->GetPosition();
  if ((position == poScreenCenter || position == poDesktopCenter) && posPresent_ &&
      !form->GetComponentState().Contains(csDesigning))
    form->SetPosition(poDesigned);
}
