// The embedded-image chunk (EMBI): images of the game file looked up by name.
#pragma once
#include <cstdint>

struct GameImage;

struct EmbeddedImage {
  const char* name;      // in the game-file image
  const uint8_t* image;  // an image blob in the game-file image, or null
  uint32_t size;         // bytes from the image to the end of the game file
};

// The EMBI reader: false for a version other than 1 or a list that does not fit the file.
bool EmbeddedImages_Load(uint8_t* data, uint32_t length, const GameImage& image);
// The first entry whose name equals `name` (or, with `partial`, contains it), byte by
// byte; null for a null name, an empty table or no match.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial);
// The first entry whose whole name equals `name` without regard to case (ASCII letters);
// null as above.
const EmbeddedImage* EmbeddedImage_FindNoCase(const char* name);
int32_t EmbeddedImages_Count();
void EmbeddedImages_Reset();
