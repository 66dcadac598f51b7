/*
 * Sends text to the kernel debugger through DbgPrint and builds the prefix of status lines.
 * formatPrefix walks a table of step functions over one caller-supplied buffer; each step takes
 * its layout from the matching shape entry and starts on the terminator the previous step left.
 * The destination object points at the global printer and may own one heap block, held until it is
 * replaced or reset.
 */
#include "support/debugPrint.h"

#include <cstring>

#include "hob/memory.h"
#include "kernel/print.h"
#include "support/formatBounded.h"
#include "support/status.h"

tDebugPrinter gDebugPrinter;
tDebugDestination gDebugDestination(&gDebugPrinter);

char* formatDecimal(char* buffer, uint64_t value) {
  // Digits come out lowest first and are reversed below; the largest 64-bit value has 20.
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = '\0';
  return buffer + n;
}

namespace {

constexpr size_t kPrintBufferSize = 256;

void printFormatted(const char* format, const char* text) {
  char buffer[kPrintBufferSize];
  formatBounded(buffer, sizeof buffer, format, text);
  // The text goes in as an argument, so percent signs in it are not read as conversions.
  DbgPrint("%s", buffer);
}

// Appends text right-aligned in width characters (width 0: as it is), cut to
// its last width characters when longer, and never past room bytes.
char* appendField(char* buffer, uint64_t room, const char* text, size_t width, char pad) {
  if (room == 0) return buffer;
  size_t length = std::strlen(text);
  if (width != 0 && length > width) {
    text += length - width;
    length = width;
  }
  size_t padding = width > length ? width - length : 0;
  uint64_t limit = room - 1;
  uint64_t written = 0;
  for (size_t i = 0; i < padding && written < limit; ++i) buffer[written++] = pad;
  for (size_t i = 0; i < length && written < limit; ++i) buffer[written++] = text[i];
  buffer[written] = '\0';
  return buffer + written;
}

enum class tField { kLiteral, kComponent, kFile, kLine };

struct tStepShape {
  tField field;
  const char* literal;
  size_t width;
  char pad;
};

// The widths add up to 1 + 10 + 1 + 32 + 1 + 4 + 2 = 51 characters, so 52 bytes hold an uncut
// prefix.
constexpr tStepShape kStepShapes[kPrefixStepCount] = {
    {tField::kLiteral, "[", 0, ' '}, {tField::kComponent, nullptr, 10, ' '}, {tField::kLiteral, "|", 0, ' '},
    {tField::kFile, nullptr, 32, ' '}, {tField::kLiteral, "|", 0, ' '},       {tField::kLine, nullptr, 4, '0'},
    {tField::kLiteral, "] ", 0, ' '},
};

// One index selects both the shape here and the slot in kPrefixSteps, so the two tables must keep
// the same order.
template <size_t kStep>
char* prefixStep(char* buffer, uint64_t room, const tPrefixArguments& arguments) {
  const tStepShape& shape = kStepShapes[kStep];
  char digits[21];
  const char* text = shape.literal;
  switch (shape.field) {
    case tField::kLiteral:
      break;
    case tField::kComponent:
      text = kModuleComponent;
      break;
    case tField::kFile:
      text = arguments.fileName != nullptr ? arguments.fileName : "";
      break;
    case tField::kLine:
      formatDecimal(digits, arguments.line);
      text = digits;
      break;
  }
  return appendField(buffer, room, text, shape.width, shape.pad);
}

}  // namespace

const tPrefixStep kPrefixSteps[kPrefixStepCount] = {
    prefixStep<0>, prefixStep<1>, prefixStep<2>, prefixStep<3>, prefixStep<4>, prefixStep<5>, prefixStep<6>,
};

char* formatPrefix(char* buffer, uint64_t size, const tPrefixArguments& arguments) {
  char* at = buffer;
  // A step ends at most size - 1 bytes past the start, so the remaining room cannot wrap below
  // zero.
  for (tPrefixStep step : kPrefixSteps) at = step(at, size - static_cast<uint64_t>(at - buffer), arguments);
  return at;
}

tDebugPrinter& tDebugPrinter::print(const char* text) {
  printFormatted("%s", text);
  return *this;
}

tDebugPrinter& tDebugPrinter::printLimited(const char* text, uint32_t maximumLength) {
  // "%.<n>s"
  char format[2 + 20 + 2] = {'%', '.'};
  // A limit of 40 gives "%.40s": the s lands on the terminator formatDecimal wrote.
  char* end = formatDecimal(format + 2, maximumLength);
  end[0] = 's';
  end[1] = '\0';
  printFormatted(format, text);
  return *this;
}

void debugPrintText(const char* text) { DbgPrint("%s", text); }

char* tDebugDestination::copyConfiguration(char* buffer, int32_t bufferLength, uint32_t* length) const {
  size_t needed = std::strlen(kConfiguration) + 1;
  if (length != nullptr) *length = static_cast<uint32_t>(needed);
  if (buffer == nullptr || bufferLength <= 0) return buffer;
  size_t room = static_cast<size_t>(bufferLength);
  // The text needs 20 bytes. A 32-byte buffer takes all of it and the result points at offset 19;
  // a 10-byte buffer keeps 9 characters and the result points at offset 9.
  size_t copied = needed < room ? needed : room;
  std::memcpy(buffer, kConfiguration, copied);
  buffer[room - 1] = '\0';
  size_t textEnd = copied < needed ? room - 1 : needed - 1;
  return buffer + textEnd;
}

void tDebugDestination::adoptBuffer(void* block) {
  // Adopting the block already held must not free it; adopting null just frees the old one.
  if (_buffer != nullptr && _buffer != block) _memDelete(_buffer);
  _buffer = block;
}

// The pointer is cleared after the free, so a repeated reset frees nothing twice; the printer link
// stays.
void tDebugDestination::reset() {
  if (_buffer != nullptr) _memDelete(_buffer);
  _buffer = nullptr;
  std::memset(_options, 0, sizeof _options);
}
