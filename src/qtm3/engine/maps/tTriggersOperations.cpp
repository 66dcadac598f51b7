// The trigger block's answers to its routing and PFI users: which handles
// and offsets belong to the PFI line configuration, and what a line
// configuration record asks of the lines.
#include "regmaps/qtm3/tTriggers.h"

namespace {

// PFI line i's select element: register id 41 + i at offset 0xBA + i.
constexpr uint32_t kFirstPfiSelectId = 41;
constexpr uint32_t kFirstPfiSelectOffset = 0xBA;
constexpr uint32_t kDriveEnableOffset = 0xA4;

constexpr uint32_t kPortLines = 0xFF;

}  // namespace

uint32_t tTriggers::pfiLineOfHandle(uint32_t handle) {
  uint32_t id = fieldHandleRegister(handle);
  if (id < kFirstPfiSelectId || id >= kFirstPfiSelectId + kPfiLineCount) return kNoPfiLine;
  return id - kFirstPfiSelectId;
}

// Any field counts: the whole byte (field 0) and bit 7 (field 2) re-route the
// line as surely as bits 0..6 (field 1) do.
bool tTriggers::watchdogGuardRefuses(uint32_t handle, uint32_t watchdogLineMask) {
  uint32_t line = pfiLineOfHandle(handle);
  return line != kNoPfiLine && ((watchdogLineMask >> line) & 1u) != 0;
}

bool tTriggers::isPfiLineConfigurationOffset(uint32_t offset) {
  return offset == kDriveEnableOffset ||
         (offset >= kFirstPfiSelectOffset && offset < kFirstPfiSelectOffset + kPfiLineCount);
}

// The record comes from outside: a per-port word wider than its port's eight
// lines would otherwise reach into the other port's lines.
tTriggers::tPfiLineSetup tTriggers::pfiLineSetup(const uint32_t (&record)[6], uint16_t lineStates) {
  uint32_t undriven = ((record[4] & kPortLines) << 8) | (record[1] & kPortLines);
  uint32_t initial = ((record[5] & kPortLines) << 8) | (record[2] & kPortLines);
  uint32_t drive = ~undriven & 0xFFFFu;
  uint32_t levels = (initial & drive) | (uint32_t{lineStates} & ~drive);
  return {static_cast<uint16_t>(drive), static_cast<uint16_t>(levels)};
}
