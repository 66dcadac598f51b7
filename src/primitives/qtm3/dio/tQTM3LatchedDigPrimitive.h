// The latched ports of a bridge board: the values the DI block latched at
// the last change-detection event, of port 0 (DI 0x14) and of the PFI lines
// (DI 0x18). Read-only ports: writes and the line-state operations are
// refused with kErrUnsupported, kinds and the resync change nothing. They
// take no lock: one register read is the whole operation.
#pragma once

#include <cstdint>

#include "digital/iImmedDigPrim.h"
#include "regmaps/qtm3/tDI.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

// What the two latched ports share; each reads its own register.
class tQTM3LatchedPortBase : public tModuleObject, public nVQHUQ100::iImmedDigPrim {
 public:
  // value := the latched lines & mask; 1. Value 0 and result 0 when the
  // status held an error (or the port has no map: kErrMissingObject).
  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  // Answers the iImmedDigPrim token only.
  void* dynamicCast(tClassToken token) override;
  const void* dynamicCast(tClassToken token) const override;
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tStatus2& status) override;
  void setCorrelatedFormat(uint32_t width, uint32_t lane, int32_t kind, tStatus2& status) override;
  void resetCorrelatedOutput(tStatus2& status) override;
  void resyncOutputValue(tStatus2& status) override;

 protected:
  explicit tQTM3LatchedPortBase(tDI* di) : _di(di) {}
  virtual uint32_t readLatched(tDI& di, tStatus2& status) = 0;
  virtual const char* source() const = 0;

 private:
  tDI* _di;
};

class tQTM3LatchedDigPrimitive final : public tQTM3LatchedPortBase {
 public:
  explicit tQTM3LatchedDigPrimitive(tDI* di) : tQTM3LatchedPortBase(di) {}

 private:
  uint32_t readLatched(tDI& di, tStatus2& status) override { return di.reg14R.read(&status); }
  const char* source() const override { return "tQTM3LatchedDigPrimitive"; }
};

class tQTM3PFILatchedDigPrimitive final : public tQTM3LatchedPortBase {
 public:
  explicit tQTM3PFILatchedDigPrimitive(tDI* di) : tQTM3LatchedPortBase(di) {}

 private:
  uint32_t readLatched(tDI& di, tStatus2& status) override { return di.reg18R.read(&status); }
  const char* source() const override { return "tQTM3PFILatchedDigPrimitive"; }
};

}  // namespace nVQTESSP100
