// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Keys.h"

#include <cstring>

namespace sim {

// Holds the vocabulary of scenario files as two constant tables, one of the TOML tables and one of
// the keys inside them, each key with its help text. The two are joined by name: a key's first
// field repeats the name of the table it belongs to, with the empty string for the top level.
// KnownKeys walks them to list what one table accepts. Everything here is constant data, so there
// is no set-up and no order of calls to keep.
const ScenarioTable kScenarioTables[] = {
    {"", "top level", false},      {"platform", "[platform]", false},
    {"screen", "[screen]", false}, {"nvram", "[nvram]", true},
    {"mp", "[mp]", false},         {"fault", "[[fault]]", false},
    {"send", "[[send]]", false},   {"expect", "[expect]", false},
};
// Taken from the array itself, so it follows when a row is added; now it is 8. Code that sees only
// the header's declaration, which gives no bound, cannot use sizeof on the array and needs this
// count.
const std::size_t kScenarioTableCount = sizeof kScenarioTables / sizeof kScenarioTables[0];

// The first field must match a name in kScenarioTables exactly, or KnownKeys would not list the
// row under any of those tables. Row order is the order in which KnownKeys returns the names, so
// the rows of a table are kept together. The [nvram] row is different: its key is a sample line,
// not a name to match, because that table's keys are offsets. A long meaning is split into
// adjacent literals, which the compiler joins without a space, so each piece carries its own at
// the break.
const ScenarioKey kScenarioKeys[] = {
    {"", "description", "the line `list` shows"},
    {"platform", "nvram_ppi", "the NVRAM access PPI is installed at dispatch (`true`)"},
    {"platform", "scan_chain_ppi", "the scan chain PPI is installed at dispatch (`true`)"},
    {"platform", "pcd_ppi", "the PCD PPI is installed at dispatch (`true`)"},
    {"platform", "lpc_bridge",
     "the LPC function at 0:31.0 is there (`true`; `false`: its registers and the PM timer read all ones, as on QEMU's "
     "`pc` machine)"},
    {"platform", "generic_bmc_notice", "PcdUseGenericBmcNotice as the PCD PPI answers it (`false`)"},
    {"platform", "cursor",
     "the early console's cursor word at 0xBFFD2: a cell index, row x 80 + column, 0..1999; `0xFFFF` disables the "
     "console (`0x0190`: row 5, column 0)"},
    {"platform", "assert_action",
     "CMOS byte 0x80: after an assertion 0 continues, 2 takes a breakpoint and continues, any other value "
     "dead-loops (`0`)"},
    {"platform", "debug_level", "NVRAM byte 0x275, the debug level selector 0..255 (`10`)"},
    {"platform", "custom_debug_mask", "NVRAM 0x427..0x42A, little-endian: the print mask of selector 9 (`0`)"},
    {"platform", "debug_print_mask",
     "a print mask for the whole machine: written as selector 9 with this mask, so not with `debug_level` or "
     "`custom_debug_mask` (none)"},
    {"platform", "uart", "NVRAM byte 0x274: 0 no serial output, 1 COM1 (0x3F8), 2 COM2 (0x2F8), others invalid (`1`)"},
    {"platform", "uart_baud", "both UARTs' speed in bits per second at divisor 1, 50..4,000,000 (`115200`)"},
    {"platform", "nvram_window",
     "the NVRAM device's memory window: `\"mmio\"`, `\"mmio-no-answer\"`, `\"absent\"` (`\"mmio\"`)"},
    {"platform", "hang_limit_s",
     "platform seconds one boot or one send may take, 1..3600; past it that run stops as `hung` and the next send "
     "starts with a limit of its own (`120`)"},
    {"screen", "rows", "initial text of the top rows, at most 25 of at most 80 characters, attribute 0x07"},
    {"nvram", "\"0x4FE\" = \"02 02\"",
     "bytes written at an offset before the boot; the offset hexadecimal (`0x4FE`) or decimal (`1278`), never with "
     "a leading 0 (`\"0400\"` is refused), below 0xC0000"},
    {"mp", "ack", "how the processor clears the GPO: `\"after_us\"`, `\"never\"`, `\"after_reads\"` (`\"after_us\"`)"},
    {"mp", "ack_after_us", "microseconds of platform time from each raise to the clear, 0..3,600,000,000 (`500`)"},
    {"mp", "ack_after_reads", "GPO reads after each raise that still see it raised; the next sees it clear (`0`)"},
    {"mp", "fail_read_at",
     "the one read of the CRIC GPO that fails, counted from 1 over the whole run (boot and every send), not per "
     "send; 0: none (`0`)"},
    {"mp", "fail_read_status", "the status that read returns (`\"EFI_DEVICE_ERROR\"`)"},
    {"fault", "call", "the platform call that fails: a fault point (`logkel-sim faults`)"},
    {"fault", "nth", "which call of that point fails, counted from 1 over the whole run; 0: every call (`0`)"},
    {"fault", "status", "the status the call returns instead of doing its work (`\"EFI_DEVICE_ERROR\"`)"},
    {"send", "type", "the log entry type, 0..65535 (`1`)"},
    {"send", "data", "the entry's bytes as text, at most 65,535; not with `hex` (none)"},
    {"send", "hex", "the entry's bytes as hex pairs (`\"41 42\"`), at most 65,535; not with `data` (none)"},
    {"send", "length", "the length passed, 0..65535; beyond the bytes given it reads zeros (the bytes' count)"},
    {"send", "null_data", "pass a NULL data pointer (`false`)"},
    {"send", "mp_ack", "the processor's `ack` from this send on (unchanged)"},
    {"expect", "entry_status", "the status name the module's entry returns"},
    {"expect", "send_status",
     "one status per `[[send]]`, in order; `\"dead loop\"` or `\"hung\"` for a send that never returned"},
    {"expect", "cric_status",
     "the two interface status bytes at NVRAM 0x4FE after the run, as hex pairs (`\"02 00\"`)"},
    {"expect", "screen_contains", "texts each found in a screen row"},
    {"expect", "screen_absent", "texts found in no screen row"},
    {"expect", "serial_contains", "texts each found in the bytes of a UART"},
    {"expect", "serial_ports", "exactly the UARTs that received bytes: `\"0x3F8\"`, `\"0x2F8\"`"},
    {"expect", "debug_contains", "texts each found in a decoded debug message"},
    {"expect", "debug_absent", "texts found in no decoded debug message"},
    {"expect", "assertion_contains", "texts each found in an assertion's expression"},
    {"expect", "assertion_count", "how many assertions the run raised"},
    {"expect", "breakpoint_count", "how many breakpoint traps the run took"},
    {"expect", "mp_received_count", "how many records the management processor took from the mailbox"},
    {"expect", "outcome",
     "the start of the run's outcome: `\"completed\"`, `\"dead loop\"`, `\"hung\"` (`\"completed\"`, also without "
     "the key)"},
};
// Counts rows over all tables together, not the keys of one table. Both counts and both arrays are
// const, which would keep them private to this source file; the extern declarations in the
// included header make them visible elsewhere.
const std::size_t kScenarioKeyCount = sizeof kScenarioKeys / sizeof kScenarioKeys[0];

// Works by name alone: "mp" gives its five keys, from ack to fail_read_status. The empty name
// gives description and then the seven table names, since at the top level a table is itself a
// key. A name that matches nothing gives an empty list, not an error.
std::vector<std::string> KnownKeys(const std::string &table) {
  std::vector<std::string> out;
  // table is a std::string, so this compares the characters and not the addresses of the literals.
  // For an any_key table the result is the sample row, so a caller must look at any_key before
  // treating it as the list of permitted names.
  for (const ScenarioKey &k : kScenarioKeys)
    if (table == k.table) out.push_back(k.key);
  if (table.empty())
    for (const ScenarioTable &t : kScenarioTables)
      if (*t.name != '\0') out.push_back(t.name);
  // The strings are copies, so the caller may sort or change them without touching the tables. At
  // the top level the unnamed row is skipped above, so the result holds no empty name.
  return out;
}

}  // namespace sim
