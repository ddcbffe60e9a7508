// CPngInflateAhead: a PNG's image data inflated in one go by libdeflate, and
// served to libpng as the same rows in stored deflate blocks, so that libpng
// still parses, unfilters and transforms them while zlib's part is a copy.
#pragma once

#include <cstddef>
#include <cstdint>

class CInputSource;

class CPngInflateAhead {
 public:
  CPngInflateAhead() = default;
  CPngInflateAhead(const CPngInflateAhead&) = delete;
  CPngInflateAhead& operator=(const CPngInflateAhead&) = delete;
  ~CPngInflateAhead();

  // With the source's cursor just past the first IDAT chunk's header (where
  // libpng stops reading the header chunks), walks the chunks from there to
  // IEND and inflates the image data, which must give exactly inflatedBytes
  // bytes. Succeeds only for a file whose every critical chunk from the
  // first IDAT on has its right checksum, whose IDAT chunks follow each
  // other, whose stream libdeflate inflates whole with no data after it,
  // and whose IEND is complete; and only when its blocks can be allocated.
  // Then the cursor is left after the last IDAT chunk, for the reads that
  // follow the served bytes. Otherwise nothing is kept, the cursor is where
  // it was, and false says that the file is to be read as it is.
  bool Prepare(CInputSource* source, size_t inflatedBytes);

  // After Prepare: the data length of the file's longest IDAT chunk, and of
  // the longest chunk served.
  size_t LongestChunkBytes() const { return m_LongestChunkBytes; }
  size_t LongestServedChunkBytes() const;

  // Whether Prepare succeeded and served bytes remain.
  bool HasBytesLeft() const { return m_Served < m_Total; }

  // Copies up to length of the bytes that take the place of the file's image
  // data chunks for libpng, from the first chunk's data on: that chunk's
  // data (as long as the file's), its checksum, and one more IDAT chunk with
  // the rest of the stream; checksums are zero (libpng is told to ignore
  // those of critical chunks, which Prepare checked). Returns how many were
  // copied: fewer than length only once every served byte is out.
  size_t Serve(uint8_t* data, size_t length);

  // The stream served: the file's zlib header, the inflated bytes in stored
  // blocks of at most this many bytes, and the file's Adler-32 (the same
  // bytes inflated, the same checksum).
  static constexpr size_t kStoredBlockBytes = 65535;

 private:
  // Walks the IDAT chunks from the cursor (on the first one's length field)
  // and the chunks after them up to IEND; gathers the image data.
  bool WalkChunks(CInputSource* source, int32_t* idatBytes);
  bool Inflate(size_t inflatedBytes);
  // Copies count bytes of the served zlib stream from offset on.
  void CopyStream(size_t offset, uint8_t* data, size_t count) const;
  // Byte of the stored blocks' framing at offset in the stream, or -1 for a
  // byte of inflated data.
  int FramingByte(size_t offset) const;
  size_t StreamBytes() const;

  const uint8_t* m_pCompressed = nullptr;  // the zlib stream: in the source, or m_pCopy
  size_t m_CompressedBytes = 0;
  uint8_t* m_pCopy = nullptr;      // the image data of several IDAT chunks, gathered
  uint8_t* m_pInflated = nullptr;  // the inflated rows
  size_t m_InflatedBytes = 0;
  uint8_t m_Header[2] = {};  // the stream's zlib header and Adler-32, as in the file
  uint8_t m_Adler[4] = {};
  size_t m_FirstChunkBytes = 0;  // data length of the file's first IDAT, which libpng has read
  size_t m_LongestChunkBytes = 0;
  size_t m_Total = 0;  // bytes served in all
  size_t m_Served = 0;
};
