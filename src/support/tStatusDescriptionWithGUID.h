// The status description the digital primitives attach to a refusal so that
// the report names the board: its device GUID as report item 1. It keeps a
// status of its own for what goes wrong while describing, so a description
// that could not be completed never changes the code it describes.
#pragma once

#include <cstdint>

#include "objects/tGUID.h"
#include "status/tStatus2.h"
#include "status/tStatus2Description.h"

namespace nVQTESSP100 {

class tStatusDescriptionWithGUID final : public tStatus2Description {
 public:
  static constexpr uint32_t kDeviceItem = 1;

  tStatusDescriptionWithGUID() = default;
  ~tStatusDescriptionWithGUID() override = default;

  // Report item 1 := the GUID.
  void addDeviceGUID(const tGUID& device);
  // What describing met (success when nothing).
  const tStatus2& ownStatus() const { return _status; }

 private:
  tStatus2 _status;
};

// The description that names the board in one raise, made on the raiser's
// stack from the device GUID (the remote immediate read's timeout, the
// correlated-digital supervisor's reservation conflict). It carries the GUID
// as report item 1, the same item and form as tStatusDescriptionWithGUID, so
// a report reads the same whichever of the two raised it. It cannot fail:
// item 1 always has room, and what describing meets is not kept.
class tDeviceGUIDStatusDescription final : public tStatus2Description {
 public:
  static constexpr uint32_t kDeviceItem = tStatusDescriptionWithGUID::kDeviceItem;

  explicit tDeviceGUIDStatusDescription(const tGUID& device);
  ~tDeviceGUIDStatusDescription() override = default;

  const tGUID& device() const { return _device; }

 private:
  tGUID _device;
};

// The digital primitives' refusal: the code, by the merge rule, with a
// description naming the device. True when the status took it.
bool setStatusNamingDevice(tStatus2& status, int32_t code, const tGUID& device, const char* file, uint32_t line);

}  // namespace nVQTESSP100
