/*
 * Writes analog output samples one at a time and waits for the board to confirm each before
 * sending the next. setSettings supplies the update mask, setBankPrimitive the object that
 * triggers the update, and commit builds the helper that watches the pushed status word. write
 * relies on that helper, so a commit must come first.
 */
#include "supervisors/tGarnetAOImmedTransferPrimitive.h"

#include "qtm3/bridge/tStatusPushMemoryManager.h"

namespace nVQTESSL100 {

using nVQTESSP100::tGarnetAO_BankPrimitive;
using nVQTESSP100::tGarnetStatusPushHelper;

void tGarnetAOImmedTransferPrimitive::setSettings(const tAOTransferWords& words, tStatus2& status) {
  if (failed(status)) return;
  tAOImmedTransferPrimitiveBase::setSettings(words, status);
  // The helper learns the mask only in commit, so changed settings need a new commit before write
  // uses them.
  _mask = static_cast<uint16_t>(_words[3]);
}

void tGarnetAOImmedTransferPrimitive::setBankPrimitive(tObject* bankPrimitive, tStatus2& status) {
  // Tested before the status, so a null pointer detaches the primitive even when an earlier step
  // has failed.
  if (bankPrimitive == nullptr) {
    _bankPrimitive = nullptr;
    return;
  }
  if (failed(status)) return;
  auto* typed = objectCast<tGarnetAO_BankPrimitive>(bankPrimitive);
  if (typed == nullptr) {
    setStatus(status, kErrWrongClass, kSource, __LINE__);
    return;
  }
  _bankPrimitive = typed;
}

void tGarnetAOImmedTransferPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  if (_bankPrimitive == nullptr || _bankPrimitive->wrapper() == nullptr ||
      _bankPrimitive->wrapper()->manager() == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  if (!_helper) {
    tStatusPushMemoryManager* manager = _bankPrimitive->wrapper()->manager();
    volatile uint32_t* watched = manager->getFirstWordAddress(tGarnetAO_BankPrimitive::kStatusPushSlot, status);
    if (failed(status)) return;
    if (!holdNew(_helper, new tGarnetStatusPushHelper(watched), status, kSource, __LINE__)) return;
  }
  _helper->setMask(_mask);
  // The next acknowledge is the inverse of the masked bits as they stand now: with mask 0x0003 and
  // a current word of 0x0001, the expected value is 0x0002.
  _helper->setExpected(static_cast<uint16_t>(_mask & ~_helper->current()));
}

uint32_t tGarnetAOImmedTransferPrimitive::write(uint32_t sampleCount, uint32_t timeout, const void* buffer, uint32_t,
                                                tStatus2& status) {
  if (failed(status) || sampleCount == 0) return 0;
  if (_bankPrimitive == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return 0;
  }
  if (!_helper) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return 0;
  }
  if (!ready(sampleCount, buffer, status)) return 0;
  nVQTESSP100::iAO_DACPrimitive* const* const channels = _channels->items;
  const uint32_t n = _channels->count;
  const size_t stride = _words[0];
  const uint8_t* value = static_cast<const uint8_t*>(buffer);
  // One timer covers the whole call, so the samples share the timeout.
  _timer.initializeAndStart(timeout);
  uint32_t counted = 0;
  while (counted < sampleCount) {
    for (uint32_t c = 0; c < n; ++c) {
      channels[c]->writeSample(value, status);
      if (failed(status)) return counted;
      // Values lie channel by channel within a sample: 2 channels with a stride of 4 use 8 bytes
      // per sample.
      value += stride;
    }
    _bankPrimitive->update(_mask, status);
    if (failed(status)) return counted;
    // The wait says whether the board took the update: one taken at the
    // last look before the time ran out counts like any other.
    const bool acknowledged = _helper->waitForMaskedValue(_timer, status);
    if (failed(status)) return counted;
    if (!acknowledged) {
      setStatus(status, kErrHWTSPWaitTimedOut, kSource, __LINE__);
      return counted;
    }
    _helper->flipExpected();
    ++counted;
  }
  return counted;
}

}  // namespace nVQTESSL100
