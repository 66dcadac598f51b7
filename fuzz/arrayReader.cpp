// The big-endian reader over arbitrary bytes. The input is its own script:
// each step reads one byte that picks the kind of the next value, then reads
// that value through the array read visitor. Every value read is written
// back through the array write visitor; as long as the reader reported
// nothing, the bytes written must be exactly the bytes consumed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/serialization.h"

namespace {

template <class T>
bool step(tArrayReader& reader, tArrayWriter& writer, const tStatusRef& in, const tStatusRef& out) {
  T value{};
  kArrayReadVisitor.visit(&reader, value, in);
  if (in.getCode() != 0) return false;
  kArrayWriteVisitor.visit(&writer, value, out);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tByteArray array{data, size, 0};
  tArrayReader reader(array);
  tByteVector echo;
  tArrayWriter writer(echo);
  tStatus2 readStatus;
  tStatus2 writeStatus;
  const tStatusRef in = tStatusRef::of(readStatus);
  const tStatusRef out = tStatusRef::of(writeStatus);

  size_t agreed = 0;  // input bytes that the echo must reproduce
  for (;;) {
    size_t before = array.position;
    uint8_t kind = 0;
    kArrayReadVisitor.visit(&reader, kind, in);
    bool ok = in.getCode() == 0;
    if (ok) {
      kArrayWriteVisitor.visit(&writer, kind, out);
      switch (kind % 12) {
        case 0: ok = step<tFrameworkNarrowString>(reader, writer, in, out); break;
        case 1: ok = step<tBasicNarrowString>(reader, writer, in, out); break;
        case 2: ok = step<tFrameworkWideString>(reader, writer, in, out); break;
        case 3: ok = step<tBasicWideString>(reader, writer, in, out); break;
        case 4: ok = step<uint8_t>(reader, writer, in, out); break;
        case 5: ok = step<int8_t>(reader, writer, in, out); break;
        case 6: ok = step<uint16_t>(reader, writer, in, out); break;
        case 7: ok = step<int16_t>(reader, writer, in, out); break;
        case 8: ok = step<uint32_t>(reader, writer, in, out); break;
        case 9: ok = step<int32_t>(reader, writer, in, out); break;
        case 10: ok = step<uint64_t>(reader, writer, in, out); break;
        default: ok = step<int64_t>(reader, writer, in, out); break;
      }
    }
    if (!ok) {
      agreed = before;
      break;
    }
    agreed = array.position;
  }

  // The reader never moves past the data, and stops only on short data (or
  // an allocation failure, which a fuzzing run does not inject).
  if (array.position > size) __builtin_trap();
  if (readStatus.getCode() != 52012 && readStatus.getCode() != -52000) __builtin_trap();
  if (writeStatus.getCode() == 0) {
    if (echo.size() < agreed) __builtin_trap();
    if (agreed != 0 && std::memcmp(echo.data(), data, agreed) != 0) __builtin_trap();
  }
  return 0;
}
