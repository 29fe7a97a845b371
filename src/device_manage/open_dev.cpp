/*
 * Opens command interfaces and readies their entries. The path is opened under the HID_API lock.
 * The device id is probed only for a normal-mode record with no dongle flag. A version query runs
 * for one vid/pid pair when detection is on and the id looks valid. Finally the entry is appended
 * to normal_devs, and only then is the path claim dropped.
 */
#include "device_manage/open_dev.h"

#include "dev_cmd/version_query.h"
#include "device_manage/hid_normal.h"
#include "device_manage/state.h"
#include "upgrade/method/choice.h"

#include <array>
#include <memory>

namespace device_manage {
namespace {

constexpr std::size_t kDeviceIdOffset = 1;

// Reads little-endian: the bytes 01 02 03 04 starting at first give 0x04030201.
std::uint32_t le32(const hid_normal::Bytes& r, std::size_t first) {
  return static_cast<std::uint32_t>(r[first]) | static_cast<std::uint32_t>(r[first + 1]) << 8 |
         static_cast<std::uint32_t>(r[first + 2]) << 16 | static_cast<std::uint32_t>(r[first + 3]) << 24;
}

}  // namespace

runtime::Task<upgrade::Result<OpenDev>> open_normal_device(UsbDev record) {
  // The guard lives until the coroutine ends, so both the open and the building of the handle
  // happen under the HID_API lock.
  auto api = co_await hid_api().lock();
  hid_device* raw = hid_open_path(record.c_path.data());
  if (!raw) {
    std::string error = hid_error_text(nullptr);
    co_return upgrade::UpgradeError(std::move(error));
  }
  co_return OpenDev{std::move(record), std::make_shared<DevHandleCell>(raw)};
}

runtime::Task<void> read_device_id(OpenDev& entry) {
  std::uint32_t id = 0;
  const std::array<std::uint8_t, 1> command = {kCmdDeviceId};
  // The loop stops at the first non-zero id or after kDeviceIdTries tries. A missing reply leaves
  // id at 0 and still counts as a try.
  for (int tries = 0; id == 0 && tries < kDeviceIdTries; ++tries) {
    const auto reply = co_await hid_normal::send_and_read(entry, command, hid_normal::ChecksumMode::Byte7);
    if (reply) id = le32(*reply, kDeviceIdOffset);
    // The pause follows every try, including the one that found the id.
    co_await runtime::sleep_ms(kDeviceIdPauseMs);
  }
  entry.dev.dev_id = id;
  if (id == kBootModeDeviceId) entry.dev.mode = kModeBoot;
}

runtime::Task<void> open_normal_interface(UsbDev record) {
  OpeningClaim claim(device_manage().opening_normal, record.path);
  auto opened = co_await open_normal_device(std::move(record));
  // A failed open returns here, and the claim's destructor releases the path.
  if (!opened) co_return;
  OpenDev entry = std::move(opened.value());

  if (entry.dev.mode == kModeNormal && entry.dev.dongle_common == kDongleNotGiven)
    co_await read_device_id(entry);

  bool detect_on;
  {
    auto on = co_await device_manage().detect_on.lock();
    // The switch is copied and its lock dropped before the query, so the query never runs while
    // detect_on is held.
    detect_on = *on;
  }
  const UsbDev& d = entry.dev;
  // The query is skipped for boot loaders and for ids of 0 or all ones, that is, a probe that got
  // nothing or found boot mode.
  if (detect_on && d.mode != kModeBoot && d.dev_id != 0 && d.dev_id != kBootModeDeviceId &&
      d.vid == kQueriedVid && d.pid == kQueriedPid) {
    auto methods = upgrade::method::methods_for_device({upgrade::method::kCategoryUsb}, entry.dev);
    (void)co_await dev_cmd::query_device_info(std::move(methods), entry);
  }

  auto list = co_await device_manage().normal_devs.lock();
  list->push_back(std::move(entry));
  // The claim goes while the list is still locked, so a pass sees either the
  // claim or the entry.
  claim.release();
}

}  // namespace device_manage
