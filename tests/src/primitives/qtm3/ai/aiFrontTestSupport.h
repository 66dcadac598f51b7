// Fixtures of the AI front-end tests: the AI block over a simulated window,
// a front-end descriptor built in the test, and a front end whose hardware
// slots are the QTM3 words, so that programming shows in the access log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "caps/tProductCapsRecord.h"
#include "primitives/ai/aiFrontEndDescriptor.h"
#include "primitives/qtm3/ai/tBaseQTM3AIScanningFrontEndPrimitive.h"
#include "regmaps/qtm3/tAI.h"
#include "testkit/mapTestSupport.h"

namespace nAIFrontTest {

using nMapTest::buildMap;
using nMapTest::rd;
using nMapTest::tAccess;
using nMapTest::tSimulatedBus;
using nMapTest::wr;
using nTestStatus::whereOf;
using nVQTESSP100::tAIChannelList;
using nVQTESSP100::tAIChannelRecord;
using nVQTESSP100::tAISingleEntry;
using nVQTESSP100::tBaseAIScanningFrontEndPrimitive;
using nVQTESSP100::tBaseQTM3AIScanningFrontEndPrimitive;

// The AI block's window and read-back register.
inline constexpr uint32_t kAIWindow = 0x90;
inline constexpr uint32_t kAIReadBack = 0x04;

inline tPhysicalValueRange range(int32_t low, int32_t high, int16_t exponent, uint16_t unit = 1) {
  return {{low, exponent, unit}, {high, exponent, unit}};
}
inline bool sameRange(const tPhysicalValueRange& a, const tPhysicalValueRange& b) {
  auto same = [](const tPhysicalValue& x, const tPhysicalValue& y) {
    return x.mantissa == y.mantissa && x.exponent == y.exponent && x.unit == y.unit;
  };
  return same(a.low, b.low) && same(a.high, b.high);
}

// A front-end descriptor as the product data holds one: range table and
// the words the front ends read.
struct tRangeRow {
  tPhysicalValueRange range;
  uint16_t codeA;
  uint16_t codeB;
};

class tTestDescriptor {
 public:
  struct tOptions {
    bool pairs = false;
    uint32_t pairingOffset = 0;
    uint32_t channelCount = 0;
  };

  tTestDescriptor(std::initializer_list<tRangeRow> rows, tOptions options) : _ranges(rows.size()) {
    size_t i = 0;
    for (const tRangeRow& row : rows) {
      _ranges[i] = row.range;
      _entries.push_back({&_ranges[i], row.codeA, row.codeB, {}});
      ++i;
    }
    _entries.push_back({nullptr, 0, 0, {}});
    _holder = {0, _entries.data()};
    _caps.ranges = &_holder;
    _caps.words[nAIFrontEndDescriptor::kPairingFlagWord] = options.pairs ? 1 : 0;
    _caps.words[nAIFrontEndDescriptor::kPairingOffsetWord] = options.pairingOffset;
    _caps.words[nAIFrontEndDescriptor::kChannelCountWord] = options.channelCount;
  }
  explicit tTestDescriptor(std::initializer_list<tRangeRow> rows) : tTestDescriptor(rows, tOptions{}) {}
  tTestDescriptor(const tTestDescriptor&) = delete;
  tTestDescriptor& operator=(const tTestDescriptor&) = delete;

  const tAIFrontEndCaps* get() const { return &_caps; }

 private:
  std::vector<tPhysicalValueRange> _ranges;
  std::vector<tAIRangeEntry> _entries;
  tAIRangeHolder _holder{};
  tAIFrontEndCaps _caps{};
};

// The ranges of an Onyx-like board: +-10 V is code 1, +-100 mV code 7, and
// +-5 V carries a second code so that bit 12 of a word can be seen.
inline const tRangeRow kTenVolts{range(-10, 10, 0), 1, 0};
inline const tRangeRow kHundredMillivolts{range(-100, 100, -3), 7, 0};
inline const tRangeRow kFiveVoltsSecondCode{range(-5, 5, 0), 2, 1};

// A family front end whose slots are the QTM3 words on one AI block: the
// Onyx arrangement without its input-timer strobes.
class tWordFrontEnd final : public tBaseQTM3AIScanningFrontEndPrimitive {
 public:
  tWordFrontEnd(const tAIFrontEndCaps* descriptor, tAI& ai, tStatus2& status)
      : tBaseQTM3AIScanningFrontEndPrimitive(descriptor, status), _ai(ai) {}

  void beginProgramming(tStatus2&) override {}
  void writeSingleEntry(const tAISingleEntry& entry, tStatus2& status) override {
    nVQTESSP100::packOnyxFrontEndEntry(_ai, entry, status);
  }
  void writeConfigFIFOEntry(bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                            tStatus2& status) override {
    nVQTESSP100::packOnyxConfigFIFOEntry(_ai, a, b, c, d, e, f, g, status);
  }
  void endProgramming(tStatus2& status) override { restartProgramDelay(status); }
  void commit(tStatus2& status) override {
    beginProgramming(status);
    programScanList(status);
    endProgramming(status);
  }
  bool waitOutDelay(tStatus2& status) { return _postProgramDelayTimer.waitSpinning(&status); }

 private:
  tAI& _ai;
};

// One record with the given selectors and range; flags as given.
inline tAIChannelRecord& addRecord(tAIChannelList& list, int32_t firstInput, int32_t secondInput,
                                   const tPhysicalValueRange& r = kTenVolts.range, uint32_t flagA = 0,
                                   uint32_t flagB = 0) {
  tAIChannelRecord record;
  record.firstInput = firstInput;
  record.secondInput = secondInput;
  record.range = r;
  record.flagA = flagA;
  record.flagB = flagB;
  EXPECT_TRUE(list.append(record));
  return list[list.size() - 1];
}

// A status that already holds an error, as every operation may be handed.
inline void fail(tStatus2& status, int32_t code = -50400) { nMapTest::fail(status, code); }

}  // namespace nAIFrontTest
