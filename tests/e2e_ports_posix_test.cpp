// SPDX-License-Identifier: GPL-2.0-or-later
// The serial ports as the program finds them, through the real binary over a device tree of
// the test's own (FQM_DEVICE_ROOT): the list (in the order of the nodes' names), the wiring
// saved in the ports file, access.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/device_tree.h"
#include "support/end_to_end.h"
#include "support/mount_namespace.h"

namespace {

// Runs the real program over a device tree whose nodes lead to pseudo-terminals, and checks what
// it prints, its exit code, the files it leaves and how many requests a device got. A test puts
// adapters or UARTs into tree_, may save a wiring with SavePorts, and starts the program with
// options from InTree, which point it at that tree. The stable name that comes back when an
// adapter is added serves as the wiring and as the text expected in the output. The fixture is
// built anew for each test, so neither devices nor a saved wiring carry over.
class Ports : public EndToEnd {
 protected:
  // The ports file of the runs (XDG_CONFIG_HOME is the test's .config).
  std::string PortsFile() { return dir_.File(".config/fqm/ports"); }
  // The folder is made first because a test saves the wiring before any run could have created it.
  // One that exists already is no error, so a loop may save again and again.
  void SavePorts(const std::string& text) {
    std::filesystem::create_directories(dir_.File(".config/fqm"));
    WriteFile(PortsFile(), text);
  }
  // The options are taken by value and the variable is appended, so entries the caller has set are
  // kept and the caller's own copy stays as it was.
  RunOptions InTree(RunOptions options = {}) {
    options.env.push_back("FQM_DEVICE_ROOT=" + tree_.root());
    return options;
  }
  // A USB adapter behind `device`, its node of group `dialout` and mode 0660, in a tree that
  // other users may look into; its stable name.
  std::string DialoutAdapter(const PtyDevice& device, gid_t dialout) {
    // Giving the node to root and another group takes root, so callers skip before they get here.
    // With mode 0660 a user outside the group has no access at all.
    EXPECT_EQ(chown(device.path().c_str(), 0, dialout), 0);
    EXPECT_EQ(chmod(device.path().c_str(), 0660), 0);
    // Without this the refusal could come from the tree's folder instead of the node, and the
    // advice about the group would not be what is tested.
    chmod(tree_.root().c_str(), 0755);
    return tree_.AddUsbSerial("ttyUSB0", "1-2", "1a86:7523", "QinHeng", "CH340", "0", "ch341",
                              device.path());
  }
  DeviceTree tree_;
};

TEST_F(Ports, ListsAdaptersByStableNameAndOnlyUartsThatAreThere) {
  PtyDevice ftdi(Level(100)), acm(Level(100)), uart(Level(100)), spare(Level(100));
  const std::string ftdi_id =
      tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R USB UART", "A50285BI",
                         "ftdi_sio", ftdi.path(), 16);
  const std::string acm_id =
      tree_.AddAcm("ttyACM0", "1-3", "2341:0043", "Arduino", "Uno", "7563331", acm.path());
  tree_.AddUart("ttyS0", 4, "serial8250", uart.path());   // a 16550A: there
  tree_.AddUart("ttyS1", 0, "serial8250", spare.path());  // a spare entry: no UART
  // A 16550A on a newer kernel: the driver named is the hardware's, not its serial-base port's.
  tree_.AddSerialBaseUart("ttyS2", 4, "serial", uart.path());
  const RunResult run = Fqm({"--ports"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string dev = tree_.root() + "/dev/";
  EXPECT_EQ(run.out, dev + "ttyS0: built-in UART, driver serial8250; may be opened\n" + dev +
                         "ttyS2: built-in UART, driver serial; may be opened\n" + acm_id + " (" +
                         dev +
                         "ttyACM0): USB 2341:0043, Arduino, Uno, serial 7563331, driver "
                         "cdc_acm; may be opened\n" +
                         ftdi_id + " (" + dev +
                         "ttyUSB0): USB 0403:6001, FTDI, FT232R USB UART, serial A50285BI, "
                         "driver ftdi_sio; may be opened\n");
  EXPECT_EQ(ftdi_id, dev + "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
}

// The order of the list: numbers as numbers, and an adapter by its stable name, so that one
// plugged in again under another node keeps its place.
TEST_F(Ports, AreListedInNumberOrderAndKeepTheirPlaceWhenPluggedInElsewhere) {
  PtyDevice device(Level(100));
  for (const char* name : {"ttyS10", "ttyS2"}) tree_.AddUart(name, 4, "serial8250", device.path());
  // Two adapters of one kind without a serial number: one by-id link (the first's), the
  // other known by its node alone.
  for (const char* name : {"ttyUSB10", "ttyUSB9"}) {
    std::filesystem::remove(tree_.AddUsbSerial(name, std::string("1-") + (name + 6), "1a86:7523",
                                               "QinHeng", "CH340", "", "ch341", device.path()));
  }
  const auto order = [&] {
    std::vector<std::string> names;
    std::istringstream lines(Fqm({"--ports"}, InTree()).out);
    for (std::string line; std::getline(lines, line);) {
      const std::string name = line.substr(0, line.find_first_of(" :"));
      names.push_back(name.substr(name.rfind('/') + 1));
    }
    return names;
  };
  const std::string a9 = tree_.AddUsbSerial("ttyUSB3", "1-3", "0403:6001", "FTDI", "FT232R", "A9",
                                            "ftdi_sio", device.path());
  const std::string a10 = tree_.AddUsbSerial("ttyUSB1", "1-4", "0403:6001", "FTDI", "FT232R", "A10",
                                             "ftdi_sio", device.path());
  const std::vector<std::string> expected = {"ttyS2",
                                             "ttyS10",
                                             "ttyUSB9",
                                             "ttyUSB10",
                                             "usb-FTDI_FT232R_A9-if00-port0",
                                             "usb-FTDI_FT232R_A10-if00-port0"};
  EXPECT_EQ(order(), expected);
  // Both adapters pulled out and plugged in again the other way round.
  std::filesystem::remove_all(tree_.root() + "/sys/class/tty/ttyUSB3");
  std::filesystem::remove_all(tree_.root() + "/sys/class/tty/ttyUSB1");
  std::filesystem::remove(a9);
  std::filesystem::remove(a10);
  tree_.AddUsbSerial("ttyUSB1", "1-3", "0403:6001", "FTDI", "FT232R", "A9", "ftdi_sio",
                     device.path());
  tree_.AddUsbSerial("ttyUSB3", "1-4", "0403:6001", "FTDI", "FT232R", "A10", "ftdi_sio",
                     device.path());
  EXPECT_EQ(order(), expected);
}

// What sysfs should hold as a file is something else (a FIFO nobody writes): the list is made
// all the same, without that attribute.
TEST_F(Ports, AnAttributeThatIsNoFileDoesNotHoldTheListUp) {
  PtyDevice device(Level(100));
  const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1",
                                            "ftdi_sio", device.path());
  const std::string manufacturer =
      tree_.root() + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/manufacturer";
  std::filesystem::remove(manufacturer);
  ASSERT_EQ(mkfifo(manufacturer.c_str(), 0644), 0);
  RunOptions options = InTree();
  options.timeout_seconds = 20;
  const RunResult run = Fqm({"--ports"}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, id + " (" + tree_.Node("ttyUSB0") +
                         "): USB 0403:6001, FT232R, serial A1, driver ftdi_sio; may be opened\n");
}

// A Raspberry Pi 4 as its firmware sets it up for the header's pins: serial0 names the mini
// UART, serial1 the PL011 that the Bluetooth has.
TEST_F(Ports, APisUartsAreKnownAndTheHeadersIsShownByItsNameAndOffered) {
  PtyDevice pl011(Level(100)), mini(Level(100));
  tree_.AddBoardUart("ttyAMA0", "fe201000.serial", "amba", "uart-pl011", 32, pl011.path());
  tree_.AddBoardUart("ttyS0", "fe215040.serial", "platform", "bcm2835-aux-uart", 4, mini.path());
  tree_.AddAlias("serial0", "ttyS0");
  tree_.AddAlias("serial1", "ttyAMA0");
  RunResult run = Fqm({"--ports"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, tree_.Node("serial0") + " (" + tree_.Node("ttyS0") +
                         "): UART on the board's header, driver bcm2835-aux-uart; may be opened\n" +
                         tree_.Node("ttyAMA0") +
                         ": built-in UART, driver uart-pl011; may be "
                         "opened\n");
  // Not wired and headless: the header's UART is offered as an adapter is.
  run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.rfind("fqm: COM2 is not wired, so the simulated tester answers; serial ports "
                          "here: " +
                              tree_.Node("serial0") + ", ",
                          0),
            0u)
      << run.err;
  // Set up for the PL011 on the pins instead (the Bluetooth moved to the mini UART).
  std::filesystem::remove(tree_.Node("serial0"));
  std::filesystem::remove(tree_.Node("serial1"));
  tree_.AddAlias("serial0", "ttyAMA0");
  tree_.AddAlias("serial1", "ttyS0");
  run = Fqm({"--ports"}, InTree());
  EXPECT_EQ(run.out, tree_.Node("serial0") + " (" + tree_.Node("ttyAMA0") +
                         "): UART on the board's header, driver uart-pl011; may be opened\n" +
                         tree_.Node("ttyS0") +
                         ": built-in UART, driver bcm2835-aux-uart; may be "
                         "opened\n");
  EXPECT_EQ(pl011.Exchanges() + mini.Exchanges(), 0);
}

TEST_F(Ports, SaysSoWhereThereAreNone) {
  PtyDevice spare(Level(100));
  // Type 0 marks an entry without a UART, so a tree that holds nothing else counts as having no
  // ports, and that is still a success.
  tree_.AddUart("ttyS3", 0, "serial8250", spare.path());
  const RunResult run = Fqm({"--ports"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "fqm: no serial ports found\n");
}

// A device of group dialout, mode 0660, as an unprivileged user sees it.
TEST_F(Ports, ADeviceTheUserMayNotOpenNamesItsGroupAndTheFix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout";
  PtyDevice device(Level(100));
  const std::string id = DialoutAdapter(device, dialout->gr_gid);
  RunOptions as_user = InTree();
  // The number has to belong to the user called nobody, because the advice expected below spells
  // out that name.
  as_user.uid = 65534;
  const RunResult listed = Fqm({"--ports"}, as_user);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  // The same advice is expected from the list, which still succeeds, and from the attempt to open
  // the port, which ends with 69.
  const std::string advice = "user nobody may not open " + tree_.Node("ttyUSB0") +
                             ": group dialout may; add the user to it with `sudo adduser "
                             "nobody dialout`, then log out and in again";
  EXPECT_NE(listed.out.find("; " + advice + "\n"), std::string::npos) << listed.out;
  const RunResult opened = Fqm({"--com2", id, "--keys", "<Esc>"}, as_user);
  EXPECT_EQ(opened.exit_code, 69);
  EXPECT_NE(opened.err.find(advice), std::string::npos) << opened.err;
}

// In the group database, not yet in the session: /etc/group (bind-mounted) names nobody in
// dialout, and the run has no supplementary groups.
TEST_F(Ports, AUserInTheGroupButNotYetInThisSessionIsToldToLogOutAndIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout";
  const std::string setpriv = FindProgram("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "no setpriv";
  PtyDevice device(Level(100));
  const std::string id = DialoutAdapter(device, dialout->gr_gid);
  TempDir etc;
  std::string groups;
  std::istringstream lines(ReadFile("/etc/group"));
  for (std::string line; std::getline(lines, line);) {
    // The members are the last field, separated by commas: "dialout:x:20:" becomes
    // "dialout:x:20:nobody", and "dialout:x:20:ann" becomes "dialout:x:20:ann,nobody".
    if (line.rfind("dialout:", 0) == 0) line += line.back() == ':' ? "nobody" : ",nobody";
    groups += line + "\n";
  }
  WriteFile(etc.File("group"), groups);
  chmod(etc.File("group").c_str(), 0644);
  // The changed file has to be complete before it is mounted. Only a run that joins this mount
  // namespace sees it; the machine's own /etc/group is untouched.
  MountNamespace mounts({{etc.File("group"), "/etc/group"}});
  if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
  // A copy with mode 0755 is started, so that the run does not depend on who may reach the build's
  // folder.
  const std::string program = dir_.File(".fqm");
  std::filesystem::copy_file(FQM_BINARY, program);
  chmod(program.c_str(), 0755);
  RunOptions options = InTree();
  options.mount_namespace_of = mounts.pid();
  // Here setpriv is the program started, not fqm through Fqm, so the folder, the configuration
  // path and --headless are given by hand.
  options.cwd = dir_.path();
  options.env.push_back("XDG_CONFIG_HOME=" + dir_.File(".config"));
  // Clearing the groups makes the process disagree with the group file, which is the state to be
  // recognised. The user changes only at this point because joining the namespace needs root.
  const RunResult run = RunProgram(setpriv,
                                   {"--reuid=65534", "--regid=65534", "--clear-groups", program,
                                    "--headless", "--com2", id, "--keys", "<Esc>"},
                                   options);
  EXPECT_EQ(run.exit_code, 69) << run.err;
  EXPECT_NE(
      run.err.find("user nobody is in group dialout, which may open " + tree_.Node("ttyUSB0") +
                   ", but this session is not yet: log out and in again"),
      std::string::npos)
      << run.err;
}

TEST_F(Ports, TheSavedWiringIsUsedAndTheCommandLineWinsWithoutSaving) {
  PtyDevice device(Level(178));
  const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1",
                                            "ftdi_sio", device.path());
  // Leading blanks, blanks around the equals sign and a comment after the value are all to be
  // accepted.
  const std::string saved = "# the tester\n  COM2 = " + id + "   # on the bench\n";
  SavePorts(saved);
  RunResult run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(device.Exchanges(), 1);
  run = Fqm({"--com2", "sim", "--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The count stands at 1 from the first run, so the command line's simulator answered and the
  // saved adapter was left alone.
  EXPECT_EQ(device.Exchanges(), 1);
  EXPECT_EQ(ReadFile(PortsFile()), saved);
}

// A byte-order mark that an editor put at the start, and a path with " #" in quotes (as the
// chooser saves one), are read as the user meant them.
TEST_F(Ports, ASavedWiringWithAMarkOrInQuotesIsUsed) {
  PtyDevice device(Level(178));
  tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1", "ftdi_sio",
                     device.path());
  const std::string own = tree_.root() + "/dev/my tester #1";
  std::filesystem::create_symlink("ttyUSB0", own);
  const std::string texts[] = {
      "\xEF\xBB\xBF"
      "COM2=" +
          tree_.Node("ttyUSB0") + "\n",
      "COM2=\"" + own + "\"  # on the bench\n"};
  int exchanges = 0;
  for (const std::string& text : texts) {
    SavePorts(text);
    const RunResult run = Fqm({"--keys", "<Esc>"}, InTree());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "") << text;
    EXPECT_EQ(device.Exchanges(), ++exchanges) << text;
  }
}

TEST_F(Ports, ASavedAdapterThatIsNotThereIsSaidWithWhereItWasSavedAndHowToChooseAnother) {
  SavePorts("COM2=" + tree_.root() + "/dev/serial/by-id/usb-gone-if00-port0\n");
  const RunResult run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 69);
  EXPECT_NE(run.err.find("(the wiring saved in " + PortsFile() + "; fqm --choose-port"),
            std::string::npos)
      << run.err;
  // The run ends before it writes a configuration.
  EXPECT_FALSE(Exists("fqm.cfg"));
}

TEST_F(Ports, HeadlessAndNotWiredTheSimulatedTesterAnswersAndALineSaysHowToWire) {
  PtyDevice device(Level(178)), uart(Level(178));
  const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "10c4:ea60", "Silicon Labs", "CP2102",
                                            "0001", "cp210x", device.path());
  tree_.AddUart("ttyS0", 4, "serial8250", uart.path());
  RunResult run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "fqm: COM2 is not wired, so the simulated tester answers; serial ports here: " +
                tree_.Node("ttyS0") + ", " + id +
                "; wire one with --com2 PORT for a run, or choose one for good with fqm "
                "--choose-port in a window\n");
  // Naming the ports must not mean talking to them: neither device got a request.
  EXPECT_EQ(device.Exchanges() + uart.Exchanges(), 0);
  EXPECT_FALSE(std::filesystem::exists(PortsFile()));
  // Built-in UARTs alone say nothing.
  std::filesystem::remove(tree_.Node("ttyUSB0"));
  run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.err, "");
}

TEST_F(Ports, AMalformedPortsFileIsSaidOnOneLineAndLeftAsItIs) {
  PtyDevice device(Level(178));
  const struct {
    std::string text;
    std::string said;  // after "fqm: FILE, line "
    int lines = 1;     // said on standard error
  } cases[] = {
      {"COM2\n", "1: \"COM2\" is not COM1=WIRING or COM2=WIRING: the line is passed over"},
      {"# two\nCOM3=sim\n",
       "2: \"COM3=sim\" is not COM1=WIRING or COM2=WIRING: the line is passed over"},
      {"COM2=\n", "1: COM2 has no wiring after '=': COM2 is not wired"},
      {"COM2=sim:nosuch\n", "1: COM2: unknown simulator variant \"nosuch\""},
      {"COM2=tcp:\n", "1: COM2: tcp:: \"\" is not HOST:PORT: COM2 is not wired"},
      // What a terminal would obey is not passed on, and a long line is cut.
      {"COM2 \x1b]0;title\x07" + std::string(100, 'x') + "\n",
       "1: \"COM2 ?]0;title?" + std::string(45, 'x') + "...\" is not COM1=WIRING or COM2=WIRING"},
      {"COM2=" + device.path() + "\nCOM2=sim\n",
       "2: COM2 is wired a second time: COM2 is not wired"},
      // A NUL does not cut the path short: the line is refused.
      {"COM2=" + device.path() + std::string(1, '\0') + "x\n",
       "1: COM2: the wiring holds a control character: COM2 is not wired"},
      // A refused line marks its port: a later line for it does not wire it either.
      {"COM2=sim:nosuch\nCOM2=" + device.path() + "\n",
       "1: COM2: unknown simulator variant \"nosuch\"", 2},
  };
  for (const auto& c : cases) {
    SavePorts(c.text);
    const RunResult run = Fqm({"--keys", "<Esc>"}, InTree());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string start = "fqm: " + PortsFile() + ", line " + c.said;
    EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << run.err;
    EXPECT_EQ(ReadFile(PortsFile()), c.text);
  }
  EXPECT_EQ(device.Exchanges(), 0);
  std::filesystem::remove(PortsFile());
  std::filesystem::create_directory(PortsFile());
  const RunResult run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "fqm: " + PortsFile() + ": is a folder, not a file: COM1 and COM2 are not wired\n");
}

// A ports file is read whole, however long: the wiring after 140,000 comment lines is used; one
// over 16 MiB is refused with a note, never read in part.
TEST_F(Ports, ALongPortsFileIsReadWholeAndOneTooLongIsSaid) {
  PtyDevice device(Level(178));
  const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1",
                                            "ftdi_sio", device.path());
  std::string comments;
  for (int i = 0; i < 140000; ++i) comments += "# a comment line of the user's\n";
  SavePorts(comments + "COM2=" + id + "\n");
  RunResult run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(device.Exchanges(), 1);
  std::filesystem::resize_file(PortsFile(), (16u << 20) + 1);
  run = Fqm({"--keys", "<Esc>"}, InTree());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string said = "fqm: " + PortsFile() +
                           ": is longer than a ports file may be (16 MiB): COM1 and COM2 are not "
                           "wired\n";
  EXPECT_EQ(run.err.substr(0, said.size()), said);
  EXPECT_EQ(device.Exchanges(), 1);
}

TEST_F(Ports, UnpluggedAtTheMenuAndPluggedBackTheNextCommandWorks) {
  PtyDevice before(Level(150)), after(Level(150));
  if (!Emulator().empty() && !after.ExclusiveModeKnown())
    GTEST_SKIP() << Emulator() << " does not implement TIOCGEXCL, by which the reopen is checked";
  const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1",
                                            "ftdi_sio", before.path());
  RunOptions options = InTree();
  // Started as from a desktop menu: a session of its own, without a terminal.
  options.own_session = true;
  RunResult second;
  ProcessTerminal seen;
  bool exclusive = false;
  options.while_running = [&](int pid) {
    AwaitExchanges(before, 1);
    // The adapter comes back under its stable name as another pseudo-terminal.
    tree_.Repoint("ttyUSB0", after.path());
    before.Unplug();
    // Opened again, the device is the program's alone as at the first open, and not its
    // terminal: another program is refused while the sweep runs on it.
    AwaitExchanges(after, 50);
    exclusive = after.Exclusive();
    seen = TerminalOf(pid);
    TempDir elsewhere;
    RunOptions other = InTree();
    other.cwd = elsewhere.path();
    second = Fqm({"--com2", id, "--keys", "q"}, other);
  };
  const RunResult run = Fqm({"--com2", id, "--keys", "<wait 3000>S"}, options);
  EXPECT_TRUE(exclusive) << "opened again without exclusive mode";
  EXPECT_EQ(seen.terminal, 0) << "opened again as the program's terminal";
  EXPECT_EQ(second.exit_code, 69) << second.err;
  EXPECT_NE(second.err.find(" is in use"), std::string::npos) << second.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(before.Exchanges(), 1);
  EXPECT_EQ(after.Exchanges(), 200);
  EXPECT_EQ(Setting("Startfrequenz"), "10000000");
}

TEST_F(Ports, ALatencyTimerAboveOneMillisecondIsSaidWithItsCostAndTheFix) {
  const struct {
    int latency_ms;
    bool said;
  } cases[] = {{16, true}, {1, false}};
  // Each case puts a new device under the same name. At 16 ms the message speaks of about 16 ms a
  // point, which is 3.2 s over 200 points; at 1 ms nothing may be said.
  for (const auto& c : cases) {
    PtyDevice device(Level(150));
    const std::string id = tree_.AddUsbSerial("ttyUSB0", "1-2", "0403:6001", "FTDI", "FT232R", "A1",
                                              "ftdi_sio", device.path(), c.latency_ms);
    const RunResult run = Fqm({"--com2", id, "--keys", "<Esc>"}, InTree());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string n = std::to_string(c.latency_ms);
    EXPECT_EQ(run.err, c.said
                           ? "fqm: " + id + ": the adapter's latency timer stays at " + n +
                                 " ms although low latency was asked for: that costs about " + n +
                                 " ms a point; a udev rule sets it to 1 ms (an example: "
                                 "/usr/share/doc/fqm/examples/99-fqm-serial-latency.rules)\n"
                           : "");
  }
}

}  // namespace
