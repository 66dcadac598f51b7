// The CRC-16 of every stored structure and the byte-order rule of the
// cached accessor operations.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "eepromTestSupport.h"
#include "primitives/eeprom/tBaseQTM3EEPROM.h"
#include "primitives/eeprom/tCRC.h"
#include "primitives/eeprom/tLintelQTM3EEPROM.h"
#include "support/tMemoryCache.h"

namespace nEepromTest {
namespace {

// An empty range returns the initial value 0xFFFF, and so does a call with an already failed
// status, which computes nothing. Callers must check the status to tell the two apart.
TEST(Crc16, CheckValues) {
  tStatus2 status;
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(tCRC::of(abc, abc + 3, status), 0x9AAA);
  EXPECT_EQ(tCRC::of(abc, abc, status), 0xFFFF) << "an empty range";
  EXPECT_EQ(tCRC::tableEntry(0), 0x0000);
  EXPECT_EQ(tCRC::tableEntry(1), 0x8005);
  EXPECT_EQ(status.getCode(), 0);
  tStatus2 failedStatus(kErrNotAllowed);
  EXPECT_EQ(tCRC::of(abc, abc + 3, failedStatus), 0xFFFF);
}

// The three data bytes put the checksum at bytes 5 and 6, so 0x9AAA is stored as AA, then 9A.
TEST(Crc16, IsStoredLowByteFirst) {
  tEepromImageBuilder image(16, 0);
  image.regionWithCrc(0, {'a', 'b', 'c'}, tEepromImageBuilder::crc16(std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(image.bytes()[5], 0xAA);
  EXPECT_EQ(image.bytes()[6], 0x9A);
}

// Each byte is appended after the comparison, so the lengths run from 0 to 599. The generator has
// a fixed start, which makes a failure repeatable, and bits 16 to 23 are used because the low bits
// of such a generator repeat quickly.
TEST(Crc16, AgreesWithABitwiseTranscriptionOverEveryLength) {
  std::vector<uint8_t> data;
  uint32_t x = 0x12345678;
  for (int n = 0; n < 600; ++n) {
    tStatus2 status;
    EXPECT_EQ(tCRC::of(data.data(), data.data() + data.size(), status), tEepromImageBuilder::crc16(data))
        << data.size() << " bytes";
    x = x * 1103515245 + 12345;
    data.push_back(static_cast<uint8_t>(x >> 16));
  }
}

// The byte table applied one data byte and one zero byte at a time, as the
// function is defined: what the sliced loop must agree with.
uint16_t byteTableCrc(const std::vector<uint8_t>& data) {
  uint16_t crc = tCRC::kInitial;
  for (uint8_t byte : data) {
    for (uint8_t in : {byte, uint8_t{0}}) {
      // The register's high byte, combined with the input, selects the entry, and the low byte
      // moves up. From 0xFFFF, input 0x61 selects entry 0x9E. The outer cast drops the bits that
      // the shift pushes above 16, since the arithmetic is done in int.
      crc = static_cast<uint16_t>(tCRC::tableEntry(static_cast<uint8_t>((crc >> 8) ^ in)) ^ (crc << 8));
    }
  }
  return crc;
}

TEST(Crc16, SlicedAgreesWithTheByteTableOverRandomBuffersOfEveryLengthTo4096) {
  // The standard fixes this engine's output for a given seed, so a failing length fails again with
  // the same bytes.
  std::mt19937 random(20261228);
  std::vector<uint8_t> data;
  for (size_t n = 0; n <= 4096; ++n) {
    data.resize(n);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    tStatus2 status;
    const uint16_t whole = tCRC::of(data.data(), data.data() + data.size(), status);
    ASSERT_EQ(whole, byteTableCrc(data)) << n << " bytes";
    // Fed in two pieces the unaligned head and tail take the byte path.
    tCRC pieces;
    // Splitting at n / 3 shows that the register carries over between add calls: 100 bytes are fed
    // as 33 and 67. Below three bytes the first piece is empty and must leave the register
    // unchanged.
    pieces.add(data.data(), data.data() + n / 3);
    pieces.add(data.data() + n / 3, data.data() + n);
    ASSERT_EQ(pieces.value(), whole) << n << " bytes in two pieces";
  }
}

TEST(Crc16, OverACacheRange) {
  tStatus2 status;
  tMemoryCache cache(8, 0, tStatusRef::of(status));
  const uint8_t abc[] = {'a', 'b', 'c'};
  // The cache's write takes the first and last address, here 2 to 4 for three bytes, while
  // tCRC::of takes an address and a count. Mixing them up would read past the end of abc.
  cache.write(2, 4, abc, tStatusRef::of(status));
  EXPECT_EQ(tCRC::of(cache, 2, 3, status), 0x9AAA);
  // Address 8 is one past the last byte, and a count of 0 there is accepted. The cached store
  // operations tested below differ: they refuse a size of 0.
  EXPECT_EQ(tCRC::of(cache, 8, 0, status), 0xFFFF) << "empty at the end";
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(tCRC::of(cache, 6, 3, status), 0xFFFF);
  EXPECT_EQ(status.getCode(), kErrRangeOutsideStorage);
  tStatus2 wrap;
  // 0xFFFFFFFF + 2 wraps to 1, which would pass a bounds check on a 32-bit sum. It gets a fresh
  // status because the earlier one has already failed.
  EXPECT_EQ(tCRC::of(cache, 0xFFFFFFFF, 2, wrap), 0xFFFF);
  EXPECT_EQ(wrap.getCode(), kErrRangeOutsideStorage);
}

// The cached operations of the bridge EEPROM's base, on a simulated store
// (nothing else reaches the hardware).
class ByteOrder : public tStorageFixture {};

TEST_F(ByteOrder, ReadModesReverseOrKeep) {
  tStatus2 status;
  tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(nullptr, bridgeProfile(), 1, status));
  const uint8_t bytes[] = {1, 2, 3, 4};
  // Written in mode 1, which keeps the order, so the differences below come from the read mode
  // alone. Of the modes tried, 1 and 2 keep the order, and 0, 3 and 7 reverse it.
  store->writeCached(100, 4, bytes, 1, status);
  struct {
    uint32_t mode;
    std::vector<uint8_t> expected;
  } cases[] = {{0, {4, 3, 2, 1}}, {1, {1, 2, 3, 4}}, {2, {1, 2, 3, 4}}, {3, {4, 3, 2, 1}}, {7, {4, 3, 2, 1}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> out(4);
    store->readCached(100, 4, out.data(), c.mode, status);
    EXPECT_EQ(out, c.expected) << "mode " << c.mode;
  }
  EXPECT_EQ(status.getCode(), 0);
}

TEST_F(ByteOrder, ACachedWriteInModeZeroLeavesTheCallersBufferAndStoresReversed) {
  tStatus2 status;
  tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(nullptr, bridgeProfile(), 1, status));
  uint8_t bytes[] = {1, 2, 3, 4};
  store->writeCached(0, 4, bytes, 0, status);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  std::vector<uint8_t> out(4);
  // Read back in mode 1 to see the bytes as the cache holds them; mode 0 would reverse them again
  // and hide the stored order.
  store->readCached(0, 4, out.data(), 1, status);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 3, 2, 1}));
  // The write must also mark the cache dirty at that address.
  EXPECT_TRUE(store->cache().isDirty(0));
  EXPECT_EQ(status.getCode(), 0);
}

// The first two ranges pass the end by two bytes. 5 + 0xFFFFFFFC and 0xFFFFFFFF + 2 both wrap to
// 1, and a size of 0 is refused too. The buffers hold four bytes, so a huge size has to be refused
// before any byte is copied or reversed.
TEST_F(ByteOrder, RangesOutsideTheCacheAreRefusedWhole) {
  tStatus2 status;
  tModulePtr<tLintelQTM3EEPROM> store(new tLintelQTM3EEPROM(nullptr, bridgeProfile(), 1, status));
  const uint8_t bytes[] = {9, 9, 9, 9};
  struct {
    uint32_t address;
    uint32_t size;
    uint32_t mode;
  } cases[] = {{2046, 4, 0}, {2046, 4, 1}, {0, 0, 1}, {0, 0, 0}, {5, 0xFFFFFFFC, 0}, {0xFFFFFFFF, 2, 1}};
  for (const auto& c : cases) {
    tStatus2 write;
    store->writeCached(c.address, c.size, bytes, c.mode, write);
    EXPECT_EQ(write.getCode(), kErrRangeOutsideStorage) << c.address << "+" << c.size << " mode " << c.mode;
    tStatus2 read;
    std::vector<uint8_t> out(4);
    store->readCached(c.address, c.size, out.data(), c.mode, read);
    EXPECT_EQ(read.getCode(), kErrRangeOutsideStorage);
  }
  std::vector<uint8_t> tail(2);
  // These two bytes lie inside the cache, so a write that stored the part that fits would have
  // left 9s here.
  store->readCached(2046, 2, tail.data(), 1, status);
  EXPECT_EQ(tail, (std::vector<uint8_t>{0, 0})) << "a refused write stored nothing";
}


// The base over nothing but its cache, for what the bridge EEPROM's fixed
// size cannot show.
class tBareEEPROM final : public tBaseQTM3EEPROM {
 public:
  // The size is the one value the tests vary. The constructor reports a refusal through the
  // status, so the object exists even then.
  tBareEEPROM(uint32_t size, tStatus2& status) : tBaseQTM3EEPROM(bridgeProfile(), 0, size, 0xFF, true, status) {}
  // Reads go straight to the cache, and the other overrides do nothing, which leaves the base's
  // own checks as the behaviour under test.
  void read(uint32_t a, uint32_t n, uint8_t* b, uint32_t m, tStatus2& s) override { readCached(a, n, b, m, s); }
  void write(uint32_t, uint32_t, const uint8_t*, uint32_t, tStatus2&) override {}
  void reload(tStatus2&) override {}
  void commit(tStatus2&) override {}
  void openForRead(tStatus2&) override {}
  void openForWrite(tStatus2&) override {}
  void close(tStatus2&) override {}
  void verifyRegions(tStatus2&) override {}
};

TEST_F(ByteOrder, TheBaseRefusesAStoreOfNoBytesOrOfAllOnesBytes) {
  tStatus2 empty;
  tModulePtr<tBareEEPROM> none(new tBareEEPROM(0, empty));
  EXPECT_EQ(empty.getCode(), kErrValueTooLarge);
  tStatus2 huge;
  tModulePtr<tBareEEPROM> all(new tBareEEPROM(0xFFFFFFFF, huge));
  EXPECT_EQ(huge.getCode(), kErrNotAllowed) << "refused before a cache of 4 GiB is tried";
  // A refused store still has a cache object that can be asked for its size, but it must not have
  // been given the requested size.
  EXPECT_LE(all->cache().getSize(), 1u);
  tStatus2 status;
  tModulePtr<tBareEEPROM> small(new tBareEEPROM(64, status));
  EXPECT_EQ(small->openMode(), nEEPROMOpenMode::kClosed);
  tStatus2 index;
  // Region index 3 is out of range even for a store that was built successfully.
  small->checkRegion(3, index);
  EXPECT_EQ(index.getCode(), kErrIndexOutOfRange);
}

}  // namespace
}  // namespace nEepromTest
