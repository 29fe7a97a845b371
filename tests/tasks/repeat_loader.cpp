/*
 * Chains boot-family loaders so that one virtual device at one path can take several transfers in
 * a row. Sends and reads go to the newest loader. The image and error queries cover every loader
 * kept so far.
 */
#include "repeat_loader.h"

namespace store_test {

RepeatLoader::RepeatLoader(std::string path) : VirtualDevice(hid_emu::models::boot_family::boot_device_info(path)) {
  loaders_.push_back(std::make_shared<Loader>(path));
}

std::shared_ptr<RepeatLoader::Loader> RepeatLoader::current() const {
  std::lock_guard lock(mutex_);
  return loaders_.back();
}

std::vector<hid_emu::Bytes> RepeatLoader::images() const {
  std::lock_guard lock(mutex_);
  std::vector<hid_emu::Bytes> out;
  for (const auto& l : loaders_)
    if (l->end_ok()) out.push_back(l->image());
  return out;
}

std::vector<std::string> RepeatLoader::errors() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : loaders_)
    for (auto& e : l->errors()) out.push_back(e);
  return out;
}

int RepeatLoader::on_send_feature(std::span<const std::uint8_t> report) {
  auto loader = current();
  // A frame that arrives after a completed transfer goes to a new loader at the same path, so it
  // starts the next transfer.
  if (loader->end_ok()) {
    std::lock_guard lock(mutex_);
    loaders_.push_back(std::make_shared<Loader>(path()));
    loader = loaders_.back();
  }
  return loader->on_send_feature(report);
}

int RepeatLoader::on_get_feature(std::span<std::uint8_t> buf) { return current()->on_get_feature(buf); }

}  // namespace store_test
