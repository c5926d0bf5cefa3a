// Fuzz target of the rich-text library's font files, two kinds of input. An input whose
// first byte is 1 is an MSDF atlas description: the rest becomes "m_main.json" beside a
// fixture game and the library adds the MSDF font "m_main" over the game's atlas sprite.
// Any other input is a font project file: it becomes "f_main.vx" (the game has the font
// asset "f_main") and the library adds that font. Every run ends with the font registered
// or a raised error, and afterwards the registry and the default font agree: every name in
// the registry has a font record with exactly one glyph table, the default font names a
// registered font or is undefined, and no data structure made on the way is left behind.
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/font_table.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "game/inkstand/inkstand_code.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/font_chunk.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image_blobs.h"
#include "gamedata/inkstand_library.h"
#include "gamedata/sprite_chunk.h"
#include "gfx/shaders.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "io/interaction_builtins.h"
#include "platform/clock/frame_clock.h"
#include "run/command_line.h"
#include "run/module_slots.h"
#include "run/runner_glue.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/startup.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/graphics_builtins.h"
#include "sprite/text.h"
#include "vm/compiled.h"
#include "vm/gc.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

CompiledFunctionEntry g_functions[] = {INKSTAND_CODE(KV_COMPILED_ROW)};
CompiledCodeDescriptor g_code{};
std::string g_dir;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// The fixture game: the library, a blank texture page holding the font's image and the
// atlas sprite's frame, the font asset "f_main", the sprite "s_atlas" and one room.
void WriteGame(const std::string& path) {
  gamedata::GameDataWriter w;
  gamedata::HeaderSpec header;
  header.gameName = "inkstand_fontfile";
  header.roomOrder = {0};
  w.SetHeader(header);
  gamedata::AddInkstandLibrary(w, {});
  std::vector<uint8_t> page(64 * 64 * 4, 0);
  const int texture = w.AddTexture({.image = gamedata::MakePngBlob(64, 64, page.data())});
  const int entry = w.AddTexturePageEntry({.x = 8,
                                           .y = 8,
                                           .width = 32,
                                           .height = 16,
                                           .cropWidth = 32,
                                           .cropHeight = 16,
                                           .fullWidth = 32,
                                           .fullHeight = 16,
                                           .texture = int16_t(texture)});
  gamedata::WriteFonts(w, {{.name = "f_main", .displayName = "Fixture", .entry = entry}});
  gamedata::SpriteSpec atlas;
  atlas.name = "s_atlas";
  atlas.width = atlas.height = 16;
  atlas.bboxRight = atlas.bboxBottom = 15;
  atlas.frames.push_back(w.AddTexturePageEntry({.x = 40,
                                                .y = 40,
                                                .width = 16,
                                                .height = 16,
                                                .cropWidth = 16,
                                                .cropHeight = 16,
                                                .fullWidth = 16,
                                                .fullHeight = 16,
                                                .texture = int16_t(texture)}));
  atlas.masks.push_back(std::vector<uint8_t>(16 * 16, 1));
  gamedata::WriteSprites(w, {atlas});
  gamedata::RoomSpec room;
  room.name = "rm_fonts";
  gamedata::WriteRooms(w, {room});
  const std::vector<uint8_t> bytes = w.Build();
  WriteFile(path, bytes.data(), bytes.size());
}

// The built-ins the checks call, bound with the library's names at start-up.
kvc::Builtin ds_exists("ds_exists");
kvc::Builtin ds_map_find_first("ds_map_find_first");
kvc::Builtin ds_map_find_next("ds_map_find_next");
kvc::Builtin ds_map_find_value("ds_map_find_value");
kvc::Builtin ds_map_size("ds_map_size");
kvc::Builtin ds_map_exists("ds_map_exists");
kvc::Builtin ds_map_delete("ds_map_delete");
kvc::Builtin ds_map_destroy("ds_map_destroy");

template <typename... A>
double Number(const kvc::Builtin& b, const A&... args) {
  const RValue r = kvc::Call(b, kvc::Global(), kvc::Global(), args...);
  return RValue_ToReal(&r);
}

RValue Global(const char* name) {
  return kvc::Get(kvc::Global(), Code_Variable_Resolve(name));
}

// The maps that exist, among the first indices.
int LiveMaps() {
  int n = 0;
  for (int i = 0; i < 256; ++i)
    if (Number(ds_exists, double(i), 1.0) != 0) ++n;
  return n;
}

void Start() {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  char pattern[] = "/tmp/inkstand_fontfile_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = pattern;
  const std::string game = g_dir + "/fontfile.win";
  WriteGame(game);
  FrameClock_UseFake(1000000);
  g_code.functionCount = int32_t(sizeof(g_functions) / sizeof(g_functions[0]));
  g_code.functions = g_functions;
  g_RunnerCompiledCode = &g_code;
  Runner_ConnectRegistries();
  // What the library needs without a drawing device, and the font tables.
  g_KVLRegistrars.Interaction = Interaction_RegisterFunctions;
  Shaders_RegisterModule();
  if (!g_KVLRegistrars.VertexFormats) g_KVLRegistrars.VertexFormats = VertexFormat_RegisterBuiltins;
  if (!g_KVLRegistrars.VertexBuffers) g_KVLRegistrars.VertexBuffers = VertexBuffer_RegisterBuiltins;
  FontTable_Register();
  Text_RegisterModule();
  SpriteTextFontTexture_RegisterModule();
  SpriteTable_Register();  // the atlas sprite
  // The texture queries of fonts and sprites, among the graphics built-ins.
  if (!g_KVLRegistrars.Graphic) g_KVLRegistrars.Graphic = Graphics_RegisterBuiltins;
  Runner_FillModuleSlots();
  CmdLine_SetString(&g_GameFilePath, game.c_str());
  if (!Runner_InitTables()) std::abort();
  RunnerStartUp();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runner's start-up keeps its tables for the whole process: what it allocates is
  // not a leak of any input.
  static bool started = (__lsan_disable(), Start(), __lsan_enable(), true);
  (void)started;
  static const int baseline = LiveMaps();
  const bool msdf = size > 0 && data[0] == 1;
  const char* const name = msdf ? "m_main" : "f_main";
  if (msdf)
    WriteFile(g_dir + "/m_main.json", data + 1, size - 1);
  else
    WriteFile(g_dir + "/f_main.vx", data, size);

  const RValue registry = Global("__inkstand_font_data");
  try {
    if (msdf) {
      static kvc::Builtin asset_get_index("asset_get_index");
      const RValue sprite = kvc::Call(asset_get_index, kvc::Global(), kvc::Global(), "s_atlas");
      kvc::CallDirect(kvl_Script_inkstand_font_add_msdf, kvc::Global(), kvc::Global(), name, sprite,
                      "m_main.json");
    } else {
      kvc::CallDirect(kvl_Script_inkstand_font_add, kvc::Global(), kvc::Global(), name);
    }
  } catch (const VMError&) {
    // A refused file or a runtime error: the consistency below must hold all the same.
  }
  // Every registered font has one glyph table; the default names one of them or nothing.
  CInstance* g = kvc::Global();
  RValue key = kvc::Call(ds_map_find_first, g, g, registry);
  const int count = int(Number(ds_map_size, registry));
  bool mainRegistered = false;
  for (int i = 0; i < count; ++i) {
    const RValue record = kvc::Call(ds_map_find_value, g, g, registry, key);
    if (record.Kind() != KIND_OBJECT) std::abort();
    const bool hasArray =
        kvc::Get(record, Code_Variable_Resolve("glyphs_array")).Kind() == KIND_ARRAY;
    const bool hasMap =
        kvc::Get(record, Code_Variable_Resolve("glyphs_map")).Kind() != KIND_UNDEFINED;
    if (hasArray == hasMap) std::abort();
    if (key.Kind() == KIND_STRING && std::string(RValue_GetStringOrEmpty(&key)) == name)
      mainRegistered = true;
    key = kvc::Call(ds_map_find_next, g, g, registry, key);
  }
  const RValue fallback = Global("__inkstand_default_font");
  if (fallback.Kind() != KIND_UNDEFINED && Number(ds_map_exists, registry, fallback) == 0)
    std::abort();

  // Back to the start: the font's glyph map and entry go, the default with them.
  if (mainRegistered) {
    const RValue record = kvc::Call(ds_map_find_value, g, g, registry, name);
    const RValue map = kvc::Get(record, Code_Variable_Resolve("glyphs_map"));
    if (map.Kind() != KIND_UNDEFINED) kvc::Call(ds_map_destroy, g, g, map);
    kvc::Call(ds_map_delete, g, g, registry, name);
  }
  kvc::Set(kvc::Global(), Code_Variable_Resolve("__inkstand_default_font"), RValue());
  // Nothing made while reading the file is left behind.
  if (LiveMaps() != baseline) std::abort();
  // The glyph records and errors the input made are unreachable now, but only a collection
  // frees them: no frames run here, so no frame step collects (and gc_collect only asks the
  // next frame step to), and they would pile up input after input.
  GC_CollectAll();
  return 0;
}
