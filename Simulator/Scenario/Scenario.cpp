// SPDX-License-Identifier: BSD-2-Clause-Patent
#include "Scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "Simulator/Scenario/Expect.h"
#include "Simulator/Scenario/TerminalText.h"
#include "Simulator/Scenario/TomlReader.h"

#include "Simulator/Board/PlatformBoard.h"
#include "Simulator/Devices/NvramDevice.h"

namespace sim {

ScenarioError::ScenarioError(const std::string &f, uint32_t l, const std::string &k, const std::string &problem,
                             std::size_t problem_bytes)
    : std::runtime_error(TerminalText(f) + ":" + std::to_string(l) + ": " + TerminalText(k, kMessageKeyBytes) + ": " +
                         TerminalText(problem, problem_bytes)),
      file(f),
      line(l),
      key(k) {}

namespace {

// toml++ reads a dotted key of any length, but walks and frees the tree it builds recursively: a key of
// 100,000 parts overflows the stack. This scan refuses such text before toml++ sees it. It follows
// TOML's strings, comments, table headers and keys, and counts the parts of every key and table name.
// How deeply arrays and inline tables nest, the other way to a deep tree, toml++ bounds itself
// (TOML_MAX_NESTED_VALUES, set for this library to kMaxValueNesting: a value in an array counts a level).
class KeyScan {
 public:
  KeyScan(const std::string &text, const std::string &name) : text_(text), name_(name) {}

  void Run() {
    for (size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '\n') {
        ++line_;
        if (open_.empty()) mode_ = Mode::statement;
      } else if (c == '#') {
        while (i + 1 < text_.size() && text_[i + 1] != '\n') ++i;
      } else if (c == '"' || c == '\'') {
        if (mode_ == Mode::statement) {
          header_ = false;
          StartKey(i);
        }
        i = SkipString(i);
      } else if (c != ' ' && c != '\t' && c != '\r') {
        Step(c, i);
      }
    }
  }

 private:
  enum class Mode { statement, key, value };

  void StartKey(size_t at) {
    mode_ = Mode::key;
    parts_ = 1;
    key_start_ = at;
  }

  // A string, skipped whole: in a key it is one part, whatever it holds. Returns where the main loop
  // goes on from: the closing quote, or before the line feed it counts.
  size_t SkipString(size_t i) {
    const char c = text_[i];
    const size_t n = text_.size();
    const bool multi_line = text_.compare(i, 3, std::string(3, c)) == 0;
    const std::string delimiter(multi_line ? 3 : 1, c);
    for (size_t j = i + delimiter.size(); j < n; ++j) {
      if (text_[j] == '\n') {
        if (!multi_line) return j - 1;  // unterminated: toml++ stops at this line
        ++line_;
      } else if (c == '"' && text_[j] == '\\') {
        if (j + 1 < n && text_[j + 1] == '\n') ++line_;
        ++j;
      } else if (text_.compare(j, delimiter.size(), delimiter) == 0) {
        j += delimiter.size() - 1;
        while (multi_line && j + 1 < n && text_[j + 1] == c) ++j;  // quotes just before the closing three
        return j;
      }
    }
    return n - 1;
  }

  void Step(char c, size_t i) {
    switch (mode_) {
      case Mode::statement:
        header_ = c == '[';
        if (header_ && i + 1 < text_.size() && text_[i + 1] == '[') ++i;
        StartKey(header_ ? i + 1 : i);
        break;
      case Mode::key:
        if (c == '.' && ++parts_ > kMaxKeyParts) FailKey(i);
        if ((c == '=' && !header_) || (c == ']' && header_)) mode_ = Mode::value;  // after ']' only a comment
        if (c == '}' && !open_.empty()) {
          open_.pop_back();  // an empty inline table
          mode_ = Mode::value;
        }
        break;
      case Mode::value:
        if (c == '[' || c == '{') open_.push_back(c);
        if (c == '{' || (c == ',' && !open_.empty() && open_.back() == '{')) StartKey(i + 1);
        if ((c == ']' || c == '}') && !open_.empty()) open_.pop_back();
        break;
    }
  }

  [[noreturn]] void FailKey(size_t at) const {
    throw ScenarioError(name_, line_, text_.substr(key_start_, std::min<size_t>(at - key_start_, kMessageKeyBytes + 1)),
                        "a key of more than " + std::to_string(kMaxKeyParts) + " dotted parts");
  }

  const std::string &text_;
  const std::string &name_;
  Mode mode_ = Mode::statement;
  std::string open_;  // '[' and '{' of the arrays and inline tables around the position
  bool header_ = false;
  unsigned parts_ = 0;
  size_t key_start_ = 0;
  uint32_t line_ = 1;
};

static_assert(TOML_MAX_NESTED_VALUES == kMaxValueNesting, "the value nesting limit is toml++'s");

// Where keys that set NVRAM bytes stand, so two of them on one byte can be refused by name.
struct NvramKey {
  std::string key;
  uint32_t line;
  uint32_t offset;
  uint32_t size;
};

uint32_t LineOf(const toml::node &node) { return static_cast<uint32_t>(node.source().begin.line); }

void ReadPlatform(const Reader &r, const toml::table &t, Scenario &s, std::vector<NvramKey> &nvram_keys) {
  r.OnlyKeys(t, "platform");
  MachineConfig &c = s.config;
  BoardConfig &b = s.board;
  for (const auto &[k, node] : t) {
    std::string key = "platform." + std::string(k.str());
    if (k == "nvram_ppi") b.nvram_ppi = r.Bool(node, key);
    if (k == "scan_chain_ppi") b.scan_chain_ppi = r.Bool(node, key);
    if (k == "pcd_ppi") b.pcd_ppi = r.Bool(node, key);
    if (k == "lpc_bridge") b.lpc_bridge = r.Bool(node, key);
    if (k == "generic_bmc_notice") b.generic_bmc_notice = r.Bool(node, key);
    if (k == "cursor") c.cursor = static_cast<uint16_t>(r.Int(node, key, 0, 0xFFFF));
    if (k == "assert_action") c.assert_action = static_cast<uint32_t>(r.Int(node, key, 0, 0xFF));
    if (k == "debug_print_mask") c.debug_print_mask = static_cast<uint32_t>(r.Int(node, key, 0, 0xFFFFFFFFll));
    if (k == "nvram_window" && !NvramDevice::ParseMode(r.String(node, key), &b.nvram_window))
      r.Fail(node, key, "expected \"mmio\", \"mmio-no-answer\" or \"absent\"");
    if (k == "uart") b.uart = static_cast<uint8_t>(r.Int(node, key, 0, 0xFF));
    if (k == "debug_level") b.debug_level = static_cast<uint8_t>(r.Int(node, key, 0, 0xFF));
    if (k == "custom_debug_mask") b.custom_debug_mask = static_cast<uint32_t>(r.Int(node, key, 0, 0xFFFFFFFFll));
    if (k == "uart_baud") b.uart_baud = static_cast<uint32_t>(r.Int(node, key, 50, 4000000));
    if (k == "hang_limit_s") c.hang_limit_ns = static_cast<uint64_t>(r.Int(node, key, 1, 3600)) * 1'000'000'000ull;
    // The board writes these into NVRAM at start.
    for (const NvramSettingBytes &at : NvramBytesOfSetting(k.str()))
      nvram_keys.push_back({key, LineOf(node), at.offset, at.size});
  }
}

// Hexadecimal with 0x, or decimal; a leading 0 before more digits is refused rather than read as octal.
// Values past 32 bits stay past the NVRAM instead of wrapping.
bool ParseOffset(const std::string &text, uint64_t *offset) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (text.empty() || (!hex && text.size() > 1 && text[0] == '0')) return false;
  uint64_t value = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (hex ? !std::isxdigit(ch) : !std::isdigit(ch)) return false;
    const uint64_t digit = std::isdigit(ch) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
    value = std::min<uint64_t>(value * (hex ? 16 : 10) + digit, uint64_t{1} << 40);
  }
  *offset = value;
  return true;
}

void ReadScreen(const Reader &r, const toml::table &t, MachineConfig &c) {
  r.OnlyKeys(t, "screen");
  if (const toml::node *rows = t.get("rows")) {
    if (!rows->is_array()) r.Fail(*rows, "screen.rows", "expected an array of strings");
    const toml::array &list = *rows->as_array();
    if (list.size() > 25) r.Fail(*rows, "screen.rows", "at most 25 rows");
    for (const toml::node &row : list) {
      std::string text = r.String(row, "screen.rows");
      if (text.size() > 80) r.Fail(row, "screen.rows", "a row holds at most 80 characters");
      c.screen_rows.push_back(text);
    }
  }
}

void ReadNvram(const Reader &r, const toml::table &t, MachineConfig &c, std::vector<NvramKey> &nvram_keys) {
  for (const auto &[k, node] : t) {
    std::string key = "nvram." + std::string(k.str());
    std::string offset_text(k.str());
    uint64_t offset = 0;
    if (!ParseOffset(offset_text, &offset)) {
      const bool digits_only = offset_text.find_first_not_of("0123456789") == std::string::npos;
      if (digits_only && offset_text.size() > 1 && offset_text[0] == '0') {
        const size_t digits = std::min(offset_text.find_first_not_of('0'), offset_text.size() - 1);
        r.Fail(node, key,
               "a leading 0 is not read as octal: write \"0x" + offset_text.substr(digits) +
                   "\" for hexadecimal or \"" + offset_text.substr(digits) + "\" for decimal");
      }
      r.Fail(node, key, "expected an offset, hexadecimal like \"0x4FE\" or decimal like \"1278\"");
    }
    std::vector<uint8_t> bytes = r.Hex(node, key);
    if (offset > kNvramSize || bytes.size() > kNvramSize - offset) r.Fail(node, key, "beyond the NVRAM");
    c.nvram[static_cast<uint32_t>(offset)] = bytes;
    nvram_keys.push_back({key, LineOf(node), static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes.size())});
  }
}

// Two keys that set the same NVRAM byte: one would silently win, so the file is refused naming both.
// The keys are taken in the order of the file; until the first clash the ranges taken so far are
// disjoint, so one ordered search per key finds it (a file of a hundred thousand entries stays quick).
// The message names the first key that clashes and the earliest one it clashes with.
void CheckNvramOverlaps(const std::string &name, std::vector<NvramKey> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const NvramKey &a, const NvramKey &b) { return a.line < b.line; });
  std::map<uint64_t, size_t> taken;  // first byte of a range -> its key; the ranges do not overlap
  for (size_t j = 0; j < keys.size(); ++j) {
    const NvramKey &b = keys[j];
    if (b.size == 0) continue;
    const uint64_t begin = b.offset, end = uint64_t{b.offset} + b.size;
    size_t first = keys.size();
    for (auto it = taken.lower_bound(end); it != taken.begin();) {
      --it;
      const NvramKey &a = keys[it->second];
      if (uint64_t{a.offset} + a.size <= begin) break;
      if (a.key != b.key) first = std::min(first, it->second);
    }
    if (first == keys.size()) {
      taken.emplace(begin, j);
      continue;
    }
    const NvramKey &a = keys[first];
    char byte[16];
    std::snprintf(byte, sizeof byte, "0x%X", static_cast<unsigned>(std::max(a.offset, b.offset)));
    throw ScenarioError(name, b.line, b.key,
                        std::string("sets NVRAM byte ") + byte + ", which " + a.key + " (line " +
                            std::to_string(a.line) + ") sets too; give one of them");
  }
}

void ReadMp(const Reader &r, const toml::table &t, MpConfig &mp) {
  r.OnlyKeys(t, "mp");
  for (const auto &[k, node] : t) {
    std::string key = "mp." + std::string(k.str());
    if (k == "ack") mp.ack = r.Ack(node, key);
    if (k == "ack_after_us") mp.ack_after_us = static_cast<uint64_t>(r.Int(node, key, 0, 3'600'000'000ll));
    if (k == "ack_after_reads") mp.ack_after_reads = static_cast<uint32_t>(r.Int(node, key, 0, 0xFFFFFFFFll));
    if (k == "fail_read_at") mp.fail_read_at = static_cast<uint32_t>(r.Int(node, key, 0, 0xFFFFFFFFll));
    if (k == "fail_read_status") mp.fail_read_status = r.Status(node, key);
  }
}

FaultRule ReadFault(const Reader &r, const toml::table &t) {
  r.OnlyKeys(t, "fault");
  FaultRule rule;
  const toml::node *call = t.get("call");
  if (call == nullptr) {
    // The list of what is valid is never cut, however many points there are.
    const std::string problem = "missing; expected one of: " + FaultPointNames();
    throw ScenarioError(r.File(), t.source().begin.line, "fault.call", problem, problem.size());
  }
  const std::string name = r.String(*call, "fault.call");
  FaultPoint point;
  if (!ParseFaultPoint(name, &point)) {
    // The trace spells the PPI members its own way; say which point such a name means.
    std::string hint;
    for (const FaultPointInfo &info : kFaultPoints)
      if (*info.trace != '\0' && name == info.trace) hint = " (the trace's name of \"" + std::string(info.name) + "\")";
    const std::string list = "; expected one of: " + FaultPointNames();
    throw ScenarioError(r.File(), call->source().begin.line, "fault.call",
                        "unknown fault point \"" + name.substr(0, kMessageKeyBytes) + "\"" + hint + list,
                        kMessageValueBytes + list.size());
  }
  rule.call = point;
  if (const toml::node *nth = t.get("nth")) rule.nth = static_cast<uint32_t>(r.Int(*nth, "fault.nth", 0, 0xFFFFFFFFll));
  if (const toml::node *status = t.get("status")) rule.status = r.Status(*status, "fault.status");
  return rule;
}

SendStep ReadSend(const Reader &r, const toml::table &t) {
  r.OnlyKeys(t, "send");
  SendStep step;
  if (const toml::node *type = t.get("type")) step.type = static_cast<uint16_t>(r.Int(*type, "send.type", 0, 0xFFFF));
  const toml::node *data = t.get("data");
  const toml::node *hex = t.get("hex");
  if (data != nullptr && hex != nullptr) r.Fail(*hex, "send.hex", "give either data or hex, not both");
  if (data != nullptr) {
    std::string text = r.String(*data, "send.data");
    step.data.assign(text.begin(), text.end());
  }
  if (hex != nullptr) step.data = r.Hex(*hex, "send.hex");
  // Longer data would wrap the 16-bit length around: 65,536 bytes would go out as an empty message.
  if (step.data.size() > kMaxSendBytes) {
    r.Fail(data != nullptr ? *data : *hex, data != nullptr ? "send.data" : "send.hex",
           std::to_string(step.data.size()) + " bytes, more than a send's 16-bit length can say (at most " +
               std::to_string(kMaxSendBytes) + ")");
  }
  if (const toml::node *length = t.get("length"))
    step.length = static_cast<uint16_t>(r.Int(*length, "send.length", 0, 0xFFFF));
  if (const toml::node *null_data = t.get("null_data")) step.null_data = r.Bool(*null_data, "send.null_data");
  if (const toml::node *ack = t.get("mp_ack")) step.mp_ack = r.Ack(*ack, "send.mp_ack");
  return step;
}

const toml::array &ArrayOfTables(const Reader &r, const toml::node &node, const std::string &key) {
  if (!node.is_array_of_tables()) r.Fail(node, key, "expected [[" + key + "]] tables");
  return *node.as_array();
}

}  // namespace

Scenario ParseScenario(const std::string &text, const std::string &name) {
  if (text.size() > kMaxScenarioBytes) {
    throw ScenarioError(name, 0, "(file)", "larger than " + std::to_string(kMaxScenarioBytes >> 20) + " MiB");
  }
  KeyScan(text, name).Run();
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error &e) {
    // toml++ names its own limit by its macro; the file's author is told ours.
    const bool too_deep = e.description().find("TOML_MAX_NESTED_VALUES") != std::string_view::npos;
    throw ScenarioError(name, e.source().begin.line, "(syntax)",
                        too_deep
                            ? "arrays and inline tables nested more than " + std::to_string(kMaxValueNesting) + " deep"
                            : std::string(e.description()));
  }
  Reader r(name);
  Scenario scenario;
  scenario.name = name;
  r.OnlyKeys(root, "");
  std::vector<NvramKey> nvram_keys;
  for (const auto &[k, node] : root) {
    std::string key(k.str());
    if (key == "description") scenario.description = r.String(node, key);
    if (key == "expect") scenario.expect = ReadExpect(r, r.Table(node, key));
    if (key == "platform") ReadPlatform(r, r.Table(node, key), scenario, nvram_keys);
    if (key == "screen") ReadScreen(r, r.Table(node, key), scenario.config);
    if (key == "nvram") ReadNvram(r, r.Table(node, key), scenario.config, nvram_keys);
    if (key == "mp") ReadMp(r, r.Table(node, key), scenario.board.mp);
    if (key == "fault")
      for (const toml::node &f : ArrayOfTables(r, node, key))
        scenario.config.faults.push_back(ReadFault(r, *f.as_table()));
    if (key == "send") {
      const toml::array &sends = ArrayOfTables(r, node, key);
      if (sends.size() > kMaxSends) {
        r.Fail(sends[kMaxSends], key, "more than " + std::to_string(kMaxSends) + " [[send]] tables");
      }
      for (const toml::node &s : sends) scenario.sends.push_back(ReadSend(r, *s.as_table()));
    }
  }
  CheckNvramOverlaps(name, nvram_keys);
  if (const auto &want = scenario.expect.send_status; want && want->value.size() != scenario.sends.size()) {
    throw ScenarioError(name, want->line, "expect.send_status",
                        "lists " + std::to_string(want->value.size()) + " statuses for " +
                            std::to_string(scenario.sends.size()) + " [[send]] tables");
  }
  return scenario;
}

Scenario LoadScenario(const std::string &path) {
  // The system's own reason for a file that cannot be used: "No such file or directory", "Permission denied".
  auto fail = [&](const std::string &what, int error) {
    throw ScenarioError(path, 0, "(file)", what + ": " + std::strerror(error));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    fail("cannot open", error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw ScenarioError(path, 0, "(file)", "is a directory, not a scenario file");
  }
  // One byte past the limit is enough to refuse, and an endless file (a device, a pipe) ends there. The text
  // grows as it is read: a buffer of the limit's size, zeroed up front, cost several times a short run.
  std::string text;
  char piece[16384];
  while (text.size() <= kMaxScenarioBytes) {
    const size_t want = std::min(sizeof(piece), kMaxScenarioBytes + 1 - text.size());
    const ssize_t n = ::read(fd, piece, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      fail("cannot read", error);
    }
    if (n == 0) break;
    text.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return ParseScenario(text, path);
}

uint16_t SendLength(const SendStep &step) {
  return step.length ? *step.length : static_cast<uint16_t>(step.data.size());
}

std::vector<uint8_t> SendBuffer(const SendStep &step) {
  std::vector<uint8_t> buffer = step.data;
  if (buffer.size() < SendLength(step)) buffer.resize(SendLength(step), 0);
  if (buffer.empty()) buffer.push_back(0);
  return buffer;
}

ScenarioRun RunScenario(const Scenario &scenario, Machine &machine) {
  ScenarioRun run;
  run.entry_status = machine.Boot();
  run.outcome = machine.LastOutcome();
  if (run.outcome.kind != Outcome::completed) return run;
  for (const SendStep &step : scenario.sends) {
    if (step.mp_ack) sim::BoardOf(machine).Processor().Settings().ack = *step.mp_ack;
    std::vector<uint8_t> buffer = SendBuffer(step);
    SendRecord sent = machine.Send(step.type, SendLength(step), step.null_data ? nullptr : buffer.data());
    if (sent.outcome.kind != Outcome::completed) {
      run.outcome = sent.outcome;
      return run;
    }
  }
  run.outcome = {Outcome::completed, "completed"};
  return run;
}

}  // namespace sim
