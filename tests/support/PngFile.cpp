// PNG files for the tests and benchmarks: the picture model, libpng's writer
// over it, and chunk-by-chunk files.
#include "support/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "support/BytePacking.h"

// Builds PNG byte vectors by two routes that share one row packer. MakePicture and its companions
// fill a PngPicture in memory, and WritePng hands that model to libpng, whose callbacks append to
// a vector or throw. The other route lays down signature and chunks by hand, either around rows
// that zlib deflates or around a deflate stream written bit by bit, so a file can say things
// libpng's writer would not. The chunk editors at the end work on finished files of either route:
// they find a chunk by walking the length fields, then splice in a replacement with a new
// checksum.
int PngPicture::Channels() const { return PngChannels(colorType); }

// Grey and palette share the default: a palette pixel is one sample, its index. An unknown colour
// type also counts as one channel instead of failing.
int PngChannels(int colorType) {
  switch (colorType) {
    case kRgb:
      return 3;
    case kGreyAlpha:
      return 2;
    case kRgbAlpha:
      return 4;
    default:
      return 1;
  }
}

// Widening y first makes the whole index size_t arithmetic, so large pictures don't overflow int.
// Nothing is range-checked: x, y and channel must lie inside the picture.
uint16_t PngPicture::Sample(int x, int y, int channel) const {
  return samples[(static_cast<size_t>(y) * width + x) * Channels() + channel];
}

// The generator starts from a fixed state, so equal arguments give the same picture in every run.
PngPicture MakePicture(int colorType, int bitDepth, int width, int height, bool interlaced) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bitDepth = bitDepth;
  picture.colorType = colorType;
  picture.interlaced = interlaced;
  if (colorType == kPalette) {
    // At 8 bits the palette stops at 200 entries, so indices 200 to 255 have no colour. Below 8
    // bits each index the depth can hold has one.
    const int entries = bitDepth == 8 ? 200 : 1 << bitDepth;
    for (int i = 0; i < entries; ++i) {
      // Odd multipliers make every channel a permutation of 0..255, so the
      // colours are distinct.
      picture.palette.push_back({static_cast<uint8_t>(i * 37 + 11),
                                 static_cast<uint8_t>(i * 91 + 3),
                                 static_cast<uint8_t>(i * 53 + 200)});
    }
  }
  // Palette samples are drawn below the palette's size, not below 2^bitDepth, so an index never
  // points past the palette. At 16 bits levels is 65536, which needs the wider type, while the
  // largest sample, 65535, still fits uint16_t.
  const uint32_t levels =
      colorType == kPalette ? static_cast<uint32_t>(picture.palette.size()) : 1u << bitDepth;
  const size_t count = static_cast<size_t>(width) * height * picture.Channels();
  uint32_t state = 0x2545F491u;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // The shift drops the generator's lowest bits, which repeat after very few steps; the lowest
    // one merely alternates, and a 1-bit picture would turn into stripes.
    uint32_t value = (state >> 7) % levels;
    if (i == 0) value = 0;           // the darkest level occurs
    if (i == 1) value = levels - 1;  // and the brightest
    picture.samples.push_back(static_cast<uint16_t>(value));
  }
  return picture;
}

// The five types have 15 type and depth pairs, 30 with interlacing. The 11 pairs of grey, RGB and
// palette add 22 layouts with tRNS, 52 in all.
std::vector<PngLayout> AllPngLayouts() {
  const struct {
    int colorType;
    std::vector<int> depths;
  } types[] = {{kGrey, {1, 2, 4, 8, 16}},
               {kRgb, {8, 16}},
               {kPalette, {1, 2, 4, 8}},
               {kGreyAlpha, {8, 16}},
               {kRgbAlpha, {8, 16}}};
  std::vector<PngLayout> layouts;
  for (const auto& type : types) {
    for (int depth : type.depths) {
      for (bool interlaced : {false, true}) {
        layouts.push_back({type.colorType, depth, interlaced, false});
        // PNG forbids tRNS where the pixels carry an alpha channel of their own.
        const bool canHaveTrns =
            type.colorType == kGrey || type.colorType == kRgb || type.colorType == kPalette;
        if (canHaveTrns) layouts.push_back({type.colorType, depth, interlaced, true});
      }
    }
  }
  return layouts;
}

void PrintTo(const PngLayout& l, std::ostream* out) {
  *out << "colour type " << l.colorType << ", " << l.bitDepth << " bits"
       << (l.transparency ? ", tRNS" : "") << (l.interlaced ? ", interlaced" : "");
}

// Run this on a picture whose samples and palette are already filled, since both branches derive
// their values from them. The key has room for three channels, so the picture must be grey, RGB or
// palette.
void AddTransparency(PngPicture& picture) {
  if (picture.colorType == kPalette) {
    // Half the palette gets an alpha value, at least one entry: 200 colours give 100 values, 2
    // give 1. Entries past the list stay opaque by PNG's rule, so both cases occur.
    const size_t entries = picture.palette.size() / 2 > 0 ? picture.palette.size() / 2 : 1;
    for (size_t i = 0; i < entries; ++i)
      picture.paletteAlpha.push_back(static_cast<uint8_t>(i * 77 + 5));
    return;
  }
  const int channels = picture.Channels();
  std::array<uint16_t, 3> key = {};
  // The key is the third pixel of the top row, or the last one when the row is narrower. For grey,
  // key[1] and key[2] stay 0.
  const int x = std::min(2, picture.width - 1);
  for (int c = 0; c < channels && c < 3; ++c) key[c] = picture.Sample(x, 0, c);
  picture.transparent = key;
  // A 16-bit pixel that differs from the key in the low byte of one sample
  // only must stay opaque: the key is compared at full precision.
  if (picture.bitDepth == 16 && picture.width > 3) {
    // Pixel 3, right beside the key's own pixel, becomes a copy of the key with the lowest bit of
    // its first sample flipped: a grey key of 0x1234 gives 0x1235. Cut to 8 bits the two would
    // look equal.
    for (int c = 0; c < channels; ++c) picture.samples[3 * channels + c] = key[c];
    picture.samples[3 * channels] ^= 1;
  }
}

namespace {

// libpng calls this many times for one file, so it appends. The pointer is the vector that
// WritePng registered, which has to outlive the writer.
void WriteToVector(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushNothing(png_structp) {}
// libpng's error callback must not return to its caller. Throwing leaves WritePng, and the
// destructor of its PngWriter releases the structures on the way out.
void ThrowWriteError(png_structp, png_const_charp message) { throw std::runtime_error(message); }
void IgnoreWriteWarning(png_structp, png_const_charp) {}

// Owns both libpng structures, so any exit from WritePng frees them. Copying is deleted because
// two owners would free the same pair twice.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowWriteError,
                                  IgnoreWriteWarning);
    if (png == nullptr) throw std::runtime_error("no write structure");
    info = png_create_info_struct(png);
    if (info == nullptr) throw std::runtime_error("no info structure");
  }
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
};

// One row in the file's own layout: samples packed most significant bit
// first below 8 bits, big-endian at 16.
std::vector<uint8_t> PackRow(const PngPicture& picture, int y) {
  const int channels = picture.Channels();
  const int depth = picture.bitDepth;
  const size_t samplesPerRow = static_cast<size_t>(picture.width) * channels;
  // Rounds up to whole bytes: 3 samples of 4 bits take (12 + 7) / 8 = 2. The zero fill matters, as
  // samples below 8 bits are ORed in and the padding bits must stay 0.
  std::vector<uint8_t> row((samplesPerRow * depth + 7) / 8);
  for (size_t i = 0; i < samplesPerRow; ++i) {
    const uint16_t s = picture.samples[static_cast<size_t>(y) * samplesPerRow + i];
    if (depth == 16) {
      row[2 * i] = static_cast<uint8_t>(s >> 8);
      row[2 * i + 1] = static_cast<uint8_t>(s);
    } else if (depth == 8) {
      row[i] = static_cast<uint8_t>(s);
    } else {
      const size_t bit = i * depth;
      // At depth 2 sample 1 starts at bit 2 and shifts left by 8 - 2 - 2 = 4, so a value of 3
      // becomes 0x30. Depths 1, 2 and 4 divide 8, so no sample straddles two bytes. A sample above
      // its depth's range would spill into its neighbour.
      row[bit / 8] |= static_cast<uint8_t>(s << (8 - depth - bit % 8));
    }
  }
  return row;
}

void SetTransparency(const PngWriter& w, const PngPicture& picture) {
  if (!picture.paletteAlpha.empty()) {
    png_set_tRNS(w.png, w.info, picture.paletteAlpha.data(),
                 static_cast<int>(picture.paletteAlpha.size()), nullptr);
  } else if (picture.transparent) {
    // libpng takes gray for a grey picture and the three colours for RGB, so filling both from the
    // same array avoids a switch on the colour type.
    png_color_16 key = {};
    key.gray = (*picture.transparent)[0];
    key.red = (*picture.transparent)[0];
    key.green = (*picture.transparent)[1];
    key.blue = (*picture.transparent)[2];
    png_set_tRNS(w.png, w.info, nullptr, 0, &key);
  }
}

// Chunks that would change pixels if the decoder applied gamma, background
// or significant bits.
void SetMetadata(const PngWriter& w, const PngPicture& picture) {
  // The _fixed calls take values scaled by 100,000, so 45455 is a gamma of 0.45455.
  png_set_gAMA_fixed(w.png, w.info, 45455);
  png_set_cHRM_fixed(w.png, w.info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
  png_color_8 bits = {};
  // sBIT values must lie between 1 and the sample depth, which is 8 for palette colours. One less
  // than the depth claims reduced precision, 15 at 16 bits for instance; 1 bit cannot go lower.
  const png_byte significant = static_cast<png_byte>(picture.colorType == kPalette ? 5
                                                     : picture.bitDepth > 1 ? picture.bitDepth - 1
                                                                            : 1);
  bits.red = bits.green = bits.blue = bits.gray = bits.alpha = significant;
  png_set_sBIT(w.png, w.info, &bits);
  png_color_16 background = {};
  // The index serves palette pictures, gray and the colours the others. Index 1 exists even in the
  // smallest palette MakePicture builds, which has two entries.
  background.index = 1;
  background.gray = 1;
  background.red = background.green = background.blue = 1;
  png_set_bKGD(w.png, w.info, &background);
  png_set_pHYs(w.png, w.info, 2835, 2835, PNG_RESOLUTION_METER);
  png_time time = {2001, 2, 3, 4, 5, 6};
  png_set_tIME(w.png, w.info, &time);
}

// WritePng calls this twice. png_write_info writes the first text, and png_write_end writes those
// added since, which is what puts them behind the image data. libpng copies the strings, so the
// local structures may go.
void SetText(const PngWriter& w, bool afterImage) {
  if (!afterImage) {
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("written before the image data");
    png_set_text(w.png, w.info, &text, 1);
    return;
  }
  png_text texts[2] = {};
  texts[0].compression = PNG_TEXT_COMPRESSION_zTXt;
  texts[0].key = const_cast<char*>("Description");
  texts[0].text = const_cast<char*>("a compressed text after the image data");
  texts[1].compression = PNG_ITXT_COMPRESSION_NONE;
  texts[1].key = const_cast<char*>("Title");
  texts[1].text = const_cast<char*>("an international text after the image data");
  texts[1].lang = const_cast<char*>("en");
  texts[1].lang_key = const_cast<char*>("Title");
  png_set_text(w.png, w.info, texts, 2);
}

}  // namespace

// The order is libpng's: header first, then palette, transparency and other chunks, all set before
// png_write_info writes them out. What is set later can appear only after the image data.
std::vector<uint8_t> WritePng(const PngPicture& picture, const PngExtras& extras) {
  std::vector<uint8_t> file;
  PngWriter w;
  png_set_write_fn(w.png, &file, WriteToVector, FlushNothing);
  // libpng's writer holds sides to one million by default, as its reader does.
  png_set_user_limits(w.png, 0x7fffffffu, 0x7fffffffu);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), picture.bitDepth, picture.colorType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty()) {
    std::vector<png_color> palette;
    for (const PngColour& c : picture.palette) palette.push_back({c.red, c.green, c.blue});
    png_set_PLTE(w.png, w.info, palette.data(), static_cast<int>(palette.size()));
    // Indices past a short palette are written as they are.
    png_set_check_for_invalid_index(w.png, 0);
  }
  SetTransparency(w, picture);
  if (extras.metadata) SetMetadata(w, picture);
  if (extras.text) SetText(w, false);
  png_write_info(w.png, w.info);

  // png_write_image wants all rows at once, because with Adam7 it goes over them in seven passes.
  // The pointers lead into rows, which must stay unchanged until it returns.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png_bytep> rowPointers;
  for (int y = 0; y < picture.height; ++y) rows.push_back(PackRow(picture, y));
  for (auto& row : rows) rowPointers.push_back(row.data());
  png_write_image(w.png, rowPointers.data());

  if (extras.text) SetText(w, true);
  png_write_end(w.png, w.info);
  return file;
}

std::vector<uint8_t> PngSignature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}; }

// A false declaredLength changes the length field alone; the checksum still matches the bytes
// really appended. type must have at least four characters.
void AppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data,
                 uint32_t declaredLength) {
  PutBe32(file, declaredLength);
  // Taken after the length is written, because a chunk's CRC covers its type and data but not its
  // length.
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  const uLong crc = crc32(0, &file[start], static_cast<uInt>(file.size() - start));
  PutBe32(file, static_cast<uint32_t>(crc));
}

void AppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  AppendChunk(file, type, data, static_cast<uint32_t>(data.size()));
}

// Values are written unchecked, so a header may hold sizes or depths that PNG does not allow. The
// interlace byte is fixed at 0.
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, int bitDepth, int colorType) {
  std::vector<uint8_t> data;
  PutBe32(data, width);
  PutBe32(data, height);
  data.push_back(static_cast<uint8_t>(bitDepth));
  data.push_back(static_cast<uint8_t>(colorType));
  data.insert(data.end(), {0, 0, 0});  // compression, filter, interlace
  return data;
}

std::vector<uint8_t> DeflatedPng(uint32_t width, uint32_t height, int bitDepth, int colorType,
                                 const std::vector<uint8_t>& rows) {
  // packed goes in as the buffer's capacity and comes back as the compressed size, hence the
  // resize before the chunk is made.
  uLongf packed = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> idat(packed);
  compress2(idat.data(), &packed, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_SPEED);
  idat.resize(packed);
  std::vector<uint8_t> file = PngSignature();
  AppendChunk(file, "IHDR", IhdrData(width, height, bitDepth, colorType));
  AppendChunk(file, "IDAT", idat);
  AppendChunk(file, "IEND", {});
  return file;
}

namespace {

// Deflate's bit order: fields least significant bit first, Huffman codes
// most significant bit first.
class DeflateBits {
 public:
  // Field(6, 3) writes 0, 1, 1, while Code(6, 3) writes 1, 1, 0. Mixing the two up yields a stream
  // that decodes to something else.
  void Field(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int bits) {
    for (int i = bits - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // A match of 3 to 258 bytes in a block of the fixed codes, over the
  // distance code given with extra bits 0.
  void FixedMatch(int length, int distanceCode) {
    static const int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Finds the largest base not above length; a length below 3 would run off the table's start.
    // Length 100 stops at symbol 22 (base 99): code 279 goes out as 23 in 7 bits, then the
    // remainder 1 in 4 extra bits.
    int symbol = 28;
    while (kBase[symbol] > length) --symbol;
    const int code = 257 + symbol;
    if (code < 280)
      Code(static_cast<uint32_t>(code - 256), 7);
    else
      Code(static_cast<uint32_t>(0xC0 + code - 280), 8);
    Field(static_cast<uint32_t>(length - kBase[symbol]), kExtra[symbol]);
    Code(static_cast<uint32_t>(distanceCode), 5);
    // Codes 30 and 31 get 13 extra bits like code 29, so a decoder that reads them as code 29
    // stays in step with the bits that follow.
    static const int kDistanceExtra[32] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                           4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                           10, 10, 11, 11, 12, 12, 13, 13, 13, 13};
    Field(0, kDistanceExtra[distanceCode]);
  }
  std::vector<uint8_t> Bytes() const { return m_Bytes; }

 private:
  void Bit(uint32_t bit) {
    // m_Used counts the bits taken in the last byte, and 0 means a new byte is due. Bytes fill
    // from the lowest bit up, and the unused top bits of the last one remain 0.
    if (m_Used == 0) m_Bytes.push_back(0);
    m_Bytes.back() = static_cast<uint8_t>(m_Bytes.back() | bit << m_Used);
    m_Used = (m_Used + 1) % 8;
  }
  std::vector<uint8_t> m_Bytes;
  int m_Used = 0;
};

}  // namespace

std::vector<uint8_t> ReservedDistanceCodePng(int distanceCode) {
  constexpr uint32_t kWidth = 255, kHeight = 100;
  constexpr int kTotal = (kWidth + 1) * kHeight;  // each row its filter byte and its zeros
  constexpr int kReservedFrom = 24577;            // the distance the reserved codes give, extra 0
  DeflateBits bits;
  bits.Field(1, 1);    // final block
  bits.Field(1, 2);    // fixed codes
  bits.Code(0x30, 8);  // literal 0
  bool reservedUsed = false;
  for (int done = 1; done < kTotal;) {
    const int length = std::min(258, kTotal - done);
    // A match may not reach back before the start of the output, so the reserved code waits until
    // 24577 bytes exist. From 1, in steps of 258, that first holds at done = 24769.
    const bool reserved = !reservedUsed && done >= kReservedFrom;
    if (length < 3) {
      bits.Code(0x30, 8);
      ++done;
      continue;
    }
    // Distance code 0 is one byte back, so a match repeats the preceding zero. The data is all
    // zeros, so the reserved match yields the same bytes from any distance within the output.
    bits.FixedMatch(length, reserved ? distanceCode : 0);
    reservedUsed = reservedUsed || reserved;
    done += length;
  }
  bits.Code(0, 7);  // end of block
  // 0x78 declares deflate with a 32K window, which a distance of 24577 needs, and 0x01 makes the
  // pair a multiple of 31.
  std::vector<uint8_t> idat = {0x78, 0x01};
  const std::vector<uint8_t> deflated = bits.Bytes();
  idat.insert(idat.end(), deflated.begin(), deflated.end());
  // The Adler-32 covers the inflated bytes, filter bytes included, and not the compressed ones.
  const std::vector<uint8_t> zeros(kTotal, 0);
  PutBe32(idat, static_cast<uint32_t>(adler32(1, zeros.data(), kTotal)));
  std::vector<uint8_t> file = PngSignature();
  AppendChunk(file, "IHDR", IhdrData(kWidth, kHeight, 8, kGrey));
  AppendChunk(file, "IDAT", idat);
  AppendChunk(file, "IEND", {});
  return file;
}

std::vector<uint8_t> UnfilteredRows(const PngPicture& picture) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(0);
    const std::vector<uint8_t> row = PackRow(picture, y);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

PngPicture RepeatingRowsPicture(int height) {
  PngPicture picture = MakePicture(kRgb, 8, 400, height, false);
  const size_t rowSamples = 400 * 3;
  // Going upward lets the copies chain: row 4 copies row 2, already a copy of row 0. With filter
  // bytes a repeat lies 2 × 1201 = 2402 bytes back, beyond a 2048-byte window (11 bits) but within
  // 4096.
  for (size_t i = 2 * rowSamples; i < picture.samples.size(); ++i)
    picture.samples[i] = picture.samples[i - 2 * rowSamples];
  return picture;
}

std::vector<uint8_t> ClaimingWindowPng(const PngPicture& picture, int windowBits) {
  std::vector<uint8_t> file =
      DeflatedPng(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                  picture.bitDepth, picture.colorType, UnfilteredRows(picture));
  ClaimInflateWindow(file, windowBits);
  return file;
}

void ClaimInflateWindow(std::vector<uint8_t>& file, int windowBits) {
  // FindChunk returns the offset of the length field; the type follows at 4 and the data at 8. The
  // two header bytes must be present before they are rewritten.
  const size_t chunk = FindChunk(file, "IDAT");
  if (chunk == std::string::npos || GetBe32(&file[chunk]) < 2)
    throw std::runtime_error("no zlib header");
  uint8_t* header = &file[chunk + 8];
  // Method 8 (deflate) and the window; the check bits make the two bytes a
  // multiple of 31, the level bits stay.
  header[0] = static_cast<uint8_t>((windowBits - 8) << 4 | 8);
  header[1] &= 0xE0;
  // For windowBits 8 and level bits 0 the header is 0x0800 = 2048, which leaves 2 modulo 31, so 29
  // is added: 0x081D = 2077 = 31 × 67. The outer remainder adds 0 when the sum already divides.
  header[1] = static_cast<uint8_t>(header[1] + (31 - (header[0] * 256 + header[1]) % 31) % 31);
  // Copied out first, since header points into file and the next line replaces file's contents.
  const std::vector<uint8_t> data(header, header + GetBe32(&file[chunk]));
  file = WithChunkData(file, "IDAT", data);
}

namespace {

// The file with the chunk at offset replaced by the given bytes.
std::vector<uint8_t> Splice(const std::vector<uint8_t>& file, size_t chunk,
                            const std::vector<uint8_t>& replacement) {
  // WithChunkData and WithoutChunk pass FindChunk's result straight in, so a missing type ends
  // here as an exception.
  if (chunk == std::string::npos) throw std::runtime_error("no such chunk");
  const auto start = file.begin() + static_cast<std::ptrdiff_t>(chunk);
  std::vector<uint8_t> out(file.begin(), start);
  out.insert(out.end(), replacement.begin(), replacement.end());
  // The 12 bytes are length, type and CRC around the data. The old chunk's length field is
  // believed, so the chunk must lie wholly inside the file.
  out.insert(out.end(), start + 12 + static_cast<std::ptrdiff_t>(GetBe32(&file[chunk])),
             file.end());
  return out;
}

}  // namespace

std::vector<uint8_t> WithChunkData(const std::vector<uint8_t>& file, const char* type,
                                   const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  // Building the chunk anew gives it the right length and checksum even when data differs in size
  // from the old contents.
  AppendChunk(chunk, type, data);
  return Splice(file, FindChunk(file, type), chunk);
}

std::vector<uint8_t> WithoutChunk(const std::vector<uint8_t>& file, const char* type) {
  return Splice(file, FindChunk(file, type), {});
}

size_t FindChunk(const std::vector<uint8_t>& file, const char* type) {
  // The walk starts behind the 8-byte signature and needs 8 more bytes for a length and a type. A
  // chunk is matched by its type alone, so one that claims more data than the file holds is still
  // found.
  size_t offset = 8;
  while (offset + 8 <= file.size()) {
    const uint32_t length = GetBe32(&file[offset]);
    if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(offset) + 4))
      return offset;
    // A length that leads past the end of the file stops the loop, and the search reports npos.
    offset += 12 + static_cast<size_t>(length);
  }
  return std::string::npos;
}
