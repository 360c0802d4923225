// SPDX-License-Identifier: GPL-2.0-or-later

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/process.h"
#include "support/test_support.h"

extern char** environ;

namespace {

void Drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) into.append(buffer, static_cast<size_t>(got));
}

}  // namespace

void EndWithTheTest(int parent, bool own_session) {
  if (!own_session || setsid() < 0) setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(125);
}

std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;
  std::vector<std::string> env_strings;
  auto dropped = [&](const char* entry) {
    if (std::strncmp(entry, "TSAN_OPTIONS=", 13) == 0) return true;
    for (const std::string& name : options.unset_env) {
      if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=')
        return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!dropped(*e)) env_strings.push_back(*e);
  }
  // A thread-sanitized child would otherwise linger a second in _exit, and a test of an
  // immediate exit would see its main line run on meanwhile.
  env_strings.push_back("TSAN_OPTIONS=atexit_sleep_ms=0 " +
                        std::string(getenv("TSAN_OPTIONS") ? getenv("TSAN_OPTIONS") : ""));
  // The host's serial ports and the user's saved wiring stay out of every run a test starts
  // (a test that wants a device tree or a ports file names its own, or unsets the variable to
  // have the program's default).
  for (const char* isolated : {"FQM_DEVICE_ROOT=/nonexistent/fqm-test-devices",
                               "XDG_CONFIG_HOME=/nonexistent/fqm-test-config"}) {
    const std::string name = std::string(isolated).substr(0, std::string(isolated).find('=') + 1);
    std::erase_if(env_strings, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
    const bool unset = std::find(options.unset_env.begin(), options.unset_env.end(),
                                 name.substr(0, name.size() - 1)) != options.unset_env.end();
    if (!unset) env_strings.push_back(isolated);
  }
  // A name set here replaces the inherited value (getenv would find that one first).
  for (const auto& e : options.env) {
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env_strings, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
    env_strings.push_back(e);
  }
  // Inside another mount namespace the program starts through nsenter: a process of the
  // test's own may not enter it once it has threads (and a sanitizer gives every child one).
  std::vector<std::string> words;
  if (options.mount_namespace_of > 0) {
    // (nsenter's own --wd opens the folder before it enters: env changes into it after.)
    words = {FindProgram("nsenter"),
             "--mount=/proc/" + std::to_string(options.mount_namespace_of) + "/ns/mnt", "--",
             FindProgram("env"), "--chdir=" + (options.cwd.empty() ? "." : options.cwd)};
  }
  words.push_back(program);
  for (const auto& a : args) words.push_back(a);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A standard output whose reader has gone, as in `fqm ... | head -c0`.
  int dead_pipe[2] = {-1, -1};
  if (options.stdout_closed) {
    if (pipe2(dead_pipe, O_CLOEXEC) != 0) return result;
    close(dead_pipe[0]);
  }

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    EndWithTheTest(parent, options.own_session);
    dup2(options.stdout_closed ? dead_pipe[1] : out_pipe[1], 1);
    dup2(options.merge_stderr ? out_pipe[1] : err_pipe[1], 2);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (options.mount_namespace_of <= 0 && !options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
      _exit(126);
    if (options.uid >= 0 && geteuid() == 0) {
      if (setgid(static_cast<gid_t>(options.uid)) != 0 ||
          setuid(static_cast<uid_t>(options.uid)) != 0) {
        _exit(126);
      }
      // A change of user clears the parent-death signal.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(125);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The program starts with the signal dispositions a shell gives it.
    for (int number : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(number, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (dead_pipe[1] >= 0) close(dead_pipe[1]);
  if (options.while_running) options.while_running(pid);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, 100);
    if (ready > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents & (POLLIN | POLLHUP)) {
          const size_t before = (i == 0 ? result.out : result.err).size();
          Drain(fds[i].fd, i == 0 ? result.out : result.err);
          if ((i == 0 ? result.out : result.err).size() == before)
            (i == 0 ? out_open : err_open) = false;
        }
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Whatever the program left running in its group ends with it.
  kill(-pid, SIGKILL);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

PtyDevice::PtyDevice(Answer answer, Answers when) : answer_(std::move(answer)), when_(when) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master_);
  unlockpt(master_);
  path_ = ptsname(master_);
  // Held open so the line stays up between programs; left in the cooked state a fresh
  // terminal has, which the program must give back when it ends.
  keep_slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
}

PtyDevice::~PtyDevice() {
  stop_ = true;
  thread_.join();
  if (master_ >= 0) close(master_);
  if (keep_slave_ >= 0) close(keep_slave_);
}

std::vector<int64_t> PtyDevice::ArrivalTimes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrivals_;
}

std::vector<uint8_t> PtyDevice::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void PtyDevice::Unplug() {
  stop_ = true;
}

unsigned PtyDevice::LocalFlags() {
  termios state;
  if (tcgetattr(keep_slave_, &state) != 0) return 0;
  return static_cast<unsigned>(state.c_lflag);
}

bool PtyDevice::Exclusive() {
  int on = 0;
  return ioctl(keep_slave_, TIOCGEXCL, &on) == 0 && on != 0;
}

bool PtyDevice::ExclusiveModeKnown() {
  int on = 0;
  return ioctl(keep_slave_, TIOCGEXCL, &on) == 0;
}

bool PtyDevice::Send(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    pollfd fd = {master_, POLLOUT, 0};
    if (poll(&fd, 1, 100) <= 0) return false;
    // Small pieces, so that a write into a nearly full line does not block.
    const size_t piece = std::min<size_t>(bytes.size() - done, 64);
    const ssize_t put = write(master_, bytes.data() + done, piece);
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

void PtyDevice::Serve() {
  uint8_t word[4] = {};
  int collected = 0;
  while (!stop_) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, 20) <= 0) continue;
    uint8_t buffer[256];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) continue;
    for (ssize_t i = 0; i < got; ++i) {
      const uint8_t byte = buffer[i];
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(byte);
        arrivals_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
      }
      const auto answer = [&] {
        const uint32_t tuning =
            word[0] | (word[1] << 8) | (word[2] << 16) | (uint32_t{word[3]} << 24);
        const int exchange = exchanges_++;
        const std::vector<uint8_t> reply = answer_(tuning, exchange);
        if (!reply.empty() && write(master_, reply.data(), reply.size()) < 0) {
          // The program's side is gone; nothing to answer.
        }
      };
      if (byte == 0xAA && collected >= 4) {
        if (when_ == Answers::kAfterCommand) answer();
        collected = 0;
      } else {
        if (collected < 4) {
          word[collected++] = byte;
          if (when_ == Answers::kOnWord && collected == 4) answer();
          if (when_ == Answers::kOnSecondByte && collected == 2) answer();
        } else {
          // More than four bytes before a command: keep the last four.
          word[0] = word[1];
          word[1] = word[2];
          word[2] = word[3];
          word[3] = byte;
        }
      }
    }
  }
  // Unplugged: the master side goes away, the line hangs up.
  std::lock_guard<std::mutex> lock(mutex_);
  close(master_);
  master_ = -1;
}

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& error_file) {
  const std::string program = FQM_SIM_BINARY;
  int out[2];
  if (program.empty() || pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    EndWithTheTest(parent);
    dup2(out[1], STDOUT_FILENO);
    const int errors = error_file.empty()
                           ? open("/dev/null", O_WRONLY)
                           : open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  out_ = out[0];
  char c = 0;
  pollfd ready = {out_, POLLIN, 0};
  while (poll(&ready, 1, 5000) > 0 && read(out_, &c, 1) == 1 && c != '\n') path_ += c;
}

SimProcess::~SimProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

void SimProcess::Signal(int number) const {
  kill(pid_, number);
}

int SimProcess::Wait(int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

double ProcessCpuSeconds(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t after_name = stat.rfind(')');
  unsigned long user = 0, system = 0;
  if (after_name == std::string::npos ||
      std::sscanf(stat.c_str() + after_name + 2,
                  "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
    return 0;
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
