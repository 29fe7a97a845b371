// MLED, NORDICKEYBOARD, OLED and TOUCHSCREEN: the in-place boot protocol. The
// first probe answer that echoes the probe code decides: success needs 0x01 at
// its byte 1, and 0x55 at byte 1 of the (last) end answer.
#include "protocol.h"

#include "upgrade/method/mled.h"
#include "upgrade/method/nordic_keyboard.h"
#include "upgrade/method/oled.h"
#include "upgrade/method/touch_screen.h"

namespace {

using upgrade::method::UpgradeMethod;

struct Member {
  UpgradeMethod method;
  upgrade::Routine routine;
  std::size_t offset;
  std::uint8_t probe;
  std::uint8_t end;
};

const Member kMembers[] = {
    {UpgradeMethod::MLED, upgrade::method::mled::upgrade_device, 0x10000, 0xC0, 0xC1},
    {UpgradeMethod::NORDICKEYBOARD, upgrade::method::nordic_keyboard::upgrade_device, 0, 0xC3, 0xC4},
    {UpgradeMethod::OLED, upgrade::method::oled::upgrade_device, 0x10000, 0xB0, 0xB1},
    {UpgradeMethod::TOUCHSCREEN, upgrade::method::touch_screen::upgrade_device, 0x10000, 0xB0, 0xB1},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const Member& m = kMembers[in.u8() % 4];
  const auto run = run_routine(in, m.routine, m.method, shape(m.offset));

  bool boot_loader = false;
  for (const auto& a : answers_to(run.transcript, {m.probe})) {
    if (a && (*a)[0] == m.probe) {
      boot_loader = (*a)[1] == 0x01;
      break;
    }
  }
  check_success_only_if(run, boot_loader, "the first echoed probe answer did not report the boot loader");
  check_success_only_if(run, last_answer(run.transcript, {m.end}, [](const Bytes& a) { return a[1] == 0x55; }),
                        "the end answer did not carry 0x55 at byte 1");
  return 0;
}
