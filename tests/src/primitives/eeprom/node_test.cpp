// The image directory: the root pointer chosen by the bank word, the walk
// to the device-specific node and every way an image can be malformed, the
// node's validation (size, place, CRC, format), and the cell search. Each
// case is an image made from data by the builder, read through an accessor
// that counts what is read.
#include <gtest/gtest.h>

#include <functional>

#include "eepromTestSupport.h"
#include "primitives/eeprom/tEEPROMNode.h"

namespace nEepromTest {
namespace {

using nEEPROMNode::kNotFound;

// Store size of the images made by directory(); the refusal cases compute their bad roots and
// sizes from it, so nodes must stay below 2048.
constexpr uint32_t kSize = 2048;

// A directory of three nodes: the bank word at 28 (0, root at 16), a type-2
// node at 64 linked relatively to a type-3 node at 96, linked absolutely to
// the device-specific node at 256 (format 3).
tEepromImageBuilder directory() {
  tEepromImageBuilder image(kSize, 0xFF);
  // The second root, 0x7FC, points into the 0xFF fill four bytes before the store's end, away from
  // all three nodes. It matters only when bit 0 of the bank word is set.
  image.header(28, 0, 64, 0x7FC);
  image.node(64, tEepromImageBuilder::relativeLink(32), 2);
  image.node(96, tEepromImageBuilder::absoluteLink(256), 3);
  // Id 0x40 appears twice on purpose, so the search order shows. The size word becomes 8 + 3 * 4 =
  // 20, which puts the CRC at 256 + 20 + 4 = 280.
  image.deviceNode(256, 0, 3, {{0x40, 0x123}, {0x1234, 0xBEEF}, {0x40, 0x999}});
  return image;
}

// Rewrites a device-specific node's size word and its CRC to match.
void resizeNode(tEepromImageBuilder& image, uint32_t node, uint32_t size) {
  // Nothing is moved: the new CRC overwrites whatever stood at node + size + 4. The covered bytes
  // run from the format word at node + 8 up to that CRC, so size must be at least 4, or the range
  // would end before it starts. Size 22 at node 256 covers 264 to 281 and puts the CRC at 282.
  image.put32(node + 4, size);
  std::vector<uint8_t> covered(image.bytes().begin() + node + 8, image.bytes().begin() + node + size + 4);
  image.put16(node + size + 4, tEepromImageBuilder::crc16(covered));
}

struct tWalkCase {
  // Becomes the suffix of the generated test name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  // Applied to a fresh directory(), so a row states only its difference from the valid image and
  // no row affects another.
  std::function<void(tEepromImageBuilder&)> edit;
  int32_t code;
  uint32_t found;  // the node address, when code is 0
};

class NodeWalk : public testing::TestWithParam<tWalkCase> {};

// The edit runs before the accessor is built from the bytes. On a refusal the address must be
// kNotFound as well as the code being set, so a row's found value is ignored there.
TEST_P(NodeWalk, FindsTheNodeOrRefusesTheImage) {
  const tWalkCase& c = GetParam();
  tEepromImageBuilder image = directory();
  c.edit(image);
  tMemoryAccessor accessor(image.bytes());
  tLintelRootNode root(&accessor, bridgeProfile(), false);
  tStatus2 status;
  const uint32_t found = root.findDeviceSpecificNode(status);
  EXPECT_EQ(status.getCode(), c.code);
  EXPECT_EQ(found, c.code == 0 ? c.found : kNotFound);
}

// The first rows succeed, the rest are refused. Root 2048 is the first address outside the store;
// root 2046 is inside it, but the node header does not fit in the two bytes left. The low two bits
// of a link give its kind, so 256 | 1 and 256 | 3 are refused although 256 holds a good node. The
// last row links from 96 to 96 + 0xFFFC = 65628. Only the unreadable bank word gives the range
// error; the other refusals share kErrHardwareTimeout.
INSTANTIATE_TEST_SUITE_P(
    Images, NodeWalk,
    testing::Values(
        tWalkCase{"ThreeNodes", [](tEepromImageBuilder&) {}, 0, 256},
        tWalkCase{"BankBitSelectsTheSecondRootEvenWhenTheFirstIsValid",
                  [](tEepromImageBuilder& i) {
                    i.put32(28, 0xFFFFFFF1);  // only bit 0 counts
                    // Replaces the default second root 0x7FC, which leads to no node.
                    i.put32(20, 256);
                  },
                  0, 256},
        tWalkCase{"FirstNodeIsTheDeviceNode", [](tEepromImageBuilder& i) { i.put32(16, 256); }, 0, 256},
        tWalkCase{"AbsoluteLinkBackwardsThatEnds",
                  [](tEepromImageBuilder& i) {
                    // 64 -> 512 -> 96 -> 256: a backward link is not a loop.
                    i.node(64, tEepromImageBuilder::absoluteLink(512), 2);
                    // Address 512 lies in the unused fill, so this node disturbs none of the
                    // others. The walk goes down from 512 to 96, whose own link still leads to
                    // 256.
                    i.node(512, tEepromImageBuilder::absoluteLink(96), 2);
                  },
                  0, 256},
        tWalkCase{"LongChain",
                  [](tEepromImageBuilder& i) {
                    // Forty headers, eight bytes apart, at 1024 to 1336, each linking to the next.
                    // The last one links to 1344, where the closing node must stand.
                    for (uint32_t n = 0; n < 40; ++n) i.node(1024 + 8 * n, tEepromImageBuilder::relativeLink(8), 2);
                    i.node(1024 + 8 * 40, tEepromImageBuilder::absoluteLink(256), 2);
                    // Moves the root to the chain, bypassing the nodes at 64 and 96.
                    i.put32(16, 1024);
                  },
                  0, 256},
        tWalkCase{"RootPointerZero", [](tEepromImageBuilder& i) { i.put32(16, 0); }, kErrHardwareTimeout, 0},
        tWalkCase{"RootPointerAtTheStoreSize", [](tEepromImageBuilder& i) { i.put32(16, kSize); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"RootPointerAllOnes", [](tEepromImageBuilder& i) { i.put32(16, 0xFFFFFFFF); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"BankWordOutsideTheStore", [](tEepromImageBuilder& i) { i.put32(12, 0xFFFFFFFE); },
                  kErrRangeOutsideStorage, 0},
        tWalkCase{"NodeHeaderPastTheStore", [](tEepromImageBuilder& i) { i.put32(16, kSize - 2); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"AbsoluteLinkZeroEndsTheList", [](tEepromImageBuilder& i) { i.node(96, 0, 3); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"LinkKindOneOnAValidTarget",
                  [](tEepromImageBuilder& i) { i.node(96, static_cast<uint16_t>(256 | 1), 3); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"LinkKindThreeOnAValidTarget",
                  [](tEepromImageBuilder& i) { i.node(96, static_cast<uint16_t>(256 | 3), 3); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"RelativeLinkOfZeroNamesTheSameNode",
                  [](tEepromImageBuilder& i) { i.node(96, tEepromImageBuilder::relativeLink(0), 3); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"AbsoluteLinkBackToAnEarlierNode",
                  [](tEepromImageBuilder& i) { i.node(96, tEepromImageBuilder::absoluteLink(64), 3); },
                  kErrHardwareTimeout, 0},
        tWalkCase{"LoopAfterALongRun",
                  [](tEepromImageBuilder& i) {
                    // Nodes 0 to 99 lead forward to node 100 at 1824, which links back to node 37
                    // at 1320. The loop is therefore 64 nodes long and does not contain the root,
                    // so comparing each address with the first node alone would never detect it.
                    for (uint32_t n = 0; n < 100; ++n) i.node(1024 + 8 * n, tEepromImageBuilder::relativeLink(8), 2);
                    i.node(1024 + 8 * 100, tEepromImageBuilder::absoluteLink(1024 + 8 * 37), 2);
                    i.put32(16, 1024);
                  },
                  kErrHardwareTimeout, 0},
        tWalkCase{"RelativeLinkPastTheStore",
                  [](tEepromImageBuilder& i) { i.node(96, tEepromImageBuilder::relativeLink(0xFFFC), 3); },
                  kErrHardwareTimeout, 0}),
    [](const testing::TestParamInfo<tWalkCase>& info) { return std::string(info.param.name); });

// With the node at 4, its format word falls on address 12 and its first cell on 16, the places
// where a bridge image keeps its bank pointer and first root. Reading them as a header would
// misinterpret node data.
TEST(NodeWalkReads, ARemoteDeviceTakesTheNodeAtFourWithoutTheHeader) {
  tEepromImageBuilder image(4096, 0xFF);
  image.deviceNode(4, 0, 4, {{15, 0x1000}});
  tMemoryAccessor accessor(image.bytes());
  const tStorageProfile remote = profile(kBusKindUSB, 4096, nullptr);
  tStatus2 status;
  EXPECT_EQ(locateDeviceSpecificNodeAddress(accessor, remote, false, status), 4u);
  // Checked before the node is constructed, because its validation does read through the same
  // accessor.
  EXPECT_TRUE(accessor.readAddresses.empty()) << "addresses 12, 16 and 20 are not read";
  tQTM3EEPROMDeviceSpecificNode node(4, &accessor, remote, false, status);
  EXPECT_EQ(node.getField(15, status), 0x1000u);
  EXPECT_EQ(status.getCode(), 0);
}

// The flag is given to the root and to the node separately, so the counters cover the walk, the
// validation and the field search together.
TEST(NodeWalkReads, TheCachedFlagReadsOnlyTheCache) {
  tMemoryAccessor accessor(directory().bytes());
  tStatus2 status;
  tLintelRootNode root(&accessor, bridgeProfile(), true);
  ASSERT_EQ(root.findDeviceSpecificNode(status), 256u);
  tQTM3EEPROMDeviceSpecificNode node(256, &accessor, bridgeProfile(), true, status);
  EXPECT_EQ(node.getField(0x1234, status), 0xBEEFu);
  EXPECT_EQ(accessor.directReads, 0u);
  // Guards the zero above: it would also hold if no read had been counted at all.
  EXPECT_GT(accessor.cachedReads, 0u);
}

TEST(NodeWalkReads, ReadsTheHeaderInOrder) {
  tMemoryAccessor accessor(directory().bytes());
  tStatus2 status;
  tLintelRootNode root(&accessor, bridgeProfile(), false);
  EXPECT_EQ(root.readRootPointer(status), 64u);
  // Address 12 gives 28, the word at 28 has bit 0 clear, and so the root is taken from 16. The
  // second root at 20 is not touched.
  EXPECT_EQ(accessor.readAddresses, (std::vector<uint32_t>{12, 28, 16}));
  // A status that already holds an error makes both calls return kNotFound at once; the accessor's
  // list must stay at the three reads made above.
  tStatus2 failedStatus(kErrNotAllowed);
  EXPECT_EQ(root.readRootPointer(failedStatus), kNotFound);
  EXPECT_EQ(root.findDeviceSpecificNode(failedStatus), kNotFound);
  EXPECT_EQ(accessor.readAddresses.size(), 3u) << "nothing is read on a status that holds an error";
}

// --- the device-specific node -------------------------------------------------

struct tNodeCase {
  const char* name;
  std::function<void(tEepromImageBuilder&)> edit;
  int32_t code;
  // Reads of the cells that the refusal may have needed: a node refused by
  // its size is refused before its CRC is computed.
  bool crcComputed;
  // Used only when code is 0. The default is the first 0x40 cell of directory(); a row whose node
  // has no cells overrides it with the absent value.
  uint32_t field40 = 0x123;  // what the search for id 0x40 then gives
};

class DeviceNode : public testing::TestWithParam<tNodeCase> {};

// The constructor validates and reports through status, while the node object exists either way.
// The test therefore also asks a refused node for a field.
TEST_P(DeviceNode, ValidatesSizePlaceCrcAndFormat) {
  const tNodeCase& c = GetParam();
  tEepromImageBuilder image = directory();
  c.edit(image);
  tMemoryAccessor accessor(image.bytes());
  tStatus2 status;
  tQTM3EEPROMDeviceSpecificNode node(256, &accessor, bridgeProfile(), false, status);
  EXPECT_EQ(status.getCode(), c.code);
  bool cellsRead = false;
  // Address 264 holds the format word, the first byte range the CRC covers, so a read there shows
  // that the size check was passed.
  for (uint32_t address : accessor.readAddresses) cellsRead = cellsRead || address == 256 + 8;
  EXPECT_EQ(cellsRead, c.crcComputed);
  // A fresh status, so that the zero from a refused node comes from the node itself and not from
  // an error carried over.
  tStatus2 later;
  const uint32_t value = node.getField(0x40, later);
  if (c.code == 0) {
    EXPECT_EQ(value, c.field40);
  } else {
    EXPECT_EQ(value, 0u) << "a refused node has no cells";
  }
}

// A size S at node N is accepted when S is at least 8 and N + S + 8 does not exceed the store. S =
// 1785 gives 2049 and is refused. S = 0xFFFFFFF8 would come to 256 in 32 bits and look valid,
// hence its own row. S = 7 would make S - 8 wrap. The format is judged only after the CRC, so the
// format rows carry a correct CRC and expect it to be computed.
INSTANTIATE_TEST_SUITE_P(
    Images, DeviceNode,
    testing::Values(
        tNodeCase{"Valid", [](tEepromImageBuilder&) {}, 0, true},
        tNodeCase{"SizeZero", [](tEepromImageBuilder& i) { i.put32(260, 0); }, kErrStorageInvalid, false},
        tNodeCase{"SizeFourHasNoFormatWord", [](tEepromImageBuilder& i) { resizeNode(i, 256, 4); },
                  kErrStorageInvalid, false},
        tNodeCase{"SizeSevenWouldWrapTheCellCount", [](tEepromImageBuilder& i) { resizeNode(i, 256, 7); },
                  kErrStorageInvalid, false},
        tNodeCase{"SizeEightHasNoCells", [](tEepromImageBuilder& i) { resizeNode(i, 256, 8); }, 0, true, 0xFFFF},
        tNodeCase{"NodeEndsPastTheStore", [](tEepromImageBuilder& i) { i.put32(260, kSize - 256 - 7); },
                  kErrStorageInvalid, false},
        tNodeCase{"SizeThatWrapsThirtyTwoBits", [](tEepromImageBuilder& i) { i.put32(260, 0xFFFFFFF8); },
                  kErrStorageInvalid, false},
        tNodeCase{"CrcMismatch", [](tEepromImageBuilder& i) { i.put8(256 + 12, 0x41); }, kErrStorageInvalid, true},
        tNodeCase{"FormatTwo",
                  [](tEepromImageBuilder& i) { i.deviceNode(256, 0, 2, {{0x40, 0x123}}); },
                  kErrNodeFormatTooOld, true},
        tNodeCase{"FormatOne",
                  [](tEepromImageBuilder& i) { i.deviceNode(256, 0, 1, {{0x40, 0x123}}); },
                  kErrNodeFormatTooOld, true},
        tNodeCase{"FormatFive",
                  [](tEepromImageBuilder& i) { i.deviceNode(256, 0, 5, {{0x40, 0x123}}); },
                  kErrHardwareTimeout, true}),
    [](const testing::TestParamInfo<tNodeCase>& info) { return std::string(info.param.name); });

TEST(DeviceNodeCells, WithoutAnAccessorIsRefused) {
  tStatus2 status;
  tQTM3EEPROMDeviceSpecificNode node(256, nullptr, bridgeProfile(), false, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
}

TEST(DeviceNodeCells, TwoByteCellsAreZeroExtendedAndTheFirstMatchWins) {
  tMemoryAccessor accessor(directory().bytes());
  tStatus2 status;
  tQTM3EEPROMDeviceSpecificNode node(256, &accessor, bridgeProfile(), false, status);
  EXPECT_EQ(node.cellWidth(), 2u);
  // Link and type, size, and format take four bytes each: 256 + 12 = 268. The window length is S -
  // 8 = 20 - 8 = 12, three cells of a two-byte id and a two-byte value.
  EXPECT_EQ(node.cellWindowStart(), 268u);
  EXPECT_EQ(node.cellWindowLength(), 12u);
  EXPECT_EQ(node.getField(0x1234, status), 0xBEEFu);
  EXPECT_EQ(node.getField(0x40, status), 0x123u) << "the later duplicate is never seen";
  // An absent id is an answer, not an error: the status checked below stays 0.
  EXPECT_EQ(node.getField(0x41, status), nEEPROMNode::kFieldAbsent);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(DeviceNodeCells, FourByteCellsCompareTheWholeIdAndAnAbsentIdIsFFFF) {
  tEepromImageBuilder image = directory();
  // The id 0x10040 comes first, so a comparison of only the low 16 bits would stop there and
  // return 7.
  image.deviceNode(256, 0, 4, {{0x10040, 7}, {0x40, 0x12345678}});
  tMemoryAccessor accessor(image.bytes());
  tStatus2 status;
  tQTM3EEPROMDeviceSpecificNode node(256, &accessor, bridgeProfile(), false, status);
  EXPECT_EQ(node.getField(0x40, status), 0x12345678u) << "id 0x10040 is not id 0x40";
  EXPECT_EQ(node.getField(0x41, status), 0xFFFFu) << "absent is 0xFFFF, not 0xFFFFFFFF";
  EXPECT_EQ(status.getCode(), 0);
}

TEST(DeviceNodeCells, APieceShorterThanACellIsNotACell) {
  // S - 8 = 14: three whole cells and two bytes. The two bytes would make
  // a cell whose value is the node's own CRC.
  tEepromImageBuilder image = directory();
  image.deviceNode(256, 0, 3, {{0x40, 0x123}, {0x41, 0x124}, {0x42, 0x125}, {0x77, 0xAAAA}});
  // Four cells would need S = 24. With 22 the window ends at 282, just after the id 0x77 at 280,
  // and the new CRC replaces that cell's value.
  resizeNode(image, 256, 8 + 14);
  tMemoryAccessor accessor(image.bytes());
  tStatus2 status;
  tQTM3EEPROMDeviceSpecificNode node(256, &accessor, bridgeProfile(), false, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(node.cellCount(), 3u);
  EXPECT_EQ(node.getField(0x42, status), 0x125u);
  EXPECT_EQ(node.getField(0x77, status), nEEPROMNode::kFieldAbsent);
  // The bound is 284, the end of the two-byte CRC; it holds for the reads of the validation and of
  // both searches.
  for (uint32_t address : accessor.readAddresses) EXPECT_LT(address, 256u + 8 + 14 + 4 + 2);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(DeviceNodeCells, ANodeWhoseCellsEndAtTheStoreEndIsRead) {
  tEepromImageBuilder image(kSize, 0xFF);
  const uint32_t size = tEepromImageBuilder::deviceNodeSize(4, 2);
  // Two eight-byte cells make S = 24, so the node stands at 2048 - 24 - 8 = 2016, the highest
  // place the size check accepts.
  const uint32_t at = kSize - size - 6 - 2;  // N + S + 8 = size of the store
  image.deviceNode(at & ~3u, 0, 4, {{1, 2}, {3, 4}});
  tMemoryAccessor accessor(image.bytes());
  tStatus2 status;
  tQTM3EEPROMDeviceSpecificNode node(at & ~3u, &accessor, bridgeProfile(), false, status);
  EXPECT_EQ(node.getField(3, status), 4u);
  EXPECT_EQ(status.getCode(), 0);
}

TEST(DeviceNodeCells, AFailedReadGivesZeroAndTheError) {
  tMemoryAccessor accessor(directory().bytes());
  tStatus2 status;
  tQTM3EEPROMDeviceSpecificNode node(256, &accessor, bridgeProfile(), false, status);
  // Done after construction, so the node has passed validation and the failure arises in the
  // search. The cut at 270 falls inside the first cell, which starts at 268.
  accessor.bytes().resize(270);  // the cells are gone
  EXPECT_EQ(node.getField(0x1234, status), 0u);
  EXPECT_EQ(status.getCode(), kErrRangeOutsideStorage);
  // The status still holds the error here; the answer stays 0 and does not turn into the absent
  // value.
  EXPECT_EQ(node.getField(0x1234, status), 0u);
}

}  // namespace
}  // namespace nEepromTest
