// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated tester as a network serial server.
#include "sim/sim_network.h"

#include <vector>

// The stand-in's network seam, which fqm-sim shares.
using namespace pc;

namespace {
// Serves one network client at a time, with the listening socket kept open beside it. WaitHandle
// and OnReadable both go by whether a client is connected: without one, readiness means a
// connection to accept, otherwise bytes to read. Outgoing bytes pass through SendRaw, which drops
// the client when sending fails, so callers must expect it to be gone afterwards.
constexpr int kSendTimeoutMs = 2000;
}

bool SimNetworkPort::Listen(const std::string& text, bool telnet, std::string& error) {
  telnet_ = telnet;
  if (!ParseEndpoint(text, endpoint_, error, "127.0.0.1")) return false;
  HostResult failure;
  listener_ = NetSocket::Listen(endpoint_, failure);
  if (!listener_.valid()) {
    error = HostMessage(HostOp::kListen, EndpointText(endpoint_), failure);
    return false;
  }
  // A request for port 0 lets the system choose, so the real port is stored for Address to report.
  endpoint_.port = std::to_string(listener_.LocalPort());
  return true;
}

std::string SimNetworkPort::Address() const {
  return (telnet_ ? "rfc2217://" : "tcp:") + EndpointText(endpoint_);
}

int SimNetworkPort::WaitHandle() const {
  if (client_.valid()) return static_cast<int>(client_.native());
  return listener_.valid() ? static_cast<int>(listener_.native()) : -1;
}

int SimNetworkPort::BusyHandle() const {
  return client_.valid() && listener_.valid() ? static_cast<int>(listener_.native()) : -1;
}

bool SimNetworkPort::TurnAway() {
  HostResult failure;
  NetSocket other = listener_.Accept(failure);
  return other.valid();  // closed as it goes
}

SimNetworkPort::Event SimNetworkPort::OnReadable(Bytes& data) {
  if (!client_.valid()) {
    HostResult failure;
    client_ = listener_.Accept(failure);
    if (!client_.valid()) return Event::kNone;
    if (telnet_) {
      // Codec and settings start afresh for each client, so nothing negotiated with the previous
      // one carries over.
      codec_.emplace(TelnetCodec::Role::kServer);
      settings_ = ComPortSettings();
      out_.clear();
      codec_->Start(out_);
      SendRaw(out_);
    }
    return Event::kConnected;
  }
  uint8_t buffer[512];
  const long got = client_.Receive(buffer, sizeof buffer);
  // Zero means the client closed its end and a negative count a failed read; both free the place
  // for the next client.
  if (got <= 0) {
    DropClient();
    return Event::kDisconnected;
  }
  if (!telnet_) {
    data.insert(data.end(), buffer, buffer + got);
    return Event::kNone;
  }
  std::vector<ComPortMessage> messages;
  reply_.clear();
  codec_->Decode(buffer, static_cast<size_t>(got), data, reply_, messages);
  for (const ComPortMessage& message : messages) {
    AnswerComPortCommand(message, settings_, reply_);
  }
  SendRaw(reply_);
  // Sending the replies may have dropped the client, so its state is checked again here.
  return client_.valid() ? Event::kNone : Event::kDisconnected;
}

void SimNetworkPort::Send(uint8_t byte) {
  if (!client_.valid()) return;
  out_.clear();
  // The codec exists only during a telnet connection, where the value 255 introduces commands and
  // cannot go out as plain data.
  if (codec_) {
    codec_->EncodeData(&byte, 1, out_);
  } else {
    out_.push_back(byte);
  }
  SendRaw(out_);
}

void SimNetworkPort::SendRaw(const Bytes& bytes) {
  if (bytes.empty() || !client_.valid()) return;
  if (!client_.SendAll(bytes.data(), bytes.size(), kSendTimeoutMs)) DropClient();
}

void SimNetworkPort::DropClient() {
  client_.Close();
  codec_.reset();
}

void SimNetworkPort::Close() {
  DropClient();
  listener_.Close();
}
