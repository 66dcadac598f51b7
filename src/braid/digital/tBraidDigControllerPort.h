// A static digital port of a USB board: the device's digital controller
// (tDigController, class 1328) reads, writes and switches the lines, and
// follows the board's watchdog itself. Port 0 is controller object 0, the
// PFI lines object 1 (on the student device, its only port).
//
// The port keeps no line state: every operation is one request under a
// transfer id of its own reserver, held for that request only. No reserver
// or no transport: kErrMissingObject. No free id: the pool's code
// (kErrBraidNoTransferId), and nothing is sent.
//
// A read answers 1 only after a clean exchange; otherwise the value is 0,
// so that a caller that goes on with it (a read-modify-write) cannot take a
// level the device never reported.
#pragma once

#include <cstdint>

#include "braidtransport/transport.h"
#include "digital/iImmedDigPrim.h"
#include "qtm3/bridge/tQTM3WatchdogInterruptHandler.h"
#include "support/moduleNew.h"

namespace nVQTESSP100 {

class tBraidDigControllerPort : public tModuleObject,
                                public nVQHUQ100::iImmedDigPrim,
                                public iWatchdogExpiryTarget {
 public:
  // The device object's methods.
  static constexpr uint8_t kReadMethod = 8;
  static constexpr uint8_t kWriteMethod = 9;
  static constexpr uint8_t kLineModeMethod = 10;
  static constexpr uint8_t kClearExpiryMethod = 11;
  static constexpr uint8_t kExpiryMasksMethod = 13;

  ~tBraidDigControllerPort() override;
  tBraidDigControllerPort(const tBraidDigControllerPort&) = delete;
  tBraidDigControllerPort& operator=(const tBraidDigControllerPort&) = delete;

  // Method 8: value := the device's levels & mask. A null value gives
  // kErrMissingObject.
  uint32_t readLines(uint32_t mask, uint32_t* value, tStatus2& status) override;
  // Method 9 (mask, value); 1 when the device took it.
  uint32_t writeLines(uint32_t mask, uint32_t value, tStatus2& status) override;
  // Method 10 (mask, the kind's low byte); the device knows the kinds.
  void setLineKind(uint32_t mask, int32_t kind, tStatus2& status) override;
  void* dynamicCast(tClassToken token) override;
  const void* dynamicCast(tClassToken token) const override;
  // The lines of the record's inputs go to input, the others take their
  // values and become outputs: method 10 (inputs, 0), method 9 (~inputs,
  // values), method 10 (~inputs, 1), in that order. Without a record the
  // port's default (every line an input, values 0). A record with fewer
  // groups than the port reads gives kErrValueTooLarge, a missing one
  // kErrMissingObject. Answers 0: the device reports no read-back.
  uint32_t resetLines(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tStatus2& status) override;
  // The device's levels are the only picture there is.
  void resyncOutputValue(tStatus2& status) override;

  // iWatchdogExpiryTarget
  // The device acts on the expiry itself: nothing to do here.
  void expire(tStatus2& status) override;
  // Method 11.
  void clearExpiry(tStatus2& status) override;
  // Method 13 (affected, driven).
  void setExpiryMasks(uint32_t affected, uint32_t driven, tStatus2& status) override;

  uint16_t objectId() const { return _objectId; }
  nVQBXL100::iBTIDReserver* reserver() const { return _reserver; }

 protected:
  // Makes the reserver and attaches it to the pool while the status is good.
  tBraidDigControllerPort(nVQBXL100::iMessageDispatcher* transport, nVQBXL100::iBTIDPool* pool, uint16_t objectId,
                          const char* source, tStatus2& status);

  // The port's inputs and output values from the record (or its default).
  struct tLineStates {
    uint32_t inputs;
    uint32_t values;
  };
  virtual bool lineStatesOf(const nVQHUQ100::tLineStateRecord* record, uint32_t useRecord, tLineStates& states,
                            tStatus2& status) const = 0;
  // The record's groups when it has `needed` of them; else null, with
  // kErrMissingObject (no record) or kErrValueTooLarge (too few groups).
  const nVQHUQ100::tLineStateGroup* groupsOf(const nVQHUQ100::tLineStateRecord* record, uint32_t needed,
                                             tStatus2& status) const;

 private:
  nVQBXL100::iMessageDispatcher* _transport;
  nVQBXL100::iBTIDReserver* _reserver = nullptr;
  uint16_t _objectId;
  const char* _source;
};

}  // namespace nVQTESSP100
