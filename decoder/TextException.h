// CTextException, the one exception type of the module, its error codes and
// the texts it carries. Codes and texts are part of the contract with the
// shell, which catches this type by reference.
#pragma once

#include <cstdint>

// Error codes carried by CTextException. 0 is not an error (it is the success
// result of CMappedFileSource::Open) and 7 is never raised.
enum : int32_t {
  DERR_SIGNATURE = 1,     // a bitmap file header does not begin with "BM"
  DERR_FORMAT = 2,        // malformed content
  DERR_NO_PATH = 3,       // opening: a folder on the path does not exist
  DERR_OPEN_FAILED = 4,   // opening: file not found, or any other open error
  DERR_FILE_ACCESS = 5,   // opening: access denied, sharing violation, or no mapping
  DERR_UNSUPPORTED = 6,   // a kind or a feature without a decoder
  DERR_UNRECOGNISED = 8,  // content of no known kind
  DERR_TOO_LARGE = 9,     // the image storage would exceed MAX_BITMAP_BYTES
  DERR_NO_MEMORY = 10,    // memory ran out during a decode
};

// The longest text a CTextException of the module carries, with its
// terminating NUL: every message is formatted into a buffer of this size
// (at most 255 characters), and a host's copy of a text needs no more.
constexpr int32_t kMessageBufferSize = 256;

// ---- The texts of the failures ----------------------------------------------
// Every text the module raises, in two forms. A decoder hands a text of its
// own to FailDecode, which raises it as "Decoder error: <text>\n" (also the
// line written to the trace log); the image containers throw theirs as they
// stand, line feed included. libpng's own messages reach FailDecode as they
// come.

// The wrapping of FailDecode: around a literal text, and as the format it
// formats any text with.
#define DECODER_ERROR_TEXT(text) "Decoder error: " text "\n"
inline constexpr char kDecoderErrorFormat[] = DECODER_ERROR_TEXT("%s");

// The text of a failure for want of memory, as FailDecode would raise "Out of
// memory.". An exception that cannot make its own copy of a text carries this
// one, with DERR_NO_MEMORY, instead.
inline constexpr char kOutOfMemoryText[] = DECODER_ERROR_TEXT("Out of memory.");

// Handed to FailDecode by the decoding framework: a file that cannot be
// opened or mapped (formatted with its path; DERR_NO_PATH, DERR_OPEN_FAILED or
// DERR_FILE_ACCESS), and a read past the end of the input (DERR_FORMAT).
inline constexpr char kOpeningFailedFormat[] = "Opening %s failed";
inline constexpr char kUnexpectedEndText[] = "Unexpected end of data.";

// Handed to FailDecode by the automatic decoder: content of no known kind
// (DERR_UNRECOGNISED), and of a kind without a decoder (DERR_UNSUPPORTED).
inline constexpr char kUnknownFileTypeText[] = "Unknown file type.";
inline constexpr char kTypeNotCompiledText[] = "Library not compiled for this file type.";

// Handed to FailDecode by the bitmap decoder. DERR_SIGNATURE:
inline constexpr char kNotABitmapText[] = "Bitmap decoder: This isn't a bitmap.";
// DERR_FORMAT:
inline constexpr char kInfoHeaderSizeText[] = "Bitmap decoder: BITMAPINFOHEADER has wrong size.";
inline constexpr char kWidthNotPositiveText[] = "Bitmap decoder: Width is not positive.";
inline constexpr char kHeightOutOfRangeText[] = "Bitmap decoder: Height is zero or out of range.";
inline constexpr char kTopDownRunLengthText[] =
    "Bitmap decoder: Run-length data cannot be stored top-down.";
inline constexpr char kColourTableTooLongText[] =
    "Bitmap decoder: Colour table has more than 256 entries.";
inline constexpr char kIllegalBppText[] = "Decoding bmp: Illegal bpp value.";
// DERR_UNSUPPORTED:
inline constexpr char kMasks16BitText[] =
    "Bitmap decoder: Only 5-6-5 and 5-5-5 16-bit channel masks are supported.";
inline constexpr char kMasks32BitText[] =
    "Bitmap decoder: Only standard 32-bit channel masks are supported.";
inline constexpr char kBitmapDestDepthText[] =
    "Bitmap decoder: Destination depth must be 8 or 32 bits per pixel.";
inline constexpr char kDeepInto8BitsText[] =
    "Bitmap decoder: Cannot decode more than 8 bits per pixel into 8 bits.";

// Handed to FailDecode by the PNG decoder. DERR_TOO_LARGE:
inline constexpr char kPngRowsTooWideText[] = "PNG decoder: Rows too wide for the memory limit.";
// DERR_FORMAT, the last four through libpng's error function: an error
// without a message, the input ending before libpng's read, a stream
// claiming a larger window than its header allows (after the chunk's name),
// and zlib's own text for its state's allocation failing, which libpng
// reports otherwise while the data's Adler-32 check is off.
inline constexpr char kPngDimensionsText[] = "PNG decoder: Image dimensions out of range.";
inline constexpr char kPngColourTypeText[] = "PNG decoder: Invalid colour type.";
inline constexpr char kPngNoMessageText[] = "libpng error";
inline constexpr char kPngReadErrorText[] = "Read Error";
inline constexpr char kPngWindowSizeText[] = "invalid window size (libpng)";
inline constexpr char kPngInsufficientMemoryText[] = "insufficient memory";
// DERR_UNSUPPORTED:
inline constexpr char kPngDestDepthText[] = "PNG decoder: Destination depth must be 0, 8 or 32.";
inline constexpr char kPngNeedsTrueColourText[] =
    "PNG decoder: Colour and alpha images need a 32-bit destination.";

// Thrown as they stand by the image containers: a depth other than 1, 4, 8,
// 16, 24 or 32 (DERR_UNSUPPORTED), a width or height not positive
// (DERR_FORMAT), storage over MAX_BITMAP_BYTES (DERR_TOO_LARGE), a packed DIB
// of another layout (DERR_UNSUPPORTED), a line table without pixels
// (DERR_FORMAT), and no memory for the storage or the section
// (DERR_NO_MEMORY).
inline constexpr char kBitmapDepthText[] = "Bitmap depth not supported.\n";
inline constexpr char kBitmapDimensionsText[] = "Bitmap dimensions invalid.\n";
inline constexpr char kBitmapTooLargeText[] = "Bitmap size too large.\n";
inline constexpr char kBitmapLayoutText[] = "Bitmap layout not supported.\n";
inline constexpr char kNoPixelStorageText[] = "Bitmap has no pixel storage.\n";
inline constexpr char kBitmapNoMemoryText[] = "Not enough memory for bitmap.\n";
inline constexpr char kSectionNoMemoryText[] = "Not enough memory for bitmap section.\n";

class CTextException {
 public:
  // Resets the process error mode to 0 before it stores its code and text.
  // Raises nothing: when the text cannot be copied, the exception becomes
  // DERR_NO_MEMORY with kOutOfMemoryText (as does a copy of it).
  CTextException(int32_t code, const char* text);
  CTextException(const CTextException& other);
  CTextException& operator=(const CTextException&) = delete;
  virtual ~CTextException();

  virtual int32_t GetCode() const;
  virtual const char* GetText() const;

 private:
  int32_t m_Code;
  char* m_pszText;  // owned heap copy; null: kOutOfMemoryText
};
