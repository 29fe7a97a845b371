/*
 * Adds the mark's name to the load list on construction; the first end call, or the destructor,
 * removes it and later calls do nothing.
 */
#include "store/load_store.h"

#include "store/posting.h"

#include <utility>

namespace store::load_store {

BusyMark::BusyMark(ui_shell::MainWindowWeak window, std::string name)
    : window_(std::move(window)), name_(std::move(name)) {
  ::load_store::set_loading(window_, true, name_);
}

void BusyMark::end() {
  if (!active_) return;
  active_ = false;
  ::load_store::set_loading(window_, false, name_);
}

}  // namespace store::load_store
