// Paths: control points with speed factors, built into a straight or smooth curve whose
// length and position at a fraction instances follow; the path table and its built-ins.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct GameImage;

struct PathPoint {
  float x, y, speed;
};
struct PathInternalPoint {
  float x, y, speed, distance;
};

class CPath {
 public:
  bool LoadFromChunk(const GameImage& image, uint32_t record);
  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t n, float x, float y, float speed);
  void ChangePoint(int32_t n, float x, float y, float speed);
  void DeletePoint(int32_t n);
  void Clear();
  void Assign(const CPath& other);
  void Append(const CPath* other);
  void SetKind(int32_t k);
  void SetClosed(bool b);
  void SetPrecision(int32_t p);
  int32_t GetCount() const { return int32_t(points.size()); }
  int32_t GetKind() const { return kind; }
  bool GetClosed() const { return closed; }
  int32_t GetPrecision() const { return precision; }
  float GetLength() const { return length; }
  PathPoint GetPoint(int32_t n) const;
  void GetPosition(float t, float* x, float* y, float* speed) const;
  float GetX(float t) const;
  float GetY(float t) const;
  float GetSpeed(float t) const;
  void Shift(float dx, float dy);
  void Scale(float sx, float sy);
  void Rotate(float degrees);
  void Mirror();
  void Flip();
  void Reverse();
  // The path as a line strip, through the renderer's primitive hook.
  void Draw(float x, float y, bool absolute) const;

  std::vector<PathPoint> points;
  std::vector<PathInternalPoint> internal;
  int32_t kind = 0;
  bool closed = true;
  int32_t precision = 4;
  float length = 0;

 private:
  void Rebuild();
  void BuildStraight();
  void BuildSmooth();
  void BuildPiece(PathPoint s, PathPoint c, PathPoint e, int depth);
  // The position at t, its segment searched from *segment on (and left there): a walk
  // along the path at growing t finds each segment from the one before.
  void PositionFrom(float t, size_t* segment, float* x, float* y, float* speed) const;
  template <typename F>
  void AboutCentre(F&& transform);
};

// The renderer's line-strip drawing: count 16-byte vertices {x, y, depth, colour}.
struct PathDrawVertex {
  float x, y, z;
  uint32_t colour;
};
extern void (*g_PathDrawLineStrip)(const PathDrawVertex* vertices, int count);
extern float (*g_PathDrawDepth)();
extern uint32_t (*g_PathDrawColour)();

void Path_Init();
bool Path_Load(uint8_t* data, uint32_t length, const GameImage& image);
CPath* Path_Data(int32_t index);
bool Path_Exists(int32_t index);
const char* Path_GetName(int32_t index);
int32_t Path_GetCount();
int32_t Path_CountUsed();
int32_t Path_Find(const char* name);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
void Path_Free();

void Path_RegisterFunctions();
