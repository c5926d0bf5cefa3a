// The per-instance built-in variables (x, speed, alarm, sprite_index, image_*, path_*,
// timeline_*, layer ...): the getters and setters behind each entry of the instance group
// of the built-in variable table, the sprite and transform operations they call, and the
// services of the sprite, layer and display modules they read through.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;
class CSkeletonInstance;

// Registers the instance group in the table's fixed order (the names and which can be
// set come from run/builtin_var_table.h) and gives new instances their accessor
// properties when the game runs in the object-runtime mode.
void BuiltinVariables_RegisterInstance();

// ---- Sprite and transform state ---------------------------------------------------------

// Instance_SetSpriteIndex (declared with the object change in run/instance_lists.h) is
// defined with these: nothing when the sprite is unchanged; otherwise the remembered frame
// count is forgotten, the skeletal state replaced (a skeleton sprite gets a new one),
// image_index reset to 0 when it lies past the new sprite's frames, and the box marked
// dirty.

// Stores the frame; a sprite timed by a sequence track also moves its play-head.
void Instance_SetImageIndex(CInstance* instance, float index);
void Instance_SetMaskIndex(CInstance* instance, int32_t mask);
void Instance_SetImageXScale(CInstance* instance, float scale);
void Instance_SetImageYScale(CInstance* instance, float scale);
void Instance_SetImageAngle(CInstance* instance, float angle);
// Flag 0x4000 exactly when scale 1, angle 0, white blend and alpha 1.
void Instance_UpdatePlainTransformFlag(CInstance* instance);
// image_index, first rescaled for a skeleton whose animation length changed; 0 for an
// object that is no instance.
float Instance_GetImageIndex(CInstance* instance);
// The frames of the instance's sprite (of its skeleton animation for skeleton sprites);
// 0 when the sprite does not exist.
int32_t Instance_GetImageNumber(CInstance* instance);

// The twelve alarms; indices outside 0..11 are ignored and read as -1.
int32_t Instance_GetAlarm(const CInstance* instance, int32_t index);
void Instance_SetAlarm(CInstance* instance, int32_t index, int32_t steps);

// ---- Services of later modules -------------------------------------------------------

// What the instance variables read of a sprite.
struct InstanceSpriteFacts {
  int32_t width, height;
  int32_t originX, originY;
  int32_t frameCount;
  bool skeleton;  // a skeletal sprite
};

// Registered by the sprite and skeletal-animation module at start-up; tests fill them
// with fake sprites. Without `facts` no sprite exists; without the skeleton hooks no
// instance gets skeletal state; without the timing hooks no sprite is sequence-timed.
struct InstanceSpriteHooks {
  bool (*facts)(int32_t sprite, InstanceSpriteFacts* out) = nullptr;  // false: no sprite
  CSkeletonInstance* (*newSkeleton)(int32_t sprite) = nullptr;
  // The frame count of the instance's skeleton animation.
  int32_t (*skeletonFrameCount)(CInstance* instance) = nullptr;
  float (*skeletonFrame)(CSkeletonInstance* skeleton) = nullptr;
  void (*setSkeletonFrame)(CSkeletonInstance* skeleton, int32_t frame) = nullptr;
  // The sprite's frame-timing track: its keyframe count (0 without one), and keyframe
  // k's start and length in sequence time.
  int32_t (*timingKeyframeCount)(int32_t sprite) = nullptr;
  void (*timingKeyframe)(int32_t sprite, int32_t k, float* start, float* length) = nullptr;
};
extern InstanceSpriteHooks g_InstanceSpriteHooks;

// Registered by the layer module and the renderer at start-up; while null there are no
// layers (layer reads -1) and no anti-aliasing levels (display_aa reads 0).
struct InstanceVariableHooks {
  // True when the current room has the layer; *dynamic tells whether it was made at run
  // time for a depth.
  bool (*findLayer)(int32_t layerId, bool* dynamic) = nullptr;
  // Puts the instance on the room's layer of that id, when the room has one.
  void (*addToLayer)(CRoom* room, int32_t layerId, CInstance* instance) = nullptr;
  int32_t (*displayAALevels)() = nullptr;
};
extern InstanceVariableHooks g_InstanceVariableHooks;
