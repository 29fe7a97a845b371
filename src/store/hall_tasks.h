#pragma once
// The commands of the Hall-axis test page: lighting colour, key travel, travel
// simulation on and off, restore defaults and travel calibration. Each task
// marks itself busy under its callback's name, finds the row's device again,
// sends its frames and reports in HallStore.

#include "runtime/runtime.h"
#include "ui_shell/ui_records.h"
#include "ui_shell/window_handle.h"

#include <QColor>

#include <cstdint>
#include <string>

namespace store {

// The lighting colours the keyboard knows: the command index and the text
// shown after the colour was set.
struct HallColor {
  std::uint8_t index = 0;
  std::string text;
};

// 0xRRGGBB of a colour; alpha is dropped.
std::uint32_t color_to_rgb(const QColor& color);
// Red, green, blue and white map to indices 0..3 with their texts; any other
// colour to index 0 with the empty text.
HallColor hall_color(std::uint32_t rgb);

// "3.8" for travel 36: (travel + 2) / 10 millimetres with one decimal.
std::string travel_mm_text(std::int32_t travel);

runtime::Task<void> set_color_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, HallColor color);
runtime::Task<void> set_travel_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, std::int32_t travel);
runtime::Task<void> start_report_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row);
runtime::Task<void> stop_report_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row);
runtime::Task<void> set_reset_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row);
runtime::Task<void> calibrate_travel_task(ui_shell::MainWindowWeak window, ui_shell::UiDDev row, bool start);

}  // namespace store
