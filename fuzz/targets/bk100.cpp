// BK100: the boot-device entry, then boot start (01), download (02), the
// packets of the data from 0x8080 and the length check (83); success needs the
// boot start and download commands taken by the boot loader and 0x01 at byte 1
// of its length-check answer.
#include "protocol.h"

#include "upgrade/method/bk100.h"

#include <vector>

namespace {

using fuzz::RoutineRun;

const fuzz::Outcomes kOutcomes{"bk100",
                               {"file_too_short", "enter_boot", "boot_start", "download", "data", "length_check",
                                "success"}};

// The n-th frame sent to the boot loader begins with code and was taken whole.
bool nth_send_taken(const RoutineRun& run, std::size_t n, std::uint8_t code) {
  std::size_t i = 0;
  for (const auto& e : run.transcript) {
    if (e.device != run.loader || e.kind != fuzz::Exchange::Kind::Send) continue;
    if (i++ == n) return !e.frame.empty() && e.frame[0] == code && e.ok;
  }
  return false;
}

std::string outcome(const RoutineRun& run) {
  if (run.result.ok()) return "success";
  const std::string t = fuzz::failure_text(run);
  if (t == fuzz::text::kFileSize) return fuzz::file_outcome(run);
  if (t == fuzz::text::kEnterBoot) return "enter_boot";
  if (t == "发送 开始Boot操作 命令失败") return "boot_start";
  if (t == "发送 下载数据 命令失败") return "download";
  if (t == fuzz::text::kSendData) return "data";
  if (t == "读取 上位机发送长度验证1 命令失败" || t == fuzz::text::kUpgradeFailed) return "length_check";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::bk100::upgrade_device, upgrade::method::UpgradeMethod::BK100,
                               shape(0x8080));
  const bool started = nth_send_taken(run, 0, 0x01) && nth_send_taken(run, 1, 0x02);
  check_success_only_if(run, started, "the boot loader did not take the boot start and download commands");
  // The length check is the last frame beginning with 83 (it follows every packet).
  check_success_only_if(run, accepted_by(run, run.loader, {0x83}, [](const Bytes& a) { return a[1] == 0x01; }),
                        "the boot loader did not take the length check and answer 0x01 at byte 1");
  record_outcome(kOutcomes, outcome(run), started);
  return 0;
}
