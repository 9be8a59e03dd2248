// Where the recording DebugLib and SerialPortLib instances hand their output to the machine.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "SimRecording.h"

#include "Simulator/Core/Machine.h"

using sim::Machine;

// The library classes' calls carry no This and no services pointer, so the machine of this thread is the
// only way to the run they belong to (as the seam's primitives reach their CPU).
extern "C" {

UINT32 EFIAPI SimRecordingPrintMask(VOID) {
  return Machine::Current() != nullptr ? Machine::Current()->Config().debug_print_mask : 0xFFFFFFFFu;
}

UINT32 EFIAPI SimRecordingAssertAction(VOID) {
  return Machine::Current() != nullptr ? Machine::Current()->Config().assert_action : 0;
}

VOID EFIAPI SimRecordDebugMessage(UINT32 Level, CONST CHAR8 *Text) {
  if (Machine::Current() != nullptr)
    Machine::Current()->Recorder().RecordDebugMessage(Level, Text != nullptr ? Text : "");
}

VOID EFIAPI SimRecordAssertion(CONST CHAR8 *File, UINT32 Line, CONST CHAR8 *Expression) {
  if (Machine::Current() != nullptr)
    Machine::Current()->Recorder().RecordAssertion(File != nullptr ? File : "", Line,
                                                   Expression != nullptr ? Expression : "");
}

VOID EFIAPI SimRecordSerial(CONST UINT8 *Bytes, UINTN Count) {
  if (Machine::Current() != nullptr && Bytes != nullptr) Machine::Current()->Recorder().AppendSerial(Bytes, Count);
}

}  // extern "C"
