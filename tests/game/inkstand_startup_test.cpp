// The library's start-up, run by the runner as the start-up file's global script: the
// started marker, the banner, the platform and directory checks, the global tables, the
// maps that other code may have made first, the vertex formats, the hex table and the
// null objects and the default element made last.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_startup.h"
#include "gfx/vertex_formats.h"
#include "inkstand_test_util.h"

using inkstand_test::InkstandCoreTest;
using inkstand_test::Text;

namespace {

// Starts games under chosen settings and checks what the start-up leaves behind in the globals,
// the maps and the printed lines. InkstandStartup makes a new game on each Start call, so a test
// can vary the directory and platform, or run the start-up script again by hand on a game that has
// stopped or finished. InkstandStartupTables reads the finished tables from the game of its base
// fixture. The settings outlive any one game, so they are set before a game starts and put back
// afterwards. Whether a global exists and what it holds are checked apart, because a global can
// exist while holding undefined.
const char* const kBanner =
    "Inkstand: Welcome to Inkstand, the rich text of this game, kindly given by its author! "
    "This is version 2.0.0, 2021-04-16";

// Every global the start-up makes (the uniform handles are counted apart).
const char* const kStartUpGlobals[] = {
    "__inkstand_lcg",
    "__inkstand_font_directory",
    "__inkstand_font_data",
    "__inkstand_effects",
    "__inkstand_effects_slash",
    "__inkstand_default_font",
    "__inkstand_buffer",
    "__inkstand_character_delay",
    "__inkstand_character_delay_map",
    "__inkstand_cache_check_time",
    "__inkstand_mcache_dict",
    "__inkstand_mcache_name_list",
    "__inkstand_mcache_name_index",
    "__inkstand_ecache_dict",
    "__inkstand_ecache_list",
    "__inkstand_ecache_list_index",
    "__inkstand_ecache_name_list",
    "__inkstand_ecache_name_index",
    "__inkstand_gc_vbuff_index",
    "__inkstand_gc_vbuff_refs",
    "__inkstand_gc_vbuff_ids",
    "__inkstand_typewriter_events",
    "__inkstand_vertex_format",
    "__inkstand_passthrough_vertex_format",
    "__inkstand_u_fTime",
    "__inkstand_msdf_u_vOutputSize",
    "__inkstand_hex_min",
    "__inkstand_hex_max",
    "__inkstand_hex_array",
    "__inkstand_null_element",
    "__inkstand_null_model",
    "__inkstand_default_element",
};

// A game started with the given font directory and platform; the settings go back to the
// game's own when the test ends.
class InkstandStartup : public ::testing::Test {
 protected:
  // The settings are reached by reference and are not part of the game, so without this reset the
  // last directory and platform would carry over into whichever test starts a game next.
  ~InkstandStartup() override { inkstand::StartUpSettingsForTests() = {}; }

  // The caller owns the game. In the table-driven tests it is a local of the loop body, so one
  // game is destroyed before the next is started.
  std::unique_ptr<kvtest::InkstandGame> Start(const std::string& directory,
                                              std::optional<double> platform = std::nullopt) {
    // Both fields are assigned together and before game->Start(), since the start-up runs inside
    // that call. Leaving out the platform stores nullopt, which also clears a platform set by an
    // earlier Start.
    inkstand::StartUpSettingsForTests() = {directory, platform};
    auto game = std::make_unique<kvtest::InkstandGame>();
    // The platform check raises its error while the game is prepared; with errors
    // suppressed the start-up returns and the game starts.
    VMSuppressedErrors suppress;
    EXPECT_TRUE(game->Start());
    // The flag is global and the platform check may just have set it; clearing it keeps an
    // expected error from being seen by later code.
    g_ErrorRaisedWhileSuppressed = false;
    return game;
  }
  // The library's lines among the runner's own.
  static std::vector<std::string> Lines(kvtest::InkstandGame& game) {
    std::vector<std::string> lines;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // ten spaces are as wide as "Inkstand: " and catch the second line of the two-line platform
    // message.
    for (const std::string& line : game.Lines())
      if (line.rfind("Inkstand: ", 0) == 0 || line.rfind("          ", 0) == 0)
        lines.push_back(line);
    return lines;
  }
  // The result ends in a separator: the directory test appends a name to it directly.
  static std::string SaveArea(kvtest::InkstandGame& game) {
    return Text(kvc::Get(game.Global(), Code_Variable_Resolve("game_save_id")));
  }
  // Asks about the name, not the value, so a global set to undefined still counts as existing. The
  // default font and the undefined started marker both depend on this.
  static bool Exists(kvtest::InkstandGame& game, const char* name) {
    return kvc::Truth(kvtest::CallBuiltin("variable_global_exists", {name}, game.Global()));
  }
  static RValue MapValue(kvtest::InkstandGame& game, const char* map, const char* key) {
    return kvtest::CallBuiltin("ds_map_find_value", {game.GetGlobal(map), key});
  }
  // Pairs with MapValue: once the key is known to exist, an undefined value must be what is stored
  // under it.
  static bool MapHas(kvtest::InkstandGame& game, const char* map, const char* key) {
    return kvc::Truth(kvtest::CallBuiltin("ds_map_exists", {game.GetGlobal(map), key}));
  }
};

TEST_F(InkstandStartup, TheGameStartMakesEveryGlobalAndALaterCallDoesNothing) {
  auto game = Start("");
  for (const char* name : kStartUpGlobals) EXPECT_TRUE(Exists(*game, name)) << name;
  EXPECT_EQ(Lines(*game), std::vector<std::string>{kBanner});
  EXPECT_EQ(Text(game->GetGlobal("__inkstand_font_directory")), "");
  EXPECT_EQ(game->GetGlobal("__inkstand_default_font").Kind(), KIND_UNDEFINED);
  // The 14 handles of the standard text shader and the 21 of the MSDF text shader.
  const char* const both[] = {"u_fTime",
                              "u_vColourBlend",
                              "u_vFog",
                              "u_aDataFields",
                              "u_aBezier",
                              "u_fBlinkState",
                              "u_iTypewriterMethod",
                              "u_iTypewriterCharMax",
                              "u_fTypewriterWindowArray",
                              "u_fTypewriterSmoothness",
                              "u_vTypewriterStartPos",
                              "u_vTypewriterStartScale",
                              "u_fTypewriterStartRotation",
                              "u_fTypewriterAlphaDuration"};
  const char* const msdfOnly[] = {"u_vTexel",        "u_fMSDFRange",    "u_vShadowColour",
                                  "u_vShadowOffset", "u_vBorderColour", "u_fBorderThickness",
                                  "u_vOutputSize"};
  // Each of the 14 shared names is checked under both prefixes, which gives 28 handles; the 7
  // names of the next loop bring the MSDF shader to 21. Only the kind is checked, so a handle of
  // any numeric value passes.
  for (const char* u : both)
    for (const char* prefix : {"__inkstand_", "__inkstand_msdf_"}) {
      const std::string name = std::string(prefix) + u;
      EXPECT_EQ(game->GetGlobal(name.c_str()).Kind(), KIND_NUMBER) << name;
    }
  for (const char* u : msdfOnly) {
    EXPECT_EQ(game->GetGlobal((std::string("__inkstand_msdf_") + u).c_str()).Kind(), KIND_NUMBER)
        << u;
    // The plain prefix must not exist for these names, which shows that the two shaders' handles
    // are not made from one common list.
    EXPECT_FALSE(Exists(*game, (std::string("__inkstand_") + u).c_str())) << u;
  }
  // This global doubles as the started marker. Its value is kept so that the end of the test can
  // show that later calls did not seed it again.
  const RValue seed = game->GetGlobal("__inkstand_lcg");
  EXPECT_GT(RValue_ToReal(&seed), 0);

  // A changed global stays changed; nothing is printed, made or replaced.
  game->SetGlobal("__inkstand_hex_min", 7);
  // The element is later compared by object pointer and the dictionary by its id, so an equal but
  // newly made replacement would still fail.
  const RValue element = game->GetGlobal("__inkstand_default_element");
  const RValue dictionary = game->GetGlobal("__inkstand_ecache_dict");
  game->ClearLines();
  for (int call = 0; call < 2; ++call) {
    RValue result = game->Call(kvl_GlobalScript___inkstand_init);
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
  }
  EXPECT_TRUE(game->Lines().empty());
  EXPECT_EQ(game->GetGlobal("__inkstand_hex_min").val, 7);
  EXPECT_EQ(game->GetGlobal("__inkstand_default_element").obj, element.obj);
  EXPECT_EQ(game->GetGlobal("__inkstand_ecache_dict").val, dictionary.val);
  EXPECT_EQ(game->GetGlobal("__inkstand_lcg").val, seed.val);
}

// Stopping takes both a listed platform and a directory: platform 3 stops with "fonts/" but not
// with an empty directory. The next-but-one test covers directories with no platform given, where
// the start-up goes on.
TEST_F(InkstandStartup, ARestrictedPlatformWithADirectoryStopsAfterTheBanner) {
  const struct {
    double platform;
    const char* directory;
    bool stops;
  } cases[] = {
      {3, "fonts/", true}, {4, "fonts/", true}, {20, "fonts/", true},
      {3, "", false},      {0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.platform) + " " + c.directory);
    auto game = Start(c.directory, c.platform);
    std::vector<std::string> expected = {kBanner};
    if (c.stops) {
      expected.push_back(
          "Inkstand: Kelvane's Included Files work a bit strangely on iOS and Android.");
      expected.push_back(
          "          Please use an empty string for the font directory and place fonts in the "
          "root of Included Files");
    }
    EXPECT_EQ(Lines(*game), expected);
    // All or nothing: a stopped start-up must leave none of these globals, the started marker
    // included. A marker left behind would make every later call return at once.
    for (const char* name : kStartUpGlobals) EXPECT_EQ(Exists(*game, name), !c.stops) << name;
  }
}

TEST_F(InkstandStartup, AStartedMarkerOfAnyValueStopsTheStartUp) {
  // A start-up that stopped at the platform check left nothing behind: it starts over.
  for (const bool marker : {true, false}) {
    SCOPED_TRACE(marker);
    auto game = Start("fonts/", 3);
    // Clears the directory and platform that stopped the first run, so in the second run the
    // marker is the only thing that can stop the start-up.
    inkstand::StartUpSettingsForTests() = {};
    // The marker is set to undefined on purpose: the start-up has to test that the global exists,
    // not that it holds a usable number.
    if (marker) game->SetGlobal("__inkstand_lcg", RValue());
    game->ClearLines();
    game->Call(kvl_GlobalScript___inkstand_init);
    if (marker) {
      EXPECT_TRUE(game->Lines().empty());
      EXPECT_EQ(game->GetGlobal("__inkstand_lcg").Kind(), KIND_UNDEFINED);
      EXPECT_FALSE(Exists(*game, "__inkstand_font_data"));
      EXPECT_FALSE(Exists(*game, "__inkstand_default_element"));
    } else {
      // Lines are compared unfiltered here, since they were cleared after the game started and
      // only the script has run since.
      EXPECT_EQ(game->Lines(), std::vector<std::string>{kBanner});
      for (const char* name : kStartUpGlobals) EXPECT_TRUE(Exists(*game, name)) << name;
    }
  }
}

// Only the last character decides whether a separator is added: "deep/fonts" has a slash inside
// and still gains a backslash, while "fonts/" and "fonts\" stay as given. The warning quotes the
// stored form, not the given one.
TEST_F(InkstandStartup, TheDirectoryGetsOneSeparatorAndAMissingOneIsReported) {
  const struct {
    const char* directory;
    const char* stored;
  } cases[] = {
      {"fonts", "fonts\\"},
      {"fonts/", "fonts/"},
      {"fonts\\", "fonts\\"},
      {"deep/fonts", "deep/fonts\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    auto game = Start(c.directory);
    EXPECT_EQ(Text(game->GetGlobal("__inkstand_font_directory")), c.stored);
    EXPECT_EQ(Lines(*game),
              (std::vector<std::string>{
                  kBanner, std::string("Inkstand: WARNING! Font directory \"") + c.stored +
                               "\" could not be found in \"" + SaveArea(*game) + "\"!"}));
    // The warning does not stop the start-up.
    EXPECT_TRUE(Exists(*game, "__inkstand_default_element"));
  }
  // A directory that exists in the save area is not reported.
  const std::string area = SaveArea(*Start(""));
  const std::string present = area + "inkstand_fonts_present";
  // The save area's own directories are made as the runner makes them when it saves.
  for (size_t slash = area.find('/', 1); slash != std::string::npos;
       slash = area.find('/', slash + 1))
    mkdir(area.substr(0, slash).c_str(), 0700);
  // mkdir makes one level at a time, hence the loop above: for an area of /a/b/ it makes /a and
  // then /a/b. The results are ignored because a directory that already exists also fails; the
  // stat below is the real check.
  mkdir(present.c_str(), 0700);
  struct stat info {};
  ASSERT_EQ(stat(present.c_str(), &info), 0) << present;
  auto game = Start("inkstand_fonts_present/");
  // Removal has to wait until Start returns, because the directory is looked for during the
  // start-up.
  rmdir(present.c_str());
  EXPECT_EQ(Lines(*game), std::vector<std::string>{kBanner});
}

TEST_F(InkstandStartup, EarlierMapsAreKeptAndOnlyTheTypewritersOwnEventsReplaced) {
  // The start-up stopped at the platform check; the colour configuration ran after it
  // and made the colour map. Then an event of each kind is registered before it starts.
  auto game = Start("fonts/", 4);
  // Asserted because the rest of the test needs a map that was there before the start-up
  // completed.
  ASSERT_TRUE(Exists(*game, "__inkstand_colours"));
  const RValue colours = game->GetGlobal("__inkstand_colours");
  const RValue events = kvtest::CallBuiltin("ds_map_create", {});
  game->SetGlobal("__inkstand_typewriter_events", events);
  // All five keys begin with the same value, so afterwards an overwritten key holds undefined and
  // an untouched one still holds 5.
  for (const char* name : {"pause", "delay", "speed", "/speed", "ring"})
    kvtest::CallBuiltin("ds_map_set", {events, name, 5});

  inkstand::StartUpSettingsForTests() = {};
  game->Call(kvl_GlobalScript___inkstand_init);
  // Equal ids show that the existing map was kept, and the c_red entry shows that it still has its
  // contents.
  EXPECT_EQ(game->GetGlobal("__inkstand_colours").val, colours.val);
  EXPECT_EQ(MapValue(*game, "__inkstand_colours", "c_red").val, 255);
  EXPECT_EQ(game->GetGlobal("__inkstand_typewriter_events").val, events.val);
  for (const char* name : {"pause", "delay", "speed", "/speed"}) {
    EXPECT_TRUE(MapHas(*game, "__inkstand_typewriter_events", name)) << name;
    EXPECT_EQ(MapValue(*game, "__inkstand_typewriter_events", name).Kind(), KIND_UNDEFINED);
  }
  EXPECT_EQ(MapValue(*game, "__inkstand_typewriter_events", "ring").val, 5);
}

// ---- The tables of a started library ------------------------------------------------------

class InkstandStartupTables : public InkstandCoreTest {};

TEST_F(InkstandStartupTables, HexDigitsByCodeFromZeroToLowerF) {
  EXPECT_EQ(game.GetGlobal("__inkstand_hex_min").val, 48);
  EXPECT_EQ(game.GetGlobal("__inkstand_hex_max").val, 102);
  RValue hex = game.GetGlobal("__inkstand_hex_array");
  ASSERT_EQ(hex.Kind(), KIND_ARRAY);
  // Codes 48 to 102 inclusive make 55 entries, indexed by code - 48. The length is asserted
  // because the loop below indexes up to 54.
  ASSERT_EQ(Array_Length(hex.arr), 55);
  for (int code = 48; code <= 102; ++code) {
    // Codes between the digit and letter ranges keep this zero: ':' is 58, so entry 10 must be the
    // number 0, not undefined.
    int value = 0;
    if (code >= '0' && code <= '9') value = code - '0';
    if (code >= 'A' && code <= 'F') value = code - 'A' + 10;
    if (code >= 'a' && code <= 'f') value = code - 'a' + 10;
    const RValue* entry = Array_Entry(hex.arr, code - 48);
    ASSERT_EQ(entry->Kind(), KIND_NUMBER) << code;
    EXPECT_EQ(entry->val, value) << char(code);
  }
  // Fixed spot checks that do not use the loop's arithmetic: 'a' is 97, giving index 49, and 'A'
  // is 65, giving index 17; both stand for 10.
  EXPECT_EQ(Array_Entry(hex.arr, 49)->val, 10);
  EXPECT_EQ(Array_Entry(hex.arr, 17)->val, 10);
}

TEST_F(InkstandStartupTables, EffectsByOpeningAndClosingName) {
  const char* const names[] = {"wave",  "shake", "rainbow", "wobble", "pulse",
                               "wheel", "cycle", "jitter",  "blink"};
  const RValue opening = game.GetGlobal("__inkstand_effects");
  const RValue closing = game.GetGlobal("__inkstand_effects_slash");
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string slash = std::string("/") + names[i];
    // Effect numbers start at 1 and follow the order of names, so "wave" is 1 and "blink" is 9.
    // Reordering the list changes the expected numbers.
    EXPECT_EQ(Builtin("ds_map_find_value", {opening, names[i]}).val, i + 1);
    EXPECT_EQ(Builtin("ds_map_find_value", {closing, slash.c_str()}).val, i + 1);
    EXPECT_EQ(Builtin("ds_map_exists", {opening, slash.c_str()}).val, 0);
    EXPECT_EQ(Builtin("ds_map_exists", {closing, names[i]}).val, 0);
  }
  // With nine names already found in each map, a size of 9 rules out any further entry.
  EXPECT_EQ(Builtin("ds_map_size", {opening}).val, 9);
  EXPECT_EQ(Builtin("ds_map_size", {closing}).val, 9);
}

// Offsets add up to the stride: 12 + 12 + 4 + 8 + 8 is 44 and 8 + 4 + 8 is 20. The 44-byte layout
// is the one TextVertex, TextFormat and TextBuffer use in the shader tests, so a change here has
// to be made there too.
TEST_F(InkstandStartupTables, TheTwoVertexFormats) {
  struct Element {
    uint32_t offset, type, usage;
  };
  const struct {
    const char* global;
    int32_t stride;
    std::vector<Element> elements;
  } cases[] = {
      {"__inkstand_vertex_format", 44, {{0, 3, 1}, {12, 3, 3}, {24, 5, 2}, {28, 2, 4}, {36, 2, 2}}},
      {"__inkstand_passthrough_vertex_format", 20, {{0, 2, 1}, {8, 5, 2}, {12, 2, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.global);
    const RValue id = game.GetGlobal(c.global);
    const VertexFormat* format = VertexFormat_Find(uint32_t(RValue_ToInt64(&id)));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->stride, c.stride);
    // Asserted so that the loop, which runs over the expected elements, never reads past those the
    // format has.
    ASSERT_EQ(format->elementCount, int32_t(c.elements.size()));
    for (size_t i = 0; i < c.elements.size(); ++i) {
      EXPECT_EQ(format->elements[i].offset, c.elements[i].offset) << i;
      EXPECT_EQ(format->elements[i].type, c.elements[i].type) << i;
      EXPECT_EQ(format->elements[i].usage, c.elements[i].usage) << i;
    }
  }
}

TEST_F(InkstandStartupTables, TheEmptyCachesAndTheDefaultElement) {
  const RValue element = game.GetGlobal("__inkstand_default_element");
  ASSERT_EQ(element.Kind(), KIND_OBJECT);
  EXPECT_NE(element.obj, game.GetGlobal("__inkstand_null_element").obj);
  EXPECT_STREQ(element.obj->className, "kvl_Script___inkstand_class_element");
  EXPECT_EQ(Text(Member(element, "text")), "");
  const std::string id = Text(Member(element, "unique_id"));
  // Must come before the substr and stod calls: both throw on a string that is too short, and more
  // than ten characters leaves at least one after "anonymous ".
  ASSERT_GT(id.size(), 10u);
  EXPECT_EQ(id.substr(0, 10), "anonymous ");
  EXPECT_EQ(id.substr(10).find_first_not_of("0123456789"), std::string::npos) << id;
  EXPECT_LE(std::stod(id.substr(10)), 999998);
  EXPECT_EQ(Text(Member(element, "cache_name")), ":" + id);
  EXPECT_EQ(Member(element, "starting_font").Kind(), KIND_UNDEFINED);
  // The default element is the element cache's only entry.
  const RValue dictionary = game.GetGlobal("__inkstand_ecache_dict");
  EXPECT_EQ(Builtin("ds_map_size", {dictionary}).val, 1);
  // The dictionary key is the element's cache_name, colon included, not its bare unique_id.
  EXPECT_EQ(Builtin("ds_map_exists", {dictionary, (":" + id).c_str()}).val, 1);
  EXPECT_EQ(Builtin("ds_list_size", {game.GetGlobal("__inkstand_ecache_list")}).val, 1);
  EXPECT_EQ(Builtin("ds_map_size", {game.GetGlobal("__inkstand_mcache_dict")}).val, 0);
  EXPECT_EQ(Builtin("array_length", {game.GetGlobal("__inkstand_gc_vbuff_refs")}).val, 0);
  EXPECT_EQ(Builtin("buffer_get_size", {game.GetGlobal("__inkstand_buffer")}).val, 1024);
  EXPECT_EQ(game.GetGlobal("__inkstand_character_delay").val, 0);
  EXPECT_STREQ(game.GetGlobal("__inkstand_null_model").obj->className,
               "kvl_Script___inkstand_class_null_model");
}

}  // namespace
