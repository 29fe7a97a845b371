#include "dev_cmd/version_query.h"

#include "device_manage/hid_normal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace dev_cmd {
namespace {

using device_manage::OpenDev;
using device_manage::hid_normal::Bytes;
using device_manage::hid_normal::ChecksumMode;
using device_manage::hid_normal::Reply;
using upgrade::method::UpgradeMethod;

constexpr std::uint8_t kCmdVersion = 0x80;
constexpr std::uint8_t kCmdDongleVersion = 0xFB;
constexpr std::uint8_t kCmdNordicVersion = 0xC5;
constexpr std::uint8_t kCmdMledVersion = 0xAE;
constexpr std::uint8_t kCmdOledFlashVersion = 0xAD;
// The touch-screen query: AD with a 1 in byte 8 (byte 7 becomes the checksum).
constexpr std::array<std::uint8_t, 9> kCmdTouchScreenVersion = {0xAD, 0, 0, 0, 0, 0, 0, 0, 0x01};

constexpr std::uint64_t kStepPauseMs = 10;
constexpr std::uint64_t kPartReplyWaitMs = 100;
constexpr std::size_t kDongleVersionByte = 3;

// The USB version command by method code, for the codes 6..21; other codes use 0x80.
constexpr int kTableFirstCode = 6;
constexpr std::array<std::uint8_t, 16> kVersionCmdTable = {0xF0, 0xAD, 0x80, 0xF0, 0x80, 0xF0, 0x80, 0xF0,
                                                           0x80, 0x80, 0x8F, 0x80, 0x80, 0x80, 0xF0, 0x8F};

constexpr char kVersionPrefix[] = "Version: ";
constexpr char kPartSeparator[] = "-";
constexpr char kUsbPart[] = "USBV";
constexpr char kMousePart[] = "MouseV";
constexpr char kKeyboardPart[] = "KeyboardV";
constexpr char kDonglePart[] = "DongleV";
constexpr char kNordicPart[] = "NordicV";
constexpr char kMledPart[] = "MLEDV";
constexpr char kOledPart[] = "OLEDV";
constexpr char kFlashPart[] = "Flash";
constexpr char kTouchScreenPart[] = "TouchScreenV";
constexpr char kRfMarker[] = "RF";

// How the USB version is read from the reply.
enum class ValueForm {
  EchoLe12,    // byte 0 must echo the command; value = LE bytes 1..2
  Le01,        // value = LE bytes 0..1, no echo check
  Be01,        // value = bytes 0..1 big-endian, no echo check
  Le78,        // value = LE bytes 7..8, no echo check
};

ValueForm usb_value_form(UpgradeMethod m) {
  switch (m) {
    case UpgradeMethod::DANGLE1K:
    case UpgradeMethod::PAN101:
      return ValueForm::Le01;
    case UpgradeMethod::NORDICDANGLE:
      return ValueForm::Be01;
    case UpgradeMethod::YC3123:
    case UpgradeMethod::PAN108:
      return ValueForm::Le78;
    default:
      return ValueForm::EchoLe12;
  }
}

std::uint8_t usb_version_command(UpgradeMethod m) {
  const int i = static_cast<int>(m) - kTableFirstCode;
  if (i < 0 || i >= static_cast<int>(kVersionCmdTable.size())) return kCmdVersion;
  return kVersionCmdTable[static_cast<std::size_t>(i)];
}

std::uint16_t le16(const Bytes& r, std::size_t lo) {
  return static_cast<std::uint16_t>(r[lo] | (r[lo + 1] << 8));
}

// The value of a reply in the given form; 0 without reply or on a failed echo check.
std::uint16_t take_value(const Reply& reply, std::uint8_t command, ValueForm form) {
  if (!reply) return 0;
  const Bytes& r = *reply;
  switch (form) {
    case ValueForm::EchoLe12:
      return r[0] == command ? le16(r, 1) : 0;
    case ValueForm::Le01:
      return le16(r, 0);
    case ValueForm::Be01:
      return static_cast<std::uint16_t>((r[0] << 8) | r[1]);
    case ValueForm::Le78:
      return le16(r, 7);
  }
  return 0;
}

std::string hex(std::uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 0xF]);
    v = static_cast<std::uint16_t>(v >> 4);
  } while (v);
  return out;
}

bool contains(const std::vector<UpgradeMethod>& list, UpgradeMethod m) {
  return std::find(list.begin(), list.end(), m) != list.end();
}

runtime::Task<Reply> ask(const OpenDev& dev, std::span<const std::uint8_t> command) {
  co_return co_await device_manage::hid_normal::send_and_read(dev, command, ChecksumMode::Byte7);
}

runtime::Task<Reply> ask_slow(const OpenDev& dev, std::span<const std::uint8_t> command) {
  co_return co_await device_manage::hid_normal::send_and_read_delay(dev, command, ChecksumMode::Byte7,
                                                                    kPartReplyWaitMs);
}

// A part read by one command with the echo check and LE bytes 1..2.
struct EchoPart {
  UpgradeMethod method;  // the list entry that asks for it
  std::uint8_t command;
  device_manage::VersionSlot slot;
  const char* label;
};
constexpr std::array<EchoPart, 2> kDelayedParts = {{
    {UpgradeMethod::NORDICKEYBOARD, kCmdNordicVersion, device_manage::kVersionNordic, kNordicPart},
    {UpgradeMethod::MLED, kCmdMledVersion, device_manage::kVersionMled, kMledPart},
}};

}  // namespace

runtime::Task<std::string> query_device_info(std::vector<UpgradeMethod> methods, OpenDev& device) {
  // Each exchange goes through a copy that shares the handle.
  const OpenDev dev = device;
  auto& versions = device.dev.versions;
  std::vector<std::string> parts;

  // 1. The USB part, by the device's own method.
  {
    const UpgradeMethod own = device.dev.method;
    const std::uint8_t cmd = usb_version_command(own);
    const std::array<std::uint8_t, 1> command = {cmd};
    const Reply reply = co_await ask(dev, command);
    const std::uint16_t value = take_value(reply, cmd, usb_value_form(own));
    versions[device_manage::kVersionUsb] = value;
    parts.push_back(kUsbPart + hex(value));
    co_await runtime::sleep_ms(kStepPauseMs);
  }

  // 2. The 2.4 GHz side, by the first method of the list whose name holds "RF".
  const auto rf = std::find_if(methods.begin(), methods.end(), [](UpgradeMethod m) {
    return upgrade::method::method_name(m).find(kRfMarker) != std::string::npos;
  });
  if (rf != methods.end()) {
    if (*rf == UpgradeMethod::DANGLE4KRF) {
      const std::array<std::uint8_t, 1> command = {kCmdDongleVersion};
      const Reply reply = co_await ask(dev, command);
      const std::uint16_t value = reply ? (*reply)[kDongleVersionByte] : 0;
      versions[device_manage::kVersionRf] = value;
      parts.push_back(kDonglePart + std::to_string(value));
    } else {
      const std::array<std::uint8_t, 1> command = {kCmdVersion};
      const Reply reply = co_await ask(dev, command);
      const std::uint16_t value = take_value(reply, kCmdVersion, ValueForm::EchoLe12);
      versions[device_manage::kVersionRf] = value;
      parts.push_back((*rf == UpgradeMethod::MOUSE8KRF ? kMousePart : kKeyboardPart) + hex(value));
    }
    co_await runtime::sleep_ms(kStepPauseMs);
  }

  // 3, 4. The Nordic and MLED parts.
  for (const auto& part : kDelayedParts) {
    if (!contains(methods, part.method)) continue;
    const std::array<std::uint8_t, 1> command = {part.command};
    const Reply reply = co_await ask_slow(dev, command);
    const std::uint16_t value = take_value(reply, part.command, ValueForm::EchoLe12);
    versions[part.slot] = value;
    parts.push_back(part.label + hex(value));
    co_await runtime::sleep_ms(kStepPauseMs);
  }

  // 5. OLED and flash share one exchange: OLED in bytes 1..2, flash in bytes 3..4.
  const bool oled = contains(methods, UpgradeMethod::OLED);
  const bool flash = contains(methods, UpgradeMethod::FLASH);
  if (oled || flash) {
    const std::array<std::uint8_t, 1> command = {kCmdOledFlashVersion};
    const Reply reply = co_await ask_slow(dev, command);
    const bool echoed = reply && (*reply)[0] == kCmdOledFlashVersion;
    const std::uint16_t oled_value = echoed ? le16(*reply, 1) : 0;
    const std::uint16_t flash_value = echoed ? le16(*reply, 3) : 0;
    if (oled) {
      versions[device_manage::kVersionOled] = oled_value;
      parts.push_back(kOledPart + hex(oled_value));
    }
    if (flash) {
      versions[device_manage::kVersionFlash] = flash_value;
      parts.push_back(kFlashPart + hex(flash_value));
    }
    co_await runtime::sleep_ms(kStepPauseMs);
  }

  // 6. The touch screen.
  if (contains(methods, UpgradeMethod::TOUCHSCREEN)) {
    const Reply reply = co_await ask_slow(dev, kCmdTouchScreenVersion);
    const std::uint16_t value = take_value(reply, kCmdTouchScreenVersion[0], ValueForm::EchoLe12);
    versions[device_manage::kVersionTouchScreen] = value;
    parts.push_back(kTouchScreenPart + hex(value));
    co_await runtime::sleep_ms(kStepPauseMs);
  }

  std::string text = kVersionPrefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += kPartSeparator;
    text += parts[i];
  }
  co_return text;
}

}  // namespace dev_cmd
