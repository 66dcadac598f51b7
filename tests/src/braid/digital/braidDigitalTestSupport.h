// The rig of the USB board digital tests: a simulated board with its
// digital objects, the transport over it and a transfer-id pool. Requests
// are read back from the board's log: "method@object" per class, or a
// request's payload bytes as sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braiddevice/simDigitalClasses.h"
#include "braidtransport/transport.h"
#include "status/tStatus2.h"
#include "testkit/statusProbes.h"

namespace nBraidDigitalTest {

using tBytes = std::vector<uint8_t>;
using nTestStatus::fail;
using nTestStatus::whereOf;

inline std::string hexOf(const tBytes& bytes) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += two;
  }
  return text;
}

class tRig {
 public:
  tRig() {
    tStatus2 setup;
    transport = nVQBXL100::tBraidTransport::create(board, nVQBXL100::tTransportParameters{}, setup);
    pool = nVQBXL100::tBTIDPoolFactory::create(setup);
    const uint8_t ids[] = {1, 2, 3, 4, 5, 6};
    pool->initialize(ids, 6, -88710, setup);
    EXPECT_EQ(setup.getCode(), 0);
  }
  ~tRig() {
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(pool, false);
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
  }
  tRig(const tRig&) = delete;
  tRig& operator=(const tRig&) = delete;

  void noFreeIds(bool on) { nVQBXL100::tBTIDPoolFactory::setNoFreeId(pool, on); }

  // Each request from byte 2 (the transport's two bytes and its padding cut
  // off): length, method, class, object, payload.
  std::vector<tBytes> requests() const {
    std::vector<tBytes> out;
    for (const auto& e : board.exchanges()) {
      const tBytes& r = e.request;
      if (r.size() < 8) continue;
      const size_t pad = r[1] & 3u;
      out.emplace_back(r.begin() + 2, r.end() - static_cast<std::ptrdiff_t>(pad));
    }
    return out;
  }
  // "class.method@object" of every request, in order.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const tBytes& r : requests()) {
      out.push_back(std::to_string(r[2] << 8 | r[3]) + "." + std::to_string(r[1]) + "@" +
                    std::to_string(r[4] << 8 | r[5]));
    }
    return out;
  }
  // The payload of every request, in order, as hex.
  std::vector<std::string> payloads() const {
    std::vector<std::string> out;
    for (const tBytes& r : requests()) out.push_back(hexOf(tBytes(r.begin() + 6, r.end())));
    return out;
  }

  nSim::tSimBraidBoard board;
  nSim::tSimDigitalDevice device{board};
  nVQBXL100::tBraidTransport* transport = nullptr;
  nVQBXL100::iBTIDPool* pool = nullptr;
};

}  // namespace nBraidDigitalTest
