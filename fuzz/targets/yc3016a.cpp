// YC3016A: the boot-device entry, then blocks of 4096 bytes from 0x7000, each
// step confirmed by 0x01 at byte 0 of its answer. Success needs the opening
// (01) and the closing (04) taken and confirmed by the boot loader, and every
// block header (02) and check (03) confirmed.
#include "protocol.h"

#include "upgrade/method/yc3016a.h"

namespace {

using fuzz::Bytes;
using fuzz::Exchange;
using fuzz::RoutineRun;

const fuzz::Outcomes kOutcomes{"yc3016a",
                               {"file_too_short", "file_too_long", "enter_boot", "open", "header", "data", "check",
                                "close", "success"}};

// The opening and closing frames in full as far as byte 7: data packets begin
// with any byte, so a one-byte head could be a packet.
constexpr std::initializer_list<std::uint8_t> kOpen{0x01, 0, 0, 0, 0, 0, 0, 0};
constexpr std::initializer_list<std::uint8_t> kClose{0x04, 0x55, 0xAA, 0x55, 0xAA, 0, 0, 0};

bool confirms(const Bytes& a) { return a[0] == 0x01; }

// The last answer the boot loader gave to each step frame with this code
// confirmed it. Only step frames are read after, so a data packet that begins
// with the code is never judged here.
bool every_step_confirmed(const RoutineRun& run, std::uint8_t code) {
  bool pending = false;  // a frame with the code is waiting for its confirmation
  for (const auto& e : run.transcript) {
    if (e.device == run.loader && e.kind == Exchange::Kind::Get && !e.frame.empty() && e.frame[0] == code)
      pending = !(e.answer && confirms(*e.answer));
  }
  return !pending;
}

// A block header was confirmed: its packets went out next.
bool transfer_reached(const RoutineRun& run) {
  for (const auto& e : run.transcript)
    if (e.device == run.loader && e.kind == Exchange::Kind::Get && !e.frame.empty() && e.frame[0] == 0x02 &&
        e.answer && confirms(*e.answer))
      return true;
  return false;
}

std::string outcome(const RoutineRun& run) {
  if (run.result.ok()) return "success";
  const std::string t = fuzz::failure_text(run);
  if (t == fuzz::text::kFileSize || t == "升级文件过大(Firmware file is too large)") return fuzz::file_outcome(run);
  if (t == fuzz::text::kEnterBoot) return "enter_boot";
  if (t == "发送 进入 boot 命令失败") return "open";
  if (t == "0x02 数据失效") return "header";
  if (t == fuzz::text::kSendData) return "data";
  if (t == "0x03 数据失效") return "check";
  if (t == "0x05 数据失效") return "close";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  // Up to 256 blocks are taken; a file one block longer is refused.
  const auto run = run_routine(in, upgrade::method::yc3016a::upgrade_device, upgrade::method::UpgradeMethod::YC3016A,
                               shape(0x7000, 3 * 4096, 0, 0x7000 + 256 * 4096));
  check_success_only_if(run, accepted_by(run, run.loader, kOpen, confirms),
                        "the boot loader did not take and confirm the opening frame 01");
  check_success_only_if(run, accepted_by(run, run.loader, kClose, confirms),
                        "the boot loader did not take and confirm the closing frame 04");
  check_success_only_if(run, every_step_confirmed(run, 0x02), "a block header 02 was not confirmed");
  check_success_only_if(run, every_step_confirmed(run, 0x03), "a block check 03 was not confirmed");
  record_outcome(kOutcomes, outcome(run), transfer_reached(run));
  return 0;
}
