// The simulated board served over a local socket, the way the separate
// simulator program serves it: the host's transport and USB device object
// reach it through the socket peer, and both ends refuse frames they cannot
// trust.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "braid/client/braidCall.h"
#include "braid/client/braidClasses.h"
#include "braid/client/usbControlMessage.h"
#include "braiddevice/simBoardSocketServer.h"
#include "braiddevice/simBraidBoard.h"
#include "braidtransport/socketFraming.h"
#include "braidtransport/socketPeer.h"
#include "src/braid/client/braidTestSupport.h"
#include "testkit/recordingEventObserver.h"
#include "testkit/tempDir.h"
#include "usb/usbDevice.h"

using namespace nBraidTest;
using namespace nVQBXL100;

namespace {

// Runs a simulated board behind a Unix socket in a temporary directory and connects a host peer
// and transport to it. Calls go from the transport through the peer to the server, which hands
// them to the board; events come back the same way on other threads, so tests poll for them. The
// transport is built on the peer and the server on the board, and they are taken down in that
// order. Tests that replace the peer or transport put the new one in the same members, where
// TearDown finds it.
class BraidSocket : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory.made());
    std::string error;
    ASSERT_TRUE(server.start("unix:" + directory.path() + "/board.sock", error)) << error;
    connect();
  }
  // Also called again by a test that gave up its first peer. A failed ASSERT leaves only this
  // function, not its caller. The transport keeps using the peer it is created on, so the peer
  // comes first here and goes last in TearDown.
  void connect() {
    int32_t code = 0;
    peer = tSocketBoardPeer::connect(server.address(), 2000, &code);
    ASSERT_NE(peer, nullptr) << code;
    tStatus2 status;
    transport = tBraidTransport::create(*peer, parameters, status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // Destroys whatever the members point to at the end of the test. A test that destroys one of
  // them early therefore has to store a replacement or null, or the same object would be destroyed
  // twice.
  void TearDown() override {
    tBraidTransport::destroy(transport);
    tSocketBoardPeer::destroy(peer);
    server.stop();
  }

  nTestSupport::tTempDir directory{"braid-socket"};
  // Declared before the server, which is constructed on it, so that the board is also destroyed
  // after the server.
  nSim::tSimBraidBoard board;
  nSim::tSimBoardSocketServer server{board};
  tTransportParameters parameters;
  tSocketBoardPeer* peer = nullptr;
  tBraidTransport* transport = nullptr;
};

TEST_F(BraidSocket, EverythingTheHostDoesReachesTheBoardBehindTheSocket) {
  std::vector<std::pair<uint32_t, uint16_t>> written;
  // The handler takes pairs up to the shorter of the two arrays, so a lost element shows as a
  // count below the eight expected further down.
  board.addClass(1312, "tAO_DAC").method(9, [&](nSim::tSimCall& call) {
    auto values = call.in.u32Array();
    auto ids = call.in.u16Array();
    for (size_t i = 0; i < values.size() && i < ids.size(); ++i) written.emplace_back(values[i], ids[i]);
    return 0;
  });
  board.global().current = 0x1901C007;

  tStatus2 status;
  tBraidVersionRecord record;
  Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, transport}, record, status);
  EXPECT_EQ(record.current, 0x1901C007u);

  tU32Vector values;
  tU16Vector ids;
  for (uint16_t i = 0; i < 8; ++i) {
    values.push_back(i * 3u);
    ids.push_back(i);
  }
  tAO_DAC::writeSeveral(tRemoteObjectProxy{1, 0, transport}, values, ids, status);
  EXPECT_EQ(written.size(), 8u);

  nPlatformHarness::tDeviceTreeStandIn tree;
  tree.addUsbBoard(3, 0x7272);
  nPlatformHarness::tUSBDeviceStandIn usb(tree, 3, *peer);
  // The serial number is set as hexadecimal text and published as a number, so "00C0FFEE" comes
  // back as 0x00C0FFEE.
  board.setSerialNumber("00C0FFEE");
  tUSBControlMessage message(3, status);
  EXPECT_EQ(tUSBSerialNumberPublisher::publish(message, status), 0x00C0FFEEu);
  const uint8_t out[] = {9, 8, 7};
  message.writeControl(0, 0x42, 1, 2, sizeof out, out, status);
  // Zeroed and two bytes longer than what was written: the read asks for five bytes, reports
  // three, and must leave the last two as they were.
  uint8_t in[5] = {};
  EXPECT_EQ(message.readControl(0, 0x42, 1, 2, sizeof in, in, status), 3u);
  EXPECT_EQ(hexOf(in, 5), "09 08 07 00 00");
  EXPECT_EQ(status.getCode(), 0);

  nTestFakes::tRecordingEventObserver observer;
  tEventSubscription subscription(&observer, kEventSubscriptionKind, 1329, 0, 1, status, 0);
  transport->add(subscription, status);
  board.fireEvent(1329, 0, 1, 42);
  // The event crosses the socket and arrives on another thread, so its arrival is polled for, with
  // up to 2000 sleeps of a millisecond before the test gives up.
  for (int i = 0; i < 2000 && observer.count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(observer.count(), 1u);
  EXPECT_EQ(observer.events()[0].classId, 1329u);
  EXPECT_EQ(observer.events()[0].eventId, 1u);
  EXPECT_EQ(observer.events()[0].value, 42);
  // Unsubscribed while subscription and observer still exist; both are locals that go before
  // TearDown destroys the transport.
  transport->remove(subscription, status);

  // The version query, the DAC write and the event make three. The USB control transfers above are
  // not logged as exchanges.
  EXPECT_EQ(board.exchanges().size(), 3u) << "two calls and the event";
  EXPECT_EQ(server.malformedFrames(), 0u);
}

// The reply is held, so the first call is certain to be waiting when the link goes. The loop
// before the cut waits until the board has logged the request; without it the connection might
// drop before the call was sent. The caller's status is read only after the join.
TEST_F(BraidSocket, ACutConnectionEndsTheWaitingCallAndEveryLaterOne) {
  board.script(nSim::tSimScript::hold(0));
  tStatus2 waiting;
  std::thread caller([&] {
    tBraidVersionRecord record;
    Global_Class::getVersionRecord(tRemoteObjectProxy{0, 0, transport}, record, waiting);
  });
  while (board.exchanges().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.dropConnection();
  caller.join();
  EXPECT_EQ(waiting.getCode(), -50405);

  tStatus2 later;
  // This call starts after the cut, and has to fail with the same code as the one that was
  // waiting.
  tControl::beginAutoUpdate(transport, later);
  EXPECT_EQ(later.getCode(), -50405);
  EXPECT_TRUE(transport->linkLost());
}

TEST_F(BraidSocket, AReplyThatNeverComesEndsTheCallAtTheBound) {
  // The reply bound is handed over at creation, so a shorter one needs a new transport on the same
  // peer.
  tBraidTransport::destroy(transport);
  parameters.replyBoundMilliseconds = 100;
  tStatus2 status;
  transport = tBraidTransport::create(*peer, parameters, status);
  // 766 is the class of the control call that follows. The link stays up here, hence -50808 for a
  // missing reply and not the -50405 of a cut connection.
  board.script(nSim::tSimScript::drop(766));
  tControl::beginAutoUpdate(transport, status);
  EXPECT_EQ(status.getCode(), -50808);
}

// Sends a bare length prefix that no frame may have. The raw socket connects while the fixture's
// peer is still being served, so it is taken only once that peer has gone.
TEST_F(BraidSocket, TheBoardHangsUpOnAFrameItCannotTrust) {
  nSocket::tAddress address;
  std::string error;
  ASSERT_TRUE(nSocket::parseAddress(server.address(), address, error));
  int raw = nSocket::connectTo(address);
  ASSERT_GE(raw, 0);
  // Wait for the server to take the raw connection (after the fixture's peer
  // went): one connection at a time.
  tBraidTransport::destroy(transport);
  // Cleared at once, because an ASSERT that fails before the new connect() goes straight to
  // TearDown.
  transport = nullptr;
  tSocketBoardPeer::destroy(peer);
  peer = nullptr;
  // Four bytes of 0xFF are the largest length in either byte order. No body follows, so the server
  // has to judge by the length alone.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(::send(raw, huge, sizeof huge, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof huge));
  uint8_t byte;
  // Blocks until the server acts; 0 from recv means the other end closed the connection in order.
  EXPECT_EQ(::recv(raw, &byte, 1, 0), 0) << "the board closed the connection";
  ::close(raw);
  EXPECT_EQ(server.malformedFrames(), 1u);
  connect();
  tStatus2 status;
  tControl::beginAutoUpdate(transport, status);
  EXPECT_EQ(status.getCode(), 0) << "the next host is served";
}

// Here the test plays the board: a thread accepts one connection, reads the request and answers
// with a frame header whose length is too large.
TEST(BraidSocketHost, TheHostHangsUpOnABoardThatSendsAnOversizedFrame) {
  nTestSupport::tTempDir directory{"braid-socket"};
  nSocket::tAddress address;
  std::string error;
  ASSERT_TRUE(nSocket::parseAddress("unix:" + directory.path() + "/rogue.sock", address, error));
  // Listening starts before the thread and the connect, so the host finds a socket even if the
  // thread has not reached accept yet.
  int listening = nSocket::listenOn(address, error);
  ASSERT_GE(listening, 0) << error;
  std::thread rogue([&] {
    int fd = ::accept(listening, nullptr, nullptr);
    std::vector<uint8_t> body;
    uint8_t kind;
    nSocket::readFrame(fd, kind, body);  // the request
    const uint8_t huge[] = {0x00, 0x10, 0x00, 0x00, nSocket::kBraidFrame};
    ::send(fd, huge, sizeof huge, MSG_NOSIGNAL);
    // Keeps the connection open for a while after the header, giving the host time to act on the
    // length before the close arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(fd);
  });
  int32_t code = 0;
  tSocketBoardPeer* peer = tSocketBoardPeer::connect("unix:" + address.path, 2000, &code);
  ASSERT_NE(peer, nullptr);
  tStatus2 status;
  tBraidTransport* transport = tBraidTransport::create(*peer, tTransportParameters{}, status);
  tControl::beginAutoUpdate(transport, status);
  EXPECT_EQ(status.getCode(), -50405) << "a frame longer than any the board may send cuts the link";
  rogue.join();
  tBraidTransport::destroy(transport);
  tSocketBoardPeer::destroy(peer);
  ::close(listening);
}

// Ports are accepted up to 65535, and 65536 is refused. The host has to be the literal loopback
// address, since even the name localhost is refused, and a Unix address needs a path.
TEST(BraidSocketHost, OnlyLoopbackAndUnixSocketsAreAddresses) {
  const std::pair<const char*, bool> addresses[] = {
      {"unix:/tmp/x.sock", true},      {"tcp:127.0.0.1:0", true},    {"tcp:127.0.0.1:65535", true},
      {"tcp:127.0.0.1:65536", false}, {"tcp:10.0.0.1:80", false},  {"tcp:localhost:80", false},
      {"unix:", false},                {"udp:127.0.0.1:1", false},
  };
  for (const auto& [text, good] : addresses) {
    SCOPED_TRACE(text);
    nSocket::tAddress address;
    std::string error;
    EXPECT_EQ(nSocket::parseAddress(text, address, error), good);
  }
  int32_t code = 0;
  // The peer applies the same rule: the address is refused as a bad argument, with -50005 and not
  // the code of a lost link.
  EXPECT_EQ(tSocketBoardPeer::connect("tcp:192.168.1.1:9", 100, &code), nullptr);
  EXPECT_EQ(code, -50005);
}

TEST(BraidSocketHost, AnEphemeralLoopbackPortServesTheSameBoard) {
  nSim::tSimBraidBoard board;
  nSim::tSimBoardSocketServer server(board);
  std::string error;
  ASSERT_TRUE(server.start("tcp:127.0.0.1:0", error)) << error;
  // Port 0 asks the system for a free port, so the server must report the port it was given; the
  // host connects to that address.
  EXPECT_NE(server.address(), "tcp:127.0.0.1:0");
  int32_t code = 0;
  tSocketBoardPeer* peer = tSocketBoardPeer::connect(server.address(), 2000, &code);
  ASSERT_NE(peer, nullptr);
  tStatus2 status;
  tBraidTransport* transport = tBraidTransport::create(*peer, tTransportParameters{}, status);
  // The board's own current version is passed as the wanted one, so no update may be called for.
  EXPECT_FALSE(Global_Class::isUpdateRequired(transport, board.global().current, status));
  EXPECT_EQ(status.getCode(), 0);
  tBraidTransport::destroy(transport);
  tSocketBoardPeer::destroy(peer);
  server.stop();
}

// The board's end of a bulk pipe out of the host: its size, and every
// transfer that reached it.
class tRecordingBulkPipe final : public nSim::iSimBulkOutPipe {
 public:
  uint32_t transferSize() const override { return size; }
  int32_t take(const uint8_t* bytes, size_t length) override {
    // Recorded before the answer is given, so a transfer the pipe refuses still counts as having
    // arrived. A length of 0 leaves an empty entry.
    transfers.emplace_back(bytes, bytes + length);
    return refusal;
  }
  uint32_t size = 64;
  int32_t refusal = 0;
  std::vector<std::vector<uint8_t>> transfers;
};

TEST_F(BraidSocket, TheBulkPipeOutOfTheHostCrossesTheSocket) {
  tRecordingBulkPipe pipe;
  board.attachBulkOut(4, &pipe);
  struct tSizeCase {
    const char* name;
    uint8_t endpoint;
    uint32_t boardSize;
    int32_t code;
    uint32_t size;
  };
  const tSizeCase sizes[] = {
      {"the board's size", 4, 64, 0, 64},
      {"no more than one frame carries", 4, 0xFFFFFFFF, 0, nSocket::kMaxBulkBytes},
      {"a size of 0 as it is", 4, 0, 0, 0},
      {"an endpoint the board has no pipe at", 5, 64, nSim::kSimNoSuchBulkPipe, 0},
  };
  for (const tSizeCase& c : sizes) {
    SCOPED_TRACE(c.name);
    pipe.size = c.boardSize;
    // Starts at 7, a value no case expects, so a size that was never written shows up. The
    // endpoint without a pipe must set it to 0 as well as return its code.
    uint32_t size = 7;
    EXPECT_EQ(peer->bulkOutSize(c.endpoint, &size), c.code);
    EXPECT_EQ(size, c.size);
  }

  const std::vector<uint8_t> largest(nSocket::kMaxBulkBytes, 0x5A);
  // The flag nullBytes sends a null pointer in place of the vector's data; arrives tells whether
  // the pipe should see the transfer, which is a separate matter from the code returned.
  struct tOutCase {
    const char* name;
    uint8_t endpoint;
    std::vector<uint8_t> bytes;
    bool nullBytes;
    int32_t refusal;
    int32_t code;
    bool arrives;
  };
  const tOutCase transfers[] = {
      {"bytes exact", 4, {1, 2, 3, 0, 0xFF}, false, 0, 0, true},
      {"no bytes", 4, {}, true, 0, 0, true},
      {"the largest one frame carries", 4, largest, false, 0, 0, true},
      {"the board's refusal", 4, {9}, false, -225399, -225399, true},
      {"an endpoint the board has no pipe at", 5, {9}, false, 0, nSim::kSimNoSuchBulkPipe, false},
  };
  for (const tOutCase& c : transfers) {
    SCOPED_TRACE(c.name);
    pipe.transfers.clear();
    pipe.refusal = c.refusal;
    EXPECT_EQ(peer->bulkOut(c.endpoint, c.nullBytes ? nullptr : c.bytes.data(),
                            static_cast<uint32_t>(c.bytes.size())),
              c.code);
    ASSERT_EQ(pipe.transfers.size(), c.arrives ? 1u : 0u);
    if (c.arrives) {
      EXPECT_EQ(pipe.transfers[0], c.bytes);
    }
  }
  // The pipe is a local and the board a fixture member that outlives it, so the pipe is detached
  // before it goes.
  board.attachBulkOut(4, nullptr);
  EXPECT_EQ(server.malformedFrames(), 0u);
}

TEST_F(BraidSocket, ABulkTransferNoFrameCarriesIsRefusedBeforeAnythingIsSent) {
  tRecordingBulkPipe pipe;
  board.attachBulkOut(4, &pipe);
  const std::vector<uint8_t> tooLong(nSocket::kMaxBulkBytes + 1, 1);
  EXPECT_EQ(peer->bulkOut(4, tooLong.data(), static_cast<uint32_t>(tooLong.size())), -50005);
  EXPECT_EQ(peer->bulkOut(4, nullptr, 3), -50005);
  // The buffer is far shorter than this length, so the refusal has to come before any byte is
  // read. It also catches a length that would wrap round if a header size were added to it.
  EXPECT_EQ(peer->bulkOut(4, tooLong.data(), UINT32_MAX), -50005);
  EXPECT_TRUE(pipe.transfers.empty());
  // The link is as it was.
  EXPECT_EQ(peer->bulkOut(4, tooLong.data(), 2), 0);
  EXPECT_EQ(pipe.transfers.size(), 1u);
  board.attachBulkOut(4, nullptr);
}

// These frames are framed correctly by writeFrame; only the body does not suit the kind. The link
// fault is refused because this test installs no fault handler.
TEST_F(BraidSocket, TheBoardHangsUpOnABulkFrameOfTheWrongSize) {
  struct tCase {
    const char* name;
    uint8_t kind;
    std::vector<uint8_t> body;
  };
  const tCase cases[] = {
      {"a size query without its endpoint", nSocket::kBulkSizeRequest, {}},
      {"a size query with more than its endpoint", nSocket::kBulkSizeRequest, {4, 0}},
      {"a transfer without its endpoint", nSocket::kBulkOutRequest, {}},
      {"a link fault nobody plays", nSocket::kLinkFaultRequest, {1}},
  };
  tBraidTransport::destroy(transport);
  transport = nullptr;
  tSocketBoardPeer::destroy(peer);
  peer = nullptr;
  nSocket::tAddress address;
  std::string error;
  ASSERT_TRUE(nSocket::parseAddress(server.address(), address, error));
  uint64_t refused = 0;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    int raw = nSocket::connectTo(address);
    ASSERT_GE(raw, 0);
    ASSERT_TRUE(nSocket::writeFrame(raw, c.kind, c.body.data(), c.body.size()));
    uint8_t byte;
    EXPECT_EQ(::recv(raw, &byte, 1, 0), 0) << "the board closed the connection";
    ::close(raw);
    // The count must rise by exactly one per case, and the next round's connection shows that the
    // server went on accepting.
    EXPECT_EQ(server.malformedFrames(), ++refused);
  }
}

TEST_F(BraidSocket, ALinkFaultTheHostAsksForCutsTheLinkAndAReconnectBringsItBack) {
  // Written on the server's thread.
  std::atomic<int> asked{0};
  std::atomic<uint8_t> fault{0};
  // The handler stores the fault before it raises the count, and then cuts the connection the
  // request came in on.
  server.setFaultHandler([&](uint8_t what) {
    fault = what;
    ++asked;
    server.dropConnection();
  });
  tRecordingBulkPipe pipe;
  board.attachBulkOut(4, &pipe);
  ASSERT_EQ(peer->askLinkFault(static_cast<uint8_t>(nSocket::tLinkFault::kCut)), 0);
  for (int i = 0; i < 2000 && !peer->lost(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(peer->lost());
  uint32_t size = 0;
  // On a lost link both requests fail at once with -50405, and asked staying at 1 shows that the
  // second fault request never reached the handler.
  EXPECT_EQ(peer->bulkOutSize(4, &size), -50405);
  EXPECT_EQ(peer->askLinkFault(1), -50405);
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(fault.load(), 1u);

  // The old transport belongs to the lost link. The peer itself is kept and reconnected, and a new
  // transport is then created on it.
  tBraidTransport::destroy(transport);
  transport = nullptr;
  ASSERT_EQ(peer->reconnect(2000), 0);
  EXPECT_FALSE(peer->lost());
  EXPECT_EQ(peer->bulkOutSize(4, &size), 0);
  EXPECT_EQ(size, 64u);
  tStatus2 status;
  transport = tBraidTransport::create(*peer, parameters, status);
  tControl::beginAutoUpdate(transport, status);
  EXPECT_EQ(status.getCode(), 0);
  // One connection from SetUp and one from the reconnect.
  EXPECT_EQ(server.connections(), 2u);

  // Nobody listens any more: the reconnect gives up at its bound.
  tBraidTransport::destroy(transport);
  transport = nullptr;
  // TearDown stops the server again after this, so stop has to bear a second call.
  server.stop();
  EXPECT_EQ(peer->reconnect(50), -50405);
  EXPECT_TRUE(peer->lost());
  EXPECT_EQ(peer->bulkOutSize(4, &size), -50405);
  board.attachBulkOut(4, nullptr);
}

}  // namespace
