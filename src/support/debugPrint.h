// Debug-print support: a printer over the kernel debugger's DbgPrint, the
// destination record that names it, and the seven steps that format the
// line prefix of a status trace ("[  vqtesslk|<file>|0375] "). The two
// objects live for the module's lifetime; the exit list resets them at
// unload (gDebugDestination.reset() first, then gDebugPrinter.reset()).
#pragma once

#include <cstddef>
#include <cstdint>

// The decimal digits of the value (at least one) and a terminator; the
// buffer needs 21 bytes for any value. Returns the terminator's address.
char* formatDecimal(char* buffer, uint64_t value);

class tDebugPrinter {
 public:
  // Formatted through a 256-byte buffer: at most 255 characters appear.
  tDebugPrinter& print(const char* text);
  // At most maximumLength characters of the text.
  tDebugPrinter& printLimited(const char* text, uint32_t maximumLength);
  // Nothing to let go; kept for the exit list.
  void reset() {}
};

// Straight to DbgPrint, no buffer and no limit.
void debugPrintText(const char* text);

class tDebugDestination {
 public:
  static constexpr const char* kConfiguration = " --destination ahob";
  static constexpr const char* kName = "vqwtrq_printf";
  static constexpr size_t kOptionCount = 4;

  constexpr explicit tDebugDestination(tDebugPrinter* printer) : _printer(printer) {}
  tDebugDestination(const tDebugDestination&) = delete;
  tDebugDestination& operator=(const tDebugDestination&) = delete;

  // Copies the configuration text and its terminator as far as they fit,
  // and terminates the buffer's last byte in any case. The out length, when
  // given, takes the size the text needs (its length plus one). Returns the
  // end of the copied text.
  char* copyConfiguration(char* buffer, int32_t bufferLength, uint32_t* length) const;
  bool isAvailable() const { return true; }
  const char* getName() const { return kName; }
  tDebugPrinter* getPrinter() const { return _printer; }

  uint8_t getOption(size_t i) const { return i < kOptionCount ? _options[i] : 0; }
  void setOption(size_t i, uint8_t value) {
    if (i < kOptionCount) _options[i] = value;
  }
  // Takes a block from _memNewUsingCRT that reset() will free; a block held
  // before is freed now.
  void adoptBuffer(void* block);
  void* getBuffer() const { return _buffer; }

  // Back to the base state: the owned buffer freed, the options cleared.
  void reset();

 private:
  tDebugPrinter* _printer;
  uint8_t _options[kOptionCount] = {};
  void* _buffer = nullptr;
};

extern tDebugPrinter gDebugPrinter;
extern tDebugDestination gDebugDestination;

// What the prefix steps format.
struct tPrefixArguments {
  const char* fileName;
  uint32_t line;
};

// One prefix step: appends its text at buffer, writing at most room bytes
// (the last that fits becomes the terminator); returns the terminator's
// address, or buffer itself when room is 0.
using tPrefixStep = char* (*)(char* buffer, uint64_t room, const tPrefixArguments& arguments);

inline constexpr size_t kPrefixStepCount = 7;
// In order: "[", the component right-aligned in 10, "|", the file name
// right-aligned in 32, "|", the line in at least 4 digits, "] ". A field
// longer than its width keeps its last characters.
extern const tPrefixStep kPrefixSteps[kPrefixStepCount];

// Runs the seven steps into a buffer of the given size.
char* formatPrefix(char* buffer, uint64_t size, const tPrefixArguments& arguments);
