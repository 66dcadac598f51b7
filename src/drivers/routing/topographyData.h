// What the module carries of each routing topography: the compressed graph
// and component records (made from a description by tools/topogen at build
// time), their inflated sizes, and the tables the routing module reads them
// with: the tag table, the terminal-set name table, the component table and
// the slice of records each routable place programs routes with.
#pragma once

#include <cstdint>
#include <span>

#include "registry/routingLocks.h"

namespace nVQTESSL100 {

// The packed version the streams were generated for; the routing device
// node is told the same.
inline constexpr uint32_t kTopographyGeneratorVersion = 0x01004012;
inline constexpr uint32_t kTerminalSetNameCount = 32;
inline constexpr const char* kNotATerminalSet = "TOVThisIsNotATerminalSet";

// A four-character tag, its first character the most significant byte.
constexpr uint32_t topographyTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}
static_assert(topographyTag("ukwn") == 0x756B776E && topographyTag("zibl") == 0x7A69626C);

extern const uint32_t kUSBNoTIBLTags[20];
extern const uint32_t kPXIeTags[23];
extern const uint32_t kTIBLTags[22];
extern const uint32_t kEduLABTags[20];

extern const char* const kStandardTerminalSets[kTerminalSetNameCount];
extern const char* const kBerylTerminalSets[kTerminalSetNameCount];
extern const char* const kEduLABTerminalSets[kTerminalSetNameCount];

// Routable place i is attached with records [first, first + count); the
// flag marks the triggers routable.
struct tRoutableSlice {
  uint32_t first;
  uint32_t count;
  uint32_t flag;
};

inline constexpr uint32_t kStandardRoutableCount = 12;
inline constexpr uint32_t kEduLABRoutableCount = 10;
inline constexpr tRoutableSlice kStandardSlices[kStandardRoutableCount] = {
    {0, 16, 0},  {16, 8, 0},  {24, 3, 0}, {27, 10, 0}, {37, 10, 0}, {47, 10, 0},
    {57, 10, 0}, {67, 10, 0}, {77, 8, 0}, {85, 1, 0},  {86, 2, 0},  {88, 52, 1},
};
// Places 5 and 6 (counters 2 and 3) have records but never a routable.
inline constexpr tRoutableSlice kEduLABSlices[kEduLABRoutableCount] = {
    {0, 15, 0}, {15, 8, 0}, {23, 3, 0}, {26, 10, 0}, {36, 10, 0},
    {46, 10, 0}, {56, 10, 0}, {66, 1, 0}, {67, 2, 0}, {69, 48, 1},
};

struct tTopographyData {
  tTopographyIndex index;
  const char* className;
  uint32_t vertexCount;
  std::span<const unsigned char> graph;
  uint32_t graphInflatedSize;
  std::span<const uint32_t> tags;
  const char* const* terminalSets;  // kTerminalSetNameCount names
  std::span<const unsigned char> components;
  uint32_t componentsInflatedSize;
  std::span<const uint32_t> componentTable;
  std::span<const tRoutableSlice> slices;
};

// Records the slices reach: the end of the last one.
constexpr uint32_t recordsReached(std::span<const tRoutableSlice> slices) {
  uint32_t end = 0;
  for (const tRoutableSlice& slice : slices) end = slice.first + slice.count > end ? slice.first + slice.count : end;
  return end;
}

}  // namespace nVQTESSL100
