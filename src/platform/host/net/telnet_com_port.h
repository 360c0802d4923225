// SPDX-License-Identifier: GPL-2.0-or-later
// The telnet side of a network serial line, as a pure unit (bytes in, bytes out, no sockets):
// option negotiation, 0xFF doubling of data, and the COM-PORT option of RFC 2217, which carries
// the line settings and modem lines to a serial server.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hardware/serial_line.h"

namespace pc {

using Bytes = std::vector<uint8_t>;

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT commands from client to server; the server answers each with its code + 100.
constexpr uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                  kSetControl = 5, kPurgeData = 12, kServerOffset = 100;
// Values: parity none, odd, even, mark, space; stop size 1, 2, 1.5; control DTR on and off,
// RTS on and off; purge the server's receive buffer (what the device sent).
constexpr uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                  kParitySpace = 5;
constexpr uint8_t kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3;
constexpr uint8_t kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
constexpr uint8_t kPurgeReceive = 1;
}  // namespace telnet

// The settings a COM-PORT client asks for, in the option's own codes; 0 is "not said yet".
struct ComPortSettings {
  uint32_t baud = 0;
  uint8_t data_size = 0;
  uint8_t parity = 0;
  uint8_t stop_size = 0;
  uint8_t dtr = 0;  // kDtrOn or kDtrOff
  uint8_t rts = 0;  // kRtsOn or kRtsOff
  bool operator==(const ComPortSettings&) const = default;
};

// The COM-PORT settings for the UART's frame and MCR bits 0-1 (`modem_lines`: DTR, RTS).
ComPortSettings SettingsFromFrame(const LineFrame& frame, uint8_t modem_lines);

// One COM-PORT subnegotiation as received: its command code and value bytes (undoubled).
struct ComPortMessage {
  uint8_t code = 0;
  Bytes value;
};

// The server's side of a COM-PORT command: `settings` takes what it sets, and the answer (the
// code + 100 with the value now in force) goes to `out`. For a serial server in a test or a
// simulator; the line itself is a client.
void AnswerComPortCommand(const ComPortMessage& message, ComPortSettings& settings, Bytes& out);

class TelnetCodec {
 public:
  enum class Role { kClient, kServer };
  explicit TelnetCodec(Role role) : role_(role) {}

  // The opening offer: binary both ways and the COM-PORT option (the client offers to use it,
  // the server asks for it).
  void Start(Bytes& out);
  // True once the far end has answered every offer still open.
  bool Settled() const;
  // The COM-PORT option is agreed both ways of asking.
  bool ComPortAgreed() const;
  // The far end has sent a telnet command (a negotiation, a subnegotiation, any IAC but a
  // doubled 0xFF): it speaks telnet at all.
  bool HeardNegotiation() const { return heard_negotiation_; }
  bool BinaryOut() const { return local_[telnet::kBinary] == kYes; }
  bool BinaryIn() const { return remote_[telnet::kBinary] == kYes; }

  // Data for the far end: 0xFF doubled; outside binary mode a CR goes as CR NUL.
  void EncodeData(const uint8_t* data, size_t count, Bytes& out) const;
  // A COM-PORT command with its value, 0xFF bytes of the value doubled.
  static void EncodeCommand(uint8_t code, const uint8_t* value, size_t count, Bytes& out);
  // The commands that take the far end from `from` to `to` (fields unsaid in `to` are left).
  static void EncodeChanges(const ComPortSettings& from, const ComPortSettings& to, Bytes& out);

  // Bytes from the far end: data goes to `data`, answers to its negotiation to `reply`, COM-PORT
  // subnegotiations to `messages`. Other commands and subnegotiations are passed over.
  void Decode(const uint8_t* in, size_t count, Bytes& data, Bytes& reply,
              std::vector<ComPortMessage>& messages);

 private:
  // Each side of each option, negotiated as RFC 1143 describes.
  enum OptionState : uint8_t { kNo, kYes, kWantYes, kWantNo };
  enum class Decoding : uint8_t { kData, kIac, kVerb, kSub, kSubIac };

  bool AcceptsLocal(uint8_t option) const;
  bool AcceptsRemote(uint8_t option) const;
  void Ask(OptionState* side, uint8_t verb, uint8_t option, Bytes& out);
  void Negotiate(uint8_t verb, uint8_t option, Bytes& reply);
  void EndSubnegotiation(std::vector<ComPortMessage>& messages);

  static constexpr size_t kMaxSubnegotiation = 64;

  Role role_;
  OptionState local_[256] = {};   // what we do (WILL / WONT; asked by DO / DONT)
  OptionState remote_[256] = {};  // what the far end does (DO / DONT; told by WILL / WONT)
  Decoding decoding_ = Decoding::kData;
  uint8_t verb_ = 0;
  bool after_cr_ = false;
  Bytes sub_;
  bool sub_overlong_ = false;
  bool heard_negotiation_ = false;
};

}  // namespace pc
