// The script properties of evaluation nodes, their prototype, and the 2D transform that
// composes a node's matrix.
#include <array>
#include <cstring>

#include "core/value_array.h"
#include "core/value_convert.h"
#include "gfx/matrices.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_track.h"
#include "vm/array_object.h"
#include "vm/runtime_error.h"

using namespace seqprop;

// Composes origin shift, scale, rotation and translation in that order, then multiplies the
// incoming matrix, as left operand, by the result and writes it back in place. The order matters:
// scale and rotation have to act about the origin point, and the position must be neither scaled
// nor turned. With an identity input, origin (8, 8), scale 2, angle 0 and position (100, 50), the
// point (8, 8) lands on (100, 50) and the point (0, 0) on (84, 34).
void Matrix_ApplyTransform2D(float matrix[16], float x, float y, float xscale, float yscale,
                             float angle, float xorigin, float yorigin) {
  Matrix44 local, step, product;
  Matrix_SetIdentity(local);
  // With a zero origin the identity set above already stands for this step, so no translation is
  // built.
  if (xorigin != 0.0f || yorigin != 0.0f) Matrix_BuildTranslation(local, -xorigin, -yorigin, 0.0f);
  Matrix_SetIdentity(step);
  step.m[0] = xscale;
  step.m[5] = yscale;
  Matrix_Multiply(product, local, step);
  // The scale held in step is already folded into product, so step can be reused for the rotation
  // and then for the translation; local and product take turns as output so that no multiply
  // writes over its own input.
  Matrix_BuildRotationZ(step, angle);
  Matrix_Multiply(local, product, step);
  Matrix_BuildTranslation(step, x, y, 0.0f);
  Matrix_Multiply(product, local, step);
  // The caller's matrix is both input and output, so it is copied out first and overwritten only
  // after the last multiply.
  Matrix44 in;
  std::memcpy(in.m, matrix, sizeof in.m);
  Matrix_Multiply(local, in, product);
  std::memcpy(matrix, local.m, sizeof local.m);
}

// Starts from identity rather than from the node's present matrix, so repeated rebuilds do not
// pile up. The parent node's matrix takes no part here.
void TrackEvalNode_RebuildMatrix(TrackEvalNode* node) {
  Matrix44 identity;
  Matrix_SetIdentity(identity);
  std::memcpy(node->matrix, identity.m, sizeof node->matrix);
  Matrix_ApplyTransform2D(node->matrix, node->posx, node->posy, node->scalex, node->scaley,
                          node->rotation, node->xorigin, node->yorigin);
}

namespace {

TrackEvalNode* Node(CInstance* self) {
  return Self<TrackEvalNode>(self);
}

// A single-precision field; `explicitBit` is set on a write, and `rebuild` composes the
// matrix again from the new value.
template <float TrackEvalNode::*Field, uint8_t explicitBit, bool rebuild>
RValue& NodeGetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  // The field holds single precision, so a script that writes 0.1 reads back about 0.100000001.
  return Number(result, double(Node(self)->*Field));
}
template <float TrackEvalNode::*Field, uint8_t explicitBit, bool rebuild>
RValue& NodeSetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  TrackEvalNode* n = Node(self);
  n->*Field = ToSingle(args[0]);
  // Properties registered with a bit of 0, such as posx, leave explicitValues as it was. Width
  // sets its bit but skips the rebuild, because it is no input of the matrix; xorigin does both.
  n->explicitValues |= explicitBit;
  if (rebuild) TrackEvalNode_RebuildMatrix(n);
  return result;
}

// Parameter-mask bits a whole write of these values gives the node.
constexpr int32_t kNodeMatrixMask = (1 << 14) | (1 << 15) | (1 << 8) | (1 << 19);
constexpr int32_t kNodeMultiplyMask = (1 << 10) | (1 << 20);
// This value also tells NodeSetColour which property name to put in its error message, so it has
// to stay different from kNodeMultiplyMask.
constexpr int32_t kNodeAddMask = 1 << 9;

RValue& NodeGetMatrix(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  TrackEvalNode* n = Node(self);
  const int64_t index = GetterIndex(args);
  if (HasIndex(index)) {
    // A negative index becomes a huge unsigned number, so this one comparison rejects both ends
    // and lets 0 to 15 through.
    if (uint64_t(index) > 15)
      VM_ThrowError("trying to access index %d from an array with 16 elements", int(index));
    return Number(result, double(n->matrix[index]));
  }
  // Whatever result held is released before the new array takes its place, and the array is sized
  // to 16 before its entries are written.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  Array_Resize(result.arr, 16);
  for (int32_t i = 0; i < 16; ++i) *Array_Entry(result.arr, i) = double(n->matrix[i]);
  return result;
}
// Writes the matrix alone and leaves posx, rotation, scalex and the rest unchanged. A later write
// to one of those calls TrackEvalNode_RebuildMatrix, which replaces everything stored here.
RValue& NodeSetMatrix(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  TrackEvalNode* n = Node(self);
  const int64_t index = SetterIndex(args);
  RValue* v = args[0];
  if (HasIndex(index)) {
    const int32_t i = int32_t(index);
    if (uint32_t(i) > 15u)
      VM_ThrowError("Trying to access index %d from an array with 16 elements", int(i));
    n->matrix[i] = ToSingle(v);
  } else {
    // Only an array of exactly 16 entries is accepted. The loop below reads all 16 without further
    // checks, so it depends on VM_ThrowError not returning.
    if (v->Kind() != KIND_ARRAY || !v->arr || !v->arr->items || Array_Length(v->arr) != 16)
      VM_ThrowError("Invalid array passed to matrix property");
    // All entries are converted into a local copy first, so the node's matrix changes only after
    // the last conversion has returned.
    float m[16];
    for (int32_t i = 0; i < 16; ++i) m[i] = ToSingle(Array_Entry(v->arr, i));
    std::memcpy(n->matrix, m, sizeof m);
  }
  // Reached by the single-entry write as well as by the whole write, so changing one entry marks
  // the full set of matrix bits.
  n->parameterMask |= kNodeMatrixMask;
  return result;
}

// The colour quadruples are stored red, green, blue, alpha; script sees alpha first.
template <float (TrackEvalNode::*Field)[4]>
RValue& NodeGetColour(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  const float* c = Node(self)->*Field;
  const int64_t index = GetterIndex(args);
  if (HasIndex(index)) {
    if (uint64_t(index) > 3)
      VM_ThrowError("trying to access index %d from an array with 4 elements", int(index));
    return Number(result, double(c[index]));
  }
  // The whole read turns the stored order round to alpha first: stored values 1, 0.5, 0.25, 0.75
  // come out as the array 0.75, 1, 0.5, 0.25.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  Array_Resize(result.arr, 4);
  *Array_Entry(result.arr, 0) = double(c[3]);
  *Array_Entry(result.arr, 1) = double(c[0]);
  *Array_Entry(result.arr, 2) = double(c[1]);
  *Array_Entry(result.arr, 3) = double(c[2]);
  return result;
}

// Accepts a four-entry array, alpha first, or a packed number. Both forms are gathered in a local
// quadruple in stored order and copied to the node in one go.
template <float (TrackEvalNode::*Field)[4], int32_t mask>
RValue& NodeSetColour(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  TrackEvalNode* n = Node(self);
  float* c = n->*Field;
  const int64_t index = SetterIndex(args);
  RValue* v = args[0];
  if (HasIndex(index)) {
    const int32_t i = int32_t(index);
    if (uint32_t(i) > 3u)
      VM_ThrowError("Trying to access index %d from an array with 4 elements", int(i));
    c[i] = ToSingle(v);
    // A write to one channel ends here, so parameterMask gains its bits only from a whole write.
    return result;
  }
  float next[4];
  if (v->Kind() == KIND_ARRAY) {
    if (!v->arr || !v->arr->items || Array_Length(v->arr) != 4) {
      if (mask == kNodeAddMask) VM_ThrowError("Invalid array passed to colorAdd property");
      VM_ThrowError("Invalid array passed to colorMultiply property");
    }
    next[3] = ToSingle(Array_Entry(v->arr, 0));
    next[0] = ToSingle(Array_Entry(v->arr, 1));
    next[1] = ToSingle(Array_Entry(v->arr, 2));
    next[2] = ToSingle(Array_Entry(v->arr, 3));
  } else {
    // The lowest byte is red, then green, blue and alpha, each divided by 255. For example
    // 0x40FF8000 gives red 0, green about 0.502, blue 1 and alpha about 0.251. A number whose top
    // byte is zero therefore sets alpha to 0.
    const uint32_t packed = uint32_t(RValue_ToInt32(v));
    for (int32_t i = 0; i < 4; ++i) next[i] = float(double((packed >> (8 * i)) & 0xFF) / 255.0);
  }
  std::memcpy(c, next, sizeof next);
  n->parameterMask |= mask;
  return result;
}

// The asset words mean something only for one track type; other nodes read `otherwise`.
bool NodeTrackIs(TrackEvalNode* n, int32_t type) {
  // A node without a track matches no type, so its asset properties read as their fallback values.
  return n->track && n->track->type == type;
}

template <int32_t type, bool second, int otherwise>
RValue& NodeGetAssetWord(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  TrackEvalNode* n = Node(self);
  // The type test comes before the read because the same words are shared by several properties.
  // Asking an audio node for spriteIndex gives -1, and asking it for instanceID gives -4.
  if (!NodeTrackIs(n, type)) return Number(result, otherwise);
  return Number(result, second ? n->assetValue.second : n->assetValue.index);
}

RValue& NodeGetSequence(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  TrackEvalNode* n = Node(self);
  // Here the fallback is the number -1 and not an object, so a script has to tell the two apart
  // before using the result.
  if (!NodeTrackIs(n, kTrackTypeSequence)) return Number(result, -1.0);
  return Object(result, n->assetValue.sequence);
}

RValue& NodeGetTrack(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Object(result, Node(self)->track);
}

RValue& NodeGetParent(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Object(result, Node(self)->parentNode);
}

// Returns one child when an index is given, otherwise an array of all direct children in list
// order; grandchildren are not included. The children form a linked list, so they are counted
// first, both to check the index and to size the array.
RValue& NodeGetActiveTracks(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  const int64_t index = GetterIndex(args);
  TrackEvalNode* first = Node(self)->firstChildNode;
  int32_t count = 0;
  for (TrackEvalNode* c = first; c; c = c->nextNode) ++count;
  if (HasIndex(index)) {
    // This check has to come before the walk below, which follows nextNode without testing for
    // null.
    if (index < 0 || index >= count) IndexOutside(index, count);
    TrackEvalNode* c = first;
    for (int64_t i = 0; i < index; ++i) c = c->nextNode;
    return Object(result, c);
  }
  // Up to 32 children fit in the stack buffer; from 33 on a heap array is used, and only that one
  // is deleted after ObjectArray has read it.
  VXObjectBase* inlineNodes[32];
  VXObjectBase** nodes = count <= 32 ? inlineNodes : new VXObjectBase*[size_t(count)];
  int32_t i = 0;
  for (TrackEvalNode* c = first; c; c = c->nextNode) nodes[i++] = c;
  ObjectArray(result, nodes, count);
  if (nodes != inlineNodes) delete[] nodes;
  return result;
}

using N = TrackEvalNode;

// The size must follow the number of entries: an extra entry fails to compile, but a missing one
// leaves a blank accessor at the end. Both spellings of the colour properties share the same
// functions and field, and the entries from spriteIndex on have no setter.
constexpr std::array<VXBuiltinAccessor, 28> kNodeAccessors = {{
    {"posx", NodeGetSingle<&N::posx, 0, true>, NodeSetSingle<&N::posx, 0, true>},
    {"posy", NodeGetSingle<&N::posy, 0, true>, NodeSetSingle<&N::posy, 0, true>},
    {"rotation", NodeGetSingle<&N::rotation, 0, true>, NodeSetSingle<&N::rotation, 0, true>},
    {"scalex", NodeGetSingle<&N::scalex, 0, true>, NodeSetSingle<&N::scalex, 0, true>},
    {"scaley", NodeGetSingle<&N::scaley, 0, true>, NodeSetSingle<&N::scaley, 0, true>},
    {"xorigin", NodeGetSingle<&N::xorigin, kEvalExplicitXOrigin, true>,
     NodeSetSingle<&N::xorigin, kEvalExplicitXOrigin, true>},
    {"yorigin", NodeGetSingle<&N::yorigin, kEvalExplicitYOrigin, true>,
     NodeSetSingle<&N::yorigin, kEvalExplicitYOrigin, true>},
    {"gain", NodeGetSingle<&N::gain, 0, false>, NodeSetSingle<&N::gain, 0, false>},
    {"pitch", NodeGetSingle<&N::pitch, 0, false>, NodeSetSingle<&N::pitch, 0, false>},
    {"falloff", NodeGetSingle<&N::falloff, 0, false>, NodeSetSingle<&N::falloff, 0, false>},
    {"width", NodeGetSingle<&N::width, kEvalExplicitWidth, false>,
     NodeSetSingle<&N::width, kEvalExplicitWidth, false>},
    {"height", NodeGetSingle<&N::height, kEvalExplicitHeight, false>,
     NodeSetSingle<&N::height, kEvalExplicitHeight, false>},
    {"imageindex", NodeGetSingle<&N::imageindex, kEvalExplicitImageIndex, false>,
     NodeSetSingle<&N::imageindex, kEvalExplicitImageIndex, false>},
    {"imagespeed", NodeGetSingle<&N::imagespeed, kEvalExplicitImageSpeed, false>,
     NodeSetSingle<&N::imagespeed, kEvalExplicitImageSpeed, false>},
    {"matrix", NodeGetMatrix, NodeSetMatrix},
    {"colormultiply", NodeGetColour<&N::colormultiply>,
     NodeSetColour<&N::colormultiply, kNodeMultiplyMask>},
    {"colourmultiply", NodeGetColour<&N::colormultiply>,
     NodeSetColour<&N::colormultiply, kNodeMultiplyMask>},
    {"coloradd", NodeGetColour<&N::coloradd>, NodeSetColour<&N::coloradd, kNodeAddMask>},
    {"colouradd", NodeGetColour<&N::coloradd>, NodeSetColour<&N::coloradd, kNodeAddMask>},
    {"spriteIndex", NodeGetAssetWord<kTrackTypeGraphic, false, -1>, nullptr},
    {"emitterIndex", NodeGetAssetWord<kTrackTypeAudio, false, -1>, nullptr},
    {"soundIndex", NodeGetAssetWord<kTrackTypeAudio, true, -1>, nullptr},
    {"instanceID", NodeGetAssetWord<kTrackTypeInstance, false, -4>, nullptr},
    {"sequenceID", NodeGetAssetWord<kTrackTypeSequence, true, -1>, nullptr},
    {"sequence", NodeGetSequence, nullptr},
    {"track", NodeGetTrack, nullptr},
    {"parent", NodeGetParent, nullptr},
    {"activeTracks", NodeGetActiveTracks, nullptr},
}};

}  // namespace

// Runs from the constructor of each TrackEvalNode, with the one g_SequencePrototypes.evalNode slot
// shared by them all. The accessor table has static storage, so its pointer stays valid after the
// call.
void BuildSequenceEvalNodePrototype(TrackEvalNode* node) {
  VXObject_SetupBuiltinPrototype(node, &g_SequencePrototypes.evalNode, "SequenceEvalNode",
                                 "SequenceEvalNodePrototype", kNodeAccessors.data(),
                                 int(kNodeAccessors.size()));
}
