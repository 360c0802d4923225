// SPDX-License-Identifier: GPL-2.0-or-later
// Network serial lines: one connection per line, read by the machine's loop.
#include "platform/host/lines/tcp_line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/host/net/net_lookup.h"
#include "platform/host/net/net_socket.h"
#include "platform/host/net/telnet_com_port.h"
#include "platform/host/system/translate.h"

namespace pc {

namespace {

constexpr char kRawPrefix[] = "tcp:";
constexpr char kTelnetPrefix[] = "rfc2217://";
// Output the far end has not taken yet; beyond this it reads nothing and the cable counts as cut.
constexpr size_t kMaxUnsent = 65536;
// After a purge, data is dropped until the server confirms it, or this long at most.
constexpr auto kPurgeWait = std::chrono::seconds(2);
// How long the connection's first purge waits for its confirmation: a server that gives none
// by then is taken to confirm nothing.
constexpr auto kConfirmationWait = std::chrono::seconds(1);
// How long a raw connection is watched before the line runs, for a server that takes it only
// to close it (busy with another client): its close comes at once.
constexpr auto kRawCloseWait = std::chrono::milliseconds(400);
constexpr uint8_t kPurgeConfirmed = telnet::kPurgeData + telnet::kServerOffset;

using Clock = NetClock;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

class TcpLine : public SerialLine {
 public:
  // `confirms_purge`: the server answers a purge, so data can be dropped until it has.
  TcpLine(std::string description, NetSocket socket, std::optional<TelnetCodec> telnet,
          bool confirms_purge)
      : description_(std::move(description)),
        socket_(std::move(socket)),
        ready_(socket_.ReadyHandle()),
        confirms_purge_(confirms_purge),
        telnet_(std::move(telnet)) {}
  ~TcpLine() override { Shutdown(); }

  std::string Description() const override { return description_; }

  void Configure(const LineFrame& frame) override {
    // Sent with the next byte or modem-line change, so that the steps of programming the UART
    // (a word length of 5 for a moment, say) do not each reach the server.
    std::lock_guard<std::mutex> lock(mutex_);
    frame_ = frame;
  }

  void ModemControl(uint8_t lines) override {
    std::lock_guard<std::mutex> lock(mutex_);
    modem_lines_ = lines;
    SendSettingsLocked();
  }

  // The port opened: what waits in the connection is dropped (a telnet line's negotiation
  // answered on the way), and a serial server is told to drop what it holds, as a tty's
  // waiting input is flushed.
  void Discard() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ReceiveLocked(false);
    PurgeLocked();
  }

  void CharacterWritten(uint8_t byte, Nanos, Nanos) override {
    std::lock_guard<std::mutex> lock(mutex_);
    SendSettingsLocked();
    out_.clear();
    if (telnet_) {
      telnet_->EncodeData(&byte, 1, out_);
    } else {
      out_.push_back(byte);
    }
    TransmitLocked(out_);
  }

  void Shutdown() override {
    if (shut_down_) return;
    shut_down_ = true;
    socket_.ShutdownBoth();
    socket_.Close();
  }

  intptr_t ReadHandle() const override { return dead_.load() ? -1 : ready_; }

  // Hands over what the far end sent; a telnet line answers its negotiation on the way. Gone
  // (closed by the far end, reset): from now on a silent line.
  bool ReadReady() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ReceiveLocked(true);
    return false;
  }

 private:
  // Reads what waits in the connection, answering a telnet negotiation on the way, and hands
  // the data over (`keep`) or drops it: handing over stops after a short read, dropping goes on
  // until nothing waits. A connection the far end closed or reset makes the line a silent one.
  void ReceiveLocked(bool keep) {
    uint8_t buffer[512];
    while (!dead_.load()) {
      const long got = socket_.ReceiveNow(buffer, sizeof buffer);
      if (got == NetSocket::kNothingYet) break;
      if (got <= 0) {
        dead_ = true;
        break;
      }
      if (!telnet_) {
        if (keep) sink_->Received(buffer, static_cast<size_t>(got));
      } else {
        data_.clear();
        reply_.clear();
        DecodeLocked(buffer, static_cast<size_t>(got));
        TransmitLocked(reply_);
        if (keep && !data_.empty() && !dead_.load()) sink_->Received(data_.data(), data_.size());
      }
      if (keep && static_cast<size_t>(got) < sizeof buffer) break;
    }
  }

  // COM-PORT commands go out only while the server agrees to the option: one that turned it
  // off (DONT COM-PORT) hears no more of them, not even at the end.
  bool ComPortLocked() const { return telnet_ && telnet_->ComPortAgreed(); }

  void SendSettingsLocked() {
    if (!ComPortLocked()) return;
    const ComPortSettings wanted = SettingsFromFrame(frame_, modem_lines_);
    if (wanted == sent_) return;
    out_.clear();
    TelnetCodec::EncodeChanges(sent_, wanted, out_);
    sent_ = wanted;
    TransmitLocked(out_);
  }

  void PurgeLocked() {
    if (!ComPortLocked()) return;
    out_.clear();
    const uint8_t what = telnet::kPurgeReceive;
    TelnetCodec::EncodeCommand(telnet::kPurgeData, &what, 1, out_);
    TransmitLocked(out_);
    purging_ = confirms_purge_;
    purge_started_ = std::chrono::steady_clock::now();
  }

  void TransmitLocked(const Bytes& bytes) {
    if (dead_ || bytes.empty()) return;
    if (unsent_.empty()) {
      const long sent = socket_.SendSome(bytes.data(), bytes.size());
      if (sent < 0) {
        dead_ = true;
        return;
      }
      unsent_.insert(unsent_.end(), bytes.begin() + sent, bytes.end());
    } else {
      unsent_.insert(unsent_.end(), bytes.begin(), bytes.end());
      const long sent = socket_.SendSome(unsent_.data(), unsent_.size());
      if (sent < 0) {
        dead_ = true;
        return;
      }
      unsent_.erase(unsent_.begin(), unsent_.begin() + sent);
    }
    if (unsent_.size() > kMaxUnsent) {
      // The cable counts as cut: nothing more goes either way.
      dead_ = true;
      unsent_.clear();
      socket_.ShutdownBoth();
    }
  }

  // While a purge waits for its confirmation the bytes go one at a time, so that data before
  // the confirmation is dropped and data after it kept.
  void DecodeLocked(const uint8_t* bytes, size_t count) {
    size_t at = 0;
    while (purging_ && at < count) {
      messages_.clear();
      telnet_->Decode(bytes + at++, 1, data_, reply_, messages_);
      data_.clear();
      for (const ComPortMessage& message : messages_) {
        if (message.code == kPurgeConfirmed) purging_ = false;
      }
      if (std::chrono::steady_clock::now() - purge_started_ > kPurgeWait) purging_ = false;
      if (!telnet_->ComPortAgreed()) purging_ = false;  // no confirmation comes any more
    }
    messages_.clear();
    telnet_->Decode(bytes + at, count - at, data_, reply_, messages_);
  }

  const std::string description_;
  NetSocket socket_;
  const intptr_t ready_;  // what the machine's loop waits on
  bool shut_down_ = false;
  const bool confirms_purge_;

  std::mutex mutex_;  // guards what follows
  std::optional<TelnetCodec> telnet_;
  LineFrame frame_;
  uint8_t modem_lines_ = 0;
  ComPortSettings sent_;
  bool purging_ = false;
  std::chrono::steady_clock::time_point purge_started_;
  std::atomic<bool> dead_{false};  // lost or cut: a silent line from now on
  Bytes out_, unsent_, reply_, data_;
  std::vector<ComPortMessage> messages_;
};

// What a server that closed the connection during the opening said before, for the message:
// its printable text (a busy server's "port in use", say), "" when it said nothing readable.
std::string SaidBefore(const Bytes& data) {
  std::string text;
  for (const uint8_t byte : data) {
    if (text.size() >= 80) break;
    if (byte >= 0x20 && byte < 0x7F) {
      text += static_cast<char>(byte);
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "" : Tr(" after saying \"%s\"", {text});
}

// The connection's opening, before the line runs and before `deadline`: telnet's offers out,
// the server's answers and offers taken and answered until every offer is settled; then a
// first purge, which also tells whether the server confirms one. The refusals tell apart a
// server that says no telnet at all, one that negotiates but does not agree to COM-PORT, and
// one that takes the connection only to close it (it serves another client).
// The failure of the negotiation with `wiring`, of `kind`.
HostResult NegotiationFailed(const std::string& wiring, HostCodeKind kind, int code = 0,
                             std::string detail = {}) {
  return HostResult(HostOp::kNegotiate, wiring, code, kind, std::move(detail));
}

bool Negotiate(const std::string& wiring, const NetSocket& socket, TelnetCodec& telnet,
               Clock::time_point deadline, bool& confirms_purge, HostResult& failure) {
  Bytes out, data, reply;
  std::vector<ComPortMessage> messages;
  auto send = [&](const Bytes& bytes) {
    if (socket.SendAll(bytes.data(), bytes.size(), RemainingMs(deadline))) return true;
    failure = NegotiationFailed(wiring, HostCodeKind::kTelnetBroke);
    return false;
  };
  // Takes and answers what comes until `done`: 1, or 0 when `until` came first, -1 when the
  // connection broke.
  auto exchange = [&](auto done, Clock::time_point until) {
    while (!done()) {
      const int left = RemainingMs(until);
      if (left <= 0 || !socket.WaitReadable(left)) return 0;
      uint8_t buffer[512];
      const long got = socket.Receive(buffer, sizeof buffer);
      if (got <= 0) {
        failure = NegotiationFailed(wiring, HostCodeKind::kTelnetClosed, 0, SaidBefore(data));
        return -1;
      }
      reply.clear();
      telnet.Decode(buffer, static_cast<size_t>(got), data, reply, messages);
      if (!send(reply)) return -1;
    }
    return 1;
  };

  telnet.Start(out);
  if (!send(out)) return false;
  const int settled = exchange([&] { return telnet.Settled(); }, deadline);
  if (settled < 0) return false;
  if (!telnet.HeardNegotiation()) {
    failure = NegotiationFailed(wiring, HostCodeKind::kTelnetSilent, kNetworkConnectTimeoutMs);
    return false;
  }
  if (!telnet.ComPortAgreed()) {
    failure = settled == 1 ? NegotiationFailed(wiring, HostCodeKind::kComPortRefused)
                           : NegotiationFailed(wiring, HostCodeKind::kComPortUnagreed,
                                               kNetworkConnectTimeoutMs);
    return false;
  }
  if (settled == 0) {
    failure = NegotiationFailed(wiring, HostCodeKind::kTelnetUnsettled, kNetworkConnectTimeoutMs);
    return false;
  }
  out.clear();
  const uint8_t what = telnet::kPurgeReceive;
  TelnetCodec::EncodeCommand(telnet::kPurgeData, &what, 1, out);
  messages.clear();
  if (!send(out)) return false;
  const int confirmed = exchange(
      [&] {
        return std::any_of(messages.begin(), messages.end(),
                           [](const ComPortMessage& m) { return m.code == kPurgeConfirmed; });
      },
      std::min(deadline, Clock::now() + kConfirmationWait));
  confirms_purge = confirmed == 1;
  return confirmed >= 0;
}

// A raw connection's first moments: a failure of kTelnetClosed when the server closes it at
// once (what it said before is dropped either way, as the port is not open yet).
HostResult StaysOpen(const std::string& wiring, const NetSocket& socket) {
  const auto until = Clock::now() + kRawCloseWait;
  Bytes data;
  for (int left = RemainingMs(until); left > 0; left = RemainingMs(until)) {
    if (!socket.WaitReadable(left)) return {};
    uint8_t buffer[512];
    const long got = socket.Receive(buffer, sizeof buffer);
    if (got <= 0)
      return NegotiationFailed(wiring, HostCodeKind::kTelnetClosed, 0, SaidBefore(data));
    if (data.size() < 512) data.insert(data.end(), buffer, buffer + got);
  }
  return {};
}

}  // namespace

bool IsNetworkLine(const std::string& wiring) {
  return StartsWith(wiring, kRawPrefix) || StartsWith(wiring, "rfc2217:");
}

namespace {

// A network line's text that is not well formed, said in `words`.
HostResult NotNetworkLine(const std::string& wiring, std::string words) {
  return HostResult{HostOp::kCheck, wiring, 0, HostCodeKind::kNotNetworkLine, std::move(words)};
}

HostResult ParseNetworkLine(const std::string& wiring, bool& telnet, NetEndpoint& endpoint) {
  telnet = StartsWith(wiring, kTelnetPrefix);
  if (!telnet && !StartsWith(wiring, kRawPrefix)) {
    return NotNetworkLine(
        wiring, Tr("%s: a network line is tcp:HOST:PORT or rfc2217://HOST:PORT", {wiring}));
  }
  std::string address = wiring.substr(telnet ? sizeof kTelnetPrefix - 1 : sizeof kRawPrefix - 1);
  if (telnet && !address.empty() && address.back() == '/') address.pop_back();
  std::string why;
  if (!ParseEndpoint(address, endpoint, why)) return NotNetworkLine(wiring, wiring + ": " + why);
  if (endpoint.port.find_first_not_of('0') == std::string::npos)
    return NotNetworkLine(wiring, Tr("%s: the port is a number from 1 to 65535", {wiring}));
  return {};
}

}  // namespace

HostResult CheckNetworkLine(const std::string& wiring) {
  bool telnet = false;
  NetEndpoint endpoint;
  return ParseNetworkLine(wiring, telnet, endpoint);
}

std::unique_ptr<SerialLine> OpenTcpLine(const std::string& wiring, HostResult& failure) {
  bool telnet = false;
  NetEndpoint endpoint;
  failure = ParseNetworkLine(wiring, telnet, endpoint);
  if (failure.failed()) return nullptr;
  // One limit for all of it: the name lookup, the connection and the telnet answer.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kNetworkConnectTimeoutMs);
  NetSocket socket = NetSocket::Connect(endpoint, kNetworkConnectTimeoutMs, failure);
  if (!socket.valid()) {
    failure = HostWithin(HostOp::kConnect, wiring, failure);
    return nullptr;
  }
  std::optional<TelnetCodec> codec;
  bool confirms_purge = false;
  if (telnet) {
    codec.emplace(TelnetCodec::Role::kClient);
    if (!Negotiate(wiring, socket, *codec, deadline, confirms_purge, failure)) return nullptr;
  } else if (failure = StaysOpen(wiring, socket); failure.failed()) {
    return nullptr;
  }
  return std::make_unique<TcpLine>(wiring, std::move(socket), std::move(codec), confirms_purge);
}

}  // namespace pc
