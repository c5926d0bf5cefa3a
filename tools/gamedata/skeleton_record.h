// Writer of skeleton records (the kind 2 data of a sprite element): the record header,
// the scrambled JSON and atlas texts, then the page images.
//
//   gamedata::SpriteSpec s{.name = "spr_rig", .version = 3, .kind = 2};
//   s.skeletonRecord = gamedata::WriteSkeletonRecord({.json = json, .atlas = atlas,
//                                                     .pages = {{2, 2, png}}});
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

struct SkeletonPageSpec {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> image = {};  // a "RAW " blob or a PNG file
};

struct SkeletonRecordSpec {
  // 0 or 1: one page whose size sits in the header; 2: page records; above 2 writes
  // the version-2 layout under that number (a record the loader must refuse).
  uint32_t version = 2;
  std::string json = {}, atlas = {};
  std::vector<SkeletonPageSpec> pages = {};
  bool scramble = true;  // false leaves the texts readable (damaged records)
};

std::vector<uint8_t> WriteSkeletonRecord(const SkeletonRecordSpec& record);

}  // namespace gamedata
