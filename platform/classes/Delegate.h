// Event delegates: a callable bound to an object and a member function, or a free callable, that can
// be tested for being assigned, copied to save and restore a handler, and compared.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/rtl/Exception.h"

class TObject;

template <class Signature>
class TDelegate;

namespace kiv_detail {
template <class T>
struct IsStdFunction : std::false_type {};
template <class Signature>
struct IsStdFunction<std::function<Signature>> : std::true_type {};
}  // namespace kiv_detail

template <class R, class... A>
class TDelegate<R(A...)> {
 public:
  TDelegate() = default;
  TDelegate(std::nullptr_t) {}

  // Bound to an object and one of its member functions; two such delegates are equal when both the
  // object and the member function are the same, which code that saves and compares handlers needs.
  template <class C, class M>
  TDelegate(C* object, R (M::*method)(A...)) {
    BindMember(object, method);
  }
  template <class C, class M>
  TDelegate(C* object, R (M::*method)(A...) const) {
    BindMember(object, method);
  }

  // A free callable (lambda, function); copies of it compare equal to each other only.
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, TDelegate> && !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
           std::is_invocable_r_v<R, F&, A...>) TDelegate(F callable) {
    // An empty callable (a null function, an empty std::function) leaves the event unassigned.
    if constexpr (std::is_pointer_v<F> || kiv_detail::IsStdFunction<F>::value) {
      if (!callable) return;
    }
    // A function is its own identity, so delegates made from the same one compare equal.
    const void* identity = nullptr;
    if constexpr (std::is_pointer_v<F>) identity = reinterpret_cast<const void*>(callable);
    auto target = std::make_shared<TCallable<F>>(std::move(callable));
    target->identity = identity;
    target_ = std::move(target);
  }

  explicit operator bool() const { return static_cast<bool>(target_); }
  bool Assigned() const { return static_cast<bool>(target_); }

  // Raising an unassigned event is a programming error: callers test Assigned() first.
  R operator()(A... args) const {
    if (!target_) throw EInvalidOperation(u"Event handler is not assigned");
    return target_->Call(std::forward<A>(args)...);
  }

  // The object a bound delegate calls (the class library's TMethod.Data); null for free callables.
  TObject* Object() const { return target_ ? target_->object : nullptr; }

  friend bool operator==(const TDelegate& a, const TDelegate& b) {
    if (!a.target_ || !b.target_) return !a.target_ && !b.target_;
    if (a.target_ == b.target_) return true;
    const TTarget& x = *a.target_;
    const TTarget& y = *b.target_;
    // A lambda has no identity of its own: it equals its copies only, which share its target.
    if (!x.identity || x.identity != y.identity) return false;
    if (!x.methodType || !y.methodType) return x.methodType == y.methodType;
    return *x.methodType == *y.methodType && std::memcmp(x.method, y.method, sizeof x.method) == 0;
  }
  friend bool operator==(const TDelegate& a, std::nullptr_t) { return !a.target_; }

 private:
  // What a delegate calls, shared by its copies. A control has dozens of events and most are never
  // assigned, so an unassigned one is just an empty pointer.
  struct TTarget {
    virtual ~TTarget() = default;
    virtual R Call(A... args) const = 0;
    const void* identity = nullptr;  // the bound object or the function's address; none for a lambda
    const std::type_info* methodType = nullptr;
    unsigned char method[2 * sizeof(void*)] = {};
    TObject* object = nullptr;
  };

  template <class F>
  struct TCallable final : TTarget {
    explicit TCallable(F f) : fn(std::move(f)) {}
    R Call(A... args) const override {
      if constexpr (std::is_void_v<R>)
        fn(std::forward<A>(args)...);
      else
        return fn(std::forward<A>(args)...);
    }
    mutable F fn;
  };

  template <class C, class Method>
  struct TMember final : TTarget {
    TMember(C* o, Method m) : self(o), member(m) {}
    R Call(A... args) const override { return (self->*member)(std::forward<A>(args)...); }
    C* self;
    Method member;
  };

  template <class C, class Method>
  void BindMember(C* object, Method method) {
    if (!object || !method) return;
    static_assert(sizeof(Method) <= sizeof(TTarget::method));
    auto target = std::make_shared<TMember<C, Method>>(object, method);
    target->identity = object;
    target->methodType = &typeid(Method);
    std::memcpy(target->method, &method, sizeof method);
    if constexpr (std::is_convertible_v<C*, TObject*>) target->object = object;
    target_ = std::move(target);
  }

  std::shared_ptr<const TTarget> target_;
};

template <class Signature>
bool Assigned(const TDelegate<Signature>& d) {
  return d.Assigned();
}

using TNotifyEvent = TDelegate<void(TObject* Sender)>;
