// Doubles of the output supervisor tests: an output FIFO whose state and
// write sizes the test chooses and which journals every write, and an
// output timing controller that journals the calls the supervisors make.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "primitives/output/iOutputTimingController.h"
#include "support/status.h"

namespace nOutputSupervisorTests {

using tJournal = std::vector<std::string>;

// A FIFO driven by its public fields: a test sets how much a write takes and whether the FIFO is
// full, then reads the counters and the journal. The event and endpoint calls do nothing.
class tRecordingFIFO final : public nVQTESSP100::iOutputFIFOPrimitive {
 public:
  // Keeps a reference, so the journal must outlive the FIFO.
  explicit tRecordingFIFO(tJournal& journal) : _j(journal) {}

  // Each write: "write <offset from the buffer's start> <bytes>"; it takes
  // at most `takes` bytes (0: all asked).
  uint32_t writeSamples(const uint8_t* buffer, uint32_t byteCount, tStatus2& status) override {
    // A status that already failed leaves no trace: no journal entry, no count and no hook.
    if (failed(status)) return 0;
    // With takes at 3, a request for 4 bytes takes 3 and a request for 2 takes 2.
    const uint32_t took = takes == 0 || takes > byteCount ? byteCount : takes;
    // The journal shows the bytes asked for, while the byte counter below adds up those taken.
    _j.push_back("write " + std::to_string(buffer - base) + " " + std::to_string(byteCount));
    bytes += took;
    ++writes;
    // The hook runs after the counters are raised, so it sees the current write included: writes
    // is 3 during the third one. What it changes, such as full, applies from the next poll.
    if (afterWrite) afterWrite();
    return took;
  }
  bool isState1(tStatus2&) override { return false; }
  // The one state a test can steer. Counting the polls lets a test show that a writer really
  // waited on the FIFO.
  bool isState3(tStatus2& status) override {
    if (failed(status)) return false;
    ++polls;
    return full;
  }
  bool isState2(tStatus2&) override { return false; }
  uint32_t getStatusBit17(tStatus2&) override { return 0; }
  uint32_t getStatusBit26(tStatus2&) override { return 0; }
  void start(tStatus2& status) override {
    // Prefixed so that it can be told from the controller's own start in a shared journal.
    if (!failed(status)) _j.push_back("fifo.start");
  }
  void startIfNotStarted(tStatus2&) override {}
  void setTransferEnable(uint8_t, tStatus2&) override {}
  void setEndpoint(uint32_t, tStatus2&) override {}
  void resetEndpoint(tStatus2&) override {}
  void attachEventObserver(nVQTESSP100::iOutputTimingEventSink*, tStatus2&) override {}
  void detachEventObserver(tStatus2&) override {}
  void acknowledgeEvents(tStatus2&) override {}
  void enableEvents(tStatus2&) override {}
  void disableEvents(tStatus2&) override {}

  // Must point to the start of the buffer being written before the first write, since the offsets
  // are computed against it.
  const uint8_t* base = nullptr;
  uint32_t takes = 0;
  bool full = false;
  uint64_t bytes = 0;
  uint32_t writes = 0;
  uint32_t polls = 0;
  std::function<void()> afterWrite;

 private:
  tJournal& _j;
};

// The operations of interest pass through call(), which journals them and can make them fail; the
// rest are empty or return fixed values.
class tRecordingTimingController final : public nVQTESSP100::iOutputTimingController {
 public:
  // FIFO and controller write to the same journal, so the order of their calls relative to each
  // other can be checked.
  explicit tRecordingTimingController(tJournal& journal) : fifo(journal), _j(journal) {}

  // The operation is named without arguments: "setUpdateInterval" also matches the journal text
  // "setUpdateInterval 50". The failure stays in force for later calls.
  void failOn(const std::string& operation, int32_t code) { _codes[operation] = code; }

  // Only what the tests look at is kept: a copy of the record would hold
  // memory across the allocation sweeps' runs.
  void setSettings(const tOutputTimingSettingsData& s, tStatus2& status) override {
    // The fields change only if the call succeeded, so a failure set through failOn leaves the old
    // values.
    if (call("setSettings", status)) {
      updateInterval = s.updateInterval;
      schedulerSupervisorID = s.schedulerSupervisorID;
    }
  }
  void setProgrammingParams(const nVQTESSP100::tOutputProgrammingParams& p, tStatus2& status) override {
    std::string text;
    // Joins the values in array order with commas between them and none in front, so a test can
    // compare the whole set as one string.
    for (uint32_t v : p) text += (text.empty() ? "" : ",") + std::to_string(v);
    call("setProgrammingParams " + text, status);
  }
  void commit(tStatus2& s) override { call("commit", s); }
  void arm(tStatus2& s) override { call("arm", s); }
  void start(tStatus2& s) override { call("start", s); }
  void stop(tStatus2& s) override { call("stop", s); }
  void disarm(tStatus2& s) override { call("disarm", s); }
  void uncommit(tStatus2& s) override { call("uncommit", s); }
  void setTrigger1Enable(uint32_t, tStatus2&) override {}
  void strobeCommandBit16WhenIdle(tStatus2&) override {}
  void setUpdateInterval(uint32_t interval, tStatus2& s) override {
    call("setUpdateInterval " + std::to_string(interval), s);
  }
  // Returns a reference to the public field, so a change made by a test is seen through a
  // reference obtained earlier.
  const uint64_t& getGeneratedSampleCount(tStatus2&) override { return generated; }
  uint32_t getStatusBit21(tStatus2&) override { return 0; }
  uint32_t getStatusBit23(tStatus2&) override { return 0; }
  uint32_t getStatusBit25(tStatus2&) override { return 0; }
  uint32_t acknowledgeTrigger2Event(tStatus2&) override { return 0; }
  void enableTrigger2Events(tStatus2&) override {}
  void disableTrigger2Events(tStatus2&) override {}
  void armWithBusStrobe(uint16_t, tStatus2&) override {}
  uint32_t disarmWithBusStrobe(tStatus2&) override { return 0; }
  bool usesSegmentEvents() const override { return false; }
  bool usesFIFOEvents() const override { return false; }
  void attachSegmentObserver(nVQTESSP100::iOutputTimingEventSink*, tStatus2&) override {}
  void detachSegmentObserver(tStatus2&) override {}
  uint32_t getSegmentEventSeen() const override { return 0; }
  void claimFirst(nVQQTM3R100::iPLLObserver*, tStatus2&) override {}
  void releaseFirst(tStatus2&) override {}
  void claimSecond(nVQQTM3R100::iPLLObserver*, tStatus2&) override {}
  void releaseSecond(tStatus2&) override {}
  void attachTrigger2Observer(nVQTESSP100::iOutputTimingEventSink*, tStatus2&) override {}
  void detachTrigger2Observer(tStatus2&) override {}
  void setSampleCountObserver(nVQTESSP100::iSampleCountObserver* o, tStatus2& s) override {
    // A null observer is journaled and stored as well, which is how detaching becomes visible. A
    // failed call keeps the previous observer.
    if (call(std::string("setSampleCountObserver ") + (o ? "action" : "null"), s)) observer = o;
  }
  nVQTESSP100::iOutputFIFOPrimitive* getFIFO() const override {
    // The interface asks for a writable FIFO from a const method, hence the cast. With withFIFO
    // false, the controller acts as one that has no FIFO.
    return withFIFO ? const_cast<tRecordingFIFO*>(&fifo) : nullptr;
  }
  nVQQTM3R100::iHardwareEventNotifier* getEventNotifier() const override { return nullptr; }
  int32_t getBlockErrorCode() const override { return 0; }

  uint32_t updateInterval = 0;
  uint32_t schedulerSupervisorID = 0;
  nVQTESSP100::iSampleCountObserver* observer = nullptr;
  uint64_t generated = 0;
  bool withFIFO = true;
  tRecordingFIFO fifo;

 private:
  // Returns true if the operation may take effect. An earlier error stops it before the journal; a
  // failure set by the test comes after the entry, so the journal still shows the attempt.
  bool call(const std::string& what, tStatus2& s) {
    if (failed(s)) return false;
    _j.push_back(what);
    // Cuts the text at the first space to get the operation's name. Without a space, find returns
    // npos and substr keeps the whole text.
    const std::string name = what.substr(0, what.find(' '));
    auto it = _codes.find(name);
    if (it == _codes.end()) return true;
    setStatus(s, it->second, "controller", 1);
    return false;
  }
  tJournal& _j;
  std::map<std::string, int32_t> _codes;
};

}  // namespace nOutputSupervisorTests
