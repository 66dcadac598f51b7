// The rig of the remote analog tests: a simulated USB board behind the real
// transport, a transfer-id pool, and a product record of the test's own
// (family, AI front-end capabilities with two ranges, AO capabilities) that
// each test shapes before it builds what it tests. What reached the board
// is read back as "method M: payload" lines of one class.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braidtransport/transport.h"
#include "caps/tProductCapsRecord.h"
#include "primitives/ai/tAIChannelList.h"

namespace nRemoteAnalogTest {

inline const tPhysicalValueRange kTenVolts = {{-10, 0, 1}, {10, 0, 1}};
inline const tPhysicalValueRange kOneVolt = {{-1, 0, 1}, {1, 0, 1}};
inline constexpr uint16_t kTenVoltCode = 3;
inline constexpr uint16_t kOneVoltCode = 5;

struct tRig {
  explicit tRig(const char (&family)[5] = "qrtz", uint32_t idCount = 3) {
    const tAIRangeEntry entries[] = {{&kTenVolts, kTenVoltCode, 0, {}}, {&kOneVolt, kOneVoltCode, 1, {}}, {}};
    for (size_t i = 0; i < 3; ++i) rangeEntries[i] = entries[i];
    ranges.entries = rangeEntries;
    frontEnd.ranges = &ranges;
    // Settling times s0..s3 of their own, so a test tells which applied.
    frontEnd.words[0] = 100;
    frontEnd.words[1] = 20;
    frontEnd.words[2] = 30;
    frontEnd.words[3] = 400;
    frontEnd.words[7] = 16;
    subsystem.frontEnd = &frontEnd;
    ai.subsystem = &subsystem;
    ao = {4, 0, 0x5A, 2, nullptr};
    bus.kind = kBusKindUSB;
    caps.familyTag = fourCharacterCode(family);
    caps.aiCaps = &ai;
    caps.aoCaps = &ao;
    caps.bus = &bus;
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(board, {}, status);
    pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {3, 4, 5, 6};
    pool->initialize(ids, idCount, -88710, status);
    EXPECT_EQ(status.getCode(), 0) << "transport and pool";
  }
  ~tRig() {
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }
  tRig(const tRig&) = delete;
  tRig& operator=(const tRig&) = delete;

  nVQBXL100::iMessageDispatcher* messages() { return &transport->messageDispatcher(); }
  nVQBXL100::iEventDispatcher* events() { return transport; }

  // "method M: XX XX ..." per request to the class (object 0 unless asked),
  // the payload without its padding.
  std::vector<std::string> requestsTo(uint16_t classId, int32_t objectId = 0) const {
    std::vector<std::string> lines;
    for (const nSim::tSimExchange& e : board.exchanges()) {
      const std::vector<uint8_t>& r = e.request;
      if (r.size() < 8) continue;
      const uint16_t c = static_cast<uint16_t>(r[4] << 8 | r[5]);
      const uint16_t o = static_cast<uint16_t>(r[6] << 8 | r[7]);
      if (c != classId || (objectId >= 0 && o != objectId)) continue;
      std::string line = "method " + std::to_string(r[3]) + ":";
      const size_t end = r.size() - (r[1] & 3u);
      char two[4];
      for (size_t i = 8; i < end; ++i) {
        std::snprintf(two, sizeof two, " %02X", r[i]);
        line += two;
      }
      lines.push_back(line);
    }
    return lines;
  }
  size_t requestCount() const { return board.exchanges().size(); }

  nSim::tSimBraidBoard board;
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
  tAIRangeEntry rangeEntries[3] = {};
  tAIRangeHolder ranges{};
  tAIFrontEndCaps frontEnd{};
  tAISubsystemCaps subsystem{};
  tAICaps ai{};
  tAOCaps ao{};
  tBusDescriptor bus{};
  tProductCapsRecord caps{};
};

// A channel list of records on the channels given, each with the inputs
// (a negative first input: the record's own channel) and the range given.
struct tTestList : nVQTESSP100::tAIChannelList {
  tTestList(const std::vector<uint32_t>& channels, int32_t firstInput, int32_t secondInput,
            const tPhysicalValueRange& range = kTenVolts) {
    for (uint32_t c : channels) {
      nVQTESSP100::tAIChannelRecord record;
      record.physicalChannel = c;
      record.firstInput = firstInput < 0 ? static_cast<int32_t>(c) : firstInput;
      record.secondInput = secondInput;
      record.range = range;
      EXPECT_TRUE(append(record));
    }
  }
};

}  // namespace nRemoteAnalogTest
