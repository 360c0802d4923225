// SPDX-License-Identifier: GPL-2.0-or-later
// The telnet codec of the network lines: negotiation both ways, data escaping across any
// split of the stream, COM-PORT commands from the UART's settings and their answers.
#include "platform/host/net/telnet_com_port.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hardware/uart.h"
#include "platform/host/net/net_socket.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

using namespace telnet;

struct Decoded {
  Bytes data, reply;
  std::vector<ComPortMessage> messages;
};

// The codec is taken by reference because it carries its state from one call to the next, while
// the result starts empty, so a test sees only what this one input brought forth.
Decoded Decode(TelnetCodec& codec, const Bytes& in) {
  Decoded out;
  codec.Decode(in.data(), in.size(), out.data, out.reply, out.messages);
  return out;
}

// A client past its opening, as against a serial server that agrees to everything.
TelnetCodec SettledClient() {
  TelnetCodec client(TelnetCodec::Role::kClient);
  Bytes offer;
  client.Start(offer);
  // Each of the three offers made by Start gets its answer here: DO BINARY for our WILL, WILL
  // BINARY for our DO, and DO for the COM-PORT option. Without them the codec stays unsettled and
  // outside binary mode, and the tests built on it would see carriage returns treated differently.
  Decode(client, {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kDo, kComPort});
  return client;
}

TEST(TelnetCodec, ClientOffersBinaryAndTheComPortAndTakesTheServersOpening) {
  TelnetCodec client(TelnetCodec::Role::kClient);
  Bytes offer;
  client.Start(offer);
  EXPECT_EQ(offer, (Bytes{kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kComPort}));
  EXPECT_FALSE(client.Settled());

  // A serial server's own opening: suppress go-ahead both ways, echo, no line mode, then the
  // answers to our offers.
  const Decoded got =
      Decode(client, {kIac, kWill, 3,   kIac,    kDo,  3,     kIac,    kWill, kEcho, kIac,    kDont,
                      34,   kIac,  kDo, kBinary, kIac, kWill, kBinary, kIac,  kDo,   kComPort});
  // Only the server's own requests are answered. DONT 34 concerns an option that is off already,
  // and the last three commands answer our offers; a reply to those could start an endless
  // exchange.
  EXPECT_EQ(got.reply, (Bytes{kIac, kDo, 3, kIac, kWill, 3, kIac, kDont, kEcho}));
  EXPECT_TRUE(got.data.empty());
  EXPECT_TRUE(client.Settled());
  EXPECT_TRUE(client.ComPortAgreed());
  EXPECT_TRUE(client.BinaryIn());
  EXPECT_TRUE(client.BinaryOut());
}

TEST(TelnetCodec, OptionsAreRefusedOrAcceptedOnceWithoutLoops) {
  const struct {
    Bytes in;
    Bytes reply;
  } cases[] = {
      {{kIac, kWill, 24}, {kIac, kDont, 24}},              // terminal type: not ours
      {{kIac, kDo, 31}, {kIac, kWont, 31}},                // window size
      {{kIac, kDo, kEcho}, {kIac, kWont, kEcho}},          // we echo nothing
      {{kIac, kWill, kComPort}, {kIac, kDont, kComPort}},  // the client is not the server
      {{kIac, kWill, kBinary}, {}},                        // already on: no answer
      {{kIac, kDo, kComPort}, {}},
      {{kIac, kWont, 24}, {}},  // off already
      {{kIac, kDont, 99}, {}},
  };
  for (const auto& c : cases) {
    // A fresh client for each case, since an option switched by one row would change the reply
    // expected in the next.
    TelnetCodec client = SettledClient();
    // The label reads the command and option bytes, so every row's input must be at least three
    // bytes long.
    EXPECT_EQ(Decode(client, c.in).reply, c.reply) << int{c.in[1]} << " " << int{c.in[2]};
    EXPECT_TRUE(client.Settled());
  }
  TelnetCodec client = SettledClient();
  // Withdrawing an option that is in force is confirmed once. The peer's WONT ends binary mode
  // inward, its DONT ends the COM-PORT option.
  EXPECT_EQ(Decode(client, {kIac, kWont, kBinary}).reply, (Bytes{kIac, kDont, kBinary}));
  EXPECT_FALSE(client.BinaryIn());
  EXPECT_EQ(Decode(client, {kIac, kDont, kComPort}).reply, (Bytes{kIac, kWont, kComPort}));
  EXPECT_FALSE(client.ComPortAgreed());
}

TEST(TelnetCodec, RefusedOffersSettleWithoutTheOption) {
  TelnetCodec client(TelnetCodec::Role::kClient);
  Bytes offer;
  client.Start(offer);
  const Decoded got =
      Decode(client, {kIac, kDont, kBinary, kIac, kWont, kBinary, kIac, kDont, kComPort});
  // A refusal is itself the answer to an offer, so nothing goes back. Settled means that the
  // offers have been answered, not that they were granted.
  EXPECT_TRUE(got.reply.empty());
  EXPECT_TRUE(client.Settled());
  EXPECT_FALSE(client.ComPortAgreed());
  EXPECT_FALSE(client.BinaryOut());
}

TEST(TelnetCodec, EveryByteValueCrossesInAnySplit) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  // The tail adds a run of 0xFF, which must not be mistaken for commands, and CR NUL and CR LF,
  // which outside binary mode would not pass unchanged.
  all.insert(all.end(), {0xFF, 0xFF, 0xFF, 0x0D, 0x00, 0x0D, 0x0A});
  TelnetCodec client = SettledClient();
  Bytes wire;
  client.EncodeData(all.data(), all.size(), wire);
  // The 256 values hold one 0xFF and the tail three more, so 263 bytes become 267.
  EXPECT_EQ(wire.size(), all.size() + 4);  // each 0xFF doubled, nothing else added

  // A server's commands between the data bytes change nothing of them.
  Bytes with_commands(wire.begin(), wire.begin() + 100);
  const Bytes noise = {kIac, 241, kIac, 249, kIac, kSb, 24, 1, kIac, kSe, kIac, kWill, 3};
  with_commands.insert(with_commands.end(), noise.begin(), noise.end());
  with_commands.insert(with_commands.end(), wire.begin() + 100, wire.end());
  // Pieces of one byte break each escape and command at every possible point; the last size passes
  // the whole stream in one call.
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, with_commands.size()}) {
    TelnetCodec server(TelnetCodec::Role::kServer);
    Bytes opening;
    server.Start(opening);
    // Binary mode has to be agreed before the data comes, or the NUL after the carriage return in
    // the tail would be dropped.
    Decode(server, {kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kWill, kComPort});
    Bytes data;
    for (size_t at = 0; at < with_commands.size(); at += chunk) {
      // The end is clamped because the length need not be a multiple of the chunk: 280 bytes in
      // threes make 93 full pieces and one of a single byte.
      const Bytes part(with_commands.begin() + at,
                       with_commands.begin() + std::min(at + chunk, with_commands.size()));
      Decoded piece;
      server.Decode(part.data(), part.size(), piece.data, piece.reply, piece.messages);
      data.insert(data.end(), piece.data.begin(), piece.data.end());
    }
    EXPECT_EQ(data, all) << "chunk " << chunk;
  }
}

TEST(TelnetCodec, OutsideBinaryModeACarriageReturnTravelsWithANul) {
  // Neither Start nor any negotiation takes place, so binary mode is off both ways.
  TelnetCodec plain(TelnetCodec::Role::kClient);
  const Bytes text = {'A', '\r', 'B', '\r', '\n'};
  Bytes wire;
  plain.EncodeData(text.data(), text.size(), wire);
  // The encoder puts a NUL after each carriage return, even one before a line feed, so five bytes
  // become seven.
  EXPECT_EQ(wire, (Bytes{'A', '\r', 0, 'B', '\r', 0, '\n'}));
  // The decoder drops a NUL only directly after a carriage return. A bare CR LF passes as it is,
  // and so does the NUL behind the line feed.
  EXPECT_EQ(Decode(plain, {'A', '\r', 0, 'B', '\r', '\n', 0}).data,
            (Bytes{'A', '\r', 'B', '\r', '\n', 0}));
  // In binary mode both pass as they stand.
  TelnetCodec binary = SettledClient();
  EXPECT_EQ(Decode(binary, {'\r', 0}).data, (Bytes{'\r', 0}));
}

TEST(TelnetCodec, ComPortMessagesAreTakenWithTheirValues) {
  TelnetCodec client = SettledClient();
  // Three subnegotiations lie between the data bytes 1, 2 and 3. The byte after the option is the
  // code, the rest its value. In the first, IAC IAC stands for one 0xFF of the value, and only the
  // IAC SE after it ends the message.
  const Decoded got = Decode(client, {1,    kIac, kSb, kComPort, 101, 0,        0,    kIac, kIac,
                                      kIac, kSe,  2,   kIac,     kSb, kComPort, 107,  0x30, kIac,
                                      kSe,  kIac, kSb, kComPort, 112, 1,        kIac, kSe,  3});
  EXPECT_EQ(got.data, (Bytes{1, 2, 3}));
  ASSERT_EQ(got.messages.size(), 3u);
  EXPECT_EQ(got.messages[0].code, 101);
  EXPECT_EQ(got.messages[0].value, (Bytes{0, 0, 0xFF}));
  EXPECT_EQ(got.messages[1].code, 107);
  EXPECT_EQ(got.messages[2].code, 112);
  EXPECT_EQ(got.messages[2].value, Bytes{1});
  // An overlong subnegotiation is passed over whole, and the stream goes on after it.
  Bytes overlong = {kIac, kSb, kComPort, 107};
  // The length must exceed what the codec will hold for one subnegotiation, or a message would be
  // reported. The 9 behind it shows that the end was still found.
  overlong.insert(overlong.end(), 500, 7);
  overlong.insert(overlong.end(), {kIac, kSe, 9});
  const Decoded after = Decode(client, overlong);
  EXPECT_TRUE(after.messages.empty());
  EXPECT_EQ(after.data, Bytes{9});
}

TEST(ComPortSettings, FromTheUartsDivisorLineControlAndModemLines) {
  const struct {
    // The rate is 115200 divided by this: 96 gives 1200 and 0x0417, or 1047, gives 110. Zero
    // counts as 65536, and 13 gives 8861, which goes to 9600.
    uint16_t divisor;
    // In 0x1E the low two bits (2) mean 7 data bits, bit 2 a longer stop, bit 3 parity and bit 4
    // even. With 5 data bits the longer stop is one and a half. In `lines`, bit 0 is DTR and bit 1
    // RTS.
    uint8_t frame, lines;
    ComPortSettings want;
  } cases[] = {
      {12, 0x03, 0x01, {9600, 8, kParityNone, kStopOne, kDtrOn, kRtsOff}},
      {96, 0x1E, 0x02, {1200, 7, kParityEven, kStopTwo, kDtrOff, kRtsOn}},
      {1, 0x0B, 0x03, {115200, 8, kParityOdd, kStopOne, kDtrOn, kRtsOn}},
      {12, 0x2B, 0x00, {9600, 8, kParityMark, kStopOne, kDtrOff, kRtsOff}},
      {12, 0x3B, 0x00, {9600, 8, kParitySpace, kStopOne, kDtrOff, kRtsOff}},
      {0x0417, 0x04, 0x00, {110, 5, kParityNone, kStopOneAndHalf, kDtrOff, kRtsOff}},
      {0, 0x03, 0x00, {50, 8, kParityNone, kStopOne, kDtrOff, kRtsOff}},     // the slowest
      {13, 0x03, 0x00, {9600, 8, kParityNone, kStopOne, kDtrOff, kRtsOff}},  // the nearest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsFromFrame(DecodeLineFrame(c.divisor, c.frame), c.lines), c.want)
        << c.divisor << " " << int{c.frame};
  }
}

TEST(ComPortSettings, CommandsSayOnlyWhatChanged) {
  const ComPortSettings line = SettingsFromFrame(DecodeLineFrame(12, 0x03), 0x01);
  Bytes all;
  // Default settings differ from this line in every field, so all six commands go out, even RTS
  // off. The rate travels as four bytes, high byte first: 9600 is 0x2580.
  TelnetCodec::EncodeChanges(ComPortSettings{}, line, all);
  EXPECT_EQ(all, (Bytes{kIac, kSb, kComPort, 1, 0,  0,    0x25, 0x80, kIac, kSe,  // 9600 baud
                        kIac, kSb, kComPort, 2, 8,  kIac, kSe,                    // 8 data bits
                        kIac, kSb, kComPort, 3, 1,  kIac, kSe,                    // no parity
                        kIac, kSb, kComPort, 4, 1,  kIac, kSe,                    // 1 stop bit
                        kIac, kSb, kComPort, 5, 8,  kIac, kSe,                    // DTR on
                        kIac, kSb, kComPort, 5, 12, kIac, kSe}));                 // RTS off
  Bytes rts;
  TelnetCodec::EncodeChanges(line, SettingsFromFrame(DecodeLineFrame(12, 0x03), 0x03), rts);
  // DTR and RTS share command 5 and differ in its value, so a change of RTS alone must not repeat
  // DTR's.
  EXPECT_EQ(rts, (Bytes{kIac, kSb, kComPort, 5, 11, kIac, kSe}));
  Bytes none;
  TelnetCodec::EncodeChanges(line, line, none);
  EXPECT_TRUE(none.empty());
  // A rate whose value holds 0xFF bytes has them doubled.
  ComPortSettings odd = line;
  // The rate is set directly, since decoding a divisor yields only standard rates.
  odd.baud = 0x0001FFFF;
  Bytes baud;
  TelnetCodec::EncodeChanges(line, odd, baud);
  EXPECT_EQ(baud, (Bytes{kIac, kSb, kComPort, 1, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, kIac, kSe}));
}

TEST(ComPortSettings, ServerAnswersWithTheValuesInForce) {
  // One state serves all rows, so their order matters: the zero rate and zero data bits ask for
  // the current value and are answered with what the row before them set.
  ComPortSettings server;
  const struct {
    ComPortMessage message;
    Bytes answer;
  } cases[] = {
      {{1, {0, 0, 0x25, 0x80}}, {kIac, kSb, kComPort, 101, 0, 0, 0x25, 0x80, kIac, kSe}},
      {{1, {0, 0, 0, 0}}, {kIac, kSb, kComPort, 101, 0, 0, 0x25, 0x80, kIac, kSe}},  // asked
      {{2, {8}}, {kIac, kSb, kComPort, 102, 8, kIac, kSe}},
      {{2, {0}}, {kIac, kSb, kComPort, 102, 8, kIac, kSe}},
      {{5, {8}}, {kIac, kSb, kComPort, 105, 8, kIac, kSe}},
      {{12, {1}}, {kIac, kSb, kComPort, 112, 1, kIac, kSe}},
      {{107, {0x30}}, {}},  // a notification needs no answer
  };
  for (const auto& c : cases) {
    Bytes out;
    // The call both applies the command to `server` and writes the answer, whose code is the
    // command's plus 100. A message that is itself an answer code, such as 107, writes nothing.
    AnswerComPortCommand(c.message, server, out);
    EXPECT_EQ(out, c.answer) << int{c.message.code};
  }
  EXPECT_EQ(server.baud, 9600u);
  EXPECT_EQ(server.dtr, kDtrOn);
}

TEST(NetEndpoint, HostAndPortTexts) {
  const struct {
    const char* text;
    // Null means that the text must name a host itself, so "7000" is refused with it and accepted
    // with a default. A host in the text wins over the default.
    const char* default_host;
    bool ok;
    const char* host;
    const char* port;
  } cases[] = {
      {"bench-pi:2000", nullptr, true, "bench-pi", "2000"},
      {"192.168.1.20:4001", nullptr, true, "192.168.1.20", "4001"},
      {"[::1]:5000", nullptr, true, "::1", "5000"},
      {"[fe80::2%eth0]:23", nullptr, true, "fe80::2%eth0", "23"},
      {"7000", "127.0.0.1", true, "127.0.0.1", "7000"},
      {"0.0.0.0:7000", "127.0.0.1", true, "0.0.0.0", "7000"},
      {"7000", nullptr, false, "", ""},
      {"::1:5000", nullptr, false, "", ""},
      {":5000", nullptr, false, "", ""},
      {"host:", nullptr, false, "", ""},
      {"[::1]5000", nullptr, false, "", ""},
      {"[::1", nullptr, false, "", ""},
      {"host:65535", nullptr, true, "host", "65535"},
      {"host:65536", nullptr, false, "", ""},
      {"host:70000", nullptr, false, "", ""},
      {"[::1]:0123456", nullptr, false, "", ""},
      {"host:telnet", nullptr, false, "", ""},
      {"host:+80", nullptr, false, "", ""},
      {"0", "127.0.0.1", true, "127.0.0.1", "0"},
  };
  for (const auto& c : cases) {
    NetEndpoint endpoint;
    std::string error;
    ASSERT_EQ(ParseEndpoint(c.text, endpoint, error, c.default_host), c.ok) << c.text;
    if (!c.ok) {
      // The refused text must appear in the message; the empty host and port of such a row are not
      // compared.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(endpoint.host, c.host);
    EXPECT_EQ(endpoint.port, c.port);
    NetEndpoint again;
    // The text must parse back to the same host, so an IPv6 address needs its brackets again:
    // "::1:5000" would be refused.
    ASSERT_TRUE(ParseEndpoint(EndpointText(endpoint), again, error)) << EndpointText(endpoint);
    EXPECT_EQ(again.host, endpoint.host);
  }
}

}  // namespace
