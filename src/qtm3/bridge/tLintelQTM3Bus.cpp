/*
 * Maps a board's register window, or page-locked memory for a simulated board, and builds the
 * objects that work on it. The constructor runs in dependency order: window, bridge registers,
 * interrupt controller, DMA channels, then each instance's register blocks and status-push
 * manager, and lastly the helpers that need the bridge. Every step hands its result on through
 * members and does nothing once status has failed. The bus owns all it builds; the getters lend
 * out plain pointers that end with it. The destructor takes things down so that users go before
 * what they use, with the window last.
 */
#include "qtm3/bridge/tLintelQTM3Bus.h"

#include <type_traits>

#include "kernel/ioSpace.h"
#include "qtm3/bridge/tConfigPortHelper.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "qtm3/bridge/tLintelInterruptController.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "regmaps/qtm3/tAI.h"
#include "regmaps/qtm3/tAO.h"
#include "regmaps/qtm3/tBrdServices.h"
#include "regmaps/qtm3/tBusInterface.h"
#include "regmaps/qtm3/tCounter.h"
#include "regmaps/qtm3/tDI.h"
#include "regmaps/qtm3/tDO.h"
#include "regmaps/qtm3/tGenericTimer.h"
#include "regmaps/qtm3/tQtmEndpointRegMap.h"
#include "regmaps/qtm3/tStreamCircuitRegMap.h"
#include "regmaps/qtm3/tTriggers.h"
#include "support/status.h"

using namespace nLintelBridge;

namespace {

// Report places that the board devices compare against.
constexpr const char* kBringUpSource = "tlintelqtm3bus";
// These fixed numbers are passed where other reports use __LINE__, so moving code about does not
// change what is reported for these failures.
constexpr uint32_t kLineNoDescriptor = 182;
constexpr uint32_t kLineNoWindow = 414;
constexpr uint32_t kLineWrongIdentity = 484;
constexpr uint32_t kLineNoStreamBus = 617;
constexpr const char* kMapSource = "memoryMap/mapDeviceMemoryWindowToProcess";
constexpr const char* kPoolSource = "quarks/memory";

// What a simulated board's bridge shows.
constexpr uint32_t kSimulatedConfigurationOne = 0x50389030u;
constexpr uint32_t kSimulatedConfigurationMore = 0x50489030u;
constexpr uint32_t kSimulatedRegister10 = 0x02090004u;
constexpr uint32_t kSimulatedRegister04 = 0x08022918u;
constexpr uint32_t kSimulatedFirstChannelBlock = 0x2000u;
// Register 0x814 of a simulated board's stream circuits, by circuit number.
// A board with two instances has sixteen circuits: the second instance's
// are set up as the first's.
constexpr uint32_t kSimulatedStreamCircuitValues[8] = {0x1FFE, 0x3FC, 0x3FC, 0x3FC, 0x3FC, 0x3FF, 0x3FFE, 0x1FFF};

// Instance j of a kind starts at base + stride * j, counted from the QTM3 base. Counter 3, with
// base 0x300 and stride 0x40, starts at 0x3C0. A kind with one instance can leave the stride 0.
constexpr tQTM3BlockEntry entry(uint8_t count, uint32_t base, uint32_t windowSize, uint32_t stride,
                                uint32_t readBack) {
  return tQTM3BlockEntry{count, {0, 0, 0}, base, windowSize, stride, readBack, {}};
}

// The entries must stand in the order of tQTM3Block, because createBlocks picks them by enumerator
// value. The block reaching furthest is the eighth stream circuit: 0x4000 + 7 * 0x2000 = 0x12000,
// ending at 0x13000, which fits even the smaller size of 0x20000.
constexpr tQTM3InstanceDescriptor descriptor(uint32_t qtm3Size) {
  return tQTM3InstanceDescriptor{0x20000,
                                 qtm3Size,
                                 {
                                     entry(1, 0x270, 0x90, 0, 0x4),       // AI
                                     entry(1, 0x400, 0xAC, 0, 0x58),      // AO
                                     entry(1, 0x0, 0x7D, 0, 0x60),        // board services
                                     entry(1, 0x0, 0x88, 0, 0x70),        // bus interface
                                     entry(4, 0x300, 0x40, 0x40, 0xC),    // counters
                                     entry(1, 0x530, 0x80, 0, 0x4),       // DI
                                     entry(1, 0x4AC, 0x84, 0, 0x0),       // DO
                                     entry(1, 0x0, 0x2838, 0, 0x2200),    // endpoint
                                     entry(0, 0, 0, 0, 0),                // generic timers
                                     entry(8, 0x4000, 0x1000, 0x2000, 0x800),  // stream circuits
                                     entry(1, 0x0, 0x107, 0, 0xDC),       // triggers
                                 }};
}

// The local tModulePtr frees the object when the function returns; the caller's pointer is null by
// then, so it never refers to a freed object.
template <class T>
void destroy(T*& object) {
  tModulePtr<T> owner(object);
  object = nullptr;
}

// The unnamed last argument is a null pointer whose type alone selects the overload, which lets
// createKind ask for a record without knowing its kind. The record points into the map, so the map
// must outlive it.
template <class tMap>
tInTimerRecord* newTimerRecord(tMap* map, uint32_t flag, tInTimerRecord*) {
  return moduleNew<tInTimerRecord>(tInTimerRecord{map, &map->inTimer, flag, 0});
}
// Output timers take no flag; the parameter is there so that both overloads can be called the same
// way.
template <class tMap>
tOutTimerRecord* newTimerRecord(tMap* map, uint32_t, tOutTimerRecord*) {
  return moduleNew<tOutTimerRecord>(tOutTimerRecord{map, &map->outTimer, 0, 0, 0, 0});
}

}  // namespace

const tQTM3InstanceDescriptor kQTM3InstanceDescriptor = descriptor(0x20000);
// Only the QTM3 size differs: the mapped window becomes 0x20000 + 0x40000 = 0x60000 bytes instead
// of 0x40000.
const tQTM3InstanceDescriptor kQTM3InstanceDescriptorBeryl = descriptor(0x40000);

const char* qtm3BlockName(tQTM3Block block) {
  // Indexed by enumerator value, so a new block kind needs its name at the matching place. A value
  // past the end gives "?" rather than a read outside the array.
  static const char* const kNames[kQTM3BlockKinds] = {"ai",       "ao",     "brdservices",   "businterface",
                                                      "counters", "di",     "do",            "endpoint",
                                                      "generictimers", "streamcircuits", "triggers"};
  auto index = static_cast<uint32_t>(block);
  return index < kQTM3BlockKinds ? kNames[index] : "?";
}

// ---------------------------------------------------------------------------
// Bring-up

tLintelQTM3Bus::tLintelQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice,
                               const tQTM3DescriptorList& descriptors, const tGUID& deviceGuid, tStatus2& status)
    : _descriptors(descriptors), _simulated(simulated), _platformDevice(platformDevice), _guid(deviceGuid) {
  // Failure is reported through status alone and the constructor still returns normally, so the
  // object exists and its destructor releases whatever was built up to that point.
  if (failed(status)) return;
  if (descriptors.count == 0 || descriptors.entries == nullptr) {
    setStatus(status, kErrNotAllowed, kBringUpSource, kLineNoDescriptor);
    return;
  }
  for (uint32_t i = 0; i < descriptors.count; ++i) {
    if (descriptors.entries[i] == nullptr) {
      setStatus(status, kErrNotAllowed, kBringUpSource, kLineNoDescriptor);
      return;
    }
  }
  // The first descriptor alone fixes the window and the QTM3 offset. Blocks of later instances are
  // placed from the same base, and createKind checks them against this window.
  const tQTM3InstanceDescriptor& first = *descriptors.entries[0];
  // Added in 64 bits so that two large 32-bit values cannot wrap to a small window that passes the
  // range check.
  const uint64_t windowSize = uint64_t{first.qtm3Offset} + first.qtm3Size;
  if (windowSize == 0 || windowSize > UINT32_MAX) {
    setStatus(status, kErrValueTooLarge, kBringUpSource, __LINE__);
    return;
  }
  _windowSize = static_cast<uint32_t>(windowSize);
  _qtm3Offset = first.qtm3Offset;
  _instanceCount = descriptors.count;

  // No checks are needed between these calls, since each returns at once on a failed status. Their
  // order matters: the bridge is read through the window, the controller takes the bridge and the
  // channel count, and the channels take the controller and the block layout.
  mapWindow(status);
  identifyBridge(status);
  createInterruptController(status);
  createDMAChannels(status);
  for (uint32_t i = 0; i < _instanceCount && !failed(status); ++i) {
    createBlocks(*descriptors.entries[i], status);
    // Manager i is built on endpoint i, which pairs them rightly as long as each descriptor brings
    // exactly one endpoint, as the two defined above do. If there is no endpoint at that index, no
    // manager is made.
    if (!failed(status) && i < _endpoint.size()) {
      tModulePtr<tStatusPushMemoryManager> manager;
      if (!holdNew(manager, new tStatusPushMemoryManager(_simulated, _endpoint[i].map, status), status, kSource,
                   __LINE__))
        return;
      if (!_managers.push_back(manager.get())) {
        setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
        return;
      }
      // Ownership passes to the vector only after push_back has succeeded; on the failure path
      // above, the tModulePtr still frees the manager.
      manager.release();
    }
  }
  if (failed(status)) return;

  // Two failures are possible here: a null pointer means there was no memory, while a constructor
  // that ran reports through status. Both are checked before the next step.
  _configPorts.reset(new tConfigPortHelper(_mappedWindow, _bridge.get(), _qtm3Offset, status));
  if (!_configPorts) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;

  _mutexRecord.reset(new tBridgeMutexRecord(_bridge.get(), status));
  if (!_mutexRecord) setStatus(status, kErrOutOfMemory, kSource, __LINE__);
  if (failed(status)) return;

  // Comes last because it writes through the stream circuits' register maps, which createBlocks
  // has to have made.
  if (_simulated != 0) writeSimulatedStreamCircuits(status);
}

void tLintelQTM3Bus::mapWindow(tStatus2& status) {
  if (failed(status)) return;
  // A null platform device ends as a null resource and so fails here. Later steps can therefore
  // use _platformDevice without testing it again.
  _barResource = _platformDevice != nullptr ? _platformDevice->acquireBarResource() : nullptr;
  if (_barResource == nullptr) {
    setStatus(status, kErrOutOfMemory, kBringUpSource, __LINE__);
    return;
  }
  if (_simulated != 0) {
    int32_t code = 0;
    // A failed allocation is not reported here; the window stays null and the common check at the
    // end of the method catches it.
    if (_simulationMemory.allocatePageLocked(_windowSize, kMemNonPaged, 16, code)) {
      _mappedWindow = static_cast<volatile uint8_t*>(_simulationMemory.getPageLockedPointer());
      // The buffer's own address takes the place of a physical one, so the test for zero below
      // works for both kinds of board.
      _physicalAddress = reinterpret_cast<uintptr_t>(_simulationMemory.getPageLockedPointer());
    }
  } else {
    _physicalAddress = _barResource->queryAddress(0, 1, 2, status);
    if (!failed(status)) {
      PHYSICAL_ADDRESS address{static_cast<LONGLONG>(_physicalAddress)};
      // Mapped non-cached because these are device registers: a cached read could return an old
      // value, and a cached write might not reach the device in time.
      _mappedWindow = static_cast<volatile uint8_t*>(MmMapIoSpace(address, _windowSize, MmNonCached));
      if (_mappedWindow == nullptr) setStatus(status, kErrSupportAllocationFailed, kMapSource, __LINE__);
    }
  }
  if (_mappedWindow != nullptr) _qtm3Base = _mappedWindow + _qtm3Offset;
  // One exit for every failure after the resource was acquired. unmapWindow gives back whatever
  // was obtained, including the resource when the mapping itself failed.
  if (_physicalAddress == 0 || _mappedWindow == nullptr || failed(status)) {
    unmapWindow();
    setStatus(status, kErrOutOfMemory, kBringUpSource, kLineNoWindow);
  }
}

void tLintelQTM3Bus::identifyBridge(tStatus2& status) {
  if (failed(status)) return;
  if (!holdNew(_bridge, moduleNew<tBridgeBlock>(), status, kAllocatorSource, kAllocatorLine)) return;
  // The base must be set before the first register access, since the nBridgeRegisters calls are
  // given only this block.
  _bridge->base = _mappedWindow;
  if (_simulated != 0) {
    _bridge->size = kSimulatedBlockSize;
    // The simulated memory is given the register values a bridge would show, so the identity and
    // layout checks below run the same way for both kinds of board.
    nBridgeRegisters::write32(*_bridge, kIdentity, kIdentityValue);
    nBridgeRegisters::write32(*_bridge, kConfiguration,
                              _instanceCount <= 1 ? kSimulatedConfigurationOne : kSimulatedConfigurationMore);
    nBridgeRegisters::write32(*_bridge, 0x10, kSimulatedRegister10);
    nBridgeRegisters::write32(*_bridge, 0x04, kSimulatedRegister04);
    nBridgeRegisters::write32(*_bridge, kFirstChannelBlock, kSimulatedFirstChannelBlock);
  } else {
    // The register holds the size as a power of two: 18 gives 0x40000 bytes. The remainder keeps
    // the shift below 32, since shifting a 32-bit value by 32 or more is undefined; a reading of
    // 33 becomes 1 and gives a size of 2.
    _bridge->size = uint32_t{1} << (nBridgeRegisters::read32(*_bridge, kBlockSizeLog) % 32);
  }
  if (nBridgeRegisters::read32(*_bridge, kIdentity) != kIdentityValue) {
    setStatus(status, kErrHardwareTimeout, kBringUpSource, kLineWrongIdentity);
    return;
  }

  // Where the DMA channels' register blocks are is the bridge's word: every
  // block must lie inside the bridge's registers and the mapped window, and
  // be large enough for a channel's registers, before anything is written
  // there.
  const uint32_t configuration = nBridgeRegisters::read32(*_bridge, kConfiguration);
  const uint32_t firstBlock = nBridgeRegisters::read32(*_bridge, kFirstChannelBlock);
  const uint32_t blockBits = channelBlockBits(configuration);
  const uint64_t count = uint64_t{1} << channelCountBits(configuration);
  const uint64_t blockSize = uint64_t{1} << blockBits;
  // The smaller of the two sizes counts, because a bridge may state a register size larger than
  // the part of it that was mapped.
  const uint64_t bound = _bridge->size < _windowSize ? _bridge->size : _windowSize;
  // The first block must be 8-byte aligned, and the end of the last block may equal the bound but
  // not pass it. With a first block at 0x2000 and, say, 4 channels of 0x100 bytes, the end is
  // 0x2400. The sum is made in 64 bits so that it cannot wrap at 32.
  if (blockSize < nLintelDMAChannel::kRegistersEnd || (firstBlock & 7) != 0 ||
      uint64_t{firstBlock} + count * blockSize > bound) {
    setStatus(status, kErrHardwareTimeout, kBringUpSource, __LINE__);
    return;
  }
  // Stored only after the check, so createDMAChannels can compute addresses from these members
  // without testing them again.
  _channelCount = static_cast<uint32_t>(count);
  _channelBlockBits = blockBits;
  _firstChannelBlock = firstBlock;
}

void tLintelQTM3Bus::createInterruptController(tStatus2& status) {
  if (failed(status)) return;
  const uint32_t answer = _platformDevice->query(kPlatformDeviceInterruptQuery, 0);
  // The claim mode is 1 only when the platform device's answer has the unshared bit set; otherwise
  // it is 0.
  const uint8_t claimMode = (answer & kPlatformDeviceInterruptUnshared) != 0 ? 1 : 0;
  auto* controller = new tLintelInterruptController(_bridge.get(), &_allocator, claimMode, _channelCount, status);
  if (controller == nullptr) {
    setStatus(status, kErrSupportAllocationFailed, kPoolSource, __LINE__);
    return;
  }
  // Stored even if the constructor reported a failure through status: the bus then owns the
  // controller and the destructor frees it, while the following steps stop on the status.
  _controller.reset(controller);
}

void tLintelQTM3Bus::createDMAChannels(tStatus2& status) {
  if (failed(status)) return;
  if (!_channels.reserve(_channelCount)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  for (uint32_t i = 0; i < _channelCount; ++i) {
    // Blocks follow each other without gaps. If a block had 8 address bits and the first began at
    // 0x2000, channel 3 would be at 0x2000 + (3 << 8) = 0x2300.
    volatile uint8_t* registers = _bridge->base + _firstChannelBlock + (uint64_t{i} << _channelBlockBits);
    tModulePtr<tLintelDMAChannel> channel;
    if (!holdNew(channel, new tLintelDMAChannel(_controller.get(), i, registers, uint64_t{1} << _channelBlockBits),
                 status, kSource, __LINE__))
      return;
    // Done before the channel enters the list, so _channels holds only channels on which
    // initialize was called.
    channel->initialize();
    if (!_channels.push_back(channel.get())) {
      setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
      return;
    }
    channel.release();
  }
  // Read, modified and written back so that the register's other bits keep their values. It runs
  // after every channel has been initialized; an early return above leaves the register as it was.
  nBridgeRegisters::write32(*_bridge, kDMAControl, nBridgeRegisters::read32(*_bridge, kDMAControl) | kDMAControlBits);
}

template <class tRecord>
void tLintelQTM3Bus::createKind(tVector<tRecord>& records, const tQTM3BlockEntry& entry, uint32_t timerFlag,
                                tStatus2& status) {
  using tMap = std::remove_pointer_t<decltype(tRecord::map)>;
  using tTimer = std::remove_pointer_t<decltype(tRecord::timer)>;
  // A count of 0 is no error: the kind stays empty, as the generic timers do with both descriptors
  // above.
  if (failed(status) || entry.count == 0) return;
  // Room is added to what is already there, because a second instance appends its records behind
  // those of the first.
  if (!records.reserve(records.size() + entry.count)) {
    setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
    return;
  }
  for (uint32_t j = 0; j < entry.count; ++j) {
    // Computed in 64 bits so that the range check below sees the true address and not a wrapped
    // one. For counter 3 it gives 0x3C0; with the view size 0x40 and the offset 0x20000 the view
    // ends at 0x20400, well inside a window of 0x40000.
    const uint64_t base = uint64_t{entry.base} + uint64_t{entry.stride} * j;
    // Every view lies inside the mapped window, read-back register included.
    if (uint64_t{_qtm3Offset} + base + entry.windowSize > _windowSize ||
        uint64_t{entry.readBackOffset} + 4 > entry.windowSize) {
      setStatus(status, kErrValueTooLarge, kSource, __LINE__);
      return;
    }
    // The view, map and timer are declared in the order they depend on each other. C++ destroys
    // locals in reverse, so a return halfway frees the timer before the map and the map before the
    // view.
    tModulePtr<tMemoryMappedRegisterBus> view;
    if (!holdNew(view, new tMemoryMappedRegisterBus(_qtm3Base + base, entry.windowSize, entry.readBackOffset, &status),
                 status, kSource, __LINE__))
      return;
    tModulePtr<tMap> map;
    if (!holdNew(map, new tMap(view.get(), &status), status, kSource, __LINE__)) return;
    tModulePtr<tTimer> timer;
    // Decided at compile time: kinds without a timer have no matching newTimerRecord overload, so
    // the call must not be compiled for them. Their record keeps a null timer.
    if constexpr (!std::is_same_v<tTimer, tNoTimerRecord>) {
      if (!holdNew(timer, newTimerRecord(map.get(), timerFlag, static_cast<tTimer*>(nullptr)), status,
                   kAllocatorSource, kAllocatorLine))
        return;
    }
    // Room was reserved above: the record goes in whole or not at all.
    if (!records.push_back(tRecord{view.get(), map.get(), timer.get()})) {
      setStatus(status, kErrOutOfMemory, kContainerCheckSource, kContainerCheckLine);
      return;
    }
    // From here the vector's record is the sole owner, and destroyKind frees all three.
    view.release();
    map.release();
    timer.release();
  }
}

void tLintelQTM3Bus::createBlocks(const tQTM3InstanceDescriptor& d, tStatus2& status) {
  auto at = [&](tQTM3Block block) -> const tQTM3BlockEntry& { return d.blocks[static_cast<uint32_t>(block)]; };
  // The flag ends up in the input timer record. AI passes 1 and DI passes 0; for the other kinds
  // the value has no effect.
  createKind(_ai, at(tQTM3Block::ai), 1, status);
  createKind(_ao, at(tQTM3Block::ao), 0, status);
  createKind(_brdServices, at(tQTM3Block::brdServices), 0, status);
  createKind(_busInterface, at(tQTM3Block::busInterface), 0, status);
  createKind(_counters, at(tQTM3Block::counters), 0, status);
  createKind(_di, at(tQTM3Block::di), 0, status);
  createKind(_do, at(tQTM3Block::dO), 0, status);
  createKind(_endpoint, at(tQTM3Block::endpoint), 0, status);
  createKind(_genericTimers, at(tQTM3Block::genericTimers), 0, status);
  createKind(_streamCircuits, at(tQTM3Block::streamCircuits), 0, status);
  createKind(_triggers, at(tQTM3Block::triggers), 0, status);
}

void tLintelQTM3Bus::writeSimulatedStreamCircuits(tStatus2& status) {
  for (uint32_t n = 0; n < _streamCircuits.size() && !failed(status); ++n) {
    tStreamCircuitRegMap* map = _streamCircuits[n].map;
    if (map == nullptr || map->bus() == nullptr) {
      setStatus(status, kErrMissingObject, kBringUpSource, kLineNoStreamBus);
      return;
    }
    // The index runs over the circuits of all instances, and the remainder repeats the table:
    // circuit 8 gets the value of circuit 0, 0x1FFE, and circuit 15 that of circuit 7, 0x1FFF.
    map->bus()->write32(kStreamCircuitSimulated, kSimulatedStreamCircuitValues[n % 8], &status);
  }
}

// ---------------------------------------------------------------------------
// Teardown

template <class tRecord>
void tLintelQTM3Bus::destroyKind(tVector<tRecord>& records) {
  using tTimer = std::remove_pointer_t<decltype(tRecord::timer)>;
  // Counts down from the last record. The test comes before the decrement takes effect in the
  // body, so the unsigned index never goes below 0 there, and an empty vector runs no pass.
  for (size_t k = records.size(); k-- > 0;) {
    tRecord& record = records[k];
    // The timer points into the map and the map was built on the view, so they are freed in that
    // order.
    if constexpr (!std::is_same_v<tTimer, tNoTimerRecord>) destroy(record.timer);
    destroy(record.map);
    destroy(record.view);
  }
  records.clear();
}

void tLintelQTM3Bus::unmapWindow() {
  if (_simulated != 0) {
    _simulationMemory.free();
  } else if (_mappedWindow != nullptr) {
    // MmUnmapIoSpace needs the same size that was given to MmMapIoSpace, so _windowSize must not
    // change while the window is mapped.
    MmUnmapIoSpace(const_cast<uint8_t*>(_mappedWindow), _windowSize);
  }
  if (_barResource != nullptr) _platformDevice->releaseBarResource(_barResource, 0);
  // Clearing the members makes a second call harmless to the mapping and the resource: after a
  // failed mapWindow the destructor comes here again and skips both.
  _barResource = nullptr;
  _mappedWindow = nullptr;
  _qtm3Base = nullptr;
  _physicalAddress = 0;
}

tLintelQTM3Bus::~tLintelQTM3Bus() {
  // The port helper and the mutex record were given the bridge, so they go before it.
  _configPorts.reset();
  _mutexRecord.reset();
  // Each manager was built on an endpoint's map and must be gone before destroyKind frees the
  // endpoints.
  for (size_t k = 0; k < _managers.size(); ++k) destroy(_managers[k]);
  _managers.clear();
  destroyKind(_triggers);
  destroyKind(_streamCircuits);
  destroyKind(_genericTimers);
  destroyKind(_endpoint);
  destroyKind(_do);
  destroyKind(_di);
  destroyKind(_counters);
  destroyKind(_busInterface);
  destroyKind(_brdServices);
  destroyKind(_ao);
  destroyKind(_ai);
  // The channels hold the controller they were made with, and the controller holds the bridge
  // block, which fixes the order of these last steps.
  for (size_t k = 0; k < _channels.size(); ++k) destroy(_channels[k]);
  _channels.clear();
  _controller.reset();
  _bridge.reset();
  unmapWindow();
}

// ---------------------------------------------------------------------------
// Accessors

template <class tRecord, class tMap>
tMap* tLintelQTM3Bus::first(tVector<tRecord>& records, tStatus2& status, uint32_t line) {
  // The caller passes its own __LINE__, so the report names the getter that found the kind empty
  // and not this shared helper.
  if (failed(status)) return nullptr;
  if (records.empty()) {
    setStatus(status, kErrNotAllowed, kSource, line);
    return nullptr;
  }
  return records[0].map;
}

tAI* tLintelQTM3Bus::getAI(tStatus2& status) { return first<tWithInTimer<tAI>, tAI>(_ai, status, __LINE__); }
tAO* tLintelQTM3Bus::getAO(tStatus2& status) { return first<tWithOutTimer<tAO>, tAO>(_ao, status, __LINE__); }
tBrdServices* tLintelQTM3Bus::getBrdServices(tStatus2& status) {
  return first<tPlain<tBrdServices>, tBrdServices>(_brdServices, status, __LINE__);
}
tBusInterface* tLintelQTM3Bus::getBusInterface(tStatus2& status) {
  return first<tPlain<tBusInterface>, tBusInterface>(_busInterface, status, __LINE__);
}
tDI* tLintelQTM3Bus::getDI(tStatus2& status) { return first<tWithInTimer<tDI>, tDI>(_di, status, __LINE__); }
tDO* tLintelQTM3Bus::getDO(tStatus2& status) { return first<tWithOutTimer<tDO>, tDO>(_do, status, __LINE__); }
tQtmEndpointRegMap* tLintelQTM3Bus::getEndpoint(tStatus2& status) {
  return first<tPlain<tQtmEndpointRegMap>, tQtmEndpointRegMap>(_endpoint, status, __LINE__);
}
tTriggers* tLintelQTM3Bus::getTriggers(tStatus2& status) {
  return first<tPlain<tTriggers>, tTriggers>(_triggers, status, __LINE__);
}

// The map from first serves only as proof that record 0 exists; on failure status is already set
// and null is returned.
tInTimerRecord* tLintelQTM3Bus::getAIInTimer(tStatus2& status) {
  return first<tWithInTimer<tAI>, tAI>(_ai, status, __LINE__) != nullptr ? _ai[0].timer : nullptr;
}
tInTimerRecord* tLintelQTM3Bus::getDIInTimer(tStatus2& status) {
  return first<tWithInTimer<tDI>, tDI>(_di, status, __LINE__) != nullptr ? _di[0].timer : nullptr;
}
tOutTimerRecord* tLintelQTM3Bus::getAOOutTimer(tStatus2& status) {
  return first<tWithOutTimer<tAO>, tAO>(_ao, status, __LINE__) != nullptr ? _ao[0].timer : nullptr;
}
tOutTimerRecord* tLintelQTM3Bus::getDOOutTimer(tStatus2& status) {
  return first<tWithOutTimer<tDO>, tDO>(_do, status, __LINE__) != nullptr ? _do[0].timer : nullptr;
}

// Indexes run on across instances: with two instances of four counters each, index 4 is the second
// instance's first counter.
tCounter* tLintelQTM3Bus::getCounter(uint8_t index, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (index >= _counters.size()) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return _counters[index].map;
}

tStreamCircuitRegMap* tLintelQTM3Bus::getStreamCircuit(uint8_t index, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (index >= _streamCircuits.size()) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return _streamCircuits[index].map;
}

// With the two descriptors defined above there are no generic timers, so any index ends in
// kErrNotAllowed.
tGenericTimer* tLintelQTM3Bus::getGenericTimer(uint8_t index, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (index >= _genericTimers.size()) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return _genericTimers[index].map;
}

tLintelDMAChannel* tLintelQTM3Bus::getDMAChannel(uint32_t index, tStatus2& status) {
  if (failed(status)) return nullptr;
  if (index >= _channels.size()) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  return _channels[index];
}

tStatusPushMemoryManager* tLintelQTM3Bus::getStatusPushMemoryManager(tStatus2& status) {
  if (failed(status)) return nullptr;
  if (_managers.empty()) {
    setStatus(status, kErrNotAllowed, kSource, __LINE__);
    return nullptr;
  }
  // Manager 0 belongs to the first instance; this getter does not reach those of further
  // instances.
  return _managers[0];
}

// Counts cover all instances together, so they are the upper bound for the index of blockView and
// blockMap. A value outside the enumeration gives 0.
uint32_t tLintelQTM3Bus::blockCount(tQTM3Block block) const {
  switch (block) {
    case tQTM3Block::ai: return static_cast<uint32_t>(_ai.size());
    case tQTM3Block::ao: return static_cast<uint32_t>(_ao.size());
    case tQTM3Block::brdServices: return static_cast<uint32_t>(_brdServices.size());
    case tQTM3Block::busInterface: return static_cast<uint32_t>(_busInterface.size());
    case tQTM3Block::counters: return static_cast<uint32_t>(_counters.size());
    case tQTM3Block::di: return static_cast<uint32_t>(_di.size());
    case tQTM3Block::dO: return static_cast<uint32_t>(_do.size());
    case tQTM3Block::endpoint: return static_cast<uint32_t>(_endpoint.size());
    case tQTM3Block::genericTimers: return static_cast<uint32_t>(_genericTimers.size());
    case tQTM3Block::streamCircuits: return static_cast<uint32_t>(_streamCircuits.size());
    case tQTM3Block::triggers: return static_cast<uint32_t>(_triggers.size());
  }
  return 0;
}

namespace {
template <class tRecord>
tMemoryMappedRegisterBus* viewOf(const tVector<tRecord>& records, uint32_t index) {
  // An index past the end gives null without any report, unlike the getters above, which set a
  // status.
  return index < records.size() ? records[index].view : nullptr;
}
template <class tRecord>
tRegisterMap* mapOf(const tVector<tRecord>& records, uint32_t index) {
  return index < records.size() ? records[index].map : nullptr;
}
}  // namespace

// Expands to a whole function body and relies on the enclosing function having parameters named
// block and index. The argument is the name of a template, since each vector has its own record
// type and needs its own instantiation. The last return has no semicolon; the place of use
// supplies it.
#define VQ_BY_BLOCK(call)                                  \
  switch (block) {                                         \
    case tQTM3Block::ai: return call(_ai, index);          \
    case tQTM3Block::ao: return call(_ao, index);          \
    case tQTM3Block::brdServices: return call(_brdServices, index); \
    case tQTM3Block::busInterface: return call(_busInterface, index); \
    case tQTM3Block::counters: return call(_counters, index); \
    case tQTM3Block::di: return call(_di, index);          \
    case tQTM3Block::dO: return call(_do, index);          \
    case tQTM3Block::endpoint: return call(_endpoint, index); \
    case tQTM3Block::genericTimers: return call(_genericTimers, index); \
    case tQTM3Block::streamCircuits: return call(_streamCircuits, index); \
    case tQTM3Block::triggers: return call(_triggers, index); \
  }                                                        \
  return nullptr

tMemoryMappedRegisterBus* tLintelQTM3Bus::blockView(tQTM3Block block, uint32_t index) const { VQ_BY_BLOCK(viewOf); }
// Each kind's own map pointer is converted to tRegisterMap* in mapOf, which is what lets one
// function return maps of every kind.
tRegisterMap* tLintelQTM3Bus::blockMap(tQTM3Block block, uint32_t index) const { VQ_BY_BLOCK(mapOf); }

#undef VQ_BY_BLOCK
