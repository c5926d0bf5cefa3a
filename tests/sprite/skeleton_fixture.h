// A small rig: a root bone and a child 10 pixels to its right; the child carries an 8 x 8
// region cut from a 2 x 2 page ("body"), a second region over it ("cover", hidden at
// setup), a point; the root carries a 20 x 20 bounding box ("hit"). Animations hold the
// child at 0 and 90 degrees, turn it from 0 to 90 degrees over a second, and key one
// event half-way.
#pragma once
#include <string>

namespace kvtest {

inline const char* kRigAtlas =
    "rig.png\n"
    "size: 2, 2\n"
    "filter: Nearest, Nearest\n"
    "repeat: none\n"
    "px\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 2, 2\n"
    "  orig: 2, 2\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

inline std::string RigJson(const std::string& extra = "") {
  return R"({
  "skeleton": {"width": 20, "height": 20},
  "bones": [
    {"name": "root"},
    {"name": "child", "parent": "root", "x": 10, "length": 10}
  ],
  "slots": [
    {"name": "hitbox", "bone": "root", "attachment": "hit"},
    {"name": "body", "bone": "child", "attachment": "px", "dark": "102030"},
    {"name": "cover", "bone": "child"},
    {"name": "marker", "bone": "child", "attachment": "mark"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "hitbox": {"hit": {"type": "boundingbox", "vertexCount": 4,
                         "vertices": [0, 0, 20, 0, 20, 20, 0, 20]}},
      "body": {"px": {"width": 8, "height": 8}},
      "cover": {"px": {"width": 8, "height": 8}},
      "marker": {"mark": {"type": "point", "x": 1, "y": 1}}
    }},
    {"name": "alt", "attachments": {
      "body": {"alt_px": {"path": "px", "width": 4, "height": 4}}
    }}
  ],
  "events": {"hit": {"int": 1, "float": 0.5, "string": "def"}, "quiet": {}},
  "animations": {
    "hold0": {"bones": {"child": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}}},
    "hold90": {"bones": {"child": {"rotate": [{"time": 0, "angle": 90}, {"time": 1, "angle": 90}]}}},
    "turn": {"bones": {"child": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
    "evt": {
      "bones": {"child": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}},
      "events": [{"time": 0.5, "name": "hit", "int": 7, "float": 2.5, "string": "boom"}]
    }
  })" + extra +
         R"(
})";
}

}  // namespace kvtest
