// The Lintel DMA channels over the bridge model: register writes of each
// operation, the interrupt status words turned into client calls, and the
// road from a pushed status word through the controller to the client.
#include <gtest/gtest.h>

#include <string>

#include "busTestSupport.h"
#include "qtm3/bridge/tLintelDMAChannel.h"
#include "qtm3/bridge/tLintelInterruptController.h"

namespace nBusTest {
namespace {

// Drives one DMA channel against a simulated register window and checks its work from both ends:
// the exact register accesses it makes, and the calls a recording client gets back. The fixture
// builds model, controller and channel in that order, and the tests then arm, start, feed status
// words and disarm. The access log is shared by controller and channel, so tests clear it before
// the step they measure. Status words go straight to the channel at first; the last test sends one
// in through the model's interrupt line.
class tRecordingClient final : public iLintelDMAChannelClient {
 public:
  void onStatusBit26() override { calls.push_back("26"); }
  void onStatusBit15() override { calls.push_back("15"); }
  void onStatusBit27(uint32_t word) override {
    calls.push_back("27");
    word27 = word;
  }
  void onStatusBit25() override { calls.push_back("25"); }
  std::vector<std::string> calls;
  uint32_t word27 = 0;
};

// Owns the whole stack for channel 3. The bridge block holds a raw pointer into the model's
// window, and the channel gets a raw controller pointer, so lifetimes must nest.
class tChannels : public tBusFixture {
 protected:
  void SetUp() override {
    tBusFixture::SetUp();
    _model = std::make_unique<tModel>();
    _bridge.base = static_cast<volatile uint8_t*>(_model->window().base());
    _bridge.size = 0x10000;
    tStatus2 status;
    _controller.reset(new tLintelInterruptController(&_bridge, &_allocator, 0, 8, status));
    ASSERT_EQ(status.getCode(), 0);
    _channel.reset(new tLintelDMAChannel(_controller.get(), 3, _bridge.base + channelBase(), 0x100));
    // Drops whatever construction logged, so a test sees only its own accesses.
    _model->window().clearLog();
  }
  void TearDown() override {
    // Reverse of construction: the channel goes before the controller it was given, and both go
    // before the window their registers lie in.
    _channel.reset();
    _controller.reset();
    _model.reset();
    tBusFixture::TearDown();
  }
  uint32_t channelBase() const { return 0x2000 + 3 * 0x100; }
  // Takes an offset relative to the channel, whose base is 0x2300. The controller's register 0x5C
  // is absolute, so tests read it through the window directly.
  std::vector<uint64_t> writesAt(uint32_t offset) { return _model->window().writesAt(channelBase() + offset); }

  tModel& model() { return *_model; }
  tLintelDMAChannel& channel() { return *_channel; }
  tLintelInterruptController& controller() { return *_controller; }

 private:
  std::unique_ptr<tModel> _model;
  tBridgeBlock _bridge;
  tDMAMemoryAllocator _allocator{tDMAMemoryAllocator::kAll};
  tModulePtr<tLintelInterruptController> _controller;
  tModulePtr<tLintelDMAChannel> _channel;
};

TEST_F(tChannels, InitialiseResetsTheEngine) {
  channel().initialize();
  const uint32_t b = channelBase();
  // Compares the full log, reads included, so an extra access or a changed order fails too.
  EXPECT_EQ(model().window().log(), (tLog{wr(b + 0x54, 4, 1), wr(b + 0x58, 4, 2), wr(b + 0x54, 4, 2)}));
}

TEST_F(tChannels, ArmEnablesTheFourSourcesOnceAndDisarmClearsThem) {
  tRecordingClient client;
  tStatus2 status;
  // With all ones read back, the write shows exactly which bits arm clears (12, 13 and 24) and
  // that the rest survive: the result is 0xFEFFCFFF.
  model().window().setReadValue(channelBase() + 0x54, 4, 0xFFFFFFFFu);
  channel().arm(&client, status);
  channel().arm(&client, status);
  ASSERT_EQ(status.getCode(), 0);
  EXPECT_EQ(writesAt(0x54), (std::vector<uint64_t>{(0xFFFFFFFFu & 0xFEFFCFFFu) | 0x0E008000u}))
      << "arming twice writes the enables once";
  EXPECT_EQ(channel().enabledSources(), 0x0E008000u);
  // Channel 3 registers under bit 4 of the handler mask, not bit 3.
  EXPECT_EQ(controller().handlerMask(), 1u << 4);
  EXPECT_EQ(model().window().writesAt(0x5C).back(), 0x80000000u);

  model().window().clearLog();
  channel().disarm(status);
  // Disarm clears the four enabled bits along with 12, 13 and 24, leaving 0xF0FF4FFF.
  EXPECT_EQ(writesAt(0x54), (std::vector<uint64_t>{0xFFFFFFFFu & 0xF0FF4FFFu}));
  EXPECT_EQ(channel().enabledSources(), 0u);
  EXPECT_EQ(controller().handlerMask(), 0u);
  EXPECT_EQ(model().window().writesAt(0x5C).back(), 0x40000000u);
}

TEST_F(tChannels, StartStopAndTheCountMarkWriteTheirCommands) {
  tStatus2 status;
  const uint32_t b = channelBase();
  channel().start({0x123456789ABCull, 0x1040}, 0, status);
  // Address and length go in before the command, because writing 1 to 0x58 sets the engine
  // running.
  EXPECT_EQ(model().window().log(), (tLog{wr(b + 0x48, 8, 0x123456789ABCull), wr(b + 0x50, 4, 0x1040),
                                          wr(b + 0x58, 4, 1)}));
  EXPECT_EQ(channel().isRunning(status), 1);
  EXPECT_TRUE(model().channelRunning(3));
  EXPECT_EQ(channel().getStatus() & 0x4000, 0x4000u) << "the engine reports it runs";
  model().window().clearLog();
  channel().stop(status);
  channel().start({0x1000, 0x40}, 1, status);
  channel().command4();
  channel().writeRegister90(0x0000000500000007ull, status);
  channel().service().stop();
  // One command per call, in call order. Start's command is 1 when its second argument is 0 and 5
  // when it is 1, which adds bit 2.
  EXPECT_EQ(writesAt(0x58), (std::vector<uint64_t>{2, 5, 4, 0x02000000u, 2}));
  EXPECT_EQ(writesAt(0x90), (std::vector<uint64_t>{0x0000000500000007ull}));
  model().window().setReadValue(b + 0xA0, 8, 0xFEDCBA9876543210ull);
  EXPECT_EQ(channel().getPosition(status), 0xFEDCBA9876543210ull);
  EXPECT_EQ(status.getCode(), 0);

  model().window().clearLog();
  tStatus2 failedStatus;
  // A status that already holds an error turns each call below into a no-op: queries return 0 and
  // the window is not touched.
  fail(failedStatus);
  channel().start({1, 1}, 0, failedStatus);
  channel().stop(failedStatus);
  channel().writeRegister90(1, failedStatus);
  EXPECT_EQ(channel().getPosition(failedStatus), 0u);
  EXPECT_EQ(channel().isRunning(failedStatus), 0);
  EXPECT_EQ(model().window().accessCount(), 0u);
}

TEST_F(tChannels, StatusWordsBecomeClientCalls) {
  struct tCase {
    const char* name;
    bool arm;
    bool disarmAfter;
    uint32_t word;
    std::vector<std::string> calls;
    bool runningAfter;
  };
  // Bit 28 plus the channel number in the low bits gives 0x10000003; the bit 15 case therefore
  // delivers 0x10008003.
  const uint32_t ch3 = (1u << 28) | 3;
  const tCase cases[] = {
      {"bit 15 on channel 3", true, false, ch3 | (1u << 15), {"15"}, false},
      {"bit 27 ends the transfer", true, false, ch3 | (1u << 27), {"27"}, false},
      {"bit 26 ends the transfer", true, false, ch3 | (1u << 26), {"26"}, false},
      {"bit 25 does not", true, false, ch3 | (1u << 25), {"25"}, true},
      {"all four, in order", true, false, ch3 | 0x0E008000u, {"27", "26", "25", "15"}, false},
      {"sources not enabled (12, 13, 24)", true, false, ch3 | (1u << 12) | (1u << 13) | (1u << 24), {}, true},
      {"after disarm: nothing called, running cleared", true, true, ch3 | (1u << 27), {}, false},
      {"never armed: ignored", false, false, ch3 | (1u << 27), {}, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh channel each time: disarm keeps the client recorded.
    tLintelDMAChannel fresh(&controller(), 3, channel().registers(), 0x100);
    tRecordingClient client;
    tStatus2 status;
    if (c.arm) fresh.arm(&client, status);
    if (c.disarmAfter) fresh.disarm(status);
    fresh.start({0x1000, 0x40}, 0, status);
    // Leaves only the calls made by the interrupt below.
    client.calls.clear();
    fresh.interrupt(c.word);
    EXPECT_EQ(client.calls, c.calls);
    EXPECT_EQ(fresh.isRunning(status), c.runningAfter ? 1 : 0);
    // Bit 27's callback receives the whole status word, channel number included, not just the
    // flag.
    if (!c.calls.empty() && c.calls[0] == "27") {
      EXPECT_EQ(client.word27, c.word);
    }
    // Takes the handler off the shared controller before this channel and its client go out of
    // scope; the disarmAfter case has already done so.
    if (c.arm && !c.disarmAfter) fresh.disarm(status);
    EXPECT_EQ(status.getCode(), 0);
  }
}

TEST_F(tChannels, ServiceResetAndNoteStatus) {
  tRecordingClient client;
  tStatus2 status;
  channel().arm(&client, status);
  channel().start({0x1000, 0x40}, 0, status);
  // Bit 25 leaves the transfer running, while bit 15 ends it, as with a delivered interrupt.
  channel().noteStatus(1u << 25);
  EXPECT_EQ(channel().isRunning(status), 1);
  channel().noteStatus(1u << 15);
  EXPECT_EQ(channel().isRunning(status), 0);
  // Started again so that the reset has a running state to clear.
  channel().start({0x1000, 0x40}, 0, status);
  model().window().clearLog();
  channel().service().reset();
  const uint32_t b = channelBase();
  EXPECT_EQ(model().window().log(), (tLog{wr(b + 0x54, 4, 1), wr(b + 0x58, 4, 2), wr(b + 0x54, 4, 2)}));
  EXPECT_EQ(channel().enabledSources(), 0u);
  EXPECT_EQ(channel().isRunning(status), 0);
  channel().disarm(status);
}

TEST_F(tChannels, APushedWordReachesTheClientThroughTheController) {
  tRecordingClient client;
  tStatus2 status;
  channel().arm(&client, status);
  channel().start({0x1000, 0x40}, 0, status);
  // The lambdas capture nothing and get the controller back through the context pointer.
  ASSERT_EQ(model().device().connectInterrupt(
                [](void* c) { return static_cast<tLintelInterruptController*>(c)->claim(); },
                [](void* c) { static_cast<tLintelInterruptController*>(c)->service(); }, &controller()),
            0);
  EXPECT_TRUE(model().raiseInterrupt({(1u << 28) | (1u << 15) | 3}));
  EXPECT_EQ(client.calls, (std::vector<std::string>{"15"}));
  EXPECT_EQ(channel().isRunning(status), 0);
  // The connection holds a raw controller pointer, so it is dropped before TearDown destroys the
  // controller.
  model().device().disconnectInterrupt();
  channel().disarm(status);
}

}  // namespace
}  // namespace nBusTest
