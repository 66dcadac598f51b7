// The register tables of the blocks that several board maps embed, written
// down from the blocks' documentation: the common blocks, the
// temperature-sensor interface and the single-chip I/O block. Offsets are
// within each block's window; reset values and dirty bytes are what the
// block's reset leaves after construction.
#pragma once

#include "boardMapFixtures.h"

namespace nBoardMapTest {

inline constexpr tKind W = tKind::writeOnly;
inline constexpr tKind R = tKind::readOnly;
inline constexpr tKind RW = tKind::readWrite;
inline constexpr tKind S = tKind::strobe;
inline constexpr tKind SRW = tKind::readWriteStrobe;
inline constexpr tKind SR = tKind::readStrobe;

// Pulse bits are given as the mask the soft copy is ANDed with after every
// write; kWord ^ that mask is the pulse bits.
inline constexpr uint64_t kWord = 0xFFFFFFFF;

// Reset marks 0x0C dirty and leaves its soft copy as it is.
inline const tTable kCommonTable = {
    {0, 0x00, 32, R, "tReg00", "1: 0-15, 2: 16-31", 0, false},
    {1, 0x04, 32, R, "tReg04", "1: 0-31", 0, false},
    {2, 0x08, 32, R, "tReg08", "1: 0-31", 0, false},
    {3, 0x0C, 32, RW, "tReg0C", "1: 0-31", kKept, true},
};

inline const tTable kDirectDataTable = {
    {0, 0x4000, 16, S, "tReg4000", "1: 0-15", 0, false},
};

inline const tTable kFlashControlTable = {
    {0, 0x00, 32, RW, "tReg00", "1: 0", kKept, true},
};

inline const tTable kPassFetsTable = {
    {0, 0x00, 32, W, "tReg00W", "1: 0, 2: 1", kKept, true},
    {1, 0x00, 32, R, "tReg00R", "1: 0", 0, false},
};

// Field ids 3 and 6 name no field; bits 24 and 25 are pulses.
inline const tTable kFpgaHealthTable = {
    {0, 0x00, 32, RW, "tReg00", "1: 0-15, 2: 16-22, 4: 24, 5: 25, 7: 28", kKept, true, kWord ^ 0xFCFFFFFF},
};

// Two arrays of three, the write view in group 1 and the read view in
// group 2, over the same three words.
inline const tTable kTempSensorTable = {
    {0, 0x00, 32, W, "tRegArray00W", "1: 0, 2: 1, 3: 2", kKept, true, 0, 1, 3, 4},
    {3, 0x00, 32, R, "tRegArray00R", "1: 0-9, 2: 10", 0, false, 0, 2, 3, 4},
};

// Ids do not follow the offsets; the missing field ids of a row name no
// field. Writable soft copies are only marked dirty by reset.
inline const tTable kSyeoTable = {
    {0, 0x00, 32, W, "tReg00", "1: 0-4", kKept, true},
    {1, 0x04, 32, W, "tReg04", "1: 0-1", kKept, true},
    {2, 0x04, 32, R, "tReg04R",
     "1: 0-1, 4: 16-17, 5: 18-19, 6: 20-21, 7: 22-23, 8: 24-25, 9: 26-27, 10: 28-29, 11: 30-31", 0, false},
    {3, 0x08, 32, W, "tReg08", "1: 0", kKept, true, kWord ^ 0xFFFFFFFE},
    {4, 0x0C, 32, W, "tReg0C", "1: 0-3", kKept, true},
    {5, 0x0C, 32, R, "tReg0CR", "1: 0-3, 3: 8", 0, false},
    {6, 0x10, 32, W, "tReg10",
     "1: 0, 3: 4, 4: 5, 6: 8, 7: 9-10, 9: 12, 10: 13, 11: 14, 12: 15, 14: 24, 15: 25, 17: 28, 18: 29", kKept, true,
     kWord ^ 0xDEFFAEEE},
    {7, 0x10, 32, R, "tStatusRegB", "1: 0, 2: 1, 4: 5, 7: 9-10, 9: 13, 11: 15, 14: 25, 16: 28", 0, false},
    {8, 0x14, 32, W, "tReg14", "1: 0, 2: 1, 3: 2, 5: 4, 6: 5, 7: 6, 9: 8, 10: 9, 11: 10, 13: 12, 14: 13, 15: 14", kKept,
     true, kWord ^ 0xFFFF8888},
    {9, 0x14, 32, R, "tReg14R", "1: 0, 2: 1, 4: 4, 5: 5, 7: 8, 8: 9, 10: 12, 11: 13", 0, false},
    {10, 0x18, 32, W, "tReg18", "1: 0", kKept, true, kWord ^ 0xFFFFFFFE},
    {11, 0x20, 32, W, "tReg20", "1: 0, 2: 1, 3: 2, 4: 3", kKept, true, kWord ^ 0xFFFFFFF0},
    {12, 0x20, 32, R, "tStatusRegA", "1: 0, 3: 2", 0, false},
    {13, 0x24, 32, RW, "tReg24", "1: 0-3", kKept, true},
    {14, 0x40, 32, R, "tReg40", "1: 0-7", 0, false},
    {15, 0x44, 32, W, "tReg44", "1: 0", kKept, true},
    {16, 0x48, 32, W, "tReg48", "1: 0, 3: 4, 5: 8, 7: 12", kKept, true},
    {17, 0x30, 32, R, "tReg30", "1: 0, 2: 1", 0, false},
    {18, 0x70, 32, W, "tReg70", "1: 0-31", kKept, true},
    {19, 0x74, 32, W, "tReg74", "1: 0-31", kKept, true},
};

}  // namespace nBoardMapTest
