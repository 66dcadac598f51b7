// The USB side of a Braid board: vendor control transfers and the serial
// number published on the board's device-tree node, against the simulated
// board's USB model.
#include <gtest/gtest.h>

#include "braid/client/usbControlMessage.h"
#include "braidTestSupport.h"
#include "braiddevice/simBraidBoard.h"
#include "hob/deviceTree.h"
#include "usb/usbDevice.h"

using namespace nBraidTest;

namespace {

constexpr uint32_t kNode = 7;

class UsbControl : public testing::Test {
 protected:
  // Reads the serial number back through the tree instead of from publish's return value. A read
  // that reports an error gives 0xBAD0BAD0, so a missing property cannot pass for a published 0.
  uint32_t publishedSerial(uint32_t node = kNode) {
    int32_t code = 0;
    uint32_t value = tree.findNode(node)->getU32Property(kDevicePropertySerialNumber, code);
    return code == 0 ? value : 0xBAD0BAD0;
  }

  // Members are built in this order: node refers into tree, and usb takes both tree and board, so
  // those must come first and outlive it.
  nPlatformHarness::tDeviceTreeStandIn tree;
  nPlatformHarness::tDeviceTreeStandIn::tNode& node = tree.addUsbBoard(kNode, 0x7272);
  nSim::tSimBraidBoard board;
  nPlatformHarness::tUSBDeviceStandIn usb{tree, kNode, board};
  tStatus2 status;
};

// Puts each character's byte first and a zero after it, without a terminator, so "7F" becomes 37
// 00 46 00. That is UTF-16LE only for single-byte characters with the same code in Unicode, such
// as the ASCII text used here.
tBytes utf16(const std::string& text) {
  tBytes bytes;
  for (char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

struct tSerialCase {
  const char* what;
  tBytes text;
  uint8_t index;
  uint32_t published;
  int32_t code;
};

TEST_F(UsbControl, SerialNumbersPublishWhatParses) {
  const tSerialCase cases[] = {
      {"eight digits in UTF-16LE, the first the most significant", utf16("01A2B3C4"), 3, 0x01A2B3C4, 0},
      {"lower case", utf16("deadbeef"), 3, 0xDEADBEEF, 0},
      {"ten digits: the first eight, no error", utf16("0123456789"), 3, 0x01234567, 0},
      {"fewer than eight digits", utf16("7F"), 3, 0x7F, 0},
      {"plain ASCII reads the same", {'1', '2', 'A', 'b'}, 3, 0x12AB, 0},
      {"a stray character is skipped with a warning", utf16("12-34"), 3, 0x1234, 50150},
      {"only stray characters", utf16("S/N"), 3, 0, 50150},
      {"an empty string", {}, 3, 0, 0},
      {"no serial-number string at all", utf16("FFFF"), 0, 0, 0},
  };
  // Incremented before use, so the cases get nodes 101 onwards and stay clear of the fixture's
  // node 7.
  uint32_t id = 100;
  for (const tSerialCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A board of its own for each case: the device descriptor is read once
    // per device and kept.
    tree.addUsbBoard(++id, 0x7272);
    nSim::tSimBraidBoard own;
    nPlatformHarness::tUSBDeviceStandIn device(tree, id, own);
    own.usb().serialText = c.text;
    own.usb().serialIndex = c.index;
    // A fresh status for each case: the warning 50150 from one string would otherwise still be
    // there when the next case expects 0.
    tStatus2 local;
    tUSBControlMessage message(id, local);
    EXPECT_EQ(tUSBSerialNumberPublisher::publish(message, local), c.published);
    EXPECT_EQ(local.getCode(), c.code);
    EXPECT_EQ(publishedSerial(id), c.published) << "published as property 3, also after a warning";
  }
}

TEST_F(UsbControl, ASerialNumberIsNotPublishedOverAnError) {
  // The 99 is a marker. Both calls below return 0, and only a value other than 0 on the node shows
  // that this 0 was not written there.
  node.setU32(kDevicePropertySerialNumber, 99);
  tUSBControlMessage message(kNode, status);
  fail(status);
  EXPECT_EQ(tUSBSerialNumberPublisher::publish(message, status), 0u);
  EXPECT_EQ(publishedSerial(), 99u);

  // The second half starts from a status without an error, so the failure has to come out of the
  // string request itself and reach the caller through refused.
  board.usb().refusedStrings.insert(board.usb().serialIndex);
  tStatus2 refused;
  EXPECT_EQ(tUSBSerialNumberPublisher::publish(message, refused), 0u);
  EXPECT_EQ(refused.getCode(), nSim::kSimControlStall) << "the platform's code for the refused descriptor";
  EXPECT_EQ(publishedSerial(), 99u);
}

TEST_F(UsbControl, VendorWritesGoOutAs0x40AndReadsAs0x80) {
  tUSBControlMessage message(kNode, status);
  const uint8_t out[] = {1, 2, 3};
  // The read below uses the same request, value and index, and expects the three bytes sent here
  // to come back from the simulated board.
  message.writeControl(2, 0x51, 0x1234, 0x5678, sizeof out, out, status);
  uint8_t in[3] = {};
  EXPECT_EQ(message.readControl(2, 0x51, 0x1234, 0x5678, sizeof in, in, status), 3u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(hexOf(in, 3), "01 02 03");

  auto log = board.controlExchanges();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].setup.requestType, 0x40);
  EXPECT_EQ(log[1].setup.requestType, 0x80) << "the boards answer their vendor reads under 0x80";
  EXPECT_EQ(log[1].setup.request, 0x51);
  EXPECT_EQ(log[1].setup.value, 0x1234);
  EXPECT_EQ(log[1].setup.index, 0x5678);
  EXPECT_EQ(log[1].setup.length, 3);
  EXPECT_EQ(usb.openStreams(), 0u);
  EXPECT_EQ(usb.outstandingBuffers(), 0u);
}

TEST_F(UsbControl, AShortReadCopiesOnlyWhatArrived) {
  board.usb().vendorAnswers[0x60] = {0xAA, 0xBB};
  tUSBControlMessage message(kNode, status);
  // The 0x11 filling makes untouched bytes visible: with two of four bytes answered, the last two
  // must still read 11.
  uint8_t in[4] = {0x11, 0x11, 0x11, 0x11};
  EXPECT_EQ(message.readControl(0, 0x60, 0, 0, sizeof in, in, status), 2u);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(hexOf(in, 4), "AA BB 11 11") << "bytes that never came are not made up";
}

TEST_F(UsbControl, ALengthOfZeroAsksForNoBufferAndStillRunsTheTransfer) {
  tUSBControlMessage message(kNode, status);
  message.writeControl(0, 0x70, 1, 2, 0, nullptr, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(usb.buffersRequested(), 0u);
  auto log = board.controlExchanges();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].setup.length, 0);
  EXPECT_EQ(usb.openStreams(), 0u);
}

struct tFailureCase {
  const char* what;
  // Sets up the failure just before the transfer. The transfers field then tells a request that
  // went out and was refused (1) from one that stopped earlier (0).
  std::function<void(UsbControl&, nPlatformHarness::tUSBDeviceStandIn&, nSim::tSimBraidBoard&)> arrange;
  int32_t code;
  size_t transfers;
};

TEST_F(UsbControl, EveryFailureGivesTheBufferBackAndClosesTheStream) {
  const tFailureCase cases[] = {
      {"the board refuses the request", [](auto&, auto&, auto& b) { b.usb().failingRequests[0x61] = -50401; },
       -50401, 1},
      {"no buffer can be had", [](auto&, auto& u, auto&) { u.failNextBuffer(); }, -52000, 0},
  };
  for (const tFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share one board, so the log is emptied to count only this case's transfers. The
    // refusal of 0x61 stays set during the second case, which fails before it could reach the
    // board.
    board.clearLog();
    c.arrange(*this, usb, board);
    tStatus2 local;
    tUSBControlMessage message(kNode, local);
    uint8_t in[4] = {0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(message.readControl(0, 0x61, 0, 0, sizeof in, in, local), 0u);
    EXPECT_EQ(local.getCode(), c.code);
    EXPECT_EQ(board.controlExchanges().size(), c.transfers);
    EXPECT_EQ(hexOf(in, 4), "11 11 11 11");
    EXPECT_EQ(usb.openStreams(), 0u);
    EXPECT_EQ(usb.outstandingBuffers(), 0u);
  }
}

TEST_F(UsbControl, MissingPiecesAreReportedBeforeAnythingIsSent) {
  tUSBControlMessage noDevice(kNode + 100, status);
  EXPECT_EQ(status.getCode(), 0) << "a node without a USB device object makes a message without one";
  uint8_t byte = 0;
  noDevice.writeControl(0, 1, 0, 0, 1, &byte, status);
  EXPECT_EQ(status.getCode(), -50004);

  tStatus2 noBytes;
  tUSBControlMessage message(kNode, noBytes);
  // A null pointer with a length of 4 is an error, whereas the zero-length write above accepts
  // null.
  message.readControl(0, 1, 0, 0, 4, nullptr, noBytes);
  EXPECT_EQ(noBytes.getCode(), -50004);

  tStatus2 failedAlready;
  fail(failedAlready);
  // A status that already holds an error stops the write. The empty log checked next covers all
  // three attempts of this test, since nothing clears it in between.
  message.writeControl(0, 1, 0, 0, 1, &byte, failedAlready);
  EXPECT_TRUE(board.controlExchanges().empty());
}

// Uses TEST without the fixture, because the fixture would create a device tree. Here the
// constructor itself reports -50352, while a tree that merely lacks the node leaves the status at
// 0.
TEST(UsbControlMessage, WithoutADeviceTreeThereIsNoDevice) {
  tStatus2 status;
  tUSBControlMessage message(1, status);
  EXPECT_EQ(status.getCode(), -50352);
  EXPECT_EQ(message.device(), nullptr);
}

}  // namespace
