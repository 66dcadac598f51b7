#include "qtm3/engine/registerMap.h"

#include "support/status.h"

using nRegisterModel::widthOnes;

namespace {

constexpr uint32_t kRefusedGetter = 0xDEADBEEFu;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr const char* kUnattachedSource = "registermap";

// What a holder's window reads as when no hardware is behind it.
constexpr uint64_t kNoHardware = 0xCCCCCCCCCCCCCCCCull;

// The field's layout, or null (with kErrIndexOutOfRange for an id beyond the
// register's table) when there is none to answer from.
const tFieldLayout* lookupField(const tRegisterLayout& layout, uint32_t field, tStatus2* status, const char* file) {
  if (failed(status)) return nullptr;
  if (field >= layout.fieldCount) {
    setStatus(status, kErrIndexOutOfRange, file, __LINE__);
    return nullptr;
  }
  return &layout.fields[field];
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups

uint32_t nRegisterModel::lookupIndex(const uint32_t* table, uint32_t count, uint32_t index, tStatus2* status,
                                     const char* file) {
  if (failed(status)) return kAllOnes;
  if (index >= count) {
    setStatus(status, kErrIndexOutOfRange, file, __LINE__);
    return kAllOnes;
  }
  return table[index];
}

uint64_t nRegisterModel::lookupFieldMask(const tRegisterLayout& layout, uint32_t field, tStatus2* status,
                                         const char* file) {
  const tFieldLayout* f = lookupField(layout, field, status, file);
  return f == nullptr ? kAllOnes : f->mask;
}

uint32_t nRegisterModel::lookupFieldShift(const tRegisterLayout& layout, uint32_t field, tStatus2* status,
                                          const char* file) {
  const tFieldLayout* f = lookupField(layout, field, status, file);
  return f == nullptr ? kAllOnes : f->shift;
}

// ---------------------------------------------------------------------------
// tRegisterMap: life cycle

tRegisterMap::~tRegisterMap() {
  for (uint32_t g = _layout->groupCount; g > 0; --g) {
    tRegisterGroup& group = _groups[g - 1];
    if (group.sync != nullptr) syncClose(group.sync);
    group.sync = nullptr;
  }
}

void tRegisterMap::openGroups() {
  tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
  for (uint32_t g = 0; g < _layout->groupCount; ++g) {
    _groups[g].sync = syncOpen(lock, nullptr);
    noteLockOpened(_groups[g].sync);
  }
}

void tRegisterMap::attach(iRegisterBus& bus, uint32_t base, tStatus2* status) {
  attachAt(&bus, nullptr, base, status);
}

void tRegisterMap::attach(iRegisterBusHolder& holder, uint32_t base, tStatus2* status) {
  attachAt(nullptr, &holder, base, status);
}

void tRegisterMap::attachAt(iRegisterBus* bus, iRegisterBusHolder* holder, uint64_t base, tStatus2* status) {
  if (failed(status)) return;
  if (_initialized) {
    if (bus == _bus && holder == _holder && base == _base) return;
    report(status, kErrNotAllowed, __LINE__);
    return;
  }
  // A holder's bus comes and goes; its accesses are checked one by one.
  uint64_t room = bus != nullptr ? bus->windowSize() : iRegisterBus::kUnknownWindowSize;
  if (base > 0xFFFFFFFFu || _layout->windowSize > room || base > room - _layout->windowSize) {
    report(status, kErrValueTooLarge, __LINE__);
    return;
  }
  _bus = bus;
  _holder = holder;
  _base = static_cast<uint32_t>(base);
}

void tRegisterMap::initRegisters(tStatus2* status) {
  if (failed(status)) return;
  if (_lockMissing) {
    report(status, kErrOutOfMemory, __LINE__);
    return;
  }
  const tMapLayout& map = *_layout;
  volatile uint8_t* window = _holder == nullptr && _bus != nullptr ? _bus->directWindow() : nullptr;
  _direct = window != nullptr;
  for (uint32_t id = 0; id < map.registerCount; ++id) {
    tMapRegister& reg = *_objects[id];
    const tRegisterLayout& layout = map.registers[id];
    reg._map = this;
    reg._offset = layout.offset;
    reg._id = id;
    reg._group = layout.group != 0 ? &_groups[layout.group - 1] : nullptr;
    reg._dirtyByte = &_dirty[id];
    reg._address = _direct ? window + _base + layout.offset : nullptr;
    if (id < kPendingCapacity) {
      reg._pendingWord = &_pending[id / 64];
      reg._pendingBit = uint64_t{1} << (id % 64);
    }
  }
  for (uint32_t w = 0; w < kPendingWords; ++w) _pending[w] = _writable[w] = 0;
  _pendingWordCount = map.registerCount <= kPendingCapacity ? (map.registerCount + 63) / 64 : 0;
  _walkPending = _direct && indexed();
  for (uint32_t i = 0; i < map.writableCount; ++i) {
    const uint32_t id = map.writableIds[i];
    if (id < kPendingCapacity) _writable[id / 64] |= uint64_t{1} << (id % 64);
  }
  for (uint32_t g = 0; g < map.groupCount; ++g) {
    const tGroupLayout& layout = map.groups[g];
    _groups[g].number = layout.number;
    for (uint32_t a = 0; a < 2; ++a) {
      _groups[g].first[a] = a < layout.arrayCount ? _objects[layout.firstIds[a]] : nullptr;
    }
  }
  for (uint32_t id = 0; id < map.registerCount; ++id) _dirty[id] = 0;
  _initialized = true;
  reset(status);
}

void tRegisterMap::reset(tStatus2* status) {
  const tMapLayout& map = *_layout;
  for (uint32_t id = 0; id < map.registerCount; ++id) {
    if (failed(status)) return;
    tMapRegister& reg = *_objects[id];
    const tRegisterLayout& layout = map.registers[id];
    switch (layout.reset) {
      case tRegisterReset::none:
        break;
      case tRegisterReset::readView:
        reg._soft = layout.resetValue;
        break;
      case tRegisterReset::keepDirty:
        _dirty[id] = 1;
        setPending(id);
        break;
      case tRegisterReset::setDirty:
        reg._soft = layout.resetValue;
        _dirty[id] = 1;
        setPending(id);
        break;
      case tRegisterReset::refreshDirty:
        reg._soft = reg.load(layout.width, status);
        _dirty[id] = 1;
        setPending(id);
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// tRegisterMap: by register id and by handle

uint8_t tRegisterMap::isDirty(uint32_t id, tStatus2* status) {
  if (!checkId(id, status, __LINE__)) return 0;
  return _dirty[id];
}

void tRegisterMap::clearDirty(uint32_t id, tStatus2* status) {
  if (!checkId(id, status, __LINE__)) return;
  _dirty[id] = 0;
  if (id < kPendingCapacity) _pending[id / 64] &= ~(uint64_t{1} << (id % 64));
}

tMapRegister* tRegisterMap::registerById(uint32_t id) const {
  if (id >= _layout->registerCount || !_layout->registers[id].inTable) return nullptr;
  return _objects[id];
}

void tRegisterMap::flush(uint32_t id, tStatus2* status, bool force) {
  if (!checkId(id, status, __LINE__)) return;
  tMapRegister* reg = registerById(id);
  if (reg == nullptr) {
    report(status, kErrIndexOutOfRange, __LINE__);
    return;
  }
  if (force || _dirty[id] != 0) reg->flush(status, true);
}

uint32_t tRegisterMap::getRegisterOffset(uint32_t id, tStatus2* status) {
  if (!checkId(id, status, __LINE__)) return kAllOnes;
  return _layout->registers[id].offset;
}

tMapRegister* tRegisterMap::registerForHandle(uint32_t handle, tStatus2* status) {
  uint32_t id = handle;
  if (!checkId(id, status, __LINE__)) return nullptr;
  tMapRegister* reg = registerById(id);
  if (reg == nullptr) report(status, kErrIndexOutOfRange, __LINE__);
  return reg;
}

void tRegisterMap::setField(uint32_t handle, uint32_t value, tStatus2* status) {
  if (tMapRegister* reg = registerForHandle(handle, status)) reg->setField(fieldHandleField(handle), value, status);
}

void tRegisterMap::writeField(uint32_t handle, uint32_t value, tStatus2* status) {
  if (tMapRegister* reg = registerForHandle(handle, status))
    reg->writeField(fieldHandleField(handle), value, status, false);
}

void tRegisterMap::writeList(const tFieldWrite* pairs, size_t count, tStatus2* status) {
  if (failed(status)) return;
  if (pairs == nullptr && count != 0) {
    report(status, kErrMissingObject, __LINE__);
    return;
  }
  // A null status still has to stop the list at the first error.
  tScratchStatus scratch(status);
  for (size_t i = 0; i < count && !failed(scratch.status()); ++i) writeField(pairs[i].handle, pairs[i].value, scratch);
}

uint32_t tRegisterMap::readBack(tStatus2* status) {
  if (failed(status)) return kAllOnes;
  if (_bus == nullptr) {
    if (_holder != nullptr) return 0;
    report(status, kErrMissingObject, __LINE__);
    return kAllOnes;
  }
  return _bus->readBack(status);
}

// ---------------------------------------------------------------------------
// tRegisterMap: flushing every dirty register

// On the memory-mapped bus: one word of the pending set, its writable bits
// in id order, one store and fence each. A pending bit is set exactly while
// its register's dirty byte is (every path that sets or clears the one does
// the other), so the walk needs no look at the bytes.
// With no simulated window registered the walk stores straight and calls
// nothing, which spares it the saving of registers around each store.
void tRegisterMap::flushPendingWord(uint32_t word) {
  if (nPlatformHarness::anySimulatedRegisterWindow()) return flushPendingWordAs<true>(word);
  flushPendingWordAs<false>(word);
}

template <bool kSimulated>
inline void tRegisterMap::flushPendingWordAs(uint32_t word) {
  tMapRegister* const* objects = _objects + 64 * word;
  uint8_t* dirty = _dirty + 64 * word;
  const uint64_t due = _pending[word] & _writable[word];
  // Storing straight, nothing runs during the walk that could mark a
  // register, so the word's bits are cleared before it: the walk then needs
  // nothing of the map, and fits in the registers a call may use freely. A
  // simulated window's handler runs inside each store, so there they are
  // cleared once it is done, as a dirty byte is.
  if constexpr (!kSimulated) _pending[word] &= ~due;
  for (uint64_t bits = due; bits != 0; bits &= bits - 1) {
    const uint32_t at = static_cast<uint32_t>(__builtin_ctzll(bits));
    tMapRegister& reg = *objects[at];
    volatile uint8_t* const address = reg._address;
    const uint64_t soft = reg._soft;
    auto put = [&](auto type) {
      using T = decltype(type);
      volatile T* to = nRegisterAccess::at<T>(address);
      if constexpr (kSimulated) {
        nKernelRegisters::storeRegister(to, static_cast<T>(soft));
      } else {
        nKernelRegisters::storeRegisterUnsimulated(to, static_cast<T>(soft));
      }
    };
    // Most registers are 32 bits wide: that width is told by one test.
    if (__builtin_expect(reg._width == 32, 1)) {
      put(uint32_t{});
    } else {
      nRegisterAccess::byWidth(reg._width, put);
    }
    nKernelRegisters::registerFence();
    if (reg._pulse != 0) reg._soft &= ~reg._pulse;
    dirty[at] = 0;
  }
  if constexpr (kSimulated) _pending[word] &= ~due;
}

// The same for a map with more ids than the pending set holds: a scan of
// every writable id.
template <bool kForce>
void tRegisterMap::flushDirectScan() {
  const uint16_t* at = _layout->writableIds;
  const uint16_t* const end = at + _layout->writableCount;
  const uint8_t* dirty = _dirty;
  tMapRegister* const* objects = _objects;
  auto pending = [&](const uint16_t* from) {
    if constexpr (!kForce) {
      while (from != end && dirty[*from] == 0) ++from;
    }
    return from;
  };
  at = pending(at);
  if (at == end) return;
  tMapRegister* reg = objects[*at];
  volatile uint8_t* address = reg->_address;
  uint64_t value = reg->_soft;
  unsigned width = reg->_width;
  for (;;) {
    nRegisterAccess::store(width, address, value);
    const uint16_t* following = pending(at + 1);
    tMapRegister* after = nullptr;
    if (following != end) {
      after = objects[*following];
      address = after->_address;
      value = after->_soft;
      width = after->_width;
    }
    nKernelRegisters::registerFence();
    reg->afterWrite(reg->_pulse, true);
    if (after == nullptr) return;
    at = following;
    reg = after;
  }
}

// Through the bus's own operations, one register after the other; a failed
// write stops the flush.
void tRegisterMap::flushThroughBus(tStatus2* status, bool force) {
  const tMapLayout& map = *_layout;
  for (uint32_t i = 0; i < map.writableCount; ++i) {
    uint32_t id = map.writableIds[i];
    if (!force && _dirty[id] == 0) continue;
    tMapRegister& reg = *_objects[id];
    reg.flushSoft(reg._pulse, reg._width, status, true);
    if (failed(status)) return;
  }
}

void tRegisterMap::flushOther(tStatus2* status, bool force) {
  if (!_direct) return flushThroughBus(status, force);
  if (!indexed()) return force ? flushDirectScan<true>() : flushDirectScan<false>();
  // Forced, every writable register in id order.
  flushDirectScan<true>();
}

// ---------------------------------------------------------------------------
// tRegisterMap: accesses of registers without a direct address

iRegisterBus* tRegisterMap::holderView(unsigned width, uint32_t offset, tStatus2* status) const {
  iRegisterBus* view = _holder->holderBus();
  if (view == nullptr || _holder->holderIsSimulated()) return nullptr;
  uint64_t end = uint64_t{_base} + offset + width / 8;
  if (end > view->windowSize()) {
    report(status, kErrValueTooLarge, __LINE__);
    return nullptr;
  }
  return view;
}

uint64_t tRegisterMap::busReadOf(tRegisterMap* map, unsigned width, uint32_t offset, tStatus2* status) {
  if (map == nullptr) {
    setStatus(status, kErrMissingObject, kUnattachedSource, __LINE__);
    return widthOnes(width);
  }
  if (map->_holder != nullptr) {
    // A refused access must not read as the no-hardware value, whatever
    // status the caller passed.
    tScratchStatus scratch(status);
    iRegisterBus* view = map->holderView(width, offset, scratch);
    if (view != nullptr) return view->read(width, map->_base + offset, scratch);
    return failed(scratch.status()) ? widthOnes(width) : kNoHardware & widthOnes(width);
  }
  if (map->_bus == nullptr) {
    map->report(status, kErrMissingObject, __LINE__);
    return widthOnes(width);
  }
  return map->_bus->read(width, map->_base + offset, status);
}

bool tRegisterMap::busWriteOf(tRegisterMap* map, unsigned width, uint32_t offset, uint64_t value,
                              tStatus2* status) {
  if (map == nullptr) {
    setStatus(status, kErrMissingObject, kUnattachedSource, __LINE__);
    return false;
  }
  if (map->_bus == nullptr && map->_holder == nullptr) {
    map->report(status, kErrMissingObject, __LINE__);
    return false;
  }
  // Without a status of the caller's a failed write would go unseen and the
  // register would pass for clean.
  tScratchStatus scratch(status);
  if (map->_holder != nullptr) {
    // With no hardware behind the holder there is nothing to write, now or
    // later: the write counts as done.
    if (iRegisterBus* view = map->holderView(width, offset, scratch)) {
      view->write(width, map->_base + offset, value, scratch);
    }
    return !failed(scratch.status());
  }
  map->_bus->write(width, map->_base + offset, value, scratch);
  return !failed(scratch.status());
}

// ---------------------------------------------------------------------------
// tMapRegister

const tFieldLayout* tMapRegister::field(uint32_t id) const {
  if (id >= _layout->fieldCount) return nullptr;
  const tFieldLayout& entry = _layout->fields[id];
  return entry.mask == 0 ? nullptr : &entry;
}

const tFieldLayout* tMapRegister::checkedField(uint32_t id, uint64_t value, tStatus2* status, uint32_t line) const {
  const tFieldLayout* f = field(id);
  if (f == nullptr) {
    report(status, kErrIndexOutOfRange, line);
  } else if (value > (f->mask >> f->shift)) {
    report(status, kErrValueTooLarge, line);
    f = nullptr;
  }
  return f;
}

uint32_t tMapRegister::failedValue(uint32_t id) const {
  switch (_map != nullptr ? _map->_layout->failedGetter : tFailedGetter::word) {
    case tFailedGetter::width:
      return widthOnes32();
    case tFailedGetter::field: {
      const tFieldLayout* f = field(id);
      return f != nullptr ? static_cast<uint32_t>(f->mask >> f->shift) : widthOnes32();
    }
    case tFailedGetter::word:
      break;
  }
  return kAllOnes;
}

void tMapRegister::report(tStatus2* status, int32_t code, uint32_t line) const {
  setStatus(status, code, _map != nullptr ? _map->_layout->sourceFile : kUnattachedSource, line);
}

void tMapRegister::refuse(tStatus2* status, int32_t code, uint32_t line) const {
  if (failed(status)) return;
  report(status, code, line);
}

// A register used before its map was initialised has no bus to go to.
bool tMapRegister::unattached(tStatus2* status, uint32_t line) {
  if (_map != nullptr) return false;
  report(status, kErrMissingObject, line);
  return true;
}

void tMapRegister::flush(tStatus2* status, bool force) {
  tRegisterKind k = kind();
  if (!hasSoft(k) || !writes(k)) return refuse(status, kErrRegisterNotWritable, __LINE__);
  if (failed(status) || unattached(status, __LINE__)) return;
  flushSoft(_pulse, _width, status, force);
}

void tMapRegister::refresh(tStatus2* status) {
  tRegisterKind k = kind();
  if (!hasSoft(k) || !reads(k)) return refuse(status, kErrRegisterNotReadable, __LINE__);
  if (failed(status)) {
    _soft = widthOnes(_width);
    return;
  }
  if (unattached(status, __LINE__)) return;
  _soft = load(_width, status);
}

void tMapRegister::setField(uint32_t id, uint32_t value, tStatus2* status) {
  tRegisterKind k = kind();
  if (!hasSoft(k)) return refuse(status, kErrRegisterNotWritable, __LINE__);
  if (failed(status) || unattached(status, __LINE__)) return;
  if (const tFieldLayout* f = checkedField(id, value, status, __LINE__)) editSoft(f->mask, f->shift, value, writes(k));
}

void tMapRegister::writeField(uint32_t id, uint32_t value, tStatus2* status, bool force) {
  tRegisterKind k = kind();
  if (!writes(k)) return refuse(status, kErrRegisterNotWritable, __LINE__);
  if (failed(status) || unattached(status, __LINE__)) return;
  const tFieldLayout* f = checkedField(id, value, status, __LINE__);
  if (f == nullptr) return;
  if (hasSoft(k)) {
    editSoft(f->mask, f->shift, value, true);
    flushSoft(_pulse, _width, status, force);
    return;
  }
  store(_width, (uint64_t{value} << f->shift) & f->mask, status);
}

uint32_t tMapRegister::getField(uint32_t id, tStatus2* status) {
  if (!hasSoftCopy()) {
    refuse(status, kErrRegisterNotReadable, __LINE__);
    return kRefusedGetter;
  }
  if (failed(status)) return failedValue(id);
  const tFieldLayout* f = checkedField(id, 0, status, __LINE__);
  if (f == nullptr) return widthOnes32();
  return static_cast<uint32_t>((_soft & f->mask) >> f->shift);
}

uint32_t tMapRegister::readField(uint32_t id, tStatus2* status) {
  tRegisterKind k = kind();
  if (k == tRegisterKind::writeOnly) return tMapRegister::getField(id, status);
  if (!reads(k)) {
    refuse(status, kErrRegisterNotReadable, __LINE__);
    return kRefusedGetter;
  }
  if (failed(status)) {
    if (hasSoft(k)) _soft = widthOnes(_width);
    return failedValue(id);
  }
  const tFieldLayout* f = checkedField(id, 0, status, __LINE__);
  if (f == nullptr || unattached(status, __LINE__)) return widthOnes32();
  uint64_t value = load(_width, status);
  if (hasSoft(k)) _soft = value;
  return static_cast<uint32_t>((value & f->mask) >> f->shift);
}

tRegisterGroup* tMapRegister::getArray() { return _group; }
bool tMapRegister::isWritable() { return writes(kind()); }
bool tMapRegister::isReadable() { return reads(kind()); }
