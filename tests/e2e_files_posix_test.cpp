// SPDX-License-Identifier: GPL-2.0-or-later
// A file is only ever the text of one run, whole: two runs saving traces in one folder at the
// same moment (each under numbers of its own), two runs ending together on a settings file with a
// second name, the temporary files of runs killed during their exit, a file-size limit; and a run
// that cannot start a thread writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/end_to_end.h"

namespace {

constexpr int kNobody = 65534;

class Files : public EndToEnd {
 protected:
  // The names in the test's folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // fqm --headless `args` in the test's folder under the resource limit `limit` ("--fsize=N",
  // say) that prlimit sets; as another user (options.uid) a copy of the program it can reach.
  RunResult FqmLimited(const std::string& limit, std::vector<std::string> args,
                       RunOptions options = {}) {
    std::string program = FQM_BINARY;
    if (options.uid >= 0) {
      program = dir_.File(".fqm");
      std::filesystem::copy_file(FQM_BINARY, program,
                                 std::filesystem::copy_options::overwrite_existing);
      chmod(program.c_str(), 0755);
    }
    args.insert(args.begin(), {limit, "--", program, "--headless"});
    options.cwd = dir_.path();
    return RunProgram(FindProgram("prlimit"), args, options);
  }
  // Runs the two argument lists at once, each on a device of its own. The devices hold their
  // answer to exchange `meet` until both runs have come to it, so that the runs go on from there
  // at the same moment. Their results.
  std::vector<RunResult> Together(std::vector<std::string> first, std::vector<std::string> second,
                                  int meet) {
    std::atomic<int> arrived{0};
    const PtyDevice::Answer answer = [&](uint32_t, int exchange) {
      if (exchange == meet) {
        ++arrived;
        for (int wait = 0; wait < 20000 && arrived.load() < 2; ++wait)
          std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      return std::vector<uint8_t>{120};
    };
    PtyDevice one(answer), two(answer);
    first.insert(first.begin(), {"--com2", one.path()});
    second.insert(second.begin(), {"--com2", two.path()});
    std::vector<RunResult> runs(2);
    std::thread other([&] { runs[1] = Fqm(second); });
    runs[0] = Fqm(first);
    other.join();
    return runs;
  }
};

// The trace file of a save right after start-up (every level -80) from `start` in steps of
// 10 kHz.
std::string FlatTrace(int start) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::to_string(start + i * 10000) + ";-80\r\n";
  return text;
}

TEST_F(Files, ATraceOfAnEarlierRunIsNeverOverwritten) {
  // Yesterday's run saved one trace; today's first I, before any sweep, takes the next number.
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(10000000, 35000000, 10000));
  const RunResult yesterday = Fqm({"--keys", "I"});
  ASSERT_EQ(yesterday.exit_code, 0) << yesterday.err;
  WriteFile(dir_.File("fqm.cfg"), ConfigWith(20000000, 35000000, 10000));
  const RunResult today = Fqm({"--keys", "II"});
  ASSERT_EQ(today.exit_code, 0) << today.err;
  EXPECT_EQ(File("fqm1.dat"), FlatTrace(10000000));
  EXPECT_EQ(File("fqm2.dat"), FlatTrace(20000000));
  EXPECT_EQ(File("fqm3.dat"), FlatTrace(20000000));
  const std::string folder = std::filesystem::canonical(dir_.path()).string();
  EXPECT_EQ(today.err,
            "fqm: saved fqm2.dat in " + folder + "\nfqm: saved fqm3.dat in " + folder + "\n");
  EXPECT_FALSE(Exists("fqm4.dat"));
}

TEST_F(Files, TracesSavedByTwoRunsAtOnceEachTakeNumbersOfTheirOwn) {
  WriteFile(dir_.File("a.cfg"), ConfigWith(10000000, 35000000, 10000));
  // Lines of different lengths: a text written over the other shows the other's tail.
  WriteFile(dir_.File("b.cfg"), ConfigWith(100000000, 350000000, 10000));
  const std::string a = FlatTrace(10000000), b = FlatTrace(100000000);
  constexpr int kSaves = 20;
  const std::string saves(kSaves, 'I');
  for (int pair = 0; pair < 30; ++pair) {
    const std::vector<RunResult> runs = Together({"--keys", saves, "a"}, {"--keys", saves, "b"}, 0);
    for (const RunResult& run : runs) ASSERT_EQ(run.exit_code, 0) << run.err;
    // Between them the two runs wrote fqm1.dat to fqm40.dat, each file whole and its own.
    int of_a = 0, of_b = 0;
    for (int n = 1; n <= 2 * kSaves; ++n) {
      const std::string name = "fqm" + std::to_string(n) + ".dat";
      const std::string text = File(name);
      ASSERT_TRUE(text == a || text == b) << "pair " << pair << ", " << name << ":\n" << text;
      (text == a ? of_a : of_b) += 1;
      const RunResult& writer = runs[text == a ? 0 : 1];
      EXPECT_NE(writer.err.find("saved " + name + " in"), std::string::npos) << writer.err;
      std::filesystem::remove(dir_.File(name));
    }
    EXPECT_EQ(of_a, kSaves) << "pair " << pair;
    EXPECT_EQ(of_b, kSaves) << "pair " << pair;
    EXPECT_FALSE(Exists("fqm41.dat")) << "pair " << pair;
  }
}

TEST_F(Files, HardLinkedSettingsRewrittenByTwoRunsAtOnceAreOneRunsText) {
  // One run shortens the text (start frequency 5), the other keeps its length (stepped up).
  const std::string shorter = std::string(kDefaultRewritten).replace(14, 8, "5");
  const std::string stepped = std::string(kDefaultRewritten).replace(14, 8, "10010000");
  for (int pair = 0; pair < 30; ++pair) {
    WriteFile(dir_.File("fqm.cfg"), kDefaultRewritten);
    std::filesystem::remove(dir_.File("copy.cfg"));
    ASSERT_EQ(link(dir_.File("fqm.cfg").c_str(), dir_.File("copy.cfg").c_str()), 0);
    const std::vector<RunResult> runs = Together({"--keys", "f5<Enter>"}, {"--keys", "u"}, 1);
    for (const RunResult& run : runs) ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string text = File("fqm.cfg");
    ASSERT_EQ(text.find('\0'), std::string::npos) << "pair " << pair;
    ASSERT_TRUE(text == shorter || text == stepped) << "pair " << pair << ":\n" << text;
    ASSERT_EQ(File("copy.cfg"), text);
  }
}

// A run whose exit waits for another's lock on the settings (a file with a second name, which
// is rewritten in place) leaves the file as the other has it until it holds the lock: killed
// while it waits, it has emptied nothing.
TEST_F(Files, ARunKilledWhileItWaitsForAnothersLockLeavesTheFileWhole) {
  const std::string other = std::string(kDefaultRewritten).replace(14, 8, "5");
  WriteFile(dir_.File("fqm.cfg"), other);
  ASSERT_EQ(link(dir_.File("fqm.cfg").c_str(), dir_.File("copy.cfg").c_str()), 0);
  // The other run takes the lock once this one has read the settings (before its first answer)
  // and holds it.
  std::atomic<int> holder{-1};
  PtyDevice device([&](uint32_t, int exchange) {
    if (exchange == 0) {
      holder = open(dir_.File("fqm.cfg").c_str(), O_RDONLY | O_CLOEXEC);
      flock(holder, LOCK_EX);
    }
    return std::vector<uint8_t>{120};
  });
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_OPEN), 0);
  int opens = 0;
  bool waited = false;
  RunOptions options;
  options.while_running = [&](int pid) {
    // The file is opened to be read at the start, and to be rewritten at the exit, which then
    // waits (for a lock that /proc/locks shows waited for, or for a while).
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    while (opens < 2 && poll(&ready, 1, 10000) > 0) {
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name) == "fqm.cfg") ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    for (int i = 0; i < 500 && opens >= 2 && !(waited = WaitsForALock(pid)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
  };
  const RunResult run = Fqm({"--com2", device.path(), "--keys", "u"}, options);
  close(watch);
  EXPECT_EQ(run.exit_code, 128 + SIGKILL) << run.err;
  EXPECT_GE(opens, 2) << "the run never came to its rewrite";
  EXPECT_TRUE(waited) << "the run did not wait for the lock";
  EXPECT_EQ(File("fqm.cfg"), other);
  EXPECT_EQ(File("copy.cfg"), other);
  if (holder >= 0) close(holder);
}

TEST_F(Files, TemporaryFilesOfEndedRunsAreRemovedByTheNext) {
  // A process that has ended: its id is free.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string gone = std::to_string(ended), here = std::to_string(getpid());
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".fqm.cfg." + gone + ".Xq3zA9", true},
      {".fqm.cfg." + gone + ".000000", true},
      {".fqm.cfg." + here + ".Xq3zA9", false},  // a run that goes on
      {".lab.cfg." + gone + ".Xq3zA9", false},  // another file's
      {".fqm.cfg.Xq3zA9", false},               // no process in the name
      {".fqm.cfg." + gone + ".Xq3zA9.old", false},
      {".fqm.cfg." + gone + ".Xq3z", false},
      {"fqm.cfg." + gone + ".Xq3zA9", false},
      {".fqm.cfg." + gone + ".Xq3z-9", false},
  };
  for (const auto& c : cases) WriteFile(dir_.File(c.name), "Startfrequenz=1\r\n");
  // A run's file whose id means nothing here (a run in another process namespace) is still
  // locked by its writer.
  const std::string held = ".fqm.cfg." + gone + ".HeLd00";
  WriteFile(dir_.File(held), "Startfrequenz=1\r\n");
  const int holder = open(dir_.File(held).c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  const RunResult run = Fqm({"--keys", "u"});
  close(holder);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Setting("Startfrequenz"), "10010000");
  for (const auto& c : cases) EXPECT_NE(Exists(c.name), c.removed) << c.name;
  EXPECT_TRUE(Exists(held));
}

TEST_F(Files, RunKilledDuringItsExitLeavesATemporaryThatTheNextRunRemoves) {
  WriteFile(dir_.File("fqm.cfg"), kDefaultRewritten);
  std::string left;
  for (int attempt = 0; attempt < 20 && left.empty(); ++attempt) {
    // Killed as soon as its exit has made the temporary file.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_CREATE), 0);
    RunOptions options;
    options.while_running = [&](int pid) {
      alignas(inotify_event) char events[4096];
      pollfd ready{watch, POLLIN, 0};
      while (poll(&ready, 1, 10000) > 0) {
        const ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          if (event->len > 0 && std::string(event->name).rfind(".fqm.cfg.", 0) == 0) {
            kill(pid, SIGKILL);
            return;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    };
    Fqm({"--keys", "u"}, options);
    close(watch);
    for (const std::string& name : Names()) {
      if (name.rfind(".fqm.cfg.", 0) == 0) left = name;
    }
  }
  if (left.empty()) GTEST_SKIP() << "no run was caught in its exit (the disk is too quick)";
  const RunResult next = Fqm({"--keys", "u"});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(Names(), std::vector<std::string>{"fqm.cfg"}) << left << " was left";
}

TEST_F(Files, FileSizeLimitIsADiskWriteErrorAndKeepsTheOldFile) {
  if (FindProgram("prlimit").empty()) GTEST_SKIP() << "prlimit is not installed";
  // The settings: the rewrite does not fit, the old file stays whole.
  WriteFile(dir_.File("fqm.cfg"), "Startfrequenz=5\r\n");
  const RunResult settings = FqmLimited("--fsize=100", {"--keys", "u"});
  EXPECT_EQ(settings.exit_code, 101) << settings.err;
  EXPECT_NE(settings.err.find("Runtime error 101"), std::string::npos) << settings.err;
  EXPECT_EQ(File("fqm.cfg"), "Startfrequenz=5\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"fqm.cfg"});

  // A trace: the run ends there, with what reached the disk; the settings keep what they held.
  WriteFile(dir_.File("fqm.cfg"), kDefaultRewritten);
  const RunResult trace = FqmLimited("--fsize=1000", {"--keys", "uI"});
  EXPECT_EQ(trace.exit_code, 101) << trace.err;
  EXPECT_NE(trace.err.find("Runtime error 101"), std::string::npos) << trace.err;
  EXPECT_EQ(File("fqm.cfg"), kDefaultRewritten);
  EXPECT_EQ(File("fqm1.dat"), FlatTrace(10010000).substr(0, 1000));
}

TEST_F(Files, NoThreadToStartIsOneLineAnExitCodeOfItsOwnAndNothingWritten) {
  if (FindProgram("prlimit").empty()) GTEST_SKIP() << "prlimit is not installed";
  if (!Emulator().empty())
    GTEST_SKIP() << Emulator() << " cannot start the threads of its own under a thread limit";
  // The limit binds only an unprivileged user, who has at least this one process already.
  RunOptions options;
  if (geteuid() == 0) options.uid = kNobody;
  const RunResult run = FqmLimited("--nproc=1", {"--keys", "u"}, options);
  EXPECT_EQ(run.exit_code, 71) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("thread could not be started"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  std::vector<std::string> names = Names();
  std::erase(names, ".fqm");
  EXPECT_EQ(names, std::vector<std::string>{});
}

}  // namespace
