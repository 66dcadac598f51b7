// Test doubles of the supervisor tests: a primitive that journals every
// call and fails the ones it is told to, settings and supervisors on the
// module's frames, their class registrations, and a fixture with a harness
// and parked primitives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/identifiers.h"
#include "objects/tClass.h"
#include "objects/tString.h"
#include "supervisors/tParameterBlockValidateHelper.h"
#include "supervisors/tPrimitiveLeafPool.h"
#include "supervisors/tSettingsFrame.h"
#include "supervisors/tSupervisorFrame.h"
#include "taskHarness.h"
#include "toolbox/tSingularLinker.h"

namespace nSupervisorTests {

using T = tSupervisorStateTracker;

// Every call as "<name>.<operation>[ arguments]", in one journal shared by
// all primitives of a test, so the order across primitives shows.
class tJournalingPrimitive {
 public:
  tJournalingPrimitive(std::string name, std::vector<std::string>& journal)
      : _name(std::move(name)), _journal(journal) {}

  void failOn(const std::string& operation, int32_t code) { _codes[operation] = code; }

  void commit(tStatus2& s) { call("commit", s); }
  void start(tStatus2& s) { call("start", s); }
  void stop(tStatus2& s) { call("stop", s); }
  void uncommit(tStatus2& s) { call("uncommit", s); }
  void arm(tStatus2& s) { call("arm", s); }
  void disarm(tStatus2& s) { call("disarm", s); }
  void configure(uint32_t value, tStatus2& s) {
    if (call("configure", s, std::to_string(value))) configured = value;
  }
  void setRange(uint32_t index, int32_t mantissa, int16_t exponent, uint16_t unit, tStatus2& s) {
    call("setRange", s,
         std::to_string(index) + " " + std::to_string(mantissa) + "e" + std::to_string(exponent) + " u" +
             std::to_string(unit));
  }
  void setInputs(uint32_t a, uint32_t b, uint32_t c, tStatus2& s) {
    call("setInputs", s, std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  }
  void attachTiming(tJournalingPrimitive* timing, tStatus2& s) {
    if (call("attachTiming", s, timing == nullptr ? "null" : timing->_name)) this->timing = timing;
  }

  const std::string& name() const { return _name; }
  uint32_t configured = 0;
  tJournalingPrimitive* timing = nullptr;

 private:
  // False when the operation was told to fail (and did).
  bool call(const std::string& operation, tStatus2& s, const std::string& arguments = "") {
    _journal.push_back(_name + "." + operation + (arguments.empty() ? "" : " " + arguments));
    auto it = _codes.find(operation);
    if (it == _codes.end()) return true;
    setStatus(s, it->second, _name.c_str(), 1);
    return it->second >= 0;
  }

  std::string _name;
  std::vector<std::string>& _journal;
  std::map<std::string, int32_t> _codes;
};

// The leaf-pool kinds a front end and a transfer primitive are parked in.
struct tFrontEndKind;
struct tTransferKind;
using tFrontEndPool =
    nVQTESSL100::tPrimitiveLeafPool<tJournalingPrimitive, tExclusiveReservationStrategy, tFrontEndKind>;
using tTransferPool =
    nVQTESSL100::tPrimitiveLeafPool<tJournalingPrimitive, tExclusiveReservationStrategy, tTransferKind>;
using tLinePool = nVQTESSL100::tPrimitiveLeafPool<tJournalingPrimitive, tMaskedReservationStrategy, tFrontEndKind>;

// Settings of the test supervisors: the resource, the generic codes to
// enable (tracker enable bits), a value for the primitive, the peer's
// runtime id, and a label (the container that can fail).
class tTestSettings : public nVQTESSL100::tSettingsFrame<tTestSettings> {
 public:
  tTestSettings() = default;
  tTestSettings(const tTestSettings& other) : tObject(), tSettingsFrame(other) { *this = other; }
  tTestSettings& operator=(const tTestSettings& other) {
    if (this == &other) return *this;
    identifier = other.identifier;
    enables = other.enables;
    configuration = other.configuration;
    peer = other.peer;
    label.assign(other.label.c_str(), other.label.size());
    tSettingsFrame::operator=(other);
    return *this;
  }

  const iResourceIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return identifier.isSound() && !label.failed(); }
  void writeFields(iObjectWriter& w, int32_t& s) const {
    identifier.writeExternal(w, s);
    w.writeU32(enables, s);
    w.writeU32(configuration, s);
    w.writeU32(peer, s);
    w.writeString(label.c_str(), label.size(), s);
  }
  void readFields(iObjectReader& r, int32_t& s) {
    identifier.readExternal(r, s);
    enables = r.readU32(s);
    configuration = r.readU32(s);
    peer = r.readU32(s);
    r.readString(label, s);
  }

  tGeneralIdentifier identifier;
  uint32_t enables = 0;
  uint32_t configuration = 0;
  uint32_t peer = 0xFFFFFFFF;
  nVQJEX100::tString label;

  VQ_OBJECT_CASTS(tTestSettings, tSettingsFrame<tTestSettings>)
};

// A settings class of another kind.
class tOtherSettings : public nVQTESSL100::tSettingsFrame<tOtherSettings> {
 public:
  const iResourceIdentifier& getIdentifier() const { return identifier; }
  bool isSound() const { return true; }
  void writeFields(iObjectWriter&, int32_t&) const {}
  void readFields(iObjectReader&, int32_t&) {}
  tGeneralIdentifier identifier;
  VQ_OBJECT_CASTS(tOtherSettings, tSettingsFrame<tOtherSettings>)
};

// A class whose broker record makes objects of another class.
class tMisregisteredSettings : public nVQTESSL100::tSettingsFrame<tMisregisteredSettings> {
 public:
  bool isSound() const { return true; }
  void writeFields(iObjectWriter&, int32_t&) const {}
  void readFields(iObjectReader&, int32_t&) {}
  VQ_OBJECT_CASTS(tMisregisteredSettings, tSettingsFrame<tMisregisteredSettings>)
};

// Own codes of the front-end supervisor; numerically the tracker's
// release and unlink pseudo-codes.
inline constexpr uint32_t kSetRange = 0x1007;
inline constexpr uint32_t kSetInputs = 0x1008;
inline constexpr uint32_t kReadBack = 0x2000;

template <class tPool>
class tTestSupervisorOf : public nVQTESSL100::tSupervisorFrame<tTestSettings, tPool> {
  using tBase = nVQTESSL100::tSupervisorFrame<tTestSettings, tPool>;

 public:
  // Something after a generic code's step fails with this code.
  void failAfter(uint32_t code, int32_t error) {
    _failAfterCode = code;
    _failAfterError = error;
  }

 protected:
  void setEnableFlags(tStatus2& s) override {
    const uint32_t m = this->_settings.enables;
    this->_tracker.setEnabled1(m & T::kEnable1, s);
    this->_tracker.setEnabled4100(m & T::kEnable4100, s);
    this->_tracker.setEnabled2(m & T::kEnable2, s);
    this->_tracker.setEnabled3(m & T::kEnable3, s);
    this->_tracker.setEnabled4101(m & T::kEnable4101, s);
    this->_tracker.setEnabled4(m & T::kEnable4, s);
  }
  void applySettings(tJournalingPrimitive& p, tStatus2& s) override { p.configure(this->_settings.configuration, s); }
  void afterGenericCode(uint32_t code, tJournalingPrimitive&, tStatus2& s) override {
    if (code == _failAfterCode) setStatus(s, _failAfterError, "afterGenericCode", 1);
  }

 private:
  uint32_t _failAfterCode = 0;
  int32_t _failAfterError = 0;
};

// The front-end supervisor: its own two codes read their in block.
class tFrontEndSupervisor : public tTestSupervisorOf<tFrontEndPool> {
 public:
  VQ_OBJECT_CASTS(tFrontEndSupervisor, tTestSupervisorOf<tFrontEndPool>)

 protected:
  bool controlOwnCode(uint32_t code, iControlParameterBlock* in, iControlParameterBlock* out, tStatus2& s) override {
    using nVQTESSL100::tParameterBlockReads;
    using nVQTESSL100::tParameterBlockValidateHelper;
    if (code == kReadBack) {
      // Writes the primitive's configured value and a marker; an out block
      // without room for both is refused like a short in block.
      tParameterBlockValidateHelper::checkBlock(out, s);
      if (failed(s)) return true;
      int32_t scratch = 0;
      out->setU32(getPrimitive()->configured, scratch);
      out->setU16(0xBEEF, scratch);
      tParameterBlockValidateHelper::checkReads(scratch, s);
      return true;
    }
    if (code != kSetRange && code != kSetInputs) return false;
    tParameterBlockValidateHelper::checkBlock(in, s);
    if (failed(s)) return true;
    tParameterBlockReads reads(*in);
    if (code == kSetRange) {
      const uint32_t index = reads.u32();
      const int32_t mantissa = reads.i32();
      const int16_t exponent = reads.i16();
      const uint16_t unit = reads.u16();
      reads.check(s);
      if (!failed(s)) getPrimitive()->setRange(index, mantissa, exponent, unit, s);
    } else {
      const uint32_t a = reads.u32();
      const uint32_t b = reads.u32();
      const uint32_t c = reads.u32();
      reads.check(s);
      if (!failed(s)) getPrimitive()->setInputs(a, b, c, s);
    }
    return true;
  }
};

// The transfer supervisor: links the front-end supervisor named by the
// settings' peer and hands its primitive to its own.
struct tTimingLink {
  using tPeer = tFrontEndSupervisor;
  using tTarget = tJournalingPrimitive;
  using tLinked = tJournalingPrimitive;
  static tLinked* peerPrimitive(tPeer& peer, tStatus2&) { return peer.getPrimitive(); }
  static void attach(tTarget& target, tLinked* linked, tStatus2& s) { target.attachTiming(linked, s); }
};

class tTransferSupervisor : public tTestSupervisorOf<tTransferPool> {
 public:
  void initialize(const iPrimitiveSettings& settings, iRuntimeFacade* facade, tStatus2& s) override {
    if (!failed(s) && !_linkerAdded) {
      addLinker(_timing, s);
      _linkerAdded = !failed(s);
    }
    tTestSupervisorOf::initialize(settings, facade, s);
  }
  void releaseResource(tStatus2& s) override {
    if (failed(s)) return;
    _timing.setTarget(nullptr);
    tTestSupervisorOf::releaseResource(s);
  }
  const nVQTESSL100::tSupervisorCore* core() const { return this; }
  tFrontEndSupervisor* peer() const { return _timing.getPeer(); }

  VQ_OBJECT_CASTS(tTransferSupervisor, tTestSupervisorOf<tTransferPool>)

 protected:
  void setEnableFlags(tStatus2& s) override {
    tTestSupervisorOf::setEnableFlags(s);
    _timing.setRuntimeID(_settings.peer);
  }
  void applySettings(tJournalingPrimitive& p, tStatus2& s) override {
    tTestSupervisorOf::applySettings(p, s);
    _timing.setTarget(&p);
  }

 private:
  tSingularLinker<tTimingLink> _timing;
  bool _linkerAdded = false;
};

// A supervisor that reserves lines of a pool by mask: its settings name the
// pool, and it chains a selector of its own (the settings' configuration as
// the line mask) after that identifier.
class tLineSupervisor : public tTestSupervisorOf<tLinePool> {
 public:
  VQ_OBJECT_CASTS(tLineSupervisor, tTestSupervisorOf<tLinePool>)

 protected:
  void prepareEnableFlags(tStatus2&) override { _settings.identifier.setNextIdentifier(&_lines); }
  void setEnableFlags(tStatus2& s) override {
    tTestSupervisorOf::setEnableFlags(s);
    _lines.setMask(_settings.configuration);
  }

 private:
  tMaskedIdentifier _lines;
};

inline const char* const kTestSettingsClass = "nVQTESTS::tTestSettings";
inline const char* const kOtherSettingsClass = "nVQTESTS::tOtherSettings";
inline const char* const kMisregisteredClass = "nVQTESTS::tMisregisteredSettings";
inline const char* const kFrontEndClass = "nVQTESTS::tFrontEndSupervisor";
inline const char* const kTransferClass = "nVQTESTS::tTransferSupervisor";
inline const char* const kLineClass = "nVQTESTS::tLineSupervisor";
inline const char* const kCalibrationSettingsClass = "nVQTESSL100::tRemotingCalibrationManagerSettings";

// The test classes registered with the broker for as long as it lives.
class tTestClasses {
 public:
  tTestClasses();
  ~tTestClasses();
  tTestClasses(const tTestClasses&) = delete;
  tTestClasses& operator=(const tTestClasses&) = delete;

 private:
  std::vector<std::unique_ptr<tClassImplementation>> _classes;
};

inline const tGUID kBoard{{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
inline const tGUID kOtherBoard{{0x55555555, 0x66666666, 0x77777777, 0x88888888}};
inline const char* const kBoardText = "11111111222222223333333344444444";
inline constexpr uint32_t kAllCodes = 0x3F;

// The configurer of the test settings for `set` steps: type= index= board=
// enables= configuration= peer= label=.
void configureTestSettings(tObject& settings, const nTaskHarness::tSettingValues& values, tStatus2& status);

// A harness with a front end and a transfer primitive parked on the board,
// as "FrontEnd" 0 and "Transfer" 0.
class tTaskFixture : public testing::Test {
 protected:
  tTaskFixture();

  std::vector<std::string> journal;
  tJournalingPrimitive frontEnd{"fe", journal};
  tJournalingPrimitive transfer{"xfer", journal};
  tFrontEndPool frontEndPool{&frontEnd};
  tTransferPool transferPool{&transfer};
  // Parked by the tests that need them (pools must outlive the harness).
  tJournalingPrimitive spare{"fe1", journal};
  tFrontEndPool sparePool{&spare};
  tJournalingPrimitive stranger{"stranger", journal};
  tTransferPool strangerPool{&stranger};
  tFrontEndPool emptyPool{nullptr};
  tJournalingPrimitive lines{"lines", journal};
  tLinePool linePool{&lines};
  tTestClasses classes;
  nTaskHarness::tTaskHarness harness;

  // Runs the script; a failure shows the harness's reason.
  bool run(const std::string& script, tStatus2& status);
  bool run(const std::string& script) {
    tStatus2 status;
    return run(script, status);
  }
  tFrontEndSupervisor* frontEndSupervisor(const std::string& name = "fe");
  tTransferSupervisor* transferSupervisor(const std::string& name = "xfer");
};

// The two-supervisor task every lifecycle test starts from: settings and
// supervisors created, front end first.
std::string taskHead(uint32_t frontEndEnables = kAllCodes, uint32_t transferEnables = kAllCodes);

}  // namespace nSupervisorTests
