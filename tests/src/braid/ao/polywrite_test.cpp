// The poly-write transfer over remote channels against the simulated board:
// one request per sample set, and a link that goes mid-batch.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "braid/ao/tBraidMultiAO_DACPrimitive.h"
#include "braidtransport/peer.h"
#include "src/braid/ai/remoteAnalogRig.h"
#include "supervisors/tAOImmedTransferPrimitive.h"

namespace {

using namespace nVQTESSP100;
using nRemoteAnalogTest::tRig;
using nVQTESSL100::tPointerArray;
using nVQTESSL100::tPolyWriteAOImmedTransferPrimitive;

// The board behind a link that is cut at its n-th message (0: never).
class tCutLink final : public nVQBXL100::iBoardPeer, private nVQBXL100::iBoardPeerSink {
 public:
  explicit tCutLink(nVQBXL100::iBoardPeer& board) : _board(board) { _board.attachSink(this); }
  ~tCutLink() { _board.attachSink(nullptr); }
  void cutAt(uint64_t n) {
    _cutAt = n;
    _sent = 0;
  }
  void attachSink(nVQBXL100::iBoardPeerSink* sink) override { _sink = sink; }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    if (_cutAt != 0 && ++_sent >= _cutAt) {
      if (_sink != nullptr && _sent == _cutAt) _sink->onLinkLost(nVQBXL100::kCodeLinkCut);
      return nVQBXL100::kCodeLinkCut;
    }
    return _board.sendBraid(bytes, length);
  }
  int32_t controlTransfer(const nVQBXL100::tUsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) override {
    return _board.controlTransfer(setup, data, transferred);
  }
  int32_t getDescriptor(uint8_t type, uint8_t index, uint16_t language, uint8_t* buffer, uint32_t capacity,
                        uint32_t* length) override {
    return _board.getDescriptor(type, index, language, buffer, capacity, length);
  }

 private:
  void onBoardFrame(const uint8_t* bytes, size_t length) override {
    if (_sink != nullptr) _sink->onBoardFrame(bytes, length);
  }
  void onLinkLost(int32_t code) override {
    if (_sink != nullptr) _sink->onLinkLost(code);
  }

  nVQBXL100::iBoardPeer& _board;
  nVQBXL100::iBoardPeerSink* _sink = nullptr;
  uint64_t _cutAt = 0;
  uint64_t _sent = 0;
};

struct tPolyWriteRig {
  tPolyWriteRig() : link(rig.board) {
    tStatus2 status;
    transport = nVQBXL100::tBraidTransport::create(link, {}, status);
    bundle.reset(new tBraidMultiAO_DACPrimitive(&rig.caps, nullptr, &transport->messageDispatcher(), transport,
                                                rig.pool, 1, nullptr, status));
    channels.reset(tPointerArray::create(bundle->channelCount(), status));
    for (uint32_t c = 0; c < bundle->channelCount(); ++c) channels->items[c] = bundle->getChannel(c, status);
    const nVQTESSL100::tAOTransferWords words = {2, 0, 0, 0};  // one 16-bit sample per channel
    transfer.setSettings(words, status);
    transfer.setChannelArray(channels.get(), status);
    EXPECT_EQ(status.getCode(), 0);
    rig.board.clearLog();
  }
  ~tPolyWriteRig() {
    bundle.reset();
    nVQBXL100::tBraidTransport::destroy(transport);
  }

  tRig rig;
  tCutLink link;
  nVQBXL100::tBraidTransport* transport = nullptr;
  std::unique_ptr<tBraidMultiAO_DACPrimitive> bundle;
  tModulePtr<tPointerArray> channels;
  tPolyWriteAOImmedTransferPrimitive transfer;
};

// Three sets of four channels, interleaved.
const uint16_t kSamples[12] = {0x0001, 0x0002, 0x0003, 0x0004, 0x0101, 0x0102,
                               0x0103, 0x0104, 0x0201, 0x0202, 0x0203, 0x0204};

TEST(RemotePolyWrite, EachSampleSetIsOneRequestToTheFourChannels) {
  tPolyWriteRig rig;
  tStatus2 status;
  EXPECT_EQ(rig.transfer.write(3, 0, kSamples, 0, status), 3u);
  ASSERT_EQ(status.getCode(), 0);
  const auto& sets = rig.rig.board.analog().sampleSets;
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(rig.rig.requestCount(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(sets[k].second, (std::vector<uint16_t>{0, 1, 2, 3}));
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(sets[k].first[c], kSamples[k * 4 + c]) << k << " " << c;
  }
  EXPECT_EQ(rig.rig.board.analog().dacs[3].lastValue, 0x0204u);
}

TEST(RemotePolyWrite, ALinkLostMidBatchGivesTheLinkCodeAndTheEarlierSetsStay) {
  tPolyWriteRig rig;
  rig.link.cutAt(2);
  tStatus2 status;
  EXPECT_EQ(rig.transfer.write(3, 0, kSamples, 0, status), 1u);
  EXPECT_EQ(status.getCode(), nVQBXL100::kCodeLinkCut);
  const auto& sets = rig.rig.board.analog().sampleSets;
  ASSERT_EQ(sets.size(), 1u) << "the set that went stays written";
  EXPECT_EQ(sets[0].first, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(rig.rig.pool->freeCount(), 3u) << "the failed send's id came back";
}

}  // namespace
