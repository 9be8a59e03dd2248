// The rest of the SerialPortLib class on the selected UART: read and poll, the control bits, the line
// settings, and what each call does when NVRAM selects no UART.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <Library/SerialPortLib.h>

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/Uart16550.h"
#include "Simulator/Diagnostics/DiagnosticsDevices.h"
#include "Tests/Support/BootFixture.h"

namespace {

using sim::Uart16550;

// Runs the serial port functions as module code on a simulated board and compares what they return
// with the state of the UART models at 0x3F8 and 0x2F8. A test first prepares the model with
// received bytes or modem line levels, then calls the library inside Run, and last reads the
// registers or unread count back through Uart. The two looping tests that select a UART write
// board_.uart after Rebuild and before the library is called.
class SerialPortClassTest : public BootFixture {
 protected:
  // Looks the device up on each call, so a test that has just called Rebuild works on the current
  // board. The result is dereferenced unchecked: base must be the address of a UART the board has.
  Uart16550 &Uart(std::uint16_t base) { return *sim::BoardOf(M()).Diagnostics().Uart(base); }
  template <typename F>
  void Run(F fn) {
    M().ClearLogs();
    // A failed ASSERT_EQ returns from Run only. The failure is recorded, but the calling test goes
    // on with its own checks.
    ASSERT_EQ(M().RunModuleCode(fn).kind, sim::Outcome::completed);
  }
};

TEST_F(SerialPortClassTest, ReadTakesReceivedBytesFromTheSelectedUartAndPollSaysWhenThereAreAny) {
  for (std::uint8_t selector : {1, 2}) {
    SCOPED_TRACE(selector);
    Rebuild();
    board_.uart = selector;
    const std::uint16_t base = selector == 1 ? 0x3F8 : 0x2F8;
    // Each flag starts as the opposite of what is expected, so a call that never took place fails
    // the checks below.
    BOOLEAN before = TRUE, after = FALSE, drained = TRUE;
    UINT8 buffer[4] = {};
    UINTN got = 0;
    Uart(base == 0x3F8 ? 0x2F8 : 0x3F8).Receive({'x'});  // the other UART's byte is not read
    // Only the other UART holds a byte here, so a poll of the wrong port would return TRUE.
    Run([&] { before = SerialPortPoll(); });
    Uart(base).Receive({'a', 'b', 'c'});
    Run([&] {
      after = SerialPortPoll();
      got = SerialPortRead(buffer, 3);
      drained = SerialPortPoll();
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "abc");
    EXPECT_FALSE(drained);
    // The byte given to the unselected UART must still be waiting after the read of three bytes.
    EXPECT_EQ(Uart(base == 0x3F8 ? 0x2F8 : 0x3F8).Unread(), 1u);
  }
}

TEST_F(SerialPortClassTest, WithoutAUartNothingIsReadOrSet) {
  struct Case {
    std::uint8_t selector;
    std::vector<std::string> assertions;
  };
  // Selector 0 is turned down silently, while 7 also raises the range assertion in each call.
  for (const Case &c : {Case{0, {}}, Case{7, {"UartBaseNum < MaxUartBaseDefs"}}}) {
    SCOPED_TRACE(c.selector);
    Rebuild();
    board_.uart = c.selector;
    // A byte waits at 0x3F8 so that falling back to that UART would show: the read would return it
    // and the unread count would drop to 0.
    Uart(0x3F8).Receive({'a'});
    UINT8 byte = 0;
    UINT32 control = 0;
    // 9600 baud needs divisor 12, so the divisor of 1 checked below proves that nothing was
    // programmed.
    UINT64 baud = 9600;
    UINT32 fifo = 0, timeout = 0;
    EFI_PARITY_TYPE parity = DefaultParity;
    UINT8 bits = 0;
    EFI_STOP_BITS_TYPE stop = DefaultStopBits;
    Run([&] {
      EXPECT_EQ(SerialPortRead(&byte, 1), 0u);
      EXPECT_FALSE(SerialPortPoll());
      EXPECT_EQ(SerialPortSetControl(EFI_SERIAL_REQUEST_TO_SEND), EFI_UNSUPPORTED);
      EXPECT_EQ(SerialPortGetControl(&control), EFI_UNSUPPORTED);
      EXPECT_EQ(SerialPortSetAttributes(&baud, &fifo, &timeout, &parity, &bits, &stop), EFI_UNSUPPORTED);
    });
    EXPECT_EQ(Uart(0x3F8).Unread(), 1u);
    EXPECT_EQ(Uart(0x3F8).Divisor(), 1u);
    std::vector<std::string> expected;
    // Five library calls run above and each asserts by itself, so selector 7 leaves five copies of
    // the expression and selector 0 leaves none.
    for (int i = 0; i < 5; ++i) expected.insert(expected.end(), c.assertions.begin(), c.assertions.end());
    EXPECT_EQ(AssertionExpressions(), expected);
  }
  EXPECT_EQ(SerialPortInitialize(), EFI_SUCCESS);  // the UART is other firmware's to set up
}

TEST_F(SerialPortClassTest, ControlBitsSetTheModemControlAndReportTheLines) {
  UINT32 idle = 0, set = 0;
  Run([&] {
    EXPECT_EQ(SerialPortGetControl(nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(SerialPortGetControl(&idle), EFI_SUCCESS);
    EXPECT_EQ(SerialPortSetControl(EFI_SERIAL_REQUEST_TO_SEND | EFI_SERIAL_DATA_TERMINAL_READY), EFI_SUCCESS);
  });
  // Mask 0x13 keeps DTR (bit 0), RTS (bit 1) and loopback (bit 4) of the modem control register;
  // the other bits are not checked here.
  EXPECT_EQ(Uart(0x3F8).ModemControl() & 0x13, 0x03);
  // Drops clear-to-send and keeps data-set-ready, which is why only the latter is in the second
  // reading. The byte received next takes away the input-empty bit.
  Uart(0x3F8).SetModemLines(false, true);
  Uart(0x3F8).Receive({'z'});
  Run([&] { EXPECT_EQ(SerialPortGetControl(&set), EFI_SUCCESS); });
  // This value was read before the control bits were set, so it has neither RTS nor DTR.
  EXPECT_EQ(idle, static_cast<UINT32>(EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_DATA_SET_READY |
                                      EFI_SERIAL_INPUT_BUFFER_EMPTY | EFI_SERIAL_OUTPUT_BUFFER_EMPTY));
  EXPECT_EQ(set, static_cast<UINT32>(EFI_SERIAL_DATA_SET_READY | EFI_SERIAL_REQUEST_TO_SEND |
                                     EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_OUTPUT_BUFFER_EMPTY));

  // Software loopback and flow control (off in this build) cannot be set; nothing changes then.
  for (UINT32 control : {static_cast<UINT32>(EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE),
                         static_cast<UINT32>(EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE | EFI_SERIAL_REQUEST_TO_SEND)}) {
    SCOPED_TRACE(control);
    Run([&] { EXPECT_EQ(SerialPortSetControl(control), EFI_UNSUPPORTED); });
    // The second request also carries RTS. Had that part been applied, DTR would have been cleared
    // and the result would be 0x02, so a refused request must be refused whole.
    EXPECT_EQ(Uart(0x3F8).ModemControl() & 0x13, 0x03);
  }
  Run([&] { EXPECT_EQ(SerialPortSetControl(EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE), EFI_SUCCESS); });
  // The request replaces the earlier bits and does not add to them: asking for loopback alone
  // turns 0x03 into 0x10.
  EXPECT_EQ(Uart(0x3F8).ModemControl() & 0x13, 0x10);
}

TEST_F(SerialPortClassTest, AttributesProgramTheDivisorAndLineControlAndReturnWhatTheUartDoes) {
  struct Case {
    const char *name;
    UINT64 baud;
    EFI_PARITY_TYPE parity;
    UINT8 bits;
    EFI_STOP_BITS_TYPE stop;
    RETURN_STATUS status;
    // On the refused rows the divisor 1 and line control 0x03 are the values the UART had before
    // the call.
    std::uint16_t divisor;
    std::uint8_t line_control;
    UINT64 baud_back;
  };
  // The divisor is 115200 / baud, rounded: 50000 gives 2.3, so 2, and the rate reported back is
  // 57600. 230400 would need less than 1, and 1 baud more than 16 bits hold. Line control adds up
  // data bits minus 5, 0x04 for more than one stop bit, 0x08 for parity, 0x10 for even and 0x20
  // for stick parity: 7E2 is 0x02 + 0x04 + 0x08 + 0x10 = 0x1E.
  const Case cases[] = {
      {"defaults: 115200 8N1", 0, DefaultParity, 0, DefaultStopBits, EFI_SUCCESS, 1, 0x03, 115200},
      {"9600 7E2", 9600, EvenParity, 7, TwoStopBits, EFI_SUCCESS, 12, 0x1E, 9600},
      {"nearest divisor", 50000, OddParity, 8, OneStopBit, EFI_SUCCESS, 2, 0x0B, 57600},
      {"5 data bits, 1.5 stop, space", 300, SpaceParity, 5, OneFiveStopBits, EFI_SUCCESS, 384, 0x3C, 300},
      {"faster than the clock", 230400, NoParity, 8, OneStopBit, EFI_INVALID_PARAMETER, 1, 0x03, 230400},
      {"slower than the divisor", 1, NoParity, 8, OneStopBit, EFI_INVALID_PARAMETER, 1, 0x03, 1},
      {"9 data bits", 9600, NoParity, 9, OneStopBit, EFI_INVALID_PARAMETER, 1, 0x03, 9600},
      {"1.5 stop with 8 bits", 9600, NoParity, 8, OneFiveStopBits, EFI_INVALID_PARAMETER, 1, 0x03, 9600},
      {"2 stop with 5 bits", 9600, NoParity, 5, TwoStopBits, EFI_INVALID_PARAMETER, 1, 0x03, 9600},
      {"unknown parity", 9600, static_cast<EFI_PARITY_TYPE>(6), 8, OneStopBit, EFI_INVALID_PARAMETER, 1, 0x03, 9600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh start, a refused case would find the divisor and line control of the case
    // before it.
    Rebuild();
    // The call writes the actual settings back through its pointers, so it gets copies and the
    // table stays constant.
    UINT64 baud = c.baud;
    UINT32 fifo = 0, timeout = 0;
    EFI_PARITY_TYPE parity = c.parity;
    UINT8 bits = c.bits;
    EFI_STOP_BITS_TYPE stop = c.stop;
    Run([&] { EXPECT_EQ(SerialPortSetAttributes(&baud, &fifo, &timeout, &parity, &bits, &stop), c.status); });
    EXPECT_EQ(Uart(0x3F8).Divisor(), c.divisor);
    EXPECT_EQ(Uart(0x3F8).LineControl(), c.line_control);
    EXPECT_EQ(baud, c.baud_back);
    if (c.status == EFI_SUCCESS) {
      EXPECT_EQ(fifo, 16u);  // PcdSerialFifoControl 0x07: 16-byte FIFOs
      EXPECT_EQ(timeout, 1000000u);
      // The first row passes the default markers in; a successful call must replace them with the
      // real settings.
      EXPECT_NE(parity, DefaultParity);
      EXPECT_NE(bits, 0);
      EXPECT_NE(stop, DefaultStopBits);
    }
  }
  Run([&] {
    EXPECT_EQ(SerialPortSetAttributes(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  });
}

TEST_F(SerialPortClassTest, NewLineSettingsWaitForTheLastByteToLeave) {
  UINT8 text[] = "0123";
  UINT64 baud = 9600;
  UINT32 fifo = 0, timeout = 0;
  EFI_PARITY_TYPE parity = NoParity;
  UINT8 bits = 8;
  EFI_STOP_BITS_TYPE stop = OneStopBit;
  Run([&] {
    SerialPortWrite(text, 4);
    SerialPortSetAttributes(&baud, &fifo, &timeout, &parity, &bits, &stop);
  });
  // Holds the transmitter-empty bit (0x40) of the latest line status read at 0x3FD. That bit is
  // set only when the shift register is empty too, not just the holding register.
  bool empty_seen = false;
  for (const auto &a : M().Recorder().PortLog()) {
    if (a.port == 0x3FD && !a.write) empty_seen = (a.value & 0x40) != 0;
    if (a.port == 0x3FB && a.write) {
      EXPECT_TRUE(empty_seen) << "line control written while bytes were on the line";
      // Only the first write to line control at 0x3FB counts, as that is where the settings begin
      // to change.
      break;
    }
  }
  // Shows that the settings were programmed after the wait (115200 / 9600 = 12); the loop alone
  // would also pass with no line control write at all.
  EXPECT_EQ(Uart(0x3F8).Divisor(), 12u);
}

}  // namespace
