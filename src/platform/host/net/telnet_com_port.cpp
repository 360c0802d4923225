// SPDX-License-Identifier: GPL-2.0-or-later
// Telnet negotiation, data escaping and COM-PORT commands.
#include "platform/host/net/telnet_com_port.h"

namespace pc {

using namespace telnet;

// Turns UART settings and data into a telnet byte stream and back again. Start sends the opening
// offers; from then on Decode runs the far end's bytes through a state machine and hands each
// finished piece to Negotiate or EndSubnegotiation, with results appended to the caller's vectors.
// The option tables those negotiations fill decide how data is escaped in each direction.
// EncodeChanges produces setting commands on one side, and AnswerComPortCommand applies and
// answers them on the other.
ComPortSettings SettingsFromFrame(const LineFrame& frame, uint8_t modem_lines) {
  static const uint8_t kParities[] = {kParityNone, kParityOdd, kParityEven, kParityMark,
                                      kParitySpace};
  // Indexed by the frame's enum value, so the order must follow that enum and not the codes: one
  // and a half stop bits comes second here but has code 3.
  static const uint8_t kStopSizes[] = {kStopOne, kStopOneAndHalf, kStopTwo};
  ComPortSettings settings;
  settings.baud = frame.baud;
  settings.data_size = frame.data_bits;
  settings.parity = kParities[static_cast<int>(frame.parity)];
  settings.stop_size = kStopSizes[static_cast<int>(frame.stop_bits)];
  // A line that is off gets a code of its own, never 0, which would mean unsaid. With modem_lines
  // 0x01 this gives DTR 8 and RTS 12.
  settings.dtr = (modem_lines & 0x01) != 0 ? kDtrOn : kDtrOff;
  settings.rts = (modem_lines & 0x02) != 0 ? kRtsOn : kRtsOff;
  return settings;
}

bool TelnetCodec::AcceptsLocal(uint8_t option) const {
  // COM-PORT runs one way: the client performs it and the server permits it, so each role refuses
  // it on the opposite side.
  return option == kBinary || option == kSuppressGoAhead ||
         (option == kComPort && role_ == Role::kClient);
}

bool TelnetCodec::AcceptsRemote(uint8_t option) const {
  return option == kBinary || option == kSuppressGoAhead ||
         (option == kComPort && role_ == Role::kServer);
}

void TelnetCodec::Ask(OptionState* side, uint8_t verb, uint8_t option, Bytes& out) {
  // An option already agreed or still being asked for is not offered again, so calling Start twice
  // sends nothing new for it.
  if (side[option] != kNo) return;
  // Marks the offer as open, so that Negotiate takes the reply as an answer and not as a fresh
  // request.
  side[option] = kWantYes;
  out.insert(out.end(), {kIac, verb, option});
}

void TelnetCodec::Start(Bytes& out) {
  Ask(local_, kWill, kBinary, out);
  Ask(remote_, kDo, kBinary, out);
  if (role_ == Role::kClient) {
    Ask(local_, kWill, kComPort, out);
  } else {
    Ask(remote_, kDo, kComPort, out);
  }
}

bool TelnetCodec::Settled() const {
  // A refusal settles an offer as well as an acceptance does. Before Start nothing is open, so the
  // result is true then too.
  for (int option = 0; option < 256; ++option) {
    if (local_[option] == kWantYes || local_[option] == kWantNo) return false;
    if (remote_[option] == kWantYes || remote_[option] == kWantNo) return false;
  }
  return true;
}

bool TelnetCodec::ComPortAgreed() const {
  return (role_ == Role::kClient ? local_ : remote_)[kComPort] == kYes;
}

void TelnetCodec::EncodeData(const uint8_t* data, size_t count, Bytes& out) const {
  for (size_t i = 0; i < count; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIac) out.push_back(kIac);
    // An offer not yet answered still counts as non-binary. In that state FF 0D goes out as FF FF
    // 0D 00.
    if (data[i] == '\r' && !BinaryOut()) out.push_back(0);
  }
}

void TelnetCodec::EncodeCommand(uint8_t code, const uint8_t* value, size_t count, Bytes& out) {
  out.insert(out.end(), {kIac, kSb, kComPort, code});
  for (size_t i = 0; i < count; ++i) {
    out.push_back(value[i]);
    // Without the doubling, a 0xFF in the value followed by 240 would read as the end of the
    // subnegotiation.
    if (value[i] == kIac) out.push_back(kIac);
  }
  out.insert(out.end(), {kIac, kSe});
}

void TelnetCodec::EncodeChanges(const ComPortSettings& from, const ComPortSettings& to,
                                Bytes& out) {
  auto one = [&out](uint8_t code, uint8_t was, uint8_t is) {
    if (is != 0 && is != was) EncodeCommand(code, &is, 1, out);
  };
  if (to.baud != 0 && to.baud != from.baud) {
    // Most significant byte first: 115200 is 0x0001C200 and goes out as 00 01 C2 00.
    const uint8_t baud[4] = {static_cast<uint8_t>(to.baud >> 24),
                             static_cast<uint8_t>(to.baud >> 16),
                             static_cast<uint8_t>(to.baud >> 8), static_cast<uint8_t>(to.baud)};
    EncodeCommand(kSetBaudRate, baud, 4, out);
  }
  one(kSetDataSize, from.data_size, to.data_size);
  one(kSetParity, from.parity, to.parity);
  one(kSetStopSize, from.stop_size, to.stop_size);
  // One control command carries a single value, so DTR and RTS each need their own.
  one(kSetControl, from.dtr, to.dtr);
  one(kSetControl, from.rts, to.rts);
}

// Answers only when a request changes a settled state; repeats and replies to our own offers stay
// silent, which keeps two ends from answering each other forever.
void TelnetCodec::Negotiate(uint8_t verb, uint8_t option, Bytes& reply) {
  // WILL / WONT speak of the far end's side of the option, DO / DONT of ours.
  const bool theirs = verb == kWill || verb == kWont;
  const bool on = verb == kWill || verb == kDo;
  OptionState& state = theirs ? remote_[option] : local_[option];
  const bool accept = theirs ? AcceptsRemote(option) : AcceptsLocal(option);
  const uint8_t yes = theirs ? kDo : kWill;
  const uint8_t no = theirs ? kDont : kWont;
  auto answer = [&reply, option](uint8_t what) { reply.insert(reply.end(), {kIac, what, option}); };
  if (on) {
    switch (state) {
      case kNo:
        if (accept) {
          state = kYes;
          answer(yes);
        } else {
          answer(no);
        }
        break;
      case kYes:
        break;
      case kWantYes:
        state = kYes;
        break;
      case kWantNo:
        state = kNo;  // the far end insisted against our refusal; it stays off
        break;
    }
  } else {
    // A refusal of our open offer, or a repeated "off", needs no reply; only giving up an agreed
    // option is confirmed.
    if (state == kYes) answer(no);
    state = kNo;
  }
}

void TelnetCodec::EndSubnegotiation(std::vector<ComPortMessage>& messages) {
  // The first two bytes are the option and the command code; the value after them may be empty. An
  // overlong message is dropped whole, not passed on cut short.
  if (!sub_overlong_ && sub_.size() >= 2 && sub_[0] == kComPort) {
    messages.push_back(ComPortMessage{sub_[1], Bytes(sub_.begin() + 2, sub_.end())});
  }
  sub_.clear();
  sub_overlong_ = false;
}

// The decoding state lives in the object, so a command may be split anywhere between calls. An
// option agreed in the middle of a buffer already applies to the bytes after it.
void TelnetCodec::Decode(const uint8_t* in, size_t count, Bytes& data, Bytes& reply,
                         std::vector<ComPortMessage>& messages) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = in[i];
    switch (decoding_) {
      case Decoding::kData:
        if (byte == kIac) {
          decoding_ = Decoding::kIac;
          break;
        }
        // Outside binary mode the far end sends a CR as CR NUL.
        if (!(after_cr_ && byte == 0)) data.push_back(byte);
        // Set after the test above, so only a NUL directly following the CR is dropped; the CR
        // itself is delivered.
        after_cr_ = byte == '\r' && !BinaryIn();
        break;
      case Decoding::kIac:
        after_cr_ = false;
        heard_negotiation_ = heard_negotiation_ || byte != kIac;
        if (byte == kIac) {
          data.push_back(kIac);
          decoding_ = Decoding::kData;
        } else if (byte >= kWill) {
          // 255 was taken above, so this is one of 251 to 254; it waits here for the option byte.
          verb_ = byte;
          decoding_ = Decoding::kVerb;
        } else if (byte == kSb) {
          sub_.clear();
          sub_overlong_ = false;
          decoding_ = Decoding::kSub;
        } else {
          decoding_ = Decoding::kData;  // NOP, GA, break and the like: nothing for this line
        }
        break;
      case Decoding::kVerb:
        Negotiate(verb_, byte, reply);
        decoding_ = Decoding::kData;
        break;
      case Decoding::kSub:
        if (byte == kIac) {
          decoding_ = Decoding::kSubIac;
        } else if (sub_.size() < kMaxSubnegotiation) {
          sub_.push_back(byte);
        } else {
          // The excess is discarded but reading goes on to IAC SE, so the stream stays in step.
          // The limit of 64 includes option and code, leaving 62 value bytes.
          sub_overlong_ = true;
        }
        break;
      case Decoding::kSubIac:
        if (byte == kSe) {
          EndSubnegotiation(messages);
          decoding_ = Decoding::kData;
        } else {
          // IAC IAC is a 0xFF of the value; any other command inside is passed over.
          if (byte == kIac) {
            if (sub_.size() < kMaxSubnegotiation) {
              sub_.push_back(kIac);
            } else {
              sub_overlong_ = true;
            }
          }
          decoding_ = Decoding::kSub;
        }
        break;
    }
  }
}

void AnswerComPortCommand(const ComPortMessage& message, ComPortSettings& settings, Bytes& out) {
  const Bytes& value = message.value;
  const uint8_t first = value.empty() ? 0 : value[0];
  // Commands without a case of their own are answered with the value they brought.
  Bytes answer = value;
  switch (message.code) {
    case kSetBaudRate:
      if (value.size() == 4) {
        const uint32_t baud = uint32_t{value[0]} << 24 | uint32_t{value[1]} << 16 |
                              uint32_t{value[2]} << 8 | value[3];
        // A rate of 0, or a value not four bytes long, changes nothing and so just asks for the
        // current rate.
        if (baud != 0) settings.baud = baud;
      }
      answer = {static_cast<uint8_t>(settings.baud >> 24),
                static_cast<uint8_t>(settings.baud >> 16), static_cast<uint8_t>(settings.baud >> 8),
                static_cast<uint8_t>(settings.baud)};
      break;
    case kSetDataSize:
    case kSetParity:
    case kSetStopSize: {
      uint8_t& field = message.code == kSetDataSize ? settings.data_size
                       : message.code == kSetParity ? settings.parity
                                                    : settings.stop_size;
      // Zero or an empty value is a query: the field stays and is reported back.
      if (first != 0) field = first;
      answer = {field};
      break;
    }
    case kSetControl:
      if (first == kDtrOn || first == kDtrOff) settings.dtr = first;
      if (first == kRtsOn || first == kRtsOff) settings.rts = first;
      // With DTR off, a 7 is answered by code 105 with value 9.
      if (first == 7) answer = {settings.dtr};   // DTR state asked
      if (first == 10) answer = {settings.rts};  // RTS state asked
      break;
    default:
      break;
  }
  // Codes from 100 up matched no case above, so the settings are untouched. Stopping here also
  // keeps the sum below within a byte, at most 199.
  if (message.code >= kServerOffset) return;  // an answer itself: nothing to answer
  TelnetCodec::EncodeCommand(static_cast<uint8_t>(message.code + kServerOffset), answer.data(),
                             answer.size(), out);
}

}  // namespace pc
