// CPngInflateAhead: walks the image data chunks through the input source,
// inflates them with libdeflate and serves the rows as stored blocks.
#include "PngInflateAhead.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "InputSource.h"

namespace {

// Framing of each stored block: its header byte (final flag, type 0), its
// length and the length's complement, two bytes each, least significant
// first.
constexpr size_t kBlockFraming = 5;
constexpr size_t kBlockSpan = CPngInflateAhead::kStoredBlockBytes + kBlockFraming;
// Chunk framing: length and type before the data, checksum after it.
constexpr int32_t kChunkHead = 8;
constexpr int32_t kChunkCrc = 4;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// One chunk read through the source: its type and data in place, and the
// checksum it carries.
struct Chunk {
  const uint8_t* type = nullptr;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t crc = 0;
};

// Reads the chunk at the cursor, or returns false (the cursor somewhere in
// it) when the source does not hold all of it.
bool ReadChunk(CInputSource* source, Chunk* chunk) {
  if (source->BytesLeft() < kChunkHead + kChunkCrc) return false;
  const uint8_t* head = source->ReadBytes(kChunkHead);
  chunk->length = BigEndian32(head);
  if (chunk->length > kMaxChunkLength ||
      chunk->length > static_cast<uint32_t>(source->BytesLeft() - kChunkCrc))
    return false;
  chunk->type = head + 4;
  chunk->data = source->ReadBytes(static_cast<int32_t>(chunk->length));
  chunk->crc = BigEndian32(source->ReadBytes(kChunkCrc));
  return true;
}

bool CrcHolds(const Chunk& chunk) {
  return libdeflate_crc32(libdeflate_crc32(0, chunk.type, 4), chunk.data, chunk.length) ==
         chunk.crc;
}

bool IsCritical(const uint8_t* type) { return (type[0] & 0x20) == 0; }

}  // namespace

CPngInflateAhead::~CPngInflateAhead() {
  std::free(m_pCopy);
  std::free(m_pInflated);
}

bool CPngInflateAhead::Prepare(CInputSource* source, size_t inflatedBytes) {
  if (source->m_pCursor - source->m_pData < kChunkHead) return false;
  source->MoveBack(kChunkHead);
  const uint8_t* const firstIdat = source->m_pCursor;
  int32_t idatBytes = 0;
  bool ready = WalkChunks(source, &idatBytes) && Inflate(inflatedBytes);
  source->MoveBack(static_cast<int32_t>(source->m_pCursor - firstIdat));
  m_FirstChunkBytes = BigEndian32(firstIdat);
  // libpng takes the first chunk's data as long as the file says; a stream
  // of stored blocks shorter than that (data that did not compress) cannot
  // fill it.
  const size_t stream = StreamBytes();
  ready = ready && stream >= m_FirstChunkBytes;
  if (!ready) {
    std::free(m_pInflated);
    m_pInflated = nullptr;
    m_InflatedBytes = 0;
    source->ReadBytes(kChunkHead);
    return false;
  }
  source->ReadBytes(idatBytes);
  m_Total = m_FirstChunkBytes + kChunkCrc;
  if (stream > m_FirstChunkBytes) m_Total += kChunkHead + (stream - m_FirstChunkBytes) + kChunkCrc;
  return true;
}

size_t CPngInflateAhead::LongestServedChunkBytes() const {
  return std::max(m_FirstChunkBytes, StreamBytes() - m_FirstChunkBytes);
}

bool CPngInflateAhead::WalkChunks(CInputSource* source, int32_t* idatBytes) {
  const uint8_t* const firstIdat = source->m_pCursor;
  Chunk chunk;
  int idatChunks = 0;
  m_CompressedBytes = 0;
  m_LongestChunkBytes = 0;
  // libpng stopped on an IDAT, so the first one is one.
  for (;;) {
    const uint8_t* const at = source->m_pCursor;
    if (!ReadChunk(source, &chunk)) return false;
    if (!IsType(chunk.type, "IDAT")) {
      source->MoveBack(static_cast<int32_t>(source->m_pCursor - at));
      break;
    }
    if (!CrcHolds(chunk)) return false;
    if (chunk.length > 0) m_pCompressed = chunk.data;
    m_CompressedBytes += chunk.length;
    m_LongestChunkBytes = std::max<size_t>(m_LongestChunkBytes, chunk.length);
    idatChunks += chunk.length > 0 ? 1 : 0;
  }
  *idatBytes = static_cast<int32_t>(source->m_pCursor - firstIdat);
  // After the image data: ancillary chunks, whose checksums libpng still
  // checks, and IEND. Any other critical chunk is left to libpng's verdict.
  for (;;) {
    if (!ReadChunk(source, &chunk)) return false;
    if (!IsCritical(chunk.type)) continue;
    if (!IsType(chunk.type, "IEND") || chunk.length != 0 || !CrcHolds(chunk)) return false;
    break;
  }
  if (idatChunks <= 1) return m_CompressedBytes > 0;

  // The stream is spread over several chunks: gather it.
  m_pCopy = static_cast<uint8_t*>(std::malloc(m_CompressedBytes));
  if (m_pCopy == nullptr) return false;
  source->MoveBack(static_cast<int32_t>(source->m_pCursor - firstIdat));
  size_t gathered = 0;
  while (gathered < m_CompressedBytes && ReadChunk(source, &chunk)) {
    std::memcpy(m_pCopy + gathered, chunk.data, chunk.length);
    gathered += chunk.length;
  }
  m_pCompressed = m_pCopy;
  return true;
}

bool CPngInflateAhead::Inflate(size_t inflatedBytes) {
  m_pInflated = static_cast<uint8_t*>(std::malloc(inflatedBytes));
  libdeflate_decompressor* decompressor =
      m_pInflated != nullptr ? libdeflate_alloc_decompressor() : nullptr;
  size_t consumed = 0;
  size_t inflated = 0;
  const bool whole =
      decompressor != nullptr &&
      libdeflate_zlib_decompress_ex(decompressor, m_pCompressed, m_CompressedBytes, m_pInflated,
                                    inflatedBytes, &consumed, &inflated) == LIBDEFLATE_SUCCESS &&
      consumed == m_CompressedBytes && inflated == inflatedBytes;
  libdeflate_free_decompressor(decompressor);
  if (whole) {
    std::memcpy(m_Header, m_pCompressed, 2);
    std::memcpy(m_Adler, m_pCompressed + consumed - 4, 4);
    m_InflatedBytes = inflatedBytes;
  }
  std::free(m_pCopy);
  m_pCopy = nullptr;
  m_pCompressed = nullptr;
  return whole;
}

size_t CPngInflateAhead::StreamBytes() const {
  const size_t blocks = (m_InflatedBytes + kStoredBlockBytes - 1) / kStoredBlockBytes;
  return 2 + m_InflatedBytes + blocks * kBlockFraming + 4;
}

int CPngInflateAhead::FramingByte(size_t offset) const {
  const size_t stream = StreamBytes();
  if (offset < 2) return m_Header[offset];
  if (offset >= stream - 4) return m_Adler[offset - (stream - 4)];
  const size_t block = (offset - 2) / kBlockSpan;
  const size_t at = (offset - 2) % kBlockSpan;
  if (at >= kBlockFraming) return -1;
  const size_t start = block * kStoredBlockBytes;
  const size_t length = std::min(kStoredBlockBytes, m_InflatedBytes - start);
  const unsigned complement = ~static_cast<unsigned>(length) & 0xFFFF;
  switch (at) {
    case 0:
      return start + length == m_InflatedBytes ? 1 : 0;
    case 1:
      return static_cast<int>(length & 0xFF);
    case 2:
      return static_cast<int>(length >> 8);
    case 3:
      return static_cast<int>(complement & 0xFF);
    default:
      return static_cast<int>(complement >> 8);
  }
}

void CPngInflateAhead::CopyStream(size_t offset, uint8_t* data, size_t count) const {
  while (count > 0) {
    const int framing = FramingByte(offset);
    if (framing >= 0) {
      *data++ = static_cast<uint8_t>(framing);
      ++offset;
      --count;
      continue;
    }
    const size_t block = (offset - 2) / kBlockSpan;
    const size_t at = (offset - 2) % kBlockSpan - kBlockFraming;
    const size_t start = block * kStoredBlockBytes + at;
    const size_t blockEnd = std::min((block + 1) * kStoredBlockBytes, m_InflatedBytes);
    const size_t run = std::min(count, blockEnd - start);
    std::memcpy(data, m_pInflated + start, run);
    data += run;
    offset += run;
    count -= run;
  }
}

size_t CPngInflateAhead::Serve(uint8_t* data, size_t length) {
  // The served bytes: the first chunk's data, its checksum, then the second
  // chunk's header, data and checksum.
  const size_t first = m_FirstChunkBytes;
  const size_t stream = StreamBytes();
  size_t copied = 0;
  while (copied < length && m_Served < m_Total) {
    const size_t at = m_Served;
    size_t run = 0;
    if (at < first) {
      run = std::min(length - copied, first - at);
      CopyStream(at, data + copied, run);
    } else if (at < first + kChunkCrc + kChunkHead) {
      const uint32_t rest = static_cast<uint32_t>(stream - first);
      const uint8_t framing[kChunkCrc + kChunkHead] = {0,
                                                       0,
                                                       0,
                                                       0,
                                                       static_cast<uint8_t>(rest >> 24),
                                                       static_cast<uint8_t>(rest >> 16),
                                                       static_cast<uint8_t>(rest >> 8),
                                                       static_cast<uint8_t>(rest),
                                                       'I',
                                                       'D',
                                                       'A',
                                                       'T'};
      run = std::min({length - copied, first + sizeof framing - at, m_Total - at});
      std::memcpy(data + copied, framing + (at - first), run);
    } else if (at < stream + kChunkHead + kChunkCrc) {
      const size_t offset = at - kChunkHead - kChunkCrc;
      run = std::min(length - copied, stream - offset);
      CopyStream(offset, data + copied, run);
    } else {
      run = std::min(length - copied, m_Total - at);
      std::memset(data + copied, 0, run);
    }
    copied += run;
    m_Served += run;
  }
  return copied;
}
