// One bank of Garnet AO channels, the resource of type "AOBank": its mode
// register (0x170 + 4b) chooses how the bank takes new values, and its
// update register (0x130 + 4b) makes the banks of a mask take them at once.
// A bank paced by the pushed status (setting b1 = 0) holds status-push slot
// 0 from commit to uncommit; the slot is shared through the bundle's
// use-count wrapper with the other banks and the single-point controller.
//
// A bank remembers whether it holds the slot: it takes it at most once
// however often commit runs, and gives back only what it took, whatever b1
// says by then, so one bank can never disable the slot under another user.
#pragma once

#include <cstdint>

#include "objects/tObject.h"
#include "qtm3/bridge/tRefCountingStatusPushMemManagerWrapper.h"
#include "regmaps/boardmaps/tGarnet.h"
#include "status/tStatus2.h"

namespace nVQTESSP100 {

class tGarnetAO_BankPrimitive : public virtual tObject {
 public:
  VQ_OBJECT_CASTS(tGarnetAO_BankPrimitive, tObject)

  static constexpr uint32_t kBankCount = 16;
  static constexpr uint32_t kStatusPushSlot = 0;
  // b1: 0 paced by the pushed status, 1 mode register 1, others mode 0.
  static constexpr uint32_t kPacedByStatusPush = 0;
  static constexpr uint32_t kModeOne = 1;

  // Map and wrapper are the bundle's, not owned. Writes mode 0. A null map
  // or wrapper gives kErrMissingObject, a bank beyond the board's 16
  // kErrIndexOutOfRange; such a bank refuses every later operation with
  // kErrMissingObject.
  tGarnetAO_BankPrimitive(tGarnet* garnet, uint32_t bank, tRefCountingStatusPushMemManagerWrapper* wrapper,
                          tStatus2& status);
  virtual ~tGarnetAO_BankPrimitive() = default;
  tGarnetAO_BankPrimitive(const tGarnetAO_BankPrimitive&) = delete;
  tGarnetAO_BankPrimitive& operator=(const tGarnetAO_BankPrimitive&) = delete;

  virtual void setSettings(const uint32_t (&settings)[2], tStatus2& status);
  // The mode register from b1; with b1 = 0 the slot taken (once) and its
  // control bit 2 set. A failure runs uncommit on a status of its own.
  virtual void commit(tStatus2& status);
  virtual void arm(tStatus2&) {}
  virtual void start(tStatus2&) {}
  virtual void stop(tStatus2&) {}
  virtual void disarm(tStatus2&) {}
  // The slot given back if this bank holds it, then mode 0.
  virtual void uncommit(tStatus2& status);
  virtual void requestCancel(tStatus2&) {}
  // One 32-bit store of the mask to this bank's update register.
  virtual void update(uint16_t mask, tStatus2& status);

  uint32_t bank() const { return _bank; }
  uint32_t b0() const { return _settings[0]; }
  uint32_t b1() const { return _settings[1]; }
  bool holdsSlot() const { return _holdsSlot; }
  tRefCountingStatusPushMemManagerWrapper* wrapper() const { return _wrapper; }

 private:
  bool usable(tStatus2& status) const;

  tGarnet* _garnet = nullptr;
  uint32_t _bank;
  uint32_t _settings[2] = {0, 0};
  tRefCountingStatusPushMemManagerWrapper* _wrapper = nullptr;
  bool _holdsSlot = false;
};

}  // namespace nVQTESSP100
