// The AI channel list's serial form over arbitrary bytes: a settings record
// arrives from the framework, so its counts are outside input. Whatever
// reads without an error must write back to exactly the bytes it consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "primitives/ai/tAIChannelList.h"
#include "support/byteVector.h"
#include "support/serialization.h"

using nVQTESSP100::tAIChannelList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tByteArray array{data, size, 0};
  tArrayReader reader(array);
  tAIChannelList list;
  tStatus2 readStatus;
  list.readExternal(reader, readStatus);
  if (readStatus.getCode() != 0) return 0;

  tByteVector echo;
  tArrayWriter writer(echo);
  tStatus2 writeStatus;
  list.writeExternal(writer, writeStatus);
  if (writeStatus.getCode() != 0) return 0;  // only an allocation can fail here
  const size_t consumed = array.position;
  if (echo.size() != consumed || std::memcmp(echo.data(), data, consumed) != 0) std::abort();
  return 0;
}
