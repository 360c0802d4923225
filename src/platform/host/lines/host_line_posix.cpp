// SPDX-License-Identifier: GPL-2.0-or-later
// The host's serial devices on POSIX hosts: tty lines through termios, read by the machine's
// loop.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/host/lines/host_line.h"
#include "platform/host/lines/tty_class.h"
#include "platform/host/system/lock_holder.h"
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/dos.h"
#include "platform/host/lines/port_list.h"
#include "platform/host/lines/tty_settings.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {

// What a device looked like before we took it, for the exit hook. This table is the tty lines'
// one piece of state outside the machine, and must be: the exit hook may run from a signal
// handler (and after a test's machine is gone), so it touches only these fixed slots and calls
// only async-signal-safe functions.
struct SavedDevice {
  std::atomic<int> fd{-1};
  termios settings{};
#ifdef __linux__
  bool has_serial = false;
  serial_struct serial{};
#endif
};

constexpr int kSlots = 8;
SavedDevice saved_devices[kSlots];
std::once_flag hook_registered;

void RestoreDevice(SavedDevice& saved, int fd) {
  ioctl(fd, TIOCNXCL);
  tcsetattr(fd, TCSANOW, &saved.settings);
#ifdef __linux__
  if (saved.has_serial) ioctl(fd, TIOCSSERIAL, &saved.serial);
#endif
}

void RestoreAllDevices() {
  for (SavedDevice& saved : saved_devices) {
    const int fd = saved.fd.load();
    if (fd >= 0) RestoreDevice(saved, fd);
  }
}

// The process that holds `path`, for the message: the owner of an advisory lock on it (in
// /proc/locks), else the pid in a lock file of the kind serial terminal programs leave in
// /var/lock. "" when nothing names one.
std::string HolderOf(const std::string& path) {
  struct stat device;
  if (::stat(path.c_str(), &device) != 0) return "";
  int pid = LockHolderOf(device, false);
  std::string how;
  if (pid == 0) {
    const size_t slash = path.rfind('/');
    const std::string lock_file = "/var/lock/LCK.." + path.substr(slash + 1);
    if (FILE* lock = std::fopen(lock_file.c_str(), "r")) {
      if (std::fscanf(lock, "%d", &pid) == 1) how = ", lock file " + lock_file;
      std::fclose(lock);
    }
  }
  return pid > 0 ? ByProcess(pid) + how : "";
}

// The device at `path` held by another program, named where it is known.
HostResult InUse(const std::string& path) {
  HostResult result{HostOp::kOpenDevice, path, 0, HostCodeKind::kInUse};
  result.detail = HolderOf(path);
  return result;
}

// Opens the device at `path` as this program takes one, the first time and again after it
// went away: what the path names is looked at before it is opened (opening the wrong device, a
// watchdog or a disk, can do harm by itself), the device opened is the one looked at, and it
// is taken for this program alone, its settings before kept in `saved` and its waiting input
// dropped. Low latency is asked for where the driver offers it.
HostResult OpenDevice(const std::string& path, SavedDevice& saved, int& opened_fd) {
  opened_fd = -1;
  struct stat device;
  if (::stat(path.c_str(), &device) != 0) return HostErrno(HostOp::kOpenDevice, path, errno);
  if (HostResult check = SerialPortCheck(path, device); check.failed()) return check;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int open_error = errno;
    if (open_error == EBUSY) return InUse(path);  // opened exclusively by another program
    HostResult failure = HostErrno(HostOp::kOpenDevice, path, open_error);
    // What to do about a device this user may not open: its group and how to join it.
    if (open_error == EACCES) failure.detail = AccessAdviceFor(path);
    return failure;
  }
  auto refuse = [fd](HostResult failure) {
    ::close(fd);
    return failure;
  };
  // The path still names the device looked at (not something put there since), and it is a
  // terminal indeed.
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != device.st_rdev ||
      !isatty(fd) || tcgetattr(fd, &saved.settings) != 0) {
    return refuse(
        HostResult(HostOp::kOpenDevice, path, 0, HostCodeKind::kNotSerialPort, "not a terminal"));
  }
#ifdef TIOCGEXCL
  // Exclusive mode refuses further opens to everyone but root: root is refused here instead.
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return refuse(InUse(path));
#endif
  // One program on one device: the advisory lock that serial terminal programs take, before
  // anything of the device is touched, and the tty's exclusive mode against further opens.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(InUse(path));
  ioctl(fd, TIOCEXCL);
#ifdef __linux__
  // A USB adapter's latency timer would otherwise hold each answer back for milliseconds.
  saved.has_serial = ioctl(fd, TIOCGSERIAL, &saved.serial) == 0;
  if (saved.has_serial) {
    serial_struct faster = saved.serial;
    faster.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &faster);
  }
#endif
  // Whatever waits on the line (an earlier run killed mid-sweep, a device that chattered)
  // belongs to no exchange of this run.
  tcflush(fd, TCIFLUSH);
  opened_fd = fd;
  return {};
}

// Whether a device that goes away is looked for again at `path`: where the port list knows it
// (a USB adapter or UART by node or stable name), not a pseudo-terminal, whose number another
// program may have by then.
bool FoundAgainByName(const std::string& path) {
  PortInfo port;
  return FindPort(path, port);
}

class TtyLine : public SerialLine {
 public:
  TtyLine(std::string path, int fd, int slot, bool reconnect)
      : path_(std::move(path)), fd_(fd), slot_(slot), reconnect_(reconnect) {}
  ~TtyLine() override { Shutdown(); }

  std::string Description() const override {
    return reconnect_ && dead_.load() ? path_ + Tr(" (not connected)") : path_;
  }

  void Configure(const LineFrame& frame) override {
    std::lock_guard<std::mutex> lock(io_);
    frame_ = frame, configured_ = true;
    ApplySettings();
  }

  void ModemControl(uint8_t lines) override {
    std::lock_guard<std::mutex> lock(io_);
    modem_lines_ = lines;
    ApplyModemLines();
  }

  void Discard() override {
    std::lock_guard<std::mutex> lock(io_);
    tcflush(fd_, TCIFLUSH);
  }

  void CharacterWritten(uint8_t byte, Nanos, Nanos) override {
    std::lock_guard<std::mutex> lock(io_);
    if (dead_.load()) return;
    // Non-blocking: a far end that stops reading loses bytes, as a line nobody listens to.
    if (::write(fd_, &byte, 1) < 0 && errno != EAGAIN && errno != EINTR) Gone();
  }

  intptr_t ReadHandle() const override {
    std::lock_guard<std::mutex> lock(io_);
    return dead_.load() ? -1 : fd_;
  }

  bool ReadReady() override {
    std::lock_guard<std::mutex> lock(io_);
    uint8_t buffer[256];
    while (!dead_.load()) {
      const ssize_t count = ::read(fd_, buffer, sizeof buffer);
      if (count > 0) {
        sink_->Received(buffer, static_cast<size_t>(count));
        if (static_cast<size_t>(count) < sizeof buffer) break;
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) break;
      Gone();  // end of file or an error: the device has gone
    }
    // Gone (unplugged, the far end of a pseudo-terminal closed): from now on a silent device,
    // said once.
    return dead_.load() && !std::exchange(said_gone_, true);
  }

  // One found by a stable name is looked for again four times a second until it is back.
  bool UpkeepDue() const override {
    return reconnect_ && dead_.load() && Clock::now().time_since_epoch().count() >= next_look_;
  }

  bool Upkeep() override {
    SavedDevice& saved = saved_devices[slot_];
    const int old = saved.fd.exchange(-2);  // the exit hook passes over the slot meanwhile
    int fd = -1;
    // Why it failed does not matter here: the device is looked for again until it opens.
    OpenDevice(path_, saved, fd);
    saved.fd.store(fd < 0 ? old : fd);
    std::lock_guard<std::mutex> lock(io_);
    if (fd < 0) {
      next_look_ = (Clock::now() + kLookAgain).time_since_epoch().count();
      return false;
    }
    ::close(fd_);  // the device behind it is gone: nothing to give back
    fd_ = fd;
    ApplySettings();
    ApplyModemLines();
    dead_.store(false);
    said_gone_ = false;
    return true;
  }

  void Shutdown() override {
    if (shut_down_) return;
    shut_down_ = true;
    RestoreDevice(saved_devices[slot_], fd_);
    saved_devices[slot_].fd.store(-1);
    ::close(fd_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kLookAgain = std::chrono::milliseconds(250);

  // With io_ held.
  void Gone() {
    dead_.store(true);
    next_look_ = (Clock::now() + kLookAgain).time_since_epoch().count();
  }
  void ApplySettings() {
    termios settings{};
    if (!configured_ || tcgetattr(fd_, &settings) != 0) return;
    SetLineSettings(settings, frame_);
    tcsetattr(fd_, TCSANOW, &settings);
  }
  void ApplyModemLines() {
    // A pseudo-terminal has no modem lines: the calls fail and nothing is lost.
    int on = 0, off = 0;
    ((modem_lines_ & 0x01) ? on : off) |= TIOCM_DTR;
    ((modem_lines_ & 0x02) ? on : off) |= TIOCM_RTS;
    if (on != 0) ioctl(fd_, TIOCMBIS, &on);
    if (off != 0) ioctl(fd_, TIOCMBIC, &off);
  }

  std::string path_;
  mutable std::mutex io_;  // what follows; the upkeep runs without the machine's lock
  int fd_;
  int slot_;
  bool reconnect_;
  LineFrame frame_;
  bool configured_ = false;
  uint8_t modem_lines_ = 0;  // as the UART last set them
  std::atomic<bool> dead_{false};
  bool said_gone_ = false;
  std::atomic<Clock::rep> next_look_{0};
  bool shut_down_ = false;
};

bool IsDosDeviceName(const std::string& wiring) {
  std::string name;
  for (char c : wiring) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name == "COM1" || name == "COM2" || name == "COM3" || name == "COM4";
}

}  // namespace

HostResult CheckHostLine(const std::string& wiring) {
  if (!IsDosDeviceName(wiring)) return {};
  return HostResult{
      HostOp::kCheck, wiring, 0, HostCodeKind::kNotHostDevice,
      Tr("%s is the emulated PC's own port name, not a host device: give a device path "
         "(/dev/ttyUSB0, ...), a network line (tcp:HOST:PORT, rfc2217://HOST:PORT) or sim",
         {wiring})};
}

std::unique_ptr<SerialLine> OpenHostLine(const std::string& path, HostResult& failure) {
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    int free_slot = -1;
    if (saved_devices[i].fd.compare_exchange_strong(free_slot, -2)) slot = i;
  }
  if (slot < 0) {
    failure = HostResult{HostOp::kOpenDevice, path, 0, HostCodeKind::kTooManyPorts};
    return nullptr;
  }
  SavedDevice& saved = saved_devices[slot];
  int fd = -1;
  failure = OpenDevice(path, saved, fd);
  saved.fd.store(fd);
  if (fd < 0) return nullptr;
  std::call_once(hook_registered, [] { AtProgramExit(RestoreAllDevices); });
  CheckLatency(path);
  return std::make_unique<TtyLine>(path, fd, slot, FoundAgainByName(path));
}

bool SameHostDevice(const std::string& first, const std::string& second) {
  struct stat a, b;
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace pc
