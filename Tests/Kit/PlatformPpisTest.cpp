// The kit's NVRAM and scan chain PPIs, which the boot program and the OVMF companion install: a bad
// argument is refused as the simulator's PPI refuses it, and the handshake is the management processor's.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <string>
#include <vector>

#include <Library/PeiServicesLib.h>

#include "Kit/PlatformPpis.h"
#include "Tests/Support/BootFixture.h"

namespace {

// What the PPIs' users log, as one line of words per event.
struct Events {
  std::vector<std::string> lines;
  // Static, because the PPIs take plain function pointers; the object comes back through the
  // context pointer c.
  static void Nvram(VOID *c, BOOLEAN write, UINT32 offset, UINT32 size, UINT32 count) {
    Self(c).push_back((write ? "write " : "read ") + std::to_string(offset) + " " + std::to_string(size) + " " +
                      std::to_string(count));
  }
  static void Written(VOID *c, UINT8 value) { Self(c).push_back("gpo " + std::to_string(value)); }
  // The text is built from DataSize, so the data needs no terminating zero.
  static void Taken(VOID *c, const kit::MailboxMessage &m) {
    Self(c).push_back("taken " + std::to_string(m.Type) + " " +
                      std::string(reinterpret_cast<const char *>(m.Data), m.DataSize));
  }
  static void Cleared(VOID *c, UINT32 poll) { Self(c).push_back("cleared " + std::to_string(poll)); }
  // c must be the Events pointer that Init passes last, as the cast is unchecked.
  static std::vector<std::string> &Self(VOID *c) { return static_cast<Events *>(c)->lines; }
};

class KitPlatformPpisTest : public BootFixture {
 protected:
  // Called once by each test before it uses ppis_. Fields other than the two set here stay zero,
  // so no read is told to fail and no time is set.
  void Init(kit::MpAck ack, UINT32 after_reads) {
    kit::MpBehaviour behaviour{};
    behaviour.Ack = ack;
    behaviour.AckAfterReads = after_reads;
    kit::PlatformPpisInit(&ppis_, store_.data(), static_cast<UINT32>(store_.size()), behaviour,
                          {Events::Nvram, Events::Written, Events::Taken, Events::Cleared, &events_});
  }
  EFI_STATUS Read(UINT32 zero, UINT32 first, UINT32 second, UINT8 *data) {
    return ppis_.ScanChain.GpoRead(&ppis_.ScanChain, zero, first, second, data);
  }
  EFI_STATUS Write(UINT32 zero, UINT32 first, UINT32 second, UINT8 *data) {
    return ppis_.ScanChain.GpoWrite(&ppis_.ScanChain, zero, first, second, data);
  }

  // A nonzero fill, so that a stray write, even of zeros, shows when the whole store is compared.
  std::vector<UINT8> store_ = std::vector<UINT8>(0x1000, 0x5A);
  kit::PlatformPpis ppis_{};
  Events events_;
};

TEST_F(KitPlatformPpisTest, BadArgumentsAreRefusedAsTheSimulatorRefusesThem) {
  // The simulator's scan chain PPI, as the module locates it.
  EFI_STATUS sim_read = EFI_SUCCESS, sim_write = EFI_SUCCESS;
  // A failed ASSERT leaves only the lambda, not the test. Both statuses therefore start as
  // EFI_SUCCESS, which the checks after the call do not accept.
  M().RunModuleCode([&] {
    SCAN_CHAIN_PPI *sim = nullptr;
    ASSERT_EQ(PeiServicesLocatePpi(&gScanChainPpiGuid, 0, nullptr, reinterpret_cast<VOID **>(&sim)), EFI_SUCCESS);
    sim_read = sim->GpoRead(sim, 0, 15, 15, nullptr);
    sim_write = sim->GpoWrite(sim, 0, 15, 15, nullptr);
  });
  EXPECT_EQ(sim_read, kit::kBadArgumentStatus);
  EXPECT_EQ(sim_write, kit::kBadArgumentStatus);

  Init(kit::kMpAckAfterReads, 0);
  UINT8 one = 1;
  struct Case {
    const char *what;
    UINT32 zero, first, second;
    UINT8 *data;
  };
  // Each row spoils one argument of the valid call 0, 15, 15 with a byte, so a refusal can be
  // traced to that argument.
  const Case cases[] = {
      {"no byte", 0, 15, 15, nullptr},
      {"Zero not 0", 1, 15, 15, &one},
      {"another GPO", 0, 15, 14, &one},
      {"another GPO", 0, 14, 15, &one},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Write(c.zero, c.first, c.second, c.data), kit::kBadArgumentStatus);
    EXPECT_EQ(Read(c.zero, c.first, c.second, c.data), kit::kBadArgumentStatus);
  }
  // None of them reached the processor.
  EXPECT_EQ(ppis_.Mp.Writes(), 0u);
  EXPECT_EQ(ppis_.Mp.Reads(), 0u);
  EXPECT_TRUE(events_.lines.empty());

  UINT8 buffer[4] = {};
  const UINT32 size = static_cast<UINT32>(store_.size());
  EXPECT_EQ(ppis_.Nvram.Read(&ppis_.Nvram, 0, 4, nullptr), kit::kBadArgumentStatus);
  // With 4096 bytes in the store this starts at 4093 and would end at 4097, one byte too far.
  EXPECT_EQ(ppis_.Nvram.Read(&ppis_.Nvram, size - 3, 4, buffer), kit::kBadArgumentStatus);
  // Offset plus size wraps to 1 in 32 bits, so a check on the plain 32-bit sum would let this
  // through.
  EXPECT_EQ(ppis_.Nvram.Read(&ppis_.Nvram, 0xFFFFFFFFu, 2, buffer), kit::kBadArgumentStatus);
  // Size x Count past the store, even where the product wraps 32 bits.
  EXPECT_EQ(ppis_.Nvram.WriteRepeat(&ppis_.Nvram, 0, 0x10000, 0x10000, buffer), kit::kBadArgumentStatus);
  // No bytes at the very end is still within the range: an offset equal to the size is refused
  // only when something is to be moved.
  EXPECT_EQ(ppis_.Nvram.Read(&ppis_.Nvram, size, 0, buffer), EFI_SUCCESS);
  EXPECT_EQ(store_, std::vector<UINT8>(size, 0x5A));
}

TEST_F(KitPlatformPpisTest, TheProcessorTakesTheRecordOnTheRaiseAndClearsAfterItsReads) {
  Init(kit::kMpAckAfterReads, 2);
  // The record as the module writes it: type 1 little-endian, length 2 big-endian, the data.
  const UINT8 record[] = {1, 0, 0, 2, 'h', 'i'};
  // The mailbox has to be filled before the raise, because the processor takes its message at that
  // moment. The cast is there only because the PPI's buffer parameter is not const.
  ASSERT_EQ(ppis_.Nvram.WriteRepeat(&ppis_.Nvram, kit::kMailboxOffset, sizeof(record), 1, const_cast<UINT8 *>(record)),
            EFI_SUCCESS);
  UINT8 zero = 0;
  // One zero byte repeated over the rest of the mailbox: 516 - 6 = 510 times from offset 1286,
  // which is the second line of the log below.
  ASSERT_EQ(ppis_.Nvram.WriteRepeat(&ppis_.Nvram, kit::kMailboxOffset + sizeof(record), 1,
                                    kit::kMailboxSize - sizeof(record), &zero),
            EFI_SUCCESS);
  UINT8 value = 1;
  ASSERT_EQ(Write(0, 15, 15, &value), EFI_SUCCESS);
  std::vector<UINT8> seen;
  for (int i = 0; i < 4; ++i) {
    // Neither level of the line, so a read that returns success without storing a value would show
    // up as 0xEE.
    value = 0xEE;
    ASSERT_EQ(Read(0, 15, 15, &value), EFI_SUCCESS);
    seen.push_back(value);
  }
  // Two reads still find the line raised, the third is the first to find it clear, and the fourth
  // finds it unchanged.
  EXPECT_EQ(seen, (std::vector<UINT8>{1, 1, 0, 0}));
  // The order matters: the written value is logged before the message is taken. The message is
  // "hi" alone, without the zeros behind it, and the clearing is logged once, with the number of
  // the read that saw it, although a later read also returns 0.
  EXPECT_EQ(events_.lines,
            (std::vector<std::string>{"write 1280 6 1", "write 1286 1 510", "gpo 1", "taken 1 hi", "cleared 3"}));
}

}  // namespace
