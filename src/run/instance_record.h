// The saved-instance record (saved rooms and saved games) and the whole-state copy of
// an instance; the member functions live on CInstance (vm/instance.h), this header
// holds what the record needs beside them.
#pragma once
#include <cstdint>

class CSkeletonInstance;

// The skeletal-animation subsystem registers the copy of an instance's skeleton at
// start-up (a later module: reached through this hook). While it is null a copied
// instance is left without skeleton.
struct InstanceRecordHooks {
  CSkeletonInstance* (*copySkeleton)(const CSkeletonInstance* source) = nullptr;
};
extern InstanceRecordHooks g_InstanceRecordHooks;

// Whether a record may name this variable id: a registered built-in variable or a
// registered variable name.
bool InstanceRecord_IsKnownVariableId(int32_t id);

// The smallest number of bytes one variable takes in a record: its id and the kind
// word of its value.
constexpr int32_t kInstanceRecordMinVariableBytes = 8;
