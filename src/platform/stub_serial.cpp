// STUB until the serial machine lands: replaced by the real files.
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/serial_machine.h"

// Stands in for the ports and interrupts with nothing behind them: port reads give 0xFF, writes
// vanish and vectors are not kept.
uint8_t inportb(uint16_t) { return 0xFF; }
void outportb(uint16_t, uint8_t) {}
PortBus* SetPortBus(PortBus*) { return nullptr; }
InterruptHandler GetIntVec(uint8_t) { return nullptr; }
void SetIntVec(uint8_t, InterruptHandler) {}
// The null test matters because GetIntVec here always gives null.
void ChainInterrupt(InterruptHandler h, Registers& r) { if (h) h(r); }
void Intr(uint8_t, Registers&) {}
void Disable() {}
void Enable() {}
void Halt() {}
bool AttachComPort(int, const std::string&, std::string&) { return true; }
std::string ComPortDescription(int) { return "sim"; }
void StartInterruptMachine() {}
