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
  std::uint8_t start;
  std::uint8_t end;
};

const Member kMembers[] = {
    {UpgradeMethod::MLED, upgrade::method::mled::upgrade_device, 0x10000, 0xC0, 0x41, 0xC1},
    {UpgradeMethod::NORDICKEYBOARD, upgrade::method::nordic_keyboard::upgrade_device, 0, 0xC3, 0x44, 0xC4},
    {UpgradeMethod::OLED, upgrade::method::oled::upgrade_device, 0x10000, 0xB0, 0x31, 0xB1},
    {UpgradeMethod::TOUCHSCREEN, upgrade::method::touch_screen::upgrade_device, 0x10000, 0xB0, 0x31, 0xB1},
};

const fuzz::Outcomes kOutcomes{"inplace", {"file_too_short", "enter_boot", "start", "data", "end", "success"}};

// A start frame that could not be sent ends the run at once: it is the last
// frame, and it was not taken. Any other refusal is the end's.
std::string outcome(const fuzz::RoutineRun& run, const Member& m) {
  if (run.result.ok()) return "success";
  const std::string t = fuzz::failure_text(run);
  if (t == fuzz::text::kFileSize) return fuzz::file_outcome(run);
  if (t == fuzz::text::kEnterBoot) return "enter_boot";
  if (t == fuzz::text::kSendData) return "data";
  if (t == fuzz::text::kUpgradeFailed) {
    for (auto it = run.transcript.rbegin(); it != run.transcript.rend(); ++it)
      if (it->kind == fuzz::Exchange::Kind::Send)
        return !it->ok && !it->frame.empty() && it->frame[0] == m.start ? "start" : "end";
  }
  return t;
}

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
  const std::string o = outcome(run, m);
  record_outcome(kOutcomes, o, o == "data" || o == "end" || o == "success");
  return 0;
}
