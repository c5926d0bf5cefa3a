// The per-instance state of a skeletal sprite.
#include "sprite/skeleton_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/func_math.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/texture_records.h"
#include "run/event_dispatch.h"
#include "run/game_clock.h"
#include "run/main_loop.h"
#include "sprite/draw_sprite_builtins.h"
#include "sprite/skeleton/skeleton_runtime.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "vm/instance.h"

using namespace skel;

namespace {

// Holds the pose of one skeletal sprite instance and drives it from frame numbers.
// SkeletonInstance_Of makes the state on demand, and Init builds the skeleton, mixes and track
// state over data that is shared with other instances. Update is the centre: it converts the frame
// change to seconds, applies the tracks, writes the root transform, lets the instance's posed
// event adjust bones, and then computes world transforms and bounds. The setters change tracks,
// skin, slots or bones directly, and world values follow at the next Update. lastFrame,
// lastDirection and forcePose carry over from one pose to the next.
constexpr int32_t kEventOther = 7;
constexpr int32_t kSubEventPosed = 58;
constexpr int32_t kSubEventSkeleton = 59;

float RoomSpeed() {
  return g_RunRoom ? float(g_RunRoom->speed) : 30.0f;
}

// Zero counts as positive, so a zero scale is stored as sign 1 on the skeleton and magnitude 0 on
// the root bone.
float Sign(float v) {
  return v < 0 ? -1.0f : 1.0f;
}

// Skeleton events reach the instance being drawn as sub-event 59 with a map in event_data.
void OnStateNotice(AnimationState*, StateNotice notice, TrackEntry* entry, const Event* event) {
  // Only event notices that carry an event go further. Without an instance being drawn there is
  // nobody to receive them, and they are dropped.
  if (notice != StateNotice::Event || !event) return;
  CInstance* inst = g_InstanceBeingDrawn;
  if (!inst) return;
  // The local copy keeps the text alive while the pairs below point into it.
  const std::string name = event->data ? event->data->name : std::string();
  const DsMapPair pairs[5] = {
      {"name", 0, name.c_str()},
      {"track", double(entry ? entry->trackIndex : 0), nullptr},
      {"integer", double(event->intValue), nullptr},
      {"float", double(event->floatValue), nullptr},
      {"string", 0, event->stringValue.c_str()},
  };
  const int32_t map = DsMap_CreateFromPairs(5, pairs);
  // The handler finds its data through this global, so it is set just before the event and put
  // back to -1 afterwards.
  EventDataMap = map;
  Event_Perform(inst, inst, kEventOther, kSubEventSkeleton);
  {
    // The map lives only as long as the event: a handler that wants the values later has to copy
    // them. The lock is taken here and not around the event itself.
    DsMutexHold hold;
    DsMap_DestroyIndex(map);
  }
  EventDataMap = -1;
}

RValue Key(const char* k) {
  return RValue(k);
}

// A missing key leaves *out untouched, which lets the bone setters accept a map that holds only
// some of the values.
bool ReadNumber(CDS_Map* map, const char* key, float* out) {
  const RValue k = Key(key);
  DsMapElement* e = map->FindNode(&k);
  if (!e) return false;
  *out = float(RValue_ToReal(&e->value));
  return true;
}

}  // namespace

// Image frames per second, used to give an animation its length in frames. A sprite with speed
// type 1, or no sprite at all, counts in game frames; otherwise the sprite's own playback speed is
// the rate.
float SkeletonRate_TrackClock(CSprite* sprite) {
  if (!g_NewerRuntime) return RoomSpeed();
  if (!sprite || sprite->playbackSpeedType == 1) return float(g_GameClock.GetFps());
  return sprite->playbackSpeed;
}

// The rate is cut to a whole number, so 59.9 fps counts as 59. SetAnimationFrame and
// GetAnimationFrame both use it, so a frame that is set reads back on the same scale.
float SkeletonRate_FrameGetSet() {
  if (!g_NewerRuntime) return RoomSpeed();
  return std::trunc(float(g_GameClock.GetFps()));
}

float SkeletonRate_Events() {
  if (!g_NewerRuntime) return RoomSpeed();
  return float(g_GameClock.GetFps());
}

// ---- Life -----------------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
  // Without usable data the pointers stay null and the object is an empty state, which is why the
  // methods test skeleton_, state_ or data_ before use.
  if (sprite && sprite->Data()) Init(sprite->Data());
}

CSkeletonInstance::CSkeletonInstance(SkeletonData* data) {
  if (data) Init(data);
}

// The state goes before the mix data it was built on, and the skeleton before the made attachments
// its slots may point to. data_ is not deleted, because the sprite's instances share it.
CSkeletonInstance::~CSkeletonInstance() {
  delete state_;
  delete stateData_;
  delete bounds_;
  delete skeleton_;
  for (Attachment* a : created_) delete a;
  // Atlases made here were not made by the reader: no page texture is freed.
  for (Atlas* a : createdAtlases_) delete a;
}

void CSkeletonInstance::Init(SkeletonData* data) {
  data_ = data;
  skeleton_ = new Skeleton(data);
  // The root's setup scale is remembered because Update overwrites the root's scale at each
  // changed pose. With a base of 0.5, an instance scale of 2 gives a root scale of 1.
  if (Bone* root = skeleton_->RootBone()) {
    baseXScale_ = root->data->scaleX;
    baseYScale_ = root->data->scaleY;
  }
  stateData_ = new AnimationStateData(data);
  state_ = new AnimationState(stateData_);
  state_->rendererObject = this;
  state_->listener = OnStateNotice;
  // A null name starts the first animation on track 0. This needs data_ and state_, so it comes
  // after both are set.
  if (!data->animations.empty()) SetAnimation(nullptr);
  // The skin comes before the setup pose, since the slots look up their setup attachments through
  // the skin.
  if (data->defaultSkin) skeleton_->SetSkin(data->defaultSkin);
  skeleton_->SetSlotsToSetupPose();
  bounds_ = new SkeletonBounds();
  // Never posed yet: the first pose must run even where nothing seems to change.
  forcePose = true;
}

CSkeletonInstance* SkeletonInstance_Of(CInstance* instance) {
  // The self of a routine may be a struct or the global object, which animate nothing.
  if (!Instance_OfSelf(instance)) return nullptr;
  // A state that already exists is returned as it is; the sprite is not looked at again here.
  if (instance->skeleton) return instance->skeleton;
  CSprite* s = Sprite_Data(instance->sprite_index);
  if (!s || s->kind != kSpriteSkeleton || !s->skeleton || !s->skeleton->IsValid()) return nullptr;
  instance->skeleton = new CSkeletonInstance(s->skeleton);
  return instance->skeleton;
}

// Starts from an empty state so that CopyFrom runs Init with the source's data. A null or empty
// source gives an empty copy, and the caller owns the result.
CSkeletonInstance* CSkeletonInstance::CopyOf(const CSkeletonInstance* source) {
  auto* copy = new CSkeletonInstance(static_cast<SkeletonData*>(nullptr));
  copy->CopyFrom(source);
  return copy;
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance* src) {
  if (!src || !src->data_) return;
  // A state that already has a skeleton keeps its own data. That is why the skin and attachments
  // below are carried over by name and not by pointer.
  if (!skeleton_) Init(src->data_);
  // The tracks: track 0 takes the source's animation of each track in turn.
  for (const auto& e : src->state_->tracks) {
    if (!e || !e->animation) continue;
    // Each animation replaces the one before on track 0, so the last track that has one wins: a
    // source playing tracks 0 and 2 leaves the copy playing the animation of track 2.
    TrackEntry* entry = state_->SetAnimation(0, e->animation, true);
    current_ = e->animation;
    if (entry && entry->mixDuration == 0) lastFrame = 0;
    // The copy stands where the source's track stands, not where its frame count says.
    if (entry) {
      // The time is copied as it stands, and dropping mixingFrom ends any blend, so the copy shows
      // the animation alone.
      entry->trackTime = e->trackTime;
      entry->mixingFrom.reset();
    }
  }
  // The skin by name.
  std::string skin;
  if (src->skeleton_ && src->skeleton_->skin) skin = src->skeleton_->skin->name;
  // A skin with an empty name cannot be looked up by name, so the default skin's name stands in
  // for it.
  if (src->skeleton_ && src->skeleton_->skin && skin.empty() && data_->defaultSkin)
    skin = data_->defaultSkin->name;
  if (!skin.empty()) skeleton_->SetSkinByName(skin);
  skeleton_->SetSlotsToSetupPose();
  // The region attachments the source made from sprites.
  for (size_t i = 0; i < src->created_.size(); ++i) {
    // created_ and createdAtlases_ run in parallel: entry i of one belongs to entry i of the
    // other, and they must always grow together.
    const Attachment* a = src->created_[i];
    if (a->type != AttachmentType::Region) continue;
    const auto* r = static_cast<const RegionAttachment*>(a);
    const Atlas* srcAtlas = src->createdAtlases_[i];
    // The copy gets an atlas, page and region of its own, because each state deletes what its two
    // lists hold. Sharing them would free them twice.
    Atlas* atlas = Atlas::CreateEmpty();
    AtlasPage* page = atlas->AddPage();
    if (!srcAtlas->pages.empty()) *page = *srcAtlas->pages[0];
    AtlasRegion* region = atlas->AddRegion();
    if (r->region) *region = *r->region;
    region->page = page;
    auto* copy = new RegionAttachment(*r);
    copy->SetRegion(region);
    // Copied after SetRegion so that the source's texture coordinates are the ones that remain.
    std::copy(r->uvs, r->uvs + 8, copy->uvs);
    copy->UpdateOffset();
    created_.push_back(copy);
    createdAtlases_.push_back(atlas);
  }
  // Runs after the made attachments are copied, because SetAttachment finds them by name in
  // created_. Slots are paired by index, up to the shorter of the two lists.
  for (size_t i = 0; i < src->skeleton_->slots.size() && i < skeleton_->slots.size(); ++i) {
    const Attachment* a = src->skeleton_->slots[i]->attachment;
    if (a) SetAttachment(skeleton_->slots[i]->data->name.c_str(), a->name.c_str(), false);
  }
  stateData_->mixes.clear();
  for (const auto& m : src->stateData_->mixes) stateData_->SetMix(m.from, m.to, m.duration);
  stateData_->defaultMix = src->stateData_->defaultMix;
  drawCollision = src->drawCollision;
  // With the source's frame as the previous one, the Update below sees no frame change and adds no
  // time to the track time copied above.
  lastFrame = src->lastFrame;
  const Skeleton& s = *src->skeleton_;
  // The next pose must see a change even where the source stands at x 0.
  skeleton_->x = -s.x;
  forcePose = true;
  // The root's scale is the magnitude times the base scale; the skeleton's sign says
  // whether it was mirrored, which passing the magnitude alone would lose.
  const Bone* root = s.RootBone();
  // Undoes the multiplication in Update. A root magnitude of 1, a mirrored sign and a base of 0.5
  // give 1 * -1 / 0.5 = -2, and Update turns that back into 0.5 * -2 = -1. A zero base cannot be
  // divided out.
  const auto unscale = [](float magnitude, float sign, float base) {
    return base != 0 ? magnitude * sign / base : magnitude * sign;
  };
  // The rotation is negated because Update stores the negated angle. With a null instance no posed
  // event is sent.
  Update(src->lastFrame, s.x, s.y, root ? unscale(root->scaleX, Sign(s.scaleX), baseXScale_) : 1,
         root ? unscale(root->scaleY, Sign(s.scaleY), baseYScale_) : 1, root ? -root->rotation : 0,
         nullptr, nullptr);
  // Forgets the direction, so that a lower frame at the next pose is not taken for a forward wrap.
  lastDirection = 0;
  forcePose = false;
}

// ---- Posing -----------------------------------------------------------------------------

void CSkeletonInstance::Update(float f, float x, float y, float sx, float sy, float a,
                               CInstance* instance, CSprite* sprite) {
  if (!skeleton_) return;
  const float X = baseXScale_ * sx, Y = baseYScale_ * sy;
  Bone* root = skeleton_->RootBone();
  // Compares against the values the last pose stored: the sign of the scale sits on the skeleton,
  // its magnitude and the negated angle on the root bone. A skeleton without a root never counts
  // as unchanged.
  const bool unchanged = !forcePose && f == lastFrame && x == skeleton_->x && y == skeleton_->y &&
                         root && std::fabs(X) == root->scaleX && std::fabs(Y) == root->scaleY &&
                         Sign(X) == skeleton_->scaleX && Sign(Y) == skeleton_->scaleY &&
                         root->rotation == -a;
  // With an instance the work goes on even for an unchanged pose, since its posed event may move
  // bones that the world transforms must then follow.
  if (unchanged && !instance) return;
  if (!unchanged) {
    CSprite* spr = sprite ? sprite : instance ? Sprite_Data(instance->sprite_index) : nullptr;
    const float n = GetAnimationFrames(spr, 0);
    // No animation or a zero rate gives a length of 0. The time step is then skipped, but the
    // tracks are still applied.
    if (n > 0) {
      float now = Math_FModPositive(f, n);
      const float old = Math_FModPositive(lastFrame, n);
      int32_t direction = 0;
      // A jump of half the animation or more says nothing about direction and counts as 0.
      if (std::fabs(now - old) < n / 2) direction = now > old ? 1 : old > now ? -1 : 0;
      // Playback that was running forward and now shows a lower frame has wrapped. With 30 frames,
      // going from 29 to 1 makes now 31, a step of 2 frames and not of -28.
      if (lastDirection > 0 && old > now) now += n;
      // Catches a wrap from the very end to the very start when no forward direction is known:
      // with 30 frames, 29.5 to 0.2 is a drop of 29.3, so now becomes 30.2.
      if (old - now >= n - 1) now += n;
      lastDirection = direction;
      const float duration = current_ ? current_->duration : 0.0f;
      // Frames become seconds as a share of the current animation: 2 of 30 frames in a 1.5 second
      // animation is 0.1 seconds.
      state_->Update((now - old) / n * duration);
    }
    state_->Apply(*skeleton_);
    lastFrame = f;
    skeleton_->x = x;
    skeleton_->y = y;
    skeleton_->scaleX = Sign(X);
    skeleton_->scaleY = Sign(Y);
    // Written after Apply, so the instance's scale and angle replace whatever the animation gave
    // the root for these values.
    if (root) {
      root->scaleX = std::fabs(X);
      root->scaleY = std::fabs(Y);
      root->rotation = -a;
    }
    forcePose = false;
  }
  // The event must fall between Apply and the world transforms. Earlier, the tracks would
  // overwrite the bones its handler sets; later, the changes would miss this pose.
  if (instance) Event_Perform(instance, instance, kEventOther, kSubEventPosed);
  skeleton_->UpdateWorldTransform();
  // The bounds are built from world positions, so they have to follow UpdateWorldTransform.
  bounds_->Update(*skeleton_, true);
}

void CSkeletonInstance::UpdateAtTime(float time, float x, float y, float sx, float sy, float a) {
  const TrackEntry* e = state_ ? state_->GetCurrent(0) : nullptr;
  const float frames = e && e->animation ? e->animation->duration * SkeletonRate_Events() : 0.0f;
  const float duration = current_ ? current_->duration : 0.0f;
  // Rounds to the nearest whole frame. At 30 frames per second, 1.01 seconds into a 2 second
  // animation is 30.3 of 60 frames, which gives 30.
  const float frame = duration > 0 ? std::floor(time / duration * frames + 0.5f) : 0.0f;
  Update(frame, x, y, sx, sy, a, nullptr, nullptr);
}

// Length in frames, not rounded: 2 seconds at a rate of 15 is 30. An empty track gives 0, which
// Update takes to mean there is nothing to advance.
float CSkeletonInstance::GetAnimationFrames(CSprite* sprite, int32_t track) const {
  const TrackEntry* e = state_ ? state_->GetCurrent(track) : nullptr;
  if (!e || !e->animation) return 0;
  return e->animation->duration * SkeletonRate_TrackClock(sprite);
}

void CSkeletonInstance::SetAnimationFrame(int32_t track, float frame) {
  TrackEntry* e = state_ ? state_->GetCurrent(track) : nullptr;
  const float r = SkeletonRate_FrameGetSet();
  if (!e || !e->animation || r <= 0) return;
  // The frame wraps within the animation and is then turned into seconds. At rate 30 with a 2
  // second animation, frame 70 becomes 10 of 60, or a third of a second.
  e->trackTime = Math_FModPositive(frame, e->animation->duration * r) / r;
  // A jump fires no events on the way.
  if (e->trackLast >= 0) e->trackLast = e->trackTime;
  // Needed because the instance's own frame may not have changed, and Update would then skip
  // applying the new track time.
  forcePose = true;
}

float CSkeletonInstance::GetAnimationFrame(int32_t track) const {
  const TrackEntry* e = state_ ? state_->GetCurrent(track) : nullptr;
  const float r = SkeletonRate_FrameGetSet();
  if (!e || !e->animation || r < 1) return 0;
  return Math_FModPositive(e->trackTime * r, e->animation->duration * r);
}

// ---- Tracks and mixes -------------------------------------------------------------------

bool CSkeletonInstance::SetAnimation(const char* name) {
  return SetAnimationExt(name, 0);
}

// The result tells whether a mix began on track 0, not whether the animation was found: false also
// covers an unknown name, a start without a mix and any other track, even where the animation was
// set.
bool CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
  if (!state_ || track < 0) return false;
  const Animation* a = nullptr;
  if (name)
    a = data_->FindAnimation(name);
  else if (track == 0 && !data_->animations.empty())
    a = data_->animations[0].get();
  if (!a) return false;
  TrackEntry* e = state_->SetAnimation(track, a, true);
  if (track != 0 || !e) return false;
  current_ = a;
  // Without a mix the new animation counts from frame 0, so the next step is measured from its
  // start. With a mix lastFrame stays, and time runs on evenly through the blend.
  if (e->mixDuration == 0) {
    lastFrame = 0;
    return false;
  }
  return true;
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (stateData_ && from && to) stateData_->SetMixByName(from, to, duration);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  // Tracks outside the current range are ignored.
  if (state_ && track >= 0 && track < state_->TrackCount()) state_->ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
  const TrackEntry* e = state_ ? state_->GetCurrent(track) : nullptr;
  return e && e->animation ? e->animation->name : std::string();
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const Animation* a = data_ && name ? data_->FindAnimation(name) : nullptr;
  if (!a) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

int32_t CSkeletonInstance::GetNamedAnimationFrames(const char* name) const {
  const Animation* a = data_ && name ? data_->FindAnimation(name) : nullptr;
  if (!a) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  // Rounds to the nearest frame: 1.02 seconds at rate 30 is 30.6, which gives 31.
  return int32_t(SkeletonRate_FrameGetSet() * a->duration + 0.5f);
}

std::vector<float> CSkeletonInstance::GetEventFrames(const char* animation,
                                                     const char* event) const {
  std::vector<float> out;
  const Animation* a = data_ && animation ? data_->FindAnimation(animation) : nullptr;
  if (!a) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", animation ? animation : "");
    return out;
  }
  const Timeline* t = a->EventTimeline();
  if (!t) {
    DebugConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", animation);
    return out;
  }
  // Positions are not rounded, so a key at 0.25 seconds with rate 30 is reported as 7.5. An event
  // keyed several times appears once for each key.
  const float r = SkeletonRate_Events();
  for (const Event& e : t->events)
    if (e.data && event && e.data->name == event) out.push_back(e.time * r);
  if (out.empty())
    DebugConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                         event ? event : "", animation);
  return out;
}

// ---- Skins and attachments --------------------------------------------------------------

void CSkeletonInstance::SetSkin(const char* name) {
  if (!skeleton_) return;
  // A null name selects the default skin, if the data has one.
  if (name)
    skeleton_->SetSkinByName(name);
  else if (data_->defaultSkin)
    skeleton_->SetSkin(data_->defaultSkin);
  // Puts the slots back to their setup state under the new skin, so attachments and colours set on
  // them before are lost.
  skeleton_->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
  return skeleton_ && skeleton_->skin ? skeleton_->skin->name : std::string();
}

// Searches the current skin first, then the other skins, then the attachments made from sprites;
// madeOnly goes straight to the last group. A null name empties the slot, and a name found nowhere
// leaves it as it was.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool madeOnly) {
  Slot* slot = skeleton_ && slotName ? skeleton_->FindSlot(slotName) : nullptr;
  if (!slot) return;
  if (!name) {
    slot->SetAttachment(nullptr);
    return;
  }
  const int32_t index = slot->data->index;
  if (!madeOnly) {
    if (skeleton_->skin)
      if (Attachment* a = skeleton_->skin->GetAttachment(index, name)) {
        slot->SetAttachment(a);
        return;
      }
    for (auto& skin : data_->skins) {
      if (skin.get() == skeleton_->skin) continue;
      if (Attachment* a = skin->GetAttachment(index, name)) {
        slot->SetAttachment(a);
        return;
      }
    }
  }
  // Made attachments belong to no slot and match by name alone. Among equal names the one made
  // first wins.
  for (Attachment* a : created_)
    if (a->name == name) {
      slot->SetAttachment(a);
      return;
    }
}

// Returns the caller's own pointer, not a stored string, so it is valid only as long as the
// caller's text.
const char* CSkeletonInstance::FindAttachment(const char* slotName, const char* name) const {
  if (!skeleton_ || !slotName || !name) return nullptr;
  const int32_t index = skeleton_->FindSlotIndex(slotName);
  if (index < 0) return nullptr;
  for (auto& skin : data_->skins)
    if (skin->GetAttachment(index, name)) return name;
  for (Attachment* a : created_)
    if (a->name == name) return name;
  return nullptr;
}

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const {
  const Slot* slot = skeleton_ && slotName ? skeleton_->FindSlot(slotName) : nullptr;
  return slot && slot->attachment ? slot->attachment->name : std::string();
}

bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, CSprite* sprite,
                                                   int32_t subimg, float xOffset, float yOffset,
                                                   float xscale, float yscale, float rotation,
                                                   uint32_t colour, float alpha) {
  if (!sprite || !name) return false;
  if (!sprite->HasEntries()) {
    OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                          sprite->name ? sprite->name : "");
    return false;
  }
  const TexturePageEntry* entry = sprite->EntryAt(sprite->WrapFrame(subimg));
  if (!entry) return false;
  if (entry->width != entry->cropWidth || entry->height != entry->cropHeight)
    DebugConsole->Output(
        "WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
        sprite->name ? sprite->name : "");
  const TextureRecord* tex = GR_Texture_Get(entry->texturePage);
  // Without a texture record the size of a texel falls back to 1, and the coordinates below stay
  // in pixels.
  const float tw = tex ? tex->texelWidth : 1.0f, th = tex ? tex->texelHeight : 1.0f;
  Atlas* atlas = Atlas::CreateEmpty();
  AtlasPage* page = atlas->AddPage();
  page->name = sprite->name ? sprite->name : "";
  page->rendererObject = entry->texturePage;
  page->width = tex ? tex->width : 0;
  page->height = tex ? tex->height : 0;
  AtlasRegion* region = atlas->AddRegion();
  // The loader below looks the region up by this name, so it must be set before the attachment is
  // made.
  region->name = name;
  region->page = page;
  region->x = entry->x;
  region->y = entry->y;
  region->width = region->originalWidth = entry->width;
  region->height = region->originalHeight = entry->height;
  region->u = float(entry->x) * tw;
  region->v = float(entry->y) * th;
  // The far edge uses the cropped size, the part present on the page. With x 64, a cropped width
  // of 32 and 256 texels across, u is 0.25 and u2 is 0.375.
  region->u2 = float(entry->x + entry->cropWidth) * tw;
  region->v2 = float(entry->y + entry->cropHeight) * th;
  std::string why;
  Attachment* made =
      AtlasAttachmentLoader(atlas).NewAttachment(AttachmentType::Region, name, name, &why);
  if (!made) {
    // Nothing else holds the atlas yet, so a failure has to free it here.
    delete atlas;
    return false;
  }
  auto* r = static_cast<RegionAttachment*>(made);
  r->width = float(entry->width);
  r->height = float(entry->height);
  r->x = xOffset - float(entry->xOffset);
  r->y = yOffset - float(entry->yOffset);
  r->scaleX = xscale;
  r->scaleY = yscale;
  r->rotation = rotation;
  // The low byte is red, then green, then blue, so 0x0000FF is pure red. Alpha comes from its own
  // argument.
  r->colour = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
               float((colour >> 16) & 0xFF) / 255.0f, alpha};
  // The corner offsets derive from the size, position, scale and rotation set above, so this must
  // come last.
  r->UpdateOffset();
  created_.push_back(r);
  createdAtlases_.push_back(atlas);
  return true;
}

// ---- Bones and slots ----------------------------------------------------------------

bool CSkeletonInstance::GetBoneData(const char* boneName, CDS_Map* map) const {
  // Reads the setup values, not the current pose. If the bone is unknown the map keeps its old
  // contents, because it is cleared only after this check.
  const Bone* b = skeleton_ && boneName ? skeleton_->FindBone(boneName) : nullptr;
  if (!b || !map) return false;
  DsMutexHold hold;
  map->Clear();
  const BoneData& d = *b->data;
  map->AddKeyValue("length", d.length);
  map->AddKeyValue("x", d.x);
  map->AddKeyValue("y", d.y);
  map->AddKeyValue("angle", d.rotation);
  map->AddKeyValue("xscale", d.scaleX);
  map->AddKeyValue("yscale", d.scaleY);
  map->AddKeyValue("parent", 0, d.parent ? d.parent->name.c_str() : "");
  return true;
}

bool CSkeletonInstance::GetBoneState(const char* boneName, CDS_Map* map) const {
  const Bone* b = skeleton_ && boneName ? skeleton_->FindBone(boneName) : nullptr;
  if (!b || !map) return false;
  DsMutexHold hold;
  map->Clear();
  map->AddKeyValue("x", b->x);
  map->AddKeyValue("y", b->y);
  map->AddKeyValue("angle", b->rotation);
  map->AddKeyValue("xscale", b->scaleX);
  map->AddKeyValue("yscale", b->scaleY);
  // World values date from the last UpdateWorldTransform. A change made with SetBoneState shows in
  // x, y and angle at once, but here only after the next pose.
  map->AddKeyValue("worldX", b->worldX);
  map->AddKeyValue("worldY", b->worldY);
  map->AddKeyValue("worldAngleX", b->WorldRotationX());
  map->AddKeyValue("worldAngleY", b->WorldRotationY());
  map->AddKeyValue("worldScaleX", b->WorldScaleX());
  map->AddKeyValue("worldScaleY", b->WorldScaleY());
  map->AddKeyValue("appliedAngle", b->appliedRotation);
  // For a root bone the key is left out, whereas GetBoneData stores an empty string.
  if (b->parent) map->AddKeyValue("parent", 0, b->parent->data->name.c_str());
  return true;
}

bool CSkeletonInstance::SetBoneData(const char* boneName, CDS_Map* map) {
  Bone* b = skeleton_ && boneName ? skeleton_->FindBone(boneName) : nullptr;
  if (!b || !map) return false;
  // Setup values are the sprite's: every instance of it sees the change.
  auto* d = const_cast<BoneData*>(b->data);
  DsMutexHold hold;
  ReadNumber(map, "length", &d->length);
  ReadNumber(map, "x", &d->x);
  ReadNumber(map, "y", &d->y);
  ReadNumber(map, "angle", &d->rotation);
  // baseXScale_ and baseYScale_ were read in Init, so a new root scale set here does not alter the
  // base this state already uses.
  ReadNumber(map, "xscale", &d->scaleX);
  ReadNumber(map, "yscale", &d->scaleY);
  return true;
}

// Changes the local pose only. A later Update that applies the tracks can overwrite it, so the
// posed event is the place to call this for a lasting effect.
bool CSkeletonInstance::SetBoneState(const char* boneName, CDS_Map* map) {
  Bone* b = skeleton_ && boneName ? skeleton_->FindBone(boneName) : nullptr;
  if (!b || !map) return false;
  DsMutexHold hold;
  ReadNumber(map, "x", &b->x);
  ReadNumber(map, "y", &b->y);
  ReadNumber(map, "angle", &b->rotation);
  ReadNumber(map, "xscale", &b->scaleX);
  ReadNumber(map, "yscale", &b->scaleY);
  return true;
}

// The top byte of a found colour is 0xFF, and the 64-bit result keeps it positive, so -1 can only
// mean that there is no such slot.
int64_t CSkeletonInstance::GetSlotColour(const char* slotName) const {
  const Slot* s = skeleton_ && slotName ? skeleton_->FindSlot(slotName) : nullptr;
  if (!s) return -1;
  // Clamps and then cuts off the fraction: 0.5 becomes 127.5 and is stored as 127.
  const auto byte = [](float c) { return uint32_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
  return int64_t(byte(s->colour.r) | byte(s->colour.g) << 8 | byte(s->colour.b) << 16 |
                 0xFF000000u);
}

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const {
  const Slot* s = skeleton_ && slotName ? skeleton_->FindSlot(slotName) : nullptr;
  return s ? s->colour.a : 1.0f;
}

void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour) {
  Slot* s = skeleton_ && slotName ? skeleton_->FindSlot(slotName) : nullptr;
  if (!s) return;
  // Only the low three bytes are used; the slot's alpha stays and is set by SetSlotAlpha.
  s->colour.r = float(colour & 0xFF) / 255.0f;
  s->colour.g = float((colour >> 8) & 0xFF) / 255.0f;
  s->colour.b = float((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha) {
  Slot* s = skeleton_ && slotName ? skeleton_->FindSlot(slotName) : nullptr;
  if (s) s->colour.a = alpha;
}

void CSkeletonInstance::GetSlotData(CDS_List* list) const {
  if (!skeleton_ || !list) return;
  DsMutexHold hold;
  // Adds one map per slot, in slot order, after whatever the list already holds.
  for (auto& s : skeleton_->slots) {
    if (!s->data) continue;
    const DsMapPair pairs[3] = {
        {"name", 0, s->data->name.c_str()},
        {"bone", 0, s->data->bone->name.c_str()},
        {"attachment", 0, s->attachment ? s->attachment->name.c_str() : "(none)"},
    };
    const RValue index(double(DsMap_CreateFromPairs(3, pairs)));
    list->Add(&index);
  }
}
