/*
 * Opens vendor HID interfaces and carries their input reports to the UI. Each opened interface
 * gets its own reader task. That task runs blocking hid_read calls on a dedicated ReaderThread
 * while it holds the handle's lock. It classifies each buffer with report_kind and pushes it into
 * the single process-wide one-slot channel from vendor_reports. One forwarder task holds the
 * receiving end for its whole life and passes on the travel byte of key-travel reports. The opener
 * appends the entry to vendor_devs, and only then drops its path claim.
 */
#include "device_manage/hid_verder.h"

#include "device_manage/state.h"
#include "store/posting.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace device_manage::hid_verder {
namespace {

constexpr std::uint8_t kReportMarker = 0x05;
constexpr std::uint8_t kKeyTravelCommand = 0x1B;
constexpr std::uint8_t kHallStateCommand = 0x0F;
constexpr std::uint8_t kHallStateOn = 0x01;
constexpr std::uint8_t kHallStateOff = 0x00;
constexpr std::size_t kKindBytes = 4;

constexpr char kSenderFailedText[] = "sender failed ";
constexpr char kChannelClosedText[] = "channel closed";

// One thread that runs a reader's blocking reads, one at a time. Its jobs
// complete by posting back to the task pool, so the reader task waits for a
// read without holding a pool thread.
class ReaderThread {
 public:
  // shared_ is declared before thread_, so it is already set when the thread's lambda copies it,
  // and that copy keeps Shared alive for as long as run executes.
  ReaderThread() : shared_(std::make_shared<Shared>()), thread_([s = shared_] { run(*s); }) {}
  // Stop is set under the lock so run cannot miss it between its check and its wait. A job already
  // queued still runs before run returns, and join waits for it.
  ~ReaderThread() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stop = true;
    }
    shared_->cv.notify_all();
    thread_.join();
  }
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;

  // hid_read on the reader's thread; completes with the call's result.
  runtime::Task<int> read(hid_device* dev, std::uint8_t* buf, std::size_t length) {
    // The awaitable's handler is move-only, while std::function needs a copyable callable. So the
    // handler is moved into a shared_ptr, and both the job and the posted completion copy that
    // pointer.
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(int)>(
        [this, dev, buf, length](auto handler) {
          // The completion goes to the handler's associated executor, or the pool's executor when
          // it has none. This way the awaiting coroutine resumes on the pool, not on the reader
          // thread.
          auto ex = asio::get_associated_executor(handler, runtime::executor());
          auto h = std::make_shared<decltype(handler)>(std::move(handler));
          submit([h, ex, dev, buf, length] {
            // buf must stay valid until the awaiting task resumes; vendor_report_reader keeps its
            // vector alive across the co_await.
            const int n = hid_read(dev, buf, length);
            asio::post(ex, [h, n] { std::move (*h)(n); });
          });
        },
        asio::use_awaitable);
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::function<void()> job;
    bool stop = false;
  };

  // There is a single slot, so a new job replaces one not yet taken. Callers must therefore await
  // each read before starting the next, as vendor_report_reader does.
  void submit(std::function<void()> job) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->job = std::move(job);
    }
    shared_->cv.notify_all();
  }

  static void run(Shared& s) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(s.mutex);
        s.cv.wait(lock, [&] { return s.stop || s.job; });
        // This is reached without a job only once stop is set; a pending job is taken first even
        // after stop.
        if (!s.job) return;
        job = std::move(s.job);
        s.job = nullptr;
      }
      job();
    }
  }

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace

// Example: the three bytes 05 0F 01 read as 05 0F 01 00 and give kKindHallOn. An empty span reads
// as 00 00 00 00 and gives kKindOther.
std::uint8_t report_kind(std::span<const std::uint8_t> report) {
  std::uint8_t b[kKindBytes] = {};
  std::copy_n(report.begin(), std::min(report.size(), kKindBytes), b);
  if (b[0] != kReportMarker) return kKindOther;
  if (b[1] == kKeyTravelCommand) return kKindKeyTravel;
  if (b[1] == kHallStateCommand && b[3] == 0) {
    if (b[2] == kHallStateOn) return kKindHallOn;
    if (b[2] == kHallStateOff) return kKindHallOff;
  }
  return kKindOther;
}

VendorReport make_vendor_report(std::span<const std::uint8_t> buffer) {
  VendorReport r;
  r.kind = report_kind(buffer);
  r.data.assign(kReportDataSize, 0);
  // Bytes past the 32nd are dropped; a shorter buffer leaves the rest of data zero.
  std::copy_n(buffer.begin(), std::min(buffer.size(), kReportDataSize), r.data.begin());
  return r;
}

VendorReports& vendor_reports() {
  // Both ends live for the whole run; never destroyed, so no task outlives it.
  static auto* reports = new VendorReports;
  return *reports;
}

runtime::Task<void> open_vendor_interface(UsbDev record) {
  // If the open fails, the co_return runs the claim's destructor, which releases the path.
  OpeningClaim claim(device_manage().opening_vendor, record.path);
  OpenDev entry;
  {
    auto api = co_await hid_api().lock();
    hid_device* raw = hid_open_path(record.c_path.data());
    if (!raw) co_return;
    entry = OpenDev{std::move(record), std::make_shared<DevHandleCell>(raw)};
    // The reader is spawned while the HID_API lock is still held, before the entry appears in
    // vendor_devs.
    runtime::spawn(vendor_report_reader(entry), "vendor_report_reader");
  }
  auto list = co_await device_manage().vendor_devs.lock();
  list->push_back(std::move(entry));
  // The claim is released while the list lock is held, so a pass sees either the claim or the
  // listed entry.
  claim.release();
}

runtime::Task<void> vendor_report_reader(OpenDev entry) {
  ReaderThread thread;
  VendorReports& reports = vendor_reports();
  for (;;) {
    // A fresh zeroed buffer is made on each pass, so bytes the read did not fill are zero rather
    // than left over from the previous report.
    std::vector<std::uint8_t> buffer(kReadBufferSize, 0);
    int got;
    {
      // The handle's lock is held across the whole blocking read, so other users of this handle
      // wait until a report arrives or the read fails.
      auto guard = co_await entry.handle->mutex().lock();
      got = co_await thread.read(entry.handle->raw(), buffer.data(), buffer.size());
    }
    // Only a negative result ends the reader. A result of zero queues the all-zero buffer as kind
    // Other.
    if (got < 0) co_return;
    VendorReport report = make_vendor_report(buffer);
    // The sender lock lets the readers of all interfaces send one at a time. With room for one
    // report, the send waits here until the forwarder has taken the previous one.
    auto sender = co_await reports.sender.lock();
    // A closed channel is only printed; the loop goes on reading.
    if (!co_await reports.channel.send(std::move(report))) {
      std::printf("%s%s\n", kSenderFailedText, kChannelClosedText);
      std::fflush(stdout);
    }
  }
}

runtime::Task<void> report_forwarder(ui_shell::MainWindowWeak window) {
  VendorReports& reports = vendor_reports();
  // The receiver lock is held for the forwarder's whole life, so a second forwarder would wait
  // here.
  auto receiver = co_await reports.receiver.lock();
  for (;;) {
    auto report = co_await reports.channel.receive();
    // An empty result means the channel is closed, and it ends the forwarder.
    if (!report) co_return;
    // data always has kReportDataSize bytes, so the travel index is in range.
    if (report->kind == kKindKeyTravel) hall_store::show_key_travel(window, report->data[kKeyTravelByte]);
  }
}

}  // namespace device_manage::hid_verder
