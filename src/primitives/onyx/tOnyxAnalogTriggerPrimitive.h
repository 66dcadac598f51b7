// The analog trigger of an Onyx board: no board register; the source is
// trigger-block register 0xA0 bits 8..9 (translator B of the source word),
// 3 while the trigger is quiet (after construction, disarm, cancel and a
// failed program).
#pragma once

#include "primitives/device/tBaseAnalogTriggerPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"

namespace nVQTESSP100 {

class tOnyxAnalogTriggerPrimitive final : public tBoardAnalogTriggerPrimitive {
 public:
  VQ_OBJECT_CASTS(tOnyxAnalogTriggerPrimitive, tBoardAnalogTriggerPrimitive)

  static constexpr const char* kSource = "tOnyxAnalogTriggerPrimitive";
  static constexpr uint32_t kQuietSource = 3;

  // The trigger map is the bus's first one (a bus without one: kErrNotAllowed
  // from the lookup). A missing adaptor, bus or analog-trigger record:
  // kErrMissingObject; state 5 and no hardware touched in either case.
  tOnyxAnalogTriggerPrimitive(tAnalogTriggerSourceAdaptor* adaptor1, tAnalogTriggerSourceAdaptor* adaptor0,
                              const tAnalogTriggerCaps* record, tLintelQTM3Bus* bus, tStatus2& status);
  ~tOnyxAnalogTriggerPrimitive() override;

  // The quiet steps on the caller's status; state 1.
  void disarm(tStatus2& status) override;
  // 1 when the trigger has a trigger map.
  uint32_t isAvailable() override { return _triggers != nullptr ? 1 : 0; }

 private:
  void programSelection(tStatus2& status) override;
  // 0xA0 bits 8..9 := 3 (written when that changed it), one read-back, the
  // adaptors to 0.
  void quiet(tStatus2& status) override;
};

}  // namespace nVQTESSP100
