// SPDX-License-Identifier: GPL-2.0-or-later
// The sentences the host seams' failures become: each operation's frame around the host's
// words, and the reasons that are this program's own (time limits, a name without addresses).
#include "platform/host/system/host_result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

// Checks the wording that HostMessage makes of a HostResult, and which results count as failures.
// The table tests pair a result with its full expected sentence in a MessageCase, and a loop
// demands both that sentence and failed(). Other tests hand over a failure together with an outer
// operation and subject, or fold them into one result with HostWithin, and expect the same words
// either way. Text that comes from the system is fetched at run time, so the expected sentences
// follow the host's own wording.
struct MessageCase {
  // The values run operation, subject, code, kind and an optional extra text. The kind decides how
  // the code is read: an errno for kErrno, a limit in milliseconds for kTimeout.
  HostResult result;
  std::string message;
};

// Each row fixes one frame or one reason. For time limits, 5000 and 4001 ms both read "5 s" and 1
// ms reads "1 s", while 0 and -1 drop the "after" part and leave "timed out". The kFindFolder row
// of kind kWin32 carries code 2, yet its sentence gives no system text for it.
TEST(HostResult, EachOperationHasItsSentence) {
  // Copied into a string because a later strerror call may overwrite the buffer that an earlier
  // one returned, and because two plain C strings cannot be joined with +.
  const std::string missing = std::strerror(ENOENT);
  const std::string refused = std::strerror(ECONNREFUSED);
  const MessageCase cases[] = {
      {HostErrno(HostOp::kOpen, "/dev/ttyUSB0", ENOENT), "cannot open /dev/ttyUSB0: " + missing},
      {HostErrno(HostOp::kRead, "/home/u/.config/fqm/ports", ENOENT),
       "/home/u/.config/fqm/ports cannot be read: " + missing},
      {HostErrno(HostOp::kWrite, "ports", ENOENT), "ports cannot be written: " + missing},
      {HostErrno(HostOp::kConnect, "tcp:localhost:1", ECONNREFUSED),
       "cannot connect to tcp:localhost:1: " + refused},
      {HostErrno(HostOp::kListen, "127.0.0.1:7000", ECONNREFUSED),
       "cannot listen on 127.0.0.1:7000: " + refused},
      // Without a subject the caller places the reason in a sentence of its own.
      {HostErrno(HostOp::kConnect, "", ECONNREFUSED), refused},
      {HostResult{HostOp::kConnect, "tcp:h:1", 5000, HostCodeKind::kTimeout},
       "cannot connect to tcp:h:1: timed out after 5 s"},
      {HostResult{HostOp::kConnect, "", 4001, HostCodeKind::kTimeout}, "timed out after 5 s"},
      {HostResult{HostOp::kConnect, "", 0, HostCodeKind::kTimeout}, "timed out"},
      {HostResult{HostOp::kConnect, "", 0, HostCodeKind::kNoAddress}, "no address"},
      // A lookup's reason names the host itself.
      {HostResult{HostOp::kLookup, "nowhere.invalid", 0, HostCodeKind::kTimeout},
       "looking up nowhere.invalid timed out"},
      {HostErrno(HostOp::kAccept, "127.0.0.1:7000", EMFILE),
       "cannot take a connection on 127.0.0.1:7000: " + std::string(std::strerror(EMFILE))},
      {HostErrno(HostOp::kMakeFolder, "/srv/lab", EACCES),
       "cannot make /srv/lab: " + std::string(std::strerror(EACCES))},
      {HostErrno(HostOp::kEnterFolder, "/srv/lab", EACCES),
       "cannot enter /srv/lab: " + std::string(std::strerror(EACCES))},
      // No operation to say: the reason alone.
      {HostErrno(HostOp::kNone, "x", EIO), std::strerror(EIO)},
      // A limit is said in whole seconds, rounded up.
      {HostResult{HostOp::kConnect, "", 1000, HostCodeKind::kTimeout}, "timed out after 1 s"},
      {HostResult{HostOp::kConnect, "", 1, HostCodeKind::kTimeout}, "timed out after 1 s"},
      {HostResult{HostOp::kConnect, "", 1001, HostCodeKind::kTimeout}, "timed out after 2 s"},
      {HostResult{HostOp::kConnect, "", -1, HostCodeKind::kTimeout}, "timed out"},
      {HostResult{HostOp::kRead, "ports", 0, HostCodeKind::kNoAddress},
       "ports cannot be read: no address"},
      // A screenshot, in the words every screenshot of the machine reports a failure in.
      {HostErrno(HostOp::kWriteImage, "/tmp/no/s.png", ENOENT),
       "screenshot /tmp/no/s.png: " + missing},
      {HostResult{HostOp::kWriteImage, "s.png", 0, HostCodeKind::kOutOfMemory},
       "screenshot s.png: out of memory"},
      {HostResult{HostOp::kWriteImage, "s.png", 0, HostCodeKind::kImageNotWritten},
       "screenshot s.png: cannot write the image"},
      // The user's folders: a variable that names none, and one with its fall-back.
      {HostResult{HostOp::kFindFolder, "HOME", 0, HostCodeKind::kNoFolder}, "HOME names no folder"},
      {HostResult{HostOp::kFindFolder, "XDG_CONFIG_HOME", 0, HostCodeKind::kNoFolder, "HOME"},
       "neither XDG_CONFIG_HOME nor HOME names a folder"},
      {HostResult{HostOp::kFindFolder, "the Documents folder", 2, HostCodeKind::kWin32},
       "the Documents folder cannot be had"},
  };
  // The checks are EXPECT, not ASSERT, so one wrong row does not hide the rows after it; the
  // expected sentence printed with a failure tells which row it was.
  for (const MessageCase& c : cases) {
    EXPECT_EQ(HostMessage(c.result), c.message) << c.message;
    // Checked apart from the words: several rows have a code of 0, and such a result could read
    // correctly and still pass for a success.
    EXPECT_TRUE(c.result.failed()) << c.message;
  }
}

TEST(HostResult, LookupFailureNamesTheHostAndTheLookupsWords) {
  const HostResult result{HostOp::kLookup, "nowhere.invalid", 2, HostCodeKind::kLookup};
  // The resolver's text for code 2 differs between systems, so the expected sentence takes it from
  // HostCodeText instead of spelling it out.
  const std::string expected =
      "host nowhere.invalid not found (" + HostCodeText(HostCodeKind::kLookup, 2) + ")";
  EXPECT_EQ(HostMessage(result), expected);
  // For a lookup the bare reason is already the whole sentence, host name included. That is why it
  // can be set into another operation's sentence without losing which host was looked up.
  EXPECT_EQ(HostReason(result), expected);
  // Guards the comparisons above: with an empty text both sides would read "not found ()" and
  // still match.
  EXPECT_FALSE(HostCodeText(HostCodeKind::kLookup, 2).empty());
}

TEST(HostResult, AFailureWithinAnotherOperationIsSaidInItsSentence) {
  const HostResult lookup{HostOp::kLookup, "nowhere.invalid", 0, HostCodeKind::kTimeout};
  // The operation and subject passed here make the frame, and the failure supplies only what
  // follows the colon. The lookup's own host stays in that part, so both names appear.
  EXPECT_EQ(HostMessage(HostOp::kConnect, "tcp:nowhere.invalid:23", lookup),
            "cannot connect to tcp:nowhere.invalid:23: looking up nowhere.invalid timed out");
  EXPECT_EQ(HostMessage(HostOp::kListen, "[::1]:7000", HostErrno(HostOp::kListen, "", EADDRINUSE)),
            "cannot listen on [::1]:7000: " + std::string(std::strerror(EADDRINUSE)));
  // A serial device's refusal, said of the name the caller gives.
  EXPECT_EQ(HostMessage(HostOp::kOpenDevice, "/dev/ttyS1",
                        HostResult(HostOp::kOpenDevice, "", 0, HostCodeKind::kNotSerialPort)),
            "/dev/ttyS1 is not a serial port");
  // The failure carries "/dev/other", but the caller's "/dev/ttyS1" is the name that is said. The
  // hint about serial devices still appears, although the cause is wrapped.
  EXPECT_EQ(HostMessage(HostOp::kOpenDevice, "/dev/ttyS1",
                        HostErrno(HostOp::kOpenDevice, "/dev/other", EACCES)),
            "cannot open /dev/ttyS1: " + std::string(std::strerror(EACCES)) +
                " (is the user allowed to use serial devices?)");
}

// Kept as one result, a failure within another operation says the same sentence, and keeps its
// kind and code.
TEST(HostResult, AFailureKeptWithinAnotherOperationSaysTheSameSentence) {
  const std::string connect = "tcp:nowhere.invalid:23";
  // The causes cover both forms: lookups, which bring a subject of their own, and connect failures
  // with an empty subject, which give a bare reason.
  for (const HostResult& cause :
       {HostResult{HostOp::kLookup, "nowhere.invalid", 0, HostCodeKind::kTimeout},
        HostResult{HostOp::kLookup, "nowhere.invalid", 2, HostCodeKind::kLookup},
        HostResult{HostOp::kConnect, "", 0, HostCodeKind::kNoAddress},
        HostResult{HostOp::kConnect, "", 5000, HostCodeKind::kTimeout},
        HostErrno(HostOp::kConnect, "", ECONNREFUSED)}) {
    const HostResult within = HostWithin(HostOp::kConnect, connect, cause);
    EXPECT_EQ(HostMessage(within), HostMessage(HostOp::kConnect, connect, cause));
    // Folding changes the sentence but not the facts: the 5000 ms timeout must still be kTimeout
    // with 5000 afterwards, so code that tests the kind or code sees the original cause.
    EXPECT_EQ(within.kind, cause.kind);
    EXPECT_EQ(within.code, cause.code);
    // The kNoAddress cause has code 0, so this holds only if the kind is carried over as well.
    EXPECT_TRUE(within.failed());
  }
  // The loop compares two computed sentences, which could be wrong in the same way; this one is
  // held against literal words.
  EXPECT_EQ(
      HostMessage(HostWithin(HostOp::kConnect, connect,
                             {HostOp::kLookup, "nowhere.invalid", 0, HostCodeKind::kTimeout})),
      "cannot connect to tcp:nowhere.invalid:23: looking up nowhere.invalid timed out");
}

// What the user typed wrong, the display that cannot be had and the ports file that wires a
// port to something else now: each kind's sentence, word for word as the program says it.
TEST(HostResult, ChecksTheDisplayAndTheWindowSayTheirSentences) {
  const HostOp kCheck = HostOp::kCheck;
  // The extra text is used differently by kind. For kNotHostDevice it is the entire sentence and
  // the subject is not added; for kWiredElsewhere it is the port number, so "2" gives COM2 and
  // "ports" is not mentioned; for the failed read it is appended as it stands, which is why it
  // starts with a space.
  const MessageCase cases[] = {
      {HostResult{kCheck, "3", 0, HostCodeKind::kNoComPort}, "there is no COM3"},
      {HostResult{kCheck, "", 0, HostCodeKind::kNoDevice}, "no device given"},
      // The check's own sentence, as it made it.
      {HostResult{kCheck, "COM1", 0, HostCodeKind::kNotHostDevice, "COM1 is no device here"},
       "COM1 is no device here"},
      {HostResult{kCheck, "tcp:h", 0, HostCodeKind::kNotNetworkLine, "tcp:h: not HOST:PORT"},
       "tcp:h: not HOST:PORT"},
      {HostResult{kCheck, "sim:x", 0, HostCodeKind::kNotVariant, "unknown variant \"x\""},
       "unknown variant \"x\""},
      {HostResult{HostOp::kWrite, "ports", 0, HostCodeKind::kWiredElsewhere, "2"},
       "COM2 is wired to something else now"},
      {HostResult(HostOp::kRead, "ports", EFBIG, HostCodeKind::kErrno, " (at most 1 byte)"),
       "ports cannot be read: " + std::string(std::strerror(EFBIG)) + " (at most 1 byte)"},
      {HostResult{HostOp::kStartVideo, "", 0, HostCodeKind::kNoDisplay},
       "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      {HostResult{HostOp::kStartVideo, ":1", 5000, HostCodeKind::kTimeout},
       "no display (the X server of DISPLAY :1 took the connection but did not answer within 5 "
       "s)"},
      {HostResult{HostOp::kStartVideo, ":1", 0, HostCodeKind::kAskedToEnd},
       "no display (the X server of DISPLAY :1 had not answered when the run was asked to end)"},
      {HostResult{HostOp::kStartVideo, "", 0, HostCodeKind::kShowsNothing, "dummy"},
       "no display (the video driver dummy shows nothing)"},
      {HostResult{HostOp::kStartVideo, "", 0, HostCodeKind::kVideoRefused, "no driver"},
       "no display (no driver)"},
      {HostResult{HostOp::kOpenWindow, "", 0, HostCodeKind::kVideoRefused, "too large"},
       "no window (too large)"},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(HostMessage(c.result), c.message) << c.message;
    EXPECT_TRUE(c.result.failed()) << c.message;
  }
}

// With EACCES, an extra text follows the reason after a colon and replaces the standard hint;
// without one the hint appears. ENOENT gets no hint, and ENXIO drops even a text that was given.
TEST(HostResult, ASerialDeviceRefusedIsSaidWithWhatTheHostTold) {
  const std::string denied = std::strerror(EACCES);
  const HostOp kDevice = HostOp::kOpenDevice;
  // The rows before the #ifdef hold on every platform. Those inside it differ because kInUse and
  // kTooManyPorts are worded differently on Windows, so a change of wording there needs a run on
  // both sides.
  const MessageCase cases[] = {
      {HostErrno(kDevice, "/dev/ttyS0", EACCES),
       "cannot open /dev/ttyS0: " + denied + " (is the user allowed to use serial devices?)"},
      {HostResult(kDevice, "/dev/ttyS0", EACCES, HostCodeKind::kErrno, "join group dialout"),
       "cannot open /dev/ttyS0: " + denied + ": join group dialout"},
      {HostErrno(kDevice, "/dev/ttyS9", ENOENT),
       "cannot open /dev/ttyS9: " + std::string(std::strerror(ENOENT))},
      {HostResult(kDevice, "/dev/sda", 0, HostCodeKind::kNotSerialPort, "a block device"),
       "/dev/sda is not a serial port (a block device)"},
      {HostResult(kDevice, "COM3", 0, HostCodeKind::kNotSerialPort), "COM3 is not a serial port"},
#ifdef _WIN32
      {HostResult(kDevice, "COM3", 0, HostCodeKind::kInUse),
       "cannot open COM3: the port is in use by another program"},
      {HostResult(kDevice, "COM3", 2, HostCodeKind::kWin32),
       "cannot open COM3: there is no such port (Device Manager lists the ports under Ports (COM "
       "& LPT))"},
      {HostResult(kDevice, "COM3", 0, HostCodeKind::kTooManyPorts),
       "cannot open COM3: too many serial ports open"},
#else
      {HostResult(kDevice, "/dev/ttyUSB0", 0, HostCodeKind::kInUse, " by process 42 (term)"),
       "/dev/ttyUSB0 is in use by process 42 (term): one serial device serves one program"},
      {HostResult(kDevice, "/dev/ttyUSB0", 0, HostCodeKind::kTooManyPorts),
       "cannot open /dev/ttyUSB0: too many serial devices open"},
      // Who holds it is not known (another user's process, say).
      {HostResult(kDevice, "/dev/ttyUSB0", 0, HostCodeKind::kInUse),
       "/dev/ttyUSB0 is in use: one serial device serves one program"},
      {HostResult(kDevice, "lab", 0, HostCodeKind::kNotPortName),
       "cannot open lab: not a serial port name"},
      {HostResult(kDevice, "/dev/ttyUSB0", ENXIO, HostCodeKind::kErrno, "ignored"),
       "cannot open /dev/ttyUSB0: " + std::string(std::strerror(ENXIO))},
#endif
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(HostMessage(c.result), c.message) << c.message;
    EXPECT_TRUE(c.result.failed()) << c.message;
  }
}

// Whether a code of 0 means success depends on the kind, so failed() cannot look at the code
// alone.
TEST(HostResult, NothingFailedIsOk) {
  EXPECT_TRUE(HostResult{}.ok());
  // An errno of 0 is a success even with an operation and a subject filled in.
  EXPECT_TRUE(HostErrno(HostOp::kOpen, "x", 0).ok());
  EXPECT_FALSE(HostErrno(HostOp::kOpen, "x", EACCES).ok());
  // The kinds that carry no number fail with a code of 0.
  for (HostCodeKind kind :
       {HostCodeKind::kTimeout, HostCodeKind::kNoAddress, HostCodeKind::kInUse,
        HostCodeKind::kNotSerialPort, HostCodeKind::kNotPortName, HostCodeKind::kTooManyPorts}) {
    EXPECT_TRUE(HostResult(HostOp::kOpenDevice, "x", 0, kind).failed()) << static_cast<int>(kind);
  }
  // For these kinds the code is the system's own error number, and 0 means that no error was
  // reported.
  for (HostCodeKind kind : {HostCodeKind::kErrno, HostCodeKind::kWin32, HostCodeKind::kLookup})
    EXPECT_TRUE(HostResult(HostOp::kConnect, "x", 0, kind).ok()) << static_cast<int>(kind);
}

}  // namespace
