// A simulated Garnet board with its AO bundle, as `vqtess ao` and the
// task scripts' garnet rig drive it: the bridge board's bus and status-push
// memory, the Garnet model with the Garnet map over its window, and a
// sample EEPROM whose field 10 gives channel c the initial code 0x100 + c.
// The caller makes the clock virtual for the board's life.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "garnetBoardModel.h"
#include "kernel/physicalMemory.h"
#include "lintelBridgeModel.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tKcalEEPROMContentMap.h"
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"
#include "primitives/qtm3/ao/tQTM3MultiAO_DACPrimitive.h"
#include "qtm3/bridge/tLintelQTM3Bus.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3/bridge/tStatusPushMemoryManager.h"
#include "qtm3runtime/pll.h"
#include "regmaps/boardmaps/tGarnet.h"
#include "support/status.h"
#include "support/tDMAMemory.h"

namespace nVqtess {

inline constexpr const char* kGarnetBoardSource = "garnetBoard";
// Where the sample image keeps field 10.
inline constexpr uint32_t kField10Base = 0x80;
// The simulated Garnet board: eight channels, four per bank.
inline constexpr uint32_t kGarnetChannels = 8;
inline constexpr uint32_t kGarnetChannelsPerBank = 4;

// Field 10 of the sample board's EEPROM, as the board's content map
// locates it.
class tSampleField10Map final : public tKcalEEPROMContentMap {
 public:
  tSampleField10Map(uint32_t entries, tStatus2& status)
      : tKcalEEPROMContentMap(tStorageProfile{}, status), _entries(entries) {}
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) override {
    if (failed(status)) return;
    if (id != nVQTESSP100::tQTM3MultiAO_DACPrimitive::kInitialCodeField) {
      tKcalEEPROMContentMap::lookupField(id, kind, index, range, sub, address, size, extra, status);
      return;
    }
    if (index >= _entries) {
      setStatus(status, kErrUnsupported, kGarnetBoardSource, __LINE__);
      return;
    }
    address = kField10Base + 4 * index;
    size = 4;
  }

 private:
  uint32_t _entries;
};

class tImageAccessor final : public tEEPROMAccessor {
 public:
  explicit tImageAccessor(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}
  void read(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override { copyOut(a, n, b, s); }
  void readCached(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override { copyOut(a, n, b, s); }
  void write(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2&) override {}
  void writeCached(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2&) override {}
  void reload(tStatus2&) override {}
  void commit(tStatus2&) override {}
  void openForRead(tStatus2&) override {}
  void openForWrite(tStatus2&) override {}
  void close(tStatus2&) override {}

 private:
  void copyOut(uint32_t a, uint32_t n, uint8_t* b, tStatus2& s) {
    if (failed(s)) return;
    if (uint64_t{a} + n > _bytes.size()) {
      setStatus(s, kErrRangeOutsideStorage, kGarnetBoardSource, __LINE__);
      return;
    }
    std::memcpy(b, _bytes.data() + a, n);
  }
  std::vector<uint8_t> _bytes;
};

// A simulated Garnet board with its AO bundle: the bridge board's bus and
// status-push memory, the Garnet model with the Garnet map over its
// window, and an EEPROM giving channel c the code 0x100 + c.
class tGarnetBoard {
 public:
  explicit tGarnetBoard(tStatus2& status) {
    nPlatformHarness::tPhysicalMemory::resetPlacement();
    const tQTM3InstanceDescriptor* descriptors[] = {&kQTM3InstanceDescriptor};
    tGUID guid{{0x00C0FFEE, 0, 0, 2}};
    bus.reset(new tLintelQTM3Bus(0, &model.device(), tQTM3DescriptorList{descriptors, 1}, guid, status));
    if (!bus) {
      setStatus(status, kErrOutOfMemory, kGarnetBoardSource, __LINE__);
      return;
    }
    manager = bus->getStatusPushMemoryManager(status);
    tQtmEndpointRegMap* endpoint = bus->getEndpoint(status);
    tAO* ao = bus->getAO(status);
    if (failed(status)) return;
    pushMemory.allocate(manager->totalBytes(), tStatusRef::of(status));
    manager->attachMemory(&pushMemory, status);
    dispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&ao->outTimer, status));
    nSim::tGarnetBoardModel::tOptions options;
    options.kickOffset = model.qtm3(0x400);
    garnet = std::make_unique<nSim::tGarnetBoardModel>(model, options);
    garnetBus.reset(new tMemoryMappedRegisterBus(garnet->window().base(), nSim::tGarnetBoardModel::kWindowSize, 0x1C,
                                                 &status));
    if (garnetBus) garnetMap.reset(new tGarnet(garnetBus.get(), &status));
    nSim::tEepromImageBuilder image(kField10Base + 4 * kGarnetChannels, 0xFF);
    for (uint32_t c = 0; c < kGarnetChannels; ++c) image.put32(kField10Base + 4 * c, 0x100 + c);
    accessor = std::make_unique<tImageAccessor>(image.bytes());
    map.reset(new tSampleField10Map(kGarnetChannels, status));
    eeprom.reset(new tEEPROM(map.get(), accessor.get()));
    if (!dispatcher || !garnetBus || !garnetMap || !map || !eeprom) {
      setStatus(status, kErrOutOfMemory, kGarnetBoardSource, __LINE__);
      return;
    }
    busKind.kind = kBusKindPCIe;
    caps.bus = &busKind;
    caps.aoCaps = &aoCaps;
    bundle.reset(new nVQTESSP100::tGarnetMultiAO_DACPrimitive(&caps, bus.get(), dispatcher.get(), eeprom.get(), &pll,
                                                 garnetMap.get(), manager, endpoint, status));
    if (!bundle) setStatus(status, kErrOutOfMemory, kGarnetBoardSource, __LINE__);
  }
  ~tGarnetBoard() {
    bundle.reset();
    garnetMap.reset();
    garnetBus.reset();
    garnet.reset();
  }
  tGarnetBoard(const tGarnetBoard&) = delete;
  tGarnetBoard& operator=(const tGarnetBoard&) = delete;

  void describe(const char* board) const {
    std::printf("Garnet AO bundle of %s: %u channels in %u banks\n", board, bundle->channelCount(),
                bundle->bankCount());
  }

  nSim::tLintelBridgeModel model;
  tModulePtr<tLintelQTM3Bus> bus;
  tStatusPushMemoryManager* manager = nullptr;
  tQTM3PageList pushMemory;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> dispatcher;
  std::unique_ptr<nSim::tGarnetBoardModel> garnet;
  tModulePtr<tMemoryMappedRegisterBus> garnetBus;
  std::unique_ptr<tGarnet> garnetMap;
  std::unique_ptr<tImageAccessor> accessor;
  tModulePtr<tSampleField10Map> map;
  tModulePtr<tEEPROM> eeprom;
  tBusDescriptor busKind{};
  const tAOCaps aoCaps{kGarnetChannels, kGarnetChannelsPerBank, 0};
  tProductCapsRecord caps{};
  nVQQTM3R100::tPLLPrimitive pll;
  tModulePtr<nVQTESSP100::tGarnetMultiAO_DACPrimitive> bundle;
};


}  // namespace nVqtess
