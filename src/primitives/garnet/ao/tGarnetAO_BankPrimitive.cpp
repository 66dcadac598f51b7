/*
 * Drives one bank's mode and update registers and, when the bank is paced by the pushed status,
 * claims the shared slot through the wrapper. commit writes the mode first and takes the slot
 * second, and when a step fails it calls uncommit, which releases the slot before it returns the
 * mode to 0. The constructor sets _garnet only after its own register write succeeded, so a null
 * _garnet marks a bank that commit, uncommit and update refuse.
 */
#include "primitives/garnet/ao/tGarnetAO_BankPrimitive.h"

#include "support/status.h"

namespace nVQTESSP100 {

namespace {
constexpr const char* kFile = "tGarnetAO_BankPrimitive";
}  // namespace

tGarnetAO_BankPrimitive::tGarnetAO_BankPrimitive(tGarnet* garnet, uint32_t bank,
                                                 tRefCountingStatusPushMemManagerWrapper* wrapper, tStatus2& status)
    : _bank(bank) {
  if (failed(status)) return;
  if (garnet == nullptr || wrapper == nullptr) {
    setStatus(status, kErrMissingObject, kFile, __LINE__);
    return;
  }
  if (bank >= kBankCount) {
    setStatus(status, kErrIndexOutOfRange, kFile, __LINE__);
    return;
  }
  // The map's reset leaves the mode registers dirty, so this 0 reaches the
  // board although the soft copy already holds it.
  garnet->regArray170[bank].write(0, &status);
  if (failed(status)) return;
  _garnet = garnet;
  _wrapper = wrapper;
}

bool tGarnetAO_BankPrimitive::usable(tStatus2& status) const {
  if (failed(status)) return false;
  if (_garnet != nullptr) return true;
  setStatus(status, kErrMissingObject, kFile, __LINE__);
  return false;
}

void tGarnetAO_BankPrimitive::setSettings(const uint32_t (&settings)[2], tStatus2& status) {
  if (failed(status) || &settings == &_settings) return;
  _settings[0] = settings[0];
  _settings[1] = settings[1];
}

void tGarnetAO_BankPrimitive::commit(tStatus2& status) {
  if (!usable(status)) return;
  _garnet->regArray170[_bank].write(_settings[1] == kModeOne ? 1 : 0, &status);
  if (!failed(status) && _settings[1] == kPacedByStatusPush) {
    // A second commit without an uncommit skips the acquire, so the wrapper's count rises once for
    // this bank. The wrapper reports through counted whether there is something to give back.
    if (!_holdsSlot) {
      bool counted = false;
      _wrapper->acquireSlot(kStatusPushSlot, status, &counted);
      _holdsSlot = counted;
    }
    _wrapper->setSlotControlBit2(kStatusPushSlot, status);
  }
  if (!failed(status)) return;
  tScratchStatus undo(status);
  uncommit(undo);
}

void tGarnetAO_BankPrimitive::uncommit(tStatus2& status) {
  if (!usable(status)) return;
  if (_holdsSlot) {
    tScratchStatus step(status);
    _wrapper->releaseSlot(kStatusPushSlot, step);
    _holdsSlot = false;
  }
  // The register write gets a status of its own, so a failed release above does not stop mode 0
  // from being written.
  tScratchStatus step(status);
  _garnet->regArray170[_bank].write(0, step);
}

void tGarnetAO_BankPrimitive::update(uint16_t mask, tStatus2& status) {
  if (!usable(status)) return;
  _garnet->regArray130W[_bank].write(mask, &status);
}

}  // namespace nVQTESSP100
