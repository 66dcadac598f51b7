// The AI front end's settings record read through the broker's reader from
// arbitrary bytes: the framework hands the form over, so its counts and
// strings are outside input. A form that reads without an error writes back
// to exactly the bytes it consumed; one that fails leaves the record as it
// was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "externalForm.h"
#include "supervisors/tAIScanningFrontEndSettings.h"

using nTaskHarness::tByteFormReader;
using nTaskHarness::tByteFormWriter;
using nVQTESSL100::tAIScanningFrontEndSettings;

namespace {

std::vector<uint8_t> formOf(const tAIScanningFrontEndSettings& record, int32_t& code) {
  tByteFormWriter writer;
  record.writeExternal(writer, code);
  return writer.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tAIScanningFrontEndSettings record;
  record.controlEnabled = 3;
  int32_t code = 0;
  const std::vector<uint8_t> before = formOf(record, code);
  if (code != 0) return 0;

  tByteFormReader reader(data, size);
  int32_t readCode = 0;
  record.readExternal(reader, readCode);
  int32_t writeCode = 0;
  const std::vector<uint8_t> after = formOf(record, writeCode);
  if (writeCode != 0) return 0;  // only an allocation can fail here
  if (readCode != 0) {
    if (after != before) std::abort();
    return 0;
  }
  const size_t consumed = size - reader.bytesLeft();
  if (after.size() != consumed || std::memcmp(after.data(), data, consumed) != 0) std::abort();
  return 0;
}
