// Fixtures of the Garnet AO tests: the bridge board of the single-point
// tests (bus, status-push memory bound, virtual clock that each yield moves
// on by one board tick, live counts per tag checked at the end), the AO block's out-timer
// model and interrupt dispatcher, the Garnet board model with the Garnet
// map over its window, and an EEPROM whose field 10 holds the initial
// codes. The bundle is built by build().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "garnetBoardModel.h"
#include "primitives/garnet/ao/tGarnetMultiAO_DACPrimitive.h"
#include "regmaps/boardmaps/tGarnet.h"
#include "src/primitives/qtm3/ao/aoHwtspTestSupport.h"

namespace nGarnetAOTest {

using namespace nHWTSPTest;
using nAOHWTSPTest::tField10Map;
using nAOHWTSPTest::tImageAccessor;
using nSim::tGarnetBoardModel;
using nSim::tOutTimerModel;
using nVQTESSP100::tGarnetAO_BankPrimitive;
using nVQTESSP100::tGarnetAO_FIFOPrimitive;
using nVQTESSP100::tGarnetAO_HWTSPControllerPrimitive;
using nVQTESSP100::tGarnetMultiAO_DACPrimitive;
using nVQTESSP100::tOutputHWTSPSettingsData;


inline constexpr uint32_t kAOBlock = 0x400;
inline constexpr uint32_t aoRegister(uint32_t offset) { return kQtm3 + kAOBlock + offset; }
// One tick of the board model, and how far each clock read moves time.
inline constexpr uint64_t kTick = 10'000;

// The one way these tests build the Garnet map over a bus.
inline std::unique_ptr<tGarnet> buildGarnetMap(iRegisterBus& bus, tStatus2* status) {
  return std::unique_ptr<tGarnet>(new tGarnet(&bus, status));
}

inline uint32_t signExtended(uint16_t code) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(code))); }

class tGarnetBoard : public tBoardFixture {
 protected:
  void SetUp() override {
    tBoardFixture::SetUp();
    nPlatformHarness::tClock::setYieldStep(kTick);
    _timer = std::make_unique<tOutTimerModel>(window(), tOutTimerModel::tLayout::ao(model().qtm3(kAOBlock)));
    _busKind.kind = kBusKindPCIe;
    caps.bus = &_busKind;
    caps.aoCaps = &aoCaps;
    tStatus2 status;
    tAO* ao = bus().getAO(status);
    ASSERT_EQ(status.getCode(), 0);
    _dispatcher.reset(new tQTM3OutTimerInterruptDispatcher(&ao->outTimer, status));
    ASSERT_EQ(status.getCode(), 0);
    _timer->setDispatch([this](uint32_t word) {
      tStatus2 dispatch;
      _dispatcher->dispatch(word, dispatch);
    });
    tGarnetBoardModel::tOptions options;
    options.tickNanoseconds = kTick;
    options.kickOffset = aoRegister(0);
    _garnet = std::make_unique<tGarnetBoardModel>(model(), options);
    _garnetBus.reset(new tMemoryMappedRegisterBus(_garnet->window().base(), tGarnetBoardModel::kWindowSize, 0x1C,
                                                  &status));
    garnetMap = buildGarnetMap(*_garnetBus, &status);
    ASSERT_EQ(status.getCode(), 0);
  }
  void TearDown() override {
    bundle.reset();
    garnetMap.reset();
    _garnetBus.reset();
    _garnet.reset();
    _eeprom.reset();
    _map.reset();
    _accessor.reset();
    _dispatcher.reset();
    _timer.reset();
    tBoardFixture::TearDown();
  }

  // The EEPROM the bundle reads: these codes, or 0x100 + c.
  void prepareEEPROM(uint32_t channels, std::vector<uint16_t> codes = {}) {
    bundle.reset();
    _eeprom.reset();
    _map.reset();
    for (uint32_t c = static_cast<uint32_t>(codes.size()); c < channels; ++c)
      codes.push_back(static_cast<uint16_t>(0x100 + c));
    // Room for 64 channels' field-10 elements where the map puts them.
    nSim::tEepromImageBuilder image(nAOHWTSPTest::kField10Base + 4 * 64, 0xFF);
    for (size_t c = 0; c < codes.size(); ++c) image.put32(nAOHWTSPTest::kField10Base + 4 * c, 0xA5A50000u | codes[c]);
    _accessor = std::make_unique<tImageAccessor>(image.bytes());
    tStatus2 mapStatus;
    _map.reset(new tField10Map(static_cast<uint32_t>(codes.size()), mapStatus));
    _eeprom.reset(new tEEPROM(_map.get(), _accessor.get()));
  }
  void buildBundle(uint32_t channels, uint32_t perBank, tStatus2& status) {
    aoCaps.channelCount = channels;
    aoCaps.channelsPerBank = perBank;
    bundle.reset(new tGarnetMultiAO_DACPrimitive(&caps, &bus(), _dispatcher.get(), _eeprom.get(), &pll,
                                                 garnetMap.get(), &manager(), &endpoint(), status));
  }
  void build(uint32_t channels, uint32_t perBank, tStatus2& status) {
    prepareEEPROM(channels);
    buildBundle(channels, perBank, status);
  }
  // The bundle of a Garnet product of the list, from its own AO table.
  void buildFromList(const char* model, tStatus2& status) {
    const tProductCapsRecord* record = nTestSupport::listRecord(model);
    ASSERT_NE(record, nullptr) << model;
    ASSERT_NE(record->aoCaps, nullptr) << model;
    prepareEEPROM(record->aoCaps->channelCount);
    caps.aoCaps = record->aoCaps;
    bundle.reset(new tGarnetMultiAO_DACPrimitive(&caps, &bus(), _dispatcher.get(), _eeprom.get(), &pll,
                                                 garnetMap.get(), &manager(), &endpoint(), status));
  }
  void build(uint32_t channels = 8, uint32_t perBank = 4) {
    tStatus2 status;
    build(channels, perBank, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  }

  tGarnetBoardModel& garnet() { return *_garnet; }
  tGarnetAO_HWTSPControllerPrimitive& hwtsp() { return *bundle->hwtspController(); }
  tGarnetAO_FIFOPrimitive& fifo() { return *bundle->fifo(); }
  tRefCountingStatusPushMemManagerWrapper& wrapper() { return *bundle->wrapper(); }
  bool slotEnabled(uint32_t slot) { return (manager().enabledSlots() >> slot & 1u) != 0; }

  // Settings, commit and start as the supervisor runs them (write mode 1,
  // a spinning wait).
  void prepare(uint32_t channels, tStatus2& status, uint32_t allowLate = 0, uint32_t lateLimit = 100) {
    tOutputHWTSPSettingsData settings;
    settings.writeMode = 1;
    settings.allowLate = allowLate;
    settings.lateLimit = lateLimit;
    for (uint32_t c = 0; c < channels; ++c) settings.channels.push_back(c);
    hwtsp().setSettings(settings, status);
    hwtsp().commit(status);
    hwtsp().start(status);
  }

  tProductCapsRecord caps{};
  tAOCaps aoCaps{};
  nVQQTM3R100::tPLLPrimitive pll;
  std::unique_ptr<tGarnet> garnetMap;
  tModulePtr<tGarnetMultiAO_DACPrimitive> bundle;

 private:
  tBusDescriptor _busKind{};
  std::unique_ptr<tOutTimerModel> _timer;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> _dispatcher;
  std::unique_ptr<tGarnetBoardModel> _garnet;
  tModulePtr<tMemoryMappedRegisterBus> _garnetBus;
  std::unique_ptr<tImageAccessor> _accessor;
  tModulePtr<tField10Map> _map;
  tModulePtr<tEEPROM> _eeprom;
};

}  // namespace nGarnetAOTest
