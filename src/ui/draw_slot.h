#pragma once
// A place in a page that the page's caller fills with its own drawing: the operator workspace's page
// area, a settings card whose body belongs to another area. It refers to the caller's callable for
// the duration of one call of the page and owns nothing, so it is a parameter of a drawing function,
// never a member of a view record. An empty slot draws nothing.
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace ui {

template <class Signature>
class DrawSlot;

template <class R, class... Args>
class DrawSlot<R(Args...)> {
 public:
  DrawSlot() = default;
  DrawSlot(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): an empty slot
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, DrawSlot> && std::is_invocable_r_v<R, F&, Args...>)
      DrawSlot(F&& body)  // NOLINT(google-explicit-constructor): passed in place of the callable
      : body_(const_cast<void*>(static_cast<const void*>(std::addressof(body)))), call_([](void* b, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(b))(std::forward<Args>(args)...);
        }) {}

  explicit operator bool() const { return call_ != nullptr; }
  R operator()(Args... args) const { return call_(body_, std::forward<Args>(args)...); }

 private:
  void* body_ = nullptr;
  R (*call_)(void*, Args...) = nullptr;
};

}  // namespace ui
