// Fixtures of the simultaneous-sampling AI tests: a product record whose
// front-end descriptor gives the settling times, the channel count and the
// channel groups, the Quartz and Jasper board buses over the bridge model
// with the board logic behind port 1, the Beryl board bus with its board
// block, and records of a channel list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "harness/clock.h"
#include "primitives/ai/aiFrontEndDescriptor.h"
#include "primitives/ai/tAIChannelList.h"
#include "src/primitives/device/boardBusTestSupport.h"
#include "testkit/statusProbes.h"

namespace nFamilyAITest {

using nBoardBusTest::berylDescriptors;
using nBoardBusTest::kGuid;
using nBoardBusTest::quartzDescriptors;
using nBoardBusTest::tBerylBoardModel;
using nBoardBusTest::tBoardLogicModel;
using nBoardBusTest::tBoardModel;
using nBoardBusTest::tBoardReadinessModel;
using nTestStatus::fail;
using nTestStatus::fileOf;
using nTestStatus::lineOf;
using nVQTESSP100::tAIChannelList;
using nVQTESSP100::tAIChannelRecord;
using tValues = std::vector<uint64_t>;

// The settling times every simultaneous-sampling product shares (time
// unit 2, microseconds here).
inline constexpr uint32_t kSettleRange = 20000;
inline constexpr uint32_t kSettleInternal = 100000;
inline constexpr uint32_t kSettleDifferential = 100000;
inline constexpr uint32_t kSettleModeCode = 10000;

inline tPhysicalValueRange volts(int32_t v) { return {{-v, 0, 1}, {v, 0, 1}}; }
// The range codes of the test product: +-10 V 1, +-5 V 0, +-2 V 2, +-1 V 3.
inline const tPhysicalValueRange k10V = volts(10);
inline const tPhysicalValueRange k5V = volts(5);
inline const tPhysicalValueRange k2V = volts(2);
inline const tPhysicalValueRange k1V = volts(1);
inline const tPhysicalValueRange k3V = volts(3);  // no code: the lookup fails

struct tProductOptions {
  uint32_t familyTag = fourCharacterCode("qrtz");
  uint32_t channels = 8;
  uint32_t groupSize = 0;  // 0: no channel groups
};

// A product of the family with its own tables (a copy points at its own).
class tTestProduct {
 public:
  explicit tTestProduct(const tProductOptions& options = {}) {
    _ranges[0] = {&k10V, 1, 0, {}};
    _ranges[1] = {&k5V, 0, 0, {}};
    _ranges[2] = {&k2V, 2, 0, {}};
    _ranges[3] = {&k1V, 3, 0, {}};
    _ranges[4] = {nullptr, 0, 0, {}};
    _holder = {0, _ranges};
    _frontEnd.ranges = &_holder;
    using namespace nAIFrontEndDescriptor;
    _frontEnd.words[kSettlingTimeWord + 0] = kSettleRange;
    _frontEnd.words[kSettlingTimeWord + 1] = kSettleInternal;
    _frontEnd.words[kSettlingTimeWord + 2] = kSettleDifferential;
    _frontEnd.words[kSettlingTimeWord + 3] = kSettleModeCode;
    _frontEnd.words[kChannelCountWord] = options.channels;
    _frontEnd.words[kChannelGroupWord] = options.groupSize != 0 ? 1 : 0;
    _frontEnd.words[kGroupSizeWord] = options.groupSize;
    _subsystem.frontEnd = &_frontEnd;
    _ai.subsystem = &_subsystem;
    record.aiCaps = &_ai;
    record.familyTag = options.familyTag;
  }
  tTestProduct(const tTestProduct&) = delete;
  tTestProduct& operator=(const tTestProduct&) = delete;

  tProductCapsRecord record{};

 private:
  tAIRangeEntry _ranges[5]{};
  tAIRangeHolder _holder{};
  tAIFrontEndCaps _frontEnd{};
  tAISubsystemCaps _subsystem{};
  tAICaps _ai{};
};

// One record: the two selectors, the channel whose latch it programs, the
// range.
inline void add(tAIChannelList& list, int32_t first, int32_t second, uint32_t channel,
                const tPhysicalValueRange& range = k10V) {
  tAIChannelRecord record;
  record.firstInput = first;
  record.secondInput = second;
  record.physicalChannel = channel;
  record.range = range;
  EXPECT_TRUE(list.append(record));
}

// A Quartz or Jasper board over the bridge model, its board logic behind
// port 1 (a Jasper board's 0x15 reads back whole).
struct tPortBoard {
  explicit tPortBoard(bool jasper, tBoardLogicModel::tOptions logic = {}) : board(false, withFamily(jasper, logic)) {
    tStatus2 status;
    if (jasper) {
      jasperBus = tLintelJasperQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
    } else {
      quartzBus = tLintelQuartzQTM3Bus::create(0, &board.model.device(), quartzDescriptors().list(), kGuid, status);
    }
    EXPECT_EQ(status.getCode(), 0);
    board.logic.clearLog();
  }
  static tBoardLogicModel::tOptions withFamily(bool jasper, tBoardLogicModel::tOptions logic) {
    if (jasper) logic.reg15ReadMask = 0xFF;
    return logic;
  }
  tQuartz* quartz() const { return quartzBus ? quartzBus->quartz() : nullptr; }
  tJasper* jasper() const { return jasperBus ? jasperBus->jasper() : nullptr; }
  tBoardLogicModel& logic() { return board.logic; }
  // Puts a value into a board register as if an earlier task had left it.
  void seed(uint32_t offset, uint8_t value) {
    board.logic.transfer({true, offset, 1, value, board.logic.options().writeCommand});
    board.logic.clearLog();
  }
  // The writes that reached the board logic, as (offset, value) in order.
  std::vector<std::pair<uint32_t, uint64_t>> writes() {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    for (const tBoardLogicModel::tEntry& e : board.logic.log())
      if (e.write && !e.refused) out.emplace_back(e.offset, e.value);
    return out;
  }

  tBoardModel board;
  tModulePtr<tLintelQuartzQTM3Bus> quartzBus;
  tModulePtr<tLintelJasperQTM3Bus> jasperBus;
};

// A Beryl board with its board block.
struct tBerylBoard {
  explicit tBerylBoard(const tBerylBoardModel::tOptions& options = {}) : block(board.model, options) {
    tStatus2 status;
    bus = tLintelBerylQTM3Bus::create(0, &board.model.device(), berylDescriptors().list(), kGuid, flag, status);
    EXPECT_EQ(status.getCode(), 0);
    board.model.window().clearLog();
  }
  tBerylSyeoRegMap* syeo() const { return &bus->boardMap()->berylSyeoRegMap; }
  // The writes of one register of the single-chip I/O block.
  tValues writesAt(uint32_t offset) {
    return board.model.window().writesAt(tBerylBoardModel::kBoardOffset + 0x1000 + offset);
  }
  // Every access of the single-chip I/O block.
  size_t blockAccesses() {
    size_t n = 0;
    const uint32_t begin = tBerylBoardModel::kBoardOffset + 0x1000;
    for (const auto& a : board.model.window().log())
      if (a.offset >= begin && a.offset < begin + 0x80) ++n;
    return n;
  }

  tBoardModel board{true};
  tBoardReadinessModel readiness{board.model};
  tBerylBoardModel block;
  uint32_t flag = 0;
  tModulePtr<tLintelBerylQTM3Bus> bus;
};

// The virtual time an operation takes, in nanoseconds.
template <class tOperation>
uint64_t virtualNanoseconds(tOperation&& operation) {
  const uint64_t before = nPlatformHarness::tClock::nowNanoseconds();
  operation();
  return nPlatformHarness::tClock::nowNanoseconds() - before;
}

}  // namespace nFamilyAITest
