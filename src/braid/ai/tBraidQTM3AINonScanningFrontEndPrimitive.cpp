/*
 * Sends a channel list to the device as a table of channel and range codes, followed by the
 * selector and the mode flag. commit runs programTable, which compares the new values with
 * _ranges, _lastSelector and _lastMode, sends what is needed and starts one timer for the slowest
 * change. onControl4100 waits on that timer, so it belongs after a commit. The caches outlive
 * uncommit except for the selector, which is forgotten so that the next commit sends it again.
 */
#include "braid/ai/tBraidQTM3AINonScanningFrontEndPrimitive.h"

#include <algorithm>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "primitives/ai/aiFrontEndDescriptor.h"
#include "primitives/quartz/simultaneousFrontEnd.h"
#include "primitives/quartz/tQuartzAIScanningFrontEndPrimitive.h"
#include "support/status.h"

using namespace nVQBXL100;

namespace nVQTESSP100 {

namespace {

using nAIFrontEndDescriptor::settlingTime;

// The settling times of the front end's capabilities: a range changed, the
// mode set to non-zero, the mode set to 0, the selector changed.
enum : uint32_t { kRangeSettle = 0, kModeSettle = 1, kModeZeroSettle = 2, kSelectorSettle = 3 };

}  // namespace

tBraidQTM3AINonScanningFrontEndPrimitive::tBraidQTM3AINonScanningFrontEndPrimitive(const tProductCapsRecord* product,
                                                                                   iMessageDispatcher* transport,
                                                                                   iBTIDPool* pool,
                                                                                   uint32_t maxPayload,
                                                                                   tStatus2& status)
    : tBaseAIScanningFrontEndPrimitive(product != nullptr ? product->aiFrontEnd() : nullptr, status),
      _transport(transport),
      _maxPayload(maxPayload),
      _product(product) {
  // The base may already have refused the descriptor. Returning here leaves _reserver null, which
  // the destructor allows for.
  if (failed(status)) return;
  // Below this a chunk holds no entry, and a table could never be sent.
  if (maxPayload < kSmallestFrontEndPayload) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  _reserver = makeAttachedReserver(pool, kSource, status);
  if (failed(status)) return;
  // Each channel starts at kRangeUnknown (255), so the first ordinary code for it counts as a
  // range change and gets its settling time.
  if (!_ranges.resize(simultaneousChannelCount(_descriptor), kRangeUnknown)) {
    setStatus(status, kErrOutOfMemory, kSource, __LINE__);
    return;
  }
  // _lastSelector is not set here and stays kNoSelector, so a first commit that translates to
  // selector 0 still sends it.
  sendSelector(0, status);
}

tBraidQTM3AINonScanningFrontEndPrimitive::~tBraidQTM3AINonScanningFrontEndPrimitive() {
  if (_reserver != nullptr) tBTIDReserverFactory::destroy(_reserver);
  _reserver = nullptr;
}

void tBraidQTM3AINonScanningFrontEndPrimitive::startTable(tStatus2& status) {
  tAINonScanningFrontEnd::startTable(_reserver, _transport, status);
}

void tBraidQTM3AINonScanningFrontEndPrimitive::sendSelector(uint8_t selector, tStatus2& status) {
  tAINonScanningFrontEnd::setSelector(_reserver, _transport, selector, status);
}

void tBraidQTM3AINonScanningFrontEndPrimitive::programTable(tStatus2& status) {
  if (failed(status)) return;
  // The start goes out before the list is translated. A list the translator refuses has therefore
  // already started a table, and commit answers the failure with uncommit.
  startTable(status);
  tVector<uint16_t> table;
  uint32_t mode = 0;
  uint8_t selector = 0;
  tQuartzAIFrontEndPrimDataTranslator::translate(_channelList, _product, table, mode, selector, status);
  if (failed(status)) return;
  if (table.failed()) return void(setStatus(status, kErrOutOfMemory, kSource, __LINE__));

  // The translator's entries hold the channel in the low byte; the device
  // takes it in the high byte. The chunk is rewritten in place.
  const size_t capacity = frontEndChunkCapacity(_maxPayload);
  bool rangeChanged = false;
  for (size_t i = 0; i < table.size(); ++i) {
    const uint8_t channel = static_cast<uint8_t>(table[i] & 0xFF);
    const uint8_t code = static_cast<uint8_t>(table[i] >> 8);
    // The low byte can name any channel up to 255, while _ranges has one entry per channel of the
    // front end. The check must stay ahead of both uses of the index below.
    if (channel >= _ranges.size()) return void(setStatus(status, kErrIndexOutOfRange, kSource, __LINE__));
    // An entry 0x0503 is channel 3 with code 5 and goes out as 0x0305.
    table[i] = static_cast<uint16_t>(channel << 8 | code);
    if (_ranges[channel] != code) {
      rangeChanged = true;
      _ranges[channel] = code;
    }
  }
  // A payload of 64 bytes holds (64 - 2) / 2 = 31 entries, so a table of 40 goes as 31 and then 9.
  // The constructor's minimum payload keeps the capacity at 1 or more, without which this loop
  // would not advance.
  for (size_t first = 0; first < table.size() && !failed(status); first += capacity) {
    const size_t count = std::min(capacity, table.size() - first);
    tAINonScanningFrontEnd::writeEntries(_reserver, _transport, table.begin() + first, count, status);
  }
  if (failed(status)) return;

  // The largest time is kept, not the sum: a range time of 10 and a selector time of 4 give 10.
  // When nothing changed, the result is 0.
  uint64_t settle = rangeChanged ? settlingTime(_descriptor, kRangeSettle) : 0;
  if (selector != _lastSelector) {
    _lastSelector = selector;
    settle = std::max<uint64_t>(settle, settlingTime(_descriptor, kSelectorSettle));
    sendSelector(selector, status);
    if (failed(status)) return;
  }
  // Any non-zero mode becomes 1, so a change from mode 2 to mode 3 is no change for the device.
  const uint8_t modeFlag = mode != 0 ? 1 : 0;
  const bool jasperModeOne = _product != nullptr && _product->familyIs("jspr") && modeFlag == 1;
  // _modeKnown makes the first commit send the mode even when it is 0, the value _lastMode starts
  // with.
  if (_modeKnown == 0 || _lastMode != modeFlag || jasperModeOne) {
    tAINonScanningFrontEnd::setMode(_reserver, _transport, modeFlag, status);
    if (failed(status)) return;
    // Recorded only after the send succeeded, so a failed mode request is made again by the next
    // commit.
    _lastMode = modeFlag;
    _modeKnown = 1;
    settle = std::max<uint64_t>(settle, settlingTime(_descriptor, modeFlag != 0 ? kModeSettle : kModeZeroSettle));
  }
  _settle = settle;
  // The timer is restarted even for a settle time of 0, so the timeout of an earlier commit does
  // not carry over into the next wait.
  _settleTimer.reset();
  _settleTimer.setTimeout(settle, kTimerMicroseconds, &status);
  _settleTimer.start(&status);
  _settleStarted = !failed(status);
}

void tBraidQTM3AINonScanningFrontEndPrimitive::commit(tStatus2& status) {
  if (failed(status)) return;
  programTable(status);
  if (!failed(status)) return void(_state.setState2());
  tStatus2 dropped;  // the commit's error is the one the caller sees
  // uncommit returns at once under a failed status, so it has to be given a fresh one to do its
  // work.
  uncommit(dropped);
}

void tBraidQTM3AINonScanningFrontEndPrimitive::onControl4100(tStatus2& status) {
  // Until a commit has started the timer there is nothing to wait for, and the step does nothing.
  if (failed(status) || !_settleStarted) return;
  _settleTimer.waitSpinning(&status);
}

void tBraidQTM3AINonScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  sendSelector(0, status);
  // Forgotten whether or not the request above succeeded, since the device no longer has the
  // committed selector for certain. _ranges and _lastMode are kept, so a recommit with the same
  // ranges and mode adds no settling for them.
  _lastSelector = kNoSelector;
  _state.setState1();
}

tBraidJasperAINonScanningFrontEndPrimitive::tBraidJasperAINonScanningFrontEndPrimitive(
    const tProductCapsRecord* product, iMessageDispatcher* transport, iBTIDPool* pool, uint32_t maxPayload,
    tStatus2& status)
    : tBraidQTM3AINonScanningFrontEndPrimitive(product, transport, pool, maxPayload, status) {
  // The base constructor has already sent selector 0, so here the table start follows it; uncommit
  // sends the two in the opposite order.
  startTable(status);
}

void tBraidJasperAINonScanningFrontEndPrimitive::uncommit(tStatus2& status) {
  if (failed(status)) return;
  startTable(status);
  // A failed table start leaves the selector, _lastSelector and _state as they were.
  if (failed(status)) return;
  tBraidQTM3AINonScanningFrontEndPrimitive::uncommit(status);
}

}  // namespace nVQTESSP100
