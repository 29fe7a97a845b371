#pragma once
// The emulated HID library. It implements hidapi's C functions (hid_init,
// hid_enumerate, hid_open_path, hid_send_feature_report, ...) over virtual
// devices that a test plugs and unplugs at run time. Tests link it in place of
// the real hidapi; the product code is the same.
//
// A virtual device has its enumeration fields, a feature-report handler, a held
// reply (what a later get returns) and an input-report queue. Device models of
// the protocol families derive from VirtualDevice and override the handlers.
// Every call is recorded with a timestamp; failures can be injected.

#include <hidapi/hidapi.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hid_emu {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct DeviceInfo {
  std::string path;
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  int interface_number = -1;
  std::wstring product;
  // Further top-level usages of the node ({usage page, usage}): like hidapi's
  // hidraw back end, an enumeration lists the node once more for each, with
  // the same path and ids.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> more_usages = {};
};

enum class EventKind { Open, Close, SendFeature, GetFeature, Read };

struct Event {
  EventKind kind;
  Bytes data;  // the report sent, or the bytes handed back
  Clock::time_point time;
};

struct Lib;

class VirtualDevice : public std::enable_shared_from_this<VirtualDevice> {
 public:
  explicit VirtualDevice(DeviceInfo info);
  virtual ~VirtualDevice();

  const DeviceInfo& info() const { return info_; }
  const std::string& path() const { return info_.path; }

  // ---- behaviour (override in device models) ----
  // A feature report written by the host (byte 0 is the report id). Returns the
  // count written, or -1 for a failed call. The default records nothing more
  // and accepts the whole report.
  virtual int on_send_feature(std::span<const std::uint8_t> report);
  // A feature report read by the host; buf[0] holds the report id asked for.
  // Returns the count read or -1. The default copies the held reply after the
  // report id byte.
  virtual int on_get_feature(std::span<std::uint8_t> buf);

  // ---- scripting ----
  // The reply a later get returns: placed after the report id byte.
  void set_reply(Bytes reply);
  Bytes reply() const;
  // Queues an input report for hid_read.
  void push_input(Bytes report);

  // ---- faults ----
  void fail_sends(int count);            // the next count sends return -1
  void short_sends(int count);           // the next count sends return one byte less
  void fail_gets(int count);             // the next count gets return -1
  void set_fail_open(bool fail);         // hid_open_path fails while set
  // The next count reads fail (-1) while the device stays plugged; a read
  // already waiting for input fails at once.
  void fail_reads(int count);
  void set_get_count(std::optional<int> count);  // count the get reports (default: buffer length)

  // ---- observation ----
  std::vector<Event> events() const;
  std::vector<Bytes> sent_reports() const;  // every feature report that reached the device
  int opens() const;
  int open_attempts() const;  // hid_open_path calls for this path, refused ones included
  int closes() const;
  int open_handles() const { return opens() - closes(); }
  bool overlap_seen() const;  // two HID calls on one handle at the same time
  bool plugged() const;


 protected:
  mutable std::mutex mutex_;  // guards the fields below and the model's own state

 private:
  friend struct Lib;
  friend void plug(std::shared_ptr<VirtualDevice>);
  friend void unplug(const std::string&);
  friend void unplug_all();
  DeviceInfo info_;
  Bytes reply_;
  std::deque<Bytes> input_;
  std::condition_variable input_cv_;
  std::vector<Event> events_;
  int fail_sends_ = 0;
  int short_sends_ = 0;
  int fail_gets_ = 0;
  int fail_reads_ = 0;
  bool fail_open_ = false;
  std::optional<int> get_count_;
  int opens_ = 0;
  int open_attempts_ = 0;
  int closes_ = 0;
  bool overlap_ = false;
  bool plugged_ = false;
};

// ---- the bus ----
void plug(std::shared_ptr<VirtualDevice> device);
// Plugs the device when the given number of further enumerations has happened
// (0: it shows in the next enumeration), so a test can make a device appear
// "later" without relying on real time.
void plug_after_enumerations(std::shared_ptr<VirtualDevice> device, int enumerations);
void unplug(const std::string& path);
void unplug_all();
std::shared_ptr<VirtualDevice> find(const std::string& path);
std::vector<std::shared_ptr<VirtualDevice>> plugged_devices();
int enumerations();                 // hid_enumerate calls so far
void fail_enumerations(int count);  // the next count enumerations return NULL
void set_fail_init(bool fail);  // hid_init fails while set
int init_calls();               // hid_init calls so far
// Called at each enumeration (after pending plugs are applied), without locks.
void on_enumerate(std::function<void()> hook);
// Unplugs everything and clears every counter and hook.
void reset();

}  // namespace hid_emu
