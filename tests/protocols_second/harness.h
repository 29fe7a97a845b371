#pragma once
// What the protocol tests of this folder share, on top of the boot-family
// fixture: one run of a routine with its result, standard output, recorded
// waits and posted progress, and the texts the diagnostic lines are made of.

#include "fixture.h"

#include "device_manage/records.h"
#include "runtime/runtime.h"
#include "upgrade/contract.h"
#include "upgrade/result.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace proto_test {

using runtime::Wait;
using runtime::WaitKind;

struct Outcome {
  upgrade::UpgradeResult result;
  std::string out;
  std::vector<Wait> waits;
  std::vector<float> progress;
  std::string error() const { return result.ok() ? std::string("<success>") : result.error().text(); }
};

// Runs the task to its end (waits recorded from its start) and gathers what it left.
Outcome run(boot_test::ProgressWindow& window, std::function<runtime::Task<upgrade::UpgradeResult>()> task);

inline Wait async(std::uint64_t ms) { return {WaitKind::Async, ms}; }
inline Wait precise(std::uint64_t ms) { return {WaitKind::Precise, ms}; }
void append(std::vector<Wait>& to, std::vector<Wait> more);
void append_n(std::vector<Wait>& to, std::size_t n, Wait w);

// The transport's own lines for a failed read (n of them) and a failed send.
std::string read_errors(int n);
inline const std::string kSendError = "Send Msg Error: send failed\n";

// "[1, 2, 3]" and "Some([1, 2, 3])" as the diagnostic lines write answers.
std::string list(std::span<const std::uint8_t> bytes);
// A 64-byte answer with the given leading bytes.
std::vector<std::uint8_t> answer(std::initializer_list<std::uint8_t> head);

// The fractions a run posts: 0, then i / count after packet i, then the end.
std::vector<float> packet_fractions(std::size_t count, float base = 0.0f, float span = 1.0f);

// The bytes of data zero- (or fill-) padded to a multiple of `to`.
std::vector<std::uint8_t> padded(std::span<const std::uint8_t> data, std::size_t to, std::uint8_t fill = 0);

// A frame as it goes on the wire: the bytes, zero-filled to 66.
std::vector<std::uint8_t> wire(std::vector<std::uint8_t> head);

// The frames a device received: the 66 bytes after the report id of each feature report.
std::vector<std::vector<std::uint8_t>> frames_of(const hid_emu::VirtualDevice& dev);

// The boot-device entry lines of a member with wait and attempt lines that
// finds the boot device at its first search.
std::string entry_lines_with_waits();

}  // namespace proto_test
