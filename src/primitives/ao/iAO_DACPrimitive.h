// One AO channel as the AO DAC supervisor and the immediate AO transfer see
// it, whatever the board: the QTM3 channel, the Garnet channels, the student
// device's channel and the remote channel implement it. Reached by class
// token; every operation takes the caller's status last and does nothing
// when it already holds an error.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

// The six channel settings in the supervisor's channel-entry order.
inline constexpr uint32_t kAO_DACSettingCount = 6;
using tAO_DACSettings = uint32_t[kAO_DACSettingCount];

class iAO_DACPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(iAO_DACPrimitive, tObject)

  // Keeps the settings; no hardware access.
  virtual void setSettings(const tAO_DACSettings& settings, tStatus2& status) = 0;
  // The generic control codes: commit 1, arm 4100, start 2, stop 3,
  // disarm 4101, uncommit 4.
  virtual void commit(tStatus2& status) = 0;
  virtual void arm(tStatus2& status) = 0;
  virtual void start(tStatus2& status) = 0;
  virtual void stop(tStatus2& status) = 0;
  virtual void disarm(tStatus2& status) = 0;
  virtual void uncommit(tStatus2& status) = 0;
  virtual void requestCancel(tStatus2& status) = 0;
  // One sample (a signed 16-bit code at value) to the converter; false when
  // nothing was written.
  virtual bool writeSample(const void* value, tStatus2& status) = 0;
  // A flag common to the channel's whole block (bit 0 of value).
  virtual void setBlockFlag(uint8_t value, tStatus2& status) = 0;
};

}  // namespace nVQTESSP100
