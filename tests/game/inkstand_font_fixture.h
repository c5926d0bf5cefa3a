// A started fixture game for the library's font operations: the library's code, one
// texture page, font assets and sprites placed on it, and included files (font project
// files) written beside the game file. The game runs with the drawing modules on SDL's
// offscreen driver, so texture pages, fonts and sprites are live.
//
//   FontGamePlan plan;
//   plan.fonts.push_back({.name = "f_main", .entry = {...}, .glyphs = {...}});
//   plan.files = {{"f_main.vx", project}};
//   FontGame game(plan);
//   ASSERT_TRUE(game.Start());
//   game.Call(kvl_Script_inkstand_font_add, "f_main");
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/value_array.h"
#include "game/inkstand/inkstand_code.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/font_chunk.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image_blobs.h"
#include "gamedata/inkstand_library.h"
#include "gamedata/sprite_chunk.h"
#include "support/builtin_call.h"
#include "support/output_capture.h"
#include "support/runner_harness.h"
#include "support/test_support.h"
#include "vm/compiled.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

namespace inkstand_font_test {

struct FontGamePlan {
  int32_t pageWidth = 256, pageHeight = 128;
  std::vector<uint8_t> page = {};  // RGBA; transparent when empty
  struct Font {
    std::string name;
    bool present = true;                        // false leaves the font index empty
    gamedata::TexturePageEntrySpec entry = {};  // its image on the page
    std::vector<gamedata::FontGlyphSpec> glyphs = {};
  };
  struct Sprite {
    std::string name;
    int32_t width = 1, height = 1, xOrigin = 0, yOrigin = 0, bboxLeft = 0, bboxRight = 0;
    std::vector<gamedata::TexturePageEntrySpec> frames = {};
  };
  std::vector<Font> fonts = {};
  std::vector<Sprite> sprites = {};
  std::vector<std::pair<std::string, std::string>> files = {};  // included files
};

class FontGame {
 public:
  explicit FontGame(FontGamePlan plan) : plan_(std::move(plan)) {
    table_ = {INKSTAND_CODE(KV_COMPILED_ROW)};
  }
  ~FontGame() {
    harness_.reset();
    capture_.reset();
  }

  bool Start() {
    gamedata::GameDataWriter w;
    gamedata::HeaderSpec header;
    header.gameName = "inkstand_fonts";
    header.roomOrder = {0};
    w.SetHeader(header);
    gamedata::AddInkstandLibrary(w, {});
    std::vector<uint8_t> page = plan_.page;
    page.resize(size_t(plan_.pageWidth) * size_t(plan_.pageHeight) * 4, 0);
    const int texture =
        w.AddTexture({.image = gamedata::MakePngBlob(uint32_t(plan_.pageWidth),
                                                     uint32_t(plan_.pageHeight), page.data())});
    auto entry = [&](gamedata::TexturePageEntrySpec e) {
      e.texture = int16_t(texture);
      return w.AddTexturePageEntry(e);
    };
    std::vector<gamedata::SpriteSpec> sprites;
    for (const FontGamePlan::Sprite& s : plan_.sprites) {
      gamedata::SpriteSpec sprite;
      sprite.name = s.name;
      sprite.width = s.width;
      sprite.height = s.height;
      sprite.xOrigin = s.xOrigin;
      sprite.yOrigin = s.yOrigin;
      sprite.bboxLeft = s.bboxLeft;
      sprite.bboxRight = s.bboxRight;
      sprite.bboxBottom = s.height - 1;
      for (const gamedata::TexturePageEntrySpec& f : s.frames) {
        sprite.frames.push_back(entry(f));
        sprite.masks.push_back(std::vector<uint8_t>(size_t(s.width) * size_t(s.height), 1));
      }
      sprites.push_back(std::move(sprite));
    }
    gamedata::WriteSprites(w, sprites);
    std::vector<gamedata::FontSpec> fonts;
    for (const FontGamePlan::Font& f : plan_.fonts) {
      gamedata::FontSpec font;
      font.present = f.present;
      font.name = f.name;
      font.displayName = "Fixture";
      font.entry = entry(f.entry);
      font.glyphs = f.glyphs;
      fonts.push_back(std::move(font));
    }
    gamedata::WriteFonts(w, fonts);
    gamedata::RoomSpec room;
    room.name = "rm_fonts";
    gamedata::WriteRooms(w, {room});
    const std::vector<uint8_t> bytes = w.Build();
    path_ = dir_.File("fonts.win");
    kvtest::WriteFile(path_, std::string(bytes.begin(), bytes.end()));
    for (const auto& [name, text] : plan_.files) kvtest::WriteFile(dir_.File(name), text);

    capture_ = std::make_unique<Capture>();
    harness_ = std::make_unique<kvtest::RunnerHarness>(table_.data(), int32_t(table_.size()));
    return harness_->StartWithDrawing(path_);
  }

  // Writes (or rewrites) an included file beside the game file.
  void WriteIncluded(const std::string& name, const std::string& text) {
    kvtest::WriteFile(dir_.File(name), text);
  }

  CInstance* Global() const { return kvc::Global(); }
  template <typename... A>
  RValue Call(TCompiledRoutine function, const A&... args) {
    return kvc::CallDirect(function, Global(), Global(), args...);
  }
  RValue Builtin(const char* name, std::vector<RValue> args) {
    return kvtest::CallBuiltin(name, std::move(args), Global(), Global());
  }
  RValue GetGlobal(const char* name) const {
    return kvc::Get(Global(), Code_Variable_Resolve(name));
  }
  void SetGlobal(const char* name, const RValue& value) {
    kvc::Set(Global(), Code_Variable_Resolve(name), value);
  }
  static RValue Member(const RValue& target, const char* name) {
    return kvc::Get(target, Code_Variable_Resolve(name));
  }
  // The registered font record of a name (undefined when none).
  RValue Font(const char* name) {
    return Builtin("ds_map_find_value", {GetGlobal("__inkstand_font_data"), name});
  }
  bool Registered(const char* name) {
    return kvtest::Num(Builtin("ds_map_exists", {GetGlobal("__inkstand_font_data"), name})) != 0;
  }
  // A registered font's glyph record of a code, from whichever table the font keeps.
  RValue GlyphOf(const char* font, double code) {
    const RValue record = Font(font);
    RValue array = Member(record, "glyphs_array");
    if (array.Kind() != KIND_ARRAY)
      return Builtin("ds_map_find_value", {Member(record, "glyphs_map"), code});
    return *array[int(code - kvtest::Num(Member(record, "glyph_min")))];
  }
  // How many maps exist among the first indices.
  double LiveMaps() {
    double n = 0;
    for (int i = 0; i < 64; ++i) n += kvtest::Num(Builtin("ds_exists", {double(i), 1.0}));
    return n;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = capture_->text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(capture_->text.substr(start, end - start));
    return lines;
  }
  void ClearLines() { capture_->text.clear(); }

 private:
  using Capture = kvtest::OutputCapture;

  FontGamePlan plan_;
  std::vector<CompiledFunctionEntry> table_;
  kvtest::TempDir dir_;
  std::string path_;
  std::unique_ptr<Capture> capture_;
  std::unique_ptr<kvtest::RunnerHarness> harness_;
};

// Element i of an array value (a glyph record).
inline RValue At(const RValue& array, int i) {
  RValue copy = array;
  return *copy[i];
}

// A test that starts a fixture game of its own making.
class FontGameTest : public ::testing::Test {
 protected:
  void Begin(FontGamePlan plan) {
    game_ = std::make_unique<FontGame>(std::move(plan));
    ASSERT_TRUE(game_->Start());
    game_->ClearLines();
  }
  void TearDown() override { g_ErrorRaisedWhileSuppressed = false; }
  FontGame& game() { return *game_; }
  std::unique_ptr<FontGame> game_;
};

}  // namespace inkstand_font_test
