#include <sstream>

#include "Report.h"

namespace sim {

namespace {

void Section(std::ostringstream &out, const char *title) { out << "\n== " << title << " ==\n"; }

// Long hex strings wrapped at 16 bytes a line, with the offset of each line.
void HexBlock(std::ostringstream &out, const std::string &hex, unsigned base) {
  const size_t per_line = 16 * 3;
  for (size_t at = 0; at < hex.size(); at += per_line) {
    char offset[16];
    std::snprintf(offset, sizeof(offset), "  %04X: ", base + static_cast<unsigned>(at / 3));
    out << offset << hex.substr(at, per_line - 1) << "\n";
  }
}

}  // namespace

std::string RenderTextReport(const nlohmann::json &r) {
  std::ostringstream out;
  out << "scenario:      " << r.value("scenario", "") << "\n";
  out << "entry status:  " << r["entry_status"].get<std::string>() << "\n";
  out << "log PPI:       " << (r["ppi_installed"].get<bool>() ? "installed" : "not installed") << "\n";
  out << "CRIC status:   " << r["cric_status"].get<std::string>() << "\n";
  out << "platform time: " << r["platform_time_us"].get<uint64_t>() << " us\n";
  out << "outcome:       " << r["outcome"].get<std::string>() << "\n";

  Section(out, "sends");
  for (const auto &s : r["sends"]) {
    out << "  type " << s["type"].get<int>() << ", " << s["length"].get<int>() << " bytes: "
        << s["status"].get<std::string>() << " after " << s["polls"].get<uint32_t>() << " polls, "
        << s["platform_us"].get<uint64_t>() << " us\n";
  }
  Section(out, "management processor received");
  for (const auto &m : r["mp_received"]) {
    out << "  type " << m["type"].get<int>() << ", " << m["length"].get<int>() << " bytes: " << m["data"].get<std::string>()
        << (m.contains("malformed") ? "  (malformed)" : "") << "\n";
  }
  Section(out, "debug log");
  for (const auto &d : r["debug_log"]) {
    std::string text = d["text"].get<std::string>();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    out << "  [" << d["level"].get<std::string>() << "] " << text << "\n";
  }
  Section(out, "assertions");
  for (const auto &a : r["assertions"]) {
    out << "  " << a["file"].get<std::string>() << "(" << a["line"].get<uint32_t>()
        << "): " << a["expression"].get<std::string>() << "\n";
  }
  Section(out, "status codes");
  for (const auto &e : r["events"]) {
    out << "  type " << e["type"].get<std::string>() << " value " << e["value"].get<std::string>() << " caller "
        << (e["caller"].is_null() ? std::string("-") : e["caller"].get<std::string>()) << "\n";
  }
  Section(out, "mailbox (NVRAM 0x500)");
  HexBlock(out, r["mailbox"].get<std::string>(), 0x500);

  Section(out, "screen");
  out << "  +" << std::string(80, '-') << "+\n";
  for (const auto &row : r["screen"]) out << "  |" << row.get<std::string>() << "|\n";
  out << "  +" << std::string(80, '-') << "+\n";
  out << "  cursor: " << r["cursor"].get<int>() << " (row " << r["cursor"].get<int>() / 80 << ", column "
      << r["cursor"].get<int>() % 80 << ")\n";

  Section(out, "serial");
  out << r["serial"].get<std::string>() << "\n";
  return out.str();
}

}  // namespace sim
