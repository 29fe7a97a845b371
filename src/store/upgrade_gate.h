#pragma once
// One upgrade at a time: the control-panel upgrade and the endless upgrade of
// the device-upgrade page share one gate. A request accepted by either takes
// the gate until its task has ended; a request that finds the gate taken is
// ignored, so two transfers never run to one boot loader at the same time.

#include <atomic>
#include <memory>
#include <optional>

namespace store {

class UpgradeGate {
 public:
  // Held by the accepted request's task; opens the gate when it goes.
  class Ticket {
   public:
    Ticket(Ticket&& o) noexcept : busy_(std::move(o.busy_)) {}
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() {
      if (busy_) busy_->store(false);
    }

   private:
    friend class UpgradeGate;
    explicit Ticket(std::shared_ptr<std::atomic<bool>> busy) : busy_(std::move(busy)) {}
    std::shared_ptr<std::atomic<bool>> busy_;
  };

  // A ticket when no upgrade runs; none while one does.
  std::optional<Ticket> try_enter() const {
    bool expected = false;
    if (!busy_->compare_exchange_strong(expected, true)) return std::nullopt;
    return Ticket(busy_);
  }

  bool busy() const { return busy_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace store
