// Text: the text state, line layout and drawing.
#include "sprite/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "assets/font_table.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/support.h"
#include "core/utf8.h"
#include "gfx/draw_state.h"
#include "gfx/primitives.h"
#include "gfx/texture_records.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "sprite/builtin_images.h"
#include "sprite/font.h"
#include "sprite/graphics_builtins.h"

namespace {

// Splits UTF-8 text into lines, then draws or measures them in the current font.
// GR_Text_ChooseFont picks the font, GR_Text_SplitLines decodes the characters into the list's
// buffer and cuts it in place, and EachLine or EachRotatedLine hands the lines that are not empty,
// with what is needed to place them, to a lambda that calls CFontKV. The font and alignments sit
// in g_text, so they must be set before the call they are meant for. The plain drawing calls take
// colour and alpha from the draw state, the colour ones from their arguments.
struct TextState {
  int32_t font = -1;
  // 0 leaves the position as given, 1 moves the text back by half its extent and 2 by all of it.
  int32_t hAlign = 0, vAlign = 0;
  // Owned here: made on first need, deleted by GR_Text_Free.
  CFontKV* defaultFont = nullptr;
  CFontKV* inUse = nullptr;
};
TextState g_text;

// Widths from this value up are not wrapped, and a negative width is turned into it.
constexpr int32_t kNoWrap = 10000000;
constexpr uint32_t kTextMarkerColour = 0xFFFF00u;

// Brackets a text drawing with the "Text" timing marker.
struct TextMarker {
  TextMarker() { Call(g_FrameHooks.MarkerOpen, "Text", kTextMarkerColour); }
  ~TextMarker() { Call(g_FrameHooks.MarkerClose); }
};

// A separation of 0 is kept, so all lines then land on the same spot; just negative values select
// the line height.
int32_t Separation(const CFontKV* font, int32_t separation) {
  return separation < 0 ? font->GetLineHeight() : separation;
}

int32_t Aligned(int32_t a) {
  return a == 0 || a == 1 || a == 2 ? a : 0;
}

void ResetState() {
  g_text.font = -1;
  g_text.hAlign = g_text.vAlign = 0;
  // The default's top byte is replaced by full opacity: 0x12345678 becomes 0xFF345678.
  g_DrawColour = (g_DefaultDrawColour & 0xFFFFFFu) | 0xFF000000u;
  g_DrawAlpha = 255;
}

float DrawAlpha() {
  return float(g_DrawAlpha) / 255.0f;
}

// The first line's position for n lines of the separation (integer products, the halving
// toward zero, the subtraction in single precision).
float FirstLineY(float y, int32_t lines, int32_t separation) {
  const int64_t block = int64_t(lines) * separation;  // a script's separation may be huge
  // Three lines at a separation of 15 make a block of 45: centring moves it up by 22, not 22.5,
  // and bottom alignment by 45.
  if (g_text.vAlign == 1) return y - float(block / 2);
  if (g_text.vAlign == 2) return y - float(block);
  return y;
}

// Lays the text out and runs `draw` on each line that is not empty with its position.
template <typename Draw>
void EachLine(const char* text, int32_t separation, int32_t width, Draw&& draw) {
  CFontKV* font = GR_Text_ChooseFont();
  // The lines live as long as this list, so `draw` must not keep a line pointer.
  TStringList lines;
  GR_Text_SplitLines(text, width, &lines);
  const int32_t sep = Separation(font, separation);
  // k counts empty lines too, so a blank line is not drawn but still takes up one separation.
  int32_t k = 0;
  for (TStringListNode* n = lines.head; n; n = n->next, ++k)
    if (n->line[0]) draw(font, n->line, k, lines.count, sep);
}

float HorizontalOffset(CFontKV* font, const uint32_t* line) {
  if (g_text.hAlign == 0) return 0;
  // Measured line by line, so lines of different lengths are aligned on their own. A width of 15
  // gives -7 when centred and -15 when right-aligned.
  const int32_t w = font->GetTextWidth(line);
  if (g_text.hAlign == 1) return float(-(w / 2));
  if (g_text.hAlign == 2) return float(-w);
  return 0;
}

// The first pen of a rotated block and the step between lines.
struct Steps {
  float x, y, dx, dy, c, s;
};
Steps RotatedSteps(float x, float y, float ys, float angle, int32_t lines, int32_t sep) {
  // The angle comes in degrees.
  const float a = angle * 3.14159265358979f / 180.0f;
  const float s = std::sin(a), c = std::cos(a);
  // The step between lines is "down" turned by the angle. With ys 1 and a separation of 20, angle
  // 0 steps by (0, 20) and angle 90 by (20, 0).
  Steps st{x, y, s * ys * float(sep), c * ys * float(sep), c, s};
  const float n = float(lines);
  if (g_text.vAlign == 1) {
    // The block moves back along its own line step, not straight up, so it stays centred when
    // turned. There is no integer halving here: three lines of 15 move by 22.5.
    st.x = x - n * st.dx * 0.5f;
    st.y = y - n * st.dy * 0.5f;
  } else if (g_text.vAlign == 2) {
    st.x = x - n * st.dx;
    st.y = y - n * st.dy;
  }
  return st;
}

float RotatedOffset(CFontKV* font, const uint32_t* line, float xs) {
  if (g_text.hAlign == 0) return 0;
  // The width is scaled before it is halved: 15 at xs 2 gives -15 centred and -30 right-aligned.
  // The callers turn this distance along the line into x and y.
  const float w = float(font->GetTextWidth(line));
  if (g_text.hAlign == 1) return -(w * xs * 0.5f);
  if (g_text.hAlign == 2) return -(w * xs);
  return 0;
}

template <typename Draw>
void EachRotatedLine(float x, float y, const char* text, int32_t separation, int32_t width,
                     float ys, float angle, Draw&& draw) {
  CFontKV* font = GR_Text_ChooseFont();
  TStringList lines;
  GR_Text_SplitLines(text, width, &lines);
  const int32_t sep = Separation(font, separation);
  // Needs the line count for the vertical alignment, so it has to follow the split.
  const Steps st = RotatedSteps(x, y, ys, angle, lines.count, sep);
  int32_t k = 0;
  for (TStringListNode* n = lines.head; n; n = n->next, ++k) {
    if (!n->line[0]) continue;
    draw(font, n->line, st.x + float(k) * st.dx, st.y + float(k) * st.dy, st.c, st.s);
  }
}

}  // namespace

// ---- The line list --------------------------------------------------------------------

void TStringList::Clear() {
  // The first nodes are the list's own; only those after them came from the heap.
  TStringListNode* n = count > kOwnNodes ? ownNodes_[kOwnNodes - 1].next : nullptr;
  // Heap nodes hang behind the last own node, which is why the start is taken from count before
  // count is reset.
  while (n) {
    TStringListNode* next = n->next;
    delete n;
    n = next;
  }
  head = tail = nullptr;
  count = 0;
  if (buffer != ownChars_) KV_FREE(buffer);
  buffer = nullptr;
}

uint32_t* TStringList::TakeBuffer(uint64_t n) {
  if (buffer != ownChars_) KV_FREE(buffer);
  // 127 characters and their closing 0 still fit the list's own 128 places; one more goes to the
  // heap at 4 bytes each. Lines already added would point into the old buffer, so the list is
  // cleared before this call.
  buffer = n <= kOwnChars ? ownChars_ : static_cast<uint32_t*>(KV_ALLOC(n * 4));
  return buffer;
}

void TStringList::Add(uint32_t* line) {
  // Own nodes are used up in order before the heap is touched, and Clear relies on it. The line
  // itself is not copied; it must point into memory that outlives the list's use.
  TStringListNode* n = count < kOwnNodes ? &(ownNodes_[count] = {nullptr, line})
                                         : new TStringListNode{nullptr, line};
  if (tail)
    tail->next = n;
  else
    head = n;
  tail = n;
  ++count;
}

bool GR_Text_IsBreakSpace(uint32_t c) {
  // Unicode's no-break spaces 0xA0, 0x2007 and 0x202F are left out, so the text around them holds
  // together.
  return c == 0 || (c >= 10 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 ||
         c == 0x2029 || c == 0x205F || c == 0x3000;
}

// ---- State ----------------------------------------------------------------------------------

void GR_Text_SetFont(int32_t font) {
  if (Font_Exists(font)) {
    g_text.font = font;
    return;
  }
  // An unknown font is not an error: -1 is stored, GR_Text_GetFont reports it, and the default
  // font is made ready at once.
  if (!g_text.defaultFont) GR_Text_CreateDefaultFont();
  g_text.font = -1;
}
void GR_Text_SetHAlign(int32_t a) {
  g_text.hAlign = Aligned(a);
}
void GR_Text_SetVAlign(int32_t a) {
  g_text.vAlign = Aligned(a);
}
int32_t GR_Text_GetFont() {
  return g_text.font;
}
int32_t GR_Text_GetHAlign() {
  return g_text.hAlign;
}
int32_t GR_Text_GetVAlign() {
  return g_text.vAlign;
}

void GR_Text_CreateDefaultFont() {
  if (g_text.defaultFont) return;
  auto* f = new CFontKV;
  // The kind of default font is settled by the flag at the first call; later calls return early
  // until GR_Text_Free.
  if (g_NewerRuntime) {
    f->ConstructBuiltin(kBuiltinFont);
  } else {
    D3DTexture* texture = DebugFont_Texture();
    const int32_t id = GR_Texture_CreateFromD3DTexture(texture, 256, 128);
    f->ConstructDebug(kDebugFontGlyphs, 32, 136, id);
  }
  g_text.defaultFont = f;
}

CFontKV* GR_Text_ChooseFont() {
  // Looked up by id at each call and not cached, so when the id no longer yields a font the
  // default takes over.
  CFontKV* f = Font_Data(g_text.font);
  if (!f) {
    if (!g_text.defaultFont) GR_Text_CreateDefaultFont();
    f = g_text.defaultFont;
  }
  g_text.inUse = f;
  return f;
}

void GR_Text_Reset() {
  ResetState();
}

void GR_Text_Free() {
  delete g_text.defaultFont;
  // Must be null again, or GR_Text_CreateDefaultFont would return early and leave the deleted font
  // in place.
  g_text.defaultFont = nullptr;
  g_text.inUse = nullptr;
  DebugFont_Forget();
  ResetState();
}

// ---- Layout ---------------------------------------------------------------------------------

void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list) {
  // A list may be used again; null text leaves it empty, with a count of 0.
  list->Clear();
  if (!text) return;
  // Chosen again rather than kept: a font in use may have been deleted since.
  CFontKV* font = GR_Text_ChooseFont();
  int32_t n;
  char* copy = nullptr;
  if (!g_NewerRuntime) {
    const size_t bytes = std::strlen(text);
    // Support_HashToNewline rewrites its argument in place, and the caller's text may be a
    // script's own string, so it gets a copy. It returns the number of characters to decode.
    copy = static_cast<char*>(KV_ALLOC(bytes + 1));
    std::memcpy(copy, text, bytes + 1);
    n = Support_HashToNewline(copy);
    text = copy;
  } else {
    n = UTF8_Length(text);
  }
  uint32_t* buf = list->TakeBuffer(uint64_t(n) + 1);
  const char* p = text;
  for (int32_t i = 0; i < n; ++i) buf[i] = UTF8_Decode(&p);
  // The scans below may read buf[n] when they reach the end, and the last line needs its 0 as
  // well.
  buf[n] = 0;
  const int32_t W = width < 0 ? kNoWrap : width;
  const bool wrap = W < kNoWrap;
  auto isBreak = [](uint32_t c) { return c == 10 || c == 13; };
  int32_t s = 0;
  uint32_t before = 0;  // the break character of the line before; 0 for none
  // A text that ends in a break gets no empty last line: "a\n" is one line.
  while (s < n) {
    // CR LF and LF CR are one break: the second character makes no line of its own.
    if ((buf[s] == 13 && before == 10) || (buf[s] == 10 && before == 13)) {
      ++s;
      // Forgetting the pair matters for LF CR CR: the second CR would otherwise also count as the
      // LF's partner and its empty line would be lost.
      before = 0;
      continue;
    }
    int32_t i = s;
    if (!wrap) {
      while (i < n && !isBreak(buf[i])) ++i;
      // The break has to be read before the 0 overwrites it.
      before = buf[i];
      buf[i] = 0;
      list->Add(buf + s);
      s = i + 1;
      continue;
    }
    int32_t w = 0;
    while (i < n && buf[i] == 32) ++i;  // leading spaces are kept but not measured
    while (i < n && w < W && !isBreak(buf[i])) {
      w += font->GetCharShift(buf[i]);
      ++i;
    }
    // The loop stops at or past W, so a character that went over is given back. With characters 8
    // wide, W 20 stops at 24 and keeps two, while W 24 fits three exactly.
    if (w > W) --i;
    if (i < n && isBreak(buf[i])) {
      before = buf[i];
      buf[i] = 0;
      list->Add(buf + s);
      s = i + 1;
      continue;
    }
    // Not even one character fits: the lines so far are kept and the rest of the text is dropped.
    if (i == s) {
      OutputConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text,
                            W, VM_GetCallStackText());
      break;
    }
    // The cut fell inside a word. Go back to the last space of this line, or, if it has none, run
    // on to the word's end and let it stick out. "hello world" with room for 8 characters stops at
    // "r", goes back to the space and gives "hello" and "world".
    if (i < n && !GR_Text_IsBreakSpace(buf[i])) {
      int32_t k = i - 1;
      while (k > s && buf[k] != 32) --k;
      if (k > s) {
        i = k;
      } else {
        while (i < n && !GR_Text_IsBreakSpace(buf[i])) ++i;
      }
    }
    before = buf[i];
    // Spaces before the cut are trimmed and the one at the cut is dropped. Further spaces after it
    // become leading spaces of the next line.
    int32_t j = i;
    while (j > s && GR_Text_IsBreakSpace(buf[j - 1])) --j;
    buf[j] = 0;
    buf[i] = 0;
    list->Add(buf + s);
    s = i + 1;
  }
  // The lines point into the list's buffer, not into this copy, so it can go now.
  KV_FREE(copy);
}

// ---- Drawing --------------------------------------------------------------------------------

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
  TextMarker marker;
  const uint32_t colour = g_DrawColour;
  const float alpha = DrawAlpha();
  EachLine(text, separation, width,
           [&](CFontKV* font, const uint32_t* line, int32_t k, int32_t count, int32_t sep) {
             const float y0 = FirstLineY(y, count, sep);
             font->DrawLine(x + HorizontalOffset(font, line), y0 + float(int64_t(k) * sep), line,
                            colour, alpha);
           });
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width,
                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  EachLine(text, separation, width,
           [&](CFontKV* font, const uint32_t* line, int32_t k, int32_t count, int32_t sep) {
             const float y0 = FirstLineY(y, count, sep);
             font->DrawLineColour(x + HorizontalOffset(font, line), y0 + float(int64_t(k) * sep),
                                  line, c1, c2, c3, c4, alpha);
           });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                             float xs, float ys, float angle) {
  TextMarker marker;
  const uint32_t colour = g_DrawColour;
  const float alpha = DrawAlpha();
  EachRotatedLine(x, y, text, separation, width, ys, angle,
                  [&](CFontKV* font, const uint32_t* line, float px, float py, float c, float s) {
                    // The offset runs along the turned line, whose direction is (c, -s): at 90
                    // degrees an offset of -30 moves the start by 30 in y and not in x.
                    const float h = RotatedOffset(font, line, xs);
                    font->DrawLineTransformed(px + h * c, py - h * s, line, xs, ys, angle, colour,
                                              alpha);
                  });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation,
                                   int32_t width, float xs, float ys, float angle, uint32_t c1,
                                   uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  EachRotatedLine(x, y, text, separation, width, ys, angle,
                  [&](CFontKV* font, const uint32_t* line, float px, float py, float c, float s) {
                    const float h = RotatedOffset(font, line, xs);
                    font->DrawLineTransformedColour(px + h * c, py - h * s, line, xs, ys, angle, c1,
                                                    c2, c3, c4, alpha);
                  });
}

// ---- Measuring ------------------------------------------------------------------------------

int32_t GR_Text_StringWidth(const char* text, int32_t, int32_t width) {
  // Line separation has no bearing on the width, so that argument is unnamed. Text without lines
  // measures 0.
  CFontKV* font = GR_Text_ChooseFont();
  TStringList lines;
  GR_Text_SplitLines(text, width, &lines);
  int32_t widest = 0;
  for (TStringListNode* n = lines.head; n; n = n->next)
    if (int32_t w = font->GetTextWidth(n->line); w > widest) widest = w;
  return widest;
}

int32_t GR_Text_StringHeight(const char* text, int32_t separation, int32_t width) {
  CFontKV* font = GR_Text_ChooseFont();
  TStringList lines;
  GR_Text_SplitLines(text, width, &lines);
  // Without this, no lines would count as minus one separation plus a line height.
  if (lines.count == 0) return 0;
  // The last line adds its line height, not a separation: three lines at separation 20 and height
  // 16 measure 56.
  const int64_t h = int64_t(lines.count - 1) * Separation(font, separation) + font->GetLineHeight();
  return int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

// ---- Start-up -------------------------------------------------------------------------------

void Text_RegisterModule() {
  Fill(g_GraphicsTextHooks.SetFont, GR_Text_SetFont);
  Fill(g_GraphicsTextHooks.GetFont, GR_Text_GetFont);
  Fill(g_GraphicsTextHooks.SetHAlign, GR_Text_SetHAlign);
  Fill(g_GraphicsTextHooks.GetHAlign, GR_Text_GetHAlign);
  Fill(g_GraphicsTextHooks.SetVAlign, GR_Text_SetVAlign);
  Fill(g_GraphicsTextHooks.GetVAlign, GR_Text_GetVAlign);
  // This restores the draw colour and alpha too, not just the text settings.
  Fill(g_FrameHooks.ResetDrawDefaults, GR_Text_Reset);
  Fill(g_RunnerFreeSteps.TextDrawing, GR_Text_Free);
}
