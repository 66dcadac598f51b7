// The per-board bus over the Lintel bridge: maps the board's register
// window, checks that the bridge answers, creates the bridge's interrupt
// controller and DMA channels, builds one register map per QTM3 block
// instance (each over its own bus view), one status-push manager per
// endpoint map, the configuration-port helper and the bridge mutex record.
// On a simulated board the window is page-locked memory and the bus writes
// the bridge's identity registers itself.
//
// Bring-up stops at the first failing step; that step deletes only what it
// was building. The destructor takes down whatever exists, in one order,
// from any partly built state: the owner destroys a bus whose construction
// failed.
#pragma once

#include <cstdint>

#include "hob/memBlock.h"
#include "hob/platformDevice.h"
#include "objects/tGUID.h"
#include "qtm3/bridge/tBridgeBlock.h"
#include "qtm3/engine/registerBus.h"
#include "status/tStatus2.h"
#include "support/moduleNew.h"
#include "support/tDMAMemory.h"
#include "support/tVector.h"

class tAI;
class tAO;
class tBrdServices;
class tBusInterface;
class tCounter;
class tDI;
class tDO;
class tQtmEndpointRegMap;
class tGenericTimer;
class tStreamCircuitRegMap;
class tTriggers;
class tInTimer;
class tOutTimer;
class tRegisterMap;
class tLintelInterruptController;
class tLintelDMAChannel;
class tStatusPushMemoryManager;
class tConfigPortHelper;
class tBridgeMutexRecord;

// ---------------------------------------------------------------------------
// QTM3 instance descriptors: where each block sits in the QTM3 window.

enum class tQTM3Block : uint32_t {
  ai = 0,
  ao,
  brdServices,
  busInterface,
  counters,
  di,
  dO,
  endpoint,
  genericTimers,
  streamCircuits,
  triggers,
};
inline constexpr uint32_t kQTM3BlockKinds = 11;

struct tQTM3BlockEntry {
  uint8_t count;
  uint8_t zero0[3];
  uint32_t base;            // inside the QTM3 window
  uint32_t windowSize;
  uint32_t stride;          // between instances
  uint32_t readBackOffset;  // inside the instance's window
  uint8_t zero1[12];
};
static_assert(sizeof(tQTM3BlockEntry) == 32);

struct tQTM3InstanceDescriptor {
  uint32_t qtm3Offset;  // where the QTM3 window starts in the board window
  uint32_t qtm3Size;
  tQTM3BlockEntry blocks[kQTM3BlockKinds];
};
static_assert(sizeof(tQTM3InstanceDescriptor) == 8 + 32 * kQTM3BlockKinds);

// The Quartz, Jasper, Onyx and Garnet boards' descriptor, and the Beryl
// boards' (a QTM3 window twice as large).
extern const tQTM3InstanceDescriptor kQTM3InstanceDescriptor;
extern const tQTM3InstanceDescriptor kQTM3InstanceDescriptorBeryl;

struct tQTM3DescriptorList {
  const tQTM3InstanceDescriptor* const* entries = nullptr;
  uint32_t count = 0;
};

// Block names for listings ("ai", "counters", ...).
const char* qtm3BlockName(tQTM3Block block);

// ---------------------------------------------------------------------------
// Block records

// The input timer of an AI, DI or generic-timer block, as the input timing
// controller works on it.
struct tInTimerRecord {
  tRegisterMap* map;
  tInTimer* timer;
  uint32_t blockFlag;  // 1 for the AI block
  uint32_t useCount;
};

// The output timer of an AO or DO block.
struct tOutTimerRecord {
  tRegisterMap* map;
  tOutTimer* timer;
  uint32_t startFlag1;
  uint32_t startFlag2;
  uint32_t startFlag3;
  uint32_t useCount;
};

// The timer record of a block that has none (always null).
struct tNoTimerRecord {};

// One block instance: its bus view, its map and, for the timer holders, its
// timer record. The bus owns all three.
template <class tMap, class tTimer = tNoTimerRecord>
struct tQTM3BlockRecord {
  tMemoryMappedRegisterBus* view;
  tMap* map;
  tTimer* timer;
};

namespace nLintelBridge {
inline constexpr uint32_t kIdentity = 0x00;
inline constexpr uint32_t kIdentityValue = 0xC0107AD0u;
inline constexpr uint32_t kConfiguration = 0x0C;
inline constexpr uint32_t kFirstChannelBlock = 0x1C;
inline constexpr uint32_t kDMAControl = 0xA4;
inline constexpr uint32_t kDMAControlBits = 0x8000E000u;
inline constexpr uint32_t kBlockSizeLog = 0x1090;
inline constexpr uint32_t kSimulatedBlockSize = 0x10000;
inline constexpr uint32_t kStreamCircuitSimulated = 0x814;

constexpr uint32_t channelBlockBits(uint32_t configuration) { return (configuration >> 16) & 0xF; }
constexpr uint32_t channelCountBits(uint32_t configuration) { return (configuration >> 20) & 0xF; }
}  // namespace nLintelBridge

class tLintelQTM3Bus : public tModuleObject {
 public:
  static constexpr const char* kSource = "tLintelQTM3Bus";

  tLintelQTM3Bus(uint32_t simulated, iPlatformDevice* platformDevice, const tQTM3DescriptorList& descriptors,
                 const tGUID& deviceGuid, tStatus2& status);
  virtual ~tLintelQTM3Bus();
  tLintelQTM3Bus(const tLintelQTM3Bus&) = delete;
  tLintelQTM3Bus& operator=(const tLintelQTM3Bus&) = delete;

  // Each returns null with kErrNotAllowed when the kind has no instance (or the
  // index is beyond them); null at once on a failed status. The forms with
  // an index return the first instance whatever it is.
  tAI* getAI(tStatus2& status);
  tAO* getAO(tStatus2& status);
  tBrdServices* getBrdServices(tStatus2& status);
  tBusInterface* getBusInterface(tStatus2& status);
  tDI* getDI(tStatus2& status);
  tDO* getDO(tStatus2& status);
  tQtmEndpointRegMap* getEndpoint(tStatus2& status);
  tTriggers* getTriggers(tStatus2& status);
  tInTimerRecord* getAIInTimer(tStatus2& status);
  tInTimerRecord* getDIInTimer(tStatus2& status);
  tOutTimerRecord* getAOOutTimer(tStatus2& status);
  tOutTimerRecord* getDOOutTimer(tStatus2& status);
  tDI* getDI(uint32_t, tStatus2& status) { return getDI(status); }
  tDO* getDO(uint32_t, tStatus2& status) { return getDO(status); }
  tTriggers* getTriggers(uint32_t, tStatus2& status) { return getTriggers(status); }
  tBrdServices* getBrdServices(uint32_t, tStatus2& status) { return getBrdServices(status); }
  tInTimerRecord* getAIInTimer(uint32_t, tStatus2& status) { return getAIInTimer(status); }
  tInTimerRecord* getDIInTimer(uint32_t, tStatus2& status) { return getDIInTimer(status); }
  tOutTimerRecord* getAOOutTimer(uint32_t, tStatus2& status) { return getAOOutTimer(status); }
  tOutTimerRecord* getDOOutTimer(uint32_t, tStatus2& status) { return getDOOutTimer(status); }
  tCounter* getCounter(uint8_t index, tStatus2& status);
  tStreamCircuitRegMap* getStreamCircuit(uint8_t index, tStatus2& status);
  tGenericTimer* getGenericTimer(uint8_t index, tStatus2& status);
  tLintelDMAChannel* getDMAChannel(uint32_t index, tStatus2& status);
  tStatusPushMemoryManager* getStatusPushMemoryManager(tStatus2& status);

  // Read directly by the board devices and drivers.
  const tBridgeBlock* bridgeBlock() const { return _bridge.get(); }
  tLintelInterruptController* interruptController() const { return _controller.get(); }
  iBarResource* barResource() const { return _barResource; }
  tDMAMemoryAllocator& dmaAllocator() { return _allocator; }
  tConfigPortHelper* configPortHelper() const { return _configPorts.get(); }
  tBridgeMutexRecord* bridgeMutexRecord() const { return _mutexRecord.get(); }

  uint32_t instanceCount() const { return _instanceCount; }
  uint64_t physicalAddress() const { return _physicalAddress; }
  volatile uint8_t* mappedWindow() const { return _mappedWindow; }
  volatile uint8_t* qtm3Base() const { return _qtm3Base; }
  uint32_t windowSize() const { return _windowSize; }
  bool isSimulated() const { return _simulated != 0; }
  const tGUID& deviceGuid() const { return _guid; }
  uint32_t dmaChannelCount() const { return static_cast<uint32_t>(_channels.size()); }
  uint32_t statusPushManagerCount() const { return static_cast<uint32_t>(_managers.size()); }
  tStatusPushMemoryManager* statusPushManager(uint32_t index) const {
    return index < _managers.size() ? _managers[index] : nullptr;
  }
  // Instances built of a kind; the view and the map of instance i (null
  // beyond them), for listings and tests.
  uint32_t blockCount(tQTM3Block block) const;
  tMemoryMappedRegisterBus* blockView(tQTM3Block block, uint32_t index) const;
  tRegisterMap* blockMap(tQTM3Block block, uint32_t index) const;

 private:
  template <class tMap>
  using tPlain = tQTM3BlockRecord<tMap>;
  template <class tMap>
  using tWithInTimer = tQTM3BlockRecord<tMap, tInTimerRecord>;
  template <class tMap>
  using tWithOutTimer = tQTM3BlockRecord<tMap, tOutTimerRecord>;

  void mapWindow(tStatus2& status);
  void identifyBridge(tStatus2& status);
  void createInterruptController(tStatus2& status);
  void createDMAChannels(tStatus2& status);
  void createBlocks(const tQTM3InstanceDescriptor& descriptor, tStatus2& status);
  void createStatusPushManagers(tStatus2& status);
  void writeSimulatedStreamCircuits(tStatus2& status);
  void unmapWindow();

  template <class tRecord>
  void createKind(tVector<tRecord>& records, const tQTM3BlockEntry& entry, uint32_t timerFlag, tStatus2& status);
  template <class tRecord>
  static void destroyKind(tVector<tRecord>& records);
  template <class tRecord, class tMap>
  tMap* first(tVector<tRecord>& records, tStatus2& status, uint32_t line);

  uint32_t _instanceCount = 0;
  uint64_t _physicalAddress = 0;
  volatile uint8_t* _mappedWindow = nullptr;
  volatile uint8_t* _qtm3Base = nullptr;
  uint32_t _windowSize = 0;
  uint32_t _qtm3Offset = 0;
  tQTM3DescriptorList _descriptors;
  uint32_t _simulated;
  tMemBlockReferenceBase _simulationMemory;
  iBarResource* _barResource = nullptr;
  iPlatformDevice* _platformDevice;
  tGUID _guid;
  tModulePtr<tBridgeBlock> _bridge;
  // What register 0x0C said, once checked against the window.
  uint32_t _channelCount = 0;
  uint32_t _channelBlockBits = 0;
  uint32_t _firstChannelBlock = 0;
  tModulePtr<tLintelInterruptController> _controller;
  tVector<tLintelDMAChannel*> _channels;
  tVector<tWithInTimer<tAI>> _ai;
  tVector<tWithOutTimer<tAO>> _ao;
  tVector<tPlain<tBrdServices>> _brdServices;
  tVector<tPlain<tBusInterface>> _busInterface;
  tVector<tPlain<tCounter>> _counters;
  tVector<tWithInTimer<tDI>> _di;
  tVector<tWithOutTimer<tDO>> _do;
  tVector<tPlain<tQtmEndpointRegMap>> _endpoint;
  tVector<tWithInTimer<tGenericTimer>> _genericTimers;
  tVector<tPlain<tStreamCircuitRegMap>> _streamCircuits;
  tVector<tPlain<tTriggers>> _triggers;
  tModulePtr<tConfigPortHelper> _configPorts;
  tVector<tStatusPushMemoryManager*> _managers;
  tModulePtr<tBridgeMutexRecord> _mutexRecord;
  tDMAMemoryAllocator _allocator{tDMAMemoryAllocator::kAll};
};
