// The skeleton JSON reader.
//
// A skeleton text is one JSON object:
//
//   "skeleton":   {"width": n, "height": n}                          (optional)
//   "bones":      [{"name", "parent", "length", "x", "y", "rotation", "scaleX", "scaleY",
//                   "shearX", "shearY"}]          parents come before their children
//   "slots":      [{"name", "bone", "color": "rrggbbaa", "dark": "rrggbb",
//                   "attachment": setup attachment name,
//                   "blend": "normal" | "additive" | "multiply" | "screen"}]
//   "skins":      [{"name", "attachments": {slot: {attachment name: attachment}}}]
//                 or the older object form {skin name: {slot: {...}}}; the skin named
//                 "default" is the default skin
//   attachment:   {"type": "region" (default) | "mesh" | "boundingbox" | "clipping" |
//                  "point" | "path", "name", "path", ...}
//                 region: "x", "y", "rotation", "scaleX", "scaleY", "width", "height", "color"
//                 mesh: "uvs", "triangles", "vertices", "hull", "width", "height", "color"
//                 boundingbox: "vertexCount", "vertices"; clipping: the same and "end" (slot)
//                 point: "x", "y", "rotation"; path: "vertexCount", "vertices", "closed",
//                 "constantSpeed", "lengths"
//                 "vertices" is x, y per vertex, or (when longer than 2 x vertexCount,
//                 or than the uvs for a mesh) weighted: per vertex a bone count n, then n
//                 times bone index, x, y, weight
//   "events":     {name: {"int", "float", "string"}}
//   "animations": {name: {
//                   "bones": {bone: {"rotate": [{"time", "angle"}], "translate": [{"time",
//                             "x", "y"}], "scale": [...], "shear": [...]}},
//                   "slots": {slot: {"attachment": [{"time", "name"}], "color": [{"time",
//                             "color"}], "twoColor": [{"time", "light", "dark"}]}},
//                   "deform": {skin: {slot: {attachment: [{"time", "offset", "vertices"}]}}},
//                   "events": [{"time", "name", "int", "float", "string"}],
//                   "drawOrder": [{"time", "offsets": [{"slot", "offset"}]}]}}
//   keys of a timeline take "curve": "stepped" or [cx1, cy1, cx2, cy2] (bezier), else
//   they are linear.
//
// Constraints ("ik", "transform", "path") are not run: each is named on the debug console
// and skipped, and bones keep their animated pose. Binary skeleton data is refused. Unknown
// keys are ignored.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "sprite/skeleton/skeleton_runtime.h"

namespace skel {
namespace {

using J = json_object;

// Accepts a null or non-object o, so lookups can be chained without checks. json-c represents a
// JSON null as a null pointer, so a key holding null looks the same as an absent one. The result
// is borrowed from the tree and must not be released.
J* Get(J* o, const char* key) {
  J* v = nullptr;
  return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)
             ? v
             : nullptr;
}

// A value of the wrong type, such as a number written as a string, gives the fallback rather than
// an error.
float Num(J* o, const char* key, float fallback) {
  J* v = Get(o, key);
  if (!v) return fallback;
  if (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))
    return float(json_object_get_double(v));
  return fallback;
}

// Whole numbers written as 3.0 are accepted and fractions are cut towards zero, so 2.7 gives 2.
int32_t Int(J* o, const char* key, int32_t fallback) {
  J* v = Get(o, key);
  if (!v) return fallback;
  if (json_object_is_type(v, json_type_int)) return int32_t(json_object_get_int(v));
  if (json_object_is_type(v, json_type_double)) {
    const double d = json_object_get_double(v);
    // Converting a double that does not fit int32_t is undefined, so values from 2e9 upwards in
    // size, infinities and NaN take the fallback.
    return std::isfinite(d) && std::fabs(d) < 2e9 ? int32_t(d) : fallback;
  }
  return fallback;
}

// Copies by length, so the text may contain a zero character and outlives the JSON tree. An empty
// string in the file is returned as empty, not replaced by the fallback.
std::string Str(J* o, const char* key, const char* fallback = "") {
  J* v = Get(o, key);
  if (v && json_object_is_type(v, json_type_string))
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
  return fallback;
}

bool Bool(J* o, const char* key, bool fallback) {
  J* v = Get(o, key);
  return v && json_object_is_type(v, json_type_boolean) ? json_object_get_boolean(v) != 0
                                                        : fallback;
}

// False for a key that holds JSON null, because Get cannot tell it from a missing one.
bool Has(J* o, const char* key) {
  return Get(o, key) != nullptr;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "rrggbb" or "rrggbbaa"; anything else leaves the colour.
void ParseColour(const std::string& s, Colour* c) {
  if (s.size() != 6 && s.size() != 8) return;
  // Starting from the current colour lets a six-digit text keep the existing alpha. "ff8000" gives
  // 1, 128/255 (about 0.502) and 0.
  float ch[4] = {c->r, c->g, c->b, c->a};
  for (size_t i = 0; i < s.size() / 2; ++i) {
    const int hi = Hex(s[2 * i]), lo = Hex(s[2 * i + 1]);
    // The channels are collected in ch first, so a bad digit late in the text leaves the whole
    // colour untouched.
    if (hi < 0 || lo < 0) return;
    ch[i] = float(hi * 16 + lo) / 255.0f;
  }
  *c = {ch[0], ch[1], ch[2], ch[3]};
}

// Zero for null or for anything but an array, which lets the loops below run over missing keys
// without a check of their own.
size_t Len(J* arr) {
  return arr && json_object_is_type(arr, json_type_array) ? json_object_array_length(arr) : 0;
}
// The callers stay below Len, which also guarantees that arr is an array. The element itself may
// be null.
J* At(J* arr, size_t i) {
  return json_object_array_get_idx(arr, i);
}

// A null element becomes 0 instead of being left out, so the positions of later values do not
// shift.
std::vector<float> Floats(J* arr, float scale) {
  std::vector<float> out;
  for (size_t i = 0; i < Len(arr); ++i) {
    J* e = At(arr, i);
    out.push_back(e ? float(json_object_get_double(e)) * scale : 0.0f);
  }
  return out;
}

// Accepts three spellings: the word "stepped", an array of four numbers, or a plain number in
// "curve" with the rest in "c2", "c3" and "c4". Anything else leaves the Curve as constructed.
Curve ReadCurve(J* key) {
  Curve c;
  J* v = Get(key, "curve");
  if (!v) return c;
  if (json_object_is_type(v, json_type_string) &&
      std::strcmp(json_object_get_string(v), "stepped") == 0) {
    c.kind = Curve::Stepped;
  } else if (Len(v) >= 4) {
    c.kind = Curve::Bezier;
    c.cx1 = float(json_object_get_double(At(v, 0)));
    c.cy1 = float(json_object_get_double(At(v, 1)));
    c.cx2 = float(json_object_get_double(At(v, 2)));
    c.cy2 = float(json_object_get_double(At(v, 3)));
  } else if (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)) {
    c.kind = Curve::Bezier;
    c.cx1 = float(json_object_get_double(v));
    // In the plain number form absent control values default to 0, 1 and 1, so "curve": 0.25 alone
    // gives (0.25, 0) and (1, 1).
    c.cy1 = Num(key, "c2", 0);
    c.cx2 = Num(key, "c3", 1);
    c.cy2 = Num(key, "c4", 1);
  }
  return c;
}

// Turns a parsed tree into one SkeletonData. The helpers return false after Fail has stored the
// reason, and that false is passed up unchanged to Read. Lengths and positions are multiplied by
// scale_ while reading; angles, scale factors and weights are not. The loader and the error string
// are borrowed and must outlive the reader.
class Reader {
 public:
  Reader(const AtlasAttachmentLoader& loader, float scale, std::string* error)
      : loader_(loader), scale_(scale), error_(error) {}

  // Returns an object the caller owns, or null with the error set. Until the release at the end
  // the unique_ptr holds it, so a failure frees everything read so far.
  SkeletonData* Read(J* root) {
    auto data = std::make_unique<SkeletonData>();
    // The helpers look up names through this pointer while the data is still being filled.
    data_ = data.get();
    J* sk = Get(root, "skeleton");
    data->width = Num(sk, "width", 0);
    data->height = Num(sk, "height", 0);
    for (const char* c : {"ik", "transform", "path"})
      if (Len(Get(root, c)) > 0)
        DebugConsole->Output("Skeleton: %s constraints are not supported and are ignored\n", c);
    // This pass only reports keys and changes nothing. The constraint keys are listed as known
    // because the loop above has already reported them.
    json_object_object_foreach(root, key, value) {
      (void)value;
      static const char* const kKnown[] = {"skeleton",   "bones", "slots",     "skins", "events",
                                           "animations", "ik",    "transform", "path"};
      bool known = false;
      for (const char* k : kKnown) known = known || std::strcmp(k, key) == 0;
      if (!known) DebugConsole->Output("Skeleton: unknown key \"%s\" is ignored\n", key);
    }
    // The order matters: slots look up bones, skins look up slots and count bones for weights, and
    // animations look up all of these and the events. The || chain stops at the first failure, so
    // its message is not overwritten.
    if (!Bones(Get(root, "bones")) || !Slots(Get(root, "slots")) || !Skins(Get(root, "skins")) ||
        !Events(Get(root, "events")) || !Animations(Get(root, "animations")))
      return nullptr;
    // Clipping end slots are named by slot; resolved once every slot is known.
    return data.release();
  }

 private:
  // Returning false lets callers write return Fail(...). Functions that return a pointer add ",
  // nullptr" through the comma operator.
  bool Fail(const std::string& why) {
    *error_ = why;
    return false;
  }

  // Builds the bones in file order, so a bone's index is its place in the array. Weighted vertices
  // and bone timelines refer to that index.
  bool Bones(J* arr) {
    for (size_t i = 0; i < Len(arr); ++i) {
      J* b = At(arr, i);
      auto bd = std::make_unique<BoneData>();
      bd->index = int32_t(i);
      bd->name = Str(b, "name");
      if (bd->name.empty()) return Fail("a bone has no name");
      const std::string parent = Str(b, "parent");
      if (!parent.empty()) {
        // Only bones already added can be found, so a parent listed later, or a bone naming
        // itself, fails here. That keeps the hierarchy free of cycles and every parent ahead of
        // its children.
        bd->parent = data_->FindBone(parent);
        if (!bd->parent) return Fail("parent bone not found: " + parent);
      } else if (i > 0) {
        // Exactly one root is accepted, and it has to be the first bone.
        return Fail("only the first bone may be without parent: " + bd->name);
      }
      bd->length = Num(b, "length", 0) * scale_;
      bd->x = Num(b, "x", 0) * scale_;
      bd->y = Num(b, "y", 0) * scale_;
      bd->rotation = Num(b, "rotation", 0);
      bd->scaleX = Num(b, "scaleX", 1);
      bd->scaleY = Num(b, "scaleY", 1);
      bd->shearX = Num(b, "shearX", 0);
      bd->shearY = Num(b, "shearY", 0);
      // The mode is only reported; loading continues.
      if (Has(b, "transform") && Str(b, "transform", "normal") != "normal")
        DebugConsole->Output(
            "Skeleton: bone %s: inherit mode %s is not supported, normal is used\n",
            bd->name.c_str(), Str(b, "transform").c_str());
      data_->bones.push_back(std::move(bd));
    }
    if (data_->bones.empty()) return Fail("the skeleton has no bones");
    return true;
  }

  // Slots also take their index from the file order, which the draw-order keys and the skins use.
  // A missing list is accepted and gives no slots.
  bool Slots(J* arr) {
    for (size_t i = 0; i < Len(arr); ++i) {
      J* s = At(arr, i);
      auto sd = std::make_unique<SlotData>();
      sd->index = int32_t(i);
      sd->name = Str(s, "name");
      if (sd->name.empty()) return Fail("a slot has no name");
      const std::string bone = Str(s, "bone");
      sd->bone = data_->FindBone(bone);
      if (!sd->bone) return Fail("slot bone not found: " + bone);
      ParseColour(Str(s, "color"), &sd->colour);
      if (Has(s, "dark")) {
        sd->hasDark = true;
        ParseColour(Str(s, "dark"), &sd->dark);
        // An eight-digit text could have changed the alpha, so it is set back to 1 after parsing.
        sd->dark.a = 1;
      }
      sd->attachmentName = Str(s, "attachment");
      const std::string blend = Str(s, "blend", "normal");
      // An unknown blend name falls back to Normal without a message.
      sd->blendMode = blend == "additive"   ? BlendMode::Additive
                      : blend == "multiply" ? BlendMode::Multiply
                      : blend == "screen"   ? BlendMode::Screen
                                            : BlendMode::Normal;
      data_->slots.push_back(std::move(sd));
    }
    return true;
  }

  // Handles both the array form and the older object form by bringing each down to a name and a
  // map of slots for Skin1. A value of any other type is ignored.
  bool Skins(J* skins) {
    if (!skins) return true;
    if (json_object_is_type(skins, json_type_array)) {
      for (size_t i = 0; i < Len(skins); ++i) {
        J* s = At(skins, i);
        if (!Skin1(Str(s, "name"), Get(s, "attachments"))) return false;
      }
    } else if (json_object_is_type(skins, json_type_object)) {
      json_object_object_foreach(skins, name, value) {
        if (!Skin1(name, value)) return false;
      }
    }
    return true;
  }

  // A slot name that does not exist fails the load, while a slot whose value is not an object is
  // skipped.
  bool Skin1(const std::string& name, J* slots) {
    if (name.empty()) return Fail("a skin has no name");
    auto skin = std::make_unique<Skin>(name);
    if (slots && json_object_is_type(slots, json_type_object)) {
      json_object_object_foreach(slots, slotName, attachments) {
        SlotData* sd = data_->FindSlot(slotName);
        if (!sd) return Fail(std::string("skin slot not found: ") + slotName);
        if (!attachments || !json_object_is_type(attachments, json_type_object)) continue;
        json_object_object_foreach(attachments, attName, att) {
          Attachment* a = ReadAttachment(att, attName);
          if (!a) return false;
          // Stored under the key used in the skin, which may differ from the attachment's own
          // "name". The deform timelines look attachments up by this same key.
          skin->SetAttachment(sd->index, attName, a);
        }
      }
    }
    // Taken before the move below empties the local pointer. defaultSkin only refers to the skin;
    // the list holds it.
    if (name == "default") data_->defaultSkin = skin.get();
    data_->skins.push_back(std::move(skin));
    return true;
  }

  // Fills a vertex attachment from "vertices" for `count` vertices.
  bool ReadVertices(J* att, VertexAttachment* va, int32_t count) {
    // Read unscaled, because in the weighted layout bone counts, bone indexes and weights are
    // mixed with the coordinates and must not be multiplied.
    const std::vector<float> v = Floats(Get(att, "vertices"), 1.0f);
    // The upper limit keeps every vertex index within 16 bits; ReadAttachment relies on this when
    // it narrows triangle indices.
    if (count < 0 || count > 65535) return Fail("a vertex count is out of range");
    va->worldVerticesLength = count * 2;
    // The length alone decides the layout: exactly two numbers per vertex means plain x, y pairs.
    // For 4 vertices that is 8 numbers, and any other length is read as weighted.
    if (int64_t(v.size()) == int64_t(count) * 2) {
      va->vertices = v;
      for (float& f : va->vertices) f *= scale_;
      return true;
    }
    // Weighted.
    const int32_t boneCount = int32_t(data_->bones.size());
    // Splits the mixed list in two: bones receives each vertex's count followed by its bone
    // indexes, and vertices receives x, y and weight per entry. A vertex given as 2, 0, 5, 6, 0.5,
    // 1, 7, 8, 0.5 adds 2, 0, 1 to bones and six floats to vertices.
    for (size_t i = 0; i < v.size();) {
      const float nf = v[i++];
      // Written as !(nf >= 0) so that NaN is refused too. The limit also keeps the conversion to
      // int32_t within range.
      if (!(nf >= 0) || nf > 1000) return Fail("a weighted vertex has a bad bone count");
      const int32_t n = int32_t(nf);
      va->bones.push_back(n);
      // Each entry takes four numbers. Checking the whole vertex here lets the inner loop read
      // without further tests.
      if (i + size_t(n) * 4 > v.size()) return Fail("weighted vertices run short");
      for (int32_t k = 0; k < n; ++k) {
        const float bf = v[i];
        if (!(bf >= 0) || bf >= float(boneCount)) return Fail("a weighted vertex names no bone");
        va->bones.push_back(int32_t(bf));
        va->vertices.push_back(v[i + 1] * scale_);
        va->vertices.push_back(v[i + 2] * scale_);
        va->vertices.push_back(v[i + 3]);
        i += 4;
      }
      // count runs down to zero over the vertices. Stopping as soon as it drops below also ends an
      // overlong list early.
      if (--count < 0) return Fail("weighted vertices hold more vertices than announced");
    }
    if (count != 0) return Fail("weighted vertices hold fewer vertices than announced");
    return true;
  }

  // Returns a new attachment that the caller takes over, or null with the error set. Names fall
  // back in a chain: "name" to the key in the skin, and "path" to the name. With key "arm" and
  // neither given, the atlas is searched for "arm".
  Attachment* ReadAttachment(J* att, const std::string& key) {
    const std::string name = Str(att, "name", key.c_str());
    const std::string path = Str(att, "path", name.c_str());
    const std::string type = Str(att, "type", "region");
    std::string why;
    if (type == "region") {
      Attachment* a = loader_.NewAttachment(AttachmentType::Region, name, path, &why);
      if (!a) return Fail(why), nullptr;
      auto* r = static_cast<RegionAttachment*>(a);
      r->x = Num(att, "x", 0) * scale_;
      r->y = Num(att, "y", 0) * scale_;
      r->rotation = Num(att, "rotation", 0);
      r->scaleX = Num(att, "scaleX", 1);
      r->scaleY = Num(att, "scaleY", 1);
      // A region without a size counts as 32 by 32 before scaling, so with scale 0.5 it becomes 16
      // by 16.
      r->width = Num(att, "width", 32) * scale_;
      r->height = Num(att, "height", 32) * scale_;
      ParseColour(Str(att, "color"), &r->colour);
      // Comes after the position, size, rotation and scale have been set, since later changes
      // would not be reflected in the offsets.
      r->UpdateOffset();
      return r;
    }
    if (type == "mesh" || type == "linkedmesh" || type == "skinnedmesh" || type == "weightedmesh") {
      // Only the linked form is refused. The names "skinnedmesh" and "weightedmesh" are read like
      // "mesh", because ReadVertices recognises weights from the data.
      if (type == "linkedmesh") return Fail("linked meshes are not supported: " + name), nullptr;
      // Held in a unique_ptr because several checks below can still fail; the early returns then
      // free the mesh.
      std::unique_ptr<Attachment> a(loader_.NewAttachment(AttachmentType::Mesh, name, path, &why));
      if (!a) return Fail(why), nullptr;
      auto* m = static_cast<MeshAttachment*>(a.get());
      ParseColour(Str(att, "color"), &m->colour);
      m->regionUVs = Floats(Get(att, "uvs"), 1.0f);
      if (m->regionUVs.size() % 2) return Fail("a mesh's uvs are not pairs"), nullptr;
      // The uv pairs determine the vertex count, so they must be read first. "vertexCount" is not
      // consulted for a mesh.
      if (!ReadVertices(att, m, int32_t(m->regionUVs.size() / 2))) return nullptr;
      J* tris = Get(att, "triangles");
      if (Len(tris) % 3) return Fail("a mesh's triangles are not triples"), nullptr;
      for (size_t i = 0; i < Len(tris); ++i) {
        const int32_t t = json_object_get_int(At(tris, i));
        // Four vertices have 8 uv floats, so index 3 passes with 6 and index 4 is refused with 8.
        if (t < 0 || size_t(t) * 2 >= m->regionUVs.size())
          return Fail("a mesh triangle names no vertex"), nullptr;
        // The cast loses nothing: t is below the vertex count, which ReadVertices has limited to
        // 65535.
        m->triangles.push_back(uint16_t(t));
      }
      // Kept for what the file says; a hull too long to double stays at the largest length
      // rather than wrapping.
      m->hullLength =
          int32_t(std::clamp<int64_t>(int64_t(Int(att, "hull", 0)) * 2, INT32_MIN, INT32_MAX));
      m->width = Num(att, "width", 0) * scale_;
      m->height = Num(att, "height", 0) * scale_;
      // Needs regionUVs filled above and the atlas region the loader has set.
      m->UpdateUVs();
      return a.release();
    }
    // These three kinds carry only vertices and no image, so they are created here without asking
    // the loader.
    if (type == "boundingbox" || type == "clipping" || type == "path") {
      std::unique_ptr<VertexAttachment> va;
      if (type == "boundingbox")
        va = std::make_unique<BoundingBoxAttachment>();
      else if (type == "clipping")
        va = std::make_unique<ClippingAttachment>();
      else
        va = std::make_unique<PathAttachment>();
      va->name = name;
      // A missing "vertexCount" counts as 0, which is accepted only when there are no vertices
      // either.
      if (!ReadVertices(att, va.get(), Int(att, "vertexCount", 0))) return nullptr;
      if (type == "clipping") {
        const std::string end = Str(att, "end");
        auto* c = static_cast<ClippingAttachment*>(va.get());
        // Slots are read before skins, so the end slot can be looked up at once. Without "end" the
        // pointer stays null; a name that matches no slot fails the load.
        c->endSlot = end.empty() ? nullptr : data_->FindSlot(end);
        if (!end.empty() && !c->endSlot)
          return Fail("clipping end slot not found: " + end), nullptr;
      } else if (type == "path") {
        auto* p = static_cast<PathAttachment*>(va.get());
        p->closed = Bool(att, "closed", false);
        p->constantSpeed = Bool(att, "constantSpeed", true);
        // Path lengths are distances, so they are scaled like the coordinates.
        p->lengths = Floats(Get(att, "lengths"), scale_);
      }
      return va.release();
    }
    if (type == "point") {
      auto* p = new PointAttachment();
      p->name = name;
      p->x = Num(att, "x", 0) * scale_;
      p->y = Num(att, "y", 0) * scale_;
      p->rotation = Num(att, "rotation", 0);
      return p;
    }
    return Fail("unknown attachment type: " + type), nullptr;
  }

  // These values serve as defaults: an event key in an animation overrides only the ones it gives.
  bool Events(J* events) {
    if (!events || !json_object_is_type(events, json_type_object)) return true;
    json_object_object_foreach(events, name, e) {
      auto ed = std::make_unique<EventData>();
      ed->name = name;
      ed->intValue = Int(e, "int", 0);
      ed->floatValue = Num(e, "float", 0);
      ed->stringValue = Str(e, "string");
      data_->events.push_back(std::move(ed));
    }
    return true;
  }

  // Common key reading: times and curves, `stride` values per key from `read`.
  template <typename F>
  bool Keys(J* keys, Timeline* t, int32_t stride, F read) {
    t->stride = stride;
    float last = -1e30f;
    for (size_t i = 0; i < Len(keys); ++i) {
      J* k = At(keys, i);
      const float time = Num(k, "time", 0);
      if (!std::isfinite(time) || time < 0) return Fail("a key time is not a time");
      // Equal times are allowed, and only a step back is refused. Animations depends on this order
      // when it takes the last time as the largest.
      if (time < last) return Fail("key times go backwards");
      last = time;
      t->times.push_back(time);
      t->curves.push_back(ReadCurve(k));
      if (!read(k)) return false;
    }
    return true;
  }

  // Reads each animation completely before adding it. Its duration is the latest key time over all
  // timelines: last keys at 0.5 and 1.2 give 1.2, and an animation without keys gets 0.
  bool Animations(J* anims) {
    if (!anims || !json_object_is_type(anims, json_type_object)) return true;
    json_object_object_foreach(anims, name, a) {
      auto anim = std::make_unique<Animation>();
      anim->name = name;
      if (!Animation1(a, anim.get())) return false;
      float duration = 0;
      for (const Timeline& t : anim->timelines)
        if (!t.times.empty()) duration = std::max(duration, t.times.back());
      anim->duration = duration;
      data_->animations.push_back(std::move(anim));
    }
    return true;
  }

  // Reads the sections in a fixed order and appends their timelines as it goes. An unknown bone,
  // slot, skin or event name fails the load, while an unknown timeline kind is reported and left
  // out.
  bool Animation1(J* a, Animation* anim) {
    J* bones = Get(a, "bones");
    if (bones && json_object_is_type(bones, json_type_object)) {
      json_object_object_foreach(bones, boneName, timelines) {
        BoneData* bd = data_->FindBone(boneName);
        if (!bd) return Fail(std::string("animation bone not found: ") + boneName);
        if (!timelines || !json_object_is_type(timelines, json_type_object)) continue;
        json_object_object_foreach(timelines, tlName, keys) {
          Timeline t;
          t.target = bd->index;
          const std::string n = tlName;
          bool ok;
          if (n == "rotate") {
            t.type = TimelineType::Rotate;
            ok = Keys(keys, &t, 1, [&](J* k) {
              // The angle may be given as "angle" or as "value"; the first wins, and with neither
              // it is 0.
              t.values.push_back(Num(k, "angle", Num(k, "value", 0)));
              return true;
            });
          } else if (n == "translate" || n == "scale" || n == "shear") {
            t.type = n == "translate" ? TimelineType::Translate
                     : n == "scale"   ? TimelineType::Scale
                                      : TimelineType::Shear;
            // An absent scale component must default to 1, because 0 would flatten the bone.
            // Translate and shear default to 0.
            const float def = n == "scale" ? 1.0f : 0.0f;
            // Only translation is a distance, so it alone takes the skeleton's scale.
            const float s = n == "translate" ? scale_ : 1.0f;
            ok = Keys(keys, &t, 2, [&](J* k) {
              t.values.push_back(Num(k, "x", def) * s);
              t.values.push_back(Num(k, "y", def) * s);
              return true;
            });
          } else {
            DebugConsole->Output("Skeleton: unknown bone timeline \"%s\" is ignored\n", tlName);
            // Skips the append below, so the half-built timeline is dropped with its scope.
            continue;
          }
          if (!ok) return false;
          anim->timelines.push_back(std::move(t));
        }
      }
    }
    J* slots = Get(a, "slots");
    if (slots && json_object_is_type(slots, json_type_object)) {
      json_object_object_foreach(slots, slotName, timelines) {
        SlotData* sd = data_->FindSlot(slotName);
        if (!sd) return Fail(std::string("animation slot not found: ") + slotName);
        if (!timelines || !json_object_is_type(timelines, json_type_object)) continue;
        json_object_object_foreach(timelines, tlName, keys) {
          Timeline t;
          t.target = sd->index;
          const std::string n = tlName;
          bool ok;
          if (n == "attachment") {
            t.type = TimelineType::Attachment;
            // The names are kept in a list of their own, so the stride is 0 and values stays
            // empty. A key without "name" stores an empty string.
            ok = Keys(keys, &t, 0, [&](J* k) {
              t.names.push_back(Str(k, "name"));
              return true;
            });
          } else if (n == "color") {
            t.type = TimelineType::Colour;
            ok = Keys(keys, &t, 4, [&](J* k) {
              Colour c;
              ParseColour(Str(k, "color"), &c);
              t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a});
              return true;
            });
          } else if (n == "twoColor") {
            t.type = TimelineType::TwoColour;
            // Seven floats per key: red, green, blue and alpha of the light colour, then red,
            // green and blue of the dark one. The dark alpha is not stored.
            ok = Keys(keys, &t, 7, [&](J* k) {
              Colour c, d{0, 0, 0, 1};
              ParseColour(Str(k, "light"), &c);
              ParseColour(Str(k, "dark"), &d);
              t.values.insert(t.values.end(), {c.r, c.g, c.b, c.a, d.r, d.g, d.b});
              return true;
            });
          } else {
            DebugConsole->Output("Skeleton: unknown slot timeline \"%s\" is ignored\n", tlName);
            continue;
          }
          if (!ok) return false;
          anim->timelines.push_back(std::move(t));
        }
      }
    }
    J* deform = Get(a, "deform");
    // "ffd" is accepted as another name for the same section, but only when "deform" is absent.
    if (!deform) deform = Get(a, "ffd");
    if (deform && json_object_is_type(deform, json_type_object)) {
      json_object_object_foreach(deform, skinName, slotsOfSkin) {
        Skin* skin = data_->FindSkin(skinName);
        if (!skin) return Fail(std::string("deform skin not found: ") + skinName);
        if (!slotsOfSkin || !json_object_is_type(slotsOfSkin, json_type_object)) continue;
        json_object_object_foreach(slotsOfSkin, slotName, atts) {
          SlotData* sd = data_->FindSlot(slotName);
          if (!sd) return Fail(std::string("deform slot not found: ") + slotName);
          if (!atts || !json_object_is_type(atts, json_type_object)) continue;
          json_object_object_foreach(atts, attName, keys) {
            // Skins are complete by now, so the lookup can insist on an existing attachment. The
            // type check must come before the cast below, because only these four kinds are vertex
            // attachments.
            const Attachment* att = skin->GetAttachment(sd->index, attName);
            if (!att ||
                (att->type != AttachmentType::Mesh && att->type != AttachmentType::BoundingBox &&
                 att->type != AttachmentType::Clipping && att->type != AttachmentType::Path))
              return Fail(std::string("deform attachment not found: ") + attName);
            const auto* va = static_cast<const VertexAttachment*>(att);
            // Deform values offset each stored vertex float pair (weighted: per entry).
            const size_t length =
                va->bones.empty() ? va->vertices.size() : va->vertices.size() / 3 * 2;
            Timeline t;
            t.type = TimelineType::Deform;
            t.target = sd->index;
            t.deformAttachment = att;
            const bool ok = Keys(keys, &t, 0, [&](J* k) {
              // Keys may list only the part that changes. Everything before "offset" and after the
              // given values stays at zero offset.
              std::vector<float> v(length, 0.0f);
              const std::vector<float> given = Floats(Get(k, "vertices"), scale_);
              const int32_t offset = Int(k, "offset", 0);
              // Tested before the copy, which would otherwise write past the end of v. The sign is
              // checked first because a negative offset would turn into a huge size_t.
              if (offset < 0 || size_t(offset) + given.size() > length)
                return Fail("deform vertices run past the attachment's");
              std::copy(given.begin(), given.end(), v.begin() + offset);
              // Plain vertices are stored as final positions, setup plus offset: setup 10 with
              // offset 2 stores 12. Weighted ones stay pure offsets.
              if (va->bones.empty())
                for (size_t i = 0; i < length; ++i) v[i] += va->vertices[i];
              t.deforms.push_back(std::move(v));
              return true;
            });
            if (!ok) return false;
            anim->timelines.push_back(std::move(t));
          }
        }
      }
    }
    J* events = Get(a, "events");
    if (Len(events)) {
      Timeline t;
      t.type = TimelineType::Event;
      // The event's own values come first and the definition's fill the gaps. hasString records
      // whether the text was given in the key itself.
      const bool ok = Keys(events, &t, 0, [&](J* k) {
        const std::string n = Str(k, "name");
        EventData* ed = data_->FindEvent(n);
        if (!ed) return Fail("event not found: " + n);
        Event e;
        e.data = ed;
        e.time = t.times.back();
        e.intValue = Int(k, "int", ed->intValue);
        e.floatValue = Num(k, "float", ed->floatValue);
        e.hasString = Has(k, "string");
        e.stringValue = e.hasString ? Str(k, "string") : ed->stringValue;
        t.events.push_back(std::move(e));
        return true;
      });
      if (!ok) return false;
      for (Event& e : t.events) e.time = t.times[size_t(&e - t.events.data())];
      anim->timelines.push_back(std::move(t));
    }
    J* order = Get(a, "drawOrder");
    // The lower-case spelling is used only when "drawOrder" is absent.
    if (!order) order = Get(a, "draworder");
    if (Len(order)) {
      Timeline t;
      t.type = TimelineType::DrawOrder;
      const int32_t n = int32_t(data_->slots.size());
      const bool ok = Keys(order, &t, 0, [&](J* k) {
        J* offsets = Get(k, "offsets");
        if (!offsets) {
          // A key without "offsets" stores an empty list, which keeps drawOrders in step with
          // times.
          t.drawOrders.emplace_back();
          return true;
        }
        // out[position] will hold a slot index, with -1 marking a free place. Listed slots are
        // placed first and the others fill the gaps in their old order. With 4 slots and slot 1
        // moved by 2, out[3] becomes 1, unchanged is 0, 2, 3, and the result is 0, 2, 3, 1.
        std::vector<int32_t> out(size_t(n), -1), unchanged;
        int32_t original = 0;
        for (size_t i = 0; i < Len(offsets); ++i) {
          J* o = At(offsets, i);
          SlotData* sd = data_->FindSlot(Str(o, "slot"));
          if (!sd) return Fail("draw-order slot not found: " + Str(o, "slot"));
          // original only moves forward, so the entries must follow slot order. This also refuses
          // a slot listed twice, since original has already passed it.
          if (sd->index < original) return Fail("draw-order offsets are not in slot order");
          while (original != sd->index) unchanged.push_back(original++);
          // Added in 64 bits so that a huge offset cannot overflow before the range test.
          const int64_t to = int64_t(original) + Int(o, "offset", 0);
          if (to < 0 || to >= n || out[size_t(to)] != -1)
            return Fail("a draw-order offset moves a slot outside the order");
          out[size_t(to)] = original++;
        }
        while (original < n) unchanged.push_back(original++);
        size_t u = unchanged.size();
        // Filled from the back, taking unchanged from its end, so the slots that were not moved
        // keep their relative order.
        for (int32_t i = n - 1; i >= 0; --i)
          if (out[size_t(i)] == -1) {
            if (u == 0) return Fail("draw-order offsets do not fit");
            out[size_t(i)] = unchanged[--u];
          }
        t.drawOrders.push_back(std::move(out));
        return true;
      });
      if (!ok) return false;
      anim->timelines.push_back(std::move(t));
    }
    return true;
  }

  const AtlasAttachmentLoader& loader_;
  float scale_;
  std::string* error_;
  SkeletonData* data_ = nullptr;
};

}  // namespace

// Creates only the kinds that need an image and returns null with *error set otherwise. error must
// not be null, as failures write to it directly. The caller takes over the new object, and its
// geometry is still to be filled in.
Attachment* AtlasAttachmentLoader::NewAttachment(AttachmentType type, const std::string& name,
                                                 const std::string& path,
                                                 std::string* error) const {
  // Without an atlas the lookup counts as not found, so the caller gets an ordinary error.
  AtlasRegion* region = atlas_ ? atlas_->FindRegion(path.c_str()) : nullptr;
  if (type == AttachmentType::Region) {
    if (!region) {
      *error = "region not found in atlas: " + path + " (region attachment: " + name + ")";
      return nullptr;
    }
    auto* r = new RegionAttachment();
    r->name = name;
    r->path = path;
    r->SetRegion(region);
    return r;
  }
  if (type == AttachmentType::Mesh) {
    if (!region) {
      *error = "region not found in atlas: " + path + " (mesh attachment: " + name + ")";
      return nullptr;
    }
    auto* m = new MeshAttachment();
    m->name = name;
    m->path = path;
    m->region = region;
    return m;
  }
  *error = "attachment type not made by the atlas loader";
  return nullptr;
}

// Returns data that the caller owns, or null with the reason in error_. The text needs no
// terminating zero, because length bounds every access.
SkeletonData* SkeletonJson::ReadSkeletonData(const char* text, size_t length) {
  error_.clear();
  size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  // A UTF-8 byte-order mark is allowed before the object.
  if (i + 3 <= length && std::memcmp(text + i, "\xEF\xBB\xBF", 3) == 0) i += 3;
  // The first character decides: anything but an opening brace is treated as binary data and never
  // reaches the parser.
  if (i >= length || text[i] != '{') {
    DebugConsole->Output("Skeleton: binary skeleton data is not supported\n");
    error_ = "the skeleton is not JSON text (binary skeleton data is not read)";
    return nullptr;
  }
  // The parser takes the length as an int, so a larger text has to be refused before the cast.
  if (length - i > 0x7FFFFFFF) {
    error_ = "the skeleton text is too long";
    return nullptr;
  }
  // The argument limits nesting to 64 levels, so a deeper text ends in a parse error instead of
  // ever deeper nesting.
  json_tokener* tok = json_tokener_new_ex(64);
  if (!tok) {
    error_ = "out of memory";
    return nullptr;
  }
  json_tokener_set_flags(tok, 0);
  J* root = json_tokener_parse_ex(tok, text + i, int(length - i));
  const json_tokener_error e = json_tokener_get_error(tok);
  if (!root || (e != json_tokener_success && e != json_tokener_continue)) {
    // The description is fetched before the tokener is freed, and any root is released, so nothing
    // is left behind on this path.
    error_ = std::string("the skeleton JSON is damaged: ") + json_tokener_error_desc(e);
    if (root) json_object_put(root);
    json_tokener_free(tok);
    return nullptr;
  }
  json_tokener_free(tok);
  if (!json_object_is_type(root, json_type_object)) {
    json_object_put(root);
    error_ = "the skeleton JSON is not an object";
    return nullptr;
  }
  Reader reader(loader_, scale, &error_);
  SkeletonData* data = reader.Read(root);
  // The tree is released whether or not reading succeeded. This has to wait until Read returns, as
  // the reader works with pointers into it.
  json_object_put(root);
  return data;
}

}  // namespace skel
