// stb_image, built with the project's own optimisation flags.
#include "StbImage.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb_image.h>

// The final 4 makes stb_image return four channels whatever the file holds, while *channels
// receives the file's own count, such as 3 for RGB.
void* StbDecodeRgba(const uint8_t* data, int size, int* width, int* height, int* channels) {
  return stbi_load_from_memory(data, size, width, height, channels, 4);
}

void StbFree(void* pixels) { stbi_image_free(pixels); }

const char* StbFailureReason() { return stbi_failure_reason(); }
