// The Garnet AO bank supervisor and the Garnet immediate AO transfer on the
// simulated Garnet board: each sample's channels, bank 0's update and the
// board's acknowledge in slot 0; an acknowledge that never comes, or comes
// at the very end of the time; banks committed in entry order and undone
// after a failure; banks that take no slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "moduleConfigurers.h"
#include "src/primitives/garnet/ao/garnetAoTestSupport.h"
#include "supervisors/tAOBankSupervisor.h"
#include "supervisors/tGarnetAOImmedTransferPrimitive.h"
#include "taskHarness.h"

namespace nGarnetBankSupervisorTests {
namespace {

using nAOSupervisorTests::kBoard;
using nAOSupervisorTests::kBoardText;
using nAOSupervisorTests::tModuleClasses;
using nVQTESSL100::tGarnetAOImmedTransferPrimitive;
using nVQTESSP100::tGarnetAO_BankPrimitive;

// Checks sample writes and bank commits against a simulated board, reading the results back from
// its registers, acknowledge counter and slot 0. The transfer tests call the primitive directly:
// bank 0 is committed first, then the transfer, and each sample written must be acknowledged in
// time to count. The supervisor tests park two banks in pools and drive commit and uncommit by
// script. The board lives through a whole test, so loops inside a test must put back what they
// changed before the next round.
constexpr uint32_t kChannels = 2;
constexpr uint16_t kMask = 0x3;  // banks 0 and 1

// The bundle provides the channels and bank 0; the fixture owns the pointer array and the
// transfer. The transfer is handed plain pointers to them, so they have to outlive it.
class GarnetTransfer : public nGarnetAOTest::tGarnetBoard {
 protected:
  void SetUp() override {
    tGarnetBoard::SetUp();
    // A fatal assertion in a called function ends only that function, so each set-up stage has to
    // be checked before the next one uses its results.
    if (HasFatalFailure()) return;
    build(8, 4);
    if (HasFatalFailure()) return;
    owned = std::make_unique<tGarnetAOImmedTransferPrimitive>();
    transfer = owned.get();
    tStatus2 status;
    channels.reset(nVQTESSL100::tPointerArray::create(kChannels, status));
    for (uint32_t c = 0; c < kChannels; ++c) channels->items[c] = bundle->getChannel(c, status);
    ASSERT_EQ(status.getCode(), 0);
    const nVQTESSL100::tAOTransferWords words = {2, 0, 0, kMask};
    transfer->setSettings(words, status);
    transfer->setChannelArray(channels.get(), status);
    transfer->setBankPrimitive(bundle->bank(0), status);
    // Bank 0 paced by the pushed status: it holds slot 0, which the board
    // acknowledges into.
    bundle->bank(0)->commit(status);
    // Comes after bank 0's commit, because the transfer takes its first mark from an acknowledge
    // word that needs slot 0 in place.
    transfer->commit(status);
    ASSERT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  }
  void TearDown() override {
    tStatus2 status;
    // The bundle is empty when set-up stopped early. Otherwise bank 0 gives up its slot while the
    // board still exists, then the transfer goes before the channel array it points to.
    if (bundle) bundle->bank(0)->uncommit(status);
    owned.reset();
    channels.reset();
    tGarnetBoard::TearDown();
  }

  tModulePtr<nVQTESSL100::tPointerArray> channels;
  std::unique_ptr<tGarnetAOImmedTransferPrimitive> owned;
  tGarnetAOImmedTransferPrimitive* transfer = nullptr;
  int16_t samples[3 * kChannels] = {100, -100, 200, -200, 300, -300};
};

TEST_F(GarnetTransfer, EachSampleUpdatesTheBanksAndWaitsForTheAcknowledge) {
  // Set-up may already have written the update register, so only the growth is compared: three
  // samples, three more updates.
  const uint32_t updatesBefore = static_cast<uint32_t>(garnet().updates(0).size());
  tStatus2 status;
  EXPECT_EQ(transfer->write(3, 100, samples, 0, status), 3u);
  EXPECT_EQ(status.getCode(), 0) << nTestStatus::whereOf(status);
  const std::vector<uint64_t> updates = garnet().updates(0);
  ASSERT_EQ(updates.size(), updatesBefore + 3u);
  EXPECT_EQ(updates.back(), kMask) << "bank 0's update register takes the mask";
  EXPECT_EQ(garnet().bankAcks(), 3u) << "one acknowledge per sample";
  // With a mask of 0x3, an acknowledge word of 0x3 makes the next mark 0x0, and 0x0 makes it 0x3.
  // The word one sample leaves behind thus differs from the mark the next one waits for.
  EXPECT_EQ(transfer->helper()->expected(), static_cast<uint16_t>(kMask & ~garnet().bankAckWord()))
      << "the next mark is the flip of the last acknowledge";
}

// One acknowledge scenario. The delay is in board ticks and the timeout in milliseconds, at 100
// ticks each: with a timeout of 1, a delay of 100 still counts the sample and 101 does not.
struct tAckCase {
  const char* name;
  uint32_t acksLeft;
  uint32_t ackTicks;
  uint32_t timeout;
  uint32_t asked;
  uint32_t counted;
  int32_t code;
};

TEST_F(GarnetTransfer, OnlyASampleWhoseAcknowledgeNeverCameIsMissing) {
  const tAckCase cases[] = {
      {"the board stops answering after the first", 1, 1, 100, 3, 1, -200474},
      {"no acknowledge at all", 0, 1, 100, 2, 0, -200474},
      // 1 ms is 100 board ticks: the acknowledge lands on the deadline.
      {"the acknowledge lands exactly on the deadline", nSim::tGarnetBoardModel::kNever, 100, 1, 1, 1, 0},
      {"one tick after the deadline", nSim::tGarnetBoardModel::kNever, 101, 1, 1, 0, -200474},
  };
  for (const tAckCase& c : cases) {
    SCOPED_TRACE(c.name);
    garnet().setBankAcksLeft(c.acksLeft);
    garnet().setBankAckTicks(c.ackTicks);
    tStatus2 status;
    // The return value counts acknowledged samples only: asked for 3 with one acknowledge left, it
    // gives 1 and the timeout error.
    EXPECT_EQ(transfer->write(c.asked, c.timeout, samples, 0, status), c.counted);
    EXPECT_EQ(status.getCode(), c.code);
    // Let a late acknowledge land, then take the mark from the word again.
    garnet().setBankAcksLeft(nSim::tGarnetBoardModel::kNever);
    garnet().setBankAckTicks(1);
    nPlatformHarness::tClock::advance(1'000'000);
    // A fresh status keeps this row's timeout error out of the commit that prepares the next row.
    tStatus2 again;
    transfer->commit(again);
  }
}

TEST_F(GarnetTransfer, WithoutABankPrimitiveNothingIsWritten) {
  tGarnetAOImmedTransferPrimitive bare;
  tStatus2 status;
  bare.commit(status);
  EXPECT_EQ(status.getCode(), kErrMissingObject);
  tStatus2 second;
  EXPECT_EQ(bare.write(1, 100, samples, 0, second), 0u);
  EXPECT_EQ(second.getCode(), kErrMissingObject);
  tStatus2 third;
  tGarnetAOImmedTransferPrimitive notABank;
  // A primitive of another class is refused and not stored, so the pointer stays null.
  bare.setBankPrimitive(&notABank, third);
  EXPECT_EQ(third.getCode(), kErrWrongClass);
  EXPECT_EQ(bare.bankPrimitive(), nullptr);
}

// --- the bank supervisor ------------------------------------------------------

// A bank whose commit fails.
class tFailingBank final : public tGarnetAO_BankPrimitive {
 public:
  using tGarnetAO_BankPrimitive::tGarnetAO_BankPrimitive;
  // Fails without calling the base, so this bank itself takes no slot and writes no mode.
  void commit(tStatus2& status) override { setStatus(status, -50005, "bank", 1); }
};

class GarnetBankSupervisor : public nGarnetAOTest::tGarnetBoard {
 protected:
  void SetUp() override {
    tGarnetBoard::SetUp();
    if (HasFatalFailure()) return;
    build(8, 4);
  }
  // Both banks get the same b1: "0" has them paced and holding the slot, "1" does not. The script
  // ends after setup, at state 40, ready for control lines.
  std::string head(const std::string& b1) const {
    return std::string("settings c nVQTESSL100::tAOBankSettings\nset c banks=2 0.board=") + kBoardText +
           " 0.type=AOBank 0.index=0 1.board=" + kBoardText + " 1.type=AOBank 1.index=1 0.b1=" + b1 + " 1.b1=" + b1 +
           "\nsupervisor b nVQTESSL100::tAOBankSupervisor c\nsetup\n";
  }
  // Bank 0 is the real one; the caller picks bank 1, which lets a test put a failing bank there.
  // The identifiers must match the board, type and index that head() writes, and parking has to
  // precede that script.
  void park(nTaskHarness::tTaskHarness& h, tGarnetAO_BankPrimitive* second) {
    nTaskHarness::addModuleConfigurers(h);
    pools[0].setResource(bundle->bank(0));
    pools[1].setResource(second);
    tStatus2 status;
    h.park(tGeneralIdentifier(kBoard, "AOBank", 0), pools[0], status);
    h.park(tGeneralIdentifier(kBoard, "AOBank", 1), pools[1], status);
    ASSERT_EQ(status.getCode(), 0);
  }
  // The bank-mode writes in the order they reached the board.
  std::vector<uint32_t> modeWrites() {
    std::vector<uint32_t> banks;
    // Mode registers lie 4 bytes apart, so an offset of bankMode(0) + 4 gives bank 1. The list
    // covers all writes so far, and a caller has to skip those made before its own step.
    for (const auto& access : garnet().window().writes())
      if (access.offset >= nSim::tGarnetBoardModel::bankMode(0) && access.offset <= nSim::tGarnetBoardModel::bankMode(15))
        banks.push_back((access.offset - nSim::tGarnetBoardModel::bankMode(0)) / 4);
    return banks;
  }

  nVQTESSL100::tAOBankLeafPool pools[2];
  tModuleClasses classes{
      {"nVQTESSL100::tAOBankSettings", "nVQTESSL100::tAOBankSupervisor", "nVQTESSL100::tAOImmedTransferSettings"}};
};

TEST_F(GarnetBankSupervisor, BanksCommitInEntryOrderAndOnlyPacedOnesTakeTheSlot) {
  struct tCase {
    const char* b1;
    bool slot;
    std::vector<uint32_t> modeWrites;  // mode 0 is what the banks hold already
  };
  for (const tCase& c : {tCase{"0", true, {}}, tCase{"1", false, {0, 1}}}) {
    SCOPED_TRACE(std::string("b1 = ") + c.b1);
    nTaskHarness::tTaskHarness h;
    park(h, bundle->bank(1));
    tStatus2 status;
    ASSERT_TRUE(h.runScript(head(c.b1), status)) << h.why();
    const size_t before = modeWrites().size();
    ASSERT_TRUE(h.runScript("control b commit\nexpectState b 50\n", status)) << h.why();
    const std::vector<uint32_t> writes = modeWrites();
    EXPECT_EQ(std::vector<uint32_t>(writes.begin() + static_cast<long>(before), writes.end()), c.modeWrites)
        << "bank 0, then bank 1";
    EXPECT_EQ(slotEnabled(0), c.slot);
    EXPECT_EQ(bundle->bank(0)->holdsSlot(), c.slot);
    EXPECT_EQ(bundle->bank(1)->holdsSlot(), c.slot);
    // The uncommit also clears the way for the next round, which has a new harness but the same
    // board and banks.
    ASSERT_TRUE(h.runScript("control b uncommit\ncontrol b start\nexpect -50256\n", status)) << h.why();
    EXPECT_FALSE(slotEnabled(0));
  }
}

TEST_F(GarnetBankSupervisor, AFailedCommitUncommitsTheBanksBefore) {
  tStatus2 status;
  // Declared before the harness, so it is destroyed after the harness that has it parked.
  tFailingBank failing(garnetMap.get(), 1, &wrapper(), status);
  ASSERT_EQ(status.getCode(), 0);
  nTaskHarness::tTaskHarness h;
  park(h, &failing);
  ASSERT_TRUE(h.runScript(head("0") + "control b commit\nexpect -50005\nexpectState b 40\n", status)) << h.why();
  // This proves the undo only because b1 is "0": an unpaced bank would hold no slot even while
  // committed.
  EXPECT_FALSE(bundle->bank(0)->holdsSlot()) << "bank 0 was uncommitted again";
  EXPECT_FALSE(slotEnabled(0));
}

TEST_F(GarnetBankSupervisor, WithoutBanksEveryCodeIsRefusedAndAnotherClassIsNotDeployed) {
  nTaskHarness::tTaskHarness h;
  // Both banks are parked although the settings name none, so the refusals come from the empty
  // settings and not from empty pools.
  park(h, bundle->bank(1));
  tStatus2 status;
  ASSERT_TRUE(h.runScript(std::string("settings c nVQTESSL100::tAOBankSettings\nsupervisor b "
                                      "nVQTESSL100::tAOBankSupervisor c\nsetup\ncontrol b commit\nexpect -50004\n"
                                      "control b 259 out=8\nexpect -50004\n"
                                      "settings o nVQTESSL100::tAOImmedTransferSettings\ndeploy b o\nexpect -89000\n"),
                          status))
      << h.why();
}

}  // namespace
}  // namespace nGarnetBankSupervisorTests
