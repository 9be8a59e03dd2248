// Serial output as the UARTs see it: which port, which bytes, and the line-status waits between bursts.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/SerialPortLib.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/Uart16550.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Tests/Support/BootFixture.h"

namespace {

using sim::Uart16550;

bool IsUartPort(std::uint16_t port) { return (port >= 0x3F8 && port <= 0x3FF) || (port >= 0x2F8 && port <= 0x2FF); }

class SerialPortLibTest : public BootFixture {
 protected:
  UINTN Write(const std::string &text, UINTN count) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    UINTN result = 0;
    M().ClearLogs();
    EXPECT_EQ(M().RunModuleCode([&] { result = SerialPortWrite(bytes.data(), count); }).kind, sim::Outcome::completed);
    return result;
  }

  // The UART traffic in short form: "W3F8" per byte sent, "wait3FD" per run of line status polls.
  std::vector<std::string> UartTrace() {
    std::vector<std::string> trace;
    for (const auto &a : M().PortLog()) {
      if (!IsUartPort(a.port)) continue;
      char item[16];
      std::snprintf(item, sizeof(item), "%s%03X", a.write ? "W" : "wait", a.port);
      if (!a.write && !trace.empty() && trace.back() == item) continue;
      trace.push_back(item);
    }
    return trace;
  }

  std::string Sent(std::uint16_t base) {
    const auto &bytes = sim::BoardOf(M()).Diagnostics().Uart(base)->Sent();
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(SerialPortLibTest, SelectorPicksTheUartAndBytesGoOutUnchanged) {
  struct Case {
    std::uint8_t selector;
    std::uint16_t base;
  };
  for (const Case c : {Case{1, 0x3F8}, Case{2, 0x2F8}}) {
    SCOPED_TRACE(c.selector);
    Rebuild();
    config_.uart = c.selector;
    EXPECT_EQ(Write("ok\n", 3), 3u);
    EXPECT_EQ(Sent(c.base), "ok\n");  // no carriage return added
    EXPECT_EQ(Sent(c.base == 0x3F8 ? 0x2F8 : 0x3F8), "");
    char wait[16], tx[16];
    std::snprintf(wait, sizeof(wait), "wait%03X", c.base + 5);
    std::snprintf(tx, sizeof(tx), "W%03X", c.base);
    EXPECT_EQ(UartTrace(), (std::vector<std::string>{wait, tx, tx, tx}));
  }
}

TEST_F(SerialPortLibTest, SeventeenBytesGoAsTwoBurstsEachAfterTransmitterEmpty) {
  const std::string text = "0123456789abcdefX";
  EXPECT_EQ(Write(text, 17), 17u);
  std::vector<std::string> expected = {"wait3FD"};
  expected.insert(expected.end(), 16, "W3F8");
  expected.push_back("wait3FD");
  expected.push_back("W3F8");
  EXPECT_EQ(UartTrace(), expected);
  EXPECT_EQ(Sent(0x3F8), text);
  EXPECT_EQ(sim::BoardOf(M()).Diagnostics().com1->Overruns(), 0u);
  // The second wait really waited: the first burst was still on the wire.
  std::size_t lsr_reads = 0;
  for (const auto &a : M().PortLog()) lsr_reads += a.port == 0x3FD;
  EXPECT_GT(lsr_reads, 2u);
}

// A burst waits for the transmitter to be empty (0x40), not only the holding register (0x20): the model
// shows 0x20 alone while the last byte is still shifting out, and that status must not end the wait.
TEST_F(SerialPortLibTest, EachWaitEndsOnTransmitterEmptyNotOnHoldingRegisterEmpty) {
  EXPECT_EQ(Write("0123456789abcdefX", 17), 17u);
  std::vector<std::vector<std::uint8_t>> waits(1);  // line status values read before each burst
  for (const auto &a : M().PortLog()) {
    if (a.port == 0x3FD && !a.write) {
      waits.back().push_back(static_cast<std::uint8_t>(a.value));
    } else if (a.port == 0x3F8 && a.write && !waits.back().empty()) {
      waits.emplace_back();
    }
  }
  waits.pop_back();  // the run opened by the last byte
  ASSERT_EQ(waits.size(), 2u);
  bool saw_holding_empty_alone = false;
  for (const auto &wait : waits) {
    ASSERT_FALSE(wait.empty());
    EXPECT_EQ(wait.back() & 0x40, 0x40) << "the wait ended on status " << int(wait.back());
    for (std::size_t i = 0; i + 1 < wait.size(); ++i) {
      EXPECT_EQ(wait[i] & 0x40, 0) << "the wait went on past status " << int(wait[i]);
      saw_holding_empty_alone |= (wait[i] & 0x60) == 0x20;
    }
  }
  EXPECT_TRUE(saw_holding_empty_alone);  // the second wait passed through that state
}

TEST_F(SerialPortLibTest, NothingIsSentWithoutBufferBytesOrAValidUart) {
  struct Case {
    const char *name;
    std::uint8_t selector;
    bool null_buffer;
    UINTN count;
    UINTN result;
    std::size_t selector_reads;
    std::vector<std::string> assertions;
  };
  const Case cases[] = {
      {"null buffer", 1, true, 5, 0, 0, {}},
      {"zero bytes", 1, false, 0, 0, 1, {}},
      {"disabled", 0, false, 5, 5, 1, {}},
      {"first invalid", 3, false, 5, 5, 1, {"UartBaseNum < MaxUartBaseDefs"}},
      {"invalid", 5, false, 5, 5, 1, {"UartBaseNum < MaxUartBaseDefs"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    config_.uart = c.selector;
    std::uint8_t bytes[5] = {'a', 'b', 'c', 'd', 'e'};
    UINTN result = 99;
    M().ClearLogs();
    M().RunModuleCode([&] { result = SerialPortWrite(c.null_buffer ? nullptr : bytes, c.count); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(UartTrace(), std::vector<std::string>{});
    EXPECT_EQ(AssertionExpressions(), c.assertions);
    EXPECT_EQ(Sent(0x3F8) + Sent(0x2F8), "");
    // Each selector read through the window makes one probe store.
    std::size_t probes = 0;
    for (const auto &a : M().MmioLog()) probes += a.write;
    EXPECT_EQ(probes, c.selector_reads);
    if (c.null_buffer) {
      EXPECT_TRUE(M().PortLog().empty());
    }
  }
}

// COM2 as it is, but the selector byte in NVRAM changes to a chosen value right after the first line
// status read, as other firmware rewriting it in the middle of a write would.
class SelectorChangingUart : public sim::Device {
 public:
  SelectorChangingUart(sim::Machine &m, std::uint8_t next) : Device("selector-changing-uart"), m_(m), next_(next) {}
  uint32_t IoRead(uint16_t port, uint8_t width) override {
    const uint32_t value = Real().IoRead(port, width);
    if (!changed_) m_.WriteNvram(0x274, {next_});
    changed_ = true;
    return value;
  }
  void IoWrite(uint16_t port, uint8_t width, uint32_t value) override { Real().IoWrite(port, width, value); }

 private:
  Uart16550 &Real() { return *sim::BoardOf(m_).Diagnostics().com2; }
  sim::Machine &m_;
  std::uint8_t next_;
  bool changed_ = false;
};

// The write starts on COM2; each register access reads the selector again, so the byte goes wherever the
// selector points by then, and a value that names no UART is asserted and sent to the first UART.
TEST_F(SerialPortLibTest, SelectorChangedDuringAWriteIsReadAgainAtEveryRegisterAccess) {
  struct Case {
    std::uint8_t next;
    std::uint16_t base;
    std::vector<std::string> assertions;
  };
  const Case cases[] = {
      {2, 0x2F8, {}},
      {1, 0x3F8, {}},
      {0, 0x3F8, {"UartBaseNum != UartDisabled"}},
      {3, 0x3F8, {"UartBaseNum < MaxUartBaseDefs"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.next));
    Rebuild();
    config_.uart = 2;
    M().MapIo(M().Add<SelectorChangingUart>(M(), c.next), 0x2F8, 8);

    EXPECT_EQ(Write("z", 1), 1u);

    char tx[16];
    std::snprintf(tx, sizeof(tx), "W%03X", c.base);
    EXPECT_EQ(UartTrace(), (std::vector<std::string>{"wait2FD", tx}));
    EXPECT_EQ(Sent(c.base), "z");
    EXPECT_EQ(AssertionExpressions(), c.assertions);
  }
}

}  // namespace
