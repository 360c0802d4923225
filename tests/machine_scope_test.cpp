// SPDX-License-Identifier: GPL-2.0-or-later
// A test's fresh machine: each part starts at power-on, whatever the machine before it holds,
// and the machine before is current again, as it was left, once the fresh one is gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/machine_control.h"
#include "platform/machine_state.h"
#include "platform/serial_machine.h"
#include "support/port_recorder.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

TEST(MachineScope, EachPartIsTheCurrentMachinesOwn) {
  PortRecorder recorder;
  const struct {
    const char* part;
    std::function<void()> mark;  // leaves something in the current machine
    std::function<bool()> marked;
    std::function<void()> clear;  // what must stop before the machine goes
  } parts[] = {
      {"keyboard buffer", [] { PushKey('x'); }, [] { return KeyPressed(); }, [] {}},
      {"framebuffer",
       [] {
         int driver = kVga, mode = kVgaHi;
         InitGraph(driver, mode, "");
         PutPixel(3, 4, 12);
       },
       [] { return GetPixel(3, 4) == 12; }, [] {}},
      {"drawing state", [] { SetColor(3); }, [] { return GetColor() == 3; }, [] {}},
      {"COM wiring", [] { AttachResponder(2, nullptr, "the test's device"); },
       [] { return ComPortDescription(2) == "the test's device"; }, [] { ResetSerialMachine(); }},
      {"port bus", [&] { SetPortBus(&recorder); },
       [&] { return CurrentMachine().port_bus.load() == &recorder; }, [] {}},
  };
  for (const auto& p : parts) {
    SCOPED_TRACE(p.part);
    ScopedMachine outer;
    ASSERT_FALSE(p.marked()) << "at power-on";
    p.mark();
    ASSERT_TRUE(p.marked());
    {
      ScopedMachine inner;
      EXPECT_FALSE(p.marked()) << "a fresh machine has the one before's";
      p.mark();
      p.clear();
    }
    EXPECT_TRUE(p.marked()) << "the machine before is not current again as it was";
    p.clear();
  }
}

}  // namespace
