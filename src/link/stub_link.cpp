// STUB until the device link lands: replaced by the real files.
#include "link/measure_exchange.h"
#include "link/serial_driver.h"

// Can stay null because ReceiveHandler below stores nothing; equal head and tail indices mean an
// empty ring.
uint8_t* ReceiveBuffer = nullptr;
std::atomic<uint16_t> ReceiveHead{0};
std::atomic<uint16_t> ReceiveTail{0};
std::atomic<uint16_t> TickCount{0};
PortDescriptor CurrentPort{};
const uint16_t ReplyTimeoutTicks = 5;
void InstallSerialDriver() {}
void OpenPort(uint8_t, int32_t, uint8_t, uint8_t, uint8_t) {}
void SendByte(uint8_t) {}
void ResetReceiveBuffer() {}
void ClosePort() {}
void ReceiveHandler(Registers&) {}
void TickHandler(Registers&) {}
void SerialServiceHandler(Registers&) {}
uint32_t TuningWord(int32_t, int32_t) { return 0; }
// Reports success but leaves the level unchanged, so a sweep never aborts and each point repeats
// the level already held.
void MeasureLevel(int32_t, uint8_t&, uint8_t& abort_flag) { abort_flag = 0; }
