// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "PlatformWaveforms.h"

#include <algorithm>

#include "Platform/Kit/CricMap.h"

namespace sim {

// Records line changes in a VCD writer while passing machine trace calls on to an optional next
// sink. The signals are declared here, before any change is recorded; Attach then registers the
// object with the processor and both UARTs, whose callbacks add timed edges. Those callbacks and
// the scan chain calls end in Settle, which flushes as far as time is final, and Finish writes the
// rest.
PlatformWaveforms::PlatformWaveforms(std::ostream &out, TraceSink *next)
    : vcd_(out, "platform", "logkel-sim"), next_(next) {
  gpo_ = vcd_.Wire("cric_gpo", false);
  poll_ = vcd_.Event("gpo_poll");
  com1_tx_ = vcd_.Wire("com1_tx", true);  // an idle line is high
  com2_tx_ = vcd_.Wire("com2_tx", true);
}

void PlatformWaveforms::Attach(Machine &machine) {
  PlatformBoard &board = BoardOf(machine);
  machine_ = &machine;
  mp_ = &board.Processor();
  mp_->Watch(this);
  com1_ = board.Diagnostics().com1;
  board.Diagnostics().com1->Watch(this);
  board.Diagnostics().com2->Watch(this);
  // Needs machine_ and mp_, both set above.
  Settle();
}

void PlatformWaveforms::Finish(const Machine &machine) {
  // Time brought the clear, but nothing asked the processor since.
  if (mp_ != nullptr && mp_->PendingClearNs() <= machine.NowNs()) vcd_.Change(gpo_, mp_->PendingClearNs(), false);
  vcd_.Finish(machine.NowNs());
}

// A timed clear is reported with its due time, possibly after that time has passed. With now at
// 500 and a clear due at 300, flushing stops at 300, so the edge can still be entered in order.
void PlatformWaveforms::Settle() { vcd_.Flush(std::min(machine_->NowNs(), mp_->PendingClearNs())); }

void PlatformWaveforms::Transmit(const Uart16550 &uart, uint8_t byte, uint64_t start_ns) {
  const VcdWriter::Signal tx = &uart == com1_ ? com1_tx_ : com2_tx_;
  const UartFrame frame = uart.Frame();
  // Bit 0 is the start bit, so this is the index of the stop bit: 8 data bits give 9 without
  // parity and 10 with it. The loop includes it, which returns the line to its idle level.
  const unsigned stop = 1u + frame.data_bits + (frame.parity ? 1u : 0u);
  for (unsigned bit = 0; bit <= stop; ++bit)
    vcd_.Change(tx, start_ns + frame.HalfBitNs(2 * bit), frame.Level(byte, bit));
  Settle();
}

void PlatformWaveforms::GpoRaised(uint64_t at_ns) {
  vcd_.Change(gpo_, at_ns, true);
  Settle();
}

void PlatformWaveforms::GpoCleared(uint64_t at_ns) {
  vcd_.Change(gpo_, at_ns, false);
  Settle();
}

void PlatformWaveforms::Port(const Machine &machine, const PortAccess &access) {
  if (next_ != nullptr) next_->Port(machine, access);
}

void PlatformWaveforms::Mmio(const Machine &machine, const MmioAccess &access) {
  if (next_ != nullptr) next_->Mmio(machine, access);
}

void PlatformWaveforms::Pei(const Machine &machine, const PeiCall &call) {
  if (next_ != nullptr) next_->Pei(machine, call);
}

void PlatformWaveforms::Nvram(const Machine &machine, const NvramPpiCall &call) {
  if (next_ != nullptr) next_->Nvram(machine, call);
}

// Every read of the CRIC GPO is a poll, answered or failed, as the send's count has it.
void PlatformWaveforms::ScanChain(const Machine &machine, const ScanChainCall &call) {
  if (next_ != nullptr) next_->ScanChain(machine, call);
  if (call.point == FaultPoint::kGpoRead && kit::IsCricGpo(call.first, call.second)) vcd_.Pulse(poll_, call.time_ns);
  // Calls can arrive before Attach, when Settle would dereference null pointers.
  if (machine_ != nullptr) Settle();
}

}  // namespace sim
