// 200 instances of the test rig (two bones, an 8 x 8 region on the child, a bounding box)
// posed and drawn each frame: each instance's own state advances one frame of the turning
// animation at its own place and angle (fixed seed), is posed (tracks, world transforms,
// bounds) and drawn into the batch. Each frame is started, drawn, ended and presented with
// swap interval 0 on a hidden 1280 x 720 window of the offscreen driver. Reports
// milliseconds per frame (mean over 100 frames after 10 warm-up frames).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/sprite/skeleton_fixture.h"
#include "bench_window.h"
#include "gamedata/image_blobs.h"
#include "gamedata/skeleton_record.h"
#include "placed_sprites.h"
#include "sprite/skeleton_instance.h"
#include "sprite/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_module.h"

namespace {

struct SkeletonRig {
  std::unique_ptr<PlatformWindow> window;
  std::unique_ptr<CSkeletonSprite> skeleton;
  bool ok = false;

  SkeletonRig() {
    if (!kvbench::OpenBenchWindow("skeleton bench", &window)) return;
    Sprite_RegisterModule();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const std::vector<uint8_t> record =
        gamedata::WriteSkeletonRecord({.version = 2,
                                       .json = kvtest::RigJson(),
                                       .atlas = kvtest::kRigAtlas,
                                       .pages = {{2, 2, gamedata::MakeRawBlob(2, 2, texels)}}});
    std::string why;
    skeleton.reset(CSkeletonSprite::FromRecord(record.data(), uint32_t(record.size()), &why));
    ok = skeleton && skeleton->IsValid();
  }
};

SkeletonRig& Rig() {
  static SkeletonRig rig;
  return rig;
}

void BM_SkeletonPoseAndDraw(benchmark::State& state) {
  SkeletonRig& rig = Rig();
  if (!rig.ok) {
    state.SkipWithError("no offscreen device or rig");
    return;
  }
  const auto placed = kvbench::RandomPlaces(size_t(state.range(0)), 4242);
  std::vector<std::unique_ptr<CSkeletonInstance>> instances;
  for (size_t i = 0; i < placed.size(); ++i) {
    instances.push_back(std::make_unique<CSkeletonInstance>(rig.skeleton.get()));
    instances.back()->SetAnimation("turn");
  }
  float frame = 0;
  kvbench::MeasureFrames(state, 10, [&] {
    GR_D3D_StartFrame();
    g_States.SetRenderState(kRS_AlphaBlendEnable, 1);
    frame += 1;
    for (size_t i = 0; i < placed.size(); ++i) {
      CSkeletonInstance& st = *instances[i];
      st.Update(frame + float(i % 30), placed[i].x, placed[i].y, 2, 2, placed[i].angle, nullptr,
                nullptr);
      rig.skeleton->DrawSkeleton(st.GetSkeleton(), 0xFFFFFF, 1);
    }
    GR_D3D_EndFrame(true);
  });
}
BENCHMARK(BM_SkeletonPoseAndDraw)->Arg(200)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
