#pragma once
// A device model whose send number n (counting from 0 the sends the model has
// taken) fails on the bus: the emulated library's own send failure is armed
// right after the model took send n − 1, so the failed report never reaches the
// model and every report before it is checked by the model as usual.

#include "hid_emu/hid_emu.h"

#include <cstdint>
#include <span>

namespace send_safety {

template <class Model>
class FailNthSend : public Model {
 public:
  using Model::Model;

  void fail_send(int n) {
    fail_at_ = n;
    if (n == 0) this->fail_sends(1);
  }

  int on_send_feature(std::span<const std::uint8_t> report) override {
    const int result = Model::on_send_feature(report);
    if (++taken_ == fail_at_) this->fail_sends(1);
    return result;
  }

 private:
  int fail_at_ = -1;
  int taken_ = 0;
};

}  // namespace send_safety
