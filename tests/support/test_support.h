#pragma once
// Helpers shared by the tests.

#include "hid_emu/hid_emu.h"

#include <string>

namespace test_support {

// Folder for files the tests write (screenshots and the like); created on demand.
std::string output_dir();

// Runs posted UI jobs until none is left.
void drain_ui_jobs();

}  // namespace test_support
