// The bytes of Braid requests and replies: the edge cases as a table of
// exact bytes, every kind through the writer and back through the reader,
// and the refusals that keep a length field honest.
#include <gtest/gtest.h>

#include <functional>

#include "braid/client/braidCall.h"
#include "braid/client/braidData.h"
#include "braid/client/braidMessage.h"
#include "braid/client/braidReply.h"
#include "braidTestSupport.h"

using namespace nBraidTest;

namespace {

// A message over a buffer the test owns, prefilled so untouched bytes show.
struct tBuffer {
  // A capacity of 0 means exactly the requested size. A larger one imitates a transport that hands
  // out more than was asked for.
  explicit tBuffer(size_t requested, size_t capacity = 0, uint8_t fill = 0xEE)
      : bytes(capacity == 0 ? requested : capacity, fill), message(bytes.data(), bytes.size(), requested) {}
  // Must stay declared before message: members are built in declaration order, and message takes
  // the address of these bytes.
  tBytes bytes;
  nVQBXL100::tMessage message;
};

struct tRequestCase {
  const char* what;
  uint16_t classId;
  uint16_t objectId;
  uint8_t methodId;
  // Payload bytes only, without the 8-byte header; it has to match what payload writes.
  size_t payloadSize;
  std::function<void(tBraidDataWriter&, tStatus2&)> payload;
  const char* expected;  // every byte of the message; "EE" bytes are the transport's, untouched
};

TEST(BraidRequest, EdgeCasesAreExactBytes) {
  // The payload lambdas capture these containers by reference, so they have to outlive the table.
  tU32Vector three;
  for (uint32_t v : {0x01020304u, 5u, 0xFFFFFFFFu}) three.push_back(v);
  tU32Vector none;
  tU16Vector two;
  two.push_back(0xABCD);
  two.push_back(1);
  const uint8_t ab[] = {'a', 'b'};

  // A length counts two bytes more than the body: three u32 give 3 * 4 + 2 = 0x0E, two u16 give
  // 0x06, two bytes give 0x04. The u32 array stores it in four bytes, the other two kinds in two,
  // so an empty u32 array still takes 00 00 00 02.
  const tRequestCase cases[] = {
      {"no arguments: the 8-byte header alone", 0, 0, 0, 0, nullptr, "EE EE 01 00 00 00 00 00"},
      {"class 1312 and object 0x0102", 1312, 0x0102, 9, 0, nullptr, "EE EE 01 09 05 20 01 02"},
      {"u32 array of three", 1, 2, 8, nBraidEncoding::u32Array(3),
       [&](tBraidDataWriter& w, tStatus2& s) { w.writeU32Array(three, s); },
       "EE EE 01 08 00 01 00 02 00 00 00 0E 01 02 03 04 00 00 00 05 FF FF FF FF"},
      {"u32 array of none", 1, 2, 8, nBraidEncoding::u32Array(0),
       [&](tBraidDataWriter& w, tStatus2& s) { w.writeU32Array(none, s); }, "EE EE 01 08 00 01 00 02 00 00 00 02"},
      {"u16 array of two", 1, 2, 8, nBraidEncoding::u16Array(2),
       [&](tBraidDataWriter& w, tStatus2& s) { w.writeU16Array(two, s); }, "EE EE 01 08 00 01 00 02 00 06 AB CD 00 01"},
      {"byte block", 1, 2, 8, nBraidEncoding::byteBlock(2),
       [&](tBraidDataWriter& w, tStatus2& s) { w.writeByteBlock(ab, 2, s); }, "EE EE 01 08 00 01 00 02 00 04 61 62"},
      {"scalars high byte first", 0xFFFF, 0x8001, 255, 7,
       [&](tBraidDataWriter& w, tStatus2& s) {
         // One, two and four bytes without padding between them make up the 7 declared in the row.
         w.writeU8(0x12, s);
         w.writeU16(0x3456, s);
         w.writeU32(0x789ABCDE, s);
       },
       "EE EE 01 FF FF FF 80 01 12 34 56 78 9A BC DE"},
  };
  for (const tRequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer has no spare room, so each byte is either the transport's or accounted for by the
    // expected text.
    tBuffer buffer(8 + c.payloadSize);
    tStatus2 status;
    tRequestShape request;
    request.classId = c.classId;
    request.methodId = c.methodId;
    request.payloadSize = c.payloadSize;
    // writeRequest hands this pointer back as self. The callback captures nothing and has to
    // recover its row through it.
    request.arguments = &c;
    request.writePayload = [](const void* self, tBraidDataWriter& w, tStatus2& s) {
      const auto* rc = static_cast<const tRequestCase*>(self);
      // Rows without arguments hold an empty function, and calling one would throw.
      if (rc->payload) rc->payload(w, s);
    };
    writeRequest(buffer.message, request, c.objectId, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(hexOf(buffer.bytes), hexOf(hex(c.expected)));
    EXPECT_TRUE(buffer.message.isSealed());
  }
}

TEST(BraidRequest, SealZeroFillsTheTransportsTailAndOnlyThat) {
  // The header takes 8 bytes and the argument one. Bytes 9 to 11 are the surplus that sealing must
  // clear, while the two leading EE bytes must survive.
  tBuffer buffer(9, 12);  // 9 asked for, 12 handed out
  tStatus2 status;
  tBraidArguments<uint8_t> one(uint8_t{0x7F});
  writeRequest(buffer.message, one.request(3, 8), 4, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(hexOf(buffer.bytes), "EE EE 01 08 00 03 00 04 7F 00 00 00");
}

TEST(BraidRequest, SealedMessagesTakeNoMoreWrites) {
  tBuffer buffer(8);
  // Sealing works on a bare header too: neither ids nor payload have to be set first.
  tRequestMessage m(buffer.message);
  tStatus2 status;
  m.seal(status);
  EXPECT_EQ(status.getCode(), 0);

  // Each action gets its own status in the loop, so a refusal cannot be hidden by an error left
  // from the one before. For the payload writer, obtaining it already fails, and the write that
  // follows sees the failed status.
  const std::pair<const char*, std::function<void(tStatus2&)>> refusals[] = {
      {"seal again", [&](tStatus2& s) { m.seal(s); }},
      {"method id", [&](tStatus2& s) { m.setMethodID(1, s); }},
      {"class id", [&](tStatus2& s) { m.setClassID(1, s); }},
      {"object id", [&](tStatus2& s) { m.setObjectID(1, s); }},
      {"request flag", [&](tStatus2& s) { m.setRequestFlag(0, s); }},
      {"payload writer", [&](tStatus2& s) { m.payloadWriter(s).writeU8(1, s); }},
  };
  // Copied after sealing, so the comparison covers the refused writes alone.
  tBytes before = buffer.bytes;
  for (const auto& [what, run] : refusals) {
    SCOPED_TRACE(what);
    tStatus2 local;
    run(local);
    EXPECT_EQ(local.getCode(), -50150);
  }
  EXPECT_EQ(buffer.bytes, before);

  nVQBXL100::tMessage bufferless;
  tRequestMessage none(bufferless);
  tStatus2 local;
  none.seal(local);
  EXPECT_EQ(local.getCode(), -50150) << "a message without a buffer cannot be sealed";
}

TEST(BraidRequest, HeaderSettersRefuseABufferTooShort) {
  // Five bytes hold the flag at 2, the method at 3 and only the first half of the class id at 4
  // and 5.
  tBuffer buffer(5);
  tRequestMessage m(buffer.message);
  tStatus2 status;
  m.setRequestFlag(1, status);
  m.setMethodID(2, status);
  EXPECT_EQ(status.getCode(), 0);
  m.setClassID(3, status);
  EXPECT_EQ(status.getCode(), -228700);
  // Byte 4 is still EE: the class id is refused whole rather than half written.
  EXPECT_EQ(hexOf(buffer.bytes), "EE EE 01 02 EE");
}

// --- Writer and reader -----------------------------------------------------------

struct tRoundTrip {
  const char* what;
  std::function<void(tBraidDataWriter&, tStatus2&)> write;
  std::function<void(tBraidDataReader&, tStatus2&)> readAndCheck;
  // Encoded size including the length field: 300 bytes take 302, 1000 u16 take 2002 and 1000 u32
  // take 4004.
  size_t size;
};

TEST(BraidData, EveryKindReadsBackWhatWasWritten) {
  tByteVector block;
  // The counts are large enough that both low bytes of each length field matter; 300 bytes give
  // length 302, or 01 2E. The values vary from element to element, so swapped or skipped elements
  // show up.
  for (int i = 0; i < 300; ++i) block.push_back(static_cast<uint8_t>(i * 7));
  tU16Vector u16s;
  for (int i = 0; i < 1000; ++i) u16s.push_back(static_cast<uint16_t>(i * 65 + 1));
  tU32Vector u32s;
  for (int i = 0; i < 1000; ++i) u32s.push_back(static_cast<uint32_t>(i) * 0x01010101u + 0x80000000u);
  tByteVector emptyBlock;
  tU16Vector emptyU16;
  tU32Vector emptyU32;

  const tRoundTrip trips[] = {
      {"u8", [](auto& w, auto& s) { w.writeU8(0xA5, s); },
       [](auto& r, auto& s) { EXPECT_EQ(r.readU8(s), 0xA5); }, 1},
      {"u16", [](auto& w, auto& s) { w.writeU16(0xBEEF, s); },
       [](auto& r, auto& s) { EXPECT_EQ(r.readU16(s), 0xBEEF); }, 2},
      {"u32", [](auto& w, auto& s) { w.writeU32(0xCAFEF00D, s); },
       [](auto& r, auto& s) { EXPECT_EQ(r.readU32(s), 0xCAFEF00Du); }, 4},
      {"byte block of 300", [&](auto& w, auto& s) { w.writeByteBlock(block, s); },
       [&](auto& r, auto& s) {
         // A failed ASSERT inside these lambdas leaves only the lambda; the checks in the loop
         // after readAndCheck still run.
         tByteVector got;
         r.readByteBlock(got, s);
         ASSERT_EQ(got.size(), block.size());
         EXPECT_EQ(std::memcmp(got.data(), block.data(), block.size()), 0);
       },
       302},
      {"empty byte block", [&](auto& w, auto& s) { w.writeByteBlock(emptyBlock, s); },
       [&](auto& r, auto& s) {
         tByteVector got;
         // Starts non-empty, because a reader that ignored an empty block would otherwise pass.
         got.push_back(9);
         r.readByteBlock(got, s);
         EXPECT_EQ(got.size(), 0u) << "the container is emptied";
       },
       2},
      {"u16 array of 1000", [&](auto& w, auto& s) { w.writeU16Array(u16s, s); },
       [&](auto& r, auto& s) {
         tU16Vector got;
         r.readU16Array(got, s);
         ASSERT_EQ(got.size(), u16s.size());
         for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], u16s[i]) << i;
       },
       2002},
      {"empty u16 array", [&](auto& w, auto& s) { w.writeU16Array(emptyU16, s); },
       [&](auto& r, auto& s) {
         tU16Vector got;
         r.readU16Array(got, s);
         EXPECT_EQ(got.size(), 0u);
       },
       2},
      {"u32 array of 1000", [&](auto& w, auto& s) { w.writeU32Array(u32s, s); },
       [&](auto& r, auto& s) {
         tU32Vector got;
         r.readU32Array(got, s);
         ASSERT_EQ(got.size(), u32s.size());
         for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], u32s[i]) << i;
       },
       4004},
      {"empty u32 array", [&](auto& w, auto& s) { w.writeU32Array(emptyU32, s); },
       [&](auto& r, auto& s) {
         tU32Vector got;
         r.readU32Array(got, s);
         EXPECT_EQ(got.size(), 0u);
       },
       4},
  };
  for (const tRoundTrip& t : trips) {
    SCOPED_TRACE(t.what);
    // Three spare bytes let the writer run too far without leaving the buffer; the cursor check
    // then shows it.
    tBytes buffer(t.size + 3, 0x55);
    tStatus2 status;
    tBraidDataWriter writer(buffer.data(), buffer.data() + buffer.size());
    t.write(writer, status);
    ASSERT_EQ(status.getCode(), 0);
    EXPECT_EQ(writer.cursor(), buffer.data() + t.size) << "the cursor moves by the encoded size";
    // The reader ends at the encoded size, not at the end of the buffer, so remaining() must come
    // out as 0.
    tBraidDataReader reader(buffer.data(), buffer.data() + t.size);
    t.readAndCheck(reader, status);
    EXPECT_EQ(status.getCode(), 0);
    EXPECT_EQ(reader.remaining(), 0u) << "the reader takes exactly what the writer wrote";

    // Exactly one byte short of room: refused whole.
    tBytes tight(t.size - 1, 0x55);
    // For u8 the tight buffer is empty, so start and end coincide. For arrays the length field
    // alone would fit, yet it must not be written either, which means the whole size is checked
    // first.
    tStatus2 shortStatus;
    tBraidDataWriter shortWriter(tight.data(), tight.data() + tight.size());
    t.write(shortWriter, shortStatus);
    EXPECT_EQ(shortStatus.getCode(), -228700);
    EXPECT_EQ(shortWriter.cursor(), tight.data());
    EXPECT_EQ(tight, tBytes(t.size - 1, 0x55)) << "nothing of a field that does not fit is written";
  }
}

struct tLengthCase {
  const char* what;
  std::function<void(tBraidDataWriter&, tStatus2&)> write;
  // 0 where the length still fits, otherwise the code of the refusal.
  int32_t code;
};

TEST(BraidData, LengthsThatWouldWrapSixteenBitsAreRefusedBeforeWriting) {
  // Large enough to be the source of every row; the biggest reads 16384 * 4 = 65536 bytes.
  tBytes big(300000, 0x55);
  // L is the body plus 2 and may not exceed 65535. The rows sit on both sides of that edge: 32766
  // * 2 + 2 = 65534 passes and 32767 * 2 + 2 = 65536 does not. The u32 array keeps the same limit
  // although its length field has four bytes.
  const tLengthCase cases[] = {
      {"byte block of 65533 (L = 65535)", [&](auto& w, auto& s) { w.writeByteBlock(big.data(), 65533, s); }, 0},
      {"byte block of 65534 (L = 65536)", [&](auto& w, auto& s) { w.writeByteBlock(big.data(), 65534, s); }, -228700},
      {"u16 array of 32766 (L = 65534)",
       [&](auto& w, auto& s) { w.writeU16Array(reinterpret_cast<const uint16_t*>(big.data()), 32766, s); }, 0},
      {"u16 array of 32767 (L = 65536)",
       [&](auto& w, auto& s) { w.writeU16Array(reinterpret_cast<const uint16_t*>(big.data()), 32767, s); }, -228700},
      {"u32 array of 16383 (L = 65534)",
       [&](auto& w, auto& s) { w.writeU32Array(reinterpret_cast<const uint32_t*>(big.data()), 16383, s); }, 0},
      {"u32 array of 16384 (L = 65538)",
       [&](auto& w, auto& s) { w.writeU32Array(reinterpret_cast<const uint32_t*>(big.data()), 16384, s); }, -228700},
  };
  for (const tLengthCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Running out of room gives the same code, so the output is made far larger than any row
    // needs; a refusal can then only come from the length.
    tBytes out(200000, 0x11);
    tStatus2 status;
    tBraidDataWriter writer(out.data(), out.data() + out.size());
    c.write(writer, status);
    EXPECT_EQ(status.getCode(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(writer.cursor(), out.data());
      EXPECT_EQ(out[0], 0x11) << "nothing written";
    }
  }
}

TEST(BraidData, ReadsPastTheEndReportAndLeaveTheCursor) {
  const std::pair<const char*, tBytes> shortOnes[] = {
      {"u8 of nothing", {}},
      {"u16 of one byte", {1}},
      {"u32 of three bytes", {1, 2, 3}},
  };
  for (const auto& [what, bytes] : shortOnes) {
    SCOPED_TRACE(what);
    // Each row uses one of the three statuses and leaves the others at 0, so their sum is the code
    // of the one read that ran.
    tStatus2 a, b, c;
    tBraidDataReader r(bytes.data(), bytes.data() + bytes.size());
    if (bytes.empty()) {
      // A failed scalar read returns all bits set in its width. A device can send that value too,
      // so only the status tells failure from data.
      EXPECT_EQ(r.readU8(a), 0xFF);
    }
    if (bytes.size() == 1) {
      EXPECT_EQ(r.readU16(b), 0xFFFF);
    }
    if (bytes.size() == 3) {
      EXPECT_EQ(r.readU32(c), 0xFFFFFFFFu);
    }
    EXPECT_EQ(a.getCode() + b.getCode() + c.getCode(), -228700);
    EXPECT_EQ(r.cursor(), bytes.data());
  }

  // The length counts its own two bytes, so 0 and 1 are impossible. Length 6 promises four bytes
  // where three follow, and the last row ends inside the length itself.
  const std::pair<const char*, tBytes> badBlocks[] = {
      {"byte block length 0", hex("00 00 01 02 03")},
      {"byte block length 1", hex("00 01 01 02 03")},
      {"byte block promising more than there is", hex("00 06 01 02 03")},
      {"byte block without a whole length", hex("00")},
  };
  for (const auto& [what, bytes] : badBlocks) {
    SCOPED_TRACE(what);
    tStatus2 status;
    tByteVector into;
    // A marker that would vanish if the reader cleared or resized the container before checking
    // the length.
    into.push_back(42);
    tBraidDataReader r(bytes.data(), bytes.data() + bytes.size());
    r.readByteBlock(into, status);
    EXPECT_EQ(status.getCode(), -228700);
    EXPECT_EQ(r.cursor(), bytes.data());
    ASSERT_EQ(into.size(), 1u) << "the container is left as it was";
  }

  // Arrays whose bodies are not whole elements: the odd bytes would be read
  // as the next field.
  const std::pair<const char*, tBytes> brokenArrays[] = {
      {"u16 array of three bytes", hex("00 05 00 01 02 00 00")},
      {"u32 array of six bytes", hex("00 00 00 08 00 00 00 01 00 02 00 00")},
  };
  for (const auto& [what, bytes] : brokenArrays) {
    SCOPED_TRACE(what);
    tStatus2 a, b;
    tU16Vector u16s;
    tU32Vector u32s;
    tBraidDataReader r(bytes.data(), bytes.data() + bytes.size());
    // Byte 1 tells the rows apart: it is the low length byte of the u16 row, and 0 in the
    // four-byte length of the u32 row.
    if (bytes[1] == 5) {
      r.readU16Array(u16s, a);
    } else {
      r.readU32Array(u32s, b);
    }
    EXPECT_EQ(a.getCode() + b.getCode(), -228700);
    EXPECT_EQ(r.cursor(), bytes.data());
  }

  // A length below 2 promises a huge body even in a reply large enough to
  // hold 65534 bytes.
  tBytes large(70000, 0);
  // All bytes are zero, so the u16 length reads as 0; taking off 2 in sixteen bits would give
  // 65534, which this buffer could supply.
  tStatus2 status;
  tU16Vector into;
  tBraidDataReader r(large.data(), large.data() + large.size());
  r.readU16Array(into, status);
  EXPECT_EQ(status.getCode(), -228700);
  tU32Vector u32s;
  tStatus2 status32;
  // Byte 3 is the lowest of the four-byte length, which now reads 1, again below the minimum of 2.
  large[3] = 1;
  tBraidDataReader r32(large.data(), large.data() + large.size());
  r32.readU32Array(u32s, status32);
  EXPECT_EQ(status32.getCode(), -228700);
}

TEST(BraidData, NothingHappensOnAStatusThatAlreadyHoldsAnError) {
  tBytes out(64, 0x33);
  tBraidDataWriter writer(out.data(), out.data() + out.size());
  // One failed status is passed through every call below. The room and the data would suffice for
  // the writes and the first reads, so the held error is what stops them.
  tStatus2 status;
  fail(status, -50004);
  tU16Vector u16s;
  u16s.push_back(1);
  tU32Vector u32s;
  u32s.push_back(1);
  const uint8_t b[] = {1};
  writer.writeU8(1, status);
  writer.writeU16(1, status);
  writer.writeU32(1, status);
  writer.writeByteBlock(b, 1, status);
  writer.writeU16Array(u16s, status);
  writer.writeU32Array(u32s, status);
  writer.writeBytes(b, 1, status);
  writer.writeZeros(4, status);
  EXPECT_EQ(writer.cursor(), out.data());
  EXPECT_EQ(out, tBytes(64, 0x33));

  // Begins with a well-formed status block, so a reader that ignored the status would move its
  // cursor here.
  tBytes in = hex("00 02 00 00 00 05 00 00 00 00 00 00");
  tBraidDataReader reader(in.data(), in.data() + in.size());
  tStatus2 block;
  reader.readStatusBlock(block, status);
  EXPECT_EQ(reader.readU8(status), 0xFF);
  EXPECT_EQ(reader.readU16(status), 0xFFFF);
  EXPECT_EQ(reader.readU32(status), 0xFFFFFFFFu);
  tByteVector bytes;
  reader.readByteBlock(bytes, status);
  reader.readU16Array(u16s, status);
  reader.readU32Array(u32s, status);
  EXPECT_EQ(reader.cursor(), in.data());
  // The element pushed for the writer is still there: the array reader did not clear its output.
  EXPECT_EQ(u16s.size(), 1u);
  EXPECT_EQ(status.getCode(), -50004);
}

// --- Status blocks and reply readers ----------------------------------------------

struct tReplyCase {
  const char* what;
  // Offset 6 is where the status block starts, so after an empty block 00 02 the results begin at
  // byte 8.
  std::string fromByte6;
  int32_t callerBefore;  // 0, a warning or an error the caller already holds
  int32_t code;
  uint32_t result;       // what readReplyU32 leaves in its output (starts 0x5EED)
};

TEST(BraidReply, StatusBlocksMergeByTheRuleAndGuardTheResults) {
  constexpr uint32_t kUntouched = 0x5EED;
  // An error replaces a warning, a warning replaces only success, and an error already held is
  // kept. 00 00 01 F4 is the warning 500, which still lets the result be read. A block length must
  // be 2, or at least 6 and within the reply: length 9 is 2 + 4 and three bytes to skip, while
  // length 4 leaves two bytes for a four-byte status.
  const tReplyCase cases[] = {
      {"block 00 02: no board status, results at byte 8", "00 02 00 00 00 07", 0, 0, 7},
      {"board error: merged, results not read", "00 06 FF FF 3C AC 00 00 00 07", 0, -50004, kUntouched},
      {"board success as a 6-byte block", "00 06 00 00 00 00 00 00 00 07", 0, 0, 7},
      {"bytes of the block past the status are skipped", "00 09 00 00 00 00 AA BB CC 00 00 00 07", 0, 0, 7},
      {"board warning over success: taken, results read", "00 06 00 00 01 F4 00 00 00 07", 0, 500, 7},
      {"board warning does not replace the caller's warning", "00 06 00 00 01 F4 00 00 00 07", 1000, 1000, 7},
      {"board error replaces the caller's warning", "00 06 FF FF 3C AC 00 00 00 07", 1000, -50004, kUntouched},
      {"a reply that ends inside the result", "00 02 00 00", 0, -228700, 0xFFFFFFFF},
      {"no results at all", "00 02", 0, -228700, 0xFFFFFFFF},
      {"a status block that is not there", "", 0, -228700, kUntouched},
      {"block length 0", "00 00 00 00 00 07", 0, -228700, kUntouched},
      {"block length 1", "00 01 00 00 00 07", 0, -228700, kUntouched},
      {"block length 4 promises a status it has no room for", "00 04 FF FF 00 00 00 07", 0, -228700, kUntouched},
      {"block length past the reply's end", "00 40 00 00 00 00 00 00 00 07", 0, -228700, kUntouched},
      {"the caller's error stays and nothing is read", "00 02 00 00 00 07", -50150, -50150, kUntouched},
  };
  for (const tReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    tStatus2 status;
    // Seeds what the caller brings along. Zero is skipped, so those rows start from a fresh
    // status.
    if (c.callerBefore != 0) status.setCode(c.callerBefore, "vqtesslk", "earlier", 1);
    tScriptedPending pending(reply(c.fromByte6));
    nVQBXL100::tRequestContext context(1, status, 0xFFFFFFFF);
    context.setPendingRequest(&pending);
    // The marker separates two failures: after a bad status block the output is not assigned,
    // while a result cut short stores the failed read's 0xFFFFFFFF.
    uint32_t result = kUntouched;
    readReplyU32(context, result, status);
    EXPECT_EQ(status.getCode(), c.code);
    EXPECT_EQ(result, c.result);
    if (c.code == -50004) {
      EXPECT_STREQ(status.getImplementation()->getComponent(), "vqtesslk") << "recorded as the module's own";
    }
  }
}

TEST(BraidReply, AStatusBlockThatDoesNotFitDoesNotMoveTheCursor) {
  // Lengths 0 and 1 are below the two bytes the field itself takes, 3 and 5 leave a body too small
  // for a status, and 8 promises six bytes after the length where four follow.
  for (const char* block : {"00 00", "00 01", "00 03 00", "00 05 00 00 00", "00 08 00 00 00 00"}) {
    SCOPED_TRACE(block);
    tBytes bytes = hex(block);
    tBraidDataReader reader(bytes.data(), bytes.data() + bytes.size());
    tStatus2 blockStatus, status;
    reader.readStatusBlock(blockStatus, status);
    EXPECT_EQ(status.getCode(), -228700);
    // The status meant for the device's code stays at success; the broken block is reported only
    // through the caller's status.
    EXPECT_EQ(blockStatus.getCode(), 0);
    EXPECT_EQ(reader.cursor(), bytes.data());
  }
}

TEST(BraidReply, EveryReaderNeedsAPendingRequest) {
  // The outputs start at 3 so that a reader storing anything before it finds the request missing
  // is caught. For the version record the four numbers must still add up to 12.
  const std::pair<const char*, std::function<void(nVQBXL100::tRequestContext&, tStatus2&)>> readers[] = {
      {"checkReplyStatus", [](auto& c, auto& s) { checkReplyStatus(c, s); }},
      {"readReplyU8", [](auto& c, auto& s) { uint8_t v = 3; readReplyU8(c, v, s); EXPECT_EQ(v, 3); }},
      {"readReplyU32", [](auto& c, auto& s) { uint32_t v = 3; readReplyU32(c, v, s); EXPECT_EQ(v, 3u); }},
      {"readReplyByteBlock", [](auto& c, auto& s) { tByteVector v; readReplyByteBlock(c, v, s); }},
      {"readVersionRecord",
       [](auto& c, auto& s) {
         uint16_t a = 3, b = 3;
         uint32_t x = 3, y = 3;
         tByteVector t;
         readVersionRecord(c, a, b, x, y, t, s);
         EXPECT_EQ(a + b + x + y, 12u);
       }},
  };
  for (const auto& [what, read] : readers) {
    SCOPED_TRACE(what);
    tStatus2 status;
    // No pending request is set on this context, and that alone must give -50352 from every
    // reader.
    nVQBXL100::tRequestContext context(1, status, 0xFFFFFFFF);
    read(context, status);
    EXPECT_EQ(status.getCode(), -50352);
  }
}

TEST(BraidReply, VersionRecordReadsItsFiveResultsInOrder) {
  tStatus2 status;
  // Behind the empty status block come two u16, two u32 and a byte block of length 5, which is 2 +
  // 3 and so holds 61 62 63. The four numbers differ, so outputs filled in the wrong order would
  // not pass.
  tScriptedPending pending(reply("00 02 00 01 00 02 19 01 C0 05 18 00 00 00 00 05 61 62 63"));
  nVQBXL100::tRequestContext context(0, status, 0xFFFFFFFF);
  context.setPendingRequest(&pending);
  uint16_t first = 0, second = 0;
  uint32_t current = 0, oldest = 0;
  tByteVector trailer;
  readVersionRecord(context, first, second, current, oldest, trailer, status);
  EXPECT_EQ(status.getCode(), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(current, 0x1901C005u);
  EXPECT_EQ(oldest, 0x18000000u);
  EXPECT_EQ(trailer.size(), 3u);
}

}  // namespace
