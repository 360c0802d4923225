// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the host seams' failures, made in this one place.
#include "platform/host/system/host_result.h"

#include <cerrno>

namespace pc {

namespace {

// A time limit in ms as the texts say it: "5 s".
std::string Seconds(int ms) {
  return std::to_string(ms / 1000) + " s";
}

}  // namespace

std::string HostReason(const HostResult& result) {
  switch (result.kind) {
    case HostCodeKind::kTimeout:
      if (result.op == HostOp::kLookup) return "looking up " + result.subject + " timed out";
      if (result.code <= 0) return "timed out";
      return "timed out after " + std::to_string((result.code + 999) / 1000) + " s";
    case HostCodeKind::kNoAddress:
      return "no address";
    case HostCodeKind::kLookup:
      return "host " + result.subject + " not found (" +
             HostCodeText(HostCodeKind::kLookup, result.code) + ")";
    case HostCodeKind::kInUse:
      return "the port is in use by another program";
    case HostCodeKind::kNotSerialPort:
      return "not a serial port";
    case HostCodeKind::kNotPortName:
      return "not a serial port name";
    case HostCodeKind::kTooManyPorts:
      return "too many serial ports open";
    case HostCodeKind::kOutOfMemory:
      return "out of memory";
    case HostCodeKind::kImageNotWritten:
      return "cannot write the image";
    case HostCodeKind::kNoFolder:
      return "no folder";
    case HostCodeKind::kTelnetBroke:
      return "the connection broke during the telnet negotiation";
    case HostCodeKind::kTelnetClosed:
      return "the server took the connection and closed it" + result.detail +
             " (does it serve another client?)";
    case HostCodeKind::kTelnetSilent:
      return "no telnet answer within " + Seconds(result.code) +
             " (a raw TCP port? then give tcp:HOST:PORT)";
    case HostCodeKind::kComPortRefused:
      return "the server speaks telnet but refuses the COM-PORT option (RFC 2217): is it a "
             "serial server, and is the option on?";
    case HostCodeKind::kComPortUnagreed:
      return "the server speaks telnet but did not agree within " + Seconds(result.code) +
             " to the COM-PORT option (RFC 2217): is it a serial server, and is the option on?";
    case HostCodeKind::kTelnetUnsettled:
      return "the telnet negotiation did not end within " + Seconds(result.code);
    case HostCodeKind::kErrno:
    case HostCodeKind::kWin32:
      break;
  }
  return HostCodeText(result.kind, result.code);
}

namespace {

std::string DeviceMessage(const std::string& subject, const HostResult& cause) {
  switch (cause.kind) {
    case HostCodeKind::kNotSerialPort:
      return subject + " is not a serial port" +
             (cause.detail.empty() ? "" : " (" + cause.detail + ")");
    case HostCodeKind::kErrno:
      if (cause.code == EACCES) {
        return "cannot open " + subject + ": " + HostReason(cause) +
               (cause.detail.empty() ? " (is the user allowed to use serial devices?)"
                                     : ": " + cause.detail);
      }
      return "cannot open " + subject + ": " + HostReason(cause);
    default:
      break;
  }
  HostResult named = cause;
  named.subject = subject;
  return HostDeviceMessage(named);
}

}  // namespace

std::string HostMessage(HostOp op, const std::string& subject, const HostResult& cause) {
  const std::string reason = HostReason(cause);
  switch (op) {
    case HostOp::kOpen:
      return "cannot open " + subject + ": " + reason;
    case HostOp::kOpenDevice:
      return DeviceMessage(subject, cause);
    case HostOp::kRead:
      return subject + " cannot be read: " + reason;
    case HostOp::kWrite:
      return subject + " cannot be written: " + reason;
    case HostOp::kConnect:
      return "cannot connect to " + subject + ": " + reason;
    case HostOp::kListen:
      return "cannot listen on " + subject + ": " + reason;
    case HostOp::kAccept:
      return "cannot take a connection on " + subject + ": " + reason;
    case HostOp::kMakeFolder:
      return "cannot make " + subject + ": " + reason;
    case HostOp::kEnterFolder:
      return "cannot enter " + subject + ": " + reason;
    case HostOp::kWriteImage:
      return "screenshot " + subject + ": " + reason;
    case HostOp::kFindFolder:
      if (cause.kind != HostCodeKind::kNoFolder) return subject + " cannot be had";
      if (!cause.detail.empty())
        return "neither " + subject + " nor " + cause.detail + " names a folder";
      return subject + " names no folder";
    case HostOp::kNegotiate:
      return subject + ": " + reason;
    case HostOp::kLookup:
    case HostOp::kNone:
      break;
  }
  return reason;
}

std::string HostMessage(const HostResult& result) {
  // A lookup's reason names its host already.
  if (result.subject.empty() || result.op == HostOp::kLookup) return HostReason(result);
  return HostMessage(result.op, result.subject, result);
}

}  // namespace pc
