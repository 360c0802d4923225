// SPDX-License-Identifier: GPL-2.0-or-later
// fqm-sim's network side: the simulated tester on a TCP port, for one client at a time (a
// second is closed at once, as a busy serial server does), with the bytes as they stand or as
// a telnet server with the COM-PORT option.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/net/net_socket.h"
#include "platform/host/net/telnet_com_port.h"

class SimNetworkPort {
 public:
  // Listens on "[ADDR:]PORT" (loopback when no address is given; port 0: any free one).
  bool Listen(const std::string& text, bool telnet, std::string& error);
  // What to give fqm: "tcp:HOST:PORT" or "rfc2217://HOST:PORT".
  std::string Address() const;
  // What to wait on: the client while one is connected, else the listener; -1 once closed.
  int WaitHandle() const;
  bool connected() const { return client_.valid(); }
  // The listener while a client is connected (others that come are turned away), else -1.
  int BusyHandle() const;
  // BusyHandle is readable: the client that waits there is closed at once, with nothing read.
  // False when none was waiting after all.
  bool TurnAway();

  enum class Event { kNone, kConnected, kDisconnected };
  // WaitHandle is readable: takes the next client, or reads from the one there is. The data
  // bytes for the tester go to `data`.
  Event OnReadable(pc::Bytes& data);
  // One byte to the client, if there is one.
  void Send(uint8_t byte);
  // The server goes away: client and listener both.
  void Close();

 private:
  void DropClient();
  void SendRaw(const pc::Bytes& bytes);

  bool telnet_ = false;
  pc::NetEndpoint endpoint_;
  pc::NetSocket listener_;
  pc::NetSocket client_;
  std::optional<pc::TelnetCodec> codec_;
  pc::ComPortSettings settings_;
  pc::Bytes out_, reply_;
};
