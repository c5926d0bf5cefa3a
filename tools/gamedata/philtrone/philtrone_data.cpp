/*
 * Builds the game's data file in memory from a list of compiled code names, a font face, and art
 * and sounds made in code. The names are first sorted into object events, scripts, global scripts
 * and room creation code, using entry numbers that assume the library's entries come first; the
 * writer then receives the library and the game's entries in that order. Sprite frames and the
 * font image share one page packer, whose returned entries tie sprites and font to their textures.
 * Objects, rooms, sprites and sounds refer to each other by position in their lists, so reordering
 * a list means changing the numbers that point into it.
 */
#include "gamedata/philtrone/philtrone_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "game/philtrone/book_pages.h"
#include "game/philtrone/code_list.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/audio_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/inkstand_library.h"
#include "gamedata/page_packer.h"
#include "gamedata/philtrone/art.h"
#include "gamedata/sprite_chunk.h"
#include "vm/compiled_list.h"

namespace gamedata::philtrone {

// The position is the object's number. The sprite and persistence choices and the room instances
// below use these numbers directly, so a new order has to be carried over to them.
const char* const kObjectNames[15] = {
    "o_Popup",         "o_Splashscreen",    "o_Speech",
    "o_BrewManager",   "o_Brew_Cauldron",   "o_Debug_Manager",
    "o_Brew_Decanter", "o_Display_Manager", "o_Brew_Trash",
    "o_Gameover",      "o_Titlescreen",     "o_Game_Manager",
    "o_Brew_Element",  "o_Debug_log",       "o_Brew_IngredientPicker"};
// The position is the room's number, as used by the header's room order and the creation code
// table.
const char* const kRoomNames[4] = {"r_splash", "r_brew", "r_init", "r_menu"};
// The position is both the sound's number and the case that Synthesise picks for it; the second
// value is the length in milliseconds.
const SoundFact kSounds[7] = {{"snd_back", 60},    {"snd_pour", 350}, {"snd_stir", 150},
                              {"snd_pick", 40},    {"snd_drop", 80},  {"snd_forward", 60},
                              {"snd_splash", 1500}};

// The list macro is expanded with KV_COMPILED_NAME straight into the initialiser, so the order in
// that macro decides the code entry numbers.
std::vector<std::string> GameInputs::DefaultCodeNames() {
  return {PHILTRONE_CODE(KV_COMPILED_NAME)};
}

namespace {

constexpr int32_t kFirstGlyph = 32, kLastGlyph = 126;
// The text area of a book page in pixels: the width lines are wrapped at and the height they may
// fill.
constexpr int32_t kPageWrap = 160, kPageHeight = 192;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

int ObjectIndex(const std::string& name) {
  for (int i = 0; i < 15; ++i)
    if (name == kObjectNames[i]) return i;
  return -1;
}

int RoomIndex(const std::string& name) {
  for (int i = 0; i < 4; ++i)
    if (name == kRoomNames[i]) return i;
  return -1;
}

// Where each of the game's code entries goes.
struct Binding {
  // One list per object, indexed by its position in kObjectNames.
  std::vector<std::vector<EventSpec>> events = std::vector<std::vector<EventSpec>>(15);
  std::vector<ScriptSpec> scripts;
  std::vector<uint32_t> globalScripts;
  // Indexed by room number; -1 means the room has no creation code.
  int32_t roomCreation[4] = {-1, -1, -1, -1};
};

// Reads the purpose of each entry from its name, giving name i the code number firstEntry + i. A
// name that fits no pattern, or refers to an unknown object, event or room, throws, so a misspelt
// function cannot silently go unused.
Binding Bind(const std::vector<std::string>& names, int32_t firstEntry) {
  static const std::pair<const char*, int32_t> kEvents[] = {
      {"Create", 0}, {"Destroy", 1}, {"Alarm", 2},     {"Step", 3},
      {"Other", 7},  {"Draw", 8},    {"PreCreate", 14}};
  Binding b;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const int32_t code = firstEntry + int32_t(i);
    // Throws on every call, so the code after a failed check can rely on the check having held.
    auto fail = [&](const std::string& why) {
      throw std::invalid_argument("code entry \"" + name + "\": " + why);
    };
    if (StartsWith(name, "kvl_GlobalScript_")) {
      if (name.size() == 17) fail("names no script");
      b.globalScripts.push_back(uint32_t(code));
    } else if (StartsWith(name, "kvl_Script_")) {
      if (name.size() == 11) fail("names no script");
      b.scripts.push_back({.name = name.substr(11), .code = code});
    } else if (StartsWith(name, "kvl_Room_")) {
      const std::string rest = name.substr(9);
      // The suffix must end the name: "r_init_Create" has it at 6, and 6 + 7 is the full length of
      // 13, leaving "r_init".
      const size_t at = rest.rfind("_Create");
      if (at == std::string::npos || at + 7 != rest.size()) fail("is not a room's creation code");
      const int room = RoomIndex(rest.substr(0, at));
      if (room < 0) fail("names a room the game does not have");
      if (b.roomCreation[room] >= 0) fail("is a second creation code of its room");
      b.roomCreation[room] = code;
    } else if (StartsWith(name, "kvl_Object_")) {
      // The name is taken apart from the right. "o_Brew_Cauldron_Step_0" gives number 0, then
      // event "Step" (type 3), and what remains is object "o_Brew_Cauldron", number 4.
      const std::string rest = name.substr(11);
      // <object>_<Event>_<number>; object names hold underscores themselves.
      const size_t last = rest.rfind('_');
      if (last == std::string::npos || last + 1 == rest.size()) fail("has no event number");
      const std::string number = rest.substr(last + 1);
      // Digits only and at most four of them, so the std::stoi below can neither fail nor
      // overflow.
      if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 4)
        fail("has no event number");
      // If `last` is 0, last - 1 wraps round and the search finds that same underscore again,
      // which is why the next line also tests for 0.
      const size_t second = rest.rfind('_', last - 1);
      if (second == std::string::npos || last == 0) fail("has no event");
      const std::string event = rest.substr(second + 1, last - second - 1);
      const int32_t* type = nullptr;
      // Taken by reference because `type` goes on pointing into the static table after the loop.
      for (const auto& e : kEvents)
        if (event == e.first) type = &e.second;
      if (!type) fail("names an event the game does not use");
      const int object = ObjectIndex(rest.substr(0, second));
      if (object < 0) fail("names an object the game does not have");
      b.events[size_t(object)].push_back({.type = *type, .sub = std::stoi(number), .code = code});
    } else {
      fail("fits no object event, script, global script or room creation code");
    }
  }
  return b;
}

// Page text without the markup's tags: colour and sprite tags go, "[[" is one bracket.
std::string PlainText(const std::string& markup) {
  std::string out;
  // For example "[tag]Root [[5]" becomes "Root [5]": the tag is dropped, the doubled bracket
  // yields one, and a closing bracket outside a tag is ordinary text.
  for (size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] != '[') {
      out += markup[i];
      continue;
    }
    if (i + 1 < markup.size() && markup[i + 1] == '[') {
      out += '[';
      ++i;
      continue;
    }
    const size_t end = markup.find(']', i);
    // A tag that is never closed swallows the rest of the text.
    if (end == std::string::npos) break;
    i = end;
  }
  return out;
}

// One byte per pixel, row by row; a pixel with any alpha above zero counts as covered.
std::vector<uint8_t> MaskOf(const Canvas& c) {
  std::vector<uint8_t> mask(size_t(c.width()) * size_t(c.height()));
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = c.pixels()[i * 4 + 3] > 0 ? 1 : 0;
  return mask;
}

// A repeatable noise source for the sounds.
struct Lcg {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    // Uses the upper 24 bits, since the low bits of such a generator repeat after short periods,
    // and maps them to the range from -1 up to but not including 1.
    return double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
  }
};

// Computes one sound sample by sample, with t as the time in seconds and u as the fraction of the
// sound that has passed. The same index and length give the same samples, as the noise is seeded
// from the index alone.
std::vector<int16_t> Synthesise(int index, int32_t milliseconds) {
  const size_t n = size_t(std::lround(milliseconds * kSampleRate / 1000.0));
  std::vector<int16_t> out(n);
  const double pi = 3.14159265358979;
  Lcg noise{uint32_t(index + 1) * 2654435761u};
  double phase = 0, low = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / kSampleRate, u = double(i) / double(n);
    // Ramps over the first 2.5% and last 5% of the sound, so it does not start or stop with an
    // audible jump; for 60 ms that is 1.5 ms and 3 ms.
    const double fadeOut = std::min(1.0, (1.0 - u) * 20.0), fadeIn = std::min(1.0, u * 40.0);
    double v = 0;
    switch (index) {
      case 0:    // back: a falling blip
      case 5: {  // forward: a rising blip
        const double f = index == 0 ? 880 - 440 * u : 440 + 440 * u;
        // The pitch changes as the sound plays, so the phase is summed step by step; computing it
        // as frequency times time would bend the sweep.
        phase += 2 * pi * f / kSampleRate;
        v = std::sin(phase) * (1 - u);
        break;
      }
      case 1:  // pour: low, wobbling noise
        // A one-pole low-pass filter: `low` moves 4% to 12% of the way to each new noise value,
        // and that share swings nine times a second.
        low += (noise.Next() - low) * (0.08 + 0.04 * std::sin(2 * pi * 9 * t));
        v = low * 2.5;
        break;
      case 2:  // stir: a swoosh of brighter noise
        // The larger share of 35% lets more of the high frequencies through than the pour does.
        low += (noise.Next() - low) * 0.35;
        v = low * std::sin(pi * u);
        break;
      case 3:  // pick: a short click
        phase += 2 * pi * 1200 / kSampleRate;
        v = std::sin(phase) * std::exp(-u * 6);
        break;
      case 4:  // drop: a falling thud
        phase += 2 * pi * (180 - 90 * u) / kSampleRate;
        v = std::sin(phase) * std::exp(-u * 3);
        break;
      default: {  // the splash's chime: three notes, each struck a little later
        const double notes[3] = {523.25, 659.25, 783.99};
        for (int k = 0; k < 3; ++k) {
          // The notes enter at 0, 0.12 and 0.24 seconds. Each is scaled to a third, so their sum
          // stays within -1 to 1.
          const double start = 0.12 * k;
          if (t >= start)
            v += std::sin(2 * pi * notes[k] * (t - start)) * std::exp(-(t - start) * 3) / 3;
        }
        break;
      }
    }
    // The clamp catches noise that the pour's gain of 2.5 lifts past full level; the peak of 12000
    // stays well inside the 16-bit range.
    out[i] = int16_t(std::lround(std::clamp(v * fadeIn * fadeOut, -1.0, 1.0) * 12000.0));
  }
  return out;
}

}  // namespace

// Counts lines by greedy wrapping: a word joins the current line if it fits with a space before
// it, and otherwise starts a new one. With width 160 and a space of 4, words of 100, 50 and 40
// give 100 + 4 + 50 = 154 on the first line and 40 on a second. A word wider than the limit is not
// split and counts as one line.
int32_t WrappedLineCount(const BakedFont& font, const std::string& markup, int32_t width) {
  const std::string text = PlainText(markup);
  const int32_t space = font.Advance(" ");
  int32_t lines = 0;
  size_t start = 0;
  for (;;) {  // one paragraph per line break
    const size_t end = text.find('\n', start);
    const std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
    int32_t line = -1;  // width of the line so far; -1 before its first word
    ++lines;
    size_t at = 0;
    // The <= lets an empty paragraph through once with an empty word, so a blank line is still
    // counted as one.
    while (at <= paragraph.size()) {
      size_t next = paragraph.find(' ', at);
      if (next == std::string::npos) next = paragraph.size();
      const int32_t word = font.Advance(paragraph.substr(at, next - at));
      if (line >= 0 && line + space + word > width) {
        ++lines;
        line = word;
      } else {
        line = line < 0 ? word : line + space + word;
      }
      at = next + 1;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

namespace {

// Pages are numbered from 1. With a line height of 12, a page of 16 lines fills the 192 pixels
// exactly and passes, while 17 lines fail.
bool EveryPageFits(const BakedFont& font) {
  for (int32_t page = 1; page <= ::philtrone::kBookPageCount; ++page)
    if (WrappedLineCount(font, ::philtrone::kBookPageText[page], kPageWrap) * font.lineHeight >
        kPageHeight)
      return false;
  return true;
}

}  // namespace

// Tries sizes from large to small and returns the first that fits, so the text is as large as the
// pages allow. Longer page text can therefore shrink the font for the whole game, or end in the
// exception.
BakedFont BakeMainFont(const std::string& facePath) {
  // Sized by the longest page as wrapped at that size, whichever page it is.
  for (int32_t size = 10; size >= 6; --size) {
    BakedFont font = BakeTrueTypeFont(facePath, size, kFirstGlyph, kLastGlyph);
    if (EveryPageFits(font)) return font;
  }
  throw std::runtime_error("the book's pages do not fit their page at any font size from 6 to 10");
}

GameFiles BuildGameFiles(const GameInputs& inputs) {
  // Done before anything is written, so a bad name stops the build at once.
  const Binding binding = Bind(inputs.codeNames, kInkstandEntries);
  GameDataWriter w;

  HeaderSpec header;
  header.tag = "GEN8";
  header.debugByte = 1;
  header.version = 15;
  header.runtimeGeneration = 2;
  header.fileName = "PHILTRONE";
  header.gameName = "PHILTRONE";
  header.displayName = "PHILTRONE";
  header.windowWidth = 960;
  header.windowHeight = 540;
  header.flags = 0;  // windowed, no texture interpolation
  header.gameSpeed = 60;
  header.featureFlags = 4;  // the XInput-style gamepad slots 0 to 3, where the game reads its pad
  // Room numbers, not names: r_init, r_splash, r_menu, then r_brew.
  header.roomOrder = {2, 0, 3, 1};
  // Has to stay at or above the highest instance id handed out below; the seven placed instances
  // take 100001 to 100007.
  header.lastInstanceId = 100000 + 16;
  w.SetHeader(header);

  InkstandOptions library;
  library.scripts = binding.scripts;
  library.globalScripts = binding.globalScripts;
  // Has to come before the loop below, because it refuses a writer that already has code entries.
  AddInkstandLibrary(w, library);
  // The scripts, events and rooms already hold the numbers worked out by Bind, so each entry must
  // receive exactly the number expected for it.
  for (size_t i = 0; i < inputs.codeNames.size(); ++i)
    if (w.AddCodeEntry({.name = inputs.codeNames[i]}) != kInkstandEntries + int(i))
      throw std::invalid_argument("the game's code entries must follow the library's");

  // Options: new audio and the system cursor on; no freeze while unfocused.
  WriteOptions(w, {.flags = 0x14});

  // Texture pages: every sprite frame, then the font's image.
  const std::vector<SpriteArt> art = DrawSprites();
  const BakedFont font = BakeMainFont(inputs.facePath);
  PagePacker packer(kPageSize, kPageGap);
  // Packer image numbers by sprite and frame; they become texture-page entries through `entries`
  // once everything is packed.
  std::vector<std::vector<int>> frameImages;
  for (const SpriteArt& s : art) {
    frameImages.emplace_back();
    for (const Canvas& c : s.frames)
      frameImages.back().push_back(packer.Add(c.width(), c.height(), c.pixels().data()));
  }
  const int fontImage = packer.Add(font.imageWidth, font.imageHeight, font.rgba.data());
  const std::vector<int> entries = packer.WriteTo(w);

  std::vector<SpriteSpec> sprites;
  for (size_t i = 0; i < art.size(); ++i) {
    const SpriteArt& s = art[i];
    SpriteSpec sprite;
    sprite.name = s.name;
    sprite.width = s.width;
    sprite.height = s.height;
    sprite.xOrigin = s.xOrigin;
    sprite.yOrigin = s.yOrigin;
    // Starts inside out, so the first covered pixel sets all four sides. The box spans all frames
    // together, and its right and bottom are inclusive: the s_Unknown block, filled from 2 up to
    // 30, gives 2 to 29.
    int32_t left = s.width, top = s.height, right = -1, bottom = -1;
    for (size_t f = 0; f < s.frames.size(); ++f) {
      sprite.frames.push_back(entries[size_t(frameImages[i][f])]);
      sprite.masks.push_back(MaskOf(s.frames[f]));
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
          if (sprite.masks.back()[size_t(y) * size_t(s.width) + size_t(x)]) {
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
          }
    }
    // No frame has a covered pixel, so the inside-out start values are replaced by zeros.
    if (right < 0) left = top = right = bottom = 0;
    sprite.bboxLeft = left;
    sprite.bboxTop = top;
    sprite.bboxRight = right;
    sprite.bboxBottom = bottom;
    sprites.push_back(std::move(sprite));
  }
  WriteSprites(w, sprites);

  FontSpec f_main;
  f_main.name = "f_main";
  f_main.displayName = "DejaVu Sans";
  f_main.size = float(font.pixelSize);
  f_main.first = kFirstGlyph;
  f_main.last = kLastGlyph;
  f_main.antialias = 1;
  f_main.entry = entries[size_t(fontImage)];
  f_main.glyphs = FontGlyphs(font);
  WriteFonts(w, {f_main});

  std::vector<ObjectSpec> objects;
  for (int i = 0; i < 15; ++i) {
    ObjectSpec o;
    o.name = kObjectNames[i];
    // The splash screen gets sprite 7 and the speech box sprite 12, positions in the DrawSprites
    // list; -1 stands for no sprite.
    o.sprite = i == 1 ? 7 : i == 2 ? 12 : -1;
    // The debug, display and game managers.
    o.persistent = i == 5 || i == 7 || i == 11;
    o.events = binding.events[size_t(i)];
    objects.push_back(std::move(o));
  }
  WriteObjects(w, objects);

  // Shared by all rooms, so instance ids are unique across the whole game and follow the order of
  // the `instances` calls.
  int32_t nextId = 100001;
  auto room = [&](int index, uint32_t colour) {
    RoomSpec r;
    r.name = kRoomNames[index];
    r.width = kRoomWidth;
    r.height = kRoomHeight;
    r.speed = 60;
    r.colour = colour;
    r.showColour = true;
    r.format = 2;
    r.creationCode = binding.roomCreation[index];
    return r;
  };
  // Its depth of 200 is greater than that of the instance layers, 100 in the brewing room and 0 in
  // the menu.
  auto background = [](int32_t sprite) {
    RoomLayerSpec l;
    l.name = "Background";
    l.id = 1;
    l.type = 1;
    l.depth = 200;
    l.bgSprite = sprite;
    return l;
  };
  auto instances = [&](RoomSpec& r, int32_t depth,
                       const std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>>& placed) {
    RoomLayerSpec l;
    l.name = "Instances";
    l.id = 2;
    l.type = 2;
    l.depth = depth;
    // The room's instance list and the layer's id list must name the same id, so the counter
    // advances only in the second push.
    for (const auto& [object, at] : placed) {
      r.instances.push_back({.x = at.first, .y = at.second, .object = object, .id = nextId});
      l.instances.push_back(nextId++);
    }
    r.layers.push_back(std::move(l));
  };
  // Red goes in the lowest byte: kPlum, {74, 36, 70}, becomes 0x46244A.
  auto bgr = [](Rgb c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; };
  RoomSpec splash = room(0, bgr(kPlum));
  instances(splash, 0, {{1, {kRoomWidth / 2, kRoomHeight / 2}}});
  RoomSpec brew = room(1, 0);
  brew.layers.push_back(background(9));
  // The ingredient picker, decanter, cauldron, trash and brew manager, by object number, each with
  // its position.
  instances(brew, 100,
            {{14, {64, 80}}, {6, {64, 160}}, {4, {176, 96}}, {8, {368, 160}}, {3, {0, 0}}});
  // Has no layers or instances; what it does comes from its creation code, if the names include
  // one.
  RoomSpec init = room(2, 0);
  RoomSpec menu = room(3, 0);
  menu.layers.push_back(background(14));
  instances(menu, 0, {{10, {0, 0}}});
  // Listed by room number, matching kRoomNames and the header's room order.
  WriteRooms(w, {splash, brew, init, menu});

  std::vector<SoundSpec> sounds;
  std::vector<std::vector<uint8_t>> audio;
  // Both lists grow in step, so audioIndex i is the position of the sound's own WAV data.
  for (int i = 0; i < 7; ++i) {
    sounds.push_back({.name = kSounds[i].name,
                      .kind = 101,
                      .type = ".wav",
                      .fileName = std::string(kSounds[i].name) + ".wav",
                      .group = 0,
                      .audioIndex = i});
    audio.push_back(MakeWav16(Synthesise(i, kSounds[i].milliseconds), kSampleRate, 1));
  }
  WriteSounds(w, sounds);
  WriteEmbeddedAudio(w, audio);

  GameFiles files;
  // Comes after all the writes above, since it assembles what the writer has gathered.
  files.dataWin = w.Build();
  files.fontProject = FontProjectFile(font);
  files.fontPixelSize = font.pixelSize;
  return files;
}

}  // namespace gamedata::philtrone
