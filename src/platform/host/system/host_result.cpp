// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the host seams' failures, made in this one place.
#include "platform/host/system/host_result.h"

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
    case HostCodeKind::kErrno:
    case HostCodeKind::kWin32:
      break;
  }
  return HostCodeText(result.kind, result.code);
}

std::string HostMessage(HostOp op, const std::string& subject, const HostResult& cause) {
  const std::string reason = HostReason(cause);
  switch (op) {
    case HostOp::kOpen:
      return "cannot open " + subject + ": " + reason;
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
