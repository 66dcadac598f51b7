// Fixtures of the AO single-point and AO bundle tests: a board bus over the
// bridge model (status-push memory bound, virtual clock; every live count
// per tag checked at the end), the out-timer model at the AO block, the AO
// block's out-timer interrupt dispatcher, a recording PLL, and a board
// EEPROM built with the image builder whose field 10 holds one initial DAC
// code per channel, reached through a content map and the tEEPROM facade as
// the board's bring-up reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "eepromImageBuilder.h"
#include "outTimerModel.h"
#include "outputUpdateClock.h"
#include "primitives/eeprom/tEEPROM.h"
#include "primitives/eeprom/tEEPROMAccessor.h"
#include "primitives/eeprom/tKcalEEPROMContentMap.h"
#include "primitives/qtm3/ao/tQTM3MultiAO_DACPrimitive.h"
#include "qtm3/bridge/tQTM3InterruptDispatcher.h"
#include "qtm3runtime/pll.h"
#include "src/qtm3/bridge/hwtspTestSupport.h"
#include "support/status.h"
#include "testkit/productRecords.h"
#include "testkit/statusProbes.h"

namespace nAOHWTSPTest {

using namespace nHWTSPTest;
using nSim::tOutputUpdateClock;
using nSim::tOutTimerModel;
using nVQTESSP100::tOutputHWTSPSettingsData;
using nVQTESSP100::tQTM3AO_HWTSPControllerPrimitive;
using nVQTESSP100::tQTM3MultiAO_DACPrimitive;
using nVQTESSP100::tQTM3OutputHWTSPControllerPrimitive;

// The AO block in the QTM3 window, its timer, and its registers as bridge
// window offsets.
inline constexpr uint32_t kAOBlock = 0x400;
inline constexpr uint32_t kAOSlot = tQTM3AO_HWTSPControllerPrimitive::kStatusPushSlot;
inline constexpr uint32_t aoRegister(uint32_t offset) { return kQtm3 + kAOBlock + offset; }
inline constexpr uint32_t dacRegister(uint32_t channel) { return aoRegister(4 * channel); }
inline constexpr uint32_t timerRegister(uint32_t offset) { return aoRegister(0x70 + offset); }

// Where the image keeps field 10: entry c at kField10Base + 4 c.
inline constexpr uint32_t kField10Base = 0x80;
inline constexpr uint32_t kImageSize = 0x100;

// The board's EEPROM image: one 4-byte field-10 element per code (the
// upper half of each element set, which the bundle must ignore).
inline nSim::tEepromImageBuilder aoImage(const std::vector<uint16_t>& codes) {
  nSim::tEepromImageBuilder image(kImageSize, 0xFF);
  for (size_t c = 0; c < codes.size(); ++c) image.put32(kField10Base + 4 * c, 0xA5A50000u | codes[c]);
  return image;
}

// Field 10 as a board map locates it; entries past the image's are refused
// as a board map refuses a field its node does not have.
class tField10Map final : public tKcalEEPROMContentMap {
 public:
  tField10Map(uint32_t entries, tStatus2& status) : tKcalEEPROMContentMap(tStorageProfile{}, status), _entries(entries) {}
  void lookupField(uint32_t id, uint32_t kind, uint32_t index, const tPhysicalValueRange* range, uint32_t sub,
                   uint32_t& address, uint32_t& size, uint32_t extra, tStatus2& status) override {
    if (failed(status)) return;
    if (id != 10) {
      tKcalEEPROMContentMap::lookupField(id, kind, index, range, sub, address, size, extra, status);
      return;
    }
    if (index >= _entries) {
      setStatus(status, kErrUnsupported, "test", 1);
      return;
    }
    address = kField10Base + 4 * index;
    size = 4;
  }

 private:
  uint32_t _entries;
};

// The image behind the accessor interface; cached reads count.
class tImageAccessor final : public tEEPROMAccessor {
 public:
  explicit tImageAccessor(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}
  void read(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override { out(a, n, b, s); }
  void readCached(uint32_t a, uint32_t n, uint8_t* b, uint32_t, tStatus2& s) override {
    ++cachedReads;
    out(a, n, b, s);
  }
  void write(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2&) override {}
  void writeCached(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2&) override {}
  void reload(tStatus2&) override {}
  void commit(tStatus2&) override {}
  void openForRead(tStatus2&) override {}
  void openForWrite(tStatus2&) override {}
  void close(tStatus2&) override {}
  uint32_t cachedReads = 0;

 private:
  void out(uint32_t a, uint32_t n, uint8_t* b, tStatus2& s) {
    if (failed(s)) return;
    if (uint64_t{a} + n > _bytes.size()) {
      setStatus(s, kErrRangeOutsideStorage, "test", 2);
      return;
    }
    std::memcpy(b, _bytes.data() + a, n);
  }
  std::vector<uint8_t> _bytes;
};

// Records the is-done actions a stop hands over.
class tRecordingActionStream final : public iSoftwareActionStreamWritable {
 public:
  VQ_OBJECT_CASTS(tRecordingActionStream, iSoftwareActionStreamWritable)
  void write(tSoftwareAction& action, tStatus2&) override {
    isDone += objectCast<tSoftwareActionForIsDoneEvent>(&action) != nullptr;
    ++writes;
  }
  void registerSource(uint32_t, tStatus2&) override {}
  void unregisterSource(uint32_t, tStatus2&) override {}
  uint32_t writes = 0;
  uint32_t isDone = 0;
};

// The board with its AO block; the bundle is built by build().
class tAOBoard : public tBoardFixture {
 protected:
  void SetUp() override {
    tBoardFixture::SetUp();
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
  }
  void TearDown() override {
    _clock.reset();
    bundle.reset();
    _eeprom.reset();
    _map.reset();
    _accessor.reset();
    _dispatcher.reset();
    _timer.reset();
    tBoardFixture::TearDown();
  }

  // The EEPROM the next build reads: these codes in field 10.
  void useCodes(const std::vector<uint16_t>& codes) { _codes = codes; }

  // The bundle over `channels` AO channels; the status as it ended.
  void build(uint32_t channels, tStatus2& status) {
    prepareEEPROM(channels);
    buildBundle(channels, status);
  }
  // The EEPROM the bundle reads, apart from the bundle (an allocation sweep
  // fails only the bundle's own).
  void prepareEEPROM(uint32_t channels) {
    bundle.reset();
    _eeprom.reset();
    _map.reset();
    std::vector<uint16_t> codes = _codes;
    if (codes.empty()) {
      for (uint32_t c = 0; c < channels; ++c) codes.push_back(static_cast<uint16_t>(0x100 + c));
    }
    _accessor = std::make_unique<tImageAccessor>(aoImage(codes).bytes());
    tStatus2 mapStatus;
    _map.reset(new tField10Map(static_cast<uint32_t>(codes.size()), mapStatus));
    _eeprom.reset(new tEEPROM(_map.get(), _accessor.get()));
  }
  void buildBundle(uint32_t channels, tStatus2& status) {
    aoCaps.channelCount = channels;
    bundle.reset(new tQTM3MultiAO_DACPrimitive(&caps, &bus(), _dispatcher.get(), _eeprom.get(), &pll, status));
  }
  void build(uint32_t channels) {
    tStatus2 status;
    build(channels, status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  }
  // The bundle of a product of the list, from its own AO table.
  void buildFromList(const char* model) {
    const tProductCapsRecord* record = nTestSupport::listRecord(model);
    ASSERT_NE(record, nullptr) << model;
    ASSERT_NE(record->aoCaps, nullptr) << model;
    prepareEEPROM(record->aoCaps->channelCount);
    caps.aoCaps = record->aoCaps;
    tStatus2 status;
    bundle.reset(new tQTM3MultiAO_DACPrimitive(&caps, &bus(), _dispatcher.get(), _eeprom.get(), &pll, status));
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  }

  // The update clock of the AO slot, one push per period from now.
  tOutputUpdateClock& startClock(uint64_t period = 1'000'000) {
    _clock.reset();
    _clock = std::make_unique<tOutputUpdateClock>(model(), kAOSlot, period);
    return *_clock;
  }
  tOutputUpdateClock& updateClock() { return *_clock; }

  tQTM3AO_HWTSPControllerPrimitive& hwtsp() { return *bundle->hwtspController(); }
  tOutTimerModel& timer() { return *_timer; }
  tQTM3OutTimerInterruptDispatcher& dispatcher() { return *_dispatcher; }

  // Settings, commit and start as the supervisor runs them.
  void prepare(const std::vector<uint32_t>& channels, int32_t writeMode, tStatus2& status, uint32_t allowLate = 0,
               uint32_t lateLimit = 100) {
    tOutputHWTSPSettingsData settings;
    settings.writeMode = writeMode;
    settings.allowLate = allowLate;
    settings.lateLimit = lateLimit;
    for (uint32_t c : channels) settings.channels.push_back(c);
    hwtsp().setSettings(settings, status);
    hwtsp().setTimeout(50);
    hwtsp().commit(status);
    hwtsp().start(status);
  }

  tProductCapsRecord caps{};
  tAOCaps aoCaps{};
  nVQQTM3R100::tPLLPrimitive pll;
  tModulePtr<tQTM3MultiAO_DACPrimitive> bundle;

 private:
  tBusDescriptor _busKind{};
  std::vector<uint16_t> _codes;
  std::unique_ptr<tOutTimerModel> _timer;
  tModulePtr<tQTM3OutTimerInterruptDispatcher> _dispatcher;
  std::unique_ptr<tImageAccessor> _accessor;
  tModulePtr<tField10Map> _map;
  tModulePtr<tEEPROM> _eeprom;
  std::unique_ptr<tOutputUpdateClock> _clock;
};

}  // namespace nAOHWTSPTest
