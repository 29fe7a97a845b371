// YC3016A: the boot-device entry, then blocks of 4096 bytes from 0x7000, each
// step confirmed by 0x01 at byte 0 of its answer. Success needs the opening
// (01), every block header (02) and check (03) and the closing (04) confirmed.
#include "protocol.h"

#include "upgrade/method/yc3016a.h"

namespace {

// The last answer to each frame sent with this code confirmed it.
bool every_step_confirmed(const fuzz::RoutineRun& run, std::uint8_t code) {
  bool pending = false;  // a frame with the code is waiting for its confirmation
  for (const auto& e : run.transcript) {
    if (e.kind == fuzz::Exchange::Kind::Get && !e.frame.empty() && e.frame[0] == code)
      pending = !(e.answer && (*e.answer)[0] == 0x01);
  }
  return !pending;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::yc3016a::upgrade_device,
                               upgrade::method::UpgradeMethod::YC3016A, shape(0x7000, 3 * 4096));
  const bool opened = last_answer(run.transcript, {0x01}, [](const Bytes& a) { return a[0] == 0x01; });
  const bool closed = last_answer(run.transcript, {0x04}, [](const Bytes& a) { return a[0] == 0x01; });
  check_success_only_if(run, opened, "the opening frame 01 was never confirmed");
  check_success_only_if(run, closed, "the closing frame 04 was never confirmed");
  check_success_only_if(run, every_step_confirmed(run, 0x02), "a block header 02 was not confirmed");
  check_success_only_if(run, every_step_confirmed(run, 0x03), "a block check 03 was not confirmed");
  return 0;
}
