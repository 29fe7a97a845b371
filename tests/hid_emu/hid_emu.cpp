/*
 * Emulates hidapi's C entry points over a process-wide bus of VirtualDevice objects that tests
 * plug, unplug and script. One static Bus holds the plugged devices, devices waiting for a number
 * of enumerations, failure counters, an enumeration hook and the error text for calls made without
 * a handle. Each VirtualDevice holds its own mutex, counters, event log and input queue. The
 * extern "C" functions forward to static members of Lib, a friend of VirtualDevice, which decide
 * an outcome under the device lock, call the overridable handlers outside it and then log events.
 * The bus lock and a device's lock are taken one after the other, not one inside the other, and
 * blocked readers are woken whenever a device is unplugged, closed, given input or given read
 * faults.
 */
#include "hid_emu/hid_emu.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>

struct hid_device_ {
  // Shared ownership keeps the device alive after it leaves the bus, so calls on an old handle
  // still reach it and see plugged_ cleared.
  std::shared_ptr<hid_emu::VirtualDevice> device;
  // Number of calls currently running on this handle; enter and leave move it, and a value above
  // zero on entry marks an overlap.
  std::atomic<int> busy{0};
  // Separate from the device mutex, so set_error can run while the device lock is held.
  std::mutex error_mutex;
  std::wstring error = L"Success";
  // Chosen by hid_set_nonblocking; it decides whether hid_read waits indefinitely or returns at
  // once.
  bool nonblocking = false;
};

namespace hid_emu {


namespace {

struct Pending {
  std::shared_ptr<VirtualDevice> device;
  // Enumerations still to pass before the device is plugged; each enumeration decrements it until
  // it is 0 or less.
  int remaining;
};

struct Bus {
  std::mutex mutex;
  std::vector<std::shared_ptr<VirtualDevice>> devices;
  std::vector<Pending> pending;
  int enumerations = 0;
  // Enumerations still to fail; each failing one consumes one.
  int fail_enumerations = 0;
  bool fail_init = false;
  int init_calls = 0;
  std::function<void()> hook;
  // Text for hid_error(NULL), set by a failed init, enumeration or open.
  std::wstring global_error = L"Success";
};

Bus& bus() {
  // Function-local static, created on first use and shared by every test in the process; reset
  // restores its contents but keeps the object.
  static Bus b;
  return b;
}

void set_error(hid_device* dev, std::wstring text) {
  std::lock_guard lock(dev->error_mutex);
  dev->error = std::move(text);
}

// calloc is used so hid_free_enumeration can release the result with free; its zero fill supplies
// the terminating null after the copied characters, so an empty string gives one zeroed wchar_t.
wchar_t* dup_wide(const std::wstring& s) {
  auto* out = static_cast<wchar_t*>(std::calloc(s.size() + 1, sizeof(wchar_t)));
  std::wmemcpy(out, s.c_str(), s.size());
  return out;
}

}  // namespace

// ---- VirtualDevice ----------------------------------------------------------

VirtualDevice::VirtualDevice(DeviceInfo info) : info_(std::move(info)) {}
VirtualDevice::~VirtualDevice() = default;

int VirtualDevice::on_send_feature(std::span<const std::uint8_t> report) {
  return static_cast<int>(report.size());
}

// Byte 0 keeps the caller's report id, and bytes from 1 take reply_ in order, zero past its end.
// Example: with reply {A, B} and a 5-byte buffer, buf[1..4] becomes A, B, 0, 0 and the call
// returns 5.
int VirtualDevice::on_get_feature(std::span<std::uint8_t> buf) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = i - 1 < reply_.size() ? reply_[i - 1] : 0;
  return static_cast<int>(buf.size());
}

void VirtualDevice::set_reply(Bytes reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

Bytes VirtualDevice::reply() const {
  std::lock_guard lock(mutex_);
  return reply_;
}

void VirtualDevice::push_input(Bytes report) {
  {
    std::lock_guard lock(mutex_);
    input_.push_back(std::move(report));
  }
  // The notify is sent after the lock is released, so a woken reader can take the mutex at once.
  input_cv_.notify_all();
}

void VirtualDevice::fail_sends(int count) {
  std::lock_guard lock(mutex_);
  fail_sends_ = count;
}
void VirtualDevice::short_sends(int count) {
  std::lock_guard lock(mutex_);
  short_sends_ = count;
}
void VirtualDevice::fail_gets(int count) {
  std::lock_guard lock(mutex_);
  fail_gets_ = count;
}
void VirtualDevice::set_fail_open(bool fail) {
  std::lock_guard lock(mutex_);
  fail_open_ = fail;
}
void VirtualDevice::fail_reads(int count) {
  {
    std::lock_guard lock(mutex_);
    fail_reads_ = count;
  }
  // The wake lets a read that is already waiting see fail_reads_ above zero and fail without
  // waiting for input.
  input_cv_.notify_all();
}
void VirtualDevice::set_get_count(std::optional<int> count) {
  std::lock_guard lock(mutex_);
  get_count_ = count;
}

std::vector<Event> VirtualDevice::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// A SendFeature event is logged before the handler runs, so this lists every report that passed
// the unplug and injected-fault checks, even ones the handler then refused.
std::vector<Bytes> VirtualDevice::sent_reports() const {
  std::lock_guard lock(mutex_);
  std::vector<Bytes> out;
  for (const auto& e : events_)
    if (e.kind == EventKind::SendFeature) out.push_back(e.data);
  return out;
}

int VirtualDevice::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}
int VirtualDevice::open_attempts() const {
  std::lock_guard lock(mutex_);
  return open_attempts_;
}
int VirtualDevice::closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}
bool VirtualDevice::overlap_seen() const {
  std::lock_guard lock(mutex_);
  return overlap_;
}
bool VirtualDevice::plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

// ---- the bus ----------------------------------------------------------------

namespace {

// Marks a device as gone (under its own lock) and wakes its blocked readers.
void mark_unplugged(const std::shared_ptr<VirtualDevice>& d);

}  // namespace

// A different object already holding the same path is taken off the bus and marked unplugged after
// the bus lock is released, so its open handles see a disconnect. Plugging the same object twice
// leaves one entry.
void plug(std::shared_ptr<VirtualDevice> device) {
  {
    // The device's own lock is never taken inside the bus lock.
    std::lock_guard lock(device->mutex_);
    device->plugged_ = true;
  }
  std::vector<std::shared_ptr<VirtualDevice>> replaced;
  {
    auto& b = bus();
    std::lock_guard lock(b.mutex);
    for (auto it = b.devices.begin(); it != b.devices.end();) {
      if ((*it)->path() == device->path()) {
        if (*it != device) replaced.push_back(*it);
        it = b.devices.erase(it);
      } else {
        ++it;
      }
    }
    // A plugged or replugged device goes to the end of the list, so enumeration order follows plug
    // order.
    b.devices.push_back(std::move(device));
  }
  for (auto& d : replaced) mark_unplugged(d);
}

// With 0, the next hid_enumerate plugs the device before it lists the bus. With 2, two
// enumerations only decrement the count and the third lists the device.
void plug_after_enumerations(std::shared_ptr<VirtualDevice> device, int enumerations) {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  b.pending.push_back({std::move(device), enumerations});
}

void unplug(const std::string& path) {
  std::shared_ptr<VirtualDevice> gone;
  {
    auto& b = bus();
    std::lock_guard lock(b.mutex);
    auto it = std::find_if(b.devices.begin(), b.devices.end(),
                           [&](const auto& d) { return d->path() == path; });
    // An unknown path is ignored.
    if (it == b.devices.end()) return;
    gone = *it;
    b.devices.erase(it);
  }
  mark_unplugged(gone);
}

void unplug_all() {
  std::vector<std::shared_ptr<VirtualDevice>> all;
  {
    auto& b = bus();
    std::lock_guard lock(b.mutex);
    all.swap(b.devices);
    // Pending plugs are dropped too, so a device scheduled by plug_after_enumerations never
    // appears.
    b.pending.clear();
  }
  for (auto& d : all) mark_unplugged(d);
}

std::shared_ptr<VirtualDevice> find(const std::string& path) {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  for (auto& d : b.devices)
    if (d->path() == path) return d;
  return nullptr;
}

std::vector<std::shared_ptr<VirtualDevice>> plugged_devices() {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  return b.devices;
}

int enumerations() {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  return b.enumerations;
}

void fail_enumerations(int count) {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  b.fail_enumerations = count;
}

void set_fail_init(bool fail) {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  b.fail_init = fail;
}

int init_calls() {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  return b.init_calls;
}

void on_enumerate(std::function<void()> hook) {
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  b.hook = std::move(hook);
}

void reset() {
  // unplug_all takes and releases the bus lock itself, so the counters are cleared under a second
  // lock. The devices' own counters and logs are left as they are.
  unplug_all();
  auto& b = bus();
  std::lock_guard lock(b.mutex);
  b.enumerations = 0;
  b.fail_enumerations = 0;
  b.fail_init = false;
  b.init_calls = 0;
  b.hook = nullptr;
  b.global_error = L"Success";
}

// ---- the C functions, given access to the device internals -----------------

struct Lib {
  static void set_unplugged(VirtualDevice& d) {
    {
      std::lock_guard lock(d.mutex_);
      d.plugged_ = false;
    }
    // Woken readers take the unplugged branch of read, but only after any queued input and
    // injected read failures have been used up.
    d.input_cv_.notify_all();
  }

  static hid_device_info* enumerate(unsigned short vid, unsigned short pid) {
    auto& b = bus();
    std::function<void()> hook;
    std::vector<std::shared_ptr<VirtualDevice>> now_plugged;
    {
      // Counting, pending plugs and the hook copy happen in a first locked section. A failed
      // enumeration still counts and still applies pending plugs and the hook.
      std::lock_guard lock(b.mutex);
      ++b.enumerations;
      for (auto it = b.pending.begin(); it != b.pending.end();) {
        if (it->remaining <= 0) {
          now_plugged.push_back(it->device);
          it = b.pending.erase(it);
        } else {
          --it->remaining;
          ++it;
        }
      }
      hook = b.hook;
    }
    // Plugged before this enumeration lists the bus, so it shows in it.
    for (auto& d : now_plugged) plug(d);
    if (hook) hook();
    std::lock_guard lock(b.mutex);
    if (b.fail_enumerations > 0) {
      --b.fail_enumerations;
      b.global_error = L"enumeration failed";
      return nullptr;
    }
    hid_device_info* head = nullptr;
    hid_device_info** tail = &head;
    for (auto& d : b.devices) {
      const auto& in = d->info();
      // A zero vid or pid matches any value, as in hidapi.
      if (vid && in.vid != vid) continue;
      if (pid && in.pid != pid) continue;
      // One record for each usage, the primary one first; for example, a device with one extra
      // usage yields two consecutive records with the same path and ids.
      std::vector<std::pair<std::uint16_t, std::uint16_t>> usages{{in.usage_page, in.usage}};
      usages.insert(usages.end(), in.more_usages.begin(), in.more_usages.end());
      for (const auto& [usage_page, usage] : usages) {
        // Zero fill leaves next null and leaves every unset field zero.
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = strdup(in.path.c_str());
        info->vendor_id = in.vid;
        info->product_id = in.pid;
        info->serial_number = dup_wide(L"");
        info->manufacturer_string = dup_wide(L"");
        info->product_string = dup_wide(in.product);
        info->usage_page = usage_page;
        info->usage = usage;
        info->interface_number = in.interface_number;
        *tail = info;
        // The tail pointer appends in bus order without walking the list.
        tail = &info->next;
      }
    }
    return head;
  }

  static hid_device* open(const char* path) {
    // A null path is looked up as the empty string. A missing device counts no open attempt on any
    // device.
    auto d = find(path ? path : "");
    auto& b = bus();
    if (!d) {
      std::lock_guard lock(b.mutex);
      b.global_error = L"no such device";
      return nullptr;
    }
    bool refused;
    {
      std::lock_guard lock(d->mutex_);
      ++d->open_attempts_;
      // An attempt is counted even when refused; it is refused while fail_open_ is set or the
      // plugged flag is clear.
      refused = d->fail_open_ || !d->plugged_;
      if (!refused) {
        ++d->opens_;
        d->events_.push_back({EventKind::Open, {}, Clock::now()});
      }
    }
    if (refused) {
      std::lock_guard block(b.mutex);
      b.global_error = L"open failed";
      return nullptr;
    }
    // Each successful open gets its own handle.
    auto* h = new hid_device_;
    h->device = d;
    return h;
  }

  static void close(hid_device* h) {
    // A null handle is ignored. Otherwise the close is counted and logged, readers of the device
    // are woken, and the handle is freed while the device lives on through the bus or other
    // handles.
    if (!h) return;
    {
      std::lock_guard lock(h->device->mutex_);
      ++h->device->closes_;
      h->device->events_.push_back({EventKind::Close, {}, Clock::now()});
    }
    h->device->input_cv_.notify_all();
    delete h;
  }

  static void enter(hid_device* h) {
    // fetch_add returns the previous count. Example: a second thread entering while a send runs
    // sees 1 and sets overlap_.
    if (h->busy.fetch_add(1) > 0) {
      std::lock_guard lock(h->device->mutex_);
      h->device->overlap_ = true;
    }
  }
  static void leave(hid_device* h) { h->busy.fetch_sub(1); }

  // The outcome is decided under the device lock in a fixed order: unplugged, injected failure,
  // short send, delivery. Only delivery logs the report and calls the handler, after the lock is
  // released, because the models lock mutex_ in their handlers. A short send returns one less than
  // the length (67 gives 66) and neither logs nor delivers.
  static int send_feature(hid_device* h, const unsigned char* data, size_t length) {
    enter(h);
    auto& d = *h->device;
    int result;
    bool deliver = false;
    {
      std::lock_guard lock(d.mutex_);
      if (!d.plugged_) {
        result = -1;
        set_error(h, L"device disconnected");
      } else if (d.fail_sends_ > 0) {
        --d.fail_sends_;
        result = -1;
        set_error(h, L"send failed");
      } else if (d.short_sends_ > 0) {
        --d.short_sends_;
        result = static_cast<int>(length) - 1;
      } else {
        deliver = true;
        d.events_.push_back({EventKind::SendFeature, Bytes(data, data + length), Clock::now()});
        result = 0;
      }
    }
    if (deliver) {
      result = d.on_send_feature(std::span<const std::uint8_t>(data, length));
      if (result < 0) set_error(h, L"send failed");
    }
    leave(h);
    return result;
  }

  // get_count_ is copied under the lock and the handler runs unlocked. After success, a scripted
  // count replaces the result: set_get_count(10) with a 65-byte buffer fills 65 bytes but returns
  // 10. A failing handler logs nothing.
  static int get_feature(hid_device* h, unsigned char* data, size_t length) {
    enter(h);
    auto& d = *h->device;
    int result;
    bool deliver = false;
    std::optional<int> count;
    {
      std::lock_guard lock(d.mutex_);
      if (!d.plugged_) {
        result = -1;
        set_error(h, L"device disconnected");
      } else if (d.fail_gets_ > 0) {
        --d.fail_gets_;
        result = -1;
        set_error(h, L"get failed");
      } else {
        deliver = true;
        count = d.get_count_;
        result = 0;
      }
    }
    if (deliver) {
      result = d.on_get_feature(std::span<std::uint8_t>(data, length));
      if (result < 0) {
        set_error(h, L"get failed");
      } else {
        if (count) result = *count;
        std::lock_guard lock(d.mutex_);
        d.events_.push_back({EventKind::GetFeature, Bytes(data, data + length), Clock::now()});
      }
    }
    leave(h);
    return result;
  }

  static int read(hid_device* h, unsigned char* data, size_t length, int ms) {
    enter(h);
    auto& d = *h->device;
    std::unique_lock lock(d.mutex_);
    auto ready = [&] { return !d.plugged_ || d.fail_reads_ > 0 || !d.input_.empty(); };
    // A negative ms waits until the device is unplugged, a read fault is armed or input arrives; a
    // positive ms waits at most that long; 0 does not wait.
    if (ms < 0) {
      d.input_cv_.wait(lock, ready);
    } else if (ms > 0) {
      d.input_cv_.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
    int result;
    // Priority: injected failure, then queued input, then disconnect; otherwise 0, as for a
    // timeout.
    if (d.fail_reads_ > 0) {
      --d.fail_reads_;
      lock.unlock();
      set_error(h, L"read failed");
      result = -1;
    } else if (!d.input_.empty()) {
      Bytes r = std::move(d.input_.front());
      d.input_.pop_front();
      // A report longer than the buffer is cut: a 10-byte report read into 4 bytes returns 4 and
      // the other 6 bytes are lost. Only the copied bytes are logged.
      const std::size_t n = std::min(r.size(), length);
      std::memcpy(data, r.data(), n);
      d.events_.push_back({EventKind::Read, Bytes(r.begin(), r.begin() + n), Clock::now()});
      result = static_cast<int>(n);
    } else if (!d.plugged_) {
      lock.unlock();
      set_error(h, L"device disconnected");
      result = -1;
    } else {
      result = 0;
    }
    // The failure branches have already unlocked, so it is unlocked here only if still held.
    if (lock.owns_lock()) lock.unlock();
    leave(h);
    return result;
  }
};

namespace {
// Defined after Lib because set_unplugged reaches private members through Lib's friendship.
void mark_unplugged(const std::shared_ptr<VirtualDevice>& d) { Lib::set_unplugged(*d); }
}  // namespace

}  // namespace hid_emu

using hid_emu::Lib;

extern "C" {

int HID_API_EXPORT hid_init(void) {
  auto& b = hid_emu::bus();
  std::lock_guard lock(b.mutex);
  // Every call is counted, failing ones included.
  ++b.init_calls;
  if (!b.fail_init) return 0;
  b.global_error = L"hid_init failed";
  return -1;
}

int HID_API_EXPORT hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  return Lib::enumerate(vendor_id, product_id);
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info* devs) {
  // Frees each string the enumeration allocated and then the record, following next; a NULL list
  // does nothing.
  while (devs) {
    auto* next = devs->next;
    std::free(devs->path);
    std::free(devs->serial_number);
    std::free(devs->manufacturer_string);
    std::free(devs->product_string);
    std::free(devs);
    devs = next;
  }
}

hid_device* HID_API_EXPORT hid_open(unsigned short, unsigned short, const wchar_t*) { return nullptr; }

hid_device* HID_API_EXPORT hid_open_path(const char* path) { return Lib::open(path); }

void HID_API_EXPORT hid_close(hid_device* dev) { Lib::close(dev); }

int HID_API_EXPORT hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length) {
  return Lib::send_feature(dev, data, length);
}

int HID_API_EXPORT hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length) {
  return Lib::get_feature(dev, data, length);
}

// Output reports take the same path as feature reports, so they share its faults and are logged as
// SendFeature events.
int HID_API_EXPORT hid_write(hid_device* dev, const unsigned char* data, size_t length) {
  return Lib::send_feature(dev, data, length);
}

int HID_API_EXPORT hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
  return Lib::read(dev, data, length, milliseconds);
}

int HID_API_EXPORT hid_read(hid_device* dev, unsigned char* data, size_t length) {
  // Blocking mode passes -1, an indefinite wait; nonblocking mode passes 0 and returns at once.
  return Lib::read(dev, data, length, dev->nonblocking ? 0 : -1);
}

int HID_API_EXPORT hid_set_nonblocking(hid_device* dev, int nonblock) {
  dev->nonblocking = nonblock != 0;
  return 0;
}

const wchar_t* HID_API_EXPORT hid_error(hid_device* dev) {
  // Without a handle the bus's global error text is returned; otherwise the handle's own text is.
  if (!dev) {
    auto& b = hid_emu::bus();
    std::lock_guard lock(b.mutex);
    return b.global_error.c_str();
  }
  std::lock_guard lock(dev->error_mutex);
  return dev->error.c_str();
}

}  // extern "C"
