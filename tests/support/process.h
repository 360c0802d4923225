// SPDX-License-Identifier: GPL-2.0-or-later
// Running the real programs from tests: a child process with captured output (process_posix.cpp on
// POSIX hosts, process_win32.cpp on Windows), and on POSIX a pseudo-terminal that plays the
// device on the far end of a serial line.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RunResult {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
  bool timed_out = false;
};

struct RunOptions {
  std::string cwd;
  std::vector<std::string> env;        // NAME=VALUE entries, over the inherited ones
  std::vector<std::string> unset_env;  // names taken out of the environment
  int timeout_seconds = 60;
  int uid = -1;                 // run as this user (when root)
  int mount_namespace_of = -1;  // run in the mount namespace of this process
                                // (through nsenter, without `uid`)
  bool merge_stderr = false;    // standard error goes into `out` as well
  bool stdout_closed = false;   // standard output is a pipe nobody reads
  bool own_session = false;     // a session leader without a controlling terminal, as a desktop
                                // start is
  std::function<void(int pid)> while_running;  // called once the child runs
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});
// The full path of `program` on PATH, or "".
std::string FindProgram(const std::string& program);

#ifndef _WIN32
// Called in a child right after fork() (and after any change of user): the child is killed
// when the test that started it dies, however it dies (an abort, a crash, ctest's timeout), and
// it leads a process group of its own that the fixture's end kills whole. `parent` is the test's
// pid before the fork; a child whose parent has already gone ends at once. The fork must come
// from a thread that outlives the child (the test's own thread, or one that waits for it).
// With `own_session` the group is a new session's, without a controlling terminal.
void EndWithTheTest(int parent, bool own_session = false);

// The device end of a serial line: the test holds the master side of a pseudo-terminal, the
// program opens `path()`. Each byte the program sends is recorded; after each measurement
// command the answer function gives the bytes to send back.
class PtyDevice {
 public:
  // Returns the reply for the tuning word of the exchange just completed; empty for silence.
  using Answer = std::function<std::vector<uint8_t>(uint32_t tuning_word, int exchange)>;
  // kOnWord: a device that answers as soon as the four tuning-word bytes are in, before the
  // command (which it then takes without answering again); kOnSecondByte likewise once the
  // first two are in (the answer is given the word so far).
  enum class Answers { kAfterCommand, kOnWord, kOnSecondByte };
  explicit PtyDevice(Answer answer, Answers when = Answers::kAfterCommand);
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::string& path() const { return path_; }
  std::vector<uint8_t> Received();
  // When each byte of Received() arrived, steady-clock nanoseconds.
  std::vector<int64_t> ArrivalTimes();
  int Exchanges() const { return exchanges_.load(); }
  // Closes the master side, as an unplugged adapter would vanish.
  void Unplug();
  // The termios flags of the line as the program left it (c_lflag).
  unsigned LocalFlags();
  // Whether the program's end is in exclusive mode (further opens refused but for root).
  bool Exclusive();
  // Whether that mode can be read back at all (qemu-user 7.2 does not implement TIOCGEXCL).
  bool ExclusiveModeKnown();
  // Bytes the device sends unasked; they wait on the line until the program reads them. False
  // when the line took nothing for a while (nobody reads it).
  bool Send(const std::vector<uint8_t>& bytes);

 private:
  void Serve();

  Answer answer_;
  Answers when_;
  int master_ = -1;
  int keep_slave_ = -1;
  std::string path_;
  std::mutex mutex_;
  std::vector<uint8_t> received_;
  std::vector<int64_t> arrivals_;
  std::atomic<int> exchanges_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// fqm-sim as a child process; the first line it printed is the device path to use. Its
// standard error goes to `error_file` when one is given.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& args, const std::string& error_file = "");
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& path() const { return path_; }
  int pid() const { return pid_; }
  void Signal(int number) const;
  // The exit code, or -1 when it has not ended within `seconds`.
  int Wait(int seconds);

 private:
  int pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string path_;
};

// CPU seconds (user and system) that process `pid` has used so far.
double ProcessCpuSeconds(int pid);
#endif  // _WIN32
