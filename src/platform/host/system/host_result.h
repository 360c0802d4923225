// SPDX-License-Identifier: GPL-2.0-or-later
// How every host seam (files, sockets and name lookup, serial lines) says that something
// failed: which operation, what it was done to (a path, an address, a device) and the host's
// code, with the kind of number that code is. HostMessage and HostReason make the sentence the
// user reads of such a failure; a seam adds only the detail it alone knows (who holds a lock,
// what a device is instead). host_result_posix.cpp and host_result_win32.cpp give the host's
// own words for its numbers. A check of what the user typed (a port's number, a wiring) fails
// with kCheck and a kind saying what is wrong; where its sentence is the check's own (the form
// it alone knows), `detail` carries that sentence whole.
#pragma once
#include <string>
#include <utility>

namespace pc {

enum class HostOp {
  kNone,
  kOpen,         // opening or creating (a file, a device)
  kOpenDevice,   // opening a serial device for this program alone
  kRead,         // reading (a whole file: its open included)
  kWrite,        // writing, putting on the disk, closing after a write, renaming into place
  kLookup,       // looking up a host name
  kConnect,      // connecting to an address
  kListen,       // listening on an address
  kAccept,       // taking the next connection
  kMakeFolder,   // making a folder
  kEnterFolder,  // making a folder the current one
  kWriteImage,   // writing a picture (a screenshot) to a file
  kFindFolder,   // finding one of the user's folders (the documents, the configuration)
  kNegotiate,    // what a network line does after the connect: the telnet negotiation, a raw
                 // line's first moments
  kCheck,        // checking what the user typed: nothing was done to the host
  kStartVideo,   // starting the window's video on a display (`subject`: DISPLAY, where known)
  kOpenWindow,   // making the window on the display
};

enum class HostCodeKind {
  kErrno,  // an errno (on Windows: the Win32 error mapped to one where callers need it)
  kWin32,  // a Win32 or Winsock error number, kept as the host gave it
  // A name lookup's code (getaddrinfo's; on Windows a Winsock number); where the operation is
  // not the lookup itself (a connect), `detail` names the host looked up.
  kLookup,
  // The time ran out: the code is the limit in ms (0: a limit not stated); where it ran out in a
  // connect's lookup, `detail` names the host looked up.
  kTimeout,
  kNoAddress,  // a name that stood for no address at all (the code is 0)
  // A serial device refused without a host error number (the code is 0):
  kInUse,          // another program holds it (`detail`: " by process N (NAME)", where known)
  kNotSerialPort,  // it is something else (`detail`: what it is, "" where not known)
  kNotPortName,    // the name is no serial port's name at all
  kTooManyPorts,   // this program has all the ports open that it can keep
  // A picture that could not be written without a host error number (the code is 0):
  kOutOfMemory,      // no memory for the encoder
  kImageNotWritten,  // the encoder failed
  // No folder found (the code is 0): the variable in `subject` names none, and neither does the
  // one in `detail` where that is the fall-back.
  kNoFolder,
  // A telnet negotiation that failed (the code is the time limit in ms where one ran out):
  kTelnetBroke,  // the connection broke during it
  // The server closed the connection, in it or in a raw line's first moments (`detail`: what
  // it said before).
  kTelnetClosed,
  kTelnetSilent,     // no telnet answer within the limit
  kComPortRefused,   // telnet, but the server refuses the COM-PORT option
  kComPortUnagreed,  // telnet, but the server did not agree to it within the limit
  kTelnetUnsettled,  // the negotiation did not end within the limit
  // What the user typed is wrong (kCheck; the code is 0):
  kNoComPort,       // no COM port has that number (`subject`: the number)
  kNoDevice,        // no device named at all
  kNotHostDevice,   // the name is none the host's devices go by (`detail`: the sentence)
  kNotNetworkLine,  // a network line that is not well formed (`detail`: the sentence)
  kNotVariant,      // no variant of the simulated tester (`detail`: the sentence)
  // The ports file wires the port to something else now (kWrite; `detail`: the port's number).
  kWiredElsewhere,
  // No window to show on (kStartVideo, kOpenWindow; the code is 0 where not said):
  kNoDisplay,     // neither DISPLAY nor WAYLAND_DISPLAY is set
  kAskedToEnd,    // the run was asked to end while the X server had not answered
  kShowsNothing,  // the video driver draws into memory only (`detail`: its name)
  kVideoRefused,  // the video library refused (`detail`: its words)
};

struct HostResult {
  HostResult() = default;
  HostResult(HostOp op_, std::string subject_, int code_, HostCodeKind kind_,
             std::string detail_ = {})
      : op(op_),
        subject(std::move(subject_)),
        code(code_),
        kind(kind_),
        detail(std::move(detail_)) {}

  HostOp op = HostOp::kNone;
  std::string subject;  // what the operation was done to; "" where the caller says it
  int code = 0;         // 0 when nothing failed
  HostCodeKind kind = HostCodeKind::kErrno;
  // What the host told beyond the code, for the kinds above that say so; for a device that
  // this user may not open (EACCES), how to change that; for a file not read (kRead), what the
  // reader adds to the sentence (the limit of a file refused as too long).
  std::string detail;

  bool ok() const {
    return code == 0 && (kind == HostCodeKind::kErrno || kind == HostCodeKind::kWin32 ||
                         kind == HostCodeKind::kLookup);
  }
  bool failed() const { return !ok(); }
};

// A failure of `op` on `subject` with errno `code` (0: none).
inline HostResult HostErrno(HostOp op, std::string subject, int code) {
  return HostResult{op, std::move(subject), code, HostCodeKind::kErrno};
}

// The host's words for the code alone: "No such file or directory", "timed out after 5 s";
// for a lookup the whole reason, naming the host ("host NAME not found (...)", "looking up
// NAME timed out"); for a check, a display or a window that cannot be had the whole sentence
// ("there is no COM3", "no display (...)", "no window (...)").
std::string HostReason(const HostResult& result);
// The sentence for a failure: "cannot open PATH: REASON", "PATH cannot be read: REASON",
// "PATH cannot be written: REASON", "cannot connect to ADDRESS: REASON", "cannot listen on
// ADDRESS: REASON", "screenshot PATH: REASON", "HOME names no folder", "neither XDG_CONFIG_HOME
// nor HOME names a folder", "the Documents folder cannot be had"; the reason alone where the
// operation has no sentence of its own (kCheck, kStartVideo, kOpenWindow).
std::string HostMessage(const HostResult& result);

// The sentence for doing `op` to `subject` that failed for `cause` (its own operation on its
// own subject, such as the lookup of a host in connecting to an address): "cannot connect to
// tcp:NAME:PORT: host NAME not found (...)".
std::string HostMessage(HostOp op, const std::string& subject, const HostResult& cause);

// `cause` (its own operation on its own subject) as the failure of doing `op` to `subject`:
// HostMessage of it is HostMessage(op, subject, cause).
HostResult HostWithin(HostOp op, std::string subject, HostResult cause);

// The host's text for `code` of `kind` (kErrno, kWin32, kLookup): host_result_posix.cpp and
// host_result_win32.cpp.
std::string HostCodeText(HostCodeKind kind, int code);
// The whole sentence for a serial device that was refused, in the host's terms (its twins): a
// device in use, no port of that name, a Win32 error that has words of this program's.
std::string HostDeviceMessage(const HostResult& result);

}  // namespace pc
