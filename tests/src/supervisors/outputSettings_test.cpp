// The settings records of the output, single-point and AO bank supervisors:
// each written and read back into a fresh record keeps its fields and its
// runtime id, a record cut short is refused, and clone makes a record of
// the same class.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aoSupervisorTestSupport.h"
#include "externalForm.h"
#include "supervisors/tAOBankSettings.h"
#include "supervisors/tInputHWTSPControllerSettings.h"
#include "supervisors/tOutputFIFOTransferSettings.h"
#include "supervisors/tOutputHWTSPControllerSettings.h"
#include "supervisors/tOutputTimingControllerSettings.h"

namespace nOutputSettingsTests {
namespace {

using nAOSupervisorTests::kBoard;
using nAOSupervisorTests::tModuleClasses;
using nTaskHarness::tByteFormReader;
using nTaskHarness::tByteFormWriter;
using namespace nVQTESSL100;

// One row per settings class, which lets a single test body treat the classes alike through
// tPrimitiveSettings. The two factories build a new record on each call, so no state passes from
// one check to another.
struct tRecordCase {
  const char* className;
  std::function<std::unique_ptr<tPrimitiveSettings>()> filled;  // every own field off its default
  std::function<std::unique_ptr<tPrimitiveSettings>()> fresh;
  std::function<bool(const tPrimitiveSettings&)> same;         // the filled values
};

// T must be the record's own class: the result of the cast is dereferenced at once. Each row
// therefore uses this with the type its own factories make.
template <class T>
const T& as(const tPrimitiveSettings& s) {
  return *objectCast<T>(static_cast<const tObject*>(&s));
}

std::vector<tRecordCase> cases() {
  return {
      {"nVQTESSL100::tOutputTimingControllerSettings",
       [] {
         auto s = std::make_unique<tOutputTimingControllerSettings>();
         s->record.updateInterval = 50;
         // An element in the variable-length part makes the form carry a length and content, not
         // just fixed fields.
         s->record.extraWords.push_back(3);
         s->primitiveIdentifier = tGeneralIdentifier(kBoard, "AOTiming", 2);
         s->fixedUpdateInterval = 1;
         s->refuseCommit = 1;
         s->fieldD = 7;
         return s;
       },
       [] { return std::make_unique<tOutputTimingControllerSettings>(); },
       [](const tPrimitiveSettings& p) {
         const auto& s = as<tOutputTimingControllerSettings>(p);
         // The identifier is compared by content through equalTo, against a newly built one with
         // the same board, type and index.
         return s.record.updateInterval == 50 && s.record.extraWords.size() == 1 && s.fixedUpdateInterval == 1 &&
                s.refuseCommit == 1 && s.fieldD == 7 &&
                s.primitiveIdentifier.equalTo(&static_cast<const iResourceIdentifier&>(
                    tGeneralIdentifier(kBoard, "AOTiming", 2)));
       }},
      {"nVQTESSL100::tOutputFIFOTransferSettings",
       [] {
         auto s = std::make_unique<tOutputFIFOTransferSettings>();
         s->bytesPerWrite = 4;
         s->bytesPerSet = 6;
         s->finite = 1;
         // This value needs more than 32 bits: a form that kept just the low half would read back
         // as 1.
         s->totalSets = 0x100000001ull;
         s->timingSupervisorID = 3;
         return s;
       },
       [] { return std::make_unique<tOutputFIFOTransferSettings>(); },
       [](const tPrimitiveSettings& p) {
         const auto& s = as<tOutputFIFOTransferSettings>(p);
         // secondPeerID was left alone by the factory, so its default of 0xFFFFFFFF has to come
         // through the form unchanged too.
         return s.bytesPerWrite == 4 && s.bytesPerSet == 6 && s.finite == 1 && s.totalSets == 0x100000001ull &&
                s.timingSupervisorID == 3 && s.secondPeerID == 0xFFFFFFFF;
       }},
      {"nVQTESSL100::tOutputDMATransferSettings",
       [] {
         auto s = std::make_unique<tOutputDMATransferSettings>();
         // Negative values show that the sign survives the form.
         s->word0 = -5;
         s->word2 = -1;
         s->word4 = 9;
         // One element of the array is set, at an index other than 0, so a value read into the
         // wrong slot shows up.
         s->peers[1] = 4;
         s->trailingID = 8;
         return s;
       },
       [] { return std::make_unique<tOutputDMATransferSettings>(); },
       [](const tPrimitiveSettings& p) {
         const auto& s = as<tOutputDMATransferSettings>(p);
         return s.word0 == -5 && s.word2 == -1 && s.word4 == 9 && s.peers[1] == 4 && s.trailingID == 8;
       }},
      {"nVQTESSL100::tOutputHWTSPControllerSettings",
       [] {
         auto s = std::make_unique<tOutputHWTSPControllerSettings>();
         s->record.lateLimit = 5;
         s->record.channels.push_back(1);
         s->peers[2] = 6;
         s->noStatusChecks = 1;
         return s;
       },
       [] { return std::make_unique<tOutputHWTSPControllerSettings>(); },
       [](const tPrimitiveSettings& p) {
         const auto& s = as<tOutputHWTSPControllerSettings>(p);
         return s.record.lateLimit == 5 && s.record.channels.size() == 1 && s.peers[2] == 6 && s.noStatusChecks == 1;
       }},
      {"nVQTESSL100::tInputHWTSPControllerSettings",
       [] {
         auto s = std::make_unique<tInputHWTSPControllerSettings>();
         s->record.samplesPerRecord = 3;
         s->peer2 = 2;
         s->noStatusChecks = 1;
         return s;
       },
       [] { return std::make_unique<tInputHWTSPControllerSettings>(); },
       [](const tPrimitiveSettings& p) {
         const auto& s = as<tInputHWTSPControllerSettings>(p);
         // peer2 was set and peer1 was not, so a mix-up of the two in writing or reading would
         // fail here.
         return s.record.samplesPerRecord == 3 && s.peer2 == 2 && s.peer1 == 0xFFFFFFFF && s.noStatusChecks == 1;
       }},
      {"nVQTESSL100::tAOBankSettings",
       [] {
         auto s = std::make_unique<tAOBankSettings>();
         // The count comes first, because entry(1) needs two entries to exist.
         s->setEntryCount(2);
         // Filling the second entry and not the first shows that reading goes on correctly past
         // one whole entry.
         s->entry(1).b0 = 7;
         s->entry(1).b1 = -2;
         s->entry(1).identifier = tGeneralIdentifier(kBoard, "AOBank", 1);
         return s;
       },
       [] { return std::make_unique<tAOBankSettings>(); },
       [](const tPrimitiveSettings& p) {
         const auto& s = as<tAOBankSettings>(p);
         tStatus2 status;
         const tAOBankEntry* e = s.getChannelEntry(1, status);
         // The pointer is tested before its fields are read, so a missing entry makes the
         // comparison false instead of crashing.
         return s.getEntryCount(status) == 2 && e != nullptr && e->b0 == 7 && e->b1 == -2;
       }},
  };
}

// Each record goes through three independent checks: a full round trip, a form one byte short, and
// a clone. Failures inside the loop carry the class name through the trace.
TEST(OutputSettings, EachRecordReadsBackClonesAndRefusesAShortForm) {
  std::vector<std::string> names;
  for (const tRecordCase& c : cases()) names.push_back(c.className);
  // The classes of the whole table are registered before the first record is built, and stay so
  // until the loop is done.
  tModuleClasses classes{names};
  for (const tRecordCase& c : cases()) {
    SCOPED_TRACE(c.className);
    auto filled = c.filled();
    // The runtime id is not among the values that same() compares, so it gets its own check after
    // reading.
    filled->setRuntimePrimitiveID(17);
    tByteFormWriter writer;
    int32_t code = 0;
    filled->writeExternal(writer, code);
    ASSERT_EQ(code, 0);
    const std::vector<uint8_t> bytes = writer.bytes();  // the reader keeps no copy
    // Starting from defaults means that matching values can have come only from the form.
    auto back = c.fresh();
    tByteFormReader reader(bytes);
    back->readExternal(reader, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(c.same(*back));
    EXPECT_EQ(back->getRuntimePrimitiveID(), 17u);

    std::vector<uint8_t> cut = bytes;
    // One missing byte is the smallest possible cut. It is noticed only if reading goes right up
    // to the last byte, so this also shows that the end of the form is used.
    cut.pop_back();
    tByteFormReader shortReader(cut);
    auto partial = c.fresh();
    // A separate code, so the result of the full read cannot stand in for that of the short one.
    int32_t shortCode = 0;
    partial->readExternal(shortReader, shortCode);
    EXPECT_LT(shortCode, 0) << "a form cut short";

    int32_t cloneCode = 0;
    // The clone comes back as a plain tObject pointer that the caller must dispose of.
    tObject* copy = filled->clone(cloneCode);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(cloneCode, 0);
    EXPECT_TRUE(c.same(*objectCast<tPrimitiveSettings>(copy)));
    int32_t dropped = 0;
    // The copy goes back through its class's deleteInstance and not through delete, so the class
    // that made it also frees it.
    filled->getClass(dropped)->deleteInstance(copy, dropped);
  }
}

}  // namespace
}  // namespace nOutputSettingsTests
