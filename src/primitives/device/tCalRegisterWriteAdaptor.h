// How a calibration subsystem writes the board's calibration register: the
// 32-bit board-services register 0x20, through its soft copy, written only
// when the value changed or the register is dirty. No read-back. The map is
// the board's first board-services map, not owned.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "status/tStatus2.h"

class tCalRegisterWriteAdaptor : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tCalRegisterWriteAdaptor, tObject)

  static constexpr const char* kSource = "tCalRegisterWriteAdaptor";

  explicit tCalRegisterWriteAdaptor(tBrdServices* brdServices) : _brdServices(brdServices) {}
  ~tCalRegisterWriteAdaptor() override = default;
  tCalRegisterWriteAdaptor(const tCalRegisterWriteAdaptor&) = delete;
  tCalRegisterWriteAdaptor& operator=(const tCalRegisterWriteAdaptor&) = delete;

  // Nothing on a status that holds an error; no map: kErrMissingObject.
  void write(uint32_t value, tStatus2& status);

 private:
  tBrdServices* _brdServices;
};
