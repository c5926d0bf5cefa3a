// The skeletal-animation runtime: texture atlases, skeleton data read from JSON text,
// posed skeletons, animation tracks with mixing and events, bounding polygons and
// clipping of triangles by a convex polygon. The sprite glue (sprite/skeleton_sprite.h)
// sits on top of it; the runtime itself knows nothing of sprites or the renderer except
// the two atlas-page callbacks it calls while an atlas is made and disposed.
//
// The text formats it reads are described in skeleton_atlas.cpp (atlas) and
// skeleton_json.cpp (skeleton).
//
// Coordinates: with y down set (Skel_SetYDown(true), what the runner always does) the
// data's y axis points down the screen and a positive angle turns clockwise on screen;
// with y down off, world y is mirrored so that data made with y pointing up shows
// upright.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skel {

void Skel_SetYDown(bool yDown);
bool Skel_GetYDown();

struct Colour {
  float r = 1, g = 1, b = 1, a = 1;
};

// ---- Atlas ------------------------------------------------------------------------------

enum class AtlasFilter { Nearest, Linear, MipMap };
enum class AtlasWrap { ClampToEdge, Repeat, MirroredRepeat };

struct AtlasPage {
  std::string name;
  int32_t width = 0, height = 0;
  AtlasFilter minFilter = AtlasFilter::Nearest, magFilter = AtlasFilter::Nearest;
  AtlasWrap uWrap = AtlasWrap::ClampToEdge, vWrap = AtlasWrap::ClampToEdge;
  // The runner's texture id that holds the page's image; -1 none.
  int32_t rendererObject = -1;
  // The share of the texture that the page's image covers (padded textures).
  float uScale = 1, vScale = 1;
};

struct AtlasRegion {
  std::string name;
  AtlasPage* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  // Whitespace stripped on packing: where the packed rectangle sits in the original.
  int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
  bool rotate = false;  // stored turned 90 degrees on the page
  int32_t index = -1;
};

class Atlas {
 public:
  ~Atlas();
  // Reads `length` bytes of atlas text; pages get their textures through the page
  // callback (with `directory` joined to the page's file name). Null with *error set
  // when the text is damaged.
  static Atlas* Create(const char* text, size_t length, const char* directory,
                       std::string* error = nullptr);
  // An atlas made in code (attachments from sprites): no callbacks are called.
  static Atlas* CreateEmpty() { return new Atlas(); }
  AtlasPage* AddPage();
  AtlasRegion* AddRegion();
  AtlasRegion* FindRegion(const char* name) const;

  std::vector<std::unique_ptr<AtlasPage>> pages;
  std::vector<std::unique_ptr<AtlasRegion>> regions;
  bool madeByReader = false;  // disposal calls the page callback only for these
};

// Supplied by the host: the first fills the page's width, height and renderer object
// (the page's image file is `path`); the second releases what the first made.
}  // namespace skel
void SkeletonAtlasPage_CreateTexture(skel::AtlasPage* page, const char* path);
void SkeletonAtlasPage_DisposeTexture(skel::AtlasPage* page);
namespace skel {

// ---- Setup data -------------------------------------------------------------------------

enum class BlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct BoneData {
  int32_t index = 0;
  std::string name;
  BoneData* parent = nullptr;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

struct SlotData {
  int32_t index = 0;
  std::string name;
  BoneData* bone = nullptr;
  Colour colour;
  bool hasDark = false;
  Colour dark{0, 0, 0, 1};
  std::string attachmentName;  // empty: none
  BlendMode blendMode = BlendMode::Normal;
};

enum class AttachmentType { Region, Mesh, BoundingBox, Clipping, Point, Path };

struct Attachment {
  explicit Attachment(AttachmentType t) : type(t) {}
  virtual ~Attachment() = default;
  AttachmentType type;
  std::string name;
};

// Vertices shared by meshes, boxes, clipping polygons and paths. Unweighted: x, y per
// vertex in bone space. Weighted: per vertex a count n, then n times {bone index, x, y,
// weight}; `bones` holds the counts and indices, `vertices` x, y, weight per entry.
struct VertexAttachment : Attachment {
  using Attachment::Attachment;
  int32_t worldVerticesLength = 0;  // 2 x vertex count
  std::vector<int32_t> bones;
  std::vector<float> vertices;
};

class Slot;
class Skeleton;

struct RegionAttachment : Attachment {
  RegionAttachment() : Attachment(AttachmentType::Region) {}
  std::string path;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 32, height = 32;
  Colour colour;
  AtlasRegion* region = nullptr;
  float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
  float regionOriginalWidth = 0, regionOriginalHeight = 0;
  float offset[8] =
      {};  // corner positions in bone space: top-left, top-right, bottom-right, bottom-left
  float uvs[8] = {};
  void SetRegion(AtlasRegion* r);
  void UpdateOffset();
  void ComputeWorldVertices(const Slot& slot, float* out) const;  // 8 floats
};

struct MeshAttachment : VertexAttachment {
  MeshAttachment() : VertexAttachment(AttachmentType::Mesh) {}
  std::string path;
  Colour colour;
  AtlasRegion* region = nullptr;
  std::vector<float> regionUVs;  // 0..1 across the region
  std::vector<float> uvs;        // on the page
  std::vector<uint16_t> triangles;
  int32_t hullLength = 0;
  float width = 0, height = 0;
  void UpdateUVs();
};

struct BoundingBoxAttachment : VertexAttachment {
  BoundingBoxAttachment() : VertexAttachment(AttachmentType::BoundingBox) {}
};
struct ClippingAttachment : VertexAttachment {
  ClippingAttachment() : VertexAttachment(AttachmentType::Clipping) {}
  SlotData* endSlot = nullptr;
};
struct PointAttachment : Attachment {
  PointAttachment() : Attachment(AttachmentType::Point) {}
  float x = 0, y = 0, rotation = 0;
};
struct PathAttachment : VertexAttachment {
  PathAttachment() : VertexAttachment(AttachmentType::Path) {}
  bool closed = false, constantSpeed = true;
  std::vector<float> lengths;
};

// World positions of a vertex attachment's vertices from `start` (a float index) for
// `count` floats, deformed by the slot's deform when it is for this attachment.
void ComputeWorldVertices(const VertexAttachment& a, const Slot& slot, int32_t start, int32_t count,
                          float* out, int32_t offset, int32_t stride);

class Skin {
 public:
  explicit Skin(std::string n) : name(std::move(n)) {}
  void SetAttachment(int32_t slotIndex, const std::string& name, Attachment* a);  // owned
  Attachment* GetAttachment(int32_t slotIndex, const std::string& name) const;
  struct Entry {
    int32_t slotIndex;
    std::string name;
    std::unique_ptr<Attachment> attachment;
  };
  std::string name;
  std::vector<Entry> entries;
};

struct EventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

// ---- Animations -------------------------------------------------------------------------

enum class TimelineType {
  Rotate,
  Translate,
  Scale,
  Shear,
  Attachment,
  Colour,
  TwoColour,
  Deform,
  Event,
  DrawOrder
};

// Between key i and key i + 1: linear, stepped, or a bezier of two control points
// (x as a share of the interval's time, y as a share of the change).
struct Curve {
  enum Kind : uint8_t { Linear, Stepped, Bezier } kind = Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
  float Apply(float t) const;  // t in 0..1 -> share of the change
};

class Skeleton;
struct Timeline {
  TimelineType type;
  int32_t target = 0;  // bone or slot index
  std::vector<float> times;
  std::vector<float> values;  // `stride` floats per key
  int32_t stride = 1;
  std::vector<Curve> curves;  // one per key (the last unused)
  // Attachment names (attachment keys), events, deform vertices, draw orders.
  std::vector<std::string> names;
  std::vector<Event> events;
  const Attachment* deformAttachment = nullptr;
  std::vector<std::vector<float>> deforms;
  std::vector<std::vector<int32_t>> drawOrders;  // empty: setup order

  // Applies at `time` with weight alpha (1 replaces); events between lastTime
  // (exclusive) and time (inclusive) are appended to `fired`.
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* fired,
             float alpha, bool fromSetup) const;
  // The key at or before `time` (-1 before the first) and the share towards the next.
  int32_t Find(float time, float* share) const;
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
  const Timeline* EventTimeline() const;
  void Apply(Skeleton& skeleton, float lastTime, float time, bool loop,
             std::vector<const Event*>* fired, float alpha, bool fromSetup) const;
};

struct SkeletonData {
  std::string name;
  float width = 0, height = 0;
  std::vector<std::unique_ptr<BoneData>> bones;
  std::vector<std::unique_ptr<SlotData>> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<EventData>> events;
  std::vector<std::unique_ptr<Animation>> animations;

  BoneData* FindBone(const std::string& n) const;
  SlotData* FindSlot(const std::string& n) const;
  Skin* FindSkin(const std::string& n) const;
  EventData* FindEvent(const std::string& n) const;
  Animation* FindAnimation(const std::string& n) const;
};

// Makes attachments for the JSON reader, cutting them from an atlas.
class AtlasAttachmentLoader {
 public:
  explicit AtlasAttachmentLoader(Atlas* atlas) : atlas_(atlas) {}
  // Null with *error set when a region or mesh names a region the atlas lacks.
  Attachment* NewAttachment(AttachmentType type, const std::string& name, const std::string& path,
                            std::string* error) const;

 private:
  Atlas* atlas_;
};

class SkeletonJson {
 public:
  explicit SkeletonJson(Atlas* atlas) : loader_(atlas) {}
  // Null with error() set when the text is damaged or not skeleton JSON.
  SkeletonData* ReadSkeletonData(const char* text, size_t length);
  const std::string& error() const { return error_; }
  float scale = 1;

 private:
  AtlasAttachmentLoader loader_;
  std::string error_;
};

// ---- Posed skeleton ---------------------------------------------------------------------

class Bone {
 public:
  Bone(const BoneData* d, Skeleton* s, Bone* p) : data(d), skeleton(s), parent(p) {
    SetToSetupPose();
  }
  void SetToSetupPose();
  void UpdateWorldTransform();
  // Local to world and back.
  void LocalToWorld(float lx, float ly, float* wx, float* wy) const;
  void WorldToLocal(float wx, float wy, float* lx, float* ly) const;
  float WorldRotationX() const;
  float WorldRotationY() const;
  float WorldScaleX() const;
  float WorldScaleY() const;

  const BoneData* data;
  Skeleton* skeleton;
  Bone* parent;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  float appliedRotation = 0;
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

class Slot {
 public:
  Slot(const SlotData* d, Bone* b) : data(d), bone(b) {}
  void SetToSetupPose();
  void SetAttachment(Attachment* a);

  const SlotData* data;
  Bone* bone;
  Colour colour;
  Colour dark{0, 0, 0, 1};
  bool hasDark = false;
  Attachment* attachment = nullptr;
  std::vector<float> deform;  // for `attachment`; empty: none
};

class Skeleton {
 public:
  explicit Skeleton(const SkeletonData* data);
  void UpdateWorldTransform();
  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  Bone* FindBone(const std::string& n) const;
  Slot* FindSlot(const std::string& n) const;
  int32_t FindSlotIndex(const std::string& n) const;
  // Looks in the current skin, then the default skin.
  Attachment* GetAttachment(int32_t slotIndex, const std::string& name) const;
  // False when the slot or (for a non-empty name) the attachment is missing.
  bool SetAttachment(const std::string& slot, const std::string& name);
  bool SetSkinByName(const std::string& name);
  void SetSkin(Skin* s);
  Bone* RootBone() const { return bones.empty() ? nullptr : bones[0].get(); }

  const SkeletonData* data;
  std::vector<std::unique_ptr<Bone>> bones;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> drawOrder;
  Skin* skin = nullptr;
  Colour colour;
  float x = 0, y = 0, scaleX = 1, scaleY = 1;
  float time = 0;
};

// ---- Animation state --------------------------------------------------------------------

class AnimationStateData {
 public:
  explicit AnimationStateData(const SkeletonData* d) : data(d) {}
  void SetMix(const Animation* from, const Animation* to, float duration);
  bool SetMixByName(const std::string& from, const std::string& to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;
  struct Mix {
    const Animation* from;
    const Animation* to;
    float duration;
  };
  const SkeletonData* data;
  std::vector<Mix> mixes;
  float defaultMix = 0;
};

struct TrackEntry {
  int32_t trackIndex = 0;
  const Animation* animation = nullptr;
  bool loop = false;
  float trackTime = 0, trackLast = -1;  // trackLast < 0: not applied yet
  float mixTime = 0, mixDuration = 0;
  std::unique_ptr<TrackEntry> mixingFrom;
  float AnimationTime() const;
};

enum class StateNotice { Start, Interrupt, End, Complete, Dispose, Event };

class AnimationState {
 public:
  explicit AnimationState(AnimationStateData* d) : data(d) {}
  TrackEntry* SetAnimation(int32_t track, const Animation* a, bool loop);
  TrackEntry* SetAnimationByName(int32_t track, const std::string& name, bool loop);
  TrackEntry* GetCurrent(int32_t track) const;
  void ClearTrack(int32_t track);
  void ClearTracks();
  void Update(float delta);
  void Apply(Skeleton& skeleton);
  int32_t TrackCount() const { return int32_t(tracks.size()); }

  AnimationStateData* data;
  std::vector<std::unique_ptr<TrackEntry>> tracks;
  void* rendererObject = nullptr;
  void (*listener)(AnimationState* state, StateNotice notice, TrackEntry* entry,
                   const Event* event) = nullptr;
  float timeScale = 1;
};

// ---- Bounds -----------------------------------------------------------------------------

class SkeletonBounds {
 public:
  // The world polygons of every bounding-box attachment of the skeleton, in slot order,
  // and (when asked) their box.
  void Update(const Skeleton& skeleton, bool updateAabb);
  bool AabbContainsPoint(float x, float y) const;
  bool AabbIntersectsSegment(float x1, float y1, float x2, float y2) const;
  // Even-odd rule.
  static bool PolygonContains(const std::vector<float>& polygon, float x, float y);
  static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1,
                                       float x2, float y2);
  // The first attachment whose polygon contains the point / crosses the segment.
  const BoundingBoxAttachment* ContainsPoint(float x, float y) const;
  const BoundingBoxAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;
  int32_t Count() const { return int32_t(polygons.size()); }

  std::vector<std::vector<float>> polygons;
  std::vector<const BoundingBoxAttachment*> attachments;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// ---- Clipping ---------------------------------------------------------------------------

class SkeletonClipping {
 public:
  // Starts clipping by the attachment's polygon (its convex hull when concave); answers
  // the polygon's vertex count, 0 when already clipping.
  int32_t ClipStart(const Slot& slot, const ClippingAttachment& clip);
  void ClipEnd(const Slot& slot);  // ends when slot is the clip's end slot
  void ClipEnd();
  bool IsClipping() const { return clip_ != nullptr; }
  // Clips the triangles (positions with `stride` floats per vertex, uvs two per vertex);
  // the results are in clippedVertices, clippedUVs, clippedTriangles.
  void ClipTriangles(const float* vertices, const uint16_t* triangles, int32_t triangleCount,
                     const float* uvs, int32_t stride = 2);
  // The convex hull of a polygon, counter-clockwise in the math sense.
  static std::vector<float> ConvexHull(const std::vector<float>& polygon);
  static bool IsConvex(const std::vector<float>& polygon);

  std::vector<float> clippedVertices, clippedUVs;
  std::vector<uint16_t> clippedTriangles;

 private:
  const ClippingAttachment* clip_ = nullptr;
  std::vector<float> polygon_;
};

}  // namespace skel
