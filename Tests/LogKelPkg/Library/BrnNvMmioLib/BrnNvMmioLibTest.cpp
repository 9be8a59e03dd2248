// Direct NVRAM reads through the PCI memory window and through the Super I/O page window, checked on
// the accesses the platform sees.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

#include <Library/BrnNvMmioLib.h>
#include <Platform/AutoGen/AutoGen.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/NvramDevice.h"
#include "Simulator/Devices/SuperIo.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Tests/Support/BootFixture.h"

namespace {

using sim::PortAccess;
using sim::SuperIo;

// Checks NVRAM byte and dword reads by the traffic they cause as well as by the value they return.
// A test describes the board in config_ and board_, PrepareSuperIo puts the index and data ports
// in a known state and empties the logs, and the read then runs inside RunModuleCode. Afterwards
// SioAccesses turns the port log into Sio records, which are compared with the sequence that
// SioRead builds. SioRead's constants are the state PrepareSuperIo sets, so the two must change
// together.
struct Sio {
  bool write;
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const Sio &o) const { return write == o.write && port == o.port && value == o.value; }
};
std::ostream &operator<<(std::ostream &os, const Sio &a) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s %02X %02X", a.write ? "W" : "R", a.port, a.value);
  return os << text;
}

class BrnNvMmioLibTest : public BootFixture {
 protected:
  // The tests call this before they first use M() in a build, as the window mode is part of the
  // board description. A bad mode name ends only this helper and not the test, because ASSERT_TRUE
  // returns from the function it stands in.
  void UseWindow(const char *mode) { ASSERT_TRUE(sim::NvramDevice::ParseMode(mode, &board_.nvram_window)) << mode; }

  // The Super I/O state before a read: index 0x25, logical device 0x05, NVRAM page 0x0102.
  SuperIo &PrepareSuperIo() {
    SuperIo &sio = *sim::BoardOf(M()).Diagnostics().super_io;
    sio.SetIndexValue(0x25);
    sio.SetLogicalDevice(0x05);
    sio.SetNvramPage(0x0102);
    M().ClearLogs();
    return sio;
  }

  std::vector<Sio> SioAccesses() {
    std::vector<Sio> out;
    for (const PortAccess &a : M().Recorder().PortLog()) {
      if (a.port == 0x2E || a.port == 0x2F) out.push_back({a.write, a.port, static_cast<std::uint8_t>(a.value)});
    }
    return out;
  }

  // Port order around the window access of one Super I/O read, for the page the offset selects.
  static std::vector<Sio> SioRead(std::uint16_t page, std::vector<Sio> window) {
    // The index is read first because every later step overwrites it. Register 0x07 holds the
    // logical device, and the page registers 0xA6 (low byte) and 0xA7 (high byte) are read only
    // after device 0x0B is selected; their values 0x02 and 0x01 are the saved page 0x0102.
    std::vector<Sio> seq = {{false, 0x2E, 0x25}, {true, 0x2E, 0x07},
                            {false, 0x2F, 0x05}, {true, 0x2F, 0x0B},
                            {true, 0x2E, 0xA6},  {false, 0x2F, 0x02},
                            {true, 0x2E, 0xA7},  {false, 0x2F, 0x01},
                            {true, 0x2E, 0xA6},  {true, 0x2F, static_cast<std::uint8_t>(page)},
                            {true, 0x2E, 0xA7},  {true, 0x2F, static_cast<std::uint8_t>(page >> 8)}};
    seq.insert(seq.end(), window.begin(), window.end());
    // Restored in reverse: the page goes back while device 0x0B is still selected, then the
    // logical device, and the index last, since each restoring step has to move it.
    seq.insert(seq.end(), {{true, 0x2E, 0xA6},
                           {true, 0x2F, 0x02},
                           {true, 0x2E, 0xA7},
                           {true, 0x2F, 0x01},
                           {true, 0x2E, 0x07},
                           {true, 0x2F, 0x05},
                           {true, 0x2E, 0x25}});
    return seq;
  }

  std::uint32_t Probe() {
    std::uint32_t v;
    // 0x2D is not a multiple of 4, so the bytes are copied instead of read through a dword
    // pointer. On a little-endian host {1, 2, 3, 4} comes out as 0x04030201.
    std::memcpy(&v, M().Memory().Nvram() + 0x2D, 4);
    return v;
  }
};

TEST_F(BrnNvMmioLibTest, AnsweringWindowIsProbedThenCopiedFrom) {
  config_.nvram = {{0x2D, {1, 2, 3, 4}}, {0x275, {0x5C}}, {0x427, {0x78, 0x56, 0x34, 0x12}}};
  UseWindow("mmio");
  PrepareSuperIo();
  std::uint8_t byte = 0;
  std::uint32_t dword = 0;
  ASSERT_EQ(M().RunModuleCode([&] {
                 byte = NvMmioRead8(0x275);
                 dword = NvMmioRead32(0x427);
               })
                .kind,
            sim::Outcome::completed);
  EXPECT_EQ(byte, 0x5C);
  EXPECT_EQ(dword, 0x12345678u);
  EXPECT_EQ(Probe(), 0xDEADBEEFu);  // the old probe bytes are not put back
  EXPECT_TRUE(SioAccesses().empty());

  // Per read: one 32-bit probe store and one load at base + 0x2D, nothing else through MMIO.
  const std::uint32_t probe = M().Memory().NvramAddress() + 0x2D;
  std::vector<std::tuple<bool, std::uint32_t, std::uint32_t>> mmio;
  // A load's value is replaced by 0: only its address is checked, while a store must also carry
  // the probe pattern.
  for (const auto &a : M().Recorder().MmioLog()) mmio.emplace_back(a.write, a.address, a.write ? a.value : 0);
  const std::tuple<bool, std::uint32_t, std::uint32_t> store{true, probe, 0xDEADBEEF}, load{false, probe, 0};
  // The second pair shows that the first probe's answer is not remembered: each read probes again.
  EXPECT_EQ(mmio, (decltype(mmio){store, load, store, load}));
}

TEST_F(BrnNvMmioLibTest, WindowThatDoesNotAnswerFallsBackToSuperIoAndRestoresItsState) {
  for (const char *mode : {"absent", "mmio-no-answer"}) {
    SCOPED_TRACE(mode);
    Rebuild();
    config_.nvram = {{0x2D, {1, 2, 3, 4}}, {0x274, {0x02}}, {0x427, {0x78, 0x56, 0x34, 0x12}}};
    UseWindow(mode);
    SuperIo &sio = PrepareSuperIo();
    std::uint8_t byte = 0;
    M().RunModuleCode([&] { byte = NvMmioRead8(0x274); });
    EXPECT_EQ(byte, 0x02);
    // 0x274 >> 5 gives page 0x13, and 0x80 + (0x274 & 0x1F) gives index 0x94.
    EXPECT_EQ(SioAccesses(), SioRead(0x13, {{true, 0x2E, 0x94}, {false, 0x2F, 0x02}}));
    EXPECT_EQ(sio.IndexValue(), 0x25);
    EXPECT_EQ(sio.LogicalDevice(), 0x05);
    EXPECT_EQ(sio.NvramPage(), 0x0102);
    EXPECT_EQ(Probe(), 0x04030201u);  // nothing reached the store through the window

    // PrepareSuperIo is not called again: the second sequence can start from 0x25, 0x05 and 0x0102
    // only because the first read put them back.
    M().ClearLogs();
    std::uint32_t dword = 0;
    M().RunModuleCode([&] { dword = NvMmioRead32(0x427); });
    EXPECT_EQ(dword, 0x12345678u);
    // 0x427 is byte 7 of page 0x21, so the dword takes indexes 0x87 to 0x8A, lowest byte first,
    // under a single page selection.
    EXPECT_EQ(SioAccesses(), SioRead(0x21, {{true, 0x2E, 0x87},
                                            {false, 0x2F, 0x78},
                                            {true, 0x2E, 0x88},
                                            {false, 0x2F, 0x56},
                                            {true, 0x2E, 0x89},
                                            {false, 0x2F, 0x34},
                                            {true, 0x2E, 0x8A},
                                            {false, 0x2F, 0x12}}));
  }
}

TEST_F(BrnNvMmioLibTest, AbsentFunctionWritesNothingToAnyWindow) {
  UseWindow("absent");
  PrepareSuperIo();
  M().RunModuleCode([&] { NvMmioRead8(0x275); });
  EXPECT_TRUE(M().Recorder().MmioLog().empty());
}

// The region size is patched in the finished image; here its read-only page is made writable for that,
// and put back as it was.
class PatchedRegionSize {
 public:
  // Saves the value and the page protection before changing either. The address is rounded down
  // because mprotect needs a page-aligned start: with 4096-byte pages 0x12345 becomes 0x12000. One
  // page is enough, as an aligned unsigned does not cross a page boundary.
  explicit PatchedRegionSize(unsigned value) {
    const auto address = reinterpret_cast<std::uintptr_t>(&_gPcd_BinaryPatch_PcdBiosNvramRegionSize);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    page_ = reinterpret_cast<void *>(address & ~(page - 1));
    length_ = page;
    protection_ = CurrentProtection(address);
    original_ = _gPcd_BinaryPatch_PcdBiosNvramRegionSize;
    EXPECT_EQ(mprotect(page_, length_, protection_ | PROT_WRITE), 0);
    *const_cast<volatile unsigned *>(&_gPcd_BinaryPatch_PcdBiosNvramRegionSize) = value;
  }
  // The value goes back first, while the page is still writable; with the two steps swapped the
  // store would fault on a read-only page.
  ~PatchedRegionSize() {
    *const_cast<volatile unsigned *>(&_gPcd_BinaryPatch_PcdBiosNvramRegionSize) = original_;
    mprotect(page_, length_, protection_);
  }

 private:
  // Finds the mapping that holds the address; a mapping's end is exclusive. If the list cannot be
  // opened or no line matches, the result is PROT_READ.
  static int CurrentProtection(std::uintptr_t address) {
    FILE *maps = std::fopen("/proc/self/maps", "r");
    char line[512];
    int protection = PROT_READ;
    while (maps != nullptr && std::fgets(line, sizeof(line), maps) != nullptr) {
      unsigned long start = 0, end = 0;
      char perms[5] = {};
      if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) == 3 && address >= start && address < end) {
        protection = (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
                     (perms[2] == 'x' ? PROT_EXEC : 0);
        break;
      }
    }
    if (maps != nullptr) std::fclose(maps);
    return protection;
  }

  void *page_;
  std::size_t length_;
  int protection_;
  unsigned original_;
};

TEST_F(BrnNvMmioLibTest, PatchedRegionSizeBoundsTheOffsetAndTheReadGoesOn) {
  config_.nvram = {{0x300, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}}};
  // Stays in force across every Rebuild, because the size lives in the process image and not in
  // the simulated machine. The destructor also runs when an ASSERT leaves the test early.
  PatchedRegionSize patch(0x300);
  // Both widths check the offset itself against the bound, not the last byte that a dword read takes.
  const struct {
    const char *name;
    std::function<std::uint32_t(std::uint16_t)> read;
    std::uint32_t at_bound, past_bound;
  } reads[] = {
      {"byte", [](std::uint16_t o) { return NvMmioRead8(o); }, 0xA1, 0xA2},
      {"dword", [](std::uint16_t o) { return NvMmioRead32(o); }, 0xA4A3A2A1u, 0xA5A4A3A2u},
  };
  for (const auto &r : reads) {
    for (const char *mode : {"mmio", "absent"}) {
      SCOPED_TRACE(std::string(r.name) + " " + mode);
      Rebuild();
      UseWindow(mode);
      std::uint32_t at_bound = 0, past_bound = 0;
      M().RunModuleCode([&] { at_bound = r.read(0x300); });
      // Offset 0x300 equals the bound and passes, even for the dword that runs on to 0x303. The
      // log is not cleared before the read at 0x301, so this check is what ties the single
      // assertion below to that second read.
      EXPECT_TRUE(AssertionExpressions().empty());
      M().RunModuleCode([&] { past_bound = r.read(0x301); });
      EXPECT_EQ(at_bound, r.at_bound);
      EXPECT_EQ(past_bound, r.past_bound);
      EXPECT_EQ(AssertionExpressions(), std::vector<std::string>{"Offset <= _gPcd_BinaryPatch_PcdBiosNvramRegionSize"});
      ASSERT_EQ(M().Recorder().Assertions().size(), 1u);
      EXPECT_EQ(M().Recorder().Assertions()[0].file, "BrnNvMmioLib.cpp");
    }
  }
}

// A function whose window base register was never programmed (0) has no window: nothing may be stored
// at address 0x2D, and the read goes through the Super I/O.
TEST_F(BrnNvMmioLibTest, UnprogrammedWindowBaseIsNotProbed) {
  config_.nvram = {{0x275, {0x3C}}};
  M().Buses().AddPciFunction(sim::NvramDevice::kLocation,
                             std::make_unique<sim::PciFunction>(sim::NvramDevice::kVendorId,
                                                                sim::NvramDevice::kDeviceId, 0));
  PrepareSuperIo();
  std::uint8_t byte = 0;
  M().RunModuleCode([&] { byte = NvMmioRead8(0x275); });
  EXPECT_EQ(byte, 0x3C);
  EXPECT_TRUE(M().Recorder().MmioLog().empty());
  // 0x275 & 0x1F is 0x15, hence index 0x95 on page 0x13.
  EXPECT_EQ(SioAccesses(), SioRead(0x13, {{true, 0x2E, 0x95}, {false, 0x2F, 0x3C}}));
}

}  // namespace
