// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the host seams' failures, made in this one place.
#include "platform/host/system/host_result.h"

#include <cerrno>

#include "platform/host/system/translate.h"

namespace pc {

namespace {

// A time limit in ms as the texts say it: "5 s".
std::string Seconds(int ms) {
  // Whole seconds, the rest dropped: 5000 gives "5 s", and so does 5999; a limit under 1000 would
  // read "0 s". The unit is part of the text, so the sentences that take it have no "s" of their
  // own.
  return std::to_string(ms / 1000) + " s";
}

}  // namespace

// Picks the text by `kind`; `op` matters only where one kind reads differently by operation. The
// switch names each HostCodeKind and has no default, so a kind added to the enum needs its case
// here, or it ends in HostCodeText with a code that may be no host number.
std::string HostReason(const HostResult& result) {
  switch (result.kind) {
    case HostCodeKind::kTimeout:
      if (result.op == HostOp::kLookup) return Tr("looking up %s timed out", {result.subject});
      // A connect whose lookup ran out of time: HostWithin has moved the host's name to `detail`.
      // With `detail` empty the connect itself timed out, and the general texts below serve.
      if (result.op == HostOp::kConnect && !result.detail.empty())
        return Tr("looking up %s timed out", {result.detail});
      if (result.op == HostOp::kStartVideo) {
        return Tr(
            "no display (the X server of DISPLAY %s took the connection but did not answer "
            "within %s s)",
            {result.subject, std::to_string(result.code / 1000)});
      }
      if (result.code <= 0) return Tr("timed out");
      // Rounded up, unlike in Seconds: 1500 gives 2499 / 1000 = 2, 5000 stays 5, and 1 gives 1, so
      // a stated limit never reads as 0 s.
      return Tr("timed out after %s s", {std::to_string((result.code + 999) / 1000)});
    case HostCodeKind::kNoAddress:
      return Tr("no address");
    case HostCodeKind::kLookup:
      return Tr("host %s not found (%s)",
                {result.op == HostOp::kLookup ? result.subject : result.detail,
                 HostCodeText(HostCodeKind::kLookup, result.code)});
    case HostCodeKind::kInUse:
      return Tr("the port is in use by another program");
    case HostCodeKind::kNotSerialPort:
      return Tr("not a serial port");
    case HostCodeKind::kNotPortName:
      return Tr("not a serial port name");
    case HostCodeKind::kTooManyPorts:
      return Tr("too many serial ports open");
    case HostCodeKind::kOutOfMemory:
      return Tr("out of memory");
    case HostCodeKind::kImageNotWritten:
      return Tr("cannot write the image");
    case HostCodeKind::kNoFolder:
      return Tr("no folder");
    case HostCodeKind::kTelnetBroke:
      return Tr("the connection broke during the telnet negotiation");
    case HostCodeKind::kTelnetClosed:
      // `detail` follows "closed it" directly, so it has to bring its own space or punctuation;
      // empty, it leaves no gap.
      return Tr("the server took the connection and closed it%s (does it serve another client?)",
                {result.detail});
    case HostCodeKind::kTelnetSilent:
      return Tr("no telnet answer within %s (a raw TCP port? then give tcp:HOST:PORT)",
                {Seconds(result.code)});
    case HostCodeKind::kComPortRefused:
      return Tr(
          "the server speaks telnet but refuses the COM-PORT option (RFC 2217): is it a "
          "serial server, and is the option on?");
    case HostCodeKind::kComPortUnagreed:
      return Tr(
          "the server speaks telnet but did not agree within %s to the COM-PORT option (RFC "
          "2217): is it a serial server, and is the option on?",
          {Seconds(result.code)});
    case HostCodeKind::kTelnetUnsettled:
      return Tr("the telnet negotiation did not end within %s", {Seconds(result.code)});
    case HostCodeKind::kNoComPort:
      return Tr("there is no COM%s", {result.subject});
    case HostCodeKind::kNoDevice:
      return Tr("no device given");
    case HostCodeKind::kNotHostDevice:
    case HostCodeKind::kNotNetworkLine:
    case HostCodeKind::kNotVariant:
      // Already a whole sentence from the check that failed, so it passes through without Tr.
      return result.detail;
    case HostCodeKind::kWiredElsewhere:
      return Tr("COM%s is wired to something else now", {result.detail});
    case HostCodeKind::kNoDisplay:
      return Tr("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    case HostCodeKind::kAskedToEnd:
      return Tr(
          "no display (the X server of DISPLAY %s had not answered when the run was asked to "
          "end)",
          {result.subject});
    case HostCodeKind::kShowsNothing:
      return Tr("no display (the video driver %s shows nothing)", {result.detail});
    case HostCodeKind::kVideoRefused:
      return result.op == HostOp::kOpenWindow ? Tr("no window (%s)", {result.detail})
                                              : Tr("no display (%s)", {result.detail});
    case HostCodeKind::kErrno:
    case HostCodeKind::kWin32:
      break;
  }
  return HostCodeText(result.kind, result.code);
}

namespace {

// Words the refusals that need more than the host's text and leaves the others to
// HostDeviceMessage. The name shown is `subject`, not the one in `cause`, which may differ.
std::string DeviceMessage(const std::string& subject, const HostResult& cause) {
  switch (cause.kind) {
    case HostCodeKind::kNotSerialPort:
      return cause.detail.empty() ? Tr("%s is not a serial port", {subject})
                                  : Tr("%s is not a serial port (%s)", {subject, cause.detail});
    case HostCodeKind::kErrno:
      // Without a `detail` the user gets the general question about permission; with one, that
      // more exact advice takes its place.
      if (cause.code == EACCES) {
        return cause.detail.empty()
                   ? Tr("cannot open %s: %s (is the user allowed to use serial devices?)",
                        {subject, HostReason(cause)})
                   : Tr("cannot open %s: %s: %s", {subject, HostReason(cause), cause.detail});
      }
      return Tr("cannot open %s: %s", {subject, HostReason(cause)});
    default:
      break;
  }
  // HostDeviceMessage takes a result alone, so the name has to travel inside a copy.
  HostResult named = cause;
  named.subject = subject;
  return HostDeviceMessage(named);
}

}  // namespace

std::string HostMessage(HostOp op, const std::string& subject, const HostResult& cause) {
  // Made from `cause` with its own operation still in it, so that a failed lookup inside a connect
  // still finds its host in `subject`.
  const std::string reason = HostReason(cause);
  switch (op) {
    case HostOp::kOpen:
      return Tr("cannot open %s: %s", {subject, reason});
    case HostOp::kOpenDevice:
      return DeviceMessage(subject, cause);
    case HostOp::kRead:
      // `detail` is appended as it stands, after the translated part: it needs its own leading
      // separator.
      return Tr("%s cannot be read: %s", {subject, reason}) + cause.detail;
    case HostOp::kWrite:
      if (cause.kind == HostCodeKind::kWiredElsewhere) return reason;
      return Tr("%s cannot be written: %s", {subject, reason});
    case HostOp::kConnect:
      return Tr("cannot connect to %s: %s", {subject, reason});
    case HostOp::kListen:
      return Tr("cannot listen on %s: %s", {subject, reason});
    case HostOp::kAccept:
      return Tr("cannot take a connection on %s: %s", {subject, reason});
    case HostOp::kMakeFolder:
      return Tr("cannot make %s: %s", {subject, reason});
    case HostOp::kEnterFolder:
      return Tr("cannot enter %s: %s", {subject, reason});
    case HostOp::kWriteImage:
      return Tr("screenshot %s: %s", {subject, reason});
    case HostOp::kFindFolder:
      // The reason is left out here: the HRESULT of a failed Documents lookup stays in `code` and
      // does not reach the sentence.
      if (cause.kind != HostCodeKind::kNoFolder) return Tr("%s cannot be had", {subject});
      if (!cause.detail.empty())
        return Tr("neither %s nor %s names a folder", {subject, cause.detail});
      return Tr("%s names no folder", {subject});
    case HostOp::kNegotiate:
      return subject + ": " + reason;
    case HostOp::kLookup:
    case HostOp::kNone:
    case HostOp::kCheck:
    case HostOp::kStartVideo:
    case HostOp::kOpenWindow:
      break;
  }
  return reason;
}

// Turns the inner failure into the outer one; `kind` and `code` stay, so the reason stays the
// same.
HostResult HostWithin(HostOp op, std::string subject, HostResult cause) {
  // A lookup's reason names its host: kept in `detail` once the subject is the other one's.
  if (cause.op == HostOp::kLookup) cause.detail = cause.subject;
  // Only after the test above, which needs the old operation, as the copy to `detail` needs the
  // old subject. Wrapped a second time, the result is no kLookup any more and the host in `detail`
  // survives.
  cause.op = op;
  cause.subject = std::move(subject);
  return cause;
}

std::string HostMessage(const HostResult& result) {
  // A lookup's reason names its host already.
  if (result.subject.empty() || result.op == HostOp::kLookup) return HostReason(result);
  // The result serves as its own cause: operation and subject are the same inside and out.
  return HostMessage(result.op, result.subject, result);
}

}  // namespace pc
