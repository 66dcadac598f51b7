// The dispatchers made from what a USB board's driver holds: the pipe
// streams of the USB device object (one table of parameters, with the open
// and close log), the message and event dispatchers over the same board
// the streams belong to, and a simulated board's by its node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "braiddevice/simBraidBoard.h"
#include "braidtransport/dispatcherFactory.h"
#include "hob/deviceTree.h"
#include "usb/usbDevice.h"

namespace {

using nVQBXL100::iEventDispatcher;
using nVQBXL100::iMessageDispatcher;
using nVQBXL100::tMessageDispatcherFactory;
using nVQYOQZ100::iUSBStream;
using nVQYOQZ100::kPipeIntoHost;
using nVQYOQZ100::kPipeOutOfHost;

struct tBoard {
  explicit tBoard(nPlatformHarness::tDeviceTreeStandIn& tree, uint32_t node)
      : usb(tree, node, board) {
    tree.addUsbBoard(node, 0x7272);
  }
  iUSBStream* bulk(uint32_t direction, uint32_t pipe, tStatus2& status) {
    return usb.openStream(nVQYOQZ100::tBulkStreamParameterUSB{direction, pipe}, status);
  }
  // Declared ahead of usb because usb is constructed with a reference to it; members are built in
  // declaration order and destroyed in reverse, so the board outlives the device.
  nSim::tSimBraidBoard board;
  nPlatformHarness::tUSBDeviceStandIn usb;
};

struct tPipeCase {
  const char* name;
  bool interrupt;
  uint32_t direction;
  uint32_t pipe;
  int32_t code;
  // For an accepted pipe the close line is derived from this text, so it has to begin with the
  // four letters "open".
  const char* logged;  // the open's log line (none when refused)
};
// Bit 7 of a USB endpoint address gives the direction and the low four bits the number: 0x81 is
// endpoint 1 into the host, 0x03 endpoint 3 out of it. A row passes only when that bit agrees with
// the direction word. The 0x181 row would look like a valid 0x81 if the value were cut to a byte
// before the check.
const tPipeCase kPipes[] = {
    {"bulk into the host", false, kPipeIntoHost, 0x81, 0, "open bulk in 0x81"},
    {"bulk out of the host", false, kPipeOutOfHost, 0x03, 0, "open bulk out 0x03"},
    {"interrupt into the host", true, kPipeIntoHost, 0x82, 0, "open interrupt in 0x82"},
    {"direction word against the address", false, kPipeIntoHost, 0x03, -50005, ""},
    {"address against the direction word", false, kPipeOutOfHost, 0x81, -50005, ""},
    {"endpoint 0 is no pipe", false, kPipeIntoHost, 0x80, -50005, ""},
    {"no such direction word", false, 3, 0x81, -50005, ""},
    {"an address wider than a byte", false, kPipeIntoHost, 0x181, -50005, ""},
    {"interrupt out of the host", true, kPipeOutOfHost, 0x02, -50005, ""},
};

TEST(tUSBPipeStreams, ParametersAndLog) {
  for (const tPipeCase& c : kPipes) {
    SCOPED_TRACE(c.name);
    // A new tree and board for each row keep the log and the count of open streams free of what
    // earlier rows did.
    nPlatformHarness::tDeviceTreeStandIn tree;
    tBoard b(tree, 7);
    tStatus2 status;
    iUSBStream* stream = c.interrupt ? b.usb.openStream(nVQYOQZ100::tInterruptStreamParameterUSB{c.direction, c.pipe},
                                                        status)
                                     : b.bulk(c.direction, c.pipe, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(stream != nullptr, c.code == 0);
    EXPECT_EQ(b.usb.openStreams(), c.code == 0 ? 1u : 0u);
    if (stream != nullptr) {
      EXPECT_EQ(stream->pipe(), c.pipe);
      EXPECT_EQ(&stream->device(), &b.usb);
      // A pipe runs no control transfer.
      tStatus2 control;
      stream->transfer(nVQYOQZ100::tTransferParameterUSBControl{}, control);
      EXPECT_EQ(control.getCode(), -50005);
    }
    // Runs for refused rows too, where stream is null; the log must then stay empty and the count
    // at zero.
    b.usb.closeStream(stream, status);
    const std::vector<std::string> expected =
        c.code == 0 ? std::vector<std::string>{c.logged, "close" + std::string(c.logged).substr(4)}
                    : std::vector<std::string>{};
    EXPECT_EQ(b.usb.streamLog(), expected);
    EXPECT_EQ(b.usb.openStreams(), 0u);
  }
}

TEST(tUSBPipeStreams, ScriptedOpenFailureAndAnotherDevicesStream) {
  nPlatformHarness::tDeviceTreeStandIn tree;
  tBoard one(tree, 7), two(tree, 8);
  // Scripts the second open on this device to fail with -50401, so the 0x81 pipe opens and the
  // 0x03 pipe, valid in itself, comes back null with that code.
  one.usb.failStreamOpen(2, -50401);
  tStatus2 status;
  iUSBStream* first = one.bulk(kPipeIntoHost, 0x81, status);
  iUSBStream* second = one.bulk(kPipeOutOfHost, 0x03, status);
  EXPECT_EQ(status.getCode(), -50401);
  EXPECT_EQ(second, nullptr);
  // The other device does not free this one's stream.
  tStatus2 wrong;
  two.usb.closeStream(first, wrong);
  EXPECT_EQ(wrong.getCode(), -50005);
  // Still 1: the failed second open added nothing to the count, and the refused close took nothing
  // away.
  EXPECT_EQ(one.usb.openStreams(), 1u);
  // A new status, so that the 0 expected below can come only from this close and not be mixed with
  // the earlier codes.
  tStatus2 close;
  one.usb.closeStream(first, close);
  EXPECT_EQ(close.getCode(), 0);
  EXPECT_EQ(one.usb.openStreams(), 0u);
}

// The streams of a USB board lead to a transport over that board; any
// stream of another board, or one of the wrong kind, is refused.
TEST(tDispatcherFactory, USBDispatchersRunOverTheStreamsBoard) {
  nPlatformHarness::tDeviceTreeStandIn tree;
  tBoard one(tree, 7), two(tree, 8);
  tStatus2 status;
  iUSBStream* control = one.usb.openStream(nVQYOQZ100::tControlStreamParameterUSB{3, 0}, status);
  iUSBStream* in = one.bulk(kPipeIntoHost, 0x81, status);
  iUSBStream* out = one.bulk(kPipeOutOfHost, 0x03, status);
  iUSBStream* interrupt = one.usb.openStream(nVQYOQZ100::tInterruptStreamParameterUSB{kPipeIntoHost, 0x82}, status);
  // Same direction and pipe number as out, and the interrupt stream below matches its counterpart
  // too, so the owning device is all that can get them refused.
  iUSBStream* foreign = two.bulk(kPipeOutOfHost, 0x03, status);
  iUSBStream* foreignInterrupt = two.usb.openStream(nVQYOQZ100::tInterruptStreamParameterUSB{kPipeIntoHost, 0x82}, status);
  ASSERT_EQ(status.getCode(), 0);

  struct tCase {
    const char* name;
    nVQBXL100::tMessageDispatcherParameterUSB parameter;
    int32_t code;
  };
  // The stream fields run control, bulk out, bulk in, as the last row shows. Each earlier row
  // departs from it in one respect. A null stream gives -50004, while a stream that is present but
  // unsuitable, or a zero size, gives -50005.
  const tCase cases[] = {
      {"another board's bulk pipe", {0, 4096, 0xFFFFFFFF, control, foreign, in, 252, 0}, -50005},
      {"the bulk pipes swapped", {0, 4096, 0xFFFFFFFF, control, in, out, 252, 0}, -50005},
      {"a pipe as the control stream", {0, 4096, 0xFFFFFFFF, in, out, in, 252, 0}, -50005},
      {"no buffer size", {0, 0, 0xFFFFFFFF, control, out, in, 252, 0}, -50005},
      {"no control stream", {0, 4096, 0xFFFFFFFF, nullptr, out, in, 252, 0}, -50004},
      {"the board's own streams", {0, 4096, 0xFFFFFFFF, control, out, in, 252, 0}, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 made;
    iMessageDispatcher* messages = tMessageDispatcherFactory::createMessageDispatcher(c.parameter, made);
    EXPECT_EQ(made.getCode(), c.code);
    // Has to stop the test on a mismatch, since the lines below use messages; a row refused as
    // expected leaves through the continue.
    ASSERT_EQ(messages != nullptr, c.code == 0);
    if (messages == nullptr) continue;
    EXPECT_EQ(&tMessageDispatcherFactory::transport(messages)->peer(), &one.board);

    // The refused attempt has its own status and leaves messages usable: the next call builds on
    // the same dispatcher with the board's own interrupt stream.
    tStatus2 refused;
    EXPECT_EQ(tMessageDispatcherFactory::createEventDispatcher(
                  messages, {0, 0xFFFFFFFF, 64, foreignInterrupt, 0xFFFFFFFF, 0}, refused),
              nullptr);
    EXPECT_EQ(refused.getCode(), -50005);
    tStatus2 events;
    iEventDispatcher* dispatcher =
        tMessageDispatcherFactory::createEventDispatcher(messages, {0, 0xFFFFFFFF, 64, interrupt, 0xFFFFFFFF, 0}, events);
    EXPECT_EQ(events.getCode(), 0);
    // The factory hands out the event dispatcher that the transport already has, not a separate
    // object, which is why it is given back before the message dispatcher.
    EXPECT_EQ(dispatcher, &tMessageDispatcherFactory::transport(messages)->eventDispatcher());
    tMessageDispatcherFactory::destroyEventDispatcher(dispatcher, events);
    tMessageDispatcherFactory::destroyMessageDispatcher(messages, events);
  }
  // The rows share one set of streams, so closing waits until the loop is over. Each list goes to
  // the device that opened it, as another device would refuse the close.
  for (iUSBStream* s : {control, in, out, interrupt}) one.usb.closeStream(s, status);
  for (iUSBStream* s : {foreign, foreignInterrupt}) two.usb.closeStream(s, status);
  EXPECT_EQ(one.usb.openStreams() + two.usb.openStreams(), 0u);
}

TEST(tDispatcherFactory, SimulatedDispatcherRunsOverTheBoardAttachedToTheNode) {
  nSim::tSimBraidBoard board;
  // Asked before anything is attached to node 7, the factory returns null with -50004. The
  // identical parameters succeed further down, so the attachment alone makes the difference.
  tStatus2 missing;
  EXPECT_EQ(tMessageDispatcherFactory::createMessageDispatcher(
                nVQBXL100::tMessageDispatcherParameterSimulated{0, 0xFFFFFFFF, 7, 0}, missing),
            nullptr);
  EXPECT_EQ(missing.getCode(), -50004);
  // Declared after board, so the attachment ends before the board it refers to is destroyed.
  nPlatformHarness::tSimulatedBoardStandIn attached(7, board);
  tStatus2 status;
  iMessageDispatcher* messages = tMessageDispatcherFactory::createMessageDispatcher(
      nVQBXL100::tMessageDispatcherParameterSimulated{0, 0xFFFFFFFF, 7, 0}, status);
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(&tMessageDispatcherFactory::transport(messages)->peer(), &board);
  tMessageDispatcherFactory::destroyMessageDispatcher(messages, status);
  EXPECT_EQ(status.getCode(), 0);
}

}  // namespace
