/*
 * Registers the library's code names, scripts, global initialisers and shaders with a
 * GameDataWriter. A name's position in InkstandCodeNames is its code index everywhere, and the
 * prefix of the name decides which lists the entry joins. The caller's own scripts, initialisers
 * and shaders are appended after the library's.
 */
#include "gamedata/inkstand_library.h"

#include <algorithm>
#include <stdexcept>

#include "game/inkstand/inkstand_code.h"

// The shader sources, embedded from src/game/inkstand/shaders/ at build time.
extern const char kInkstandGlsl_inkstand_outline_vs[];
extern const char kInkstandGlsl_inkstand_outline_ps[];
extern const char kInkstandGlsl_inkstand_text_vs[];
extern const char kInkstandGlsl_inkstand_text_ps[];
extern const char kInkstandGlsl_inkstand_msdf_ps[];

namespace gamedata {

const int kInkstandEntries = kInkstandCodeCount;

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of the text isn't
  // scanned.
  return text.rfind(prefix, 0) == 0;
}

enum class Kind { GlobalScript, Function, Constructor, Inner };

// Methods defined inside constructors and struct literals have no script record of
// their own; the library's constructors are its "__inkstand_class_" functions.
Kind KindOf(const std::string& name) {
  if (StartsWith(name, "kvl_GlobalScript_")) return Kind::GlobalScript;
  if (StartsWith(name, "kvl_Script_anon_") || StartsWith(name, "kvl_Script____struct___"))
    return Kind::Inner;
  if (StartsWith(name, "kvl_Script___inkstand_class_")) return Kind::Constructor;
  // The fallback: a name with none of the prefixes above gets an ordinary script record.
  return Kind::Function;
}

// Set in a script record's code word to mark a constructor: code index 5 is written as 0x80000005.
constexpr uint32_t kConstructorBit = 0x80000000u;

}  // namespace

std::vector<ShaderSpec> InkstandShaderSpecs() {
  // Both text programs share one vertex stage over the 44-byte text vertex.
  const std::vector<std::string> textInputs = {"in_Position", "in_Normal", "in_Colour",
                                               "in_TextureCoord", "in_Colour1"};
  return {
      {.name = "__inkstand_shd_outline",
       .vertex = kInkstandGlsl_inkstand_outline_vs,
       .pixel = kInkstandGlsl_inkstand_outline_ps,
       .attributes = {"in_Position", "in_Colour", "in_TextureCoord"}},
      {.name = "__inkstand_shd_text",
       .vertex = kInkstandGlsl_inkstand_text_vs,
       .pixel = kInkstandGlsl_inkstand_text_ps,
       .attributes = textInputs},
      {.name = "__inkstand_shd_msdf",
       .vertex = kInkstandGlsl_inkstand_text_vs,
       .pixel = kInkstandGlsl_inkstand_msdf_ps,
       .attributes = textInputs},
  };
}

const std::vector<std::string>& InkstandCodeNames() {
  static const std::vector<std::string> names = {INKSTAND_CODE(KV_COMPILED_NAME)};
  return names;
}

// Call this before adding any other code entry, and add the caller's entries afterwards. The
// entries made here carry a name but no byte code.
void AddInkstandLibrary(GameDataWriter& w, const InkstandOptions& options) {
  const std::vector<std::string>& names = InkstandCodeNames();
  std::vector<ScriptSpec> scripts;
  std::vector<uint32_t> globals;
  for (size_t i = 0; i < names.size(); ++i) {
    CodeEntrySpec entry;
    entry.name = names[i];
    // Scripts and initialisers below use i as the code index, so an entry that lands elsewhere
    // would make them all point at the wrong code.
    if (w.AddCodeEntry(entry) != int(i))
      throw std::invalid_argument("the library's code entries must come first");
    const uint32_t code = uint32_t(i);
    switch (KindOf(names[i])) {
      case Kind::GlobalScript:
        globals.push_back(code);
        break;
      case Kind::Function:
        scripts.push_back({.name = names[i], .code = int32_t(code)});
        break;
      case Kind::Constructor:
        scripts.push_back({.name = names[i], .code = int32_t(code | kConstructorBit)});
        break;
      case Kind::Inner:
        break;
    }
  }
  if (options.coloursBeforeStartUp) {
    // Finds a name's code index first, then the place of that index in globals.
    auto position = [&](const char* name) {
      auto at = std::find(names.begin(), names.end(), name);
      return std::find(globals.begin(), globals.end(), uint32_t(at - names.begin()));
    };
    auto startUp = position("kvl_GlobalScript___inkstand_init");
    auto colours = position("kvl_GlobalScript___inkstand_config_colours");
    // Moves the colours entry to just before the start-up entry and shifts those between back by
    // one, keeping their order: init, a, colours becomes colours, init, a. Nothing moves if
    // colours already comes first.
    if (colours > startUp) std::rotate(startUp, colours, colours + 1);
  }
  for (uint32_t code : globals) w.AddGlobalInit(code);
  for (uint32_t code : options.globalScripts) w.AddGlobalInit(code);
  // The library's scripts keep the lowest positions, so the caller's additions don't renumber
  // them.
  scripts.insert(scripts.end(), options.scripts.begin(), options.scripts.end());
  WriteScripts(w, scripts);
  std::vector<ShaderSpec> shaders = InkstandShaderSpecs();
  shaders.insert(shaders.end(), options.shaders.begin(), options.shaders.end());
  WriteShaders(w, shaders);
}

}  // namespace gamedata
