/*
 * Keeps software copies of device registers and moves them to and from the hardware, driven by
 * constant layout tables. Field edits change a register's soft copy, and a flush sends it through
 * a direct address or the bus, with one dirty byte per register telling what is still to be sent.
 * initRegisters must come first, because it links the registers to their map, offset and dirty
 * byte. A map with a holder goes through the holder's bus instead of its own, and simulated
 * holders answer reads with a fixed pattern. Most entry points do nothing once the status has
 * failed, and getters then return a substitute value.
 */
#include "qtm3/registerMap.h"

#include <cstring>

#include "support/status.h"

using nRegisterModel::failed;
using nRegisterModel::widthOnes;

namespace {

// Answer of getField and readField when the register's kind does not permit the access, as opposed
// to the all-ones or field-maximum values given after a failed status.
constexpr uint32_t kRefusedGetter = 0xDEADBEEFu;
constexpr const char* kUnattachedSource = "registermap";

// A width other than 8, 16 or 32 is taken as 64.
uint64_t readThrough(iRegisterBus& bus, unsigned width, uint32_t offset, tStatus2* status) {
  switch (width) {
    case 8:
      return bus.read8(offset, status);
    case 16:
      return bus.read16(offset, status);
    case 32:
      return bus.read32(offset, status);
    default:
      return bus.read64(offset, status);
  }
}

// Narrow widths drop the upper bits of value: 0x12345 at width 16 goes out as 0x2345.
void writeThrough(iRegisterBus& bus, unsigned width, uint32_t offset, uint64_t value, tStatus2* status) {
  switch (width) {
    case 8:
      bus.write8(offset, static_cast<uint8_t>(value), status);
      break;
    case 16:
      bus.write16(offset, static_cast<uint16_t>(value), status);
      break;
    case 32:
      bus.write32(offset, static_cast<uint32_t>(value), status);
      break;
    default:
      bus.write64(offset, value, status);
      break;
  }
}

// What a holder's window reads as when no hardware is behind it.
constexpr uint64_t kNoHardware = 0xCCCCCCCCCCCCCCCCull;

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

void nRegisterModel::report(tStatus2* status, int32_t code, const char* file, uint32_t line) {
  if (status != nullptr) setStatus(*status, code, file, line);
}

// The failure answer 0xFFFFFFFF could also be a table entry, so a caller has to look at the status
// to tell them apart.
uint32_t nRegisterModel::lookupIndex(const uint32_t* table, uint32_t count, uint32_t index, tStatus2* status,
                                     const char* file) {
  if (failed(status)) return 0xFFFFFFFFu;
  if (index >= count) {
    report(status, -50003, file, __LINE__);
    return 0xFFFFFFFFu;
  }
  return table[index];
}

namespace {
// The field's layout, or null (with -50003 for an id beyond the register's
// table) when there is none to answer from.
const tFieldLayout* lookupField(const tRegisterLayout& layout, uint32_t field, tStatus2* status, const char* file) {
  if (failed(status)) return nullptr;
  if (field >= layout.fieldCount) {
    nRegisterModel::report(status, -50003, file, __LINE__);
    return nullptr;
  }
  return &layout.fields[field];
}
}  // namespace

uint64_t nRegisterModel::lookupFieldMask(const tRegisterLayout& layout, uint32_t field, tStatus2* status,
                                         const char* file) {
  const tFieldLayout* f = lookupField(layout, field, status, file);
  return f == nullptr ? 0xFFFFFFFFu : f->mask;
}

uint32_t nRegisterModel::lookupFieldShift(const tRegisterLayout& layout, uint32_t field, tStatus2* status,
                                          const char* file) {
  const tFieldLayout* f = lookupField(layout, field, status, file);
  return f == nullptr ? 0xFFFFFFFFu : f->shift;
}

// ---------------------------------------------------------------------------
// tRegisterMap

tRegisterMap::~tRegisterMap() {
  // Closes the locks in the reverse of the order openGroups opened them.
  for (uint32_t g = _layout->groupCount; g > 0; --g) {
    tRegisterGroup& group = _groups[g - 1];
    if (group.sync != nullptr) syncClose(group.sync);
    group.sync = nullptr;
  }
}

void tRegisterMap::openGroups() {
  tSyncParameters lock;  // kind 1, variant 0: a lock without time limit
  // No status is passed, so a failed open is not reported here; the destructor tests sync for null
  // before closing it.
  for (uint32_t g = 0; g < _layout->groupCount; ++g) _groups[g].sync = syncOpen(lock, nullptr);
}

// Links registers and groups first and resets last, since a reset may load from hardware and needs
// offset and address in place.
void tRegisterMap::initRegisters(tStatus2* status) {
  if (failed(status)) return;
  const tMapLayout& map = *_layout;
  for (uint32_t id = 0; id < map.registerCount; ++id) {
    tMapRegister& reg = *_objects[id];
    const tRegisterLayout& layout = map.registers[id];
    reg._map = this;
    reg._offset = layout.offset;
    reg._id = id;
    // Group numbers in the layout count from 1 and 0 means no group, so group 3 is _groups[2].
    reg._group = layout.group != 0 ? &_groups[layout.group - 1] : nullptr;
    reg._dirtyByte = &_dirty[id];
    // A direct address exists only for a map without a holder whose bus offers a window. With a
    // null _address, flushEach falls back to the register's own flush.
    volatile uint8_t* window = _holder == nullptr && bus != nullptr ? bus->directWindow() : nullptr;
    reg._address = window != nullptr ? window + base + layout.offset : nullptr;
  }
  for (uint32_t g = 0; g < map.groupCount; ++g) {
    const tGroupLayout& layout = map.groups[g];
    _groups[g].number = layout.number;
    for (uint32_t a = 0; a < 2; ++a) {
      // A group has room for two arrays; an unused place is set to null.
      _groups[g].first[a] = a < layout.arrayCount ? _objects[layout.firstIds[a]] : nullptr;
    }
  }
  // Must precede reset, which marks the registers that the first flush has to send.
  for (uint32_t id = 0; id < map.registerCount; ++id) _dirty[id] = 0;
  reset(status);
}

// Gives the soft copies their starting values without writing to the hardware. The status is
// tested before each register, so after a failed load the registers further on keep their earlier
// soft copy and dirty byte.
void tRegisterMap::reset(tStatus2* status) {
  const tMapLayout& map = *_layout;
  for (uint32_t id = 0; id < map.registerCount; ++id) {
    if (failed(status)) return;
    tMapRegister& reg = *_objects[id];
    const tRegisterLayout& layout = map.registers[id];
    switch (layout.reset) {
      case tRegisterReset::none:
        break;
      // The soft copy gets a value but is not marked, so an unforced flushAll will not send it.
      case tRegisterReset::readView:
        reg._soft = layout.resetValue;
        break;
      case tRegisterReset::keepDirty:
        _dirty[id] = 1;
        break;
      case tRegisterReset::setDirty:
        reg._soft = layout.resetValue;
        _dirty[id] = 1;
        break;
      // Starts from what the hardware holds now, and marks it so that the next flush writes it
      // back.
      case tRegisterReset::refreshDirty:
        reg._soft = reg.load(layout.width, status);
        _dirty[id] = 1;
        break;
    }
  }
}

// Strips the field bits from id in place, so callers may pass a whole field handle and then index
// with the result. The line argument makes the report name the calling method.
bool tRegisterMap::checkId(uint32_t& id, tStatus2* status, uint32_t line) const {
  if (failed(status)) return false;
  id &= kFieldHandleRegisterMask;
  if (id >= _layout->registerCount) {
    report(status, -50003, line);
    return false;
  }
  return true;
}

uint8_t tRegisterMap::isDirty(uint32_t id, tStatus2* status) {
  if (!checkId(id, status, __LINE__)) return 0;
  return _dirty[id];
}

void tRegisterMap::markDirty(uint32_t id, tStatus2* status) {
  if (checkId(id, status, __LINE__)) _dirty[id] = 1;
}

void tRegisterMap::clearDirty(uint32_t id, tStatus2* status) {
  if (checkId(id, status, __LINE__)) _dirty[id] = 0;
}

// Does not strip field bits and reports nothing. An id within range still gives null when its
// layout entry is not inTable.
tMapRegister* tRegisterMap::registerById(uint32_t id) const {
  if (id >= _layout->registerCount || !_layout->registers[id].inTable) return nullptr;
  return _objects[id];
}

void tRegisterMap::flush(uint32_t id, tStatus2* status, bool force) {
  if (!checkId(id, status, __LINE__)) return;
  tMapRegister* reg = registerById(id);
  if (reg == nullptr) {
    report(status, -50003, __LINE__);
    return;
  }
  // The dirty test has been made here, so the register is told to flush unconditionally. A clean
  // register without force is left alone, with no error.
  if (force || _dirty[id] != 0) reg->flush(status, true);
}

// The dirty bytes of the registers written directly are cleared after each
// run of 64 ids, away from the fences, so that every fence waits for just
// the one store it follows.
class tRegisterMap::tFlushedSet {
 public:
  explicit tFlushedSet(uint8_t* dirty) : _dirty(dirty) {}
  ~tFlushedSet() { settle(); }
  void add(uint32_t id) {
    // Ids are gathered in runs of 64: id 70 belongs to the run at 64 and takes bit 6. Moving to
    // another run settles the old one first, as the bit mask can describe only one.
    if ((id & ~63u) != _chunk) {
      settle();
      _chunk = id & ~63u;
    }
    _written |= uint64_t{1} << (id & 63);
  }

 private:
  void settle() {
    // Takes the lowest set bit, clears its byte and removes the bit: with _written 0b1010 in the
    // run at 64, ids 65 and 67 become clean. The destructor does the same for the last run, also
    // when flushEach leaves early on an error.
    for (; _written != 0; _written &= _written - 1) _dirty[_chunk + static_cast<uint32_t>(__builtin_ctzll(_written))] = 0;
  }
  uint8_t* _dirty;
  uint32_t _chunk = 0;
  uint64_t _written = 0;
};

// Flushes the registers that next() names, one after the other until it
// answers kNone. On the memory-mapped bus each next write is prepared while
// the previous one drains: its store comes right after the fence, with
// nothing left to look up. A register without a direct address goes through
// its own flush, in order.
template <class tNext>
void tRegisterMap::flushEach(tNext&& next, tStatus2* status) {
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct tPending {
    tMapRegister* reg;
    volatile uint8_t* address;
    uint64_t value;
    uint32_t id;
    uint8_t width;
  };
  // Copies value and address out now, so the later store needs no lookup. The value is the soft
  // copy at this moment.
  auto prepare = [this](uint32_t id) {
    tMapRegister* reg = _objects[id];
    return tPending{reg, reg->_address, reg->_soft, id, reg->_width};
  };
  tFlushedSet flushed(_dirty);
  uint32_t id = next();
  if (id == kNone) return;
  tPending current = prepare(id);
  for (;;) {
    // This path goes through the bus and can fail, so the status is tested before the next
    // register is touched. Registers not reached keep their dirty bytes.
    if (current.address == nullptr) {
      tMapRegister& reg = *current.reg;
      reg.flushSoft(reg._pulse, reg._width, status, true);
      if (failed(status)) return;
      id = next();
      if (id == kNone) return;
      current = prepare(id);
      continue;
    }
    nRegisterModel::storeDirect(current.width, current.address, current.value);
    // Finding the next register falls between store and fence to use the time the store needs. The
    // next store still waits until after the fence, which keeps the writes in order.
    id = next();
    tPending following = id != kNone ? prepare(id) : tPending{};
    nKernelRegisters::registerFence();
    tMapRegister& reg = *current.reg;
    // Pulse bits have gone out with the store and are removed from the soft copy, so a later flush
    // does not send them again.
    if (reg._pulse != 0) reg._soft &= ~reg._pulse;
    flushed.add(current.id);
    if (id == kNone) return;
    current = following;
  }
}

// With force, the layout's writable list is sent whether dirty or not; otherwise the dirty bytes
// are scanned in rising id order. Because the scan does not return to an earlier id, it does no
// harm that flushed bytes are cleared late.
void tRegisterMap::flushAll(tStatus2* status, bool force) {
  if (failed(status)) return;
  const tMapLayout& map = *_layout;
  if (force) {
    uint32_t index = 0;
    flushEach([&]() { return index < map.writableCount ? uint32_t{map.writableIds[index++]} : 0xFFFFFFFFu; },
              status);
    return;
  }
  uint32_t count = map.registerCount;
  uint32_t id = 0;
  flushEach(
      [&]() {
        // id lives outside the lambda, so each call resumes after the register returned last. With
        // 20 registers, ids 0 to 15 can be skipped by eights, while 16 to 19 are tested singly
        // because an eight-byte read there would pass the end.
        for (; id < count; ++id) {
          // Clean registers cost a look at their dirty byte, eight at a time.
          if ((id & 7) == 0 && id + 8 <= count) {
            uint64_t eight;
            std::memcpy(&eight, &_dirty[id], sizeof eight);
            if (eight == 0) {
              // The loop adds the eighth step: from id 8 this gives 15, then 16.
              id += 7;
              continue;
            }
          }
          // A dirty register that is not flushable is passed over and stays dirty.
          if (_dirty[id] != 0 && _objects[id]->_flushable) return id++;
        }
        return 0xFFFFFFFFu;
      },
      status);
}

// The offset is the layout's own, without the map's base.
uint32_t tRegisterMap::getRegisterOffset(uint32_t id, tStatus2* status) {
  if (!checkId(id, status, __LINE__)) return 0xFFFFFFFFu;
  return _layout->registers[id].offset;
}

tMapRegister* tRegisterMap::registerForHandle(uint32_t handle, tStatus2* status) {
  // checkId strips the field bits from its argument, so it works on a copy.
  uint32_t id = handle;
  if (!checkId(id, status, __LINE__)) return nullptr;
  tMapRegister* reg = registerById(id);
  if (reg == nullptr) report(status, -50003, __LINE__);
  return reg;
}

// Changes the soft copy only; writeField also sends the register.
void tRegisterMap::setField(uint32_t handle, uint32_t value, tStatus2* status) {
  if (tMapRegister* reg = registerForHandle(handle, status)) reg->setField(fieldHandleField(handle), value, status);
}

void tRegisterMap::writeField(uint32_t handle, uint32_t value, tStatus2* status) {
  if (tMapRegister* reg = registerForHandle(handle, status))
    reg->writeField(fieldHandleField(handle), value, status, false);
}

// Pairs are written one by one in list order. Those before the first error stay written, as
// nothing is rolled back. A null list is accepted when count is 0.
void tRegisterMap::writeList(const tFieldWrite* pairs, size_t count, tStatus2* status) {
  if (pairs == nullptr && count != 0) {
    report(status, -50004, __LINE__);
    return;
  }
  // A null status still has to stop the list at the first error.
  tStatus2 local;
  tStatus2* use = status != nullptr ? status : &local;
  for (size_t i = 0; i < count && !failed(use); ++i) writeField(pairs[i].handle, pairs[i].value, use);
}

uint32_t tRegisterMap::readBack(tStatus2* status) {
  if (failed(status)) return 0xFFFFFFFFu;
  if (bus == nullptr) {
    // A map that has a holder but no bus of its own answers 0 without an error.
    if (_holder != nullptr) return 0;
    report(status, -50004, __LINE__);
    return 0xFFFFFFFFu;
  }
  return bus->readBack(status);
}

// Static, so that a register without a map can still get an answer: an error and all ones at its
// width. The holder is asked before the map's own bus.
uint64_t tRegisterMap::busReadOf(tRegisterMap* map, unsigned width, uint32_t offset, tStatus2* status) {
  if (map == nullptr) {
    nRegisterModel::report(status, -50004, kUnattachedSource, __LINE__);
    return widthOnes(width);
  }
  if (map->_holder != nullptr) {
    iRegisterBus* view = map->_holder->holderBus();
    // The pattern is cut to the width, so a 16-bit read gives 0xCCCC.
    if (view == nullptr || map->_holder->holderIsSimulated()) return kNoHardware & widthOnes(width);
    // The holder's bus gets a null status, so the caller's status stays untouched by this read.
    return readThrough(*view, width, map->base + offset, nullptr);
  }
  if (map->bus == nullptr) {
    map->report(status, -50004, __LINE__);
    return widthOnes(width);
  }
  return readThrough(*map->bus, width, map->base + offset, status);
}

// True means the register may count as written. That includes a holder that is simulated or has no
// bus, where the value goes nowhere.
bool tRegisterMap::busWriteOf(tRegisterMap* map, unsigned width, uint32_t offset, uint64_t value,
                              tStatus2* status) {
  if (map == nullptr) {
    nRegisterModel::report(status, -50004, kUnattachedSource, __LINE__);
    return false;
  }
  if (map->_holder != nullptr) {
    iRegisterBus* view = map->_holder->holderBus();
    if (view != nullptr && !map->_holder->holderIsSimulated()) {
      writeThrough(*view, width, map->base + offset, value, nullptr);
    }
    return true;
  }
  if (map->bus == nullptr) {
    map->report(status, -50004, __LINE__);
    return false;
  }
  // Without a status of the caller's a failed write would go unseen and the
  // register would pass for clean.
  tStatus2 local;
  tStatus2* use = status != nullptr ? status : &local;
  writeThrough(*map->bus, width, map->base + offset, value, use);
  // Only a fatal status counts as a failed write; a warning still gives true.
  return !use->isFatal();
}

// ---------------------------------------------------------------------------
// tMapRegister

const tFieldLayout* tMapRegister::field(uint32_t id) const {
  if (id >= _layout->fieldCount) return nullptr;
  const tFieldLayout& entry = _layout->fields[id];
  // An entry with mask 0 is a gap in the field table and is treated like an id beyond its end. It
  // also spares callers a maximum of 0 for a field that does not exist.
  return entry.mask == 0 ? nullptr : &entry;
}

// Picks the substitute value by the map's layout: ones over the register's width, the field's
// largest value, or 32 ones. With mask 0xFF00 and shift 8 the field form gives 0xFF. An unattached
// register uses 32 ones.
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
  return 0xFFFFFFFFu;
}

void tMapRegister::report(tStatus2* status, int32_t code, uint32_t line) const {
  nRegisterModel::report(status, code, _map != nullptr ? _map->_layout->sourceFile : kUnattachedSource, line);
}

// Callers test the register's kind before the status, so the status is tested here to keep an
// earlier error from being replaced.
void tMapRegister::refuse(tStatus2* status, int32_t code, uint32_t line) const {
  if (failed(status)) return;
  report(status, code, line);
}

// A register used before its map was initialised has no bus to go to.
bool tMapRegister::unattached(tStatus2* status, uint32_t line) {
  if (_map != nullptr) return false;
  report(status, -50004, line);
  return true;
}

// Needs a register that has a soft copy and can be written; other kinds are refused with -50012.
void tMapRegister::flush(tStatus2* status, bool force) {
  tRegisterKind k = kind();
  if (!hasSoft(k) || !writes(k)) return refuse(status, -50012, __LINE__);
  if (failed(status) || unattached(status, __LINE__)) return;
  flushSoft(_pulse, _width, status, force);
}

void tMapRegister::refresh(tStatus2* status) {
  tRegisterKind k = kind();
  if (!hasSoft(k) || !reads(k)) return refuse(status, -50009, __LINE__);
  if (failed(status)) {
    // After an earlier failure the soft copy becomes all ones, so getField does not hand out an
    // old value as if it were fresh.
    _soft = widthOnes(_layout->width);
    return;
  }
  if (unattached(status, __LINE__)) return;
  _soft = load(_width, status);
}

void tMapRegister::setField(uint32_t id, uint32_t value, tStatus2* status) {
  tRegisterKind k = kind();
  if (!hasSoft(k)) return refuse(status, -50012, __LINE__);
  if (failed(status) || unattached(status, __LINE__)) return;
  const tFieldLayout* f = field(id);
  if (f == nullptr) return report(status, -50003, __LINE__);
  // The limit comes from the mask: 0x70 with shift 4 allows up to 7, and 8 is refused with -50005
  // rather than cut off, leaving the soft copy unchanged.
  if (value > (f->mask >> f->shift)) return report(status, -50005, __LINE__);
  editSoft(f->mask, f->shift, value, writes(k));
}

void tMapRegister::writeField(uint32_t id, uint32_t value, tStatus2* status, bool force) {
  tRegisterKind k = kind();
  if (!writes(k)) return refuse(status, -50012, __LINE__);
  if (failed(status) || unattached(status, __LINE__)) return;
  const tFieldLayout* f = field(id);
  if (f == nullptr) return report(status, -50003, __LINE__);
  if (value > (f->mask >> f->shift)) return report(status, -50005, __LINE__);
  // With a soft copy, the neighbouring fields are sent along with their stored values.
  if (hasSoft(k)) {
    editSoft(f->mask, f->shift, value, true);
    flushSoft(_pulse, _width, status, force);
    return;
  }
  // Without a soft copy there is nothing to merge with, so the other fields go out as zero: value
  // 5 with mask 0x70 and shift 4 stores 0x50.
  store(_width, (uint64_t{value} << f->shift) & f->mask, status);
}

// Answers from the soft copy without touching the hardware, so the result is as old as the last
// edit, refresh or read.
uint32_t tMapRegister::getField(uint32_t id, tStatus2* status) {
  if (!hasSoftCopy()) {
    refuse(status, -50009, __LINE__);
    return kRefusedGetter;
  }
  if (failed(status)) return failedValue(id);
  const tFieldLayout* f = field(id);
  if (f == nullptr) {
    report(status, -50003, __LINE__);
    return widthOnes32();
  }
  return static_cast<uint32_t>((_soft & f->mask) >> f->shift);
}

uint32_t tMapRegister::readField(uint32_t id, tStatus2* status) {
  tRegisterKind k = kind();
  // A write-only register cannot be read from hardware, so its soft copy answers. The qualified
  // name binds the call to this class's getField.
  if (k == tRegisterKind::writeOnly) return tMapRegister::getField(id, status);
  if (!reads(k)) {
    refuse(status, -50009, __LINE__);
    return kRefusedGetter;
  }
  if (failed(status)) {
    if (hasSoft(k)) _soft = widthOnes(_layout->width);
    return failedValue(id);
  }
  // The field is checked before the load, so a bad id causes no hardware read.
  const tFieldLayout* f = field(id);
  if (f == nullptr) {
    report(status, -50003, __LINE__);
    return widthOnes32();
  }
  if (unattached(status, __LINE__)) return widthOnes32();
  uint64_t value = load(_width, status);
  // The whole register was loaded, so the soft copy takes the new value for the other fields too,
  // replacing edits not yet flushed.
  if (hasSoft(k)) _soft = value;
  return static_cast<uint32_t>((value & f->mask) >> f->shift);
}

// Null for a register whose layout names no group.
tRegisterGroup* tMapRegister::getArray() { return _group; }
bool tMapRegister::isWritable() { return writes(kind()); }
bool tMapRegister::isReadable() { return reads(kind()); }
