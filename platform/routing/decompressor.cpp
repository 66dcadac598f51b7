/*
 * Turns zlib-compressed routing data into ready-to-use structures, one memory block per result.
 * Each decompression inflates the stream into a temporary buffer, walks it once to check it and
 * count, allocates the block from those counts, then walks it again to fill it. The block is
 * listed in a shared list under gLock and handed out as the decompression state, which the caller
 * must give back to the matching clean-up. The clean-ups log their calls and free listed blocks
 * only; the harness functions at the end expose the log and the counts.
 */
#include "routing/decompressor.h"

#include <zlib.h>

#include <cstring>
#include <mutex>
#include <new>

#include "hob/memory.h"
#include "routing/terminalPool.h"

namespace {

// Not recursive: record, produced and freeIfProduced each take it themselves, so none of them may
// be called with it held.
std::mutex gLock;
std::vector<nPlatformHarness::tRoutingCleanupCall> gCalls;
nPlatformHarness::tRoutingDecompressions gDecompressions{};

constexpr const char* kFile = "tDecompressor";
constexpr uint32_t kGraphMagic = 0x47545156;       // "VQTG"
constexpr uint32_t kComponentsMagic = 0x43545156;  // "VQTC"
// Serves twice: the stream size of a pair (4-byte handle, 4-byte index) and the value a component
// table must carry in entry 0.
constexpr uint32_t kPairBytes = 8;
constexpr uint32_t kNameTableSize = 32;
// Without the terminating zero, which the stream does not carry and walkGraph adds.
constexpr uint32_t kMaxNameLength = 63;
constexpr const char* kNotATerminalSet = "TOVThisIsNotATerminalSet";

// Runs before the block is freed, so the logged pointers are good for comparing only, not for
// reading.
void record(nPlatformHarness::tRoutingCleanupCall::tKind kind, const void* data, const void* state) {
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.push_back({kind, data, state});
}

// The blocks this decompressor handed out, so a clean-up frees only those.
std::vector<void*> gProduced;

// Called only once a block is completely filled, so refused streams are neither counted nor
// listed.
void produced(bool topography, void* block) {
  std::lock_guard<std::mutex> guard(gLock);
  ++(topography ? gDecompressions.topographies : gDecompressions.components);
  gProduced.push_back(block);
}

// A block that is not listed, or was already freed through here, matches nothing and is left
// alone.
void freeIfProduced(void* block) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> guard(gLock);
  for (size_t i = 0; i < gProduced.size(); ++i) {
    if (gProduced[i] != block) continue;
    // The last entry takes the freed one's place, so the list keeps no order. The entry goes
    // before the loop could meet it again.
    gProduced[i] = gProduced.back();
    gProduced.pop_back();
    _memDelete(block);
    return;
  }
}

// Reads little-endian words from the inflated bytes; any read past the end
// marks the reader bad and reads 0.
class tReader {
 public:
  tReader(const unsigned char* bytes, uint32_t size) : _bytes(bytes), _size(size) {}
  uint32_t take(uint32_t width) {
    // Compared with what is left rather than as _at + width, which could wrap. _at never passes
    // _size, so the subtraction cannot.
    if (_bad || width > _size - _at) {
      _bad = true;
      return 0;
    }
    uint32_t value = 0;
    // Lowest byte first: 56 51 54 47 (hex) reads as 0x47545156, the graph magic. Widths above 4
    // would not fit the value.
    for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(_bytes[_at + i]) << (8 * i);
    _at += width;
    return value;
  }
  // Returns a pointer into the inflated buffer, not a copy: it must be used before that buffer is
  // freed.
  const unsigned char* bytes(uint32_t length) {
    if (_bad || length > _size - _at) {
      _bad = true;
      return nullptr;
    }
    const unsigned char* at = _bytes + _at;
    _at += length;
    return at;
  }
  // Does not drop to 0 after a failed read, since _at stays put; check bad() before relying on it.
  uint32_t left() const { return _size - _at; }
  bool bad() const { return _bad; }
  // Whole: every byte read, none missing.
  bool whole() const { return !_bad && _at == _size; }

 private:
  const unsigned char* _bytes;
  uint32_t _size;
  uint32_t _at = 0;
  bool _bad = false;
};

// The inflated stream in a block of its own (freed by the caller), or null
// with the code set: exactly inflatedSize bytes or nothing.
unsigned char* inflateExactly(uint32_t inflatedSize, const unsigned char* bytes, uint32_t size, int32_t& code) {
  // The size cap is tested before allocating, so a wrong inflatedSize cannot ask for an
  // arbitrarily large buffer.
  if (bytes == nullptr || size == 0 || inflatedSize == 0 || inflatedSize > nVQTOV230::kMaxInflatedSize) {
    code = nVQTOV230::kRoutingCorruptStream;
    return nullptr;
  }
  auto* out = static_cast<unsigned char*>(_memNewUsingCRT(inflatedSize, kMemNonPaged));
  if (out == nullptr) {
    code = nVQTOV210::kRoutingOutOfMemory;
    return nullptr;
  }
  // Both lengths go in as limits and come back as the amounts really written and read.
  uLongf produced = inflatedSize;
  uLong consumed = size;
  // One more byte of room would tell a longer stream apart; uncompress2
  // reports a stream that does not fit as Z_BUF_ERROR, which is as good.
  const int result = uncompress2(out, &produced, bytes, &consumed);
  // Z_OK alone is not enough: a stream that ends early leaves produced short, and bytes trailing
  // after its end leave consumed below size.
  if (result != Z_OK || produced != inflatedSize || consumed != size) {
    _memDelete(out);
    code = nVQTOV230::kRoutingCorruptStream;
    return nullptr;
  }
  return out;
}

// A vertex either has no terminal set or names a used slot of the table. Only kNameTableSize
// bounds the index, so a non-null names must have 32 entries.
bool isTerminalSet(const char* const* names, uint32_t bit) {
  if (bit == nVQTOV210::kNoTerminalSet) return true;
  if (bit >= kNameTableSize || names == nullptr || names[bit] == nullptr) return false;
  return std::strcmp(names[bit], kNotATerminalSet) != 0;
}

// One block: the information, its vertices, its edges, then the names.
struct tGraphLayout {
  // Filled by the counting walk; the offsets below are valid only after it, and the filling walk
  // relies on them.
  uint32_t vertexCount = 0;
  uint32_t edgeCount = 0;
  size_t nameBytes = 0;
  size_t verticesAt() const { return sizeof(nVQTOV210::tTopographyInformation); }
  size_t edgesAt() const { return verticesAt() + vertexCount * sizeof(nVQTOV210::tTopographyVertex); }
  size_t namesAt() const { return edgesAt() + edgeCount * sizeof(nVQTOV210::tTopographyEdge); }
  size_t total() const { return namesAt() + nameBytes; }
};

// Walks the graph once; with a block, fills it. False when the stream does
// not parse against the tables.
bool walkGraph(const unsigned char* data, uint32_t size, uint32_t version, const uint32_t* tags, uint32_t tagCount,
               const char* const* names, tGraphLayout& layout, unsigned char* block) {
  tReader in(data, size);
  if (in.take(4) != kGraphMagic || in.take(4) != version) return false;
  const uint32_t vertices = in.take(4);
  const uint32_t edges = in.take(4);
  // Every vertex takes at least 4 bytes, every edge 6: counts the stream
  // cannot hold are refused before anything is sized by them.
  if (in.bad() || vertices == 0 || vertices > 0xFFFF || vertices > in.left() / 4 ||
      edges > (in.left() - vertices * 4) / 6)
    return false;
  if (block == nullptr) {
    layout.vertexCount = vertices;
    layout.edgeCount = edges;
  }
  // The first walk only counts: nothing points into a block then.
  auto* information = reinterpret_cast<nVQTOV210::tTopographyInformation*>(block);
  auto* vertexOut = block == nullptr ? nullptr : reinterpret_cast<nVQTOV210::tTopographyVertex*>(block + layout.verticesAt());
  auto* edgeOut = block == nullptr ? nullptr : reinterpret_cast<nVQTOV210::tTopographyEdge*>(block + layout.edgesAt());
  char* nameOut = block == nullptr ? nullptr : reinterpret_cast<char*>(block + layout.namesAt());
  size_t nameBytes = 0;
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint32_t bit = in.take(1);
    const uint32_t tag = in.take(1);
    const uint32_t length = in.take(1);
    const unsigned char* name = in.bytes(length);
    // A null name also covers failed reads of the three bytes before it, because the reader stays
    // bad. A zero inside a name is refused since findVertex compares with strcmp and would see
    // only the part before it.
    if (name == nullptr || length == 0 || length > kMaxNameLength || tag >= tagCount || tags == nullptr ||
        !isTerminalSet(names, bit) || std::memchr(name, 0, length) != nullptr)
      return false;
    if (nameOut != nullptr) {
      std::memcpy(nameOut + nameBytes, name, length);
      nameOut[nameBytes + length] = '\0';
      // The stream's tag is an index; the vertex gets the caller's value from tags.
      vertexOut[v] = {nameOut + nameBytes, bit, tags[tag]};
    }
    // Counted in both walks, so it is the total for sizing and the offset for writing: after a
    // 3-letter name at 0 the next starts at 4.
    nameBytes += length + 1;
  }
  for (uint32_t e = 0; e < edges; ++e) {
    const uint32_t from = in.take(2);
    const uint32_t to = in.take(2);
    const uint32_t place = in.take(1);
    const uint32_t record = in.take(1);
    // Both ends must be existing vertices, so users of the edge can index the vertex array with
    // them.
    if (in.bad() || from >= vertices || to >= vertices || place >= nVQTOV210::kMaxRoutables) return false;
    if (edgeOut != nullptr) edgeOut[e] = {from, to, place, record};
  }
  if (!in.whole()) return false;
  if (block == nullptr) {
    layout.nameBytes = nameBytes;
  } else {
    *information = {version, vertices, vertexOut, edges, edgeOut, names};
  }
  return true;
}

// Stands at the front of the component block, where componentRecordCount finds it through the
// decompression state.
struct tComponentHeader {
  uint32_t recordCount;
  uint32_t pairCount;
};

// The nodes hold pointers, so they must start aligned: the 8-byte header with 8-byte pointers
// gives 8 + 0 = 8.
size_t componentNodesAt() { return sizeof(tComponentHeader) + sizeof(tComponentHeader) % alignof(void*); }

// Same two-walk scheme as walkGraph: a null block checks and counts, a real one is filled. The
// header is set only on success. entries must be at least 2, which decompressComponents ensures,
// or the index test below would have no valid range.
bool walkComponents(const unsigned char* data, uint32_t size, uint32_t version, const uint32_t* table,
                    uint32_t entries, tComponentHeader& header, unsigned char* block) {
  tReader in(data, size);
  if (in.take(4) != kComponentsMagic || in.take(4) != version) return false;
  const uint32_t records = in.take(4);
  if (in.bad() || records == 0 || records > in.left() / 4) return false;
  // The first walk only counts: nothing points into a block then.
  unsigned char* nodesAt = block == nullptr ? nullptr : block + componentNodesAt();
  auto* nodes = reinterpret_cast<nVQTOV210::tComponentConfigurationNode*>(nodesAt);
  auto* pairs = nodesAt == nullptr ? nullptr
                                   : reinterpret_cast<nVQTOV210::tRoutingFieldPair*>(
                                         nodesAt + records * sizeof(nVQTOV210::tComponentConfigurationNode));
  uint32_t pairTotal = 0;
  for (uint32_t r = 0; r < records; ++r) {
    const uint32_t count = in.take(4);
    if (in.bad() || count > in.left() / kPairBytes) return false;
    // A record with no pairs is accepted; its count of 0 is what marks it, as its pointer is not
    // null.
    if (nodes != nullptr) nodes[r] = {pairs + pairTotal, count};
    for (uint32_t p = 0; p < count; ++p) {
      const uint32_t handle = in.take(4);
      const uint32_t index = in.take(4);
      // Entry 0 of the table is the pair size, so indexes are shifted by one: with 5 entries, 0 to
      // 3 are valid and read table[1] to table[4].
      if (in.bad() || index >= entries - 1) return false;
      if (pairs != nullptr) pairs[pairTotal + p] = {handle, table[1 + index]};
    }
    pairTotal += count;
  }
  if (!in.whole()) return false;
  header = {records, pairTotal};
  return true;
}

}  // namespace

namespace nVQTOV210 {

// Returns vertexCount for a null or unknown name, so callers must compare before indexing. Names
// are not checked for duplicates on loading; the first match wins.
uint32_t tTopographyInformation::findVertex(const char* name) const {
  if (name == nullptr) return vertexCount;
  for (uint32_t v = 0; v < vertexCount; ++v)
    if (std::strcmp(vertices[v].name, name) == 0) return v;
  return vertexCount;
}

}  // namespace nVQTOV210

namespace nVQTOV230 {

const nVQTOV210::tTopographyInformation* tDecompressor::decompressTopography(
    const tSSVersion& version, uint32_t inflatedSize, const unsigned char* bytes, uint32_t size,
    const uint32_t* tags, uint32_t tagCount, const char* const* names, void*& decompressionState,
    int32_t& status) {
  // On this exit, as on each failure below, decompressionState keeps the value the caller had in
  // it.
  if (status < 0) return nullptr;
  int32_t code = 0;
  unsigned char* data = inflateExactly(inflatedSize, bytes, size, code);
  if (data == nullptr) {
    status = code;
    return nullptr;
  }
  tGraphLayout layout;
  unsigned char* block = nullptr;
  if (!walkGraph(data, inflatedSize, version.getValue(), tags, tagCount, names, layout, nullptr)) {
    code = kRoutingCorruptStream;
  } else if ((block = static_cast<unsigned char*>(_memNewUsingCRT(layout.total(), kMemNonPaged))) == nullptr) {
    code = nVQTOV210::kRoutingOutOfMemory;
  } else {
    // The result can be ignored: the same bytes and tables have just passed the counting walk.
    walkGraph(data, inflatedSize, version.getValue(), tags, tagCount, names, layout, block);
  }
  _memDelete(data);
  if (block == nullptr) {
    status = code;
    return nullptr;
  }
  produced(true, block);
  decompressionState = block;
  // The information lies at offset 0, so the result and the decompression state are the same
  // address.
  return reinterpret_cast<const nVQTOV210::tTopographyInformation*>(block);
}

nVQTOV210::tComponentConfigurationNode* tDecompressor::decompressComponents(
    const tSSVersion& version, uint32_t inflatedSize, const unsigned char* bytes, uint32_t size,
    const uint32_t* table, uint32_t entries, void*& decompressionState, tStatus2& status) {
  if (status.isFatal()) return nullptr;
  // Returns null so that a refusal can be reported and returned in one statement.
  auto fail = [&status](int32_t code, uint32_t line) {
    status.setCode(code, nVQTOV210::kRoutingComponent, kFile, line);
    return nullptr;
  };
  if (table == nullptr || entries < 2 || table[0] != kPairBytes) return fail(kRoutingCorruptStream, __LINE__);
  int32_t code = 0;
  unsigned char* data = inflateExactly(inflatedSize, bytes, size, code);
  if (data == nullptr) return fail(code, __LINE__);
  tComponentHeader header{};
  unsigned char* block = nullptr;
  // Remembers where the failure happened, because it is reported only after the inflated buffer is
  // freed.
  uint32_t line = 0;
  if (!walkComponents(data, inflatedSize, version.getValue(), table, entries, header, nullptr)) {
    line = __LINE__;
  } else {
    const size_t bytesNeeded = componentNodesAt() + header.recordCount * sizeof(nVQTOV210::tComponentConfigurationNode) +
                               header.pairCount * sizeof(nVQTOV210::tRoutingFieldPair);
    block = static_cast<unsigned char*>(_memNewUsingCRT(bytesNeeded, kMemNonPaged));
    if (block == nullptr) {
      code = nVQTOV210::kRoutingOutOfMemory;
      line = __LINE__;
    } else {
      walkComponents(data, inflatedSize, version.getValue(), table, entries, header, block);
      *reinterpret_cast<tComponentHeader*>(block) = header;
    }
  }
  _memDelete(data);
  // A failed walk leaves code at 0 and is reported as a corrupt stream; only a failed allocation
  // sets its own code.
  if (block == nullptr) return fail(code != 0 ? code : kRoutingCorruptStream, line);
  produced(false, block);
  decompressionState = block;
  // Unlike the topography, the result is not the block's start: the header comes first. Clean-up
  // therefore needs the decompression state, not this pointer.
  return reinterpret_cast<nVQTOV210::tComponentConfigurationNode*>(block + componentNodesAt());
}

uint32_t tDecompressor::componentRecordCount(const void* decompressionState) {
  return decompressionState == nullptr ? 0 : static_cast<const tComponentHeader*>(decompressionState)->recordCount;
}

// The status is not looked at, so clean-up also runs after an error. Both pointers are nulled, so
// a repeated call is logged again but frees nothing.
void tDecompressor::cleanupTopographyDecompression(const nVQTOV210::tTopographyInformation*& topography,
                                                   void*& decompressionState, int32_t&) {
  record(nPlatformHarness::tRoutingCleanupCall::kTopography, topography, decompressionState);
  freeIfProduced(decompressionState);
  topography = nullptr;
  decompressionState = nullptr;
}

void tDecompressor::cleanupComponentDecompression(nVQTOV210::tComponentConfigurationNode*& records,
                                                  void*& decompressionState, tStatus2&) {
  record(nPlatformHarness::tRoutingCleanupCall::kComponents, records, decompressionState);
  freeIfProduced(decompressionState);
  records = nullptr;
  decompressionState = nullptr;
}

}  // namespace nVQTOV230

namespace nPlatformHarness {

const std::vector<tRoutingCleanupCall>& routingCleanupCalls() { return gCalls; }

void clearRoutingCleanupCalls() {
  std::lock_guard<std::mutex> guard(gLock);
  gCalls.clear();
}

tRoutingDecompressions routingDecompressions() {
  std::lock_guard<std::mutex> guard(gLock);
  return gDecompressions;
}

// Resets the counts only; blocks still handed out stay listed and can be cleaned up afterwards.
void clearRoutingDecompressions() {
  std::lock_guard<std::mutex> guard(gLock);
  gDecompressions = {};
}

}  // namespace nPlatformHarness
