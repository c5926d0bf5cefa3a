// Text: the text state (current font and alignments), laying a UTF-8 text out in lines
// with wrapping, drawing the lines in the current font and measuring them.
#pragma once
#include <cstdint>

class CFontKV;

// The laid-out lines: the decoded text with a 0 written at the end of every line.
struct TStringListNode {
  TStringListNode* next;
  uint32_t* line;
};
struct TStringList {
  TStringListNode* head = nullptr;
  TStringListNode* tail = nullptr;
  int32_t count = 0;
  uint32_t* buffer = nullptr;

  TStringList() = default;
  ~TStringList() { Clear(); }
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  void Clear();
  void Add(uint32_t* line);
  // Room for n decoded characters, held by the list until it is cleared.
  uint32_t* TakeBuffer(uint64_t n);

 private:
  // Most texts drawn in a frame are a few short lines: their nodes and characters stay in
  // the list itself, so laying them out takes nothing from the heap.
  static constexpr int32_t kOwnNodes = 8;
  static constexpr uint64_t kOwnChars = 128;
  TStringListNode ownNodes_[kOwnNodes];
  uint32_t ownChars_[kOwnChars];
};

// The characters wrapped text may break at and that are trimmed from wrapped lines' ends.
bool GR_Text_IsBreakSpace(uint32_t c);

void GR_Text_SetFont(int32_t font);
void GR_Text_SetHAlign(int32_t align);
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetFont();
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();

// A separation below 0 means the font's line height; a width below 0 no wrapping.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width,
                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                             float xscale, float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation,
                                   int32_t width, float xscale, float yscale, float angle,
                                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
int32_t GR_Text_StringWidth(const char* text, int32_t separation, int32_t width);
int32_t GR_Text_StringHeight(const char* text, int32_t separation, int32_t width);
// Lays the text out with the font in use (chosen as drawing does).
void GR_Text_SplitLines(const char* text, int32_t width, TStringList* list);

// The font drawing and measuring use: the current font when it exists, else the default
// font (made on first need).
CFontKV* GR_Text_ChooseFont();
void GR_Text_CreateDefaultFont();
void GR_Text_Reset();
void GR_Text_Free();

// Fills the text hooks of the draw settings, the reset and shutdown steps. Run once at
// start-up.
void Text_RegisterModule();
