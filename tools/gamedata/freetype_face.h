// A FreeType face opened from a font file, closed with its library when it goes.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>

namespace gamedata {

struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Throws when the file is no face FreeType can read.
  explicit FreeTypeFace(const std::string& path) {
    if (FT_Init_FreeType(&library)) {
      library = nullptr;
      throw std::runtime_error("cannot start FreeType for the font face " + path);
    }
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
      // A throwing constructor runs no destructor: the library goes here.
      FT_Done_FreeType(library);
      library = nullptr;
      face = nullptr;
      throw std::runtime_error("cannot open the font face " + path);
    }
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace gamedata
