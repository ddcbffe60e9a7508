// CPngImageDecoder: runs libpng over the source, within a heap budget, and
// lets it write the rows through the line table, where 32-bit rows are then
// laid out as blue, green, red and the fourth byte.
#include "PngImageDecoder.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BitmapImage.h"
#include "DecodeLimits.h"
#include "DibSize.h"
#include "InputSource.h"
#include "PngInflateAhead.h"
#include "PngRowLayout.h"
#include "TextException.h"

// The read functions ask libpng what it is reading; the window option is
// libpng's (InflateWithWholeWindow), and so is the Adler-32 option of image
// data inflated ahead.
#if !defined(PNG_IO_STATE_SUPPORTED) || !defined(PNG_SET_OPTION_SUPPORTED) || \
    !defined(PNG_MAXIMUM_INFLATE_WINDOW) || !defined(PNG_IGNORE_ADLER32)
#error \
    "libpng must be built with its I/O state and png_set_option (PNG_MAXIMUM_INFLATE_WINDOW, PNG_IGNORE_ADLER32)"
#endif

namespace {

// The most heap libpng (with zlib) may hold during one decode, so that a
// decode costs its picture and at most 1 MiB more. Its two row buffers hold
// rows as libpng makes them, before CPngRowLayout widens them to four bytes a
// pixel: they admit about 120,000 RGBA pixels (60,000 with 16-bit samples),
// 170,000 RGB (80,000 at 16 bits) and 500,000 grey pixels. A wider picture
// is refused as too large rather than costing several times its own size.
constexpr png_alloc_size_t kMaxLibpngHeap = MAX_PNG_DECODE_HEAP;

// zlib's largest window, 32 KiB, which every stream is inflated with
// (InflateWithWholeWindow).
constexpr png_alloc_size_t kInflateWindowBytes = png_alloc_size_t{1} << 15;

// What libpng may hold and holds of the budget, and whether it asked for more
// than was left.
struct PngHeapBudget {
  png_alloc_size_t limit = kMaxLibpngHeap;
  png_alloc_size_t used = 0;
  bool exceeded = false;
  bool windowCharged = false;
  bool mallocFailed = false;  // the heap itself refused a block
};

// The window the image data's zlib stream claims, from its first byte (CMF),
// whose bits 4 to 7 give 2^(8 + bits) bytes. zlib allocates its whole
// window whatever the claim (InflateWithWholeWindow); the budget charges the
// window at the claimed size, as zlib allocated it when held to the claim,
// so that rows which fitted beside a small window still fit. A claim past
// the largest window fails with the text libpng gives it when it holds zlib
// to the claim (zlib's own would be "invalid window size").
void TakeWindowClaim(png_structp png, PngHeapBudget* budget, uint8_t cmf) {
  const int bits = cmf >> 4;
  if (bits > 7) png_chunk_error(png, kPngWindowSizeText);
  budget->limit += kInflateWindowBytes - (png_alloc_size_t{256} << bits);
  budget->windowCharged = true;
}

// Each block carries its size in front, so that releasing it gives the bytes
// back; 16 bytes keep malloc's alignment.
constexpr png_alloc_size_t kBlockHeader = 16;

png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
  auto* budget = static_cast<PngHeapBudget*>(png_get_mem_ptr(png));
  if (size > budget->limit - budget->used) {
    budget->exceeded = true;  // libpng reports the failed allocation
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (block == nullptr) {
    budget->mallocFailed = true;
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return block + kBlockHeader;
}

void PngRelease(png_structp png, png_voidp pointer) {
  if (pointer == nullptr) return;
  auto* budget = static_cast<PngHeapBudget*>(png_get_mem_ptr(png));
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  png_alloc_size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  budget->used -= size;
  std::free(block);
}

// The read and info structures of one decode, released on every way out, and
// the budget their allocations draw on, which outlives them.
struct PngReadStructs {
  PngHeapBudget budget;
  png_structp png = nullptr;
  png_infop info = nullptr;

  PngReadStructs() = default;
  PngReadStructs(const PngReadStructs&) = delete;
  PngReadStructs& operator=(const PngReadStructs&) = delete;
  ~PngReadStructs() { Release(); }
  // Back to no structures and an untouched budget.
  void Release() {
    if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
    budget = PngHeapBudget{};
  }
};

// The longest sides libpng lets through the header: a pixel takes at least a
// byte and a row at least four, so nothing longer fits in MAX_BITMAP_BYTES.
// This also lifts libpng's default of one million, which would refuse long
// thin pictures that do fit.
constexpr png_uint_32 kMaxPngWidth = static_cast<png_uint_32>(MAX_BITMAP_BYTES);
constexpr png_uint_32 kMaxPngHeight = static_cast<png_uint_32>(MAX_BITMAP_BYTES / 4);

// Sets the limits libpng applies while it reads chunks.
void LimitReading(png_structp png) {
  png_set_user_limits(png, kMaxPngWidth, kMaxPngHeight);
  // libpng reads an ancillary chunk into a buffer as large as the chunk
  // declares (two billion bytes for a forged tEXt), and none of them shapes a
  // pixel here. So every chunk but IHDR, PLTE, tRNS, IDAT and IEND (libpng's
  // list for -1) is skipped through a small buffer, its CRC still checked.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// zlib inflates with the window a stream's header claims, and some encoders
// claim less than they use: zlib then fails the stream with "invalid
// distance too far back", where decoders that inflate with the whole window
// show the picture. This makes zlib take its whole 32 KiB window for every
// stream of the decode; the heap budget charges the window at the claimed
// size (TakeWindowClaim). Every way of inflating a PNG's data here takes
// this rule.
void InflateWithWholeWindow(png_structp png) {
  png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
}

// The least inflated image data worth inflating ahead (WorthInflatingAhead):
// a 32-pixel RGBA icon's 4,128 bytes decode 6 % faster ahead under Wine and
// 14 % on Linux, a 48-pixel one's 12 and 20 %; a 16-pixel one's 1,040 bytes
// 6 % slower under Wine.
constexpr int64_t kMinInflateAhead = 4 * 1024;

// Chunk types as libpng reports them: the four bytes, big-endian.
constexpr png_uint_32 kIdatType = 0x49444154;
constexpr png_uint_32 kIendType = 0x49454E44;

// The IEND chunk, always these 12 bytes: length 0, type, CRC.
constexpr uint8_t kIendChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// Where in the IEND chunk a read that libpng asks for would begin: 0 when it
// reads a chunk's header, 8 when it reads the CRC of an IEND; -1 otherwise.
int IendOffsetOfRead(png_structp png, size_t length) {
  const png_uint_32 state = png_get_io_state(png);
  if (state == (PNG_IO_READING | PNG_IO_CHUNK_HDR) && length == 8) return 0;
  if (state == (PNG_IO_READING | PNG_IO_CHUNK_CRC) && length == 4 &&
      png_get_io_chunk_type(png) == kIendType)
    return 8;
  return -1;
}

// libpng's first read of image data begins with the zlib header: the
// window it claims goes to the budget.
void ChargeWindowOnImageData(png_structp png, const unsigned char* data, size_t length) {
  auto* budget = static_cast<PngHeapBudget*>(png_get_mem_ptr(png));
  if (length > 0 && budget != nullptr && !budget->windowCharged &&
      png_get_io_state(png) == (PNG_IO_READING | PNG_IO_CHUNK_DATA) &&
      png_get_io_chunk_type(png) == kIdatType)
    TakeWindowClaim(png, budget, data[0]);
}

// The image data inflated ahead, served in place of the file's IDAT chunks,
// and the read function that takes over from the file's next chunk on.
struct ServedImageData {
  CPngInflateAhead ahead;
  CInputSource* source = nullptr;
  png_rw_ptr then = CPngImageDecoder::PngReadCallback;
};

void PngReadServedCallback(png_structp png, png_bytep data, size_t length) {
  auto* served = static_cast<ServedImageData*>(png_get_io_ptr(png));
  const size_t copied = served->ahead.Serve(data, length);
  ChargeWindowOnImageData(png, data, copied);
  if (copied == length) return;
  png_set_read_fn(png, served->source, served->then);
  served->then(png, data + copied, length - copied);
}

// Bytes of the image data inflated: each row of the picture, or of each
// Adam7 pass when it is interlaced, is its filter byte and its samples
// packed into whole bytes; a pass without pixels has no rows at all.
int64_t InflatedBytes(int64_t width, int64_t height, int64_t bitsPerPixel, bool interlaced) {
  auto rows = [bitsPerPixel](int64_t w, int64_t h) {
    return w == 0 || h == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  // Pixels of a pass along one side: those from its start on, a step apart.
  auto along = [](int64_t side, int start, int step) {
    return side > start ? (side - start + step - 1) / step : 0;
  };
  int64_t bytes = 0;
  for (int pass = 0; pass < 7; ++pass) {
    bytes += rows(along(width, kStart[pass][0], kStep[pass][0]),
                  along(height, kStart[pass][1], kStep[pass][1]));
  }
  return bytes;
}

// libpng's row buffers and inflate state, and in the info structure the
// rows' layout after the transformations; Adam7's passes are libpng's.
void StartReadingRows(png_structp png, png_infop info) {
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

void SetOpaqueEntry(uint8_t* entry, uint8_t blue, uint8_t green, uint8_t red) {
  entry[0] = blue;
  entry[1] = green;
  entry[2] = red;
  entry[3] = 255;
}

}  // namespace

CPngImageDecoder::CPngImageDecoder() {}

CPngImageDecoder::~CPngImageDecoder() {}

void CPngImageDecoder::PngReadCallback(png_struct_def* png, unsigned char* data, size_t length) {
  CInputSource* source = static_cast<CInputSource*>(png_get_io_ptr(png));
  const int32_t left = source->BytesLeft();
  if (left < 0 || length > static_cast<size_t>(left)) png_error(png, kPngReadErrorText);
  if (length == 0) return;
  std::memcpy(data, source->ReadBytes(static_cast<int32_t>(length)), length);
  ChargeWindowOnImageData(png, data, length);
}

void CPngImageDecoder::PngReadAfterRowsCallback(png_struct_def* png, unsigned char* data,
                                                size_t length) {
  CInputSource* source = static_cast<CInputSource*>(png_get_io_ptr(png));
  const int32_t left = source->BytesLeft();
  const int offset =
      left >= 0 && length > static_cast<size_t>(left) ? IendOffsetOfRead(png, length) : -1;
  // What the file still holds must be the start of the IEND bytes asked for.
  if (offset < 0 || std::memcmp(source->m_pCursor, kIendChunk + offset, left) != 0) {
    PngReadCallback(png, data, length);
    return;
  }
  source->ReadBytes(left);
  std::memcpy(data, kIendChunk + offset, length);
}

// libpng's errors leave it as this exception, not by longjmp: libpng must be
// built with unwind information (-fexceptions for the 32-bit Windows build).
void CPngImageDecoder::PngErrorCallback(png_struct_def* png, const char* message) {
  const auto* budget = static_cast<const PngHeapBudget*>(png_get_mem_ptr(png));
  if (budget != nullptr && budget->exceeded) FailDecode(DERR_TOO_LARGE, kPngRowsTooWideText);
  // With its Adler-32 check off (image data to be inflated ahead), libpng
  // 1.6 reports zlib's failure to allocate its state as bad parameters; the
  // failure is the one zlib reports otherwise.
  if (budget != nullptr && budget->mallocFailed && message != nullptr &&
      std::strcmp(message, "bad parameters to zlib") == 0)
    FailDecode(DERR_FORMAT, kPngInsufficientMemoryText);
  FailDecode(DERR_FORMAT, message != nullptr ? message : kPngNoMessageText);
}

void CPngImageDecoder::PngWarningCallback(png_struct_def*, const char*) {}

void CPngImageDecoder::DecodeContent() {
  // Outside the automatic, 8-bit and 32-bit rules a grey ramp or libpng's
  // rows would not match the image's storage.
  if (m_DestBpp != 0 && m_DestBpp != 8 && m_DestBpp != 32)
    FailDecode(DERR_UNSUPPORTED, kPngDestDepthText);

  m_bInflatedAhead = false;
  // Declared first, so that libpng's structures go before what it reads.
  ServedImageData served;
  PngReadStructs structs;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int32_t hasAlpha = 0;
  // libpng's structures over the file at its start, up to the first IDAT,
  // and the transformations requested.
  const uint8_t* const start = m_pSource->m_pCursor;
  auto readHeader = [&] {
    structs.png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngErrorCallback,
                                 PngWarningCallback, &structs.budget, PngAllocate, PngRelease);
    // Both fail, in practice, only when libpng's allocator has no memory for
    // them (the first also for a libpng of another version than the headers').
    if (structs.png == nullptr) FailOutOfMemory();
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) FailOutOfMemory();
    png_set_read_fn(structs.png, m_pSource, PngReadCallback);
    LimitReading(structs.png);
    InflateWithWholeWindow(structs.png);

    png_read_info(structs.png, structs.info);
    png_get_IHDR(structs.png, structs.info, &width, &height, &bitDepth, &colorType, nullptr,
                 nullptr, nullptr);
    hasAlpha = RequestTransformations(structs.png, structs.info, colorType, bitDepth);
    // libpng accepts no side above 2^31 − 1 (and the limits above are far
    // lower), so the casts below cannot wrap; the check keeps it that way.
    if (width > static_cast<png_uint_32>(INT32_MAX) || height > static_cast<png_uint_32>(INT32_MAX))
      FailDecode(DERR_FORMAT, kPngDimensionsText);
    if (bitDepth == 16) png_set_strip_16(structs.png);
    if (bitDepth < 8) png_set_packing(structs.png);
  };
  readHeader();

  const int32_t imageWidth = static_cast<int32_t>(width);
  const int32_t imageHeight = static_cast<int32_t>(height);
  const uint16_t imageDepth = static_cast<uint16_t>(m_DestBpp);
  const bool fits = DibPackedSize(imageWidth, imageHeight, imageDepth) <= MAX_BITMAP_BYTES;
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const bool interlaced = png_get_interlace_type(structs.png, structs.info) != PNG_INTERLACE_NONE;
  const int64_t inflated =
      InflatedBytes(width, height, int64_t{kChannels[colorType & 7]} * bitDepth, interlaced);
  // A picture one row high stays with zlib: zlib inflates such a stream in
  // one call when the file's first read holds all of it, and then takes no
  // window, while inflated ahead the same rows reach it in several reads and
  // it does; so at libpng's heap limit the two ways could part.
  const bool mayInflateAhead =
      fits && height > 1 &&
      WorthInflatingAhead(inflated, DibPixelBytes(imageWidth, imageHeight, imageDepth), height);
  // libpng sizes its row buffers and sets zlib up before the picture is
  // allocated, so rows too wide fail first; a picture over the limit is left
  // to Create, which refuses it without allocating. zlib's check of the
  // Adler-32 is set then too: off where the image data may be inflated
  // ahead, for libdeflate checks it.
  if (fits) {
    if (mayInflateAhead) png_set_option(structs.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    StartReadingRows(structs.png, structs.info);
  }
  m_pImage->Create(imageWidth, imageHeight, imageDepth, hasAlpha);
  if (m_DestBpp != 32) {
    if (colorType == PNG_COLOR_TYPE_GRAY) WriteGreyRamp(bitDepth);
    CopyPngPalette(structs.png, structs.info);
  }

  // After the picture, so that its blocks never cost the picture its memory.
  if (mayInflateAhead && served.ahead.Prepare(m_pSource, static_cast<size_t>(inflated))) {
    // Every critical chunk from the first IDAT on has been checked.
    png_set_crc_action(structs.png, PNG_CRC_QUIET_USE, PNG_CRC_NO_CHANGE);
    // libpng reads image data into a buffer as long as the shorter of its
    // read size and the chunk, and the served chunks are not the file's: the
    // budget allows the served reads' buffer what the file's reads would
    // take, so that a picture at the heap limit gets the same verdict both
    // ways.
    const size_t readSize = png_get_compression_buffer_size(structs.png);
    structs.budget.limit = structs.budget.limit +
                           std::min(readSize, served.ahead.LongestServedChunkBytes()) -
                           std::min(readSize, served.ahead.LongestChunkBytes());
    served.source = m_pSource;
    png_set_read_fn(structs.png, &served, PngReadServedCallback);
    m_bInflatedAhead = true;
  } else if (mayInflateAhead) {
    // zlib is to inflate the file's own stream, and check its Adler-32:
    // libpng starts again from the file's start, without the option, over
    // the picture already made.
    structs.Release();
    m_pSource->MoveBack(static_cast<int32_t>(m_pSource->m_pCursor - start));
    readHeader();
    StartReadingRows(structs.png, structs.info);
  }

  ReadRows(structs.png, structs.info, interlaced);
  // Every row is there: a file that ends at or inside its IEND has lost
  // nothing of the picture.
  if (served.ahead.HasBytesLeft())
    served.then = PngReadAfterRowsCallback;
  else
    png_set_read_fn(structs.png, m_pSource, PngReadAfterRowsCallback);
  png_read_end(structs.png, structs.info);
}

void CPngImageDecoder::ReadRows(png_struct_def* png, png_info_def* info, bool interlaced) {
  uint8_t** const lines = m_pImage->m_pLines;
  const int32_t height = m_pImage->m_Height;
  if (m_DestBpp != 32) {
    png_read_image(png, lines);
    return;
  }
  CPngRowLayout layout;
  layout.Prepare(png, info);
  const int32_t width = m_pImage->m_Width;
  // Each row laid out while it is still in the cache, where libpng has just
  // written it; Adam7's rows are complete only after the last pass.
  if (interlaced) {
    png_read_image(png, lines);
    for (int32_t y = 0; y < height; ++y) layout.LayOut(lines[y], width);
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    png_read_row(png, lines[y], nullptr);
    layout.LayOut(lines[y], width);
  }
}

bool CPngImageDecoder::WorthInflatingAhead(int64_t inflatedBytes, int64_t outputBytes,
                                           int64_t height) const {
  switch (m_InflatePath) {
    case InflatePath::kLibpngOnly:
      return false;
    case InflatePath::kAheadIfAble:
      return true;
    case InflatePath::kChosen:
      break;
  }
  // Inflating ahead halves the time of inflating, but costs a block of the
  // inflated rows (and, for image data in several chunks, a copy of them)
  // beside the picture. It is taken where the rows are no larger than the
  // picture plus their filter bytes, so that the block stays within the
  // picture's size plus a byte a row: every depth up to 8 bits at any
  // destination, and 16-bit grey (with alpha or not) at 32 bits; 16-bit
  // colour, whose rows are up to twice the picture, stays with zlib, and so
  // does interlaced 8-bit RGBA, whose passes add more than a filter byte a
  // row. Below kMinInflateAhead (the smallest icons) the fixed cost of a
  // second decompressor and of walking the chunks takes what inflating
  // faster gains.
  return inflatedBytes >= kMinInflateAhead && inflatedBytes <= outputBytes + height;
}

int32_t CPngImageDecoder::RequestTransformations(png_struct_def* png, png_info_def* info,
                                                 int colorType, int bitDepth) {
  // Rows of one byte per pixel hold grey samples and palette indices only;
  // colour and alpha samples would overrun them.
  const bool needsTrueColour = colorType == PNG_COLOR_TYPE_RGB ||
                               colorType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                               colorType == PNG_COLOR_TYPE_RGB_ALPHA ||
                               (colorType == PNG_COLOR_TYPE_PALETTE && bitDepth == 16);
  if (needsTrueColour && m_DestBpp == 8) FailDecode(DERR_UNSUPPORTED, kPngNeedsTrueColourText);

  int32_t hasAlpha = 0;
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      if (m_DestBpp == 32) {
        png_set_expand(png);  // samples below 8 bits scaled to 8, tRNS to alpha
      } else {
        ChooseDestBpp(8);
      }
      break;
    case PNG_COLOR_TYPE_RGB:
      // The tRNS colour becomes alpha 0 where a pixel matches it in every
      // sample at the file's depth (all 16 bits of a 16-bit file, before
      // png_set_strip_16), and 255 elsewhere; the rows then carry four
      // samples a pixel. The alpha flag stays 0, as for grey and palette
      // files with tRNS.
      if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
      ChooseDestBpp(32);
      break;
    case PNG_COLOR_TYPE_PALETTE:
      // libpng delivers palette rows as one index byte per pixel; at 32 bits
      // CPngRowLayout turns them into colours, through one table of all 256
      // indices, faster than libpng's own expansion.
      ChooseDestBpp(m_DestBpp == 32 || bitDepth == 16 ? 32 : 8);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_expand(png);
      ChooseDestBpp(32);
      hasAlpha = 1;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      ChooseDestBpp(32);
      hasAlpha = 1;
      break;
    default:
      // libpng refuses every other colour type while it reads the header.
      FailDecode(DERR_FORMAT, kPngColourTypeText);
  }
  return hasAlpha;
}

void CPngImageDecoder::WriteGreyRamp(int bitDepth) {
  // Samples of 16 bits reach the image as their high byte.
  const int levels = bitDepth == 16 ? 256 : 1 << bitDepth;
  for (int i = 0; i < levels; ++i) {
    const uint8_t level = static_cast<uint8_t>(i * 255 / (levels - 1));
    SetOpaqueEntry(m_pImage->m_pColorTable + 4 * i, level, level, level);
  }
}

void CPngImageDecoder::CopyPngPalette(png_struct_def* png, png_info_def* info) {
  png_colorp palette = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &palette, &count);
  // The tRNS chunk plays no part here: every entry is opaque. A palette
  // file's entries past the count are black, the colour of an index past
  // the palette at 32 bits; a grey file's keep its ramp. A palette longer
  // than the table, which the PNG standard does not allow, wraps onto it.
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    for (int i = count; i < 256; ++i) SetOpaqueEntry(m_pImage->m_pColorTable + 4 * i, 0, 0, 0);
  }
  for (int i = 0; i < count; ++i) {
    SetOpaqueEntry(m_pImage->m_pColorTable + 4 * (i % 256), palette[i].blue, palette[i].green,
                   palette[i].red);
  }
}
