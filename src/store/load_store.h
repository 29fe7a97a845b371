#pragma once
// The busy mark of a task in LoadStore.load_list: set when the mark is made,
// removed when it ends or goes out of scope, on every path of the task.

#include "ui_shell/window_handle.h"

#include <string>

namespace store::load_store {

class BusyMark {
 public:
  BusyMark(ui_shell::MainWindowWeak window, std::string name);
  ~BusyMark() { end(); }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

  // Removes the mark now (once).
  void end();

 private:
  ui_shell::MainWindowWeak window_;
  std::string name_;
  bool active_ = true;
};

}  // namespace store::load_store
