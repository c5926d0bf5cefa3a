// Track evaluation: one node per evaluated track, matched by position in the walk and
// reused while the head stays on its frame; parameter sub-tracks with their creation
// masks; local matrices and the combination with the parent node; the loop-mode step.
#include "sequence/sequence_evaluation.h"

#include <cmath>
#include <cstring>

#include "core/func_math.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_track.h"
#include "vm/gc_hooks.h"

namespace {

// What each parameter sub-type writes (see the sub-type table of the track properties).
struct SequenceParameterRow {
  int32_t subType;
  bool realOnly;
  bool colour;          // a packed colour spread over a quadruple
  float colourDefault;  // written when a colour track gives nothing
  // Mask bits are 1 << subType, as 5 gives 0x20. Sub-types 8 and 19 share both their bits
  // (0x80100), and so do 10 and 20 (0x100400), because each pair writes the same field.
  int32_t bits;
  uint8_t explicitFlag;
};

const SequenceParameterRow kSequenceParameterRows[] = {
    {5, true, false, 0, 0x20, 0},
    {6, true, false, 0, 0x40, 0},
    {7, true, false, 0, 0x80, 0},
    {8, false, false, 0, 0x80100, 0},
    {9, false, true, 0.0f, 0x200, 0},
    {10, false, true, 1.0f, 0x100400, 0},
    {14, false, false, 0, 0x4000, 0},
    {15, false, false, 0, 0x8000, 0},
    {16, false, false, 0, 0x10000, 0},
    {17, true, false, 0, 0x20000, kEvalExplicitImageSpeed},
    {18, true, false, 0, 0x40000, kEvalExplicitImageIndex},
    {19, false, false, 0, 0x80100, 0},
    {20, false, true, 1.0f, 0x100400, 0},
    {22, false, false, 0, 0x400000, kEvalExplicitWidth},
    {23, false, false, 0, 0x800000, kEvalExplicitHeight},
};

const SequenceParameterRow* SequenceParameter_Row(int32_t subType) {
  // Sub-types without a row give null, and the caller then writes no value for them.
  for (const SequenceParameterRow& r : kSequenceParameterRows)
    if (r.subType == subType) return &r;
  return nullptr;
}

bool SequenceTrack_IsParameterType(int32_t type) {
  return type == kTrackTypeReal || type == kTrackTypeColor || type == kTrackTypeBool ||
         type == kTrackTypeString;
}

// The node fields of a non-colour row, channel 0 and (when there is one) channel 1.
void SequenceParameter_Fields(TrackEvalNode* n, int32_t subType, float** a, float** b) {
  *a = *b = nullptr;
  // Colour and unlisted sub-types leave both pointers null, so the caller tests each pointer
  // before reading a channel.
  switch (subType) {
    case 5:
      *a = &n->gain;
      break;
    case 6:
      *a = &n->pitch;
      break;
    case 7:
      *a = &n->falloff;
      break;
    case 8:
    case 19:
      *a = &n->rotation;
      break;
    case 14:
      *a = &n->posx;
      *b = &n->posy;
      break;
    case 15:
      *a = &n->scalex;
      *b = &n->scaley;
      break;
    case 16:
      *a = &n->xorigin;
      *b = &n->yorigin;
      break;
    case 17:
      *a = &n->imagespeed;
      break;
    case 18:
      *a = &n->imageindex;
      break;
    case 22:
      *a = &n->width;
      break;
    case 23:
      *a = &n->height;
      break;
    default:
      break;
  }
}

// The value of a sub-track: only real and colour tracks (at the end of the link chain)
// give one; other parameter tracks contribute nothing.
bool SequenceParameter_Read(CSequenceBaseTrack* sub, int32_t channel, float f, float L,
                            float* out) {
  return sub->GetValueFollowingLinks(channel, f, L, out);
}

void SequenceParameter_Apply(CSequenceBaseTrack* sub, const SequenceParameterRow& row,
                             TrackEvalNode* n, float f, float L) {
  if (row.colour) {
    float* quad = row.subType == 9 ? n->coloradd : n->colormultiply;
    float packedBits = 0.0f;
    if (SequenceParameter_Read(sub, 0, f, L, &packedBits)) {
      uint32_t packed;
      // The colour's 32 bits travel inside a float, so they are copied out bitwise; a numeric
      // conversion would change them. Packed 0x80FF0040 gives 0.251, 0, 1 and 0.502, lowest byte
      // first.
      std::memcpy(&packed, &packedBits, sizeof packed);
      quad[0] = float(double(packed & 0xFF) / 255.0);
      quad[1] = float(double((packed >> 8) & 0xFF) / 255.0);
      quad[2] = float(double((packed >> 16) & 0xFF) / 255.0);
      quad[3] = float(double((packed >> 24) & 0xFF) / 255.0);
    } else {
      // The defaults are neutral: 0 for the added colour and 1 for the multiplied one.
      for (int i = 0; i < 4; ++i) quad[i] = row.colourDefault;
    }
  } else {
    float* a;
    float* b;
    SequenceParameter_Fields(n, row.subType, &a, &b);
    if (a) SequenceParameter_Read(sub, 0, f, L, a);
    if (b) SequenceParameter_Read(sub, 1, f, L, b);
  }
  // The bits are set even when the read gave no value, so the parameter still counts as written
  // for the masks and the parent combination.
  n->parameterMask |= row.bits;
  n->explicitValues |= row.explicitFlag;
}

// Values the node takes from its parent: copied when only the parent has them, else
// combined (colours, audio values and image speed multiply or add; image index adds).
void SequenceNode_CombineWithParent(TrackEvalNode* n, const TrackEvalNode* p) {
  // Both masks are read before the union is stored, because the groups need to know which side had
  // a value. The union also passes inherited bits on to the node's own children.
  const int32_t own = n->parameterMask, theirs = p->parameterMask;
  const int32_t mask = own | theirs;
  n->parameterMask = mask;
  const auto group = [&](int32_t bits, auto combine, auto copy) {
    // With the bit in neither mask the field stays as an earlier pass left it. A creation value
    // that was already combined is therefore not multiplied a second time.
    if (!(mask & bits)) return;
    if ((theirs & bits) && !(own & bits)) {
      copy();
    } else {
      // This also runs when only the node has the value, using the parent's field as it stands. A
      // gain of 0.5 under a parent gain of 0.5 becomes 0.25.
      combine();
    }
  };
  group(
      0x100400,
      [&] {
        for (int i = 0; i < 4; ++i) n->colormultiply[i] *= p->colormultiply[i];
      },
      [&] { std::memcpy(n->colormultiply, p->colormultiply, sizeof n->colormultiply); });
  group(
      0x200,
      [&] {
        for (int i = 0; i < 4; ++i) n->coloradd[i] += p->coloradd[i];
      },
      [&] { std::memcpy(n->coloradd, p->coloradd, sizeof n->coloradd); });
  group(
      0x20, [&] { n->gain *= p->gain; }, [&] { n->gain = p->gain; });
  group(
      0x40, [&] { n->pitch *= p->pitch; }, [&] { n->pitch = p->pitch; });
  group(
      0x80, [&] { n->falloff *= p->falloff; }, [&] { n->falloff = p->falloff; });
  group(
      0x20000, [&] { n->imagespeed *= p->imagespeed; }, [&] { n->imagespeed = p->imagespeed; });
  group(
      0x40000, [&] { n->imageindex += p->imageindex; }, [&] { n->imageindex = p->imageindex; });
}

}  // namespace

TrackEvalNode* TrackEvalNode_AcquireNext(VXObjectBase* parent, TrackEvalNode*** cursor) {
  TrackEvalNode** link = *cursor;
  TrackEvalNode* node = *link;
  if (!node) {
    node = new TrackEvalNode();
    // Top-level nodes hang from the sequence instance, so their parentNode stays null and they
    // combine with nothing.
    if (parent && parent->objectKind == kSequenceKindEvalNode)
      node->parentNode = static_cast<TrackEvalNode*>(parent);
    GC_WriteBarrier(parent, node);
    *link = node;
  }
  *cursor = &node->nextNode;
  return node;
}

// The flags are cleared each time the parameter tracks are evaluated, so the answer describes the
// last such pass. Sub-types not listed here give false.
bool TrackEvalNode_HasExplicitValue(const TrackEvalNode* node, int32_t subType) {
  uint8_t bit = 0;
  switch (subType) {
    case 24:
      bit = kEvalExplicitXOrigin;
      break;
    case 25:
      bit = kEvalExplicitYOrigin;
      break;
    case 17:
      bit = kEvalExplicitImageSpeed;
      break;
    case 18:
      bit = kEvalExplicitImageIndex;
      break;
    case 22:
      bit = kEvalExplicitWidth;
      break;
    case 23:
      bit = kEvalExplicitHeight;
      break;
    default:
      return false;
  }
  return (node->explicitValues & bit) != 0;
}

void SequenceTrack_EvaluateParameterTracks(CSequenceBaseTrack* track, float f, float L,
                                           TrackEvalNode* n, int32_t m) {
  // Bit 16, the origin, is never remembered as a finished creation value. The origin is zeroed
  // below on each pass, so its creation track has to be read again each time.
  m &= ~int32_t(1 << 16);
  n->creationMask &= m;
  // A set bit in C means that the creation track of that sub-type has already given its value and
  // is skipped.
  int32_t C = n->creationMask;
  n->xorigin = n->yorigin = 0.0f;
  n->parameterMask = 0;
  n->explicitValues = 0;
  for (CSequenceBaseTrack* sub = track->firstSubTrack; sub; sub = sub->nextTrack) {
    if (!SequenceTrack_IsParameterType(sub->type) || !sub->IsEnabled()) continue;
    const int32_t sType = sub->subType;
    // The shift count is kept to 0..31, so sub-types 32 apart would share a bit.
    const int32_t b = int32_t(1u << (uint32_t(sType) & 31u));
    if (sub->isCreationTrack) {
      if (C & b) continue;
      // The value counts as created only if no earlier sub-track wrote this parameter in the
      // current pass.
      if (!(n->parameterMask & b)) C |= b;
    } else {
      // An ordinary track takes the parameter over, so a creation track may write it again later.
      C &= ~b;
    }
    // The lookup follows the mask update, so a sub-type without a row still changes the creation
    // mask.
    const SequenceParameterRow* row = SequenceParameter_Row(sType);
    if (!row) continue;
    if (row->realOnly && sub->type != kTrackTypeReal) continue;
    // Bool and string tracks have no value to give; they only take part in the masks.
    if (sub->type != kTrackTypeReal && sub->type != kTrackTypeColor) continue;
    // A creation track yields to a value written earlier in this pass. The row's bits are tested,
    // so a rotation from sub-type 8 also blocks a creation track of sub-type 19.
    if (sub->isCreationTrack && (n->parameterMask & row->bits)) continue;
    SequenceParameter_Apply(sub, *row, n, f, L);
  }
  n->creationMask = C & m;
}

void Sequence_EvaluateTracks(CLayerSequenceElement* element, CSequence* sequence,
                             CSequenceInstance* instance, TrackEvalNode** cursor,
                             VXObjectBase* parent, Matrix44& matrix,
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack,
                             float frame, float previousHead, float direction, bool force) {
  const float L = sequence ? sequence->length : 0.0f;
  TrackEvalNode* previous = nullptr;
  for (CSequenceBaseTrack* t = firstTrack; t; t = t->nextTrack) {
    // Skipped tracks take no node and are passed over before the push, which keeps each push
    // matched by the pop at the end of the loop.
    if (SequenceTrack_IsParameterType(t->type) || !t->IsEnabled()) continue;
    SequenceEvalStack_Push(t);
    TrackEvalNode* node = TrackEvalNode_AcquireNext(parent, &cursor);
    // After the first sibling the link to this node sits in the previous node, so that reference
    // is reported to the collector too.
    if (previous) GC_WriteBarrier(previous, node);
    previous = node;
    // Nodes are matched by position, so enabling or disabling an earlier sibling can hand this
    // node to another track. The track is therefore stored on every visit.
    node->track = t;
    GC_WriteBarrier(node, t);
    const bool evaluated = force || node->lastEvalFrame != frame;
    TrackEvalNode* parentNode = node->parentNode;
    if (evaluated) {
      // A bit is 0 only where the parent has a value that is not a finished creation value, such
      // as an animated one. The child then forgets its own creation value and reads it afresh,
      // since the stored one already contains the parent's previous value. Example: an animated
      // parent gain sets 0x20 in its parameterMask but not in its creationMask, so the child's
      // gain is read again before it is multiplied.
      const int32_t incoming =
          parentNode ? (parentNode->creationMask | ~parentNode->parameterMask) : int32_t(~0);
      SequenceTrack_EvaluateParameterTracks(t, frame, L, node, incoming);
      node->lastEvalFrame = frame;
    }
    // The kind steps that add to the origin the matrix is built from.
    if (t->type == kTrackTypeGraphic) {
      // This step also runs on reused nodes, with the flag telling it so; the origin phase of a
      // nested sequence is limited to evaluated ones.
      SequenceTrack_GraphicStep(node, t, sequence, instance, frame, previousHead, evaluated);
    } else if (t->type == kTrackTypeSequence && evaluated) {
      SequenceTrack_SequenceStep(0, element, sequence, instance, node, t, matrix, frame,
                                 previousHead, direction, evaluated);
    }
    if (evaluated) {
      TrackEvalNode_RebuildMatrix(node);
      // The parent's origin is added after the child's local transform, so an origin of (16, 8)
      // moves the child by that much in the parent's space. Bit 0 of the parent track's traits
      // turns this off.
      if (parentNode && parentTrack && !(parentTrack->traits & 1)) {
        Matrix44 local, shift, out;
        std::memcpy(local.m, node->matrix, sizeof local.m);
        Matrix_BuildTranslation(shift, parentNode->xorigin, parentNode->yorigin, 0.0f);
        Matrix_Multiply(out, local, shift);
        std::memcpy(node->matrix, out.m, sizeof out.m);
      }
      // Done only in an evaluated pass, because it changes the node's fields in place and a repeat
      // on a reused node could apply the parent twice.
      if (parentNode) SequenceNode_CombineWithParent(node, parentNode);
    }
    const Matrix44 saved = matrix;
    Matrix44 local;
    std::memcpy(local.m, node->matrix, sizeof local.m);
    // The product is rebuilt for reused nodes as well, so a moved element still carries its tracks
    // along while the head stands still.
    Matrix_Multiply(matrix, local, saved);
    // The kind steps that work in the node's world transform.
    if (t->type == kTrackTypeSequence) {
      SequenceTrack_SequenceStep(1, element, sequence, instance, node, t, matrix, frame,
                                 previousHead, direction, evaluated);
    } else if (t->type == kTrackTypeAudio) {
      SequenceTrack_AudioStep(sequence, instance, node, t, matrix, frame, previousHead, direction);
    } else if (t->type == kTrackTypeInstance) {
      SequenceTrack_InstanceStep(element, sequence, instance, node, t, matrix, frame);
    }
    if (t->firstSubTrack) {
      TrackEvalNode** childCursor = &node->firstChildNode;
      // Passing evaluated as the force flag re-evaluates the whole subtree whenever this node was,
      // since the children hold values combined from it.
      Sequence_EvaluateTracks(element, sequence, instance, childCursor, node, matrix, t,
                              t->firstSubTrack, frame, previousHead, direction, evaluated);
    }
    matrix = saved;
    SequenceEvalStack_Pop();
  }
}

void Sequence_EvaluateInstance(CLayerSequenceElement* element, CSequence* sequence,
                               CSequenceInstance* instance, const Matrix44& elementMatrix) {
  if (!sequence || !instance) return;
  SequenceEvalScope scope(sequence);
  Matrix44 matrix = elementMatrix;
  // The walk changes the local matrix copy, so the caller's transform is left alone. Force is
  // false, and nodes already at this head position are reused.
  Sequence_EvaluateTracks(element, sequence, instance, &instance->firstEvalNode, instance, matrix,
                          nullptr, sequence->firstTrack, instance->headPosition,
                          instance->lastHeadPosition, instance->headDirection, false);
}

void Sequence_ApplyLoopMode(const CSequence* sequence, float* head, float* direction,
                            bool* finished, bool* wrapped) {
  if (!sequence) return;
  *finished = false;
  // finished has been cleared by now, even for a head that is not a number. wrapped is only ever
  // set to true here, so the caller must give it a starting value.
  const float L = sequence->length;
  float h = *head;
  if (std::isnan(h)) return;
  switch (sequence->loopmode) {
    case 0:
      if (h <= 0.0f) {
        h = 0.0f;
        // The direction test lets a forward sequence stand at 0 without finishing. At the other
        // end, length 60 with a head of 61.5 moving forward gives 60 and finished.
        if (*direction < 0.0f) *finished = *wrapped = true;
      } else if (h >= L) {
        h = L;
        if (*direction > 0.0f) *finished = *wrapped = true;
      }
      break;
    case 1:
      // The end belongs to the next round: with length 60, a head of 60 becomes 0 and one of 65
      // becomes 5.
      if (h < 0.0f || h >= L) {
        *wrapped = true;
        h = Math_FModPositive(h, L);
      }
      break;
    case 2: {
      // A head below 0 is mirrored and then always reflected; one inside stays.
      if (h < 0.0f) {
        h = -h;
      } else if (h < L) {
        break;
      }
      const float q = h / L;
      // Converting an out-of-range float to an integer is undefined, so such quotients, including
      // those from a length of 0, use INT32_MIN. It is even and counts as a forward pass.
      const int32_t n =
          (std::isnan(q) || q >= 2147483648.0f || q < -2147483648.0f) ? INT32_MIN : int32_t(q);
      h = Math_FModPositive(h, L);
      // Odd passes run backwards. With length 60, a head of 70 is in pass 1 and becomes 60 - 10 =
      // 50 with direction -1, while 130 is in pass 2 and becomes 10 with direction 1. A head of
      // exactly 60 stays at 60 and turns back.
      if (n & 1) {
        h = L - h;
        *direction = -1.0f;
      } else {
        *direction = 1.0f;
      }
      *wrapped = true;
      break;
    }
    default:
      break;
  }
  *head = h;
}
