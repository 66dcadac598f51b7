// The immediate AO transfer of a Garnet board: each sample's values go to
// the channel registers, then one store to bank 0's update register makes
// the banks of the update mask take them at once, and the board
// acknowledges by flipping the mask's bits of the word it pushes into
// status-push slot 0 (word 1); the next sample waits for that. A sample
// counts once its acknowledge was seen, also when it came at the very end
// of the time: only a sample whose acknowledge never came is missing
// (kErrHWTSPWaitTimedOut).
#pragma once

#include <cstdint>

#include "primitives/garnet/ao/tGarnetAO_BankPrimitive.h"
#include "primitives/garnet/ao/tGarnetStatusPushHelper.h"
#include "supervisors/tAOImmedTransferPrimitive.h"
#include "support/moduleNew.h"
#include "support/tEfficientTimer.h"

namespace nVQTESSL100 {

class tGarnetAOImmedTransferPrimitive final : public tAOImmedTransferPrimitiveBase {
 public:
  static constexpr const char* kSource = "tGarnetAOImmedTransferPrimitive";

  tGarnetAOImmedTransferPrimitive() = default;
  ~tGarnetAOImmedTransferPrimitive() override = default;

  // `sampleCount` samples within `timeout` ms; the samples acknowledged.
  // Without a bank primitive: kErrMissingObject; before commit:
  // kErrNotAllowed.
  uint32_t write(uint32_t sampleCount, uint32_t timeout, const void* buffer, uint32_t fourth,
                 tStatus2& status) override;
  void setSettings(const tAOTransferWords& words, tStatus2& status) override;
  // Makes the helper once (the watched word of the bank primitive's
  // status-push slot 0; a manager without slots: kErrIndexOutOfRange), then
  // takes the mask and the next expected value from the word as it is.
  // Without a bank primitive: kErrMissingObject.
  void commit(tStatus2& status) override;
  void uncommit(tStatus2&) override {}
  // A bank primitive of another class: kErrWrongClass, none kept.
  void setBankPrimitive(tObject* bankPrimitive, tStatus2& status) override;

  uint16_t updateMask() const { return _mask; }
  nVQTESSP100::tGarnetAO_BankPrimitive* bankPrimitive() const { return _bankPrimitive; }
  const nVQTESSP100::tGarnetStatusPushHelper* helper() const { return _helper.get(); }

  VQ_OBJECT_CASTS(tGarnetAOImmedTransferPrimitive, tAOImmedTransferPrimitiveBase)

 private:
  uint16_t _mask = 0;
  nVQTESSP100::tGarnetAO_BankPrimitive* _bankPrimitive = nullptr;
  tModulePtr<nVQTESSP100::tGarnetStatusPushHelper> _helper;
  tEfficientTimer _timer;
};

class tGarnetAOImmedTransferPrimitiveFactory final
    : public tAOImmedTransferPrimitiveFactoryOf<tGarnetAOImmedTransferPrimitive> {
 public:
  VQ_OBJECT_CASTS(tGarnetAOImmedTransferPrimitiveFactory,
                  tAOImmedTransferPrimitiveFactoryOf<tGarnetAOImmedTransferPrimitive>)
};

}  // namespace nVQTESSL100
