// YC3123: the boot-device entry, then its own start and end frames around the
// data from 0x10000; success needs a start frame taken and answered and an end
// answer with BA at byte 0 and 0x55 at byte 2 from the boot loader (0xA5 there
// says the burn file does not match the device).
#include "protocol.h"

#include "upgrade/method/yc3123.h"

namespace {

const fuzz::Outcomes kOutcomes{"yc3123",
                               {"file_too_short", "enter_boot", "start", "data", "end", "mismatch", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::yc3123::upgrade_device, upgrade::method::UpgradeMethod::YC3123,
                               shape(0x10000));
  check_ota_success(
      run, run.loader, [](const Bytes& a) { return a[0] == 0xBA && a[2] == 0x55; }, "BA .. 55");
  record_outcome(kOutcomes, ota_outcome(run, run.loader, text::kStartFailed, {{"烧录档不匹配", "mismatch"}}),
                 ota_transfer_reached(run, run.loader));
  return 0;
}
