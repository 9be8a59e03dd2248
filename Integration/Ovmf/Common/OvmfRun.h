// What the two companion PEIMs of the QEMU/OVMF run share: the debug port log (the kit's), fw_cfg, the
// scenario data the harness passes and exit codes. They use no library of the module: they play the platform
// around it, with the kit.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef INTEGRATION_OVMF_RUN_H_
#define INTEGRATION_OVMF_RUN_H_

// EDK II's headers have no C++ guards.
extern "C" {
#include <Base.h>
#include <Pi/PiPeiCis.h>
#include <Uefi/UefiBaseType.h>
}

#include <Kit/DebugLog.h>
#include <Kit/Guid.h>
#include <Kit/IdtServices.h>
#include <Kit/PortIo.h>

namespace ovmf {

// The firmware's debug console port and QEMU's isa-debug-exit device.
constexpr UINT16 kDebugPort = 0x402;
constexpr UINT16 kExitPort = 0xF4;

// What a run ended with; QEMU exits with (code << 1) | 1.
enum ExitCode : UINT8 {
  kExitPass = 0x10,              // every send behaved as the scenario expects
  kExitUnexpectedStatus = 0x11,  // a send returned another status than expected
  kExitNoLogPpi = 0x12,          // the consumer ran but found no log PPI
  kExitRegionNotCleared = 0x13,  // the CRIC region held data after the module's entry
  kExitNotDispatched = 0x14,     // memory came up and the module had not run
  kExitPlatformFailed = 0x15,    // the companion could not set up the platform
  kExitNotInPlace = 0x16,        // the log PPI does not lie in the PEI volume
  kExitNoRunData = 0x17,         // the harness's scenario data is missing or malformed
};

// The scenario as ovmf_run.py serialises it into the fw_cfg file opt/logkel/run (encode_run there): this
// header, then SendCount records each followed by its DataSize bytes. Little endian, packed.
constexpr UINT8 kRunMagic[4] = {'L', 'K', 'R', '1'};
constexpr UINT32 kMaxSendData = 1024;  // the consumer's buffer; the harness refuses longer sends

// How the management processor model answers the handshake. It counts polls, having no clock: the harness
// takes [mp] ack = "after_us" only below the module's 1 ms delay before its first poll.
enum KerrinAck : UINT8 { kAckAfterReads = 0, kAckNever = 1 };

struct __attribute__((packed)) RunHeader {
  UINT8 Magic[4];
  UINT8 Ack;               // KerrinAck
  UINT8 GenericNotice;     // the platform's value of the module's notice-text PCD
  UINT8 CheckFinalStatus;  // FinalStatus is given
  UINT8 Reserved;
  UINT32 AckAfterReads;   // reads after a raise that still see the GPO up
  UINT32 FailReadAt;      // 1-based GPO read over the boot that fails; 0: none
  UINT32 FailReadStatus;  // what that read returns
  UINT8 FinalStatus[2];   // the CRIC interface status bytes after the last send
  UINT16 SendCount;
};

struct __attribute__((packed)) RunSend {
  UINT16 Type;
  UINT16 Length;
  UINT8 NullData;     // pass no buffer at all
  UINT8 CheckStatus;  // Expected is given
  UINT16 DataSize;    // bytes that follow: the data padded with zeros to Length, at least 1
  UINT32 Expected;
};

struct Scenario {
  char Name[32];
  RunHeader Header;
};

// The PEI volume is decompressed to this RAM range and its PEIMs run there in place.
constexpr UINT32 kPeiVolumeBase = 0x820000;
constexpr UINT32 kPeiVolumeSize = 0xE0000;

constexpr UINT32 kNvramStoreSize = 0x1000;  // the CRIC region and the bytes around it
constexpr UINT8 kNvramFill = 0x5A;          // what the store holds before anyone writes it

constexpr EFI_GUID kLogKelPpiGuid = {0x892e8a0f, 0x4170, 0x6550, {0xd3, 0xc1, 0x9b, 0xb0, 0x97, 0x7e, 0x39, 0xc2}};
constexpr EFI_GUID kNvramAccessPpiGuid = {0x20ebc5d5, 0x41a9, 0xbe88, {0x9d, 0xc5, 0x0e, 0xae, 0x2d, 0x7f, 0xdd, 0x97}};
constexpr EFI_GUID kScanChainPpiGuid = {0xbe280236, 0x9c89, 0x48fd, {0x8a, 0x0e, 0x63, 0x03, 0xbd, 0x4e, 0xea, 0x8d}};
constexpr EFI_GUID kPeiPcdPpiGuid = {0x01f34d25, 0x4de2, 0x23ad, {0x3f, 0xf3, 0x36, 0x35, 0x3f, 0xf3, 0x23, 0xf1}};
constexpr EFI_GUID kRscHandlerPpiGuid = {0x0065d394, 0x9951, 0x4144, {0x82, 0xa3, 0x0a, 0xfc, 0x85, 0x79, 0xc2, 0x51}};
constexpr EFI_GUID kMemoryDiscoveredPpiGuid = {0xf894643d,
                                               0xc449,
                                               0x42d1,
                                               {0x8e, 0xa8, 0x85, 0xbd, 0xd8, 0xc6, 0x5b, 0xde}};
constexpr EFI_GUID kPlatformPcdTokenSpaceGuid = {0x90f18f25,
                                                 0x4c98,
                                                 0x5851,
                                                 {0xa1, 0x76, 0x6f, 0x8d, 0x7e, 0x1b, 0x36, 0xaa}};
constexpr UINTN kPcdUseGenericBmcNotice = 0x12000034;
constexpr EFI_GUID kModuleFileGuid = {0x98d30b46, 0x406f, 0x3cab, {0xaa, 0x6d, 0x7a, 0x82, 0x6b, 0x56, 0x59, 0xd8}};
constexpr EFI_GUID kPlatformErrorEventGuid = {0x85cc8b8f,
                                              0xf2b6,
                                              0x11e1,
                                              {0xb1, 0x2e, 0x3c, 0x4a, 0x92, 0xb2, 0x19, 0x13}};
// The companion's own PPI: its state, so that callbacks without a This argument can find it.
constexpr EFI_GUID kPlatformStatePpiGuid = {0x5e0c3a71,
                                            0x2b9d,
                                            0x4f6e,
                                            {0x9a, 0x41, 0x7c, 0x13, 0xd2, 0x86, 0xe0, 0x5b}};

using kit::In32;
using kit::In8;
using kit::Out16;
using kit::Out32;
using kit::Out8;
using kit::SameGuid;
using kit::ServicesFromIdt;

void Fill(VOID *Buffer, UINTN Size, UINT8 Value);
void Copy(VOID *Destination, CONST VOID *Source, UINTN Size);

// One line of the run's log on the debug port is built from these: hex in upper case, Digits of them.
inline void Put(const char *Text) { kit::LogText(kDebugPort, Text); }
inline void PutChar(char C) { kit::LogChar(kDebugPort, C); }
inline void PutHex(UINT32 Value, UINT32 Digits) { kit::LogPrint(kDebugPort, "%0*X", Digits, Value); }
inline void PutDec(UINT32 Value) { kit::LogPrint(kDebugPort, "%u", Value); }
inline void PutGuid(CONST EFI_GUID *Guid) { kit::LogGuid(kDebugPort, Guid, TRUE); }
void PutBytes(CONST UINT8 *Data, UINT32 Size);  // as hex pairs without spaces

[[noreturn]] void Exit(ExitCode Code);

// The scenario QEMU hands over in the fw_cfg files opt/logkel/scenario (its name) and opt/logkel/run; FALSE
// when the run data is missing or malformed.
BOOLEAN LoadScenario(Scenario *Out);
// Send Index of the run data and its bytes (DataSize of them, at most Capacity); FALSE when it is not there.
BOOLEAN LoadSend(const Scenario &Run, UINT32 Index, RunSend *Send, UINT8 *Data, UINT32 Capacity);

}  // namespace ovmf

#endif
