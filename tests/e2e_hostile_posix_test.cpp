// SPDX-License-Identifier: GPL-2.0-or-later
// fqm against bad input and hostile surroundings, started as a user starts it: key scripts
// whose waits end at once, network addresses out of range, the program's own terminal given
// as the tester's port, a screenshot into a missing folder, a raw server that closes at once,
// adapters whose names hold escape sequences, links of other users in shared folders, files
// that another process keeps locked, an X server that never answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/host/net/net_socket.h"
#include "support/device_tree.h"
#include "support/end_to_end.h"
#include "support/network_peers.h"

namespace {

using namespace pc;

// A wait that has ended by the time the keyboard is looked at again lets the script go on; a
// script that ends in one ends the run as any other.
TEST_F(EndToEnd, WaitsThatEndAtOnceLetTheScriptGoOn) {
  const char* scripts[] = {"<wait 0>", "<wait 0><wait 0>q", "S<wait 0>S<wait 1><wait 0>",
                           "<wait 1><wait 2><wait 3>"};
  for (const char* keys : scripts) {
    RunOptions options;
    options.timeout_seconds = 20;
    const RunResult run = Fqm({"--keys", keys}, options);
    EXPECT_FALSE(run.timed_out) << keys;
    EXPECT_EQ(run.exit_code, 0) << keys << run.err;
    EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten) << keys;
  }
}

// A port out of range is a malformed address, said before anything is touched; it never
// reaches the lookup, which would take it modulo 65536 (70000 as 4464).
TEST_F(EndToEnd, NetworkPortsOutOfRangeAreABadCommandLine) {
  const char* wirings[] = {"tcp:127.0.0.1:70000",  "tcp:127.0.0.1:65536",
                           "tcp:127.0.0.1:0",      "rfc2217://127.0.0.1:00",
                           "tcp:127.0.0.1:telnet", "tcp:127.0.0.1:-1",
                           "tcp:[::1]:4294971760", "rfc2217://localhost:123456/"};
  for (const char* wiring : wirings) {
    const RunResult run = Fqm({"--com2", wiring, "--keys", "SI"});
    EXPECT_EQ(run.exit_code, 64) << wiring << run.err;
    EXPECT_NE(run.err.find(wiring), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("65535"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("fqm.cfg")) << wiring;
  }
}

// fqm started in a session of its own whose controlling terminal (and standard input, output
// and error) is the slave of a fresh pseudo-terminal; `args` may name that slave as "TTY".
// Returns the exit code and what reached the terminal.
RunResult FqmOnItsOwnTerminal(const std::string& folder, std::vector<std::string> args) {
  RunResult result;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  const std::string slave = ptsname(master);
  for (std::string& arg : args) {
    if (arg == "TTY") arg = slave;
  }
  std::vector<char*> argv;
  const std::string program = FQM_BINARY;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string device_root = "FQM_DEVICE_ROOT=" + folder + "/.no-devices";
  const std::string config_home = "XDG_CONFIG_HOME=" + folder + "/.config";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);  // the session's controlling terminal now
    if (tty < 0 || chdir(folder.c_str()) != 0) _exit(126);
    ioctl(tty, TIOCSCTTY, 0);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (tty > 2) close(tty);
    putenv(const_cast<char*>(device_root.c_str()));
    putenv(const_cast<char*>(config_home.c_str()));
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) result.out.append(buffer, static_cast<size_t>(got));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  close(master);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The terminal the program runs in is no tester: tuning words would go to the user's screen
// and the exclusive mode would outlive a killed run. It is refused as the consoles are.
TEST_F(EndToEnd, OwnTerminalIsRefusedAsTheTestersPort) {
  const RunResult run =
      FqmOnItsOwnTerminal(dir_.path(), {"--headless", "--com2", "TTY", "--keys", "SI"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 69) << run.out;
  EXPECT_NE(run.out.find("is not a serial port (the terminal this program runs in)"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(Exists("fqm.cfg"));
  EXPECT_FALSE(Exists("fqm1.dat"));
  // Another pseudo-terminal is a line as before.
  const RunResult other = FqmOnItsOwnTerminal(dir_.path(), {"--headless", "--keys", "q"});
  EXPECT_EQ(other.exit_code, 0) << other.out;
}

// A screenshot that cannot be written at the end is refused at the start: the folder it goes
// in must exist, relative to --folder where that is given.
TEST_F(EndToEnd, ScreenshotIntoAMissingFolderIsRefusedAtTheStart) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"--screenshot", "missing/shot.png"}},
      {{"--screenshot", dir_.File("missing/deeper/shot.png")}},
      {{"--folder", "work", "--screenshot", "missing/shot.png"}},
      {{"--screenshot", "fqm.cfg/shot.png"}},
  };
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(1000000, 2000000, 5000));
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--keys", "S"});
    const RunResult run = Fqm(args);
    EXPECT_EQ(run.exit_code, 73) << run.err;
    EXPECT_NE(run.err.find("--screenshot "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("its folder does not exist"), std::string::npos) << run.err;
    EXPECT_EQ(File("fqm.cfg"), ConfigWith(1000000, 2000000, 5000));
  }
  std::filesystem::create_directory(dir_.File("shots"));
  const RunResult run = Fqm({"--screenshot", "shots/shot.png", "--keys", "q"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Exists("shots/shot.png"));
}

// A raw server that takes the connection only to close it (busy with another client) cannot
// be reached, as the telnet one: the run ends before it starts, nothing touched.
TEST_F(EndToEnd, RawServerThatClosesAtOnceCannotBeReached) {
  for (const bool says : {false, true}) {
    TestTcpServer server([says](NetSocket& client) {
      if (says) {
        const char text[] = "Port already in use\r\n";
        client.SendAll(reinterpret_cast<const uint8_t*>(text), sizeof text - 1, 1000);
      }
    });
    const RunResult run = Fqm({"--com2", server.Address(false), "--keys", "SI"});
    EXPECT_EQ(run.exit_code, 69) << run.err;
    EXPECT_NE(
        run.err.find(server.Address(false) + ": the server took the connection and closed it"),
        std::string::npos)
        << run.err;
    if (says) {
      EXPECT_NE(run.err.find("\"Port already in use\""), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(Exists("fqm.cfg"));
  }
}

// No byte that a terminal takes as a command, and no line longer than the longest sensible.
void ExpectFitForATerminal(const std::string& text, size_t longest_line) {
  const auto obeyed = std::find_if(text.begin(), text.end(), [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte != '\n' && (byte < 0x20 || byte == 0x7F);
  });
  EXPECT_EQ(obeyed, text.end()) << "a control character at " << obeyed - text.begin() << " of "
                                << text.size();
  EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    EXPECT_LE(end - start, longest_line) << text.substr(start, 200);
    start = end + 1;
  }
}

// An adapter's strings are the adapter maker's (or an attacker's): what they hold is shown, the
// terminal obeys none of it, and a string of 10 kB stays a line of sane length. The same for
// the note on how to wire one and for the error when it cannot be opened.
TEST_F(EndToEnd, AdapterStringsWithEscapeSequencesAreShownNotObeyed) {
  DeviceTree tree;
  const std::string clear = "\x1B[2J\x1B[H";
  const std::string clipboard = "\x1B]52;c;cm0gLXJmIH4K\x07";
  const std::string csi =
      "\xC2\x9B"
      "31m";
  PtyDevice device(Level(100));
  const std::string id =
      tree.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "Evil" + clear, "Cable" + clipboard + csi,
                        "1", "ftdi_sio", device.path());
  // A product string as long as a file of the tree allows, not a name.
  const std::string product_file =
      tree.root() + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/product";
  ASSERT_TRUE(Exists(product_file) || std::filesystem::exists(product_file));
  WriteFile(product_file, std::string(10240, '\x1B') + "\n");
  RunOptions in_tree;
  in_tree.env.push_back("FQM_DEVICE_ROOT=" + tree.root());
  const RunResult listed = Fqm({"--ports"}, in_tree);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  ExpectFitForATerminal(listed.out, 2048);
  EXPECT_NE(listed.out.find("Evil\\x1B[2J\\x1B[H"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\\x1B]52;c;cm0gLXJmIH4K\\x07"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\\x1B\\x1B\\x1B"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("...,"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("may be opened"), std::string::npos) << listed.out;
  // Headless and not wired: the note names the port as the list does.
  const RunResult noted = Fqm({"--keys", "<Esc>"}, in_tree);
  EXPECT_EQ(noted.exit_code, 0) << noted.err;
  EXPECT_NE(noted.err.find("serial ports here: "), std::string::npos) << noted.err;
  ExpectFitForATerminal(noted.err, 2048);
  // Its stable name given, where the node is no serial port: the error names it so too.
  std::filesystem::remove(tree.Node("ttyUSB0"));
  WriteFile(tree.Node("ttyUSB0"), "");
  const RunResult refused = Fqm({"--com2", id, "--keys", "SI"}, in_tree);
  EXPECT_EQ(refused.exit_code, 69) << refused.err;
  EXPECT_NE(refused.err.find("is not a serial port"), std::string::npos) << refused.err;
  ExpectFitForATerminal(refused.err, 2048);
  // A file name of the user's own, with the same in it, in a run-time error.
  const RunResult failed = Fqm({"--keys", "q", "no/such" + clear});
  EXPECT_EQ(failed.exit_code, 3) << failed.err;
  ExpectFitForATerminal(failed.err, 2048);
  // And a command line that quotes it.
  const RunResult usage = Fqm({"--keys", "<" + clipboard + ">"});
  EXPECT_EQ(usage.exit_code, 64) << usage.err;
  EXPECT_NE(usage.err.find("unknown key <\\x1B]52;c;"), std::string::npos) << usage.err;
  ExpectFitForATerminal(usage.err, 2048);
}

// In a folder that all may write and that is sticky (as /tmp is), a link another user made
// is followed only where the kernel's rule for such folders would: a link of the user's own
// or of the folder's owner, or in a folder that is not shared. Otherwise the run ends with a
// run-time error that says why, and the file the link points at is untouched.
TEST_F(EndToEnd, LinksOfOtherUsersInSharedFoldersAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as three users";
  constexpr uid_t kAlice = 65534;   // the user who runs fqm
  constexpr uid_t kMallory = 4242;  // another user, who made the links
  const std::string home = dir_.File("alice");
  std::filesystem::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), kAlice, kAlice), 0);
  const std::string precious = home + "/precious.txt";
  const std::string precious_text = "Alice's own words\n";
  const struct {
    const char* what;
    mode_t folder_mode;
    uid_t link_owner;
    const char* link;
    bool followed;
  } cases[] = {
      {"settings, shared folder, another's link", 01777, kMallory, "fqm.cfg", false},
      // A trace is always a new file, made exclusively: it takes the next number.
      {"trace, shared folder, another's link", 01777, kMallory, "fqm1.dat", true},
      {"settings, shared folder, the user's own link", 01777, kAlice, "fqm.cfg", true},
      {"settings, shared folder, the folder owner's link", 01777, 0, "fqm.cfg", true},
      {"settings, sticky folder only its owner writes", 01755, kMallory, "fqm.cfg", true},
      {"settings, folder all write that is not sticky", 0777, kMallory, "fqm.cfg", true},
  };
  int run_number = 0;
  for (const auto& c : cases) {
    const std::string shared = dir_.File("shared" + std::to_string(++run_number));
    std::filesystem::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
    WriteFile(precious, precious_text);
    ASSERT_EQ(chown(precious.c_str(), kAlice, kAlice), 0);
    const std::string link = shared + "/" + c.link;
    std::filesystem::create_symlink(precious, link);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    // A settings file alice may write, where the trace is the one linked.
    if (std::string(c.link) == "fqm1.dat") {
      WriteFile(shared + "/fqm.cfg", kDefaultRewritten);
      ASSERT_EQ(chown((shared + "/fqm.cfg").c_str(), kAlice, kAlice), 0);
    }
    RunOptions as_alice;
    as_alice.uid = kAlice;
    as_alice.cwd = shared;
    const bool trace = std::string(c.link) == "fqm1.dat";
    const RunResult run = Fqm({"--keys", trace ? "SIq" : "Sq"}, as_alice);
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0) << c.what;
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.what << ": the link is a link still";
    if (!c.followed) {
      EXPECT_EQ(run.exit_code, 5) << c.what << ": " << run.err;
      EXPECT_NE(run.err.find("Runtime error 5"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(link + ": a link of another user in a shared folder"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(ReadFile(precious), precious_text) << c.what;
      continue;
    }
    EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    if (trace) {
      EXPECT_EQ(ReadFile(precious), precious_text) << c.what;
      EXPECT_TRUE(std::filesystem::exists(shared + "/fqm2.dat")) << c.what;
      continue;
    }
    EXPECT_EQ(ReadFile(precious).rfind("Startfrequenz=", 0), 0u) << c.what;
  }
}

// Waits (20 s at most) until process `pid`, once it is fqm (not the test's child before it
// starts the program, which holds the test's files still), has `path` open: a run that waits
// for its lock.
void AwaitOpen(int pid, const std::string& path) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (int attempt = 0; attempt < 400; ++attempt) {
    std::error_code error;
    if (ReadFile("/proc/" + std::to_string(pid) + "/comm") != "fqm\n") {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::error_code unreadable;
      if (std::filesystem::read_symlink(entry.path(), unreadable) == path) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A file that another process keeps locked is waited for with a line that names the file and
// the process, for a while only: then the run ends with a run-time error that says why, and
// nothing is written. A first request to end the run ends the wait too; a lock let go
// meanwhile lets the run go on.
TEST_F(EndToEnd, FilesLockedByAnotherProcessAreWaitedForWithABound) {
  const std::string settings = ConfigWith(1000000, 2000000, 5000);
  const std::string holder = " is locked by process " + std::to_string(getpid()) + " (";
  const struct {
    const char* what;
    const char* file;  // the one held locked
    const char* keys;
    bool signal;  // SIGTERM once the run waits
    bool let_go;  // the lock is let go once the run waits
    int exit_code;
    const char* why;  // in the run-time error
  } cases[] = {
      {"settings at the start", "fqm.cfg", "q", false, false, 5, "for more than 10 s"},
      {"settings, a signal", "fqm.cfg", "q", true, false, 5,
       "the wait for it ended at the request to end the run"},
      {"settings, let go", "fqm.cfg", "q", false, true, 0, nullptr},
  };
  for (const auto& c : cases) {
    WriteFile(dir_.File("fqm.cfg"), settings);
    const int held = open(dir_.File(c.file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    RunOptions options;
    options.timeout_seconds = 40;
    options.while_running = [&](int pid) {
      if (!c.signal && !c.let_go) return;
      AwaitOpen(pid, dir_.File(c.file));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (c.signal) kill(pid, SIGTERM);
      if (c.let_go) flock(held, LOCK_UN);
    };
    const RunResult run = Fqm({"--keys", c.keys}, options);
    close(held);
    EXPECT_FALSE(run.timed_out) << c.what;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find("fqm: " + std::string(c.file) + holder), std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(": waiting up to 10 s for it"), std::string::npos) << run.err;
    if (c.why == nullptr) continue;
    EXPECT_NE(run.err.find("Runtime error 5"), std::string::npos) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(dir_.File(c.file) + ": locked by process " + std::to_string(getpid())),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(File("fqm.cfg"), settings) << c.what;
  }
}

// An X server on TCP that takes connections (the kernel completes them) and never answers.
class SilentXServer {
 public:
  SilentXServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 150; fd_ >= 0 && number < 1000; ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(6000 + number));
      if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(fd_, 8) == 0) {
        display_ = "127.0.0.1:" + std::to_string(number);
        break;
      }
    }
  }
  ~SilentXServer() {
    for (const int client : clients_) close(client);
    if (fd_ >= 0) close(fd_);
  }
  const std::string& display() const { return display_; }
  // Waits (20 s at most) for the next connection and keeps it open, saying nothing.
  void AwaitClient() {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 20000) == 1) clients_.push_back(accept(fd_, nullptr, nullptr));
  }

 private:
  int fd_ = -1;
  std::vector<int> clients_;
  std::string display_;
};

// A display whose server takes the connection and never answers holds the start only for a
// while, and a first request to end the run ends that wait: the run goes on headless and ends
// in order, the settings saved.
TEST_F(EndToEnd, AnXServerThatNeverAnswersDoesNotHoldTheStart) {
  for (const bool signal : {false, true}) {
    SilentXServer server;
    ASSERT_FALSE(server.display().empty());
    std::filesystem::remove(dir_.File("fqm.cfg"));
    RunOptions options;
    options.cwd = dir_.path();
    options.env = {"DISPLAY=" + server.display(), "FQM_NO_MESSAGE_BOX=1",
                   "FQM_DEVICE_ROOT=" + dir_.File(".no-devices"),
                   "XDG_CONFIG_HOME=" + dir_.File(".config")};
    options.unset_env = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"};
    options.timeout_seconds = 30;
    if (signal) {
      options.while_running = [&server](int pid) {
        server.AwaitClient();  // the run waits for the answer now
        kill(pid, SIGTERM);
      };
    }
    const RunResult run = RunProgram(FQM_BINARY, {"--keys", "q"}, options);
    EXPECT_FALSE(run.timed_out) << signal;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("the X server of DISPLAY " + server.display()), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(signal ? "had not answered when the run was asked to end"
                                  : "took the connection but did not answer within 5 s"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("running headless"), std::string::npos) << run.err;
    EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten) << signal;
  }
}

}  // namespace
