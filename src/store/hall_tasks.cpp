/*
 * Implements the Hall keyboard commands. Each task marks the window busy, finds the open device
 * matching the row, sends one or more checksummed frames, and reports the outcome on the Hall
 * store. with_device holds that shared frame, and each task supplies its steps as a lambda that
 * captures the task's parameters by reference. Those references rely on with_device being awaited
 * inside the task, whose frame keeps the parameters alive. Store changes go through the window's
 * post, and a missing event loop aborts the program.
 */
#include "store/hall_tasks.h"

#include "device_manage/hid_normal.h"
#include "store/load_store.h"
#include "store/posting.h"
#include "store/texts.h"
#include "ui_shell/stores.h"
#include "unitys/find_same_device.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace store {

namespace {

using device_manage::OpenDev;
using device_manage::hid_normal::ChecksumMode;

// Commands of the Hall keyboard (every frame carries the checksum in byte 7).
constexpr std::uint8_t kSetColorCmd = 0x42;
// Command byte of the six-byte travel frame; the travel value goes in byte 4.
constexpr std::uint8_t kSetTravelCmd = 0x1A;
constexpr std::uint8_t kTravelApply = 0x01;  // byte 5 of the travel frame
constexpr std::array<std::uint8_t, 2> kSimulationOn{0x1B, 0x01};
constexpr std::array<std::uint8_t, 2> kSimulationOff{0x1B, 0x00};
constexpr std::array<std::uint8_t, 1> kRestoreDefaults{0x02};
constexpr std::array<std::uint8_t, 2> kCalibrationStep1{0x1C, 0x01};
constexpr std::array<std::uint8_t, 2> kCalibrationStep2{0x1C, 0x00};
constexpr std::array<std::uint8_t, 2> kCalibrationStep3{0x1E, 0x01};
constexpr std::array<std::uint8_t, 2> kCalibrationStop{0x1E, 0x00};

// These pauses are asynchronous sleeps, so they hold no pool thread while the task waits.
constexpr std::uint64_t kRestoreWaitMs = 5000;
constexpr std::uint64_t kCalibrationStepWaitMs = 2000;
constexpr std::uint64_t kCalibrationStopWaitMs = 500;

// Travel in millimetres: (steps + 2) / 10.
constexpr float kTravelOffsetSteps = 2.0f;
// For example, 18 steps give (18 + 2) / 10 = 2.0 mm, and 0 steps give 0.2 mm.
constexpr float kTravelStepsPerMm = 10.0f;

// Only these four exact values map to a colour in hall_color; any other shade falls to the default
// case.
constexpr std::uint32_t kRgbRed = 0xFF0000;
constexpr std::uint32_t kRgbGreen = 0x00FF00;
constexpr std::uint32_t kRgbBlue = 0x0000FF;
constexpr std::uint32_t kRgbWhite = 0xFFFFFF;

// Every frame goes out with ChecksumMode::Byte7; false means the transport reported that the send
// failed.
runtime::Task<bool> send(const OpenDev& device, std::span<const std::uint8_t> bytes) {
  const bool sent = co_await device_manage::hid_normal::send_msg(device, bytes, ChecksumMode::Byte7);
  co_return sent;
}

// A command whose send result changes nothing (a failure is printed by the transport).
runtime::Task<void> send_only(const OpenDev& device, std::span<const std::uint8_t> bytes) {
  const bool sent = co_await send(device, bytes);
  (void)sent;
}

// Posts a change of the Hall store; without an event loop nothing could ever
// show it, so the program stops.
void post_to_hall_store(const ui_shell::MainWindowWeak& window, std::function<void(ui_shell::HallStore&)> change) {
  // The change runs later on the UI thread against the window's Hall store, not on the calling
  // task's thread.
  const bool posted =
      window.post([change = std::move(change)](ui_shell::WindowState& state) { change(*state.hall_store); });
  if (!posted) {
    std::fprintf(stderr, "internal error: the UI platform provides no event loop to post to\n");
    std::fflush(stderr);
    std::abort();
  }
}

void post_key_travel(const ui_shell::MainWindowWeak& window, bool active, QString status) {
  post_to_hall_store(window, [active, status = std::move(status)](ui_shell::HallStore& hall) {
    // Resets the key travel to zero with the new active state and replaces the status text, both
    // in one UI job.
    hall.set_key_travel(ui_shell::UiKeyTravel{0.0f, active});
    hall.set_status_text(status);
  });
}

void post_calibration(const ui_shell::MainWindowWeak& window, bool calibrating, QString status) {
  // Both changes land in one posted job, so the calibrating flag and its status text never
  // disagree on screen.
  post_to_hall_store(window, [calibrating, status = std::move(status)](ui_shell::HallStore& hall) {
    hall.set_calibrating(calibrating);
    hall.set_status_text(status);
  });
}

// The frame shared by every Hall task: busy mark, device lookup, then the
// command steps with the found device (skipped when none is found).
using Steps = std::function<runtime::Task<void>(const OpenDev&)>;

runtime::Task<void> with_device(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, const char* busy_name,
                                Steps steps) {
  // The busy mark is held for the whole task, from the device lookup through the last step.
  load_store::BusyMark busy(window, busy_name);
  std::optional<OpenDev> device = co_await unitys::find_same_device(std::move(row));
  // No matching device means the steps never run and nothing is reported here.
  if (!device) co_return;
  co_await steps(*device);
}

}  // namespace

std::uint32_t color_to_rgb(const QColor& color) {
  // toRgb converts any colour specification first; for example, red 255, green 128, blue 0 pack to
  // 0xFF8000.
  const QColor rgb = color.toRgb();
  return (static_cast<std::uint32_t>(rgb.red()) << 16) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
         static_cast<std::uint32_t>(rgb.blue());
}

HallColor hall_color(std::uint32_t rgb) {
  switch (rgb) {
    case kRgbRed:
      return {0, texts::kColorRed};
    case kRgbGreen:
      return {1, texts::kColorGreen};
    case kRgbBlue:
      return {2, texts::kColorBlue};
    case kRgbWhite:
      return {3, texts::kColorWhite};
    default:
      // An unlisted colour, such as 0xFF8000, gets index 0 like red but an empty status text.
      return {0, ""};
  }
}

std::string travel_mm_text(std::int32_t travel) {
  // For example, travel 35 gives (35 + 2) / 10 = 3.7, printed as "3.7"; travel -2 gives "0.0".
  const float mm = (static_cast<float>(travel) + kTravelOffsetSteps) / kTravelStepsPerMm;
  std::array<char, 64> buf{};
  std::snprintf(buf.data(), buf.size(), "%.1f", static_cast<double>(mm));
  return buf.data();
}

runtime::Task<void> set_color_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, HallColor color) {
  Steps steps = [&window, &color](const OpenDev& device) -> runtime::Task<void> {
    // The colour frame is the command byte followed by the colour index.
    const std::array command{kSetColorCmd, color.index};
    const bool sent = co_await send(device, command);
    ::hall_store::set_status_text(window, sent ? color.text : texts::kColorFailed);
  };
  co_await with_device(window, std::move(row), busy::kSetColor, std::move(steps));
}

runtime::Task<void> set_travel_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, std::int32_t travel) {
  Steps steps = [&window, travel](const OpenDev& device) -> runtime::Task<void> {
    // Only the low byte is sent: travel 300 goes out as 44 (300 & 0xFF), while the status text
    // still shows 30.2 mm, computed from 300.
    const auto t = static_cast<std::uint8_t>(travel & 0xFF);
    // Byte 0 is the command, bytes 1 to 3 are zero, byte 4 is the travel and byte 5 is the apply
    // flag.
    const std::array<std::uint8_t, 6> command{kSetTravelCmd, 0, 0, 0, t, kTravelApply};
    const bool sent = co_await send(device, command);
    ::hall_store::set_status_text(window,
                                  sent ? texts::kTravelSetPrefix + travel_mm_text(travel) + texts::kTravelSetSuffix
                                       : std::string(texts::kTravelFailed));
  };
  co_await with_device(window, std::move(row), busy::kSetTravel, std::move(steps));
}

runtime::Task<void> start_report_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row) {
  // The simulation shows as running only when the device was told to start it.
  Steps steps = [&window](const OpenDev& device) -> runtime::Task<void> {
    const bool sent = co_await send(device, kSimulationOn);
    if (sent) {
      // Posts active travel and the started text in one UI job; a failed send changes only the
      // status text.
      post_key_travel(window, true, QString::fromUtf8(texts::kReportStarted));
    } else {
      ::hall_store::set_status_text(window, texts::kReportStartFailed);
    }
  };
  co_await with_device(window, std::move(row), busy::kStartReport, std::move(steps));
}

runtime::Task<void> stop_report_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row) {
  // Stopping shows as stopped whatever the send did, so the user can always get out.
  Steps steps = [&window](const OpenDev& device) -> runtime::Task<void> {
    co_await send_only(device, kSimulationOff);
    // An empty status string clears the text shown.
    post_key_travel(window, false, QString());
  };
  co_await with_device(window, std::move(row), busy::kStopReport, std::move(steps));
}

runtime::Task<void> set_reset_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row) {
  Steps steps = [](const OpenDev& device) -> runtime::Task<void> {
    co_await send_only(device, kRestoreDefaults);
    // Keeps the task, and with it the busy mark, running for 5000 ms after the frame.
    co_await runtime::sleep_ms(kRestoreWaitMs);
  };
  co_await with_device(window, std::move(row), busy::kSetReset, std::move(steps));
}

runtime::Task<void> calibrate_travel_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, bool start) {
  Steps steps = [&window, start](const OpenDev& device) -> runtime::Task<void> {
    if (start) {
      // The calibration shows as running only when all three steps went out;
      // the first step that could not be sent ends the start.
      const std::array<std::span<const std::uint8_t>, 3> calibration_steps{kCalibrationStep1, kCalibrationStep2,
                                                                           kCalibrationStep3};
      for (std::size_t k = 0; k < calibration_steps.size(); ++k) {
        // The 2000 ms pause comes only between steps, so a full start takes about 4000 ms plus
        // send time.
        if (k > 0) co_await runtime::sleep_ms(kCalibrationStepWaitMs);
        const bool sent = co_await send(device, calibration_steps[k]);
        if (!sent) {
          ::hall_store::set_status_text(window, texts::kCalibrationStartFailed);
          co_return;
        }
      }
      post_calibration(window, true, QString::fromUtf8(texts::kCalibrationStarted));
    } else {
      // Stopping shows as stopped whatever the send did, so the user can always get out.
      co_await send_only(device, kCalibrationStop);
      // Waits 500 ms after the stop frame before the calibration shows as stopped.
      co_await runtime::sleep_ms(kCalibrationStopWaitMs);
      post_calibration(window, false, QString());
    }
  };
  co_await with_device(window, std::move(row), busy::kCalibrateTravel, std::move(steps));
}

}  // namespace store
