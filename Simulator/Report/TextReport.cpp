// The readable report: what a firmware engineer looks at first, in the order the platform showed it.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#include <cstdio>
#include <sstream>

#include "Kit/CricMap.h"
#include "Render/AnsiScreen.h"
#include "Report.h"
#include "Simulator/Scenario/TerminalText.h"

namespace sim {
namespace {

using nlohmann::json;

void Section(std::ostringstream &out, const std::string &title) { out << "\n" << title << "\n"; }

std::string Ms(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f ms", ns / 1e6);
  return text;
}

std::string TypeName(int type) {
  return type == 1 ? "log entry" : type == 2 ? "silent message" : "type " + std::to_string(type);
}

// The bytes from "02 00 41" hex.
std::vector<uint8_t> FromHex(const std::string &hex) {
  std::vector<uint8_t> bytes;
  for (size_t at = 0; at + 1 < hex.size(); at += 3)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
  return bytes;
}

// Text where every byte is printable, hex otherwise.
std::string ShowData(const std::string &hex) {
  const std::vector<uint8_t> bytes = FromHex(hex);
  bool printable = !bytes.empty();
  for (uint8_t b : bytes) printable = printable && b >= 0x20 && b < 0x7F;
  if (bytes.empty()) return "(no data)";
  return printable ? "\"" + std::string(bytes.begin(), bytes.end()) + "\"" : hex;
}

std::string CricMeaning(const std::string &status) {
  const std::vector<uint8_t> b = FromHex(status);
  if (b.size() != 2) return "";
  const bool failed = b[0] & kit::kStatusFailed, shown = b[1] & kit::kStatusNoticeShown;
  std::string words = failed ? "failed: later sends are refused" : "healthy: sends are accepted";
  words += shown ? "; failure notice shown" : failed ? "; failure notice not shown yet" : "";
  if ((b[0] & ~kit::kStatusFailed) || (b[1] & ~kit::kStatusNoticeShown)) words += "; other bits set";
  return words;
}

void Screen(std::ostringstream &out, const json &r, const TextReportStyle &style) {
  const int cursor = r["cursor"].get<int>();
  Section(out,
          "Screen (80 x 25 text, cursor " +
              (cursor == 0xFFFF ? std::string("0xFFFF: console disabled")
                                : "row " + std::to_string(cursor / 80) + ", column " + std::to_string(cursor % 80)) +
              ")");
  if (style.screen_cells != nullptr) {
    out << render::RenderAnsi(render::TextScreen{style.screen_cells}, {style.colour, render::BlinkBit::kIgnore});
    return;
  }
  std::vector<uint8_t> page(4000);
  for (int row = 0; row < 25; ++row) {
    const std::string text = r["screen"][row].get<std::string>();
    for (int col = 0; col < 80; ++col) {
      page[(row * 80 + col) * 2] = col < static_cast<int>(text.size()) ? text[col] : ' ';
      page[(row * 80 + col) * 2 + 1] = 0x07;
    }
  }
  out << render::RenderAnsi(render::TextScreen{page.data()}, {render::AnsiColour::kNone, render::BlinkBit::kIgnore});
}

void Serial(std::ostringstream &out, const json &r) {
  Section(out, "Serial console (bytes as each UART sent them)");
  bool any = false;
  for (const auto &[port, text] : r["serial"].items()) {
    const std::string bytes = text.get<std::string>();
    if (bytes.empty()) continue;
    any = true;
    out << "  UART " << port << ":\n";
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) out << "  | " << line << "\n";
  }
  if (!any) out << "  (nothing sent)\n";
}

void DebugLog(std::ostringstream &out, const json &r) {
  Section(out, "Debug log (decoded from the debug library's status codes)");
  if (r["debug_log"].empty()) out << "  (no message reported)\n";
  for (const auto &d : r["debug_log"]) {
    std::string text = d["text"].get<std::string>();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    while (!text.empty() && text.front() == '\n') text.erase(0, 1);
    char level[24];
    std::snprintf(level, sizeof(level), "%-8s", d.value("levels", d["level"].get<std::string>()).c_str());
    out << "  " << level << " " << TerminalText(text, std::string::npos, true) << "\n";
  }
  Section(out, "Assertions");
  if (r["assertions"].empty()) out << "  (none)\n";
  for (const auto &a : r["assertions"]) {
    out << "  " << TerminalText(a["file"].get<std::string>()) << ":" << a["line"].get<uint32_t>() << ": "
        << TerminalText(a["expression"].get<std::string>()) << "\n";
  }
  if (!r["breakpoints_us"].empty()) {
    out << "  breakpoint traps at";
    for (const auto &t : r["breakpoints_us"]) out << " " << t.get<uint64_t>() << " us";
    out << "\n";
  }
}

void Sends(std::ostringstream &out, const json &r) {
  Section(out, "Sends through the log PPI");
  if (r["sends"].empty()) out << "  (none)\n";
  int n = 0;
  for (const auto &s : r["sends"]) {
    out << "  #" << ++n << " " << TypeName(s["type"].get<int>()) << ", " << s["length"].get<int>()
        << " bytes: " << s["status"].get<std::string>();
    if (!s.value("located", true)) out << " (log PPI not found)";
    out << ", " << s["polls"].get<uint32_t>() << " GPO polls, "
        << Ms(s.value("platform_ns", s["platform_us"].get<uint64_t>() * 1000)) << "\n";
  }
  Section(out, "Management processor received");
  if (r["mp_received"].empty()) out << "  (nothing)\n";
  n = 0;
  for (const auto &m : r["mp_received"]) {
    out << "  #" << ++n << " " << TypeName(m["type"].get<int>()) << ", " << m["length"].get<int>()
        << " bytes: " << ShowData(m["data"].get<std::string>())
        << (m.contains("malformed") ? "  (MALFORMED record)" : "") << "\n";
  }
}

void ExpectSection(std::ostringstream &out, const json &r) {
  if (!r.contains("expect")) return;
  const json &failures = r["expect"]["failures"];
  // A scenario without [expect] still fails on a run that did not complete: that failure is shown.
  if (!r["expect"]["present"].get<bool>() && failures.empty()) return;
  Section(out, "Expectations");
  if (failures.empty()) out << "  all met\n";
  for (const auto &f : failures) {
    const uint32_t line = f["line"].get<uint32_t>();
    out << "  FAILED " << TerminalText(r["scenario"].get<std::string>())
        << (line != 0 ? ":" + std::to_string(line) : std::string()) << ": " << f["key"].get<std::string>() << ": ";
    if (f.contains("message")) {
      out << TerminalText(f["message"].get<std::string>(), 2 * kMessageValueBytes) << "\n";
    } else {
      out << "expected " << TerminalText(f["expected"].get<std::string>(), kMessageValueBytes) << ", got "
          << TerminalText(f["actual"].get<std::string>(), kMessageValueBytes) << "\n";
    }
  }
}

}  // namespace

std::string RenderTextReport(const json &r, const TextReportStyle &style) {
  std::ostringstream out;
  // The scenario's own words reach the terminal only escaped and cut.
  out << "Scenario " << TerminalText(r.value("scenario", ""));
  if (!r.value("description", "").empty())
    out << ": " << TerminalText(r["description"].get<std::string>(), kMessageValueBytes);
  out << "\n";
  out << "  entry status   " << r["entry_status"].get<std::string>() << " (log PPI "
      << (r["ppi_installed"].get<bool>() ? "installed" : "not installed") << ")\n";
  out << "  outcome        " << r["outcome"].get<std::string>() << "\n";
  out << "  platform time  " << Ms(r.value("platform_time_ns", r["platform_time_us"].get<uint64_t>() * 1000)) << "\n";

  Screen(out, r, style);
  Serial(out, r);
  DebugLog(out, r);
  Sends(out, r);
  const std::string cric = r["cric_status"].get<std::string>();
  Section(out, "CRIC interface status (NVRAM 0x4FE)");
  out << "  " << cric << ": " << CricMeaning(cric) << "\n";
  const std::string mailbox = r["mailbox"].get<std::string>();
  out << "  mailbox at 0x500: type " << mailbox.substr(0, 5) << ", length " << mailbox.substr(6, 5) << "\n";
  ExpectSection(out, r);
  return out.str();
}

}  // namespace sim
