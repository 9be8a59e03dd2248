// The platform calls a fault rule can fail: one table for the platform's checks, the trace's names and
// the scenario reader, so a name in a scenario file is either one of these or refused.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#ifndef SIMULATOR_CORE_FAULT_POINT_H_
#define SIMULATOR_CORE_FAULT_POINT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

enum class FaultPoint : uint8_t {
  kLocatePpi,  // every LocatePpi, whatever the GUID
  kLocatePpiNvramAccess,
  kLocatePpiScanChain,
  kLocatePpiPcd,
  kLocatePpiLogKel,
  kInstallPpi,
  kReportStatusCode,
  kNvramRead,
  kNvramWriteRepeat,
  kGpoRead,
  kGpoWrite,
  kPcdGetBool,
};

struct FaultPointInfo {
  FaultPoint point;
  const char *name;   // as a scenario's [[fault]] call names it
  const char *trace;  // as the --trace file names the call; null for the PCD PPI's member, which is not traced
  const char *what;   // one line for the README's table and the refusal message
};

// In enum order: kFaultPoints[static_cast<size_t>(p)].point == p (checked below).
inline constexpr FaultPointInfo kFaultPoints[] = {
    {FaultPoint::kLocatePpi, "LocatePpi", "LocatePpi", "every LocatePpi, whatever it looks for"},
    {FaultPoint::kLocatePpiNvramAccess, "LocatePpi:NvramAccess", "LocatePpi:NvramAccess",
     "LocatePpi of the NVRAM access PPI"},
    {FaultPoint::kLocatePpiScanChain, "LocatePpi:ScanChain", "LocatePpi:ScanChain", "LocatePpi of the scan chain PPI"},
    {FaultPoint::kLocatePpiPcd, "LocatePpi:Pcd", "LocatePpi:Pcd", "LocatePpi of the PCD PPI"},
    {FaultPoint::kLocatePpiLogKel, "LocatePpi:LogKel", "LocatePpi:LogKel",
     "LocatePpi of the log PPI (the consumer's, before each send)"},
    {FaultPoint::kInstallPpi, "InstallPpi", "InstallPpi", "InstallPpi (the module's log PPI)"},
    {FaultPoint::kReportStatusCode, "ReportStatusCode", "ReportStatusCode",
     "ReportStatusCode (debug messages, assertions, events)"},
    {FaultPoint::kNvramRead, "NvramRead", "NvramAccess.Read", "the NVRAM PPI's Read"},
    {FaultPoint::kNvramWriteRepeat, "NvramWriteRepeat", "NvramAccess.WriteRepeat", "the NVRAM PPI's WriteRepeat"},
    {FaultPoint::kGpoRead, "GpoRead", "ScanChain.GpoRead", "the scan chain PPI's GpoRead"},
    {FaultPoint::kGpoWrite, "GpoWrite", "ScanChain.GpoWrite", "the scan chain PPI's GpoWrite"},
    {FaultPoint::kPcdGetBool, "PcdGetBool", nullptr, "the PCD PPI's GetBool (answers FALSE, no status)"},
};
inline constexpr size_t kFaultPointCount = sizeof kFaultPoints / sizeof kFaultPoints[0];

constexpr bool FaultPointTableInOrder() {
  for (size_t i = 0; i < kFaultPointCount; ++i)
    if (static_cast<size_t>(kFaultPoints[i].point) != i) return false;
  return true;
}
static_assert(FaultPointTableInOrder(), "kFaultPoints must list the points in enum order");
static_assert(static_cast<size_t>(FaultPoint::kPcdGetBool) + 1 == kFaultPointCount, "a point without a name");

constexpr const FaultPointInfo &FaultPointOf(FaultPoint p) { return kFaultPoints[static_cast<size_t>(p)]; }
constexpr const char *FaultPointName(FaultPoint p) { return FaultPointOf(p).name; }
constexpr const char *FaultPointTraceName(FaultPoint p) { return FaultPointOf(p).trace; }

// By the scenario name only; false for anything else (the trace's spelling included).
bool ParseFaultPoint(std::string_view name, FaultPoint *point);
// "LocatePpi, LocatePpi:NvramAccess, ...": the names a scenario may use.
std::string FaultPointNames();

// A rule's point. Code and tests name it either way: FaultPoint::kGpoRead or "GpoRead" (the name is
// looked up once, when the rule is made; an unknown one is a mistake in code and aborts).
class FaultCall {
 public:
  constexpr FaultCall(FaultPoint point = FaultPoint::kLocatePpi) : point_(point) {}
  FaultCall(const char *name);
  FaultCall(const std::string &name) : FaultCall(name.c_str()) {}
  constexpr FaultPoint Point() const { return point_; }
  const char *Name() const { return FaultPointName(point_); }
  friend constexpr bool operator==(FaultCall a, FaultCall b) { return a.point_ == b.point_; }
  friend constexpr bool operator!=(FaultCall a, FaultCall b) { return a.point_ != b.point_; }

 private:
  FaultPoint point_;
};

}  // namespace sim

#endif
