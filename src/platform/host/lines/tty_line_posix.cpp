// SPDX-License-Identifier: GPL-2.0-or-later
// Host tty lines through POSIX termios, with a reader thread per open device.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/host/lines/tty_class.h"
#include "platform/host/lines/tty_line.h"
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/dos.h"
#include "platform/host/lines/port_list.h"
#include "platform/host/lines/tty_reopen.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {

// What a device looked like before we took it, for the exit hook: it may run from a signal
// handler, so it touches only these fixed slots and calls only async-signal-safe functions.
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
  int pid = 0;
  if (FILE* locks = std::fopen("/proc/locks", "r")) {
    char line[256];
    while (pid == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
      int owner = 0;
      unsigned major = 0, minor = 0;
      unsigned long inode = 0;
      if (std::sscanf(line, "%*d: FLOCK %*s %*s %d %x:%x:%lu", &owner, &major, &minor, &inode) ==
              4 &&
          makedev(major, minor) == device.st_dev && inode == device.st_ino) {
        pid = owner;
      }
    }
    std::fclose(locks);
  }
  std::string how;
  if (pid == 0) {
    const size_t slash = path.rfind('/');
    const std::string lock_file = "/var/lock/LCK.." + path.substr(slash + 1);
    if (FILE* lock = std::fopen(lock_file.c_str(), "r")) {
      if (std::fscanf(lock, "%d", &pid) == 1) how = Tr(", lock file %s", {lock_file});
      std::fclose(lock);
    }
  }
  if (pid <= 0) return "";
  std::string name;
  if (FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, comm) != nullptr) name = text;
    std::fclose(comm);
    if (!name.empty() && name.back() == '\n') name.pop_back();
  }
  return name.empty() ? Tr(" by process %s%s", {std::to_string(pid), how})
                      : Tr(" by process %s (%s)%s", {std::to_string(pid), name, how});
}

// The device at `path` held by another program, named where it is known.
HostResult InUse(const std::string& path) {
  HostResult result{HostOp::kOpenDevice, path, 0, HostCodeKind::kInUse};
  result.detail = HolderOf(path);
  return result;
}

std::atomic<void (*)()> change_hook{nullptr};

// The device at `path` again after it went away, taken as at the first open, with its own
// settings saved in `saved` (the old device is gone: nothing of it to give back); -1 while it
// is not there.
int ReopenDevice(const std::string& path, SavedDevice& saved) {
  const int old = saved.fd.exchange(-2);  // the exit hook passes over the slot meanwhile
  bool has_serial = false;
  int fd = -1;
  // Why it failed does not matter here: the device is looked for again until it opens.
#ifdef __linux__
  ReopenTty(path, saved.settings, &saved.serial, has_serial, fd);
  saved.has_serial = has_serial;
#else
  ReopenTty(path, saved.settings, nullptr, has_serial, fd);
#endif
  saved.fd.store(fd < 0 ? old : fd);
  return fd;
}

class TtyLine : public SerialLine {
 public:
  TtyLine(std::string path, int fd, int slot, bool reconnect)
      : path_(std::move(path)), fd_(fd), slot_(slot), reconnect_(reconnect) {
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  }
  ~TtyLine() override { Shutdown(); }

  std::string Description() const override {
    return reconnect_ && dead_.load() ? path_ + Tr(" (not connected)") : path_;
  }

  // Reading starts once the line knows where its bytes go.
  void Connect(LineSink* sink) override {
    SerialLine::Connect(sink);
    if (!shut_down_ && !reader_.joinable()) reader_ = std::thread(&TtyLine::ReadLoop, this);
  }

  void Configure(const LineFrame& frame) override {
    std::lock_guard<std::mutex> lock(io_);
    frame_ = frame, configured_ = true;
    ApplySettings();
  }

  void ModemControl(uint8_t lines) override {
    std::lock_guard<std::mutex> lock(io_);
    // DTR rising is the program opening the port: what waits on the host line from before is
    // not for it, as the port's own discard step drops what the UART holds. Until then what
    // the device sends is dropped.
    if ((lines & 0x01) != 0 && (modem_lines_ & 0x01) == 0) {
      tcflush(fd_, TCIFLUSH);
      opened_.store(true);
    }
    modem_lines_ = lines;
    ApplyModemLines();
  }

  void CharacterWritten(uint8_t byte, Nanos, Nanos) override {
    if (dead_.load()) return;
    std::lock_guard<std::mutex> lock(io_);
    // Non-blocking: a far end that stops reading loses bytes, as a line nobody listens to.
    if (::write(fd_, &byte, 1) < 0 && errno != EAGAIN && errno != EINTR) dead_.store(true);
  }

  void Shutdown() override {
    if (shut_down_) return;
    shut_down_ = true;
    if (wake_[1] >= 0) {
      const char stop = 1;
      while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
      }
    }
    if (reader_.joinable()) reader_.join();
    RestoreDevice(saved_devices[slot_], fd_);
    saved_devices[slot_].fd.store(-1);
    ::close(fd_);
    for (int& end : wake_) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }

 private:
  // With io_ held.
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

  void ReadLoop() {
    pthread_setname_np(pthread_self(), "fqm-tty");
    while (ReadUntilGone()) {
      // Gone (unplugged, the far end of a pseudo-terminal closed): from now on a silent
      // device. One found by a stable name is looked for again until it is back.
      dead_.store(true);
      if (void (*hook)() = change_hook.load()) hook();
      if (!reconnect_ || !AwaitDevice()) break;
      dead_.store(false);
      if (void (*hook)() = change_hook.load()) hook();
    }
    // The reader waits for its shutdown alone, so a hung-up line cannot make it spin.
    pollfd stop = {wake_[0], POLLIN, 0};
    while (wake_[0] >= 0 && (stop.revents & POLLIN) == 0 && ::poll(&stop, 1, -1) < 0 &&
           errno == EINTR) {
    }
  }

  // Hands what the device sends to the sink until it goes away (true) or the line shuts down
  // (false).
  bool ReadUntilGone() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    uint8_t buffer[256];
    for (;;) {
      const int ready = ::poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return true;
      }
      if (fds[1].revents != 0) return false;
      if (fds[0].revents & POLLIN) {
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count > 0) {
          if (opened_.load()) sink_->Received(buffer, static_cast<size_t>(count));
          continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return true;  // end of file or an error: the device has gone
      }
      if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    }
  }

  // Looks for the device at its path four times a second until it is there again (true, the
  // line's settings and modem lines on it) or the line shuts down (false).
  bool AwaitDevice() {
    pollfd stop = {wake_[0], POLLIN, 0};
    for (;;) {
      const int woken = ::poll(&stop, wake_[0] >= 0 ? 1 : 0, 250);
      if (woken > 0 || (woken < 0 && errno != EINTR)) return false;
      const int fd = ReopenDevice(path_, saved_devices[slot_]);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(io_);
      ::close(fd_);  // the device behind it is gone: nothing to give back
      fd_ = fd;
      ApplySettings();
      ApplyModemLines();
      tcflush(fd_, TCIFLUSH);
      return true;
    }
  }

  std::string path_;
  std::mutex io_;  // fd_ and the settings below; the reader alone changes fd_
  int fd_;
  int slot_;
  bool reconnect_;
  int wake_[2] = {-1, -1};
  LineFrame frame_;
  bool configured_ = false;
  uint8_t modem_lines_ = 0;          // as the UART last set them
  std::atomic<bool> opened_{false};  // DTR has been raised: the program listens
  std::atomic<bool> dead_{false};
  bool shut_down_ = false;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<SerialLine> OpenTtyLine(const std::string& path, HostResult& failure) {
  // What the path names is looked at before it is opened: opening the wrong device (a
  // watchdog, a disk) can do harm by itself.
  struct stat device;
  if (::stat(path.c_str(), &device) != 0) {
    failure = HostErrno(HostOp::kOpenDevice, path, errno);
    return nullptr;
  }
  if (failure = SerialPortCheck(path, device); failure.failed()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int open_error = errno;
    if (open_error == EBUSY) {
      failure = InUse(path);  // opened exclusively by another program
      return nullptr;
    }
    failure = HostErrno(HostOp::kOpenDevice, path, open_error);
    // What to do about a device this user may not open: its group and how to join it.
    if (open_error == EACCES) failure.detail = AccessAdviceFor(path);
    return nullptr;
  }
  // The path still names the device looked at (not something put there since), and it is a
  // terminal indeed.
  struct stat opened;
  termios original{};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != device.st_rdev ||
      !isatty(fd) || tcgetattr(fd, &original) != 0) {
    ::close(fd);
    failure = HostResult{HostOp::kOpenDevice, path, 0, HostCodeKind::kNotSerialPort};
    failure.detail = Tr("not a terminal");
    return nullptr;
  }
#ifdef TIOCGEXCL
  // Exclusive mode refuses further opens to everyone but root: root is refused here instead.
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    ::close(fd);
    failure = InUse(path);
    return nullptr;
  }
#endif
  // One program on one device: the advisory lock that serial terminal programs take, before
  // anything of the device is touched, and the tty's exclusive mode against further opens.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    failure = InUse(path);
    return nullptr;
  }
  ioctl(fd, TIOCEXCL);
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    int free_slot = -1;
    if (saved_devices[i].fd.load() == -1 &&
        saved_devices[i].fd.compare_exchange_strong(free_slot, -2)) {
      slot = i;
    }
  }
  if (slot < 0) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    failure = HostResult{HostOp::kOpenDevice, path, 0, HostCodeKind::kTooManyPorts};
    return nullptr;
  }
  SavedDevice& saved = saved_devices[slot];
  saved.settings = original;
#ifdef __linux__
  // Ask for low latency where the driver offers it: a USB adapter's latency timer would
  // otherwise hold each answer back for many milliseconds.
  saved.has_serial = ioctl(fd, TIOCGSERIAL, &saved.serial) == 0;
  if (saved.has_serial) {
    serial_struct faster = saved.serial;
    faster.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &faster);
  }
#endif
  saved.fd.store(fd);
  std::call_once(hook_registered, [] { AtProgramExit(RestoreAllDevices); });
  // Whatever waits on the line (an earlier run killed mid-sweep, a device that chattered)
  // belongs to no exchange of this run.
  tcflush(fd, TCIFLUSH);
  CheckLatency(path);
  return std::make_unique<TtyLine>(path, fd, slot, FoundAgainByName(path));
}

void OnTtyLineChange(void (*hook)()) {
  change_hook.store(hook);
}

bool SameTtyDevice(const std::string& first, const std::string& second) {
  struct stat a, b;
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace pc
