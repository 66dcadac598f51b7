// What the remote output FIFO and timing controller send: the exact request
// bytes, the operations they refuse, a commit a translator stops, the claim
// slots, and what happens when no transfer id is free.
#include <functional>

#include "braidOutTestSupport.h"

namespace nBraidOutTest {
namespace {

// The 50-byte commit, header from offset 2 on, for the settings and
// parameters of fillSettings and kParams.
constexpr const char* kCommitPayload =
    "00 00 00 03 00 00 00 64 00 00 00 02 00 00 03 E8 00 00 00 32 "  // the five u32
    "05 01 01 1C 01 01 01 07 1C 01 01 01 01 00 01 01 01 20 00 35 02 00";

// Compares whole requests, so a field that moves, changes its width or gets another encoding shows
// up. The payload is 5 * 4 + 22 = 42 bytes, and with the 8 header bytes that makes 50.
TEST(tRemoteCommit, TheFiftyBytesForEachObjectAndTheStudentDevice) {
  struct tCase {
    const char* name;
    uint16_t objectId;
    tKind kind;
    const char* header;
  };
  // The header reads 01, the method (0A is 10), the class (05 60 is 1376) and the object in two
  // bytes. In the last row the object is 0 although the controller was built with 1.
  const tCase cases[] = {
      {"AO block, object 0", 0, tKind::kBase, "01 0A 05 60 00 00"},
      {"CDO block, object 1", 1, tKind::kBase, "01 0A 05 60 00 01"},
      {"student device, built with object 1, addresses object 0", 1, tKind::kEduLAB, "01 0A 05 60 00 00"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(c.objectId, c.kind);
    tStatus2 status;
    rig.configure(status);
    rig.controller->commit(status);
    EXPECT_EQ(status.getCode(), 0);
    const auto sent = rig.requests();
    ASSERT_EQ(sent.size(), 2u) << "method 10, then the FIFO's method 9";
    EXPECT_EQ(hexOf(sent[0]), std::string(c.header) + " " + kCommitPayload);
    // The recorded request lacks the first two bytes of the frame, which is why 2 is added to
    // reach 50.
    EXPECT_EQ(sent[0].size() + 2, 50u);
    // The student device's controller talks to object 0 whatever it was built with, while its FIFO
    // stays on the object it was given. The lookup of the simulated device has to follow the
    // controller.
    const uint16_t object = c.kind == tKind::kEduLAB ? 0 : c.objectId;
    EXPECT_EQ(rig.notes()[1], fifoNote(c.objectId, 9)) << "the FIFO keeps its own object id";
    EXPECT_EQ(rig.device(object).commits, 1u) << "the board decoded all 27 fields";
    EXPECT_EQ(rig.pool->freeCount(), 3u) << "every id is back";
  }
}

TEST(tRemoteCommit, TheObjectIdPicksTheTranslatorFamily) {
  // Values that one family takes and the other refuses, each at its
  // translator's line.
  struct tCase {
    const char* name;
    uint32_t param;
    uint32_t value;
    uint16_t objectId;
    tKind kind;
    int32_t code;
    uint32_t line;
    // Counted from the start of the frame, so 2 is subtracted when indexing the recorded bytes. It
    // is unused in the rows that expect a refusal.
    uint8_t offset;  // in the request
    uint8_t encoded;
  };
  // The families shift the selects differently. For trigger 1, 46 becomes 44 on AO but 47 becomes
  // 44 on CDO, and each family refuses the other's value. For trigger 2, AO sends 65 as 61 where
  // CDO sends 64 as 61. The student device follows AO even when built with object 1.
  const tCase cases[] = {
      {"trigger-1 select 46, AO", 0, 46, 0, tKind::kBase, 0, 0, 28, 44},
      {"trigger-1 select 46, CDO", 0, 46, 1, tKind::kBase, -50150, 578, 0, 0},
      {"trigger-1 select 46, student device", 0, 46, 1, tKind::kEduLAB, 0, 0, 28, 44},
      {"trigger-1 select 47, AO", 0, 47, 0, tKind::kBase, -50150, 505, 0, 0},
      {"trigger-1 select 47, CDO", 0, 47, 1, tKind::kBase, 0, 0, 28, 44},
      {"start select 47, CDO", 2, 47, 1, tKind::kBase, 0, 0, 31, 43},
      {"start select 47, AO", 2, 47, 0, tKind::kBase, -50150, 355, 0, 0},
      {"trigger-2 select 64, CDO", 6, 64, 1, tKind::kBase, 0, 0, 45, 61},
      {"trigger-2 select 65, AO", 6, 65, 0, tKind::kBase, 0, 0, 45, 61},
      {"trigger-2 select 65, CDO", 6, 65, 1, tKind::kBase, -50150, 278, 0, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig(c.objectId, c.kind);
    tOutputProgrammingParams params = {5, 1, 33, 1, 0, 1, 34, 0};
    params[c.param] = c.value;
    tStatus2 status;
    rig.configure(status, params);
    rig.controller->commit(status);
    EXPECT_EQ(status.getCode(), c.code);
    // A refusal ends the row here: no commit goes out, so there is no encoded byte to compare.
    if (c.code != 0) {
      EXPECT_EQ(fileOf(status), "outputenumtranslators");
      // Every refusal in the table has the code -50150. The line is what shows that the translator
      // of the expected family refused the value.
      EXPECT_EQ(lineOf(status), c.line);
      continue;
    }
    const auto sent = rig.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0][c.offset - 2], c.encoded);
  }
}

// A value a translator refuses: no method 10, the device is uncommitted,
// the FIFO is left unprogrammed, and the first refusal is the one reported.
TEST(tRemoteCommit, ARefusalStopsTheCommitAndUncommits) {
  struct tCase {
    const char* name;
    std::function<void(tOutputTimingSettingsData&, tOutputProgrammingParams&)> change;
    uint32_t line;
  };
  // Two rows break two values at once to pin the order of translation. Start-trigger mode fails at
  // 726 before update-clock mode could fail at 689, and the start polarity at 604 comes before the
  // one of trigger 1.
  const tCase cases[] = {
      {"update-clock mode 3", [](auto& s, auto&) { s.updateClockMode = 3; }, 689},
      {"flag 12 of 2", [](auto& s, auto&) { s.flag12 = 2; }, 707},
      {"update-clock polarity 2", [](auto&, auto& p) { p[5] = 2; }, 636},
      {"update-clock select 18", [](auto&, auto& p) { p[4] = 18; }, 124},
      {"start-trigger mode 3", [](auto& s, auto&) { s.startTriggerMode = 3; }, 726},
      {"start-trigger mode and update-clock mode: the mode's is first", [](auto& s, auto&) {
         s.startTriggerMode = 3;
         s.updateClockMode = 3;
       }, 726},
      {"trigger-1 polarity 2 and start polarity 2: the start's is first", [](auto&, auto& p) {
         p[1] = 2;
         p[3] = 2;
       }, 604},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tOutputTimingSettingsData settings;
    fillSettings(settings);
    tOutputProgrammingParams params = {5, 1, 33, 1, 0, 1, 34, 0};
    c.change(settings, params);
    tStatus2 status;
    rig.controller->setSettings(settings, status);
    rig.controller->setProgrammingParams(params, status);
    // The setters accept the bad values without an error. The check happens in the commit, when
    // the values are translated for the request.
    ASSERT_EQ(status.getCode(), 0);
    rig.controller->commit(status);
    EXPECT_EQ(status.getCode(), -50150);
    EXPECT_EQ(fileOf(status), "outputenumtranslators");
    EXPECT_EQ(lineOf(status), c.line);
    // The uncommit goes out although the status already holds the refusal. Since uncommit does
    // nothing on a failed status, the commit cannot simply pass its own status on, and the refusal
    // must survive as the reported error.
    EXPECT_EQ(rig.notes(), (std::vector<std::string>{timingNote(0, 15)})) << "only the uncommit went out";
    EXPECT_EQ(rig.device().commits, 0u);
    EXPECT_EQ(rig.deviceFIFO().programs, 0u) << "the FIFO is not programmed";
    EXPECT_EQ(rig.pool->freeCount(), 3u);
  }
}

TEST(tRemoteCommit, TheDevicesRefusalUncommitsAndLeavesTheFIFO) {
  tRig rig;
  // Here the values translate and the device itself says no. Method 10 is therefore in the log,
  // followed by the same uncommit as for a local refusal.
  rig.board.output().statusFor(1376, 10, -200077);
  tStatus2 status;
  rig.configure(status);
  rig.controller->commit(status);
  EXPECT_EQ(status.getCode(), -200077);
  EXPECT_EQ(rig.notes(), (std::vector<std::string>{timingNote(0, 10), timingNote(0, 15)}));
  EXPECT_EQ(rig.deviceFIFO().programs, 0u);
}

// One request per operation, byte for byte (header from offset 2).
TEST(tRemoteRequests, EachOperationsBytes) {
  struct tCase {
    const char* name;
    std::function<void(tRig&, tStatus2&)> run;
    const char* bytes;
  };
  // The channel order is taken from the extra words of the settings, and none are added here. The
  // list on the wire is then just its length field.
  auto emptyList = [](tRig& r, tStatus2& s) {
    tOutputTimingSettingsData settings;
    fillSettings(settings);
    r.controller->setSettings(settings, s);
    r.fifo->program(s);
  };
  // The variable-length blocks start with a 16-bit length that counts its own two bytes: an empty
  // list gives 00 02, three channels give 00 05, a four-byte sample word gives 00 06. Wider values
  // go out with the high byte first, while channel words, the endpoint and the trigger-1 enable
  // are cut to their low byte.
  const tCase cases[] = {
      {"FIFO program, empty channel order", emptyList, "01 09 05 61 00 00 00 02 03 01"},
      {"FIFO program, three channels (low bytes)",
       [](tRig& r, tStatus2& s) {
         tOutputTimingSettingsData settings;
         fillSettings(settings);
         settings.extraWords.push_back(0x101);
         settings.extraWords.push_back(2);
         settings.extraWords.push_back(0x3FF);
         r.controller->setSettings(settings, s);
         r.fifo->program(s);
       },
       "01 09 05 61 00 00 00 05 01 02 FF 03 01"},
      {"FIFO samples 01 02 03 go last byte first",
       [](tRig& r, tStatus2& s) {
         const uint8_t bytes[] = {1, 2, 3};
         EXPECT_EQ(r.fifo->writeSamples(bytes, 3, s), 3u);
       },
       "01 0A 05 61 00 00 00 05 03 02 01"},
      {"FIFO one sample word, as the remote immediate port sends it",
       [](tRig& r, tStatus2& s) {
         // On a little-endian host this word lies in memory as 44 33 22 11. Because samples are
         // sent last byte first, it reaches the wire as 11 22 33 44.
         const uint32_t word = 0x11223344;
         EXPECT_EQ(r.fifo->writeSamples(reinterpret_cast<const uint8_t*>(&word), 4, s), 4u);
       },
       "01 0A 05 61 00 00 00 06 11 22 33 44"},
      {"FIFO transfers on", [](tRig& r, tStatus2& s) { r.fifo->setTransferEnable(1, s); },
       "01 08 05 61 00 00 01"},
      {"FIFO start", [](tRig& r, tStatus2& s) { r.fifo->startIfNotStarted(s); }, "01 0B 05 61 00 00"},
      {"arm: no endpoint, no sample-count observer", [](tRig& r, tStatus2& s) { r.controller->arm(s); },
       "01 0B 05 60 00 00 FF 00"},
      {"arm: endpoint 0x182 sends its low byte",
       [](tRig& r, tStatus2& s) {
         r.fifo->setEndpoint(0x182, s);
         r.controller->arm(s);
       },
       "01 0B 05 60 00 00 82 00"},
      {"arm: endpoint 5 and a sample-count observer",
       [](tRig& r, tStatus2& s) {
         // Static because the controller keeps the pointer after this lambda has returned, and the
         // rig lives on until the end of the loop body.
         static tRecordingSampleCountObserver counts;
         r.fifo->setEndpoint(5, s);
         r.controller->setSampleCountObserver(&counts, s);
         r.controller->arm(s);
       },
       "01 0B 05 60 00 00 05 01"},
      {"arm after the endpoint was reset",
       [](tRig& r, tStatus2& s) {
         r.fifo->setEndpoint(5, s);
         // The arm must fall back to FF, the byte that stands for no endpoint, and not repeat the
         // 5 set just before.
         r.fifo->resetEndpoint(s);
         r.controller->arm(s);
       },
       "01 0B 05 60 00 00 FF 00"},
      {"start sends the idle-wait flag", [](tRig& r, tStatus2& s) { r.controller->start(s); },
       "01 0C 05 60 00 00 01"},
      {"stop", [](tRig& r, tStatus2& s) { r.controller->stop(s); }, "01 0D 05 60 00 00"},
      {"uncommit", [](tRig& r, tStatus2& s) { r.controller->uncommit(s); }, "01 0F 05 60 00 00"},
      {"trigger-1 enable sends the low byte", [](tRig& r, tStatus2& s) { r.controller->setTrigger1Enable(0x102, s); },
       "01 10 05 60 00 00 02"},
      {"strobe", [](tRig& r, tStatus2& s) { r.controller->strobeCommandBit16WhenIdle(s); }, "01 11 05 60 00 00"},
      {"update interval", [](tRig& r, tStatus2& s) { r.controller->setUpdateInterval(0x01020304, s); },
       "01 12 05 60 00 00 01 02 03 04"},
      {"method 8", [](tRig& r, tStatus2& s) { r.controller->sendMethod8(77, s); }, "01 08 05 60 00 00 01 00"},
      {"method 9",
       [](tRig& r, tStatus2& s) {
         tVector<uint32_t> words;
         words.push_back(0xA0B0C0D0);
         r.controller->sendMethod9(words, s);
       },
       "01 09 05 60 00 00 00 00 00 06 A0 B0 C0 D0"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tStatus2 status;
    rig.configure(status);
    c.run(rig, status);
    EXPECT_EQ(status.getCode(), 0);
    const auto sent = rig.requests();
    ASSERT_FALSE(sent.empty());
    // Comparing the first request works because configuring the rig sends nothing. Some operations
    // send more than one request, such as the stop with its last count, and the later ones are
    // left to other tests.
    EXPECT_EQ(hexOf(sent[0]), c.bytes);
    EXPECT_EQ(rig.pool->freeCount(), 3u);
  }
}

TEST(tRemoteRequests, TheBoardsStatusIsTheCallersAndTheIntervalStaysOnARefusal) {
  tRig rig;
  rig.board.output().statusFor(1376, 18, -200300);
  tStatus2 status;
  rig.configure(status);
  rig.controller->setUpdateInterval(77, status);
  EXPECT_EQ(status.getCode(), -200300);
  // The local setting has to follow the device: it changes after the device accepted the value, so
  // a refused interval keeps the 1000 from the configuration.
  EXPECT_EQ(rig.controller->settings().updateInterval, 1000u) << "the device did not take it";
  tStatus2 again;
  // Removes the scripted refusal. The second try also needs its own status, since the first one
  // still holds -200300 and would suppress the request.
  rig.board.output().methodStatus.clear();
  rig.controller->setUpdateInterval(77, again);
  EXPECT_EQ(again.getCode(), 0);
  EXPECT_EQ(rig.controller->settings().updateInterval, 77u);
  EXPECT_EQ(rig.device().updateInterval, 77u);
}

TEST(tRemoteRequests, TheStateOneFlagFollowsTheFIFOStartWhenAnIdWasHeld) {
  tRig rig;
  rig.board.output().statusFor(1377, 11, -200300);
  tStatus2 status;
  EXPECT_FALSE(rig.fifo->isState1(status));
  rig.fifo->startIfNotStarted(status);
  EXPECT_EQ(status.getCode(), -200300);
  tStatus2 look;
  // State 1 records that the start was attempted with a transfer id, not that the device accepted
  // it. With no free id the flag stays off, as the test for an empty pool checks.
  EXPECT_TRUE(rig.fifo->isState1(look)) << "an id was held for the start";
  rig.fifo->startIfNotStarted(look);
  // Despite its name the call has no check for an earlier start: the request goes out again even
  // with state 1 set.
  EXPECT_EQ(rig.deviceFIFO().starts, 2u) << "method 11 on every call";
}

TEST(tRemoteRequests, MoreSamplesThanABlockHoldsAreRefused) {
  tRig rig;
  // One byte over the limit. The 16-bit length counts its own two bytes, so 65533 samples give
  // 65535, the largest value it holds, while 65534 would need 65536 and wrap to 0.
  std::vector<uint8_t> bytes(65534, 0x5A);
  tStatus2 status;
  EXPECT_EQ(rig.fifo->writeSamples(bytes.data(), 65534, status), 0u);
  EXPECT_EQ(status.getCode(), -228700);
  EXPECT_TRUE(rig.requests().empty()) << "nothing went out";
  EXPECT_EQ(rig.pool->freeCount(), 3u);

  // A new status, as the refused one would make this write a no-op as well. This is the upper
  // boundary that must still go through in one block.
  tStatus2 largest;
  EXPECT_EQ(rig.fifo->writeSamples(bytes.data(), 65533, largest), 65533u);
  EXPECT_EQ(largest.getCode(), 0);
  ASSERT_EQ(rig.deviceFIFO().sampleBlocks.size(), 1u);
  EXPECT_EQ(rig.deviceFIFO().sampleBlocks[0].size(), 65533u) << "the board read the whole block";

  tOutputTimingSettingsData settings;
  // A channel order has the same limit, since each word takes one byte in the request. The
  // settings accept the long list, and the refusal comes when the FIFO is programmed.
  for (uint32_t i = 0; i < 65534; ++i) settings.extraWords.push_back(i);
  tStatus2 program;
  rig.controller->setSettings(settings, program);
  rig.fifo->program(program);
  EXPECT_EQ(program.getCode(), -228700);
  EXPECT_EQ(rig.deviceFIFO().programs, 0u);
}

TEST(tRemoteRequests, AFIFOModeOutsideItsTableSendsNothing) {
  tRig rig;
  tOutputTimingSettingsData settings;
  // The FIFO mode is translated before anything is sent. Unlike a refused commit, nothing has to
  // be undone on the device, so the request log stays empty.
  settings.fifoMode = 4;
  tStatus2 status;
  rig.controller->setSettings(settings, status);
  rig.fifo->program(status);
  EXPECT_EQ(status.getCode(), -50150);
  EXPECT_EQ(fileOf(status), "outputenumtranslators");
  EXPECT_EQ(lineOf(status), 74u);
  EXPECT_TRUE(rig.requests().empty());
  EXPECT_EQ(rig.pool->freeCount(), 3u);
}

TEST(tRemoteRequests, TheBoardRefusesAPayloadOfTheWrongSize) {
  // The board's decoder is what the golden tables lean on: a request one
  // byte short or long of its method's fields is refused, distinctly.
  nSim::tSimBraidBoard board;
  // Builds a frame by hand so that the payload size can be wrong: eight header bytes for object 0,
  // the payload, then zeros up to a multiple of 4.
  auto frame = [](uint8_t method, uint16_t classId, tBytes payload) {
    tBytes r{1, 0, 1, method, static_cast<uint8_t>(classId >> 8), static_cast<uint8_t>(classId), 0, 0};
    r.insert(r.end(), payload.begin(), payload.end());
    const size_t pad = (4 - r.size() % 4) % 4;
    // The number of fill bytes travels in byte 1. Commits with 41, 42 and 43 payload bytes are all
    // filled up to 52 bytes, so this byte, 3, 2 or 1, is what tells them apart.
    r[1] = static_cast<uint8_t>(pad);
    r.resize(r.size() + pad, 0);
    return r;
  };
  struct tCase {
    const char* name;
    uint16_t classId;
    uint8_t method;
    size_t payload;
    bool good;
  };
  const tCase cases[] = {
      {"commit of 42", 1376, 10, 42, true},     {"commit of 41", 1376, 10, 41, false},
      {"commit of 43", 1376, 10, 43, false},    {"arm of 2", 1376, 11, 2, true},
      {"arm of 1", 1376, 11, 1, false},         {"stop with a byte", 1376, 13, 1, false},
      {"positions with a byte", 1376, 19, 1, false}, {"FIFO switch of 1", 1377, 8, 1, true},
      {"FIFO switch of 2", 1377, 8, 2, false},  {"power task with a byte", 3218, 9, 1, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The payload is all zeros, as its size is the subject here and not its values.
    const tBytes reply = board.answer(frame(c.method, c.classId, tBytes(c.payload, 0)));
    ASSERT_GE(reply.size(), 8u);
    if (c.good) {
      // The reply has a length that counts itself: 00 02 means nothing follows, while 00 06
      // announces a four-byte status, and FF FC 8F EC is -225300 in two's complement.
      EXPECT_EQ(hexOf(tBytes(reply.begin() + 6, reply.begin() + 8)), "00 02");
    } else {
      ASSERT_GE(reply.size(), 12u);
      EXPECT_EQ(hexOf(tBytes(reply.begin() + 6, reply.begin() + 12)), "00 06 FF FC 8F EC") << "-225300";
    }
  }
}

// The operations the device objects do not have: kErrUnsupported at their lines,
// nothing sent; on a status that already holds an error, nothing at all.
TEST(tRemoteRefusals, TheRefusedEntriesAndTheirLines) {
  struct tCase {
    const char* name;
    std::function<void(tRig&, tStatus2&)> run;
    const char* source;
    uint32_t line;
  };
  const char* fifoSource = "tBraidQTM3OutputFIFOPrimitive";
  const char* controllerSource = "tBraidQTM3OutputTimingControllerPrimitive";
  // Queries among these entries must still return a defined value, false or 0. The checks sit
  // inside the lambdas, so they run for the clean status and for the failed one.
  const tCase cases[] = {
      {"isState3", [](tRig& r, tStatus2& s) { EXPECT_FALSE(r.fifo->isState3(s)); }, fifoSource, 156},
      {"isState2", [](tRig& r, tStatus2& s) { EXPECT_FALSE(r.fifo->isState2(s)); }, fifoSource, 165},
      {"getStatusBit17", [](tRig& r, tStatus2& s) { EXPECT_EQ(r.fifo->getStatusBit17(s), 0u); }, fifoSource, 174},
      {"start", [](tRig& r, tStatus2& s) { r.fifo->start(s); }, fifoSource, 201},
      {"acknowledgeEvents", [](tRig& r, tStatus2& s) { r.fifo->acknowledgeEvents(s); }, fifoSource, 322},
      {"enableEvents", [](tRig& r, tStatus2& s) { r.fifo->enableEvents(s); }, fifoSource, 330},
      {"disableEvents", [](tRig& r, tStatus2& s) { r.fifo->disableEvents(s); }, fifoSource, 338},
      {"getStatusBit21", [](tRig& r, tStatus2& s) { EXPECT_EQ(r.controller->getStatusBit21(s), 0u); },
       controllerSource, 533},
      {"acknowledgeTrigger2Event", [](tRig& r, tStatus2& s) { EXPECT_EQ(r.controller->acknowledgeTrigger2Event(s), 0u); },
       controllerSource, 543},
      {"enableTrigger2Events", [](tRig& r, tStatus2& s) { r.controller->enableTrigger2Events(s); }, controllerSource,
       552},
      {"disableTrigger2Events", [](tRig& r, tStatus2& s) { r.controller->disableTrigger2Events(s); },
       controllerSource, 561},
      {"armWithBusStrobe", [](tRig& r, tStatus2& s) { r.controller->armWithBusStrobe(4, s); }, controllerSource, 570},
      {"disarmWithBusStrobe", [](tRig& r, tStatus2& s) { EXPECT_EQ(r.controller->disarmWithBusStrobe(s), 0u); },
       controllerSource, 579},
      {"attachTrigger2Observer",
       [](tRig& r, tStatus2& s) {
         // A local sink is enough because the attach is refused.
         tRecordingOutputTimingSink sink;
         r.controller->attachTrigger2Observer(&sink, s);
       },
       controllerSource, 716},
      {"detachTrigger2Observer", [](tRig& r, tStatus2& s) { r.controller->detachTrigger2Observer(s); },
       controllerSource, 725},
  };
  // One rig serves all rows, as a refused call should change nothing. The empty request log at the
  // end then covers every call made on it.
  tRig rig;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tStatus2 status;
    c.run(rig, status);
    EXPECT_EQ(status.getCode(), -50256);
    EXPECT_EQ(fileOf(status), c.source);
    EXPECT_EQ(lineOf(status), c.line);
    tStatus2 earlier;
    fail(earlier);
    // The second run starts with an error from elsewhere. The source name must still be the one of
    // that error, so the refusal may not overwrite it.
    c.run(rig, earlier);
    EXPECT_EQ(fileOf(earlier), "earlier") << "an error already held stays";
  }
  EXPECT_TRUE(rig.requests().empty());
}

// Every operation that sends is a no-op on a status that holds an error.
TEST(tRemoteRefusals, NothingGoesOutOnAFailedStatus) {
  const std::vector<std::pair<const char*, std::function<void(tRig&, tStatus2&)>>> operations = {
      {"commit", [](tRig& r, tStatus2& s) { r.controller->commit(s); }},
      {"arm", [](tRig& r, tStatus2& s) { r.controller->arm(s); }},
      {"start", [](tRig& r, tStatus2& s) { r.controller->start(s); }},
      {"stop", [](tRig& r, tStatus2& s) { r.controller->stop(s); }},
      {"disarm", [](tRig& r, tStatus2& s) { r.controller->disarm(s); }},
      {"uncommit", [](tRig& r, tStatus2& s) { r.controller->uncommit(s); }},
      {"count", [](tRig& r, tStatus2& s) { r.controller->getGeneratedSampleCount(s); }},
      {"interval", [](tRig& r, tStatus2& s) { r.controller->setUpdateInterval(9, s); }},
      {"samples",
       [](tRig& r, tStatus2& s) {
         const uint8_t b[] = {1};
         EXPECT_EQ(r.fifo->writeSamples(b, 1, s), 0u);
       }},
      {"FIFO start", [](tRig& r, tStatus2& s) { r.fifo->startIfNotStarted(s); }},
      {"FIFO switch", [](tRig& r, tStatus2& s) { r.fifo->setTransferEnable(1, s); }},
      {"FIFO program", [](tRig& r, tStatus2& s) { r.fifo->program(s); }},
  };
  tRig rig;
  tStatus2 setup;
  rig.configure(setup);
  // The rig is configured and armed first, so that an operation that sends nothing is held back by
  // its status and not by a missing commit or arm.
  rig.controller->arm(setup);
  ASSERT_EQ(setup.getCode(), 0);
  rig.board.clearLog();
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    tStatus2 status;
    fail(status);
    // For samples the lambda also checks the return value: a write that was suppressed must report
    // 0 bytes written.
    run(rig, status);
    EXPECT_EQ(fileOf(status), "earlier");
  }
  EXPECT_TRUE(rig.requests().empty());
}

TEST(tRemoteClaims, FirstReplacesSecondRefuses) {
  tRig rig;
  tRecordingPLLObserver a, b;
  tStatus2 status;
  rig.controller->claimFirst(&a, status);
  // Unlike the second slot, the first one takes a new claimant without asking for a release.
  // Whoever held it before gets no faults from then on.
  rig.controller->claimFirst(&b, status);
  EXPECT_EQ(status.getCode(), 0) << "a later first claim replaces the earlier";
  EXPECT_EQ(rig.controller->firstClaim(), &b);
  rig.controller->claimFirst(nullptr, status);
  EXPECT_EQ(rig.controller->firstClaim(), nullptr) << "a null claimant empties the slot";

  rig.controller->claimSecond(&a, status);
  EXPECT_EQ(status.getCode(), 0);
  tStatus2 second;
  rig.controller->claimSecond(&b, second);
  EXPECT_EQ(second.getCode(), -50150);
  EXPECT_EQ(lineOf(second), 693u);
  EXPECT_EQ(rig.controller->secondClaim(), &a) << "the first holder stays";
  tStatus2 null;
  // Empties the slot first, so that the -50150 for the null claimant is about the null pointer and
  // not about a slot that is taken.
  rig.controller->releaseSecond(null);
  rig.controller->claimSecond(nullptr, null);
  EXPECT_EQ(null.getCode(), -50150);
}

TEST(tRemoteClaims, BlockErrorCodeByObject) {
  // Objects 0 and 1 give the codes that the notifier's observer hears for FIFO event 1. Any object
  // without a block of its own, here 2, has to give an error code of its own kind and not one of
  // these two.
  const std::pair<uint16_t, int32_t> cases[] = {{0, -200018}, {1, -200716}, {2, -50150}};
  for (const auto& [object, code] : cases) {
    tRig rig(object);
    EXPECT_EQ(rig.controller->getBlockErrorCode(), code) << "object " << object;
  }
}

// With no free transfer id nothing is sent and the pool's code is what the
// caller sees; nothing of the operation's local effect happens, except that
// a stop still stops.
TEST(tRemoteNoFreeId, EveryCallReportsThePoolsCode) {
  struct tCase {
    const char* name;
    std::function<void(tRig&, tStatus2&)> run;
  };
  // Two rows look at local state as well: the FIFO start must not set state 1, and the interval
  // must stay at 1000. The commit row also shows that its cleanup cannot send an uncommit, as that
  // needs an id too.
  const tCase cases[] = {
      {"commit", [](tRig& r, tStatus2& s) { r.controller->commit(s); }},
      {"arm", [](tRig& r, tStatus2& s) { r.controller->arm(s); }},
      {"start", [](tRig& r, tStatus2& s) { r.controller->start(s); }},
      {"disarm", [](tRig& r, tStatus2& s) { r.controller->disarm(s); }},
      {"uncommit", [](tRig& r, tStatus2& s) { r.controller->uncommit(s); }},
      {"trigger-1 enable", [](tRig& r, tStatus2& s) { r.controller->setTrigger1Enable(1, s); }},
      {"strobe", [](tRig& r, tStatus2& s) { r.controller->strobeCommandBit16WhenIdle(s); }},
      {"method 8", [](tRig& r, tStatus2& s) { r.controller->sendMethod8(0, s); }},
      {"samples",
       [](tRig& r, tStatus2& s) {
         const uint8_t b[] = {1, 2};
         EXPECT_EQ(r.fifo->writeSamples(b, 2, s), 0u);
       }},
      {"FIFO start",
       [](tRig& r, tStatus2& s) {
         r.fifo->startIfNotStarted(s);
         tStatus2 look;
         EXPECT_FALSE(r.fifo->isState1(look)) << "no id, no state 1";
       }},
      {"FIFO switch", [](tRig& r, tStatus2& s) { r.fifo->setTransferEnable(1, s); }},
      {"FIFO program", [](tRig& r, tStatus2& s) { r.fifo->program(s); }},
      {"interval keeps the old one",
       [](tRig& r, tStatus2& s) {
         r.controller->setUpdateInterval(5, s);
         EXPECT_EQ(r.controller->settings().updateInterval, 1000u);
       }},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRig rig;
    tStatus2 setup;
    rig.configure(setup);
    ASSERT_EQ(setup.getCode(), 0);
    // The pool runs dry after the setup, so the failure belongs to the operation under test.
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, true);
    tStatus2 status;
    c.run(rig, status);
    EXPECT_EQ(status.getCode(), -88710) << "a call that was never made is not a success";
    EXPECT_TRUE(rig.requests().empty());
    // Gives the ids back before the rig is destroyed at the end of the loop body, so that its
    // teardown runs with a working pool.
    nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, false);
  }
}

TEST(tRemoteNoFreeId, StopStillStopsAndTheCountStays) {
  tRig rig;
  tStatus2 status;
  rig.configure(status);
  rig.controller->arm(status);
  rig.device().updatePosition = 30;
  rig.device().segmentPosition = 2;
  rig.device().cycles = 1;
  // Cycle 1, first segment, position 30: 200 + 100 - 30 - 1 = 269. Having this good count matters,
  // because the stop below cannot fetch a last one.
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(status), 269u);
  ASSERT_EQ(status.getCode(), 0);
  rig.board.clearLog();
  nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, true);
  tStatus2 stop;
  rig.controller->stop(stop);
  EXPECT_EQ(stop.getCode(), -88710);
  // The stop reports the error and still changes the local state. If it stayed running, later
  // count queries would go on asking the device.
  EXPECT_FALSE(rig.controller->isRunning()) << "teardown goes on";
  nVQBXL100::tBTIDPoolFactory::setNoFreeId(rig.pool, false);
  tStatus2 after;
  // Ids are available again, so the silence comes from the stopped state. The count is served from
  // memory and the earlier pool error does not return.
  EXPECT_EQ(rig.controller->getGeneratedSampleCount(after), 269u) << "frozen at the last good count";
  EXPECT_EQ(after.getCode(), 0);
  EXPECT_TRUE(rig.requests().empty());
}

TEST(tRemoteNoFreeId, MissingReserverOrTransportIsMissingObject) {
  nSim::tSimBraidBoard board;
  tStatus2 setup;
  nVQBXL100::tBraidTransport* transport = nVQBXL100::tBraidTransport::create(board, {}, setup);
  {
    tStatus2 noPool;
    // The null pool is noticed in the constructor, yet the object exists afterwards and may be
    // called. Each operation has to check for the reserver itself, which the clean status below
    // confirms.
    tBraidQTM3OutputFIFOPrimitive fifo(transport, transport, nullptr, 0, nullptr, noPool);
    EXPECT_EQ(noPool.getCode(), -50004) << "the reserver cannot be attached";
    EXPECT_EQ(fifo.reserver(), nullptr);
    tStatus2 status;
    fifo.setTransferEnable(1, status);
    EXPECT_EQ(status.getCode(), -50004);
  }
  nVQBXL100::iBTIDPool* pool = nVQBXL100::tBTIDPoolFactory::create(setup);
  const uint8_t ids[] = {1};
  pool->initialize(ids, 1, -88710, setup);
  {
    tStatus2 build;
    // The null here is the transport that carries the requests, and the construction accepts it.
    // The fault shows at the first operation that wants to send.
    tBraidQTM3OutputFIFOPrimitive fifo(nullptr, transport, pool, 0, nullptr, build);
    tBraidQTM3OutputTimingControllerPrimitive controller(nullptr, nullptr, transport, pool, &fifo, nullptr, 0,
                                                         nullptr, build);
    ASSERT_EQ(build.getCode(), 0);
    tStatus2 status;
    controller.start(status);
    EXPECT_EQ(status.getCode(), -50004);
    // The single id must be free again after the failed start, whether or not it was taken before
    // the missing transport was noticed.
    EXPECT_EQ(pool->freeCount(), 1u);
  }
  EXPECT_TRUE(board.exchanges().empty());
  // Comes after the inner blocks on purpose: the FIFO and the controller point to the pool and the
  // transport, and both are gone by now.
  nVQBXL100::tBTIDPoolFactory::destroy(pool);
  nVQBXL100::tBraidTransport::destroy(transport);
}

}  // namespace
}  // namespace nBraidOutTest
