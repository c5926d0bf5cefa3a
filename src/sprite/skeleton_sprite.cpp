// Skeletal sprites: the rig, its atlas pages and drawing.
#include "sprite/skeleton_sprite.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/game_file.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "gfx/draw_state.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "sprite/graphics_builtins.h"
#include "sprite/image_decode.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton/skeleton_text_key.h"
#include "sprite/skeleton_instance.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

using namespace skel;

namespace {

// ---- The page stash: the page records of the skeleton record being loaded ------------
struct PageStash {
  // The four arrays run in parallel: entry i of each describes page i. The data pointers are
  // borrowed from the record being loaded and mean nothing once count is back to 0.
  std::vector<const uint8_t*> data;
  std::vector<uint32_t> size;
  std::vector<int32_t> width, height;
  int32_t count = 0;  // 0: pages come from files
  // Entry for the next page the atlas creates. It relies on the atlas asking for its pages in the
  // order of the records.
  int32_t next = 0;
  void Reserve(int32_t n) {
    // Testing one array is enough because all four are resized together.
    if (int32_t(data.size()) >= n) return;  // grows to the largest count, never shrinks
    data.resize(size_t(n));
    size.resize(size_t(n));
    width.resize(size_t(n));
    height.resize(size_t(n));
  }
};
PageStash g_stash;

// Set while a sprite's own atlas is disposed: only then are page textures freed.
bool g_disposingAtlas = false;

int g_errorCount = 0;
std::string g_lastError;

// Copies the bytes because the numbers follow texts and images of any length, so they may lie at
// unaligned addresses. The value is read in the machine's own byte order.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr uint32_t kMaxPageSide = 16384;
constexpr uint32_t kMaxPages = 4096;

}  // namespace

// ---- Page callbacks ---------------------------------------------------------------------

void SkeletonAtlasPage_CreateTexture(AtlasPage* page, const char* path) {
  // Reached while Atlas::Create runs. The stash count chooses the source: page records when it is
  // above 0, otherwise the file at path. An id still at -1 at the end marks a page without a
  // texture, which drawing skips.
  int32_t id = -1;
  if (g_stash.count > 0) {
    const int32_t i = g_stash.next;
    // The size comes from the record even when the image is empty, so the page keeps its
    // dimensions without a texture.
    page->width = g_stash.width[size_t(i)];
    page->height = g_stash.height[size_t(i)];
    const uint8_t* blob = g_stash.data[size_t(i)];
    const uint32_t size = g_stash.size[size_t(i)];
    // A texture frees a source that does not lie in the game file: hand it a copy then.
    if (blob && size > 0) {
      if (GameFile_ContainsPointer(blob)) {
        id = GR_Texture_CreateFromPixels(0, 0, blob, size);
      } else {
        auto* copy = static_cast<uint8_t*>(KV_ALLOC(size));
        std::memcpy(copy, blob, size);
        id = GR_Texture_CreateFromPixels(0, 0, copy, size);
        // On success the texture has taken over the copy; only a failed creation leaves it to be
        // freed here.
        if (id < 0) KV_FREE(copy);
      }
    }
    // Stops on the last entry instead of running off the arrays. With 2 records, pages one and two
    // take entries 0 and 1, and a third page would take entry 1 again.
    if (g_stash.next < g_stash.count - 1) ++g_stash.next;
  } else if (path) {
    int32_t size = 0;
    uint8_t* file = Sprite_ReadFile(path, &size);
    if (file) {
      int32_t w = -1, h = -1;
      uint8_t* pixels = ReadPNG(file, uint32_t(size), &w, &h, false);
      if (pixels && w > 0 && h > 0) {
        page->width = w;
        page->height = h;
        id = GR_Texture_CreateFromPixels(w, h, pixels, uint32_t(w) * uint32_t(h) * 4);
      }
      ReadPNG_FreeState(pixels);
      KV_FREE(file);
    }
  }
  page->rendererObject = id;
  if (id >= 0) {
    // The fractions scale the rig's texture coordinates at draw time. With a width fraction of
    // 0.5, a u of 1.0 is drawn as 0.5.
    page->uScale = GR_Texture_GetWidthFraction(id);
    page->vScale = GR_Texture_GetHeightFraction(id);
    // Written as a negated test so that NaN is replaced by 1 as well as zero and negative values.
    if (!(page->uScale > 0)) page->uScale = 1;
    if (!(page->vScale > 0)) page->vScale = 1;
  }
}

// Does nothing unless the sprite's destructor has raised the flag. Setting the id to -1 keeps a
// second call from freeing the same texture again.
void SkeletonAtlasPage_DisposeTexture(AtlasPage* page) {
  if (g_disposingAtlas && page->rendererObject >= 0) {
    GR_Texture_Free(page->rendererObject);
    page->rendererObject = -1;
  }
}

// ---- Loading ----------------------------------------------------------------------------

CSkeletonSprite::~CSkeletonSprite() {
  delete data_;
  delete json_;
  delete clipper_;
  // The flag is up only around this one delete, because deleting the atlas is what leads to the
  // page dispose callback. The atlas goes last, after the data and the JSON reader that were built
  // on it.
  g_disposingAtlas = true;
  delete atlas_;
  g_disposingAtlas = false;
}

void CSkeletonSprite::LoadTexts(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas,
                                uint32_t atlasLength) {
  Skel_SetYDown(true);
  // The texts are unscrambled into copies: the game file's bytes stay as they are, so
  // that reading the same element again gives the same texts.
  std::vector<uint8_t> j(json, json + jsonLength), a(atlas, atlas + atlasLength);
  SkeletonText_Scramble(j.data(), j.size());
  SkeletonText_Scramble(a.data(), a.size());
  // Page textures are made inside this call, so the stash has to be filled beforehand. The atlas
  // comes before the JSON because the reader is constructed with it.
  atlas_ = Atlas::Create(reinterpret_cast<const char*>(a.data()), a.size(), "", &error_);
  // A failure here leaves json_ and data_ null, so IsValid answers false while error_ holds the
  // reason.
  if (!atlas_) return;
  json_ = new SkeletonJson(atlas_);
  data_ = json_->ReadSkeletonData(reinterpret_cast<const char*>(j.data()), j.size());
  if (!data_) error_ = json_->error();
}

// Fills the stash from the page records, parses the texts, then empties the stash. Each page
// record is 12 bytes of width, height and image size, followed by the image itself.
void CSkeletonSprite::LoadFromMemory(const uint8_t* record, uint32_t jsonLength,
                                     uint32_t atlasLength, uint32_t pageCount) {
  // The caller (FromRecord) has checked every page record against the record's bounds.
  const uint8_t* texts = record + 16;
  const uint8_t* p = texts + jsonLength + atlasLength;
  g_stash.Reserve(int32_t(pageCount));
  for (uint32_t i = 0; i < pageCount; ++i) {
    g_stash.width[i] = int32_t(U32(p));
    g_stash.height[i] = int32_t(U32(p + 4));
    g_stash.size[i] = U32(p + 8);
    g_stash.data[i] = p + 12;
    // Records are packed without padding. An image of 100 bytes puts the next record 112 bytes
    // further on.
    p += 12 + g_stash.size[i];
  }
  g_stash.count = int32_t(pageCount);
  g_stash.next = 0;
  LoadTexts(texts, jsonLength, texts + jsonLength, atlasLength);
  // Only count is reset. That is enough to send later page callbacks back to files, and the arrays
  // keep their size for the next record.
  g_stash.count = 0;
}

// Tells two failures apart. Null means the record does not fit its bounds or has an oversized
// page, with the reason in *why. An object that is not valid means the record was unusable for
// another reason, such as an unsupported version or a text that did not parse, and its own error
// text says which. The caller owns the object.
CSkeletonSprite* CSkeletonSprite::FromRecord(const uint8_t* record, uint32_t available,
                                             std::string* why) {
  char text[160];
  const auto refuse = [&](const char* format, auto... args) -> CSkeletonSprite* {
    std::snprintf(text, sizeof text, format, args...);
    *why = text;
    return nullptr;
  };
  // The three numbers read next take 12 bytes, so this test has to come first.
  if (available < 12) return refuse("the skeleton record header runs past the element");
  const uint32_t version = U32(record), jsonLength = U32(record + 4), atlasLength = U32(record + 8);
  auto* s = new CSkeletonSprite();
  if (version > 2) {
    std::snprintf(text, sizeof text, "skeleton record version %u is not supported", version);
    s->error_ = text;
    return s;
  }
  // Versions 0 and 1 have a 24-byte header, with the size, width and height of a single page image
  // after the two text lengths. Version 2 has 16 bytes, ending in a page count.
  const uint64_t header = version == 2 ? 16 : 24;
  // Summed in 64 bits so that two large lengths cannot wrap round to a small total. Texts of 1000
  // and 200 bytes in a version 2 record end at 16 + 1000 + 200 = 1216.
  const uint64_t textsEnd = header + uint64_t(jsonLength) + atlasLength;
  if (available < header || textsEnd > available) {
    delete s;
    return refuse("the skeleton texts (%u and %u bytes) run past the element", jsonLength,
                  atlasLength);
  }
  if (version < 2) {
    const uint32_t imageSize = U32(record + 12), w = U32(record + 16), h = U32(record + 20);
    if (textsEnd + imageSize > available) {
      delete s;
      return refuse("the skeleton page image (%u bytes) runs past the element", imageSize);
    }
    if (w > kMaxPageSide || h > kMaxPageSide) {
      delete s;
      return refuse("the skeleton page size %u x %u is too large", w, h);
    }
    // The old layouts carry one page whose image follows the texts, so the stash gets a single
    // entry. An atlas that names more pages reuses it.
    g_stash.Reserve(1);
    g_stash.width[0] = int32_t(w);
    g_stash.height[0] = int32_t(h);
    g_stash.size[0] = imageSize;
    g_stash.data[0] = record + textsEnd;
    g_stash.count = 1;
    g_stash.next = 0;
    s->LoadTexts(record + 24, jsonLength, record + 24 + jsonLength, atlasLength);
    g_stash.count = 0;
    return s;
  }
  const uint32_t pages = U32(record + 12);
  // Each page needs at least its 12 header bytes, so a count that cannot fit is refused before the
  // loop. The subtraction cannot go below zero because textsEnd was checked above.
  if (pages > kMaxPages || uint64_t(pages) * 12 > available - textsEnd) {
    delete s;
    return refuse("the skeleton page count %u does not fit the element", pages);
  }
  uint64_t at = textsEnd;
  for (uint32_t i = 0; i < pages; ++i) {
    // The earlier count test ignores the images, which may have used up the room for this header,
    // so it is checked again for each page.
    if (at + 12 > available) {
      delete s;
      return refuse("skeleton page record %u runs past the element", i);
    }
    const uint32_t w = U32(record + at), h = U32(record + at + 4), size = U32(record + at + 8);
    if (w > kMaxPageSide || h > kMaxPageSide) {
      delete s;
      return refuse("skeleton page %u's size %u x %u is too large", i, w, h);
    }
    if (at + 12 + size > available) {
      delete s;
      return refuse("skeleton page %u's image (%u bytes) runs past the element", i, size);
    }
    // Steps just as LoadFromMemory does. The two walks must stay alike, since the second one reads
    // without checks.
    at += 12 + uint64_t(size);
  }
  s->LoadFromMemory(record, jsonLength, atlasLength, pages);
  return s;
}

CSkeletonSprite::CSkeletonSprite(const char* fileName) {
  if (!fileName) return;
  // From the end: the last '.' ends the base name, the last separator starts it.
  const size_t n = std::strlen(fileName);
  size_t dot = n, sep = std::string::npos;
  for (size_t i = n; i-- > 0;) {
    // Scanning backwards stops at the separator, so a dot in a directory name is never taken. For
    // "rigs/hero.json" sep is 4 and dot is 9, which gives the directory "rigs/" and the base
    // "hero".
    if (fileName[i] == '.' && dot == n && sep == std::string::npos) dot = i;
    if (fileName[i] == '/' || fileName[i] == '\\') {
      sep = i;
      break;
    }
  }
  // A bare name such as "hero.json" is refused, and the object stays invalid with this error.
  if (sep == std::string::npos) {
    error_ = "the skeleton file name has no directory";
    return;
  }
  const std::string directory(fileName, sep + 1);
  // The given extension is dropped whatever it is. Without a dot, dot stays at the end of the
  // string and the whole last part is the base.
  const std::string base(fileName + sep + 1, dot > sep ? dot - sep - 1 : 0);
  const std::string atlasName = directory + base + ".atlas";
  const std::string jsonName = directory + base + ".json";
  int32_t atlasSize = 0, jsonSize = 0;
  uint8_t* atlasText = Sprite_ReadFile(atlasName.c_str(), &atlasSize);
  uint8_t* jsonText = Sprite_ReadFile(jsonName.c_str(), &jsonSize);
  if (atlasText && jsonText) {
    Skel_SetYDown(true);
    // An empty stash makes the page callback load its images from files, with paths built on the
    // directory passed below.
    g_stash.count = 0;
    atlas_ = Atlas::Create(reinterpret_cast<const char*>(atlasText), size_t(atlasSize),
                           directory.c_str(), &error_);
    if (atlas_) {
      if (!atlas_->regions.empty()) {
        const AtlasRegion& r = *atlas_->regions[0];
        DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
      }
      if (!atlas_->pages.empty()) {
        const AtlasPage& p = *atlas_->pages[0];
        DebugConsole->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width,
                             p.height);
      }
      json_ = new SkeletonJson(atlas_);
      data_ = json_->ReadSkeletonData(reinterpret_cast<const char*>(jsonText), size_t(jsonSize));
      if (data_) {
        DebugConsole->Output("Default skin name: %s\n",
                             data_->defaultSkin ? data_->defaultSkin->name.c_str() : "");
      } else {
        error_ = json_->error();
        DebugConsole->Output("Error: %s\n", error_.c_str());
      }
    }
  } else {
    error_ = "the skeleton's atlas or JSON file was not found";
  }
  // Both texts are released on every outcome, including when only one of the two files was found.
  KV_FREE(atlasText);
  KV_FREE(jsonText);
}

// ---- Queries ----------------------------------------------------------------------------

int32_t CSkeletonSprite::GetAtlasPageCount() const {
  return atlas_ ? int32_t(atlas_->pages.size()) : 0;
}

int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t page) const {
  if (!atlas_ || atlas_->pages.empty()) return -1;
  // An index outside the range answers page 0 rather than failing. The result can still be -1 when
  // that page got no texture.
  if (page < 0 || page >= int32_t(atlas_->pages.size())) page = 0;
  return atlas_->pages[size_t(page)]->rendererObject;
}

namespace {

// Shared by the four name queries; name picks the string out of an item. The lock is held for the
// whole loop, so the names go in as one run. Names are added after whatever the list already
// holds.
template <typename List, typename Name>
void AppendNames(CDS_List* out, const List& items, Name name) {
  if (!out) return;
  DsMutexHold hold;
  for (auto& item : items) {
    const RValue v(name(*item).c_str());
    out->Add(&v);
  }
}

}  // namespace

void CSkeletonSprite::GetAnimationNames(CDS_List* list) const {
  if (data_)
    AppendNames(list, data_->animations,
                [](const Animation& a) -> const std::string& { return a.name; });
}

void CSkeletonSprite::GetSkinNames(CDS_List* list) const {
  if (data_)
    AppendNames(list, data_->skins, [](const Skin& s) -> const std::string& { return s.name; });
}

void CSkeletonSprite::GetBoneNames(CDS_List* list) const {
  if (data_)
    AppendNames(list, data_->bones, [](const BoneData& b) -> const std::string& { return b.name; });
}

void CSkeletonSprite::GetSlotNames(CDS_List* list) const {
  if (data_)
    AppendNames(list, data_->slots, [](const SlotData& s) -> const std::string& { return s.name; });
}

void CSkeletonSprite::GetSlotData(CDS_List* list) const {
  if (!data_ || !list) return;
  DsMutexHold hold;
  for (auto& s : data_->slots) {
    // Each slot gets a new map, and the list receives its index as a number. Nothing here destroys
    // the maps, so whoever receives the list has to.
    const DsMapPair pairs[3] = {
        {"name", 0, s->name.c_str()},
        {"bone", 0, s->bone->name.c_str()},
        {"attachment", 0, s->attachmentName.empty() ? "(none)" : s->attachmentName.c_str()},
    };
    const RValue index(double(DsMap_CreateFromPairs(3, pairs)));
    list->Add(&index);
  }
}

// ---- Drawing ----------------------------------------------------------------------------

namespace {

// World vertices of the slot being drawn: grows in powers of two, aligned to 128 bytes.
struct Scratch {
  float* data = nullptr;
  size_t capacity = 0;  // vertices
  // The old contents are lost when the buffer grows, and the pointer holds only until the next
  // call that grows it. Callers fill it afresh for each attachment.
  float* Need(size_t vertices) {
    if (vertices <= capacity) return data;
    size_t c = 4;
    while (c < vertices) c *= 2;
    std::free(data);
    // Two floats a vertex, rounded up to whole 128-byte blocks because aligned_alloc wants a
    // multiple of the alignment. A request for 5 vertices gives capacity 8, which is 64 bytes and
    // becomes 128.
    data = static_cast<float*>(std::aligned_alloc(128, (c * 2 * sizeof(float) + 127) / 128 * 128));
    capacity = c;
    return data;
  }
  ~Scratch() { std::free(data); }
};
Scratch g_scratch;

// The uniform is looked up again only when the wanted shader differs from this one. These three
// values are shared by all skeletal sprites, so they carry over from one DrawSkeleton call to the
// next.
const ShaderRecord* g_lastShader = nullptr;
int32_t g_tintBlackUniform = -1;
float g_lastTintBlack[4] = {-1, -1, -1, -1};

constexpr uint32_t kBlendOne = 2, kBlendInvSrcColour = 4, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6,
                   kBlendDestColour = 9;

// Colour and alpha get the same pair of factors.
void SetBlend(uint32_t src, uint32_t dst) {
  g_States.SetRenderState(kRS_SrcBlend, src);
  g_States.SetRenderState(kRS_DestBlend, dst);
  g_States.SetRenderState(kRS_SrcBlendAlpha, src);
  g_States.SetRenderState(kRS_DestBlendAlpha, dst);
}

// Cuts rather than rounds: 1.0 gives 255 and 0.5 gives 127. Only the low byte is kept, so inputs
// are expected between 0 and 1. Going through int64_t keeps the conversion of a small negative
// value defined.
uint32_t Channel(float v) {
  return uint32_t(int64_t(v * 255.0f)) & 0xFF;
}

}  // namespace

// Draws an already posed skeleton; nothing here changes the pose. Slots are taken in draw order,
// and each region or mesh becomes world vertices, passes the clipper when a clip is open, and is
// written to the batch as plain triangles.
void CSkeletonSprite::DrawSkeleton(Skeleton* skeleton, uint32_t colour, float alpha) {
  if (!skeleton) return;
  // Read once, so the restore at the end matches the save even if the global changes in between.
  const bool blendModes = g_SkeletonBlendModes;
  uint32_t saved[4] = {};
  if (blendModes) {
    saved[0] = g_States.GetRenderState(kRS_SrcBlend);
    saved[1] = g_States.GetRenderState(kRS_DestBlend);
    saved[2] = g_States.GetRenderState(kRS_SrcBlendAlpha);
    saved[3] = g_States.GetRenderState(kRS_DestBlendAlpha);
  }
  // The tint holds red in its low byte, then green, then blue. 0x0000FF is full red.
  const float tr = float(colour & 0xFF) / 255.0f, tg = float((colour >> 8) & 0xFF) / 255.0f,
              tb = float((colour >> 16) & 0xFF) / 255.0f;
  const ShaderRecord* shader = Shader_GetWanted();
  bool shaderChanged = false;
  if (shader != g_lastShader) {
    g_lastShader = shader;
    g_tintBlackUniform = shader ? GR_Shader_GetUniform(shader, "kv_SpineTintBlackColour") : -1;
    shaderChanged = true;
  }
  const float z = g_DrawDepth;
  for (Slot* slot : skeleton->drawOrder) {
    Attachment* att = slot->attachment;
    if (!att) {
      // Slots with nothing to draw are still reported to the clipper, because a clip may be due to
      // end at one of them.
      if (clipper_) clipper_->ClipEnd(*slot);
      continue;
    }
    if (blendModes) {
      switch (slot->data->blendMode) {
        case BlendMode::Additive:
          SetBlend(kBlendSrcAlpha, kBlendOne);
          break;
        case BlendMode::Multiply:
          SetBlend(kBlendDestColour, kBlendInvSrcAlpha);
          break;
        case BlendMode::Screen:
          SetBlend(kBlendOne, kBlendInvSrcColour);
          break;
        default:
          SetBlend(kBlendSrcAlpha, kBlendInvSrcAlpha);
          break;
      }
    }
    Colour ac;
    if (att->type == AttachmentType::Region) ac = static_cast<RegionAttachment*>(att)->colour;
    if (att->type == AttachmentType::Mesh) ac = static_cast<MeshAttachment*>(att)->colour;
    const Colour& sc = skeleton->colour;
    const Colour& lc = slot->colour;
    // Skeleton, slot, attachment and caller's tint multiply per channel. Red lands in the low byte
    // and alpha in the top one: all colours 1 with an alpha of 0.5 pack to 0x7FFFFFFF.
    const uint32_t packed =
        Channel(sc.r * lc.r * ac.r * tr) | Channel(sc.g * lc.g * ac.g * tg) << 8 |
        Channel(sc.b * lc.b * ac.b * tb) << 16 | Channel(sc.a * lc.a * ac.a * alpha) << 24;
    if (shader && g_tintBlackUniform >= 0) {
      // Slots without a dark colour send black, so the previous slot's dark tint does not stay in
      // the shader.
      float v[4] = {0, 0, 0, alpha};
      if (slot->hasDark) {
        v[0] = slot->dark.r * tr;
        v[1] = slot->dark.g * tg;
        v[2] = slot->dark.b * tb;
      }
      // Each change costs a flush, so equal values are skipped. After a shader change the values
      // are sent regardless, since the remembered ones went to another shader.
      if (shaderChanged || std::memcmp(v, g_lastTintBlack, sizeof v) != 0) {
        // Triangles already in the batch belong to the old value, so they must be drawn before the
        // uniform changes. The wanted shader is then applied before its uniform is set.
        GR_VertexBuilder_Flush();
        if (Shader_Changed()) Shader_Apply();
        GR_Shader_SetUniformF(g_tintBlackUniform, 4, v[0], v[1], v[2], v[3]);
        std::memcpy(g_lastTintBlack, v, sizeof v);
        shaderChanged = false;
      }
    }
    const float* positions = nullptr;
    const float* uvs = nullptr;
    const uint16_t* indices = nullptr;
    int32_t vertexCount = 0, indexCount = 0;
    // Splits the four corners into two triangles, 0-1-2 and 2-3-0, which share the diagonal.
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    const AtlasPage* page = nullptr;
    if (att->type == AttachmentType::Region) {
      auto* r = static_cast<RegionAttachment*>(att);
      float* w = g_scratch.Need(4);
      r->ComputeWorldVertices(*slot, w);
      positions = w;
      uvs = r->uvs;
      indices = kQuad;
      vertexCount = 4;
      indexCount = 6;
      page = r->region ? r->region->page : nullptr;
    } else if (att->type == AttachmentType::Mesh) {
      auto* m = static_cast<MeshAttachment*>(att);
      // worldVerticesLength counts floats, two for each vertex, so a length of 20 means 10
      // vertices.
      vertexCount = m->worldVerticesLength / 2;
      float* w = g_scratch.Need(size_t(std::max(vertexCount, 1)));
      ComputeWorldVertices(*m, *slot, 0, m->worldVerticesLength, w, 0, 2);
      positions = w;
      uvs = m->uvs.data();
      indices = m->triangles.data();
      indexCount = int32_t(m->triangles.size());
      page = m->region ? m->region->page : nullptr;
    } else if (att->type == AttachmentType::Clipping) {
      // The clipper is made when a clipping attachment first turns up and then kept for the
      // sprite's life, which is why it is tested for null elsewhere.
      if (!clipper_) clipper_ = new SkeletonClipping();
      clipper_->ClipStart(*slot, *static_cast<ClippingAttachment*>(att));
      // Leaves without the ClipEnd call that the other paths make, so the clip just opened stays
      // in force for the slots that follow.
      continue;
    } else {
      if (clipper_) clipper_->ClipEnd(*slot);
      continue;
    }
    if (clipper_ && clipper_->IsClipping() && indexCount > 0) {
      clipper_->ClipTriangles(positions, indices, indexCount / 3, uvs);
      // From here all three arrays and both counts belong to the clipper's output, since clipping
      // can add or remove vertices. A shape cut away completely leaves no indices and is skipped
      // below.
      positions = clipper_->clippedVertices.data();
      uvs = clipper_->clippedUVs.data();
      indices = clipper_->clippedTriangles.data();
      vertexCount = int32_t(clipper_->clippedVertices.size() / 2);
      indexCount = int32_t(clipper_->clippedTriangles.size());
    }
    if (vertexCount > 0 && indexCount > 0 && page && page->rendererObject >= 0) {
      D3DTexture* texture = GR_Texture_GetD3DTexture(page->rendererObject);
      // The batch takes no index buffer, so every index becomes a vertex of its own: a region's 4
      // corners are written as 6 vertices of 24 bytes.
      auto* v = texture ? static_cast<BatchTexturedVertex*>(
                              GR_VertexBuilder_Alloc(kPrimTriangleList, texture, 24, indexCount))
                        : nullptr;
      if (v) {
        for (int32_t i = 0; i < indexCount; ++i) {
          const uint16_t k = indices[i];
          v[i].u = uvs[2 * k] * page->uScale;
          v[i].v = uvs[2 * k + 1] * page->vScale;
          v[i].colour = packed;
          v[i].x = positions[2 * k];
          v[i].y = positions[2 * k + 1];
          v[i].z = z;
        }
      }
    }
    if (clipper_) clipper_->ClipEnd(*slot);
  }
  // The clipper outlives this call, so a clip that no slot ended is closed here before it can
  // reach the next skeleton.
  if (clipper_) clipper_->ClipEnd();
  if (blendModes) {
    g_States.SetRenderState(kRS_SrcBlend, saved[0]);
    g_States.SetRenderState(kRS_DestBlend, saved[1]);
    g_States.SetRenderState(kRS_SrcBlendAlpha, saved[2]);
    g_States.SetRenderState(kRS_DestBlendAlpha, saved[3]);
  }
}

void CSkeletonSprite::DrawCollisionOutlines(const SkeletonBounds& bounds, uint32_t colour) {
  std::vector<float> lines;
  const float l = bounds.minX, t = bounds.minY, r = bounds.maxX, b = bounds.maxY;
  // The box as four edges, each stored as two end points of x and y. The polygon edges below use
  // the same four-float layout.
  lines.insert(lines.end(), {l, t, l, b, l, b, r, b, r, b, r, t, r, t, l, t});
  for (const auto& p : bounds.polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      // The modulo joins the last point to the first. A triangle gives the edges 0-1, 1-2 and 2-0.
      const size_t j = (i + 1) % n;
      lines.insert(lines.end(), {p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]});
    }
  }
  const uint32_t c = GR_Colour_MakeARGB(colour, GR_Draw_GetAlpha());
  for (size_t i = 0; i + 3 < lines.size(); i += 4) {
    if (Shader_GetWanted()) {
      // With a shader wanted, the line goes straight into the batch with the draw alpha packed
      // into its colour. Otherwise the ordinary line call gets the plain colour.
      auto* v =
          static_cast<BatchColourVertex*>(GR_VertexBuilder_Alloc(kPrimLineList, nullptr, 16, 2));
      if (!v) continue;
      v[0] = {lines[i], lines[i + 1], g_DrawDepth, c};
      v[1] = {lines[i + 2], lines[i + 3], g_DrawDepth, c};
    } else {
      GR_Draw_LineColour(lines[i], lines[i + 1], lines[i + 2], lines[i + 3], colour, colour);
    }
  }
}

// ---- Glue for the sprite record ---------------------------------------------------------

void SkeletonSprite_Free(CSkeletonSprite* skeleton) {
  if (!skeleton) return;
  // Instance states share the rig's data: those of the room's instances go with it
  // rather than point at freed data (a sprite deleted or replaced while in use).
  if (skeleton->Data() && g_RunRoom) {
    // Deactivated instances are searched too, as they keep their skeleton state and could be
    // activated later. This must happen before the sprite's skeleton is deleted, while its data
    // can still be compared.
    for (RoomInstanceList* list : {&g_RunRoom->active, &g_RunRoom->deactivated})
      for (CInstance* i = list->first; i; i = i->roomNext)
        if (i->skeleton && i->skeleton->GetData() == skeleton->Data()) {
          delete i->skeleton;
          // Cleared so that SkeletonInstance_Of and later cleanup do not meet a deleted state.
          i->skeleton = nullptr;
        }
  }
  delete skeleton;
}

namespace {

// Keeps only the newest message, while the count goes on rising. A message longer than the buffer
// is cut, which can lose its closing newline.
void ReportInvalid(const char* name, const std::string& error) {
  char line[512];
  std::snprintf(line, sizeof line, "Spine Error Detected: %s - %s\n", name ? name : "(null)",
                error.c_str());
  g_lastError = line;
  ++g_errorCount;
  static const char kBang[] =
      "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
  OutputConsole->Output("%s", kBang);
  OutputConsole->Output("%s", kBang);
  OutputConsole->Output("%s", line);
  OutputConsole->Output("%s", kBang);
  OutputConsole->Output("%s", kBang);
}

}  // namespace

bool SkeletonSprite_LoadForSprite(CSprite* sprite, const GameImage& image, uint32_t at,
                                  const char* name, const char** why) {
  // *why points into this string, so it has to outlive the call. The text holds until the next
  // failed load on the same thread.
  static thread_local std::string reason;
  // The old skeleton goes before anything is checked, so a failed load leaves the sprite without
  // one.
  SkeletonSprite_Free(sprite->skeleton);
  sprite->skeleton = nullptr;
  // Has to precede the subtraction below, which is unsigned and would wrap. An offset equal to the
  // length passes with 0 bytes available and is then refused by FromRecord.
  if (at > image.length) {
    *why = "its skeleton record lies outside the file";
    return false;
  }
  CSkeletonSprite* s = CSkeletonSprite::FromRecord(image.data + at, image.length - at, &reason);
  if (!s) {
    *why = reason.c_str();
    return false;
  }
  sprite->skeleton = s;
  // An invalid skeleton is reported but stays attached, and the load counts as a success. Later
  // users must therefore ask IsValid.
  if (!s->IsValid()) ReportInvalid(name, s->LastError());
  return true;
}

bool SkeletonSprite_LoadFileForSprite(CSprite* sprite, const char* fileName) {
  auto* s = new CSkeletonSprite(fileName);
  if (!s->IsValid()) {
    // Nothing in the sprite has been touched yet, so a failed load leaves it as it was.
    delete s;
    return false;
  }
  // The sprite becomes a skeletal one, keeping its name and index.
  const char* keepName = sprite->name;
  const int32_t keepIndex = sprite->index;
  sprite->Clear();
  sprite->name = keepName;
  sprite->index = keepIndex;
  sprite->skeleton = s;
  sprite->kind = kSpriteSkeleton;
  // The largest int32_t, not a real length. Sprite_GetAnimationFrameCount works out the length for
  // skeletal sprites from the animation instead.
  sprite->frameCount = 2147483647;
  return true;
}

int32_t Sprite_GetAnimationFrameCount(int32_t index) {
  CSprite* sprite = Sprite_Data(index);
  if (!sprite) return 0;
  if (sprite->kind != kSpriteSkeleton) return sprite->frameCount;
  if (!sprite->skeleton || !sprite->skeleton->IsValid()) return 1;
  // The temporary instance starts on the data's first animation.
  const CSkeletonInstance temporary(sprite->skeleton);
  return int32_t(temporary.GetAnimationFrames(sprite, 0));
}

int SkeletonSprite_ErrorCount() {
  return g_errorCount;
}
// The pointer is good only until the next error is reported or the errors are reset. The text is
// empty while there has been no error.
const char* SkeletonSprite_LastError() {
  return g_lastError.c_str();
}
void SkeletonSprite_ResetErrors() {
  g_errorCount = 0;
  g_lastError.clear();
}
// Tells how many entries the arrays have grown to, not how many are in use. After loading records
// of 3 pages and then 1 page it answers 3.
int32_t SkeletonSprite_StashCapacity() {
  return int32_t(g_stash.data.size());
}
