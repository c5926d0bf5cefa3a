// Writes seed inputs for the skeleton reader fuzz target into the directory given: the
// test rig (bones, slots, two skins, every timeline kind the rig keys, events), a rig with
// a weighted mesh, a clipping polygon, deform and draw-order keys, and a two-page atlas.
#include <cstdio>
#include <string>

#include "../sprite/skeleton_fixture.h"

namespace {

// Packs pairs of atlas text and skeleton JSON into single files laid out as the fuzz target splits
// them. Write puts a two-byte atlas length first, then the atlas, then the JSON, which needs no
// length because it runs to the end of the file. main pairs each rig with an atlas and gives each
// pair its own file name.
void Write(const std::string& dir, const std::string& name, const std::string& atlas,
           const std::string& json) {
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  // Low byte first: 300 is stored as 2C 01. Two bytes count to 65535, so an atlas must not be
  // longer.
  const unsigned char length[2] = {static_cast<unsigned char>(atlas.size()),
                                   static_cast<unsigned char>(atlas.size() >> 8)};
  std::fwrite(length, 1, 2, f);
  std::fwrite(atlas.data(), 1, atlas.size(), f);
  std::fwrite(json.data(), 1, json.size(), f);
  std::fclose(f);
}

// Each mesh vertex is a bone count followed by bone, x, y and weight for each bone. The second
// one, 2, 0, 10, 0, 0.5, 1, 10, 0, 0.5, hangs half on root and half on a. The clipping polygon is
// concave, dented at (10, 5).
const char* kMeshRig = R"({
  "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 5, "rotation": 30, "shearX": 5}],
  "slots": [{"name": "clip", "bone": "root", "attachment": "c"},
            {"name": "m", "bone": "a", "attachment": "mesh", "blend": "additive", "color": "ff8080c0"}],
  "skins": {"default": {
    "clip": {"c": {"type": "clipping", "end": "m", "vertexCount": 5,
                   "vertices": [0, 0, 20, 0, 10, 5, 20, 20, 0, 20]}},
    "m": {"mesh": {"type": "mesh", "path": "px", "uvs": [0, 0, 1, 0, 1, 1],
                   "triangles": [0, 1, 2], "hull": 3,
                   "vertices": [1, 0, 0, 0, 1, 2, 0, 10, 0, 0.5, 1, 10, 0, 0.5, 1, 1, 5, 5, 1]}}
  }},
  "animations": {"wobble": {
    "bones": {"a": {"translate": [{"time": 0, "x": 1, "y": 2, "curve": [0.25, 0, 0.75, 1]},
                                  {"time": 0.5, "x": 3}],
                    "scale": [{"time": 0, "x": 1.5, "curve": "stepped"}, {"time": 1, "y": 2}],
                    "shear": [{"time": 0.2, "x": 10}]}},
    "slots": {"m": {"color": [{"time": 0, "color": "ffffff00"}, {"time": 1, "color": "ff0000ff"}],
                    "twoColor": [{"time": 0.5, "light": "ffffffff", "dark": "808080"}],
                    "attachment": [{"time": 0.8, "name": null}]}},
    "deform": {"default": {"m": {"mesh": [{"time": 0, "offset": 2, "vertices": [1, 1]}, {"time": 1}]}}},
    "drawOrder": [{"time": 0.3, "offsets": [{"slot": "clip", "offset": 1}]}, {"time": 0.9}]
  }}
})";

// The blank line starts the second page. The mesh's path names the region px, so that name must
// stay.
const char* kTwoPages =
    "a.png\nsize: 4, 4\nrepeat: xy\npx\n  rotate: true\n  xy: 1, 1\n  size: 2, 3\n"
    "\nb.png\nsize: 8, 8\nq\n  bounds: 0, 0, 8, 8\n  offset: 1, 1\n  orig: 10, 10\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  Write(dir, "rig", kvtest::kRigAtlas, kvtest::RigJson());
  Write(dir, "mesh", kTwoPages, kMeshRig);
  // The added text begins with a comma because it continues a JSON object, and each constraint in
  // it has only a name.
  Write(dir, "constraints", kvtest::kRigAtlas,
        kvtest::RigJson(
            R"(, "ik": [{"name": "k"}], "transform": [{"name": "t"}], "path": [{"name": "p"}])"));
  return 0;
}
