// Setup data lookups, skins, attachments' geometry and the posed skeleton: bones with
// their world transforms, slots and the draw order.
#include <algorithm>
#include <cmath>

#include "sprite/skeleton/skeleton_runtime.h"

namespace skel {
namespace {

// One flag shared by all skeletons. In this file it is read as a root bone's world transform is
// computed, so a change shows after the next Skeleton::UpdateWorldTransform, and child bones get
// it through their parent's matrix.
bool g_yDown = false;
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// Sine and cosine of degrees, exact at quarter turns so that an unturned or quarter-turned
// bone maps whole pixels to whole pixels.
void SinCosDeg(float degrees, float* s, float* c) {
  // fmod keeps the sign of its input, so -90 stays -90 here and the next line turns it into 270,
  // which lets negative quarter turns reach the exact cases too.
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  if (d == 0) {
    *s = 0;
    *c = 1;
    return;
  }
  if (d == 90) {
    *s = 1;
    *c = 0;
    return;
  }
  if (d == 180) {
    *s = 0;
    *c = -1;
    return;
  }
  if (d == 270) {
    *s = -1;
    *c = 0;
    return;
  }
  *s = std::sin(degrees * kDeg);
  *c = std::cos(degrees * kDeg);
}

}  // namespace

void Skel_SetYDown(bool yDown) {
  g_yDown = yDown;
}
bool Skel_GetYDown() {
  return g_yDown;
}

// ---- Data lookups -----------------------------------------------------------------------

template <typename T>
static T* FindNamed(const std::vector<std::unique_ptr<T>>& list, const std::string& n) {
  // A linear scan: the first of several equal names wins, and the pointer returned stays owned by
  // the list.
  for (auto& e : list)
    if (e->name == n) return e.get();
  return nullptr;
}

BoneData* SkeletonData::FindBone(const std::string& n) const {
  return FindNamed(bones, n);
}
SlotData* SkeletonData::FindSlot(const std::string& n) const {
  return FindNamed(slots, n);
}
Skin* SkeletonData::FindSkin(const std::string& n) const {
  return FindNamed(skins, n);
}
EventData* SkeletonData::FindEvent(const std::string& n) const {
  return FindNamed(events, n);
}
Animation* SkeletonData::FindAnimation(const std::string& n) const {
  return FindNamed(animations, n);
}

// Takes ownership of `a`. A second attachment for the same slot and name deletes the first, so no
// slot may still be showing that one.
void Skin::SetAttachment(int32_t slotIndex, const std::string& n, Attachment* a) {
  for (Entry& e : entries)
    if (e.slotIndex == slotIndex && e.name == n) {
      e.attachment.reset(a);
      return;
    }
  entries.push_back({slotIndex, n, std::unique_ptr<Attachment>(a)});
}

Attachment* Skin::GetAttachment(int32_t slotIndex, const std::string& n) const {
  for (const Entry& e : entries)
    if (e.slotIndex == slotIndex && e.name == n) return e.attachment.get();
  return nullptr;
}

// ---- Attachments ------------------------------------------------------------------------

void RegionAttachment::SetRegion(AtlasRegion* r) {
  // `r` must not be null. Its numbers are copied, so after this call UpdateOffset has to run
  // before `offset` matches the new region.
  region = r;
  regionOffsetX = float(r->offsetX);
  regionOffsetY = float(r->offsetY);
  regionWidth = float(r->width);
  regionHeight = float(r->height);
  // An original size of 0 means that none was recorded, and the packed size stands in for it.
  regionOriginalWidth = float(r->originalWidth > 0 ? r->originalWidth : r->width);
  regionOriginalHeight = float(r->originalHeight > 0 ? r->originalHeight : r->height);
  if (r->rotate) {
    // Turned a quarter clockwise on the page: the image's top-left sits at the top-right.
    const float u[8] = {r->u2, r->v, r->u2, r->v2, r->u, r->v2, r->u, r->v};
    std::copy(u, u + 8, uvs);
  } else {
    // The pairs follow the corner order of `offset`, so corner i of ComputeWorldVertices goes with
    // uvs[2 * i] and uvs[2 * i + 1].
    const float u[8] = {r->u, r->v, r->u2, r->v, r->u2, r->v2, r->u, r->v2};
    std::copy(u, u + 8, uvs);
  }
}

// Works out the corners in bone space once, so that posing only has to transform four points. It
// must run again after a change to position, rotation, scale, size or region. Without region sizes
// the whole width and height are used.
void RegionAttachment::UpdateOffset() {
  const float ow = regionOriginalWidth > 0 ? regionOriginalWidth : width;
  const float oh = regionOriginalHeight > 0 ? regionOriginalHeight : height;
  const float rw = regionWidth > 0 ? regionWidth : ow;
  const float rh = regionHeight > 0 ? regionHeight : oh;
  // Size in bone units per original pixel. With width 100, original width 50, scale 1, region
  // offset 5 and region width 40, sx is 2, left is -50 + 10 = -40 and right is -40 + 80 = 40.
  const float sx = ow != 0 ? width / ow * scaleX : 0;
  const float sy = oh != 0 ? height / oh * scaleY : 0;
  const float left = -width / 2 * scaleX + regionOffsetX * sx;
  const float top = -height / 2 * scaleY + regionOffsetY * sy;
  const float right = left + rw * sx;
  const float bottom = top + rh * sy;
  float s, c;
  SinCosDeg(rotation, &s, &c);
  const float px[4] = {left, right, right, left};
  const float py[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    // The corners are already scaled about the attachment's centre; they are turned about it here
    // and only then moved by x and y, so the rotation does not swing the attachment round the
    // bone.
    offset[2 * i] = px[i] * c - py[i] * s + x;
    offset[2 * i + 1] = px[i] * s + py[i] * c + y;
  }
}

// Reads the bone's world matrix, so the skeleton's world transforms must be up to date first.
void RegionAttachment::ComputeWorldVertices(const Slot& slot, float* out) const {
  const Bone& b = *slot.bone;
  for (int i = 0; i < 4; ++i)
    b.LocalToWorld(offset[2 * i], offset[2 * i + 1], &out[2 * i], &out[2 * i + 1]);
}

void MeshAttachment::UpdateUVs() {
  uvs.resize(regionUVs.size());
  // With no region there is no place on a page to map to, so the 0..1 values are passed on as they
  // are.
  if (!region) {
    uvs = regionUVs;
    return;
  }
  const float w = region->u2 - region->u, h = region->v2 - region->v;
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    if (region->rotate) {
      uvs[i] = region->u + regionUVs[i + 1] * w;
      uvs[i + 1] = region->v + (1 - regionUVs[i]) * h;
    } else {
      // A region from u 0.25 to u2 0.75 has w 0.5, so a region u of 0.5 lands at 0.25 + 0.25 = 0.5
      // on the page.
      uvs[i] = region->u + regionUVs[i] * w;
      uvs[i + 1] = region->v + regionUVs[i + 1] * h;
    }
  }
}

// `offset` and `stride` count floats in `out`: each vertex writes two and then moves on by
// `stride`. The caller provides the room, and the bones' world transforms must be current.
void ComputeWorldVertices(const VertexAttachment& a, const Slot& slot, int32_t start, int32_t count,
                          float* out, int32_t offset, int32_t stride) {
  const bool deformed = slot.attachment == &a && !slot.deform.empty();
  const int32_t end = std::min(start + count, a.worldVerticesLength);
  if (a.bones.empty()) {
    // For unweighted vertices the deform holds full positions that replace the setup ones; one of
    // the wrong size is ignored.
    const std::vector<float>& v =
        deformed && slot.deform.size() == a.vertices.size() ? slot.deform : a.vertices;
    for (int32_t i = start, w = offset; i + 1 < end && i + 1 < int32_t(v.size());
         i += 2, w += stride)
      slot.bone->LocalToWorld(v[size_t(i)], v[size_t(i) + 1], &out[w], &out[w + 1]);
    return;
  }
  const Skeleton& skeleton = *slot.bone->skeleton;
  size_t b = 0, f = 0;
  const size_t entries = a.vertices.size() / 3;
  // A weighted deform holds x and y per bone entry, not per vertex: a vertex with two bones takes
  // six floats in `vertices` and four in `deform`. These are added to the setup positions.
  const bool useDeform = deformed && slot.deform.size() == entries * 2;
  for (int32_t vi = 0, w = offset; vi * 2 < end && b < a.bones.size(); ++vi) {
    // `bones` reading 2, 0, 3, 1, 0 means a first vertex moved by bones 0 and 3 and a second moved
    // by bone 0 alone.
    const int32_t n = a.bones[b++];
    float wx = 0, wy = 0;
    for (int32_t k = 0; k < n && b < a.bones.size() && f < entries; ++k, ++f) {
      const Bone& bone = *skeleton.bones[size_t(a.bones[b++])];
      float vx = a.vertices[f * 3], vy = a.vertices[f * 3 + 1];
      const float weight = a.vertices[f * 3 + 2];
      if (useDeform) {
        vx += slot.deform[f * 2];
        vy += slot.deform[f * 2 + 1];
      }
      float x, y;
      bone.LocalToWorld(vx, vy, &x, &y);
      // The weights are not normalised, so those of a vertex must add up to 1 or it drifts from
      // its place.
      wx += x * weight;
      wy += y * weight;
    }
    // Earlier vertices are walked but not written, because b and f can only be found by passing
    // over their counts. With start 4, vertices 0 and 1 are skipped and vertex 2 goes to
    // out[offset].
    if (vi * 2 >= start) {
      out[w] = wx;
      out[w + 1] = wy;
      w += stride;
    }
  }
}

// ---- Bones ------------------------------------------------------------------------------

void Bone::SetToSetupPose() {
  // Resets the local values only; the world matrix stays as it was until UpdateWorldTransform.
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
}

// Uses the parent's world matrix as it stands, so the parent must be updated before its children.
void Bone::UpdateWorldTransform() {
  appliedRotation = rotation;
  // The local axes: x turned by rotation + shear x and scaled, y a quarter further
  // (plus shear y) and scaled.
  float sx0, cx0, sy0, cy0;
  SinCosDeg(rotation + shearX, &sx0, &cx0);
  SinCosDeg(rotation + shearY, &sy0, &cy0);
  // The columns (la, lc) and (lb, ld) are the images of the local x and y axes. Rotation 90 with
  // scale x 2 and scale y 1 gives (0, 2) and (-1, 0).
  const float la = cx0 * scaleX;
  const float lb = -sy0 * scaleY;  // cos(r + 90)
  const float lc = sx0 * scaleX;
  const float ld = cy0 * scaleY;  // sin(r + 90)
  if (!parent) {
    const float sx = skeleton->scaleX;
    // The mirror is applied to the whole y row and to the position. With y down off, scale 1 and
    // the skeleton at y 100, a root bone at y 10 ends at world y 90.
    const float sy = skeleton->scaleY * (Skel_GetYDown() ? 1.0f : -1.0f);
    a = la * sx;
    b = lb * sx;
    c = lc * sy;
    d = ld * sy;
    worldX = x * sx + skeleton->x;
    worldY = y * sy + skeleton->y;
    return;
  }
  const Bone& p = *parent;
  worldX = p.a * x + p.b * y + p.worldX;
  worldY = p.c * x + p.d * y + p.worldY;
  // Parent matrix times local matrix, so a child inherits its parent's rotation, scale and shear.
  a = p.a * la + p.b * lc;
  b = p.a * lb + p.b * ld;
  c = p.c * la + p.d * lc;
  d = p.c * lb + p.d * ld;
}

void Bone::LocalToWorld(float lx, float ly, float* wx, float* wy) const {
  *wx = a * lx + b * ly + worldX;
  *wy = c * lx + d * ly + worldY;
}

void Bone::WorldToLocal(float wx, float wy, float* lx, float* ly) const {
  const float det = a * d - b * c;
  // A bone scaled to zero on an axis has no inverse; a factor of 0 then answers local 0, 0 instead
  // of dividing by zero.
  const float inv = det != 0 ? 1 / det : 0;
  const float dx = wx - worldX, dy = wy - worldY;
  *lx = (dx * d - dy * b) * inv;
  *ly = (dy * a - dx * c) * inv;
}

float Bone::WorldRotationX() const {
  return std::atan2(c, a) / kDeg;
}
// Measured after the mirror: an unturned root bone with positive scales gives 90 with y down on
// and -90 with it off.
float Bone::WorldRotationY() const {
  return std::atan2(d, b) / kDeg;
}
// The length of the x axis column, so the sign is lost: a scale of -1 reads as 1.
float Bone::WorldScaleX() const {
  return std::sqrt(a * a + c * c);
}
float Bone::WorldScaleY() const {
  return std::sqrt(b * b + d * d);
}

// ---- Slots ------------------------------------------------------------------------------

void Slot::SetToSetupPose() {
  colour = data->colour;
  hasDark = data->hasDark;
  dark = data->dark;
  if (data->attachmentName.empty()) {
    SetAttachment(nullptr);
  } else {
    // The lookup goes through the skeleton's current skin, so the setup attachment depends on
    // which skin is set. A name found nowhere leaves the slot empty.
    SetAttachment(bone->skeleton->GetAttachment(data->index, data->attachmentName));
  }
}

void Slot::SetAttachment(Attachment* a) {
  if (a == attachment) return;
  attachment = a;
  // The deform was made for the old attachment's vertices and means nothing for another one.
  deform.clear();
}

// ---- Skeleton ---------------------------------------------------------------------------

Skeleton::Skeleton(const SkeletonData* d) : data(d) {
  for (auto& bd : d->bones) {
    // Needs each parent to come before its children in the data, and each index to equal the
    // position in the list.
    Bone* parent = bd->parent ? bones[size_t(bd->parent->index)].get() : nullptr;
    bones.push_back(std::make_unique<Bone>(bd.get(), this, parent));
  }
  for (auto& sd : d->slots) {
    slots.push_back(std::make_unique<Slot>(sd.get(), bones[size_t(sd->bone->index)].get()));
    drawOrder.push_back(slots.back().get());
  }
  // Has to come after the loops, since slots look their attachments up through the skeleton. World
  // transforms are not computed here.
  SetToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
  // Parents precede their children in the data, so one pass in order suffices.
  for (auto& b : bones) b->UpdateWorldTransform();
}

// The skin and the skeleton's own position, scale and colour are kept.
void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (auto& b : bones) b->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  // Rebuilt in data order, which undoes any reordering; the pointers belong to `slots`.
  drawOrder.clear();
  for (auto& s : slots) {
    drawOrder.push_back(s.get());
    s->SetToSetupPose();
  }
}

Bone* Skeleton::FindBone(const std::string& n) const {
  for (auto& b : bones)
    if (b->data->name == n) return b.get();
  return nullptr;
}

Slot* Skeleton::FindSlot(const std::string& n) const {
  for (auto& s : slots)
    if (s->data->name == n) return s.get();
  return nullptr;
}

int32_t Skeleton::FindSlotIndex(const std::string& n) const {
  const Slot* s = FindSlot(n);
  return s ? s->data->index : -1;
}

Attachment* Skeleton::GetAttachment(int32_t slotIndex, const std::string& name) const {
  if (skin)
    if (Attachment* a = skin->GetAttachment(slotIndex, name)) return a;
  if (data->defaultSkin) return data->defaultSkin->GetAttachment(slotIndex, name);
  return nullptr;
}

bool Skeleton::SetAttachment(const std::string& slotName, const std::string& name) {
  Slot* s = FindSlot(slotName);
  if (!s) return false;
  if (name.empty()) {
    s->SetAttachment(nullptr);
    return true;
  }
  Attachment* a = GetAttachment(s->data->index, name);
  // On a missing name the slot keeps what it was showing.
  if (!a) return false;
  s->SetAttachment(a);
  return true;
}

bool Skeleton::SetSkinByName(const std::string& name) {
  Skin* s = data->FindSkin(name);
  if (!s) return false;
  SetSkin(s);
  return true;
}

// A slot whose attachment has no match in the new skin keeps the old one, so the old skin must
// stay alive. When either skin is null no slot changes; after setting a first skin,
// SetSlotsToSetupPose makes the slots look their attachments up again.
void Skeleton::SetSkin(Skin* s) {
  // Slots showing an attachment of the old skin take the new skin's one of that name.
  if (s && skin)
    for (auto& slot : slots)
      if (slot->attachment)
        if (Attachment* a = s->GetAttachment(slot->data->index, slot->attachment->name))
          slot->SetAttachment(a);
  skin = s;
}

}  // namespace skel
