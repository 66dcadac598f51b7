/*
 * Puts real registered classes and parked primitives behind a scripted task, so a test drives
 * supervisors through text. The fixture's members register the classes before its constructor
 * parks the primitives and hooks up the configurer. A script from taskHead then creates settings
 * and supervisors by class name, and its set steps reach configureTestSettings as key and value
 * pairs. Afterwards a test looks supervisors up by script name and reads the journal the
 * primitives share.
 */
#include "supervisorFixture.h"

#include "registry/classRegistration.h"
#include "supervisors/tRemotingCalibrationManagerSettings.h"

namespace nSupervisorTests {

tTestClasses::tTestClasses() {
  auto add = [this](const char* name, tCreateFunction create, tClassToken token) {
    nVQJEX100::tString text(name);
    // Held by pointer, so a registration keeps its address when the vector grows.
    _classes.push_back(std::make_unique<tClassImplementation>(text, create, &commonRelease, token));
    EXPECT_TRUE(_classes.back()->isRegistered()) << name;
  };
  add(kTestSettingsClass, &createInstance<tTestSettings>, classTokenOf<tTestSettings>());
  add(kOtherSettingsClass, &createInstance<tOtherSettings>, classTokenOf<tOtherSettings>());
  // The mismatch is deliberate: the token is one class's, the create function another's.
  add(kMisregisteredClass, &createInstance<tOtherSettings>, classTokenOf<tMisregisteredSettings>());
  add(kFrontEndClass, &createInstance<tFrontEndSupervisor>, classTokenOf<tFrontEndSupervisor>());
  add(kTransferClass, &createInstance<tTransferSupervisor>, classTokenOf<tTransferSupervisor>());
  add(kLineClass, &createInstance<tLineSupervisor>, classTokenOf<tLineSupervisor>());
  add(kCalibrationSettingsClass, &createInstance<nVQTESSL100::tRemotingCalibrationManagerSettings>,
      classTokenOf<nVQTESSL100::tRemotingCalibrationManagerSettings>());
}

// Popping from the back undoes the registrations in reverse order, which the vector's own
// destructor does not promise.
tTestClasses::~tTestClasses() {
  while (!_classes.empty()) _classes.pop_back();
}

// Stops at the first bad value; fields set by earlier pairs keep their new values.
void configureTestSettings(tObject& object, const nTaskHarness::tSettingValues& values, tStatus2& status) {
  auto* settings = objectCast<tTestSettings>(&object);
  if (settings == nullptr) {
    setStatus(status, kErrWrongClass, "configureTestSettings", __LINE__);
    return;
  }
  for (const auto& [key, value] : values) {
    uint64_t number = 0;
    // Parsed before the key is known, but a failure counts only after the three text keys, so
    // label=abc passes while index=abc is refused.
    const bool isNumber = nTaskHarness::parseNumber(value, UINT32_MAX, number);
    const uint32_t u32 = static_cast<uint32_t>(number);
    if (key == "type") {
      settings->identifier.setTypeName(value.c_str(), status);
    } else if (key == "board") {
      tGUID guid;
      if (!nTaskHarness::parseGUID(value, guid)) {
        setStatus(status, kErrInvalidArgument, "configureTestSettings", __LINE__);
        return;
      }
      settings->identifier.setDevice(guid);
    } else if (key == "label") {
      settings->label.assign(value.c_str(), value.size());
    } else if (!isNumber) {
      setStatus(status, kErrInvalidArgument, "configureTestSettings", __LINE__);
      return;
    } else if (key == "index") {
      settings->identifier.setIndex(u32);
    } else if (key == "enables") {
      settings->enables = u32;
    } else if (key == "configuration") {
      settings->configuration = u32;
    } else if (key == "peer") {
      settings->peer = u32;
    } else {
      setStatus(status, kErrInvalidArgument, "configureTestSettings", __LINE__);
      return;
    }
  }
}

tTaskFixture::tTaskFixture() {
  tStatus2 status;
  harness.park(tGeneralIdentifier(kBoard, "FrontEnd", 0), frontEndPool, status);
  harness.park(tGeneralIdentifier(kBoard, "Transfer", 0), transferPool, status);
  EXPECT_EQ(status.getCode(), 0);
  harness.addConfigurer(kTestSettingsClass, &configureTestSettings);
}

// The failure is recorded without ending the test, so the caller still gets false and the status
// to examine.
bool tTaskFixture::run(const std::string& script, tStatus2& status) {
  const bool ran = harness.runScript(script, status);
  if (!ran) {
    char text[160];
    status.toString(text, sizeof(text));
    ADD_FAILURE() << "the script stopped: " << harness.why() << " [" << text << "]";
  }
  return ran;
}

tFrontEndSupervisor* tTaskFixture::frontEndSupervisor(const std::string& name) {
  return objectCast<tFrontEndSupervisor>(static_cast<tObject*>(harness.findSupervisor(name)));
}

tTransferSupervisor* tTaskFixture::transferSupervisor(const std::string& name) {
  return objectCast<tTransferSupervisor>(static_cast<tObject*>(harness.findSupervisor(name)));
}

// The supervisors come before the set lines because peer=@fe names one of them, and the configurer
// accepts a peer only as a number. Masks are written in decimal: 0x3F becomes enables=63. The
// differing configurations show up in the journal as "fe.configure 7" and "xfer.configure 9".
std::string taskHead(uint32_t frontEndEnables, uint32_t transferEnables) {
  return std::string("settings feSettings ") + kTestSettingsClass + "\n" + "settings xferSettings " +
         kTestSettingsClass + "\n" + "supervisor fe " + kFrontEndClass + " feSettings\n" + "supervisor xfer " +
         kTransferClass + " xferSettings\n" + "set feSettings board=" + kBoardText +
         " type=FrontEnd index=0 configuration=7 enables=" + std::to_string(frontEndEnables) + "\n" +
         "set xferSettings board=" + kBoardText +
         " type=Transfer index=0 configuration=9 peer=@fe enables=" + std::to_string(transferEnables) + "\n";
}

}  // namespace nSupervisorTests
