/*
 * Checks the text that debug output produces and the bounds it keeps: the line prefix is assembled
 * by a table of steps that write into a limited buffer, and the printers send their text to a
 * captured output. That output accumulates across calls, so it is cleared before each new
 * expectation. The debug destination is tested for the buffer it owns, and module objects for an
 * operator new that answers exhaustion with null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness/faults.h"
#include "hob/memory.h"
#include "hob/print.h"
#include "kernel/print.h"
#include "support/debugPrint.h"
#include "support/moduleNew.h"

namespace {

using nPlatformHarness::clearDebugOutput;
using nPlatformHarness::debugOutput;
using nPlatformHarness::tAllocationFaults;

// The buffer is filled with '#' first, so a missing terminator cannot pass for one. The returned
// end points at the terminator, which takes one byte of the room. The size must not exceed the 64
// bytes of the local buffer.
std::string prefix(const char* file, uint32_t line, uint64_t size = 64) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  char* end = formatPrefix(buffer, size, tPrefixArguments{file, line});
  EXPECT_EQ(*end, '\0');
  EXPECT_LT(static_cast<uint64_t>(end - buffer), size);
  return std::string(buffer, end);
}

TEST(DebugPrint, LinePrefix) {
  // The name is right-aligned in 32 columns and keeps its last 32 characters when longer. The line
  // number keeps its last four digits, so 12345 appears as 2345. With room for 20, 19 characters
  // are left: the 12 up to the first bar and 7 blanks of padding.
  EXPECT_EQ(prefix("tMemoryCache", 375), "[  vqtesslk|                    tMemoryCache|0375] ");
  EXPECT_EQ(prefix("f", 12345), "[  vqtesslk|" + std::string(31, ' ') + "f|2345] ");
  EXPECT_EQ(prefix("f", 0), "[  vqtesslk|" + std::string(31, ' ') + "f|0000] ");
  const char* forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  EXPECT_EQ(prefix(forty, 1), "[  vqtesslk|89abcdefghijklmnopqrstuvwxyzABCD|0001] ");
  // Cut to the room given, always terminated.
  EXPECT_EQ(prefix("tMemoryCache", 375, 20), "[  vqtesslk|       ");
  EXPECT_EQ(prefix("tMemoryCache", 375, 1), "");
}

TEST(DebugPrint, EachStepStaysWithinItsRoom) {
  for (size_t step = 0; step < kPrefixStepCount; ++step) {
    SCOPED_TRACE(step);
    char buffer[4] = {'#', '#', '#', '#'};
    // With no room a step must not write even a terminator and returns its start unchanged. With
    // room for two it writes one character and the terminator, and returns the terminator's
    // position so that the next step can continue there.
    EXPECT_EQ(kPrefixSteps[step](buffer, 0, tPrefixArguments{"file", 7}), buffer);
    EXPECT_EQ(buffer[0], '#');
    char* end = kPrefixSteps[step](buffer, 2, tPrefixArguments{"file", 7});
    EXPECT_EQ(end, buffer + 1);
    EXPECT_EQ(buffer[1], '\0');
    EXPECT_EQ(buffer[2], '#');
  }
}

TEST(DebugPrint, FormatDecimal) {
  // UINT64_MAX has 20 digits, so 21 bytes with the terminator are the least that hold any value.
  char buffer[21];
  EXPECT_EQ(formatDecimal(buffer, 0), buffer + 1);
  EXPECT_STREQ(buffer, "0");
  EXPECT_EQ(formatDecimal(buffer, UINT64_MAX), buffer + 20);
  EXPECT_STREQ(buffer, "18446744073709551615");
}

TEST(DebugPrint, PrinterAndPlatformPrint) {
  clearDebugOutput();
  gDebugPrinter.printLimited("abcdef", 3).print("|").printLimited("xy", 0);
  EXPECT_EQ(debugOutput(), "abc|");

  clearDebugOutput();
  // 300 characters are cut to 255 by a plain print as well, not just by printLimited.
  std::string longText(300, 'x');
  gDebugPrinter.print(longText.c_str());
  EXPECT_EQ(debugOutput(), std::string(255, 'x'));

  clearDebugOutput();
  debugPrintText("100%s");  // no formatting of the text itself
  EXPECT_EQ(debugOutput(), "100%s");

  clearDebugOutput();
  EXPECT_EQ(ssprintf("VQ-HOB Version %u.%u or later required\n", 2u, 0u), 37);
  EXPECT_EQ(debugOutput(), "VQ-HOB Version 2.0 or later required\n");
  clearDebugOutput();
  // The value needs more than 32 bits, so an argument read as a 32-bit number would lose its
  // leading digits.
  ssprintf("%I64x", 0x1234567890ULL);
  EXPECT_EQ(debugOutput(), "1234567890");
}

TEST(DebugPrint, Destination) {
  EXPECT_TRUE(gDebugDestination.isAvailable());
  EXPECT_STREQ(gDebugDestination.getName(), "vqwtrq_printf");
  EXPECT_EQ(gDebugDestination.getPrinter(), &gDebugPrinter);

  char small[8];
  std::memset(small, '#', sizeof small);
  uint32_t length = 0;
  char* end = gDebugDestination.copyConfiguration(small, 5, &length);
  // The length is that of the complete text with its terminator, 19 + 1, even though only 4
  // characters and a terminator fit. A caller can learn the needed size this way.
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(std::string(small, 5), std::string(" --d\0", 5));
  EXPECT_EQ(end, small + 4);
  EXPECT_EQ(small[5], '#');

  char big[32];
  end = gDebugDestination.copyConfiguration(big, sizeof big, nullptr);
  EXPECT_STREQ(big, " --destination ahob");
  EXPECT_EQ(end, big + 19);
  // With no room nothing is written and the start comes back.
  EXPECT_EQ(gDebugDestination.copyConfiguration(big, 0, &length), big);

  // Reset frees the buffer it owns and clears the options.
  int64_t live = tAllocationFaults::liveTotal();
  // The destination takes over ownership here, so the test never frees the block itself. The live
  // count shows that reset does.
  gDebugDestination.adoptBuffer(_memNewUsingCRT(64, kMemNonPaged));
  gDebugDestination.setOption(1, 3);
  EXPECT_EQ(tAllocationFaults::liveTotal(), live + 1);
  gDebugDestination.reset();
  EXPECT_EQ(tAllocationFaults::liveTotal(), live);
  EXPECT_EQ(gDebugDestination.getBuffer(), nullptr);
  EXPECT_EQ(gDebugDestination.getOption(1), 0);
  // A second reset finds no buffer. Had the first one left the pointer in place, the block would
  // be freed twice.
  gDebugDestination.reset();
}

struct tSample : tModuleObject {
  explicit tSample(int* constructed) { ++*constructed; }
  char payload[64];
};

TEST(ModuleNew, ExhaustedMemoryGivesNullAndNoConstructor) {
  EXPECT_EQ(tModuleObject::operator new(SIZE_MAX), nullptr);
  int constructed = 0;
  tAllocationFaults::failNth(1);
  // A new expression checks for null before constructing only if the operator new it uses is
  // declared non-throwing. Without that declaration the constructor would run on a null pointer.
  tSample* none = new tSample(&constructed);
  tAllocationFaults::disarm();
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(constructed, 0);
  int64_t live = tAllocationFaults::liveTotal();
  tSample* one = new tSample(&constructed);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(constructed, 1);
  delete one;
  EXPECT_EQ(tAllocationFaults::liveTotal(), live);
}

}  // namespace
