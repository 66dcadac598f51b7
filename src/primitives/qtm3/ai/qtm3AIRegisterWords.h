// The two words by which a scan list reaches the QTM3 AI block, and the
// clearing of the block's soft copies:
//
//   configuration-FIFO word (AI 0x1E, 16 bits, one per scanned channel):
//     14 a, 13 b, 12 c, 11..9 d, 8..6 e, 5..4 f, 3..0 g (bit 15 is 0)
//   single-entry word (write view of AI 0x00, 32 bits, one-channel internal
//   measurements): 2..0 f0, 6..3 f1, 9..7 f3, 12..10 f4, 14..13 f2,
//     17..15 f5, 20..18 f7, 21 f8, 22 f6, 31 always 1; bits 23..30 keep
//     their soft copy
//
// The AI map is the one of the board's AI block (its in-timer record's map).
#pragma once

#include <cstdint>

#include "regmaps/qtm3/tAI.h"

class tStatus2;

namespace nVQTESSP100 {

// The nine fields of a single-entry word, f0 .. f8.
struct tAISingleEntry {
  uint32_t f[9];
};

// Sets each field into the soft copy of AI 0x1E (dirty only when it
// changed), writes the register even when nothing changed, and reads the
// bus back so that the posted write completes. The word keeps bits 0..3 of
// g and bits 0..1 of f; a range code d beyond its 3 bits is
// kErrValueTooLarge and writes nothing.
void packOnyxConfigFIFOEntry(tAI& ai, bool a, bool b, bool c, uint16_t d, uint32_t e, uint32_t f, uint16_t g,
                             tStatus2& status);

// Stores the word in the soft copy of AI 0x1E and writes it straight to the
// bus (one 16-bit write, the dirty mark cleared); no read-back.
void writeAIConfigFIFOWord(tAI& ai, uint16_t word, tStatus2& status);

// Sets the single-entry word's fields bit by bit in the soft copy of AI
// 0x00, sets bit 31, writes the register even when nothing changed and
// reads the bus back.
void packOnyxFrontEndEntry(tAI& ai, const tAISingleEntry& entry, tStatus2& status);

// Every writable AI register's soft copy to 0, each one that was not 0
// marked dirty; nothing is written. Then one read-back.
void clearAIRegisterSoftCopies(tAI& ai, tStatus2& status);

}  // namespace nVQTESSP100
