// PCI configuration access through the 0xCF8 address and 0xCFC data ports. Each access runs with
// interrupts off and puts back the previous address and interrupt state, so code interrupted in the
// middle of its own CF8/CFC pair never sees its address changed.
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PciLib.h>

namespace {

constexpr UINTN kConfigAddressPort = 0xCF8;
constexpr UINTN kConfigDataPort = 0xCFC;

// Library address (bus << 20 | dev << 15 | fn << 12 | reg) to the CF8 form (bus << 16 | dev << 11 | fn << 8).
constexpr UINT32 ConfigAddress(UINTN Address) {
  return 0x80000000u | (((UINT32)Address >> 4) & 0x00FFFF00u) | ((UINT32)Address & 0xFCu);
}
static_assert(ConfigAddress(PCI_LIB_ADDRESS(0, 31, 0, 0x44)) == 0x8000F844u, "LPC bridge register 0x44");
static_assert(ConfigAddress(PCI_LIB_ADDRESS(255, 31, 7, 0xFF)) == 0x80FFFFFCu, "every field at its maximum");

constexpr UINTN DataPort(UINTN Address) { return kConfigDataPort + (Address & 3u); }

// Runs Access(DataPort) with the CF8 address set and everything restored afterwards.
template <typename AccessFn>
auto WithConfigAddress(UINTN Address, AccessFn Access) {
  BOOLEAN InterruptState = SaveAndDisableInterrupts();
  UINT32 SavedAddress = IoRead32(kConfigAddressPort);
  IoWrite32(kConfigAddressPort, ConfigAddress(Address));
  auto Result = Access(DataPort(Address));
  IoWrite32(kConfigAddressPort, SavedAddress);
  SetInterruptState(InterruptState);
  return Result;
}

}  // namespace

UINT8 EFIAPI PciRead8(UINTN Address) {
  return WithConfigAddress(Address, [](UINTN Port) { return IoRead8(Port); });
}

UINT16 EFIAPI PciRead16(UINTN Address) {
  return WithConfigAddress(Address, [](UINTN Port) { return IoRead16(Port); });
}

UINT32 EFIAPI PciRead32(UINTN Address) {
  return WithConfigAddress(Address, [](UINTN Port) { return IoRead32(Port); });
}

UINT8 EFIAPI PciWrite8(UINTN Address, UINT8 Value) {
  return WithConfigAddress(Address, [Value](UINTN Port) { return IoWrite8(Port, Value); });
}

UINT16 EFIAPI PciWrite16(UINTN Address, UINT16 Value) {
  return WithConfigAddress(Address, [Value](UINTN Port) { return IoWrite16(Port, Value); });
}

UINT32 EFIAPI PciWrite32(UINTN Address, UINT32 Value) {
  return WithConfigAddress(Address, [Value](UINTN Port) { return IoWrite32(Port, Value); });
}

// Read-modify-write under one address setting, so nothing can slip in between.
UINT8 EFIAPI PciOr8(UINTN Address, UINT8 OrData) {
  return WithConfigAddress(Address, [OrData](UINTN Port) { return IoWrite8(Port, (UINT8)(IoRead8(Port) | OrData)); });
}

UINT8 EFIAPI PciAnd8(UINTN Address, UINT8 AndData) {
  return WithConfigAddress(Address, [AndData](UINTN Port) { return IoWrite8(Port, (UINT8)(IoRead8(Port) & AndData)); });
}
