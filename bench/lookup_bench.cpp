// SPDX-License-Identifier: GPL-2.0-or-later
// What finding the machine costs the program's calls: one port access (a read of COM1's line
// status and a write of its scratch register) through inportb/outportb beside the same access
// made straight on the board, and one pixel through PutPixel beside the same pixel stored
// straight in the framebuffer. The difference is the call's lookup of the current machine
// (and, for the ports, its look at a test's port bus; for the pixel, the viewport's clipping).
// Beside them a line of text, one drawing call.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/graph.h"
#include "platform/machine_state.h"
#include "platform/ports.h"
#include "platform/video/framebuffer.h"

namespace {

// The stand-in's own parts, which this reaches inside.
using namespace pc;

constexpr uint16_t kLineStatus = 0x3FD;  // COM1: the holding register is empty at power-on
constexpr uint16_t kScratch = 0x3FF;

void BM_PortAccessThroughCalls(benchmark::State& state) {
  ScopedMachine machine;
  uint8_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(inportb(kLineStatus));
    outportb(kScratch, value++);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortAccessThroughCalls);

void BM_PortAccessOnBoard(benchmark::State& state) {
  ScopedMachine machine;
  Board& board = machine.machine().board;
  uint8_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(board.In(kLineStatus));
    board.Out(kScratch, value++);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortAccessOnBoard);

void BM_PixelThroughPutPixel(benchmark::State& state) {
  ScopedMachine machine;
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  int i = 0;
  for (auto _ : state) {
    PutPixel(i & 511, (i >> 9) & 255, i & 15);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PixelThroughPutPixel);

void BM_PixelInFrame(benchmark::State& state) {
  ScopedMachine machine;
  FrameStore& frame = machine.machine().frame;
  int i = 0;
  for (auto _ : state) {
    StorePixel(frame, ((i >> 9) & 255) * kFrameWidth + (i & 511), static_cast<uint8_t>(i & 15));
    FrameChanged(frame);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PixelInFrame);

// A drawing call of a few lookups' worth of work: ten characters of the small font, placed by
// OutText at the current position.
void BM_TextThroughOutText(benchmark::State& state) {
  ScopedMachine machine;
  int driver = kVga, mode = kVgaHi;
  InitGraph(driver, mode, "");
  SetTextStyle(kSmallFont, kHorizDir, 0);
  for (auto _ : state) {
    MoveTo(10, 10);
    OutText("10.000 MHz");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextThroughOutText);

}  // namespace

BENCHMARK_MAIN();
