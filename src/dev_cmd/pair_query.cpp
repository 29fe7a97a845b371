/*
 * Each query sends one short command over the HID feature-report path and turns the reply into
 * display text. The pairing query first uses pair_form to choose the reply layout for the device's
 * family; it also picks the command from kPairCmdTable by method code. Every early exit keeps the
 * read-error text. The boot-id query always sends its command and only builds text for families
 * that pass has_boot_id.
 */
#include "dev_cmd/pair_query.h"

#include "device_manage/hid_normal.h"

#include <array>

namespace dev_cmd {
namespace {

using device_manage::hid_normal::Bytes;
using device_manage::hid_normal::ChecksumMode;
using device_manage::hid_normal::Reply;
using upgrade::method::UpgradeMethod;

// The pairing command by method code, for the codes 5..21.
constexpr int kPairTableFirstCode = 5;
// Indexed by method code minus 5: code 5 takes entry 0 and code 21 takes entry 16. The index is
// only computed for families whose pair_form is not None.
constexpr std::array<std::uint8_t, 17> kPairCmdTable = {0xEF, 0xFB, 0xEF, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB,
                                                        0xFB, 0xFB, 0xFA, 0xFB, 0xFB, 0xFB, 0xFB, 0xFA};
constexpr std::uint8_t kPairEchoByte = 0xFA;
constexpr std::size_t kAddressLength = 4;
constexpr std::size_t kReceiverKindByte = 4;
constexpr std::size_t kPairStateByte = 5;
constexpr std::uint8_t kReceiver1K = 1;

constexpr std::array<std::uint8_t, 2> kCmdBootId = {0xBA, 0xFF};
constexpr std::size_t kBootIdOffset = 2;
constexpr std::size_t kBootVersionOffset = 6;
constexpr std::size_t kBootModelOffset = 8;
constexpr std::size_t kBootModelLength = 12;

constexpr char kAddressPrefix[] = "Address:";
constexpr char kAddressReadError[] = "Address:Read Error!!!";
constexpr char kPair1KReceiver[] = "配对1K接收器(Pair 1K Receiver)";
constexpr char kPair4K8KReceiver[] = "配对4K/8K接收器(Pair 4K/8K Receiver)";
constexpr char kUnpaired[] = "未配对(Unpaired)";
constexpr char kPaired[] = "已配对(Paired)";
constexpr char kBootIdPrefix[] = "BOOT-ID:";
constexpr char kBootVersionPrefix[] = "; Version:V";
constexpr char kBootModelPrefix[] = "; 型号:";

// What the reply of each family holds.
enum class PairForm {
  None,          // the family has no pairing query
  Address0,      // address in bytes 0..3
  AddressKind,   // address in bytes 1..4, receiver kind from byte 4
  // For this form, the reply is used only when byte 0 equals kPairEchoByte; otherwise the
  // read-error text stays.
  AddressState,  // byte 0 echoes FA; address in bytes 1..4, pairing state from byte 5
};

PairForm pair_form(UpgradeMethod m) {
  switch (m) {
    case UpgradeMethod::DANGLE1K:
    case UpgradeMethod::DANGLE4K:
    case UpgradeMethod::YC3123DANGLE:
    case UpgradeMethod::PAN101:
      return PairForm::Address0;
    case UpgradeMethod::MOUSE:
    case UpgradeMethod::MOUSE8K:
      return PairForm::AddressKind;
    case UpgradeMethod::YC3123:
    case UpgradeMethod::PAN108:
      return PairForm::AddressState;
    default:
      return PairForm::None;
  }
}

bool has_boot_id(UpgradeMethod m) {
  return m == UpgradeMethod::YC3123 || m == UpgradeMethod::PAN101 || m == UpgradeMethod::PAN108;
}

// Joins four bytes from `first` with single spaces; bytes 01 A0 0F FF give "01 A0 0F FF". The
// reply must hold at least first + 4 bytes.
std::string address_text(const Bytes& r, std::size_t first) {
  const auto parts = bytes_to_hex_strings(std::span<const std::uint8_t>(r.data() + first, kAddressLength));
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ' ';
    out += parts[i];
  }
  return out;
}

// Digits are prepended from the lowest nibble up, so 0x1A2 builds "2", then "A2", then "1A2". The
// do-while makes 0 give "0".
std::string hex_upper(std::uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v);
  return out;
}

// A byte as the character with that code point (U+0000 to U+00FF), in UTF-8.
void append_latin1(std::string& out, std::uint8_t b) {
  if (b < 0x80) {
    out += static_cast<char>(b);
  } else {
    // Bytes 0x80..0xFF take two UTF-8 bytes; 0xE9 becomes 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 |
    // 0x29).
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
  }
}

}  // namespace

std::vector<std::string> bytes_to_hex_strings(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::vector<std::string> out;
  out.reserve(bytes.size());
  // Each byte gives two upper-case digits, high nibble first: 0x0A gives "0A".
  for (std::uint8_t b : bytes) out.push_back({kDigits[b >> 4], kDigits[b & 0xF]});
  return out;
}

runtime::Task<std::string> query_pair_address(const device_manage::OpenDev& device) {
  std::string text = kAddressReadError;
  // Boot devices and families without a form return before anything is sent.
  if (device.dev.mode == device_manage::kModeBoot) co_return text;
  const UpgradeMethod m = device.dev.method;
  const PairForm form = pair_form(m);
  if (form == PairForm::None) co_return text;

  const std::array<std::uint8_t, 1> command = {
      kPairCmdTable[static_cast<std::size_t>(static_cast<int>(m) - kPairTableFirstCode)]};
  const Reply reply = co_await device_manage::hid_normal::send_and_read(device, command, ChecksumMode::Byte7);
  if (!reply) co_return text;
  const Bytes& r = *reply;
  switch (form) {
    case PairForm::Address0:
      text = kAddressPrefix + address_text(r, 0);
      break;
    case PairForm::AddressKind:
      // The receiver kind is read from byte 4, which is also the last of the address bytes 1..4.
      text = kAddressPrefix + address_text(r, 1) + " " +
             (r[kReceiverKindByte] == kReceiver1K ? kPair1KReceiver : kPair4K8KReceiver);
      break;
    case PairForm::AddressState:
      if (r[0] == kPairEchoByte)
        text = kAddressPrefix + address_text(r, 1) + " " + (r[kPairStateByte] == 0 ? kUnpaired : kPaired);
      break;
    case PairForm::None:
      break;
  }
  co_return text;
}

runtime::Task<std::string> query_boot_id(const device_manage::OpenDev& device) {
  const Reply reply =
      co_await device_manage::hid_normal::send_and_read(device, kCmdBootId, ChecksumMode::NoChecksum);
  // The command has already gone out when has_boot_id is checked. Families without a boot id
  // therefore still cost one exchange.
  if (!reply || !has_boot_id(device.dev.method)) co_return std::string();
  const Bytes& r = *reply;
  // The id is little-endian in bytes 2..5: 01 00 00 00 gives 1.
  const std::uint32_t id = static_cast<std::uint32_t>(r[kBootIdOffset]) |
                           static_cast<std::uint32_t>(r[kBootIdOffset + 1]) << 8 |
                           static_cast<std::uint32_t>(r[kBootIdOffset + 2]) << 16 |
                           static_cast<std::uint32_t>(r[kBootIdOffset + 3]) << 24;
  // The version is little-endian in bytes 6..7, printed as upper-case hex with no padding: 05 01
  // gives "105".
  const std::uint16_t version =
      static_cast<std::uint16_t>(r[kBootVersionOffset] | r[kBootVersionOffset + 1] << 8);
  std::string text = kBootIdPrefix + std::to_string(id) + kBootVersionPrefix + hex_upper(version) + kBootModelPrefix;
  // The model is the 12 bytes 8..19, each appended as one Latin-1 character. Zero bytes are kept
  // as they are.
  for (std::size_t i = 0; i < kBootModelLength; ++i) append_latin1(text, r[kBootModelOffset + i]);
  co_return text;
}

}  // namespace dev_cmd
