#pragma once
// The slot of one UI callback: holds the handler that the store initialisers
// register. Invoking an empty slot does nothing and answers the empty value of
// the result type. While the handler runs it is taken out of its slot, so a
// nested invocation of the same callback does nothing; afterwards it goes back,
// unless a new handler was registered meanwhile.

#include <functional>
#include <utility>

namespace ui_shell {

template <class Sig>
class CallbackSlot;

template <class R, class... A>
class CallbackSlot<R(A...)> {
 public:
  using Handler = std::function<R(A...)>;

  // Registers the handler, replacing an earlier one.
  void set(Handler handler) { handler_ = std::move(handler); }
  void clear() { handler_ = nullptr; }
  bool has_handler() const { return static_cast<bool>(handler_); }

  R invoke(A... args) {
    if (!handler_) return R();
    Handler running = std::move(handler_);
    handler_ = nullptr;
    PutBack put_back{handler_, running};
    return running(std::forward<A>(args)...);
  }

 private:
  struct PutBack {
    Handler& slot;
    Handler& running;
    ~PutBack() {
      if (!slot) slot = std::move(running);
    }
  };

  Handler handler_;
};

}  // namespace ui_shell
