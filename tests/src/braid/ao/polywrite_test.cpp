// The poly-write transfer over remote channels against the simulated board,
// in this process and behind the simulator's socket: one request per sample
// set, and a link that goes mid-batch.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "braid/ao/tBraidMultiAO_DACPrimitive.h"
#include "braiddevice/simBoardSocketServer.h"
#include "braidtransport/peer.h"
#include "braidtransport/socketPeer.h"
#include "src/braid/ai/remoteAnalogRig.h"
#include "testkit/forwardingBoardPeer.h"
#include "supervisors/tAOImmedTransferPrimitive.h"

namespace {

using namespace nVQTESSP100;
using nRemoteAnalogTest::tRig;
using nVQTESSL100::tPointerArray;
using nVQTESSL100::tPolyWriteAOImmedTransferPrimitive;

// The board behind a link that is cut at its n-th message (0: never).
class tCutLink final : public nTestSupport::tForwardingBoardPeer {
 public:
  using tForwardingBoardPeer::tForwardingBoardPeer;
  // Starts the count again, so n is counted from this call and the messages of the set-up do not
  // matter.
  void cutAt(uint64_t n) {
    _cutAt = n;
    _sent = 0;
  }
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    // With cutAt(2) the first message passes, the second reports the loss and fails, and the third
    // just fails. While _cutAt is 0 the count does not move.
    if (_cutAt != 0 && ++_sent >= _cutAt) {
      // The loss is reported once, at the message that meets the cut; later ones get the code
      // alone.
      if (_sent == _cutAt) onLinkLost(nVQBXL100::kCodeLinkCut);
      return nVQBXL100::kCodeLinkCut;
    }
    return tForwardingBoardPeer::sendBraid(bytes, length);
  }

 private:
  uint64_t _cutAt = 0;
  uint64_t _sent = 0;
};

struct tPolyWriteRig {
  // Over the cut link in this process, or over a socket to the board's
  // server (the simulator program's link).
  explicit tPolyWriteRig(bool socket = false) : link(rig.board) {
    tStatus2 status;
    nVQBXL100::iBoardPeer* peer = &link;
    if (socket) {
      std::string error;
      // Port 0 lets the system choose a free port, so the client has to take the address from the
      // running server and not from this string.
      EXPECT_TRUE(server.start("tcp:127.0.0.1:0", error)) << error;
      int32_t code = 0;
      socketPeer = nVQBXL100::tSocketBoardPeer::connect(server.address(), 2000, &code);
      EXPECT_NE(socketPeer, nullptr) << code;
      peer = socketPeer;
    }
    transport = nVQBXL100::tBraidTransport::create(*peer, {}, status);
    // The 1 skips the bundle's initial requests. The transport serves twice: its dispatcher
    // carries the requests, and the transport itself is handed over for events.
    bundle.reset(new tBraidMultiAO_DACPrimitive(&rig.caps, nullptr, &transport->messageDispatcher(), transport,
                                                rig.pool, 1, nullptr, status));
    channels.reset(tPointerArray::create(bundle->channelCount(), status));
    for (uint32_t c = 0; c < bundle->channelCount(); ++c) channels->items[c] = bundle->getChannel(c, status);
    const nVQTESSL100::tAOTransferWords words = {2, 0, 0, 0};  // one 16-bit sample per channel
    transfer.setSettings(words, status);
    transfer.setChannelArray(channels.get(), status);
    EXPECT_EQ(status.getCode(), 0);
    // Drops what the set-up sent, so a test's request count covers its own writes and nothing
    // else.
    rig.board.clearLog();
  }
  // Taken down in the reverse of the order it was built: the bundle was given the transport, the
  // transport works over the peer, and the peer is connected to the server.
  ~tPolyWriteRig() {
    bundle.reset();
    nVQBXL100::tBraidTransport::destroy(transport);
    if (socketPeer != nullptr) nVQBXL100::tSocketBoardPeer::destroy(socketPeer);
    server.stop();
  }

  // Declared first, and so destroyed last, because the link and the server are both constructed on
  // its board.
  tRig rig;
  tCutLink link;
  nSim::tSimBoardSocketServer server{rig.board};
  // This and the transport are raw pointers, ended by their classes' own destroy functions in the
  // destructor. It stays null when the rig runs over the cut link.
  nVQBXL100::tSocketBoardPeer* socketPeer = nullptr;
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
  // The result counts whole sets, not samples: 3 for twelve samples over four channels.
  EXPECT_EQ(rig.transfer.write(3, 0, kSamples, 0, status), 3u);
  ASSERT_EQ(status.getCode(), 0);
  const auto& sets = rig.rig.board.analog().sampleSets;
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(rig.rig.requestCount(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(sets[k].second, (std::vector<uint16_t>{0, 1, 2, 3}));
    // Set k begins at sample k * 4, so channel 1 of set 2 is kSamples[9], 0x0202.
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(sets[k].first[c], kSamples[k * 4 + c]) << k << " " << c;
  }
  EXPECT_EQ(rig.rig.board.analog().dacs[3].lastValue, 0x0204u);
}

TEST(RemotePolyWrite, ALinkLostMidBatchGivesTheLinkCodeAndTheEarlierSetsStay) {
  tPolyWriteRig rig;
  // One set is one message, so the first set goes through, the second meets the cut and the third
  // is not written. The write therefore returns 1.
  rig.link.cutAt(2);
  tStatus2 status;
  EXPECT_EQ(rig.transfer.write(3, 0, kSamples, 0, status), 1u);
  EXPECT_EQ(status.getCode(), nVQBXL100::kCodeLinkCut);
  const auto& sets = rig.rig.board.analog().sampleSets;
  ASSERT_EQ(sets.size(), 1u) << "the set that went stays written";
  EXPECT_EQ(sets[0].first, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(rig.rig.pool->freeCount(), 3u) << "the failed send's id came back";
}

TEST(RemotePolyWrite, BehindTheSimulatorsSocketTooAndAConnectionCutMidBatchEndsIt) {
  tPolyWriteRig rig(true);
  tStatus2 status;
  EXPECT_EQ(rig.transfer.write(3, 0, kSamples, 0, status), 3u);
  ASSERT_EQ(status.getCode(), 0);
  ASSERT_EQ(rig.rig.board.analog().sampleSets.size(), 3u);

  // The connection goes as the second set of the next batch reaches the
  // board, before its reply leaves.
  rig.rig.board.analog().sampleSets.clear();
  size_t seen = 0;
  rig.rig.board.setObserver([&](const nSim::tSimExchange& e) {
    // Called as a request reaches the board. Method 9 is the write; dropping at the second one
    // leaves the first set answered and the second without a reply.
    if (e.request.size() > 3 && e.request[3] == 9 && ++seen == 2) rig.server.dropConnection();
  });
  const uint32_t written = rig.transfer.write(3, 0, kSamples, 0, status);
  // The observer refers to the local count and the rig, so it is removed as soon as the batch is
  // over.
  rig.rig.board.setObserver(nullptr);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(status.getCode(), nVQBXL100::kCodeLinkCut) << "the lost link is an error, never a set written";
  const auto& sets = rig.rig.board.analog().sampleSets;
  // At least one, not exactly one: the second set had reached the board when the connection went,
  // so the board may have recorded it. The caller still counts 1, since no reply confirmed the
  // second.
  ASSERT_GE(sets.size(), 1u) << "the set that went stays written";
  EXPECT_EQ(sets[0].first, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(rig.rig.pool->freeCount(), 3u);
}

}  // namespace
