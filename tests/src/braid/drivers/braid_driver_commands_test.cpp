// The USB board driver's link-only commands against the simulated board's
// log: the raw Braid call (25), the raw control transfer (26), the whole
// EEPROM image (54) and the FPGA download (57), each with the blocks that
// name more bytes than they hold; and the restart's link check and port
// reset over the in-process board.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "braid/client/braidClasses.h"
#include "braid/device/tBraidQTM3EEPROM.h"
#include "braid/drivers/braidDriverCommands.h"
#include "braiddevice/simCalibrationDevices.h"
#include "eepromImageBuilder.h"
#include "framework/parameterBlock.h"
#include "harness/faults.h"
#include "hob/module.h"
#include "support/deviceTree.h"
#include "support/statusCodes.h"
#include "testkit/braidBoardLinkRig.h"
#include "testkit/sweep.h"

namespace {

using nTestSupport::tBraidBoardLinkRig;
using namespace nVQTESSL100;
using tBytes = std::vector<uint8_t>;

// Little-endian values as the framework lays them into a block.
struct tBlockBytes {
  // Every other append ends here or in raw, and each returns the builder itself, so the calls
  // chain and their order is the layout of the block.
  tBlockBytes& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // The low byte goes first: 0x0102 is laid down as 02 01. u32 splits the same way, low half
  // first, so 65 becomes 41 00 00 00.
  tBlockBytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  tBlockBytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
  tBlockBytes& raw(const tBytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  tBytes bytes;
};

// A block for a command under test, either filled from bytes (an in block) or given a size to be
// written into (an out block).
struct tBlock {
  explicit tBlock(const tBytes& bytes) { block.assign(bytes.data(), static_cast<uint32_t>(bytes.size())); }
  explicit tBlock(uint32_t size) { block.resize(size); }
  // The bytes up to the write position, not the block's size, so an out block that a command left
  // alone compares equal to an empty list.
  tBytes written() const {
    return tBytes(block.getData(), block.getData() + block.writePosition());
  }
  tControlParameterBlock block;
};

// The request bytes from the header's byte 2 on (reply flag, method, class,
// object, payload) of every exchange with the class.
std::vector<tBytes> requestsTo(const nSim::tSimBraidBoard& board, uint16_t classId) {
  // The class is read big-endian from bytes 4 and 5, so a request shorter than the eight-byte
  // header is passed over before those bytes are touched.
  std::vector<tBytes> found;
  for (const nSim::tSimExchange& e : board.exchanges()) {
    if (e.request.size() < 8 || (e.request[4] << 8 | e.request[5]) != classId) continue;
    // The low two bits of byte 1 count the padding at the end, which is cut off so that tests
    // compare real payload. With a pad of 1, a 12-byte request gives bytes 2 to 10, nine bytes.
    const size_t pad = e.request[1] & 3u;
    found.emplace_back(e.request.begin() + 2, e.request.end() - static_cast<std::ptrdiff_t>(pad));
  }
  return found;
}

// An eleven-byte header, then the payload. namedPayload is kept apart from the payload's real size
// so that a test can name more bytes than it supplies. The leading 3 is the transfer id the call
// is to use.
tBytes rawCallBlock(uint16_t classId, uint8_t method, const tBytes& payload, uint16_t replyLength,
                    uint16_t namedPayload) {
  return tBlockBytes{}.u8(3).u16(classId).u16(0).u16(method).u16(namedPayload).u16(replyLength).raw(payload).bytes;
}

TEST(RawBraidCall, SendsThePayloadAsItStandsAndFillsAShortReplyWith255) {
  tBraidBoardLinkRig rig;
  // The last two of these four bytes are what reaches the out block. The call asks for 4, so the
  // two missing ones come out as 0xFF.
  rig.board.script(nSim::tSimScript::rawReply(nBraidClass::kControl, {0x00, 0x02, 0xAB, 0xCD}));
  tBlock in(rawCallBlock(nBraidClass::kControl, 9, {0x11, 0x22, 0x33}, 4, 3));
  tBlock out(4);
  tStatus2 status;
  runRawBraidCall(rig.link(), &in.block, &out.block, status);
  // The short reply is an error and yet the out block is filled to the full length asked for, so a
  // caller has to read the code as well as the data.
  EXPECT_EQ(status.getCode(), kErrBraidBufferOverflow);
  EXPECT_EQ(out.written(), (tBytes{0xAB, 0xCD, 0xFF, 0xFF}));
  ASSERT_EQ(rig.board.exchanges().size(), 1u);
  const tBytes request = rig.board.exchanges()[0].request;
  EXPECT_EQ(request[0], 3) << "under the transfer id the block names";
  // The class was little-endian in the block and is big-endian on the wire, 02 FE. The payload
  // follows the header unchanged, and requestsTo has already taken the padding off.
  EXPECT_EQ(requestsTo(rig.board, nBraidClass::kControl)[0], (tBytes{1, 9, 0x02, 0xFE, 0, 0, 0x11, 0x22, 0x33}));
  // Six is the free count the tests here expect when no transfer id is held; naming an id in the
  // block must not leave it taken.
  EXPECT_EQ(rig.pool->freeCount(), 6u);
}

TEST(RawBraidCall, BlocksThatNameMoreThanTheyHoldSendNothing) {
  struct tCase {
    const char* name;
    bool in;
    tBytes inBytes;
    int32_t outSize;  // -1: no out block
    bool dispatcher;
    int32_t code;
  };
  // The well-formed block, with two payload bytes held and named and a reply of 2. Most of the
  // cases spoil one thing about it: 9 of the 11 header bytes, a 1-byte out block for a 2-byte
  // reply, or no out block.
  const tBytes header = rawCallBlock(nBraidClass::kControl, 9, {0x11, 0x22}, 2, 2);
  const tCase cases[] = {
      {"no in block", false, {}, 2, true, kErrNotAllowed},
      {"header cut short", true, tBytes(header.begin(), header.begin() + 9), 2, true, kErrNotAllowed},
      {"payload past the block", true, rawCallBlock(nBraidClass::kControl, 9, {0x11}, 2, 2), 2, true, kErrNotAllowed},
      {"reply longer than the out block", true, header, 1, true, kErrNotAllowed},
      {"reply without an out block", true, header, -1, true, kErrNotAllowed},
      {"no dispatcher", true, header, 2, false, kErrMissingObject},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBraidBoardLinkRig rig;
    tBlock in(c.inBytes);
    // The -1 that marks a missing out block must not reach the cast, where it would become a size
    // of nearly 4 GiB.
    tBlock out(c.outSize < 0 ? 0u : static_cast<uint32_t>(c.outSize));
    tBraidBoardLink link = rig.link();
    // The link is a local copy, so taking its dispatcher away leaves the rig itself whole.
    if (!c.dispatcher) link.dispatcher = nullptr;
    tStatus2 status;
    runRawBraidCall(link, c.in ? &in.block : nullptr, c.outSize < 0 ? nullptr : &out.block, status);
    EXPECT_EQ(status.getCode(), c.code);
    // The refusal has to come before the send: an empty exchange log and an unwritten out block
    // show that the lengths were checked first.
    EXPECT_TRUE(rig.board.exchanges().empty());
    EXPECT_TRUE(out.written().empty());
  }
}

// A ten-byte header, then the data to send. The index, 0x0102, stands before the value, 0x0304,
// the reverse of a USB setup packet; two different numbers make a swap show up in the log.
// sendLength is free to differ from the data's size.
tBytes controlBlock(uint8_t request, uint16_t sendLength, uint16_t receiveLength, const tBytes& data) {
  return tBlockBytes{}.u8(0).u8(request).u16(0x0102).u16(0x0304).u16(sendLength).u16(receiveLength).raw(data).bytes;
}

TEST(RawControlTransfer, WritesWithoutAnOutBlockAndReadsIntoOne) {
  tBraidBoardLinkRig rig;
  tBlock write(controlBlock(0x21, 3, 0, {7, 8, 9}));
  tStatus2 status;
  // With a receive length of 0 there is nothing to put in an out block, so a null one is accepted
  // here. The same null is refused in the raw Braid call when its reply length is 2.
  runRawControlTransfer(true, tBraidBoardLinkRig::kNode, &write.block, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);

  // The simulated device answers by request number, so this has to be in place before the read
  // with 0x22 goes out.
  rig.board.usb().vendorAnswers[0x22] = {0xA1, 0xA2, 0xA3, 0xA4};
  tBlock read(controlBlock(0x22, 0, 4, {}));
  tBlock out(4);
  runRawControlTransfer(true, tBraidBoardLinkRig::kNode, &read.block, &out.block, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(out.written(), (tBytes{0xA1, 0xA2, 0xA3, 0xA4}));

  const auto log = rig.board.controlExchanges();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].setup.request, 0x21);
  // The block has no field set differently for direction by the test except the request and its
  // lengths, yet the write goes out as type 0x40 and the read below as 0x80.
  EXPECT_EQ(log[0].setup.requestType, 0x40);
  EXPECT_EQ(log[0].setup.value, 0x0304);
  EXPECT_EQ(log[0].setup.index, 0x0102);
  EXPECT_EQ(log[0].data, (tBytes{7, 8, 9}));
  EXPECT_EQ(log[1].setup.requestType, 0x80);
  EXPECT_EQ(log[1].setup.length, 4);
}

TEST(RawControlTransfer, BlocksThatNameMoreThanTheyHoldMoveNothing) {
  struct tCase {
    const char* name;
    bool device;
    bool in;
    tBytes inBytes;
    int32_t outSize;  // -1: no out block
    int32_t code;
  };
  // The lengths are checked in both directions: 4 bytes to send with 2 in the block, and 8 to
  // receive with room for 4. The short header has 7 of its 10 bytes.
  const tCase cases[] = {
      {"no device", false, true, controlBlock(0x21, 0, 0, {}), -1, kErrMissingObject},
      {"no in block", true, false, {}, -1, kErrNotAllowed},
      {"header cut short", true, true, tBytes(7, 0), -1, kErrNotAllowed},
      {"send data past the block", true, true, controlBlock(0x21, 4, 0, {1, 2}), -1, kErrNotAllowed},
      {"receive longer than the out block", true, true, controlBlock(0x22, 0, 8, {}), 4, kErrNotAllowed},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBraidBoardLinkRig rig;
    tBlock in(c.inBytes);
    tBlock out(c.outSize < 0 ? 0u : static_cast<uint32_t>(c.outSize));
    tStatus2 status;
    runRawControlTransfer(c.device, tBraidBoardLinkRig::kNode, c.in ? &in.block : nullptr,
                          c.outSize < 0 ? nullptr : &out.block, status);
    EXPECT_EQ(status.getCode(), c.code);
    // Nothing reaches the device in these cases, not even a setup packet.
    EXPECT_TRUE(rig.board.controlExchanges().empty());
    EXPECT_TRUE(out.written().empty());
  }
}

// --- The whole EEPROM image --------------------------------------------------

TEST(WriteEEPROMImage, TheImageIsWrittenAndVerifiedAndBadLengthsSendNothing) {
  nSim::nSampleImages::tRemoteLayout layout;
  layout.generation = 99;
  const tBytes image = nSim::nSampleImages::remoteImage(layout).bytes();
  // The front part of the sample image that is handed over, and also the number the block
  // declares. The simulated store below is as large as the whole sample.
  const uint32_t length = layout.w + 4;
  struct tCase {
    const char* name;
    bool in;
    tBytes inBytes;
    bool store;
    int32_t code;
  };
  const tBytes whole = tBlockBytes{}.u32(length).raw(tBytes(image.begin(), image.begin() + length)).bytes;
  // The bad lengths include 0 and a block one byte short of its count. For 0xFFFFFFFF, adding the
  // 4-byte length field in 32 bits wraps round to 3, which a 5-byte block would seem to satisfy,
  // so that case catches a bounds check made by such a sum.
  const tCase cases[] = {
      {"a verified image", true, whole, true, 0},
      {"length 0", true, tBlockBytes{}.u32(0).bytes, true, kErrNotAllowed},
      {"a block shorter than its length", true, tBytes(whole.begin(), whole.end() - 1), true, kErrNotAllowed},
      {"a length near 4 GiB", true, tBlockBytes{}.u32(0xFFFFFFFF).u8(1).bytes, true, kErrNotAllowed},
      {"no length", true, tBytes{1, 2}, true, kErrNotAllowed},
      {"no in block", false, {}, true, kErrNotAllowed},
      {"no remote EEPROM", true, whole, false, kErrNoIdentifier},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBraidBoardLinkRig rig;
    // The store starts as zeros, so finding the image in it afterwards proves that the bytes were
    // written.
    nSim::tSimFlashDataStore flash(rig.board, tBytes(image.size(), 0));
    tStatus2 status;
    // The EEPROM object is made even for the case without one, which passes null instead. Its
    // construction must succeed first, as the same status goes on into the command.
    tBraidQTM3EEPROM eeprom(rig.link().dispatcher, rig.pool, tBraidBoardLinkRig::remoteEEPROMProfile(), 0, 512, 512,
                            status);
    ASSERT_EQ(status.getCode(), 0);
    tBlock in(c.inBytes);
    runWriteEEPROMImage(c.store ? &eeprom : nullptr, c.in ? &in.block : nullptr, status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code == 0) {
      // The comparison leaves out the first four bytes and the last four of what was handed over;
      // it speaks for the part between them.
      EXPECT_TRUE(std::equal(image.begin() + 4, image.begin() + layout.w, flash.image().begin() + 4));
      EXPECT_NE(std::find(flash.log.begin(), flash.log.end(), "end"), flash.log.end());
    } else {
      // An empty log means the refusal came before the first request to the store, so a bad block
      // cannot leave a half-written image.
      EXPECT_TRUE(flash.log.empty());
    }
  }
}

// --- The FPGA download -----------------------------------------------------------

tBytes imageOf(uint32_t n) {
  tBytes bytes(n);
  // The step of 7 gives 256 different bytes before the pattern repeats. Byte 0 is 1 and byte 64 is
  // 193, so a 64-byte chunk that is lost, doubled or out of place changes the result.
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

// The declared length is separate from the bitstream so that a test can claim 9 bytes and supply
// 8.
tBytes downloadBlock(uint32_t declared, const tBytes& bitstream) {
  return tBlockBytes{}.u32(declared).raw(bitstream).bytes;
}

// The set-interface requests, as "interface/setting".
std::vector<std::string> selections(const nSim::tSimBraidBoard& board) {
  std::vector<std::string> found;
  // In a set-interface request the index holds the interface and the value holds the setting, so
  // index 1 with value 2 reads "1/2".
  for (const nSim::tSimControlExchange& e : board.controlExchanges())
    if (e.setup.request == nVQBXL100::kUsbSetInterface)
      found.push_back(std::to_string(e.setup.index) + "/" + std::to_string(e.setup.value));
  return found;
}

TEST(FPGADownload, TheBitstreamGoesInChunksBetweenStartAndEnd) {
  struct tCase {
    const char* name;
    uint32_t bytes;
    uint32_t bufferSize;
    uint32_t failFromChunk;  // UINT32_MAX: none
    bool simulatedDevice;
    tFPGADownloadSetting setting;
    int32_t code;
    std::vector<size_t> chunks;
    std::vector<std::string> selected;
  };
  constexpr uint32_t kNone = UINT32_MAX;
  constexpr int32_t kStreamFault = -50413;
  // With a 64-byte buffer, 65 bytes go as 64 and 1, and an empty image still gets its start and
  // end with no chunk between. Chunks count from 0: failing from chunk 1 lets the first 64 of 200
  // bytes through and stops there. A setting of {0, 0} selects no interface at all.
  const tCase cases[] = {
      {"exactly one buffer", 64, 64, kNone, false, {1, 2}, 0, {64}, {"1/2", "1/0"}},
      {"one byte more", 65, 64, kNone, false, {1, 2}, 0, {64, 1}, {"1/2", "1/0"}},
      {"an empty image", 0, 64, kNone, false, {1, 2}, 0, {}, {"1/2", "1/0"}},
      {"no download endpoint record", 65, 64, kNone, false, {0, 0}, 0, {64, 1}, {}},
      {"a stream failing midway", 200, 64, 1, false, {1, 2}, kStreamFault, {64}, {"1/2", "1/0"}},
      {"a stream of buffer size 0", 10, 0, kNone, false, {1, 2}, kErrNotAllowed, {}, {"1/2", "1/0"}},
      {"a simulated device", 10, 64, kNone, true, {1, 2}, kErrUnsupported, {}, {"1/2", "1/0"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBraidBoardLinkRig rig;
    rig.loader.bufferSize = c.bufferSize;
    rig.loader.failFromChunk(c.failFromChunk, kStreamFault);
    rig.streams.simulatedDevice = c.simulatedDevice;
    const tBytes bitstream = imageOf(c.bytes);
    // The declared length is true in every case here, so the failures come from the stream and not
    // from the block.
    tBlock in(downloadBlock(c.bytes, bitstream));
    tStatus2 status;
    runFPGADownload(rig.link(), &rig.streams, &rig.usb, c.setting, &in.block, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(rig.loader.chunks, c.chunks);
    // One start and one end are expected even when no chunk could be sent, so the loader is not
    // left waiting in the middle of a download. Whether it counts as loaded follows the code.
    EXPECT_EQ(rig.loader.starts, 1u);
    EXPECT_EQ(rig.loader.ends, 1u) << "the end goes out whatever happened";
    EXPECT_EQ(rig.loader.declaredLength, c.bytes);
    EXPECT_EQ(rig.loader.selector, 4);
    EXPECT_EQ(rig.loader.loaded, c.code == 0);
    if (c.code == 0) {
      EXPECT_EQ(rig.loader.received, bitstream);
    }
    // The interface goes back to setting 0 after a failed stream too; otherwise the board would
    // stay in its download setting.
    EXPECT_EQ(selections(rig.board), c.selected) << "the download setting, then setting 0 again";
    const auto calls = requestsTo(rig.board, nBraidClass::kBulkFPGABusLoader);
    ASSERT_EQ(calls.size(), 2u);
    // Method 8 starts the download with the length big-endian and then the selector 4; 200 bytes
    // are sent as 00 00 00 C8 04. Method 9 ends it and has no payload.
    EXPECT_EQ(calls[0], (tBytes{1, 8, 0x02, 0xFB, 0, 0, static_cast<uint8_t>(c.bytes >> 24),
                                static_cast<uint8_t>(c.bytes >> 16), static_cast<uint8_t>(c.bytes >> 8),
                                static_cast<uint8_t>(c.bytes), 4}));
    EXPECT_EQ(calls[1], (tBytes{1, 9, 0x02, 0xFB, 0, 0}));
    // Opened is compared with closed and not with a fixed number, so the check also holds for a
    // case that never got a stream open.
    EXPECT_EQ(rig.streams.opened, rig.streams.closed);
    EXPECT_EQ(rig.streams.buffersOut, 0u);
    EXPECT_EQ(rig.pool->freeCount(), 6u) << "the transfer id is given back";
  }
}

TEST(FPGADownload, RefusalsComeBeforeAnythingIsReservedOrSent) {
  struct tCase {
    const char* name;
    bool in;
    tBytes inBytes;
    bool dispatcher;
    bool pool;
    tFPGADownloadSetting setting;
    int32_t code;
  };
  const tBytes good = downloadBlock(8, imageOf(8));
  // The last case differs from the rest: its block is good, and the board stalls the set-interface
  // request. It shows that the setting is selected before a transfer id is held, a stream opened
  // or the start sent.
  const tCase cases[] = {
      {"no dispatcher", true, good, false, true, {1, 2}, kErrMissingObject},
      {"no transfer-id pool", true, good, true, false, {1, 2}, kErrMissingObject},
      {"no in block", false, {}, true, true, {1, 2}, kErrNotAllowed},
      {"no length", true, tBytes{8, 0}, true, true, {1, 2}, kErrNotAllowed},
      // The block's filler must never stream as bitstream.
      {"a length past the block", true, downloadBlock(9, imageOf(8)), true, true, {1, 2}, kErrNotAllowed},
      {"a download setting the board refuses", true, good, true, true, {1, 7}, nSim::kSimControlStall},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tBraidBoardLinkRig rig;
    tBlock in(c.inBytes);
    tBraidBoardLink link = rig.link();
    if (!c.dispatcher) link.dispatcher = nullptr;
    // The rig keeps its own pool, so the free count below can be read even when the command was
    // given none.
    if (!c.pool) link.pool = nullptr;
    tStatus2 status;
    runFPGADownload(link, &rig.streams, &rig.usb, c.setting, c.in ? &in.block : nullptr, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_TRUE(rig.board.exchanges().empty());
    EXPECT_EQ(rig.streams.opened, 0u);
    EXPECT_EQ(rig.pool->freeCount(), 6u);
  }
}

TEST(FPGADownload, TheDownloadSettingNeedsTheEndpointInfo) {
  tStatus2 status;
  const tFPGADownloadSetting setting = findFPGADownloadSetting(nullptr, status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  // The interface number stays 0 on failure, the same value the download case without an endpoint
  // record uses.
  EXPECT_EQ(setting.interfaceNumber, 0u);
}

// --- The restart's link check and port reset ---------------------------------------

struct tUsbProduct {
  // The record points at the bus member beside it. A copy of this struct would still point into
  // the original, so it is used in place and must outlive the check that reads the record.
  tUsbProduct(uint32_t kind = kBusKindUSB) {
    bus.kind = kind;
    record.bus = &bus;
    record.modelName = "USB-Q9";
  }
  tBusDescriptor bus{};
  tProductCapsRecord record{};
};

TEST(BraidLinkCheck, TheKeepAliveTellsAHealthyLinkALostOneAndAFailure) {
  enum class tFault { kNone, kCut, kSilent, kRefused, kNoDispatcher, kNotUsb, kFailedBefore };
  struct tCase {
    const char* name;
    tFault fault;
    tBraidLinkHealth health;
    int32_t code;
    size_t queries;
  };
  // A lost link is an answer and not an error, so the status stays 0 for the cut and the silent
  // link. A refusal by the device is a failure and keeps its code. An error already in the status
  // ends the check before any query is sent.
  const tCase cases[] = {
      {"healthy", tFault::kNone, tBraidLinkHealth::kHealthy, 0, 1},
      {"a cut link", tFault::kCut, tBraidLinkHealth::kLost, 0, 0},
      {"a reply past its bound", tFault::kSilent, tBraidLinkHealth::kLost, 0, 1},
      {"a refusal of the device, kept", tFault::kRefused, tBraidLinkHealth::kFailed, -12345, 1},
      {"no dispatcher", tFault::kNoDispatcher, tBraidLinkHealth::kNotChecked, 0, 0},
      {"not a USB board", tFault::kNotUsb, tBraidLinkHealth::kNotChecked, 0, 0},
      {"an error before", tFault::kFailedBefore, tBraidLinkHealth::kFailed, -1, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    nVQBXL100::tTransportParameters parameters;
    // The dropped reply is waited for up to this bound, so a small one keeps the silent case
    // quick. It must be set before the rig is built from these parameters.
    parameters.replyBoundMilliseconds = 20;
    tBraidBoardLinkRig rig(parameters);
    tUsbProduct product(c.fault == tFault::kNotUsb ? kBusKindPCIe : kBusKindUSB);
    tBraidBoardLink link = rig.link();
    tStatus2 status;
    switch (c.fault) {
      case tFault::kCut: rig.board.cutLink(); break;
      case tFault::kSilent: rig.board.script(nSim::tSimScript::drop(nBraidClass::kGlobal)); break;
      case tFault::kRefused: rig.board.script(nSim::tSimScript::boardStatus(nBraidClass::kGlobal, -12345)); break;
      case tFault::kNoDispatcher: link.dispatcher = nullptr; break;
      case tFault::kFailedBefore: status.setCode(-1, "test", "here", 1); break;
      // The healthy case needs no change, and the board that is not USB was already set up through
      // its product's bus kind.
      default: break;
    }
    EXPECT_EQ(checkBraidLink(link, &product.record, status), c.health);
    EXPECT_EQ(status.getCode(), c.code);
    const auto queries = requestsTo(rig.board, nBraidClass::kGlobal);
    // The cut link logs no request, while the silent one logs a request whose reply never comes.
    // That separates two ways to the same result.
    ASSERT_EQ(queries.size(), c.queries);
    if (c.queries == 1) {
      EXPECT_EQ(rig.board.exchanges()[0].request[0], 0) << "on transfer id 0";
    }
  }
}

TEST(BraidPortReset, AResetBringsTheLinkBackAndAFailedOneIsReportedOnce) {
  struct tCase {
    const char* name;
    bool port;
    NTSTATUS failure;
    int32_t code;
    tBraidLinkHealth after;
  };
  const tCase cases[] = {
      {"a good reset", true, kStatusSuccess, 0, tBraidLinkHealth::kHealthy},
      {"a reset the port refuses", true, kStatusInvalidDeviceRequest,
       npingpong::translatedCode(kStatusInvalidDeviceRequest), tBraidLinkHealth::kLost},
      {"no port object", false, kStatusSuccess, kErrMissingObject, tBraidLinkHealth::kLost},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The event log belongs to the module and outlives a case, so an event from the case before
    // would spoil the counts below.
    nPlatformHarness::tHobModuleControl::clearRecords();
    tBraidBoardLinkRig rig;
    tUsbProduct product;
    rig.board.cutLink();
    tStatus2 status;
    // The link must be seen as lost before the reset, or a healthy result afterwards would prove
    // nothing. This check leaves the status at 0, so the code read next comes from the reset.
    ASSERT_EQ(checkBraidLink(rig.link(), &product.record, status), tBraidLinkHealth::kLost);
    // In the good case this is handed the success status, so the reset goes through.
    rig.port.failResets(c.failure);
    resetBraidPort(c.port ? rig.port.device() : nullptr, product.record.modelName, status);
    EXPECT_EQ(status.getCode(), c.code);
    const auto& events = nPlatformHarness::tHobModuleControl::logEntries();
    // A good reset logs nothing. A failed one logs a single event that names the model and carries
    // the same code as the status, also when there was no port object to reset.
    if (c.code == 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].source, "vqtesslk");
      EXPECT_EQ(events[0].level, 30u);
      EXPECT_EQ(events[0].message, "USB port reset for USB-Q9 failed with error " + std::to_string(c.code));
    }
    // The driver opens its transport again after the reset.
    rig.reopen();
    // A fresh status is needed: with the failed reset's code still in it, the check would answer
    // kFailed without asking the board. Reopening alone does not revive a link whose reset failed.
    tStatus2 again;
    EXPECT_EQ(checkBraidLink(rig.link(), &product.record, again), c.after);
  }
}

}  // namespace

namespace {

// Every allocation a command makes failing in turn: nothing is left behind,
// every transfer id comes back, a stream that was opened is closed with its
// buffer back, and a run that met no failure did the whole command.
TEST(BraidDriverCommands, AFailedAllocationLeavesNothingBehind) {
  nSim::nSampleImages::tRemoteLayout layout;
  const tBytes image = nSim::nSampleImages::remoteImage(layout).bytes();
  struct tCase {
    const char* name;
    uint32_t command;
    tBytes in;
  };
  // The numbers pick the call made in the swept body below. 65 bytes are one more than the 64-byte
  // buffer used in the chunk cases above.
  const tCase cases[] = {
      {"raw Braid call", 25, rawCallBlock(nBraidClass::kGlobal, 0, {}, 2, 0)},
      {"EEPROM image", 54,
       tBlockBytes{}.u32(layout.w + 4).raw(tBytes(image.begin(), image.begin() + layout.w + 4)).bytes},
      {"FPGA download", 57, downloadBlock(65, imageOf(65))},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The EEPROM and the flash are built on the rig, so the rig is declared first; if the test
    // leaves early, they are destroyed before it.
    std::unique_ptr<tBraidBoardLinkRig> rig;
    std::unique_ptr<nSim::tSimFlashDataStore> flash;
    std::unique_ptr<tBraidQTM3EEPROM> eeprom;
    nTestSupport::tSweepOptions options;
    // Each run gets a new board, so a command cut short cannot affect the next. The two dependents
    // go before the rig is replaced, as they hold on to parts of the old one.
    options.prepare = [&] {
      eeprom.reset();
      flash.reset();
      rig = std::make_unique<tBraidBoardLinkRig>();
      flash = std::make_unique<nSim::tSimFlashDataStore>(rig->board, tBytes(image.size(), 0));
      tStatus2 made;
      eeprom.reset(new tBraidQTM3EEPROM(rig->link().dispatcher, rig->pool, tBraidBoardLinkRig::remoteEEPROMProfile(),
                                        0, 512, 512, made));
      // A failure here returns from the lambda and not from the test, but it is still recorded.
      ASSERT_EQ(made.getCode(), 0);
    };
    const uint64_t runs = nTestSupport::sweepAllocationFailures(
        [&](const nTestSupport::tSweepRun&) {
          // The blocks are made inside the swept body, so an allocation of theirs can be the one
          // that fails.
          tBlock in(c.in);
          tBlock out(2);
          tStatus2 status;
          if (c.command == 25) runRawBraidCall(rig->link(), &in.block, &out.block, status);
          if (c.command == 54) runWriteEEPROMImage(eeprom.get(), &in.block, status);
          if (c.command == 57) runFPGADownload(rig->link(), &rig->streams, &rig->usb, {1, 2}, &in.block, status);
          // A run in which an allocation failed may report an error or get by without it, so its
          // code is left open. If none failed, the command must have succeeded, and the download
          // must have been loaded.
          const bool fired = nPlatformHarness::tAllocationFaults::fired();
          if (!fired) {
            EXPECT_EQ(status.getCode(), 0);
          }
          if (c.command == 57 && !fired) {
            EXPECT_TRUE(rig->loader.loaded);
          }
          // These hold whether the run failed or not: no transfer id stays taken, no stream stays
          // open and no buffer stays out.
          EXPECT_EQ(rig->pool->freeCount(), 6u);
          EXPECT_EQ(rig->streams.opened, rig->streams.closed);
          EXPECT_EQ(rig->streams.buffersOut, 0u);
        },
        options);
    // Guards against an empty pass: a sweep that found nothing to fail would satisfy the checks
    // above without testing any failure.
    EXPECT_GT(runs, 2u) << "the command allocates";
    eeprom.reset();
    flash.reset();
    rig.reset();
  }
}

}  // namespace
