// The readable report: what a firmware engineer looks at first, in the order the platform showed it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "Kit/CricMap.h"
#include "Render/AnsiScreen.h"
#include "Report.h"
#include "Simulator/Scenario/TerminalText.h"

namespace sim {
namespace {

// Builds the readable report of one run as a single string. RenderTextReport writes the header
// lines, then passes one shared string stream to a helper for each larger section, so the order of
// those calls is the order on the page. Section starts a block with a blank line and its title,
// and the small formatters turn times, types, status bytes and record bytes into words. The
// helpers only read the RunReport, and a section with nothing to list mostly says so rather than
// vanish.
void Section(std::ostringstream &out, const std::string &title) { out << "\n" << title << "\n"; }

// Dividing by a double keeps the fraction: 1,234,567 ns becomes "1.235 ms". The longest uint64_t
// value needs 21 characters, so 32 bytes hold any input.
std::string Ms(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f ms", ns / 1e6);
  return text;
}

std::string TypeName(int type) {
  return type == 1 ? "log entry" : type == 2 ? "silent message" : "type " + std::to_string(type);
}

// Text where every byte is printable, hex otherwise.
std::string ShowData(const std::vector<uint8_t> &bytes) {
  bool printable = !bytes.empty();
  for (uint8_t b : bytes) printable = printable && b >= 0x20 && b < 0x7F;
  // An empty record gets words of its own, as neither empty quotes nor empty hex would tell the
  // reader much. Otherwise one byte outside 0x20..0x7E decides for the whole record: 41 42 shows
  // as "AB", while 41 0A goes to HexBytes.
  if (bytes.empty()) return "(no data)";
  return printable ? "\"" + std::string(bytes.begin(), bytes.end()) + "\"" : HexBytes(bytes);
}

std::string CricMeaning(const std::vector<uint8_t> &b) {
  // Both bytes are indexed below, so any other size has to leave here.
  if (b.size() != 2) return "";
  const bool failed = b[0] & kit::kStatusFailed, shown = b[1] & kit::kStatusNoticeShown;
  std::string words = failed ? "failed: later sends are refused" : "healthy: sends are accepted";
  // The notice bit is reported even on a healthy interface; its absence is worth words only after
  // a failure.
  words += shown ? "; failure notice shown" : failed ? "; failure notice not shown yet" : "";
  // Masking out the one known bit of each byte leaves any bit this function has no words for.
  if ((b[0] & ~kit::kStatusFailed) || (b[1] & ~kit::kStatusNoticeShown)) words += "; other bits set";
  return words;
}

void Screen(std::ostringstream &out, const RunReport &r, const TextReportStyle &style) {
  const int cursor = r.cursor;
  // The cursor is a cell index: 400 (0x0190) is row 5, column 0. 0xFFFF has to be tested first, or
  // it would print as row 819.
  Section(out,
          "Screen (80 x 25 text, cursor " +
              (cursor == 0xFFFF ? std::string("0xFFFF: console disabled")
                                : "row " + std::to_string(cursor / 80) + ", column " + std::to_string(cursor % 80)) +
              ")");
  // With the real cells at hand their attributes count, so the style's colour applies; the pointer
  // must cover the full 80 x 25 page.
  if (style.screen_cells != nullptr) {
    out << render::RenderAnsi(render::TextScreen{style.screen_cells}, {style.colour, render::BlinkBit::kIgnore});
    return;
  }
  // Two bytes per cell, 80 x 25 x 2 = 4000: the character at the even offset, its attribute after
  // it. The last cell, 24 x 80 + 79 = 1999, fills bytes 3998 and 3999.
  std::vector<uint8_t> page(4000);
  for (int row = 0; row < 25; ++row) {
    const std::string &text = r.screen[row];
    for (int col = 0; col < 80; ++col) {
      // Rows shorter than 80 are padded with blanks, longer ones are cut at the edge.
      page[(row * 80 + col) * 2] = col < static_cast<int>(text.size()) ? text[col] : ' ';
      page[(row * 80 + col) * 2 + 1] = 0x07;
    }
  }
  out << render::RenderAnsi(render::TextScreen{page.data()}, {render::AnsiColour::kNone, render::BlinkBit::kIgnore});
}

void Serial(std::ostringstream &out, const RunReport &r) {
  Section(out, "Serial console (bytes as each UART sent them)");
  bool any = false;
  for (const auto &[base, bytes] : r.serial) {
    if (bytes.empty()) continue;
    any = true;
    out << "  UART " << UartName(base) << ":\n";
    // Splitting after escaping lets each line carry its own "| " mark; a newline at the very end
    // adds no empty line.
    std::istringstream lines(EscapeSerial(bytes));
    for (std::string line; std::getline(lines, line);) out << "  | " << line << "\n";
  }
  if (!any) out << "  (nothing sent)\n";
}

void DebugLog(std::ostringstream &out, const RunReport &r) {
  Section(out, "Debug log (decoded from the debug library's status codes)");
  if (r.debug_log.empty()) out << "  (no message reported)\n";
  for (const DebugMessage &d : r.debug_log) {
    // A copy, since the trimming below must not change the report. Only newlines at the two ends
    // go; inner ones stay.
    std::string text = d.text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    while (!text.empty() && text.front() == '\n') text.erase(0, 1);
    char level[24];
    // Pads short level names to 8 columns so the messages line up; snprintf cuts a long list of
    // names at 23 characters.
    std::snprintf(level, sizeof(level), "%-8s", DebugLevelNames(d.level).c_str());
    out << "  " << level << " " << TerminalText(text, std::string::npos, true) << "\n";
  }
  Section(out, "Assertions");
  if (r.assertions.empty()) out << "  (none)\n";
  for (const AssertionRecord &a : r.assertions)
    out << "  " << TerminalText(a.file) << ":" << a.line << ": " << TerminalText(a.expression) << "\n";
  if (!r.breakpoints_ns.empty()) {
    out << "  breakpoint traps at";
    // Whole microseconds, rounded down: 1,999 ns prints as 1 us.
    for (uint64_t t : r.breakpoints_ns) out << " " << t / 1000 << " us";
    out << "\n";
  }
}

void Sends(std::ostringstream &out, const RunReport &r) {
  Section(out, "Sends through the log PPI");
  if (r.sends.empty()) out << "  (none)\n";
  int n = 0;
  for (const SendRecord &s : r.sends) {
    out << "  #" << ++n << " " << TypeName(s.type) << ", " << s.length << " bytes: " << SendResultName(s);
    if (!s.located) out << " (log PPI not found)";
    out << ", " << s.polls << " GPO polls, " << Ms(s.duration_ns) << "\n";
  }
  Section(out, "Management processor received");
  if (r.mp_received.empty()) out << "  (nothing)\n";
  // Numbering starts again, so #2 below is the second record received, which need not be send #2.
  n = 0;
  for (const MpMessage &m : r.mp_received) {
    out << "  #" << ++n << " " << TypeName(m.type) << ", " << m.length << " bytes: " << ShowData(m.data)
        << (m.malformed ? "  (MALFORMED record)" : "") << "\n";
  }
}

void ExpectSection(std::ostringstream &out, const RunReport &r) {
  // A scenario without [expect] still fails on a run that did not complete: that failure is shown.
  if (!r.expect_present && r.failures.empty()) return;
  Section(out, "Expectations");
  // Reached without failures only when the scenario has an [expect] block, because of the return
  // above.
  if (r.failures.empty()) out << "  all met\n";
  for (const ExpectFailure &f : r.failures) {
    out << "  FAILED " << TerminalText(r.scenario) << (f.line != 0 ? ":" + std::to_string(f.line) : std::string())
        << ": " << f.key << ": ";
    if (!f.message.empty()) {
      out << TerminalText(f.message, 2 * kMessageValueBytes) << "\n";
    } else {
      out << "expected " << TerminalText(f.expected, kMessageValueBytes) << ", got "
          << TerminalText(f.actual, kMessageValueBytes) << "\n";
    }
  }
}

// The mailbox's type and length fields, as the bytes stand in NVRAM.
std::string MailboxField(const std::vector<uint8_t> &mailbox, size_t at) {
  // Both ends are clamped to the size, so a short mailbox gives fewer bytes instead of reading
  // past the end: with 3 bytes and at = 2, one byte is shown.
  return HexBytes(std::vector<uint8_t>(mailbox.begin() + std::min(at, mailbox.size()),
                                       mailbox.begin() + std::min(at + 2, mailbox.size())));
}

}  // namespace

std::string RenderTextReport(const RunReport &r, const TextReportStyle &style) {
  std::ostringstream out;
  // The scenario's own words reach the terminal only escaped and cut.
  out << "Scenario " << TerminalText(r.scenario);
  if (!r.description.empty()) out << ": " << TerminalText(r.description, kMessageValueBytes);
  out << "\n";
  out << "  entry status   " << StatusName(r.entry_status) << " (log PPI "
      << (r.ppi_installed ? "installed" : "not installed") << ")\n";
  out << "  outcome        " << r.outcome << "\n";
  out << "  platform time  " << Ms(r.platform_time_ns) << "\n";

  Screen(out, r, style);
  Serial(out, r);
  DebugLog(out, r);
  Sends(out, r);
  Section(out, "CRIC interface status (NVRAM 0x4FE)");
  out << "  " << HexBytes(r.cric_status) << ": " << CricMeaning(r.cric_status) << "\n";
  out << "  mailbox at 0x500: type " << MailboxField(r.mailbox, 0) << ", length " << MailboxField(r.mailbox, 2) << "\n";
  ExpectSection(out, r);
  return out.str();
}

}  // namespace sim
