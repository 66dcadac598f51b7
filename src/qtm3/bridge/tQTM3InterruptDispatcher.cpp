#include "qtm3/bridge/tQTM3InterruptDispatcher.h"

#include <bit>
#include <iterator>

#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tCounter.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tInTimer.h"
#include "regmaps/qtm3/tOutTimer.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "support/deviceWrittenMemory.h"
#include "support/status.h"

namespace {

constexpr const char* kSource = "tqtm3interruptdispatcher";

constexpr uint32_t bit(uint32_t n) { return uint32_t{1} << n; }

// Register numbers of the tables below, per block.
enum : uint8_t { kControl = 0, kDisable = 1, kSecondControl = 2 };

// The sources of each block, in dispatch order, with the values their
// strobes take. Enabling writes the acknowledge bit with the enable bit, so
// a stale event is cleared as the source comes on.

// The input timer: 0x2C enable and acknowledge, 0x30 disable.
constexpr tQTM3SourceStrobes kInTimerSources[] = {
    {6, kControl, kDisable, 0x80000040u, bit(6), bit(31)},  {7, kControl, kDisable, 0x40000200u, bit(9), bit(30)},
    {9, kControl, kDisable, 0x01000001u, bit(0), bit(24)},  {10, kControl, kDisable, 0x02000002u, bit(1), bit(25)},
    {11, kControl, kDisable, 0x04000004u, bit(2), bit(26)}, {12, kControl, kDisable, 0x08000008u, bit(3), bit(27)},
    {14, kControl, kDisable, 0x20000020u, bit(5), bit(29)},
};
constexpr tQTM3SourcePlace kInTimerPlace = {"tqtm3intimerinterruptdispatcher", 75, 103, 137};

// The AI block's own, also in its input timer's 0x2C and 0x30.
constexpr tQTM3SourceStrobes kAISources[] = {
    {8, kControl, kDisable, 0x00400100u, bit(8), bit(22)},
    {13, kControl, kDisable, 0x10000010u, bit(4), bit(28)},
    {15, kControl, kDisable, 0x00000080u, bit(7), 0},
};
constexpr tQTM3SourcePlace kAIPlace = {"tqtm3aiinterruptdispatcher", 56, 72, 93};

// The DI block's own: 0 and 1 in DI 0x24 (one strobe for all three), 8, 13
// and 15 in its input timer.
constexpr tQTM3SourceStrobes kDISources[] = {
    {0, kSecondControl, kSecondControl, 0x21u, 0x10u, 0x01u}, {1, kSecondControl, kSecondControl, 0x82u, 0x40u, 0x02u},
    {8, kControl, kDisable, 0x00400100u, bit(8), bit(22)},    {13, kControl, kDisable, 0x10000010u, bit(4), bit(28)},
    {15, kControl, kDisable, 0x00000080u, bit(7), 0},
};
constexpr tQTM3SourcePlace kDIPlace = {"tqtm3diinterruptdispatcher", 62, 84, 111};

// A counter: acknowledges in 0x2C, with bits the hardware assigned out of
// order; source 0 has none. The counter map enables them.
constexpr tQTM3SourceStrobes kCounterSources[] = {
    {0, kControl, kControl, 0, 0, 0},        {1, kControl, kControl, 0, 0, bit(31)},
    {2, kControl, kControl, 0, 0, bit(30)},  {3, kControl, kControl, 0, 0, bit(19)},
    {4, kControl, kControl, 0, 0, bit(21)},  {5, kControl, kControl, 0, 0, bit(22)},
    {6, kControl, kControl, 0, 0, bit(29)},  {7, kControl, kControl, 0, 0, bit(27)},
    {8, kControl, kControl, 0, 0, bit(28)},  {9, kControl, kControl, 0, 0, bit(20)},
    {10, kControl, kControl, 0, 0, bit(26)}, {11, kControl, kControl, 0, 0, bit(25)},
    {12, kControl, kControl, 0, 0, bit(24)},
};
constexpr tQTM3SourcePlace kCounterPlace = {"tqtm3counterinterruptdispatcher", 213, 213, 213};

// Board services: 0x70 enable and acknowledge, 0x74 disable.
constexpr tQTM3SourceStrobes kGeneralSources[] = {
    {0, kControl, kDisable, 0x00010001u, bit(0), bit(16)},
    {1, kControl, kDisable, 0x00020002u, bit(1), bit(17)},
};
constexpr tQTM3SourcePlace kGeneralPlace = {"tqtm3generalinterruptdispatcher", 48, 61, 80};

// The output timer: 0x28 enable and acknowledge, 0x2C disable.
constexpr tQTM3SourceStrobes kOutTimerSources[] = {
    {13, kControl, kDisable, 0x20000020u, bit(5), bit(29)}, {9, kControl, kDisable, 0x00010200u, bit(9), bit(16)},
    {10, kControl, kDisable, 0x01000001u, bit(0), bit(24)}, {15, kControl, kDisable, 0x00000100u, bit(8), 0},
    {11, kControl, kDisable, 0x02000002u, bit(1), bit(25)}, {14, kControl, kDisable, 0x00800040u, bit(6), bit(23)},
    {12, kControl, kDisable, 0x04000004u, bit(2), bit(26)},
};
constexpr tQTM3SourcePlace kOutTimerPlace = {"tqtm3outtimerinterruptdispatcher", 77, 105, 138};

// One 32-bit strobe: a straight store when the register sits in the mapped
// window (as the generated strobes do), else through the register's write.
inline void strobe(tMapRegister& reg, uint32_t value, tStatus2& status) {
  if (volatile uint8_t* address = reg.directAddress()) {
    nRegisterAccess::write(32, address, value);
    return;
  }
  reg.writeField(0, value, &status, false);
}

// Word i of the pushed block, read once: the device writes it
// little-endian, at an even offset.
inline uint32_t readWord(const volatile uint8_t* words, uint32_t i) {
  if constexpr (std::endian::native == std::endian::little) {
    return nDeviceMemory::loadHalf(reinterpret_cast<const volatile uint16_t*>(words + 2 * i));
  } else {
    return nDeviceMemory::loadLittle16(words + 2 * i);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sources and their groups

void tQTM3InterruptSource::setEnabled(bool enable, tStatus2& status) {
  if (failed(status)) return;
  uint32_t value = enable ? _strobes->enableValue : _strobes->disableValue;
  if (value == 0) {
    setStatus(status, kErrNotAllowed, _place->source, enable ? _place->enableLine : _place->disableLine);
    return;
  }
  strobe(enable ? *_control : *_disable, value, status);
}

void tQTM3InterruptSource::acknowledge(tStatus2& status) {
  if (failed(status) || _strobes->acknowledgeValue == 0) return;
  strobe(*_control, _strobes->acknowledgeValue, status);
}

void tQTM3InterruptSourceGroup::build(const tQTM3SourceStrobes* table, uint32_t count, tMapRegister* const* registers,
                                      uint32_t registerCount, const tQTM3SourcePlace& place, tStatus2& status) {
  _place = &place;
  if (failed(status)) return;
  if (count > kMaxSources) {
    setStatus(status, kErrValueTooLarge, kSource, __LINE__);
    return;
  }
  for (uint32_t k = 0; k < count; ++k) {
    const tQTM3SourceStrobes& entry = table[k];
    if (entry.control >= registerCount || entry.disable >= registerCount || registers[entry.control] == nullptr ||
        registers[entry.disable] == nullptr || entry.id >= 16) {
      setStatus(status, kErrMissingObject, kSource, __LINE__);
      _count = 0;
      _mask = 0;
      return;
    }
    tQTM3InterruptSource& source = _sources[k];
    source._strobes = &entry;
    source._place = &place;
    source._control = registers[entry.control];
    source._disable = registers[entry.disable];
    source._bit = bit(entry.id);
    _notifiers[k]._source = &source;
    _mask |= source._bit;
  }
  _count = count;
}

int32_t tQTM3InterruptSourceGroup::find(uint32_t id) const {
  for (uint32_t k = 0; k < _count; ++k) {
    if (_sources[k].id() == id) return static_cast<int32_t>(k);
  }
  return -1;
}

void tQTM3InterruptSourceGroup::setEnabled(uint32_t id, bool enable, tStatus2& status) {
  if (failed(status)) return;
  int32_t k = find(id);
  if (k < 0) {
    setStatus(status, kErrNotAllowed, _place != nullptr ? _place->source : kSource,
              _place != nullptr ? (enable ? _place->enableLine : _place->disableLine) : __LINE__);
    return;
  }
  _sources[k].setEnabled(enable, status);
}

void tQTM3InterruptSourceGroup::acknowledge(uint32_t id, tStatus2& status) {
  if (failed(status)) return;
  int32_t k = find(id);
  if (k < 0) {
    setStatus(status, kErrNotAllowed, _place != nullptr ? _place->source : kSource,
              _place != nullptr ? _place->acknowledgeLine : __LINE__);
    return;
  }
  _sources[k].acknowledge(status);
}

tQTM3InterruptSource* tQTM3InterruptSourceGroup::source(uint32_t id, tStatus2& status) {
  if (failed(status)) return nullptr;
  int32_t k = find(id);
  if (k < 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return &_sources[k];
}

tQTM3InterruptNotifier* tQTM3InterruptSourceGroup::notifier(uint32_t id, tStatus2& status) {
  if (failed(status)) return nullptr;
  int32_t k = find(id);
  if (k < 0) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return &_notifiers[k];
}

void tQTM3InTimerInterruptDispatcher::build(tInTimer& timer, tStatus2& status) {
  tMapRegister* registers[] = {&timer.reg2C, &timer.reg30};
  tQTM3InterruptSourceGroup::build(kInTimerSources, std::size(kInTimerSources), registers, std::size(registers),
                                   kInTimerPlace, status);
}

// ---------------------------------------------------------------------------
// Block dispatchers

tQTM3BlockInterruptDispatcher::tQTM3BlockInterruptDispatcher(tRegisterMap* map, tStatus2& status) {
  if (failed(status)) return;
  _bus = map != nullptr ? map->bus() : nullptr;
  if (_bus == nullptr) setStatus(status, kErrMissingObject, kSource, __LINE__);
}

tQTM3BlockInterruptDispatcher::~tQTM3BlockInterruptDispatcher() = default;

void tQTM3BlockInterruptDispatcher::setSourceGroups(tQTM3InterruptSourceGroup* inTimer) {
  _first = inTimer;
  _entryCount = 0;
  _mask = 0;
  for (tQTM3InterruptSourceGroup* group : {inTimer, static_cast<tQTM3InterruptSourceGroup*>(&_own)}) {
    if (group == nullptr) continue;
    for (uint32_t k = 0; k < group->sourceCount() && _entryCount < kMaxEntries; ++k) {
      tQTM3InterruptSource& source = group->sourceAt(k);
      _entries[_entryCount++] = {source._bit, source._strobes->acknowledgeValue, source._control, &group->notifierAt(k)};
      _mask |= source._bit;
    }
  }
}

uint32_t tQTM3BlockInterruptDispatcher::dispatch(uint32_t word, tStatus2& status) {
  if (failed(status) || _bus == nullptr) return 0;
  if (_bus->acquire(&status) == 0) return 0;
  // Bits of sources the block does not have are the hardware's business.
  uint32_t pending = word & _mask;
  for (uint32_t k = 0; pending != 0 && k < _entryCount; ++k) {
    const tDispatchEntry& entry = _entries[k];
    if ((pending & entry.bit) == 0) continue;
    pending &= ~entry.bit;
    entry.notifier->notifyA();
    entry.notifier->notifyB();
    if (entry.acknowledgeValue != 0 && !failed(status)) strobe(*entry.control, entry.acknowledgeValue, status);
  }
  // The release goes through a fresh status when this one failed under the
  // lock; into a clean one it reports as a fresh status merged would.
  if (failed(status)) {
    tStatus2 fresh;  // merged into a failed status it would change nothing
    _bus->release(&fresh);
  } else {
    _bus->release(&status);
  }
  return 1;
}

void tQTM3BlockInterruptDispatcher::unbind(uint32_t id, tStatus2& status) {
  if (failed(status)) return;
  tQTM3InterruptNotifier* notifier = nullptr;
  for (tQTM3InterruptSourceGroup* group : {_first, static_cast<tQTM3InterruptSourceGroup*>(&_own)}) {
    if (group == nullptr) continue;
    for (uint32_t k = 0; k < group->sourceCount(); ++k) {
      if (group->sourceAt(k).id() == id) notifier = &group->notifierAt(k);
    }
    if (notifier != nullptr) break;
  }
  if (notifier == nullptr) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return;
  }
  if (_bus == nullptr) {
    notifier->clearCallbacks();
    return;
  }
  // Taking the lock waits for a dispatch in flight; a lock that cannot be
  // had still leaves the callbacks cleared.
  tRegisterBusLock lock(*_bus, &status);
  notifier->clearCallbacks();
}

tQTM3AIInterruptDispatcher::tQTM3AIInterruptDispatcher(tAI* ai, tStatus2& status)
    : tQTM3BlockInterruptDispatcher(ai, status) {
  if (failed(status)) return;
  _inTimer.build(ai->inTimer, status);
  tMapRegister* registers[] = {&ai->inTimer.reg2C, &ai->inTimer.reg30};
  own().build(kAISources, std::size(kAISources), registers, std::size(registers), kAIPlace, status);
  setSourceGroups(&_inTimer);
}

tQTM3DIInterruptDispatcher::tQTM3DIInterruptDispatcher(tDI* di, tStatus2& status)
    : tQTM3BlockInterruptDispatcher(di, status) {
  if (failed(status)) return;
  _inTimer.build(di->inTimer, status);
  tMapRegister* registers[] = {&di->inTimer.reg2C, &di->inTimer.reg30, &di->reg24};
  own().build(kDISources, std::size(kDISources), registers, std::size(registers), kDIPlace, status);
  setSourceGroups(&_inTimer);
}

tQTM3CounterInterruptDispatcher::tQTM3CounterInterruptDispatcher(tCounter* counter, tStatus2& status)
    : tQTM3BlockInterruptDispatcher(counter, status) {
  if (failed(status)) return;
  tMapRegister* registers[] = {&counter->reg2C};
  own().build(kCounterSources, std::size(kCounterSources), registers, std::size(registers), kCounterPlace, status);
  setSourceGroups(nullptr);
}

tQTM3GeneralInterruptDispatcher::tQTM3GeneralInterruptDispatcher(tBrdServices* services, tStatus2& status)
    : tQTM3BlockInterruptDispatcher(services, status) {
  if (failed(status)) return;
  tMapRegister* registers[] = {&services->reg70, &services->reg74};
  own().build(kGeneralSources, std::size(kGeneralSources), registers, std::size(registers), kGeneralPlace, status);
  setSourceGroups(nullptr);
}

tQTM3OutTimerInterruptDispatcher::tQTM3OutTimerInterruptDispatcher(tOutTimer* timer, tStatus2& status)
    : tQTM3BlockInterruptDispatcher(timer, status) {
  if (failed(status)) return;
  tMapRegister* registers[] = {&timer->reg28, &timer->reg2C};
  own().build(kOutTimerSources, std::size(kOutTimerSources), registers, std::size(registers), kOutTimerPlace, status);
  setSourceGroups(nullptr);
}

// ---------------------------------------------------------------------------
// The top-level dispatcher

tQTM3InterruptDispatcher::tQTM3InterruptDispatcher(tQtmEndpointRegMap* endpoint, tStatus2& status) {
  if (failed(status)) return;
  if (endpoint == nullptr) {
    setStatus(status, kErrMissingObject, kSource, __LINE__);
    return;
  }
  _endpoint = endpoint;
  endpoint->reg2208.writeBits0to7(0, &status);
  // A command: written whatever the soft copy says; its bits drop after.
  endpoint->reg2204.writeBit0(1, &status, true);
  (void)endpoint->readBack(&status);
}

tQTM3InterruptDispatcher::~tQTM3InterruptDispatcher() {
  if (_endpoint == nullptr) return;
  tStatus2 dropped;  // teardown: nobody is left to hear of it
  _endpoint->reg2204.writeBit1(1, &dropped, true);
  (void)_endpoint->readBack(&dropped);
}

void tQTM3InterruptDispatcher::setBlockDispatcher(uint32_t word, tQTM3BlockInterruptDispatcher* dispatcher,
                                                  tStatus2& status) {
  if (failed(status)) return;
  if (word >= kWordCount) {
    setStatus(status, kErrIndexOutOfRange, kSource, __LINE__);
    return;
  }
  _table[word] = dispatcher;
  _usedCount = 0;
  for (uint32_t i = 0; i < kWordCount; ++i) {
    if (_table[i] != nullptr) _used[_usedCount++] = static_cast<uint8_t>(i);
  }
}

uint32_t tQTM3InterruptDispatcher::dispatch(const volatile uint8_t* words, tStatus2& status) {
  if (failed(status) || words == nullptr) return 0;
  uint32_t result = 0;
  uint32_t k = 0;
  // While the status holds no error each block reports into it; the walk
  // looks at the status only after a block ran.
  for (; k < _usedCount; ++k) {
    uint32_t i = _used[k];
    uint32_t word = readWord(words, i);
    if (word == 0) continue;
    tQTM3BlockInterruptDispatcher* block = _table[i];
    if (block == nullptr) continue;  // a table being changed under the walk
    uint32_t answer = block->dispatch(word, status);
    if (answer != 0) result = answer;
    if (failed(status)) {
      ++k;
      break;
    }
  }
  // An earlier block failed: the rest still get their events. What they
  // report would not replace the error held, as a merge would not.
  for (; k < _usedCount; ++k) {
    uint32_t i = _used[k];
    uint32_t word = readWord(words, i);
    if (word == 0) continue;
    tQTM3BlockInterruptDispatcher* block = _table[i];
    if (block == nullptr) continue;
    tStatus2 fresh;
    uint32_t answer = block->dispatch(word, fresh);
    if (answer != 0) result = answer;
  }
  return result;
}
