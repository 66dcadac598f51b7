// The remote EEPROM over the simulated flash data store: chunked fetches,
// the commit inside an update with the generation and CRC, the protected
// header bytes, replies of the wrong length, the device's write refusal,
// whole-image writes, and images whose header is not to be trusted.
#include <gtest/gtest.h>

#include "braid/device/tBraidQTM3EEPROM.h"
#include "calStorageTestSupport.h"
#include "harness/clock.h"
#include "harness/faults.h"
#include "support/status.h"
#include "testkit/forwardingBoardPeer.h"

namespace nCalStorageTest {
namespace {

using tStrings = std::vector<std::string>;
using nSim::tEepromImageBuilder;
using nSim::nSampleImages::tRemoteLayout;

// Judges the EEPROM store by two things: the request log of the simulated flash device and the
// bytes in its image. A test builds a board and a store over it, loads the image, opens the store
// and then writes or commits, often clearing the log in between so that just the step under test
// is seen. In the image W sits at offset 0, the generation at W + 4 and the CRC at W + 8. The last
// two tests make allocations and link calls fail one at a time, the second through a link placed
// between transport and board.
constexpr uint32_t kW = tRemoteLayout{}.w;

class RemoteEEPROM : public tCalStorageFixture {
 protected:
  // The write chunk comes before the read chunk: makeStore(usb, status, 512, 64) reads in blocks
  // of 64. The store is handed raw pointers to usb's dispatcher and pool, so usb has to be
  // declared first and outlive it.
  tModulePtr<tBraidQTM3EEPROM> makeStore(tUsbBoard& usb, tStatus2& status, uint32_t writeChunk = 512,
                                         uint32_t readChunk = 512, uint32_t simulated = 0) {
    return tModulePtr<tBraidQTM3EEPROM>(
        new tBraidQTM3EEPROM(usb.dispatcher(), usb.pool, remoteProfile(), simulated, writeChunk, readChunk, status));
  }
  // Little-endian: the bytes F4 07 00 00 give 0x7F4. Each byte is widened before its shift,
  // because a byte of 0x80 or more shifted by 24 as an int would reach the sign bit.
  static uint32_t u32At(const std::vector<uint8_t>& image, uint32_t at) {
    return uint32_t{image[at]} | uint32_t{image[at + 1]} << 8 | uint32_t{image[at + 2]} << 16 |
           uint32_t{image[at + 3]} << 24;
  }
  // The device's image carries the right CRC over [0, W + 8), as bytes.
  static void expectSealed(const std::vector<uint8_t>& image, uint32_t w) {
    // These w + 8 bytes take in W, the content and the four generation bytes, and stop just before
    // the CRC itself, which is stored low byte first.
    const uint16_t crc = tEepromImageBuilder::crc16(image.data(), w + 8);
    EXPECT_EQ(image[w + 8], crc & 0xFF);
    EXPECT_EQ(image[w + 9], crc >> 8);
  }
};

// Chunks are counted from the requested address, not from multiples of 64: the first covers 10 to
// 73, and the second starts at 74 with the remaining 100 - 64 = 36 bytes.
TEST_F(RemoteEEPROM, AReadFetchesInChunksOfTheReplyLimit) {
  tUsbBoard usb;
  tStatus2 status;
  auto store = makeStore(usb, status, 512, 64);
  store->openForRead(status);
  uint8_t bytes[100] = {};
  store->read(10, 100, bytes, kByteOrderAsStored, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(usb.store.log, (tStrings{"read 10 64", "read 74 36"}));
  EXPECT_EQ(bytes[0], usb.store.image()[10]);
  // The last byte came with the second reply (10 + 99 = 109), so a chunk copied to the wrong place
  // in the buffer would show here.
  EXPECT_EQ(bytes[99], usb.store.image()[109]);
}

TEST_F(RemoteEEPROM, ACommitIsOneUpdateOfWholeChunksWithTheNextGeneration) {
  tUsbBoard usb;
  tStatus2 status;
  auto store = makeStore(usb, status, 512, 512);
  store->locateContent(status);
  ASSERT_EQ(status.getCode(), 0);
  // Drops the reads of the load, so that the log compared below holds the commit alone.
  usb.store.log.clear();
  store->openForWrite(status);
  const uint8_t value[2] = {0x12, 0x34};
  // This changes the cache only. The commit then sends the full 2048 bytes, 2048 / 512 = 4 blocks,
  // for a change of two bytes.
  store->writeCached(0x210, 2, value, kByteOrderAsStored, status);
  store->commit(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(usb.store.log,
            (tStrings{"begin", "write 0 512", "write 512 512", "write 1024 512", "write 1536 512", "end"}));
  const std::vector<uint8_t>& image = usb.store.image();
  // The new generation lies inside the range the CRC covers, so the store has to raise it before
  // it computes the CRC.
  EXPECT_EQ(u32At(image, kW + 4), tRemoteLayout{}.generation + 1);
  EXPECT_EQ(image[0x210], 0x12);
  expectSealed(image, kW);
  EXPECT_FALSE(store->cache().isDirty(0x210)) << "a committed cache is clean";
}

// Two ranges are protected: W itself, [0, 4), and the generation with the CRC, [W + 4, W + 10).
// Overlap by a single byte refuses the whole write: four bytes at W + 2 end at W + 5 and so touch
// the generation, while one byte at W + 3 is still content.
TEST_F(RemoteEEPROM, WritesThatTouchTheFrameAreRefusedAndSendNothing) {
  struct tCase {
    const char* name;
    uint32_t address;
    uint32_t size;
    int32_t code;
  };
  const tCase cases[] = {
      {"byte 2 of W", 2, 1, -50007},
      {"content ending in W's last byte", 0, 8, -50007},
      {"the generation's second byte", kW + 5, 1, -50007},
      {"content running into the generation", kW + 2, 4, -50007},
      {"the CRC's second byte", kW + 9, 1, -50007},
      {"the first free byte", kW + 10, 1, 0},
      {"the last content byte", kW + 3, 1, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tUsbBoard usb;
    tStatus2 status;
    auto store = makeStore(usb, status);
    store->locateContent(status);
    store->openForWrite(status);
    // Cleared after openForWrite, so the "begin" expected below comes from write itself: unlike
    // writeCached, it carries the change to the device without a separate commit.
    usb.store.log.clear();
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    store->write(c.address, c.size, bytes, kByteOrderAsStored, status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(usb.store.log, tStrings{}) << "nothing sent";
      // A refused write must not stay behind in the cache either, or a later commit would send it.
      EXPECT_FALSE(store->cache().isDirty(c.address));
    } else {
      EXPECT_EQ(usb.store.log.front(), "begin");
      EXPECT_EQ(usb.store.image()[c.address], 1);
    }
  }
}

TEST_F(RemoteEEPROM, RepliesAndRefusalsOfTheDevice) {
  struct tCase {
    const char* name;
    // Bytes taken off the next read reply: 1 makes it short, -1 makes it long, 0 leaves it alone.
    int32_t shortenRead;
    // Index from 0 of the first block write the device refuses, -1 for none. With 1 and blocks of
    // 512, "write 0 512" passes and "write 512 512" is refused.
    int32_t refuseWriteFrom;
    int32_t code;
  };
  const tCase cases[] = {
      {"a read block one byte short", 1, -1, -50005},
      {"a read block one byte long", -1, -1, -50005},
      {"the store refusing a block write", 0, 1, -200152},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tUsbBoard usb;
    tStatus2 status;
    auto store = makeStore(usb, status);
    if (c.refuseWriteFrom >= 0) {
      store->locateContent(status);
      usb.store.refuseWriteFrom = c.refuseWriteFrom;
      store->openForWrite(status);
      // Nothing was changed, yet a commit sends the whole image, which is what provides a second
      // block to refuse.
      store->commit(status);
      EXPECT_EQ(usb.store.log.back(), "write 512 512") << "the chain stops at the first refusal";
    } else {
      usb.store.shortenNextRead = c.shortenRead;
      store->reload(status);
      EXPECT_EQ(usb.store.log, (tStrings{"read 0 512"})) << "no further chunk after a bad one";
    }
    EXPECT_EQ(status.getCode(), c.code);
  }
}

// An image whose W is not to be trusted is never committed: an erased store
// reads W = 0xFFFFFFFF, whose W + 4 wraps onto the header.
TEST_F(RemoteEEPROM, ACommitOfAnImageWithABadHeaderSendsNothing) {
  struct tCase {
    const char* name;
    // The CRC's second byte, at W + 9, must lie inside the 2048 bytes: 2036 + 9 = 2045 fits, while
    // the next whole word, 2040, gives 2049. 1026 has room but leaves 2 when divided by 4, hence
    // its different code.
    uint32_t w;
    int32_t code;
  };
  const tCase cases[] = {
      {"erased", 0xFFFFFFFF, -50005},
      {"zero", 0, -50005},
      {"no room for the CRC's second byte", 2040, -50005},
      {"not whole words", 1026, -50007},
      {"the largest that fits", 2036, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tEepromImageBuilder image(2048, 0xFF);
    image.put32(0, c.w);
    tUsbBoard usb(image.bytes());
    tStatus2 status;
    auto store = makeStore(usb, status);
    // One status runs through reload, open and commit, so the code checked below is the first
    // failure among the three, whichever call reports it.
    store->reload(status);
    usb.store.log.clear();
    store->openForWrite(status);
    store->commit(status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(usb.store.log, tStrings{});
      EXPECT_EQ(u32At(usb.store.image(), 0), c.w) << "the header is untouched";
    } else {
      expectSealed(usb.store.image(), c.w);
    }
  }
}

TEST_F(RemoteEEPROM, OpenModesGuardEveryTransfer) {
  tUsbBoard usb;
  tStatus2 status;
  auto store = makeStore(usb, status);
  store->locateContent(status);
  ASSERT_EQ(status.getCode(), 0);
  uint8_t byte = 0x5A;
  // Each expected failure gets a status of its own, because calls on an already failed status do
  // nothing and the later steps would then prove nothing.
  tStatus2 closedRead;
  store->read(0x210, 1, &byte, kByteOrderAsStored, closedRead);
  EXPECT_EQ(closedRead.getCode(), -50009);

  // A write on a store open only for reading leaves the cache alone, so a
  // later commit cannot carry it out.
  store->openForRead(status);
  tStatus2 readOnly;
  store->write(0x210, 1, &byte, kByteOrderAsStored, readOnly);
  EXPECT_EQ(readOnly.getCode(), -50012);
  EXPECT_FALSE(store->cache().isDirty(0x210));
  tStatus2 commitWhileReading;
  store->commit(commitWhileReading);
  EXPECT_EQ(commitWhileReading.getCode(), -50012);

  // reload of a store open for writing ends closed.
  store->openForWrite(status);
  store->reload(status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kClosed);
}

TEST_F(RemoteEEPROM, ConstructionRefusesChunksOfZero) {
  // Each pair is write chunk, then read chunk. Only one of the two is zero at a time, so neither
  // check can hide the absence of the other.
  for (auto chunks : {std::pair<uint32_t, uint32_t>{0, 64}, {64, 0}}) {
    tUsbBoard usb;
    tStatus2 status;
    auto store = makeStore(usb, status, chunks.first, chunks.second);
    EXPECT_EQ(status.getCode(), -50005);
  }
}

TEST_F(RemoteEEPROM, WriteImageCommitsBothCopies) {
  tUsbBoard usb;
  tStatus2 status;
  auto store = makeStore(usb, status, 1024, 512);
  tRemoteLayout layout;
  // The 99 lies at W + 4, just past the kW + 4 bytes handed to writeImage, so it must not turn up
  // in the store. The generation found there at the end is the store's own, 2.
  layout.generation = 99;
  const std::vector<uint8_t> image = nSim::nSampleImages::remoteImage(layout).bytes();
  store->writeImage(image.data(), kW + 4, status);
  EXPECT_EQ(status.getCode(), 0);
  // Two full passes, each with its own begin and end and a state change after it. Blocks of 1024
  // make two writes per pass, and no read comes first.
  EXPECT_EQ(usb.store.log, (tStrings{"prepare", "state 0", "begin", "write 0 1024", "write 1024 1024", "end", "state 1",
                                     "begin", "write 0 1024", "write 1024 1024", "end", "state 0"}));
  EXPECT_EQ(u32At(usb.store.image(), kW + 4), 2u) << "the second pass's generation";
  expectSealed(usb.store.image(), kW);
  EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kClosed);
}

TEST_F(RemoteEEPROM, WriteImageRefusalsLeaveTheStoreClosed) {
  struct tCase {
    const char* name;
    uint32_t w;
    bool deviceSwitches;
    int32_t refuseWriteFrom;
    int32_t code;
    // False where W itself is bad, since that is found before the first request. True where the
    // device is at fault, since requests have to go out before it can fail.
    bool sends;
  };
  // 2048 - 9 = 2039 is no multiple of 4 either, yet it expects the code for a missing place: the
  // range check comes before the whole-word check.
  const tCase cases[] = {
      {"W of 6", 6, true, -1, -50007, false},
      {"W of 0", 0, true, -1, -50005, false},
      {"CRC's second byte one past the store", 2048 - 9, true, -1, -50005, false},
      {"the device does not switch", kW, false, -1, -50150, true},
      {"the device refuses a block", kW, true, 0, -200152, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tUsbBoard usb;
    usb.store.switches = c.deviceSwitches;
    usb.store.refuseWriteFrom = c.refuseWriteFrom;
    tStatus2 status;
    auto store = makeStore(usb, status);
    std::vector<uint8_t> image(64, 0);
    // Two bytes are enough for W, as the rows' values are all below 2048; the zero fill supplies
    // the upper two.
    image[0] = static_cast<uint8_t>(c.w);
    image[1] = static_cast<uint8_t>(c.w >> 8);
    store->writeImage(image.data(), image.size(), status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(store->openMode(), nEEPROMOpenMode::kClosed);
    EXPECT_EQ(!usb.store.log.empty(), c.sends);
  }
}

TEST_F(RemoteEEPROM, WriteImageNeedsAClosedRealStore) {
  tUsbBoard usb;
  tStatus2 status;
  auto store = makeStore(usb, status);
  const std::vector<uint8_t> image = nSim::nSampleImages::remoteImage().bytes();
  store->openForRead(status);
  tStatus2 open;
  store->writeImage(image.data(), image.size(), open);
  EXPECT_EQ(open.getCode(), -50006);

  auto simulated = makeStore(usb, status, 512, 512, 1);
  tStatus2 sim;
  simulated->writeImage(image.data(), image.size(), sim);
  EXPECT_EQ(sim.getCode(), -50256);
  // Filled with ones so that the zeros expected below prove the simulated read wrote to the
  // buffer.
  uint8_t bytes[4] = {1, 1, 1, 1};
  simulated->openForRead(status);
  simulated->read(0, 4, bytes, kByteOrderAsStored, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(usb.store.log, tStrings{}) << "a simulated device sends nothing";
}

TEST_F(RemoteEEPROM, EveryOperationOnAFailedStatusSendsNothing) {
  tUsbBoard usb;
  tStatus2 status;
  auto store = makeStore(usb, status);
  // Opened on a good status, so that the write and the commit below are stopped by the failed
  // status and not by a closed store.
  store->openForWrite(status);
  tStatus2 failedStatus;
  failedStatus.setCode(-50003, "test", "here", 1);
  uint8_t byte = 0;
  const std::vector<uint8_t> image = nSim::nSampleImages::remoteImage().bytes();
  store->read(0, 1, &byte, 1, failedStatus);
  store->write(0x210, 1, &byte, 1, failedStatus);
  store->commit(failedStatus);
  store->reload(failedStatus);
  store->locateContent(failedStatus);
  store->writeImage(image.data(), image.size(), failedStatus);
  EXPECT_EQ(failedStatus.getCode(), -50003);
  EXPECT_EQ(usb.store.log, tStrings{});
}

TEST_F(RemoteEEPROM, ConstructionSurvivesEveryFailedAllocation) {
  // Built before the sweep, so the injected failures fall on the store's construction and load and
  // not on the board's.
  tUsbBoard usb;
  nTestSupport::sweepAllocationFailures(
      [&](const nTestSupport::tSweepRun&) {
        tStatus2 status;
        tModulePtr<tBraidQTM3EEPROM> store(
            new tBraidQTM3EEPROM(usb.dispatcher(), usb.pool, remoteProfile(), 0, 512, 512, status));
        // A failed allocation can leave no store at all. No code is asserted here; the fixture's
        // count at the end shows whether a construction broken off halfway kept memory.
        if (store) store->locateContent(status);
      },
      nTestSupport::tSweepOptions{});
}

// The link to the board fails at its n-th call: the message does not leave
// (a link error), or it leaves and its reply is lost (the wait runs into
// the transport's bound).
class tFailingLink final : public nTestSupport::tForwardingBoardPeer {
 public:
  enum class tFault : uint8_t { kSendFails, kReplyLost };
  using tForwardingBoardPeer::tForwardingBoardPeer;

  // Counts from 1 and restarts the count, so n is relative to this call.
  void failCall(uint64_t n, tFault fault) {
    _failing = n;
    _fault = fault;
    _calls = 0;
    _fired = false;
  }
  bool fired() const { return _fired; }
  uint64_t calls() const { return _calls; }

  // A failed send returns before the board sees the message. A lost reply still lets the board act
  // on it and reports the send as good, so the caller learns of the loss only by waiting.
  int32_t sendBraid(const uint8_t* bytes, size_t length) override {
    const bool fail = ++_calls == _failing;
    _fired = _fired || fail;
    if (fail && _fault == tFault::kSendFails) return nVQBXL100::kCodeLinkCut;
    // Set only around the forwarding call: the reply arrives within it, so later replies get
    // through again.
    _dropping = fail;
    const int32_t code = tForwardingBoardPeer::sendBraid(bytes, length);
    _dropping = false;
    return code;
  }

 private:
  // The simulated board answers from inside sendBraid.
  void onBoardFrame(const uint8_t* bytes, size_t length) override {
    if (!_dropping) tForwardingBoardPeer::onBoardFrame(bytes, length);
  }

  // Zero matches no call, because the counter is raised before it is compared. A link without
  // failCall therefore just counts.
  uint64_t _failing = 0;
  uint64_t _calls = 0;
  tFault _fault = tFault::kSendFails;
  bool _fired = false;
  bool _dropping = false;
};

// Load, one field changed, commit: each call of it fails once, either way.
// The operation then reports an error, or it did all of it (the store holds
// the device's image, which holds the change under the next generation);
// every transfer id comes back and nothing is left allocated.
TEST_F(RemoteEEPROM, EveryFailedCallOfALoadAndCommitIsReportedOrDoneWhole) {
  nPlatformHarness::tVirtualClockScope virtualClock;  // a lost reply ends the wait at once
  const uint8_t value[2] = {0x12, 0x34};
  auto loadAndCommit = [&](nSim::tSimBraidBoard& board, tFailingLink& link, const std::vector<uint8_t>& original,
                           nSim::tSimFlashDataStore& device) {
    tStatus2 status;
    nVQBXL100::tBraidTransport* transport = nVQBXL100::tBraidTransport::create(link, {}, status);
    nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(status);
    const uint8_t ids[] = {1, 2, 3, 4};
    pool->initialize(ids, 4, -88710, status);
    ASSERT_EQ(status.getCode(), 0);
    {
      // The inner scope destroys the store before the free ids are counted and before the pool and
      // transport it uses are destroyed.
      tModulePtr<tBraidQTM3EEPROM> store(
          new tBraidQTM3EEPROM(&transport->messageDispatcher(), pool, remoteProfile(), 0, 512, 512, status));
      store->locateContent(status);
      store->openForWrite(status);
      store->writeCached(0x210, 2, value, kByteOrderAsStored, status);
      store->commit(status);
      // Closing has its own status, so its outcome cannot change the one judged below.
      tStatus2 closing;
      store->close(closing);
      // Only success makes a claim about the image: after a lost reply the device may be further
      // along than the caller knows.
      if (!failed(status)) {
        EXPECT_EQ(device.image()[0x210], 0x12);
        EXPECT_EQ(u32At(device.image(), kW + 4), u32At(original, kW + 4) + 1);
        expectSealed(device.image(), kW);
      }
    }
    EXPECT_EQ(pool->freeCount(), 4u);
    nVQBXL100::tBTIDPoolFactory::destroy(pool);
    nVQBXL100::tBraidTransport::destroy(transport);
    (void)board;
  };
  // A first run without faults counts the calls, which sets the range of n for the failing runs.
  uint64_t calls = 0;
  {
    nSim::tSimBraidBoard board;
    nSim::tSimFlashDataStore device(board, nSim::nSampleImages::remoteImage().bytes());
    tFailingLink link(board);
    loadAndCommit(board, link, nSim::nSampleImages::remoteImage().bytes(), device);
    calls = link.calls();
  }
  // The load takes four reads of 512, and the commit takes a begin, four writes and an end, so
  // neither alone would exceed 8.
  ASSERT_GT(calls, 8u) << "the load and the commit are calls of their own";
  for (tFailingLink::tFault fault : {tFailingLink::tFault::kSendFails, tFailingLink::tFault::kReplyLost}) {
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(testing::Message() << (fault == tFailingLink::tFault::kSendFails ? "send " : "reply ") << n
                                      << " fails");
      // Counted in each round, so a leak is reported with the n and the fault that caused it. The
      // inner scope ends before the second count, so board, device and link are gone by then.
      const std::map<uint32_t, int64_t> before = nPlatformHarness::tAllocationFaults::liveCounts();
      {
        nSim::tSimBraidBoard board;
        nSim::tSimFlashDataStore device(board, nSim::nSampleImages::remoteImage().bytes());
        tFailingLink link(board);
        link.failCall(n, fault);
        loadAndCommit(board, link, nSim::nSampleImages::remoteImage().bytes(), device);
        // Without this, a round that ended before its n-th call would pass without having tested a
        // failure.
        EXPECT_TRUE(link.fired());
      }
      EXPECT_EQ(nTestSupport::liveCountChanges(before, nPlatformHarness::tAllocationFaults::liveCounts()), "");
    }
  }
}

}  // namespace
}  // namespace nCalStorageTest
