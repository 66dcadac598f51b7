/*
 * Builds the scripted AO write task that the supervisor tests run and the harness it runs in. The
 * fixture's constructor registers the configurers and parks three journaling channels, so a test
 * needs only a script from aoTaskHead plus the steps it wants. That head declares settings and
 * supervisors without setting anything up. The lookup helpers then fetch a supervisor by its
 * script name for direct checks.
 */
#include "aoSupervisorTestSupport.h"

#include <cstring>

#include "registry/classRegistration.h"

namespace nAOSupervisorTests {

std::vector<std::string> allAOClasses() {
  return {kDACSettings,  kTransferSettings, kMappedSettings, kDACSupervisor, kTransferSupervisor,
          kPlainFactory, kPolyFactory,      kPlainPrimitive, kPolyPrimitive};
}

void parkChannels(nTaskHarness::tTaskHarness& harness,
                  std::vector<std::unique_ptr<nVQTESSL100::tAO_DACLeafPool>>& pools,
                  const std::vector<iAO_DACPrimitive*>& channels, tStatus2& status) {
  for (size_t i = 0; i < channels.size(); ++i) {
    // Each pool is held by pointer, so its address stays the same when the vector grows after the
    // harness was given a reference to it.
    pools.push_back(std::make_unique<nVQTESSL100::tAO_DACLeafPool>(channels[i]));
    harness.park(tGeneralIdentifier(kBoard, "AO_DAC", static_cast<uint32_t>(i)), *pools.back(), status);
  }
}

std::string aoTaskHead(uint32_t channels, const std::string& factory, const std::string& transferExtra) {
  std::string script = "settings ds " + std::string(kDACSettings) + "\n";
  script += "set ds channels=" + std::to_string(channels);
  for (uint32_t c = 0; c < channels; ++c) {
    const std::string k = std::to_string(c);
    // s4 is the channel number plus one, so channel 1 carries s4=2 and a journal shows whose
    // settings arrived where.
    script += " " + k + ".board=" + kBoardText + " " + k + ".type=AO_DAC " + k + ".index=" + k + " " + k +
              ".s4=" + std::to_string(c + 1);
  }
  script += "\nsettings ts " + std::string(kTransferSettings) + "\n";
  script += "supervisor dac " + std::string(kDACSupervisor) + " ds\n";
  script += "supervisor xfer " + std::string(kTransferSupervisor) + " ts\n";
  // This line comes after both supervisors because dac=@dac refers to the one named dac.
  script += "set ts stride=2 dac=@dac factory=" + factory + (transferExtra.empty() ? "" : " " + transferExtra) + "\n";
  return script;
}

tAOTaskFixture::tAOTaskFixture() {
  nTaskHarness::addModuleConfigurers(harness);
  tStatus2 status;
  parkChannels(harness, pools, {&ch0, &ch1, &ch2}, status);
  EXPECT_EQ(status.getCode(), 0);
}

bool tAOTaskFixture::run(const std::string& script, tStatus2& status) {
  const bool ran = harness.runScript(script, status);
  // The failure is non-fatal and reports why the script stopped; callers assert on the result to
  // end the test.
  if (!ran) ADD_FAILURE_AT(__FILE__, __LINE__) << "stopped: " << harness.why() << " (" << status.getCode() << ")";
  return ran;
}

nVQTESSL100::tAO_DACSupervisor* tAOTaskFixture::dac(const std::string& name) {
  return objectCast<nVQTESSL100::tAO_DACSupervisor>(static_cast<tObject*>(harness.findSupervisor(name)));
}

nVQTESSL100::tAOImmedTransferSupervisor* tAOTaskFixture::transfer(const std::string& name) {
  return objectCast<nVQTESSL100::tAOImmedTransferSupervisor>(static_cast<tObject*>(harness.findSupervisor(name)));
}

}  // namespace nAOSupervisorTests
