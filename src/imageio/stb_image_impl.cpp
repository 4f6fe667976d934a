// The one translation unit holding stb_image's code: only the decoders of the formats the program
// hands it (BMP, binary PNM, TGA, PSD), with no file access of its own (the callers read and replace
// files), memory through malloc and free, and sides up to the program's pixel limit (the default
// would refuse a 20000000 x 1 strip that the limit lets through). Every caller checks a file's
// header, its pixel count and its length before stb sees it (bmp_io.cpp, stb_formats.cpp).
#include <cstdint>

#include "imageio/image_io.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_ONLY_TGA
#define STBI_ONLY_PSD
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#define STBI_MAX_DIMENSIONS (::sc::kMaxPixels)
#include <stb_image.h>
