// Fuzz target of the skeleton atlas and JSON readers. The input is a 16-bit little-endian
// atlas length, that many bytes of atlas text, then the skeleton JSON text; each text is
// copied into an exact-size heap block, so any read past its end is caught. A skeleton
// that loads is posed through each animation (tracks, events, bounds) and its bounding
// polygons are tested and clipped, then everything is freed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_instance.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

struct Block {
  explicit Block(const uint8_t* data, size_t n)
      : size(n), bytes(static_cast<char*>(std::malloc(n ? n : 1))) {
    if (n) std::memcpy(bytes, data, n);
  }
  ~Block() { std::free(bytes); }
  size_t size;
  char* bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  skel::Skel_SetYDown(true);
  if (size < 2 || size > (1u << 20)) return 0;
  const size_t atlasLength = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  Block atlasText(data + 2, atlasLength);
  Block jsonText(data + 2 + atlasLength, size - 2 - atlasLength);
  std::string why;
  std::unique_ptr<skel::Atlas> atlas(
      skel::Atlas::Create(atlasText.bytes, atlasText.size, "", &why));
  if (!atlas) return 0;
  skel::SkeletonJson reader(atlas.get());
  std::unique_ptr<skel::SkeletonData> skeleton(
      reader.ReadSkeletonData(jsonText.bytes, jsonText.size));
  if (!skeleton) return 0;
  CSkeletonInstance st(skeleton.get());
  st.Update(3, 10, 10, 1, 1, 0, nullptr, nullptr);
  for (auto& a : skeleton->animations) {
    st.SetAnimation(a->name.c_str());
    for (int f = 0; f < 40; f += 7) st.Update(float(f), 10, 10, 1.5f, -1, 30, nullptr, nullptr);
  }
  for (auto& s : skeleton->skins) st.SetSkin(s->name.c_str());
  st.CollisionPoint(5, 0, 0, 1, 1, 0, 3, 3);
  st.CollisionRectangle(6, 0, 0, 1, 1, 0, -5, -5, 5, 5);
  const int32_t box[4] = {-8, -8, 8, 8};
  st.CollisionEllipse(7, 0, 0, 1, 1, 0, box);
  skel::SkeletonClipping clipper;
  const float tri[6] = {0, 0, 30, 0, 0, 30};
  const float uvs[6] = {0, 0, 1, 0, 0, 1};
  const uint16_t idx[3] = {0, 1, 2};
  for (auto& slot : st.GetSkeleton()->slots) {
    const skel::Attachment* a = slot->attachment;
    if (!a || a->type != skel::AttachmentType::Clipping) continue;
    if (clipper.ClipStart(*slot, *static_cast<const skel::ClippingAttachment*>(a)))
      clipper.ClipTriangles(tri, idx, 1, uvs);
    clipper.ClipEnd();
  }
  return 0;
}
