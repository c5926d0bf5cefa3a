// Sequence elements evaluated and drawn on a 160 x 128 canvas, point-sampled, worked out by
// hand: placement by the element and the sequence origin, the node rule of the track walk,
// frame choice, colour, nine-slice scaling, clip masks and nested sequences.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "assets/object.h"
#include "assets/room.h"
#include "assets/sprite_table.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "room/layer_draw.h"
#include "room/layers.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "sequence/sequence_draw.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_evaluation.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_states.h"
#include "sequence/sequence_track.h"
#include "sprite/nineslice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_canvas.h"
#include "vm/instance.h"

namespace {

using kvtest::Rgba;

// The canvas is small enough that each test reads single pixels by coordinate. The fixture's
// constructor, the visible rectangle and the area handed to the layer hook all take the same size.
constexpr int kSeqDrawW = 160, kSeqDrawH = 128;
const int32_t kSeqDrawArea[4] = {0, 0, kSeqDrawW, kSeqDrawH};

// The colour of frame f of the test's animated sprites: every frame distinct.
uint32_t SeqDrawFrameColour(int f) {
  // Frame 0 gives (20, 200, 250) and frame 3 gives (95, 200, 175). Red stays within a byte up to
  // frame 9, where it is 245; a tenth step would reach 270, so sprites using this need at most ten
  // frames.
  return Rgba(uint32_t(20 + f * 25), 200, uint32_t(250 - f * 25), 255);
}

class SequenceDrawTest : public kvtest::SpriteCanvasTest {
 protected:
  SequenceDrawTest() : SpriteCanvasTest(kSeqDrawW, kSeqDrawH) {}
  void SetUp() override {
    SpriteCanvasTest::SetUp();
    // The visible rectangle is a global shared with other tests, so the old value is kept here and
    // put back in TearDown.
    savedVisible_ = g_VisibleRect;
    g_VisibleRect = {0, 0, kSeqDrawW, kSeqDrawH};
    RoomLayers_InitPools();
    layer_ = RoomLayers_CreateLayer(&room_, 0, "seq");
  }
  // Undoes SetUp in reverse: the layer elements go before the pools, and the base fixture comes
  // last. The evaluation stack is emptied too, so a test that stopped halfway through a push
  // cannot leave entries for the next one.
  void TearDown() override {
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    SequenceManagers_FreeAll();
    SequenceEvalStack.count = 0;
    g_VisibleRect = savedVisible_;
    SpriteCanvasTest::TearDown();
  }

  // A sprite of `frames` frames of w x h, texel (x, y) of frame f given by `texel`.
  static int32_t Sprite(int w, int h, int frames,
                        const std::function<uint32_t(int f, int x, int y)>& texel, int xo = 0,
                        int yo = 0) {
    // The frames lie side by side in one strip, so a row is w * frames texels long. With w = 2 and
    // four frames, texel (0, 1) of frame 3 sits at 1 * 2 * 4 + 3 * 2 + 0 = 14.
    std::vector<uint32_t> px(size_t(w * frames * h));
    for (int f = 0; f < frames; ++f)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y * w * frames + f * w + x)] = texel(f, x, y);
    const int32_t index = Sprite_New();
    EXPECT_TRUE(Sprite_Data(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(px.data()),
                                                   w * frames, h, frames, true, false, false, xo,
                                                   yo, true));
    return index;
  }
  static int32_t Solid(int w, int h, uint32_t colour) {
    return Sprite(w, h, 1, [=](int, int, int) { return colour; });
  }
  // The defaults advance one sequence frame per game frame. Speed type 0 reads the speed as frames
  // per second instead, which the frame choice tests rely on.
  static CSequence* Sequence(float length = 60, float speed = 1, int32_t speedType = 1) {
    CSequence* s = g_SequenceManager.NewSequence();
    s->length = length;
    s->playbackSpeed = speed;
    s->playbackSpeedType = speedType;
    return s;
  }
  // A graphic track showing the sprite over [frame, frame + length); added at the end of
  // the parent's list (a sequence's tracks or a track's sub-tracks).
  static CSequenceBaseTrack* Graphic(int32_t sprite, float frame = 0, float length = 60) {
    // Builds the smallest useful track: one keyframe with one key on channel 0. The keyframe is
    // not stretched, so its length bounds where the sprite shows. The map and the key are handed
    // on to the store and are not deleted here.
    CSequenceBaseTrack* t = SequenceTrack_Create(kTrackTypeGraphic);
    auto* store = static_cast<CKeyFrameStore<CGraphicTrackKey>*>(t->GetKeyframeStore());
    auto* map = new KeyChannelMap<CGraphicTrackKey>(1);
    auto* key = new CGraphicTrackKey();
    key->channel = 0;
    key->spriteIndex = sprite;
    map->Insert(0, key);
    EXPECT_TRUE(store->AddKeyframe(frame, length, false, false, map));
    return t;
  }
  // Lists keep the order given (adding puts a track at the head).
  static void Tracks(CSequence* s, std::vector<CSequenceBaseTrack*> tracks) {
    // Walking backwards undoes the reversal: {a, b} adds b, then a in front of it, which leaves a,
    // b. The node order and the drawing order the tests expect depend on this.
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) s->AddTrack(*it);
  }
  static void SubTracks(CSequenceBaseTrack* parent, std::vector<CSequenceBaseTrack*> tracks) {
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) parent->AddSubTrack(*it);
  }
  // A sequence element on the test layer playing the sequence at the head.
  CLayerSequenceElement* Element(CSequence* s, float x = 0, float y = 0, float head = 0) {
    CSequenceInstance* si = g_SequenceManager.NewInstance();
    si->sequenceId = s->id;
    si->headPosition = si->lastHeadPosition = head;
    CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
    RoomLayers_AddElement(&room_, layer_, e, false);
    e->sequence = s->id;
    e->sequenceInstance = si->id;
    e->x = x;
    e->y = y;
    si->elementID = e->id;
    return e;
  }
  static CSequenceInstance* InstanceOf(const CLayerSequenceElement* e) {
    return g_SequenceManager.GetInstance(e->sequenceInstance);
  }
  // Evaluation starts from an identity matrix, so the element's position and angle are not part of
  // the matrix passed in. Calling this before Draw lets a test change the resulting nodes by hand.
  static void Evaluate(CLayerSequenceElement* e) {
    Matrix44 id;
    Matrix_SetIdentity(id);
    CSequenceInstance* si = InstanceOf(e);
    Sequence_EvaluateInstance(e, g_SequenceManager.GetSequence(si->sequenceId), si, id);
  }
  // Evaluated and drawn through the layer walk's hook; the canvas cleared first.
  std::vector<uint32_t> Draw(CLayerSequenceElement* e, bool evaluate = true) {
    if (evaluate) Evaluate(e);
    GR_D3D_Clear(0, 1.0f, 0, 3);
    DrawLayer_Sequence(kSeqDrawArea, layer_, e);
    return Canvas();
  }
  // Two triangles over the whole canvas, in pixels.
  void CanvasQuad(uint32_t colour) {
    // Six vertices of 16 bytes each, x, y, z and colour, form two triangles that share the
    // diagonal from (0, 0) to (w, h).
    auto* v = static_cast<V16*>(GR_VertexBuilder_Alloc(kPrimTriangleList, nullptr, 16, 6));
    const float w = kSeqDrawW, h = kSeqDrawH;
    const float c[6][2] = {{0, 0}, {w, 0}, {w, h}, {w, h}, {0, h}, {0, 0}};
    for (int i = 0; i < 6; ++i) v[i] = {c[i][0], c[i][1], 0.5f, colour};
  }
  // Replaces the whole matrix rather than adding to it: any scale or turn from the evaluation is
  // lost. Indices 0, 5, 10 and 15 are the diagonal, and 12 and 13 hold the translation.
  static void Translate(TrackEvalNode* node, float x, float y) {
    for (int i = 0; i < 16; ++i) node->matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    node->matrix[12] = x;
    node->matrix[13] = y;
  }

  CRoom room_;
  CLayer* layer_ = nullptr;
  VisibleRect savedVisible_;
};

// With y pointing down, a turn of 90 takes an offset (x, y) to (y, -x). The centre of the red
// texel, (0.5, 0.5), goes to (0.5, -0.5) and so lands in pixel (100, 49). The green one, (1.5,
// 0.5), goes to (0.5, -1.5), in pixel (100, 48).
TEST_F(SequenceDrawTest, TheElementTurnsTheSequenceAboutItsPosition) {
  const uint32_t red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255);
  const int32_t sprite = Sprite(2, 1, 1, [&](int, int x, int) { return x == 0 ? red : green; });
  CSequence* s = Sequence();
  Tracks(s, {Graphic(sprite)});
  CLayerSequenceElement* e = Element(s, 100, 50);
  e->angle = 90;
  // Read before the first draw, so that the comparison below shows whether drawing put the world
  // matrix back.
  Matrix44 before;
  GR_D3D_GetMatrix(kMatrixWorld, before);
  auto px = Draw(e);
  EXPECT_EQ(At(px, 100, 49), red);
  EXPECT_EQ(At(px, 100, 48), green);
  EXPECT_EQ(At(px, 101, 50), 0u);
  // The world matrix and the evaluation stack are as they were found.
  Matrix44 after;
  GR_D3D_GetMatrix(kMatrixWorld, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after.m[i], before.m[i]) << i;
  EXPECT_EQ(SequenceEvalStack.count, 0);

  // Unplaced, the sprite lies at the room origin.
  e->x = e->y = e->angle = 0;
  px = Draw(e);
  EXPECT_EQ(At(px, 0, 0), red);
  EXPECT_EQ(At(px, 1, 0), green);
}

// The sprite covers 33 pixels from 100 - 32 = 68 up to and including 100. Its last texel is
// therefore the one on the element's position, and pixels 67 and 101 are the first ones outside.
TEST_F(SequenceDrawTest, TheSequenceOriginLandsOnTheElementPosition) {
  const uint32_t red = Rgba(255, 0, 0, 255), blue = Rgba(0, 0, 255, 255);
  const int32_t sprite =
      Sprite(33, 33, 1, [&](int, int x, int y) { return x == 32 && y == 32 ? red : blue; });
  CSequence* s = Sequence();
  s->xorigin = s->yorigin = 32;
  Tracks(s, {Graphic(sprite)});
  const auto px = Draw(Element(s, 100, 100));
  EXPECT_EQ(At(px, 100, 100), red);
  EXPECT_EQ(At(px, 99, 99), blue);
  EXPECT_EQ(At(px, 68, 68), blue);
  EXPECT_EQ(At(px, 67, 68), 0u);
  EXPECT_EQ(At(px, 101, 100), 0u);
}

// Evaluation and drawing both walk the tracks and must agree on which ones own a node. If the two
// walks disagreed about the disabled or the hidden track, the blue sprite would be drawn with the
// wrong node's matrix.
TEST_F(SequenceDrawTest, DisabledTracksTakeNoNodeAndInvisibleOnesTakeOne) {
  const uint32_t red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255),
                 blue = Rgba(0, 0, 255, 255);
  CSequenceBaseTrack* disabled = Graphic(Solid(2, 2, red));
  CSequenceBaseTrack* hidden = Graphic(Solid(2, 2, green));
  CSequenceBaseTrack* shown = Graphic(Solid(2, 2, blue));
  disabled->SetEnabled(false);
  hidden->SetVisible(false);
  CSequence* s = Sequence();
  Tracks(s, {disabled, hidden, shown});
  CLayerSequenceElement* e = Element(s);
  Evaluate(e);
  // Nodes as the evaluation made them: the hidden track's, then the shown one's.
  TrackEvalNode* first = InstanceOf(e)->firstEvalNode;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->nextNode, nullptr);
  ASSERT_EQ(first->nextNode->nextNode, nullptr);
  // The two nodes get different places, so the pixel where blue appears tells which node its track
  // was paired with. Blue at (20, 10) would mean that the hidden track's node had been used.
  Translate(first, 20, 10);
  Translate(first->nextNode, 40, 10);
  const auto px = Draw(e, false);
  EXPECT_EQ(At(px, 40, 10), blue);
  EXPECT_EQ(At(px, 20, 10), 0u);
  // A disabled track has no node to move it, so if it were drawn without one, this corner is where
  // its red would be expected.
  EXPECT_EQ(At(px, 0, 0), 0u);
}

TEST_F(SequenceDrawTest, GraphicTracksChooseTheirFrame) {
  const int32_t sprite = Sprite(2, 2, 4, [](int f, int, int) { return SeqDrawFrameColour(f); });
  CSprite* data = Sprite_Data(sprite);
  // One row sets the sprite's speed, the sequence head and, optionally, the node's own image
  // index, and gives the frame that must show.
  struct Case {
    const char* what;
    float spriteSpeed;
    int32_t spriteSpeedType;
    float head;
    bool imageIndexSet;
    float imageIndex;
    int frame;
  };
  // The rows work out as 10 * 0.5 = 5, and 5 mod 4 = 1; 9 mod 4 = 1; 2 * 1 = 2; 3 * 60 / 30 = 6,
  // and 6 mod 4 = 2. In the fifth row the head alone would give frame 0, so 3 must come from the
  // image index. The last shows that -2 ends at 0 and does not wrap round to 2.
  const Case cases[] = {
      {"rate 0.5, 10 frames in", 0.5f, 1, 10, false, 0, 1},
      {"rate 1, 9 frames in: 9 mod 4", 1, 1, 9, false, 0, 1},
      {"speed 0 counts as 1", 0, 1, 2, false, 0, 2},
      {"frames per second over the sequence's 30", 60, 0, 3, false, 0, 2},
      {"node image index 7 on 4 frames", 1, 1, 0, true, 7, 3},
      {"node image index below 0", 1, 1, 2, true, -2, 0},
  };
  CSequence* s = Sequence(60, 30, 1);
  Tracks(s, {Graphic(sprite, 0, 60)});
  CLayerSequenceElement* e = Element(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data->playbackSpeed = c.spriteSpeed;
    data->playbackSpeedType = c.spriteSpeedType;
    CSequenceInstance* si = InstanceOf(e);
    // Neighbouring rows use different heads, which matters because an evaluation at an unmoved
    // head leaves the nodes as they are.
    si->headPosition = si->lastHeadPosition = c.head;
    Evaluate(e);
    TrackEvalNode* node = si->firstEvalNode;
    ASSERT_NE(node, nullptr);
    // Nodes are reused from one row to the next, so the flag is cleared before it is perhaps set
    // again. The cast brings the inverted mask, which is an int after promotion, back to the width
    // of the flags.
    node->explicitValues &= uint8_t(~kEvalExplicitImageIndex);
    if (c.imageIndexSet) {
      node->explicitValues |= kEvalExplicitImageIndex;
      node->imageindex = c.imageIndex;
    }
    const auto px = Draw(e, false);
    EXPECT_EQ(At(px, 0, 0), SeqDrawFrameColour(c.frame));
  }
}

TEST_F(SequenceDrawTest, ASpriteWithAFrameSequenceShowsItsKeyframesImages) {
  const int32_t sprite = Sprite(2, 2, 4, [](int f, int, int) { return SeqDrawFrameColour(f); });
  // The sprite's own sequence shows its four frames backwards; its frames track has
  // nothing after frame 4.
  CSequence* frames = Sequence(6, 30, 0);
  auto* track =
      static_cast<CSequenceSpriteFramesTrack*>(SequenceTrack_Create(kTrackTypeSpriteFrames));
  // Keyframe i covers [i, i + 1) and shows image 3 - i. The sequence is 6 long, so heads from 4 up
  // to 6 are inside it but have no image.
  for (int i = 0; i < 4; ++i) {
    auto* map = new KeyChannelMap<CSpriteFramesTrackKey>(1);
    auto* key = new CSpriteFramesTrackKey();
    key->channel = 0;
    key->imageIndex = 3 - i;
    map->Insert(0, key);
    ASSERT_TRUE(track->Store()->AddKeyframe(float(i), 1, false, false, map));
  }
  frames->AddTrack(track);
  Sprite_Data(sprite)->sequence = frames;
  // Both in frames per second at 30: one frame of the sprite's sequence per frame.
  CSequence* s = Sequence(60, 30, 0);
  Tracks(s, {Graphic(sprite, 0, 60)});
  CLayerSequenceElement* e = Element(s);
  struct Case {
    float head;
    uint32_t colour;
  };
  // Head 1.5 falls in the keyframe that starts at 1 and shows image 2, so fractions do not round
  // up. Head 5 is past the last keyframe, and there the sprite draws nothing rather than holding
  // its last image.
  for (const Case& c : {Case{0, SeqDrawFrameColour(3)}, Case{1.5f, SeqDrawFrameColour(2)},
                        Case{3, SeqDrawFrameColour(0)}, Case{5, 0u}}) {
    SCOPED_TRACE(c.head);
    InstanceOf(e)->headPosition = InstanceOf(e)->lastHeadPosition = c.head;
    EXPECT_EQ(At(Draw(e), 0, 0), c.colour);
  }
  // The sequence belongs to the sequence manager, so the sprite lets go of it before TearDown
  // frees the managers.
  Sprite_Data(sprite)->sequence = nullptr;
}

TEST_F(SequenceDrawTest, NodeColourTimesElementColourSaturates) {
  const int32_t sprite = Solid(2, 2, Rgba(255, 255, 255, 255));
  CSequence* s = Sequence();
  Tracks(s, {Graphic(sprite)});
  CLayerSequenceElement* e = Element(s);
  struct Case {
    float add;
    uint32_t blend;
    float alpha;
    uint32_t r, g, b, a;
  };
  // The blend value keeps red in its low byte, so 0x0080FF is (255, 128, 0). With 0.5 added the
  // node's factor is 1 + 0.5 = 1.5: red 382 is cut to 255, green is 128 * 1.5 = 192, and alpha is
  // 0.5 * 1.5 = 0.75, or about 191. In the last row a factor of 2 on full white must stay at 255
  // and not wrap.
  const Case cases[] = {
      {0, 0x0080FF, 0.5f, 255, 128, 0, 128},
      {0.5f, 0x0080FF, 0.5f, 255, 192, 0, 191},
      {1, 0xFFFFFFFF, 1, 255, 255, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    e->blend = c.blend;
    e->alpha = c.alpha;
    Evaluate(e);
    TrackEvalNode* node = InstanceOf(e)->firstEvalNode;
    // Written after the evaluation and drawn without a second one, so these exact factors reach
    // the draw.
    for (int i = 0; i < 4; ++i) {
      node->colormultiply[i] = 1;
      node->coloradd[i] = c.add;
    }
    const uint32_t p = At(Draw(e, false), 0, 0);
    // Colour is compared exactly, while alpha gets a tolerance of one step: 0.5 * 255 = 127.5 may
    // round either way. The colour is expected undimmed even at half alpha.
    EXPECT_EQ(p & 0xFFFFFF, Rgba(c.r, c.g, c.b, 0));
    EXPECT_LE(std::abs(int(p >> 24) - int(c.a)), 1) << (p >> 24);
  }
}

// The texel colours differ in x and in y, so each pixel read tells which texel it came from. The
// largest value is 7 * 30 + 5 = 215, which fits a byte.
TEST_F(SequenceDrawTest, NineSliceSpritesStretchBySlicingUnderAScaledNode) {
  auto texel = [](int, int x, int y) {
    return Rgba(uint32_t(x * 30 + 5), uint32_t(y * 30 + 5), 90, 255);
  };
  const int32_t sprite = Sprite(8, 8, 1, texel);
  auto* ns = new CNineSliceData;
  ns->left = ns->top = ns->right = ns->bottom = 2;
  ns->enabled = true;
  Sprite_Data(sprite)->SetNineSlice(ns);
  CSequence* s = Sequence();
  Tracks(s, {Graphic(sprite)});
  CLayerSequenceElement* e = Element(s, 20, 20);
  Evaluate(e);
  TrackEvalNode* node = InstanceOf(e)->firstEvalNode;
  // Only the two scale entries change, so the 8 x 8 sprite covers 16 x 16 pixels from (20, 20) to
  // (35, 35).
  node->matrix[0] = node->matrix[5] = 2;
  const auto px = Draw(e, false);
  // 16 x 16 on screen with 2 x 2 corners: the corner texels are not doubled.
  EXPECT_EQ(At(px, 20, 20), texel(0, 0, 0));
  // This pixel and (34, 34) tell slicing from plain stretching. Doubling every texel would show
  // texel 1 / 2 = 0 here and texel 14 / 2 = 7 there, while unscaled corners give 1 and 6. The
  // outermost pixels would look the same either way.
  EXPECT_EQ(At(px, 21, 21), texel(0, 1, 1));
  EXPECT_EQ(At(px, 34, 34), texel(0, 6, 6));
  EXPECT_EQ(At(px, 35, 35), texel(0, 7, 7));
  EXPECT_EQ(At(px, 36, 36), 0u);
  EXPECT_EQ(At(px, 35, 20), texel(0, 7, 0));
}

TEST_F(SequenceDrawTest, AClipMaskShowsTheSubjectWhereTheMaskHasAlpha) {
  // The mask: opaque in columns 0 to 3 of 8, clear beyond. The subject: two blue 2 x 4
  // pieces, over columns 0 and 1 (inside the mask) and 4 and 5 (outside it).
  const int32_t mask =
      Sprite(8, 4, 1, [](int, int x, int) { return x < 4 ? Rgba(255, 255, 255, 255) : 0u; });
  const uint32_t blue = Rgba(0, 0, 255, 255), red = Rgba(255, 0, 0, 255);
  const int32_t piece = Solid(2, 4, blue);
  CSequenceBaseTrack* clip = SequenceTrack_Create(kTrackTypeClipMask);
  CSequenceBaseTrack* maskTrack = SequenceTrack_Create(kTrackTypeClipMaskMask);
  CSequenceBaseTrack* subjectTrack = SequenceTrack_Create(kTrackTypeClipMaskSubject);
  SubTracks(maskTrack, {Graphic(mask)});
  SubTracks(subjectTrack, {Graphic(piece), Graphic(piece)});
  // The order matters for the checks below: the mask comes first and the subject second, and the
  // nodes are looked up in that same order.
  SubTracks(clip, {maskTrack, subjectTrack});
  CSequence* s = Sequence();
  Tracks(s, {clip});
  CLayerSequenceElement* e = Element(s, 10, 10);
  Evaluate(e);
  // clip -> (mask, subject); the subject's second piece moved 4 to the right.
  TrackEvalNode* subjectNode = InstanceOf(e)->firstEvalNode->firstChildNode->nextNode;
  ASSERT_NE(subjectNode, nullptr);
  ASSERT_EQ(subjectNode->track, subjectTrack);
  Translate(subjectNode->firstChildNode->nextNode, 4, 0);
  // Read before drawing, because the clip mask must hand this state back with whatever value it
  // had, not with a fixed one.
  const uint32_t colourWrite = g_States.GetRenderState(kRS_ColourWriteEnable);
  auto px = Draw(e, false);
  // Columns 0 and 1 have both mask and subject. Columns 2 and 3 have only the mask, which must not
  // show itself. Columns 4 and 5 have only the subject, which must be cut off.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(px, 10 + x, 11), x < 2 ? blue : 0u) << x;
  EXPECT_EQ(g_States.GetRenderState(kRS_StencilEnable), 0u);
  EXPECT_EQ(g_States.GetRenderState(kRS_ColourWriteEnable), colourWrite);
  EXPECT_EQ(g_States.GetRenderState(kRS_AlphaTestEnable), 0u);

  // A quad drawn only where the stencil holds 0: the mask cleared what it marked where the
  // subject did not draw, so only the subject's pixels keep a mark.
  g_States.SetRenderState(kRS_StencilEnable, 1);
  g_States.SetRenderState(kRS_StencilFunc, 3);
  g_States.SetRenderState(kRS_StencilRef, 0);
  g_States.SetRenderState(kRS_StencilPass, 1);
  // Drawn over the finished picture without a clear, so that the stencil left behind by the clip
  // mask decides where red appears.
  CanvasQuad(red);
  px = Canvas();
  g_States.SetRenderState(kRS_StencilEnable, 0);
  for (int x = 2; x < 8; ++x) EXPECT_EQ(At(px, 10 + x, 11), red) << x;
  EXPECT_EQ(At(px, 9, 11), red);
  EXPECT_EQ(At(px, 10, 11), blue);
  EXPECT_EQ(At(px, 11, 11), blue);

  // Without its subject a clip mask draws nothing and leaves the states alone.
  GR_D3D_Clear(0, 1.0f, 0, 3);
  // The subject is unlinked by hand, leaving the mask as the clip track's only sub-track.
  clip->firstSubTrack = maskTrack;
  maskTrack->nextTrack = nullptr;
  px = Draw(e);
  EXPECT_EQ(At(px, 10, 11), 0u);
  EXPECT_EQ(g_States.GetRenderState(kRS_StencilEnable), 0u);
  // Links the subject in again, so the track tree is whole when the fixture cleans up.
  maskTrack->nextTrack = subjectTrack;
}

TEST_F(SequenceDrawTest, AnInstanceTrackDrawsItsInstancesWhereTheyStand) {
  const uint32_t green = Rgba(0, 255, 0, 255);
  CSequenceBaseTrack* track = SequenceTrack_Create(kTrackTypeInstance);
  auto* store = static_cast<CKeyFrameStore<CInstanceTrackKey>*>(track->GetKeyframeStore());
  auto* map = new KeyChannelMap<CInstanceTrackKey>(1);
  auto* key = new CInstanceTrackKey();
  key->channel = 0;
  key->objectIndex = 0;
  map->Insert(0, key);
  ASSERT_TRUE(store->AddKeyframe(0, 60, false, false, map));
  CSequence* s = Sequence();
  Tracks(s, {track});
  // The element's placement does not move the instance: it is drawn at its own position.
  CLayerSequenceElement* e = Element(s, 50, 50);
  e->angle = 30;
  // The instance keeps a pointer to this local object, so it must be deleted before the test
  // returns.
  CObject object;
  auto* inst = new CInstance(70, 20, 987001, 0, false);
  inst->object = &object;
  inst->sprite_index = Solid(2, 2, green);
  inst->instanceFlags |= kInstanceFlagVisible;
  // The record below stores an id, not a pointer, so the instance has to be in the id map for the
  // drawing to find it.
  InstanceIdMap_Insert(inst->id, inst);
  // The record of the instance the track made, under the path drawing walks.
  CSequenceInstance* si = InstanceOf(e);
  // The path runs from the outside in: sequence, track, keyframe, key. Its snapshot is what the
  // record is filed under, so a different order or a missing step would make the lookup fail.
  for (VXObjectBase* o : std::vector<VXObjectBase*>{s, track, store->KeyframeAt(0), key})
    SequenceEvalStack_Push(o);
  InstanceStates_Insert(si->instanceStates, SequenceEvalStack_Snapshot(),
                        SequenceInstanceState{key, -1, inst->id, 0});
  // The drawing builds the path itself from an empty stack; entries left here would lengthen it,
  // and it would no longer match the snapshot.
  SequenceEvalStack.count = 0;

  auto px = Draw(e);
  EXPECT_EQ(At(px, 70, 20), green);
  EXPECT_EQ(At(px, 71, 21), green);
  EXPECT_EQ(At(px, 50, 50), 0u);
  struct Case {
    const char* what;
    uint32_t set, clear;
  };
  // Each row changes one flag and must hide the instance on its own. The flags are put back after
  // the row, so the effects do not add up.
  for (const Case& c :
       {Case{"hidden", 0, kInstanceFlagVisible}, Case{"destroyed", kInstanceFlagDestroyed, 0},
        Case{"deactivated", kInstanceFlagDeactivated, 0}}) {
    SCOPED_TRACE(c.what);
    const uint32_t flags = inst->instanceFlags;
    inst->instanceFlags = (flags | c.set) & ~c.clear;
    EXPECT_EQ(At(Draw(e, false), 70, 20), 0u);
    inst->instanceFlags = flags;
  }
  // Removed from the map before the delete, so the map never holds a dangling pointer. The record
  // still names the id, and drawing has to cope with an id that finds nothing.
  InstanceIdMap_Remove(inst->id);
  EXPECT_EQ(At(Draw(e, false), 70, 20), 0u);
  delete inst;
}

TEST_F(SequenceDrawTest, ANestedKeyframeDrawsTheInnerSequenceAtItsLocalHead) {
  const int32_t sprite = Sprite(2, 2, 8, [](int f, int, int) { return SeqDrawFrameColour(f); });
  Sprite_Data(sprite)->playbackSpeed = 1;
  Sprite_Data(sprite)->playbackSpeedType = 1;
  CSequence* inner = Sequence(20, 30, 0);
  Tracks(inner, {Graphic(sprite, 0, 20)});
  CSequence* outer = Sequence(60, 30, 0);
  CSequenceBaseTrack* nest = SequenceTrack_Create(kTrackTypeSequence);
  auto* store = static_cast<CKeyFrameStore<CSequenceTrackKey>*>(nest->GetKeyframeStore());
  auto* map = new KeyChannelMap<CSequenceTrackKey>(1);
  auto* key = new CSequenceTrackKey();
  key->channel = 0;
  key->sequenceId = inner->id;
  map->Insert(0, key);
  // The keyframe covers [10, 30) of the outer sequence. At head 15 the inner sequence stands at 15
  // - 10 = 5, and since both run at 30 frames per second, that gives image 5. Using the outer head
  // by mistake would give 15 mod 8 = 7.
  ASSERT_TRUE(store->AddKeyframe(10, 20, false, false, map));
  Tracks(outer, {nest});
  CLayerSequenceElement* e = Element(outer, 30, 30, 15);
  auto px = Draw(e);
  EXPECT_EQ(At(px, 30, 30), SeqDrawFrameColour(5));
  EXPECT_EQ(SequenceEvalStack.count, 0);
  // Outside the keyframe nothing of the inner sequence shows.
  InstanceOf(e)->headPosition = InstanceOf(e)->lastHeadPosition = 35;
  px = Draw(e);
  EXPECT_EQ(At(px, 30, 30), 0u);
}

}  // namespace
