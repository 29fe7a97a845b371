#pragma once
// Runs one upgrade routine against virtual devices and collects what it did:
// its result, the lines it printed, the waits it asked for and the progress
// values the device store received.

#include "device_manage/records.h"
#include "hid_emu/hid_emu.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ostream>

namespace runtime {
inline void PrintTo(const Wait& w, std::ostream* os) {
  *os << (w.kind == WaitKind::Async ? "async " : "precise ") << w.ms;
}
}  // namespace runtime

namespace ui_shell {
class DeviceStore;
struct WindowState;
}  // namespace ui_shell

namespace protocols_test {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  upgrade::UpgradeResult result;
  std::string out;                   // standard output during the run
  std::vector<runtime::Wait> waits;  // in the order asked
  std::vector<float> progress;       // every value the store was set to
  std::string error() const { return result.ok() ? std::string() : result.error().text(); }
};

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Plugs the device and opens it as an entry of the given mode.
  device_manage::OpenDev open(const std::shared_ptr<hid_emu::VirtualDevice>& device, std::uint8_t mode);
  // Adds an opened device to the open normal interfaces (where the boot-device
  // search looks).
  void list(const device_manage::OpenDev& dev);

  upgrade::ProgressTarget target() const;
  upgrade::RangedProgress ranged(float base, float span) const;

  using Routine = std::function<runtime::Task<upgrade::UpgradeResult>()>;
  Outcome run(const Routine& routine);

 private:
  std::unique_ptr<ui_shell::DeviceStore> store_;
  std::shared_ptr<ui_shell::WindowState> state_;
  std::vector<float> values_;
};

// firmware: `head` bytes of 0xEE, then `length` image bytes of a fixed pattern.
Bytes firmware(std::size_t head, std::size_t length);
// The image part of such a firmware.
Bytes image_of(const Bytes& firmware, std::size_t head);

// Expected progress: 0.0, then i / count for i < count, then `finish` if set.
std::vector<float> packet_progress(std::uint32_t count, std::uint32_t sent, bool finish);

runtime::Wait async(std::uint64_t ms);
runtime::Wait precise(std::uint64_t ms);
void append(std::vector<runtime::Wait>& to, runtime::Wait w, std::size_t times);

// A frame as it went out (the 66 bytes after the report id).
Bytes frame_of(const Bytes& report);
// The bytes given followed by zeros up to 66.
Bytes wire(std::initializer_list<std::uint8_t> head);

}  // namespace protocols_test
