// Every supervisor's settings record read through the broker's reader from
// arbitrary bytes: the framework hands the form over, so its counts, lists
// and strings are outside input. The first byte picks the record. A form
// that reads without an error is one the record can stand behind: written
// out and read into a fresh record it reads without an error and writes the
// same bytes again. (The front end's record has its own target, which also
// holds it unchanged by a failed read.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "externalForm.h"
#include "supervisors/tAOBankSettings.h"
#include "supervisors/tAOImmedTransferSettings.h"
#include "supervisors/tAO_DACSettings.h"
#include "supervisors/tAnalogTriggerSettings.h"
#include "supervisors/tCalPWMSettings.h"
#include "supervisors/tDMMSettings.h"
#include "supervisors/tEEPROMSettings.h"
#include "supervisors/tInputDMATransferSettings.h"
#include "supervisors/tInputHWTSPControllerSettings.h"
#include "supervisors/tInputImmediateTransferSettings.h"
#include "supervisors/tInputTimingControllerSettings.h"
#include "supervisors/tOutputFIFOTransferSettings.h"
#include "supervisors/tOutputHWTSPControllerSettings.h"
#include "supervisors/tOutputTimingControllerSettings.h"
#include "supervisors/tQTM3CDIOImmedDigSettings.h"
#include "supervisors/tQTM3ChangeDetectionSettings.h"
#include "supervisors/tRemotingCalibrationManagerSettings.h"
#include "supervisors/tTemperatureSensorSettings.h"

using nTaskHarness::tByteFormReader;
using nTaskHarness::tByteFormWriter;
using namespace nVQTESSL100;

namespace {

template <class tRecord>
std::vector<uint8_t> formOf(const tRecord& record, int32_t& code) {
  tByteFormWriter writer;
  record.writeExternal(writer, code);
  return writer.bytes();
}

template <class tRecord>
void readAndCheck(const uint8_t* data, size_t size) {
  tRecord record;
  tByteFormReader reader(data, size);
  int32_t readCode = 0;
  record.readExternal(reader, readCode);
  if (readCode != 0) return;
  int32_t writeCode = 0;
  const std::vector<uint8_t> once = formOf(record, writeCode);
  if (writeCode != 0) return;  // only an allocation can fail here

  tRecord again;
  tByteFormReader second(once.data(), once.size());
  int32_t againCode = 0;
  again.readExternal(second, againCode);
  if (againCode != 0 || second.bytesLeft() != 0) std::abort();
  writeCode = 0;
  const std::vector<uint8_t> twice = formOf(again, writeCode);
  if (writeCode == 0 && twice != once) std::abort();
}

using tReader = void (*)(const uint8_t*, size_t);

constexpr tReader kReaders[] = {
    readAndCheck<tAOBankSettings>,
    readAndCheck<tAOImmedTransferSettings>,
    readAndCheck<tAORefactorDACSettings>,
    readAndCheck<tAORefactorMemoryMappedSettings>,
    readAndCheck<tAnalogTriggerSettings>,
    readAndCheck<tCalPWMSettings>,
    readAndCheck<tDMMSettings>,
    readAndCheck<tEEPROMSettings>,
    readAndCheck<tInputDMATransferSettings>,
    readAndCheck<tInputHWTSPControllerSettings>,
    readAndCheck<tInputImmediateTransferSettings>,
    readAndCheck<tInputTimingControllerSettings>,
    readAndCheck<tOutputFIFOTransferSettings>,
    readAndCheck<tOutputDMATransferSettings>,
    readAndCheck<tOutputHWTSPControllerSettings>,
    readAndCheck<tOutputTimingControllerSettings>,
    readAndCheck<tQTM3CDIOImmedDigSettings>,
    readAndCheck<tQTM3ChangeDetectionSettings>,
    readAndCheck<tRemotingCalibrationManagerSettings>,
    readAndCheck<tTemperatureSensorSettings>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])](data + 1, size - 1);
  return 0;
}
