// The atlas reader.
//
// Atlas text: pages, each a block of lines; blank lines separate pages.
//
//   hero.png                 the page's image file (first line of a block)
//   size: 64, 32             page size in pixels (optional: the page callback may set it)
//   format: RGBA8888         ignored
//   filter: Nearest, Linear  minifying and magnifying filter (Nearest, Linear, MipMap...)
//   repeat: none             none, x, y or xy
//   arm                      a region: a line without ':' names it
//     rotate: false          true or 90: stored turned by 90 degrees
//     xy: 0, 0               position on the page
//     size: 16, 8            size on the page
//     orig: 16, 8            size before whitespace was stripped (default: size)
//     offset: 0, 0           where the stripped rectangle sits in the original
//     index: -1              frame index (ignored for lookup)
//
// Lines may end in "\r". Unknown keys are ignored. Every read stays within the given
// length; the text needs no terminator.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sprite/skeleton/skeleton_runtime.h"

namespace skel {
namespace {

struct Line {
  const char* begin;
  const char* end;
  bool Blank() const {
    for (const char* p = begin; p < end; ++p)
      if (*p != ' ' && *p != '\t') return false;
    return true;
  }
  bool Indented() const { return begin < end && (*begin == ' ' || *begin == '\t'); }
};

std::string Trim(const char* b, const char* e) {
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) --e;
  return std::string(b, size_t(e - b));
}

// "key: a, b" -> key and up to four comma-separated values.
bool SplitKey(const Line& l, std::string* key, std::vector<std::string>* values) {
  const char* colon = static_cast<const char*>(std::memchr(l.begin, ':', size_t(l.end - l.begin)));
  if (!colon) return false;
  *key = Trim(l.begin, colon);
  values->clear();
  const char* p = colon + 1;
  while (p <= l.end) {
    const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(l.end - p)));
    const char* stop = comma ? comma : l.end;
    values->push_back(Trim(p, stop));
    if (!comma || values->size() >= 4) break;
    p = comma + 1;
  }
  return true;
}

bool ToInt(const std::string& s, int32_t* out) {
  if (s.empty() || s.size() > 11) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end || v < -100000000 || v > 100000000) return false;
  *out = int32_t(v);
  return true;
}

AtlasFilter Filter(const std::string& s) {
  if (s == "Nearest") return AtlasFilter::Nearest;
  if (s == "Linear") return AtlasFilter::Linear;
  return AtlasFilter::MipMap;
}

}  // namespace

Atlas::~Atlas() {
  if (madeByReader)
    for (auto& p : pages) SkeletonAtlasPage_DisposeTexture(p.get());
}

AtlasPage* Atlas::AddPage() {
  pages.push_back(std::make_unique<AtlasPage>());
  return pages.back().get();
}

AtlasRegion* Atlas::AddRegion() {
  regions.push_back(std::make_unique<AtlasRegion>());
  return regions.back().get();
}

AtlasRegion* Atlas::FindRegion(const char* name) const {
  for (auto& r : regions)
    if (r->name == name) return r.get();
  return nullptr;
}

Atlas* Atlas::Create(const char* text, size_t length, const char* directory, std::string* error) {
  std::vector<Line> lines;
  const char* p = text;
  const char* end = text + length;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = nl ? nl : end;
    lines.push_back({p, stop});
    p = nl ? nl + 1 : end;
  }
  auto atlas = std::make_unique<Atlas>();
  atlas->madeByReader = true;
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  std::string key;
  std::vector<std::string> v;
  const auto fail = [&](const char* why, size_t line) -> Atlas* {
    if (error) {
      char buffer[160];
      std::snprintf(buffer, sizeof buffer, "atlas line %zu: %s", line + 1, why);
      *error = buffer;
    }
    return nullptr;
  };
  const auto finishPage = [&]() {
    if (!page) return;
    const std::string dir = directory ? directory : "";
    const std::string path = dir + page->name;
    SkeletonAtlasPage_CreateTexture(page, path.c_str());
  };
  const auto finishRegion = [&]() {
    if (!region) return;
    if (region->originalWidth == 0 && region->originalHeight == 0) {
      region->originalWidth = region->width;
      region->originalHeight = region->height;
    }
  };
  // Region uvs are made once every page has its size (from the text or the callback).
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.Blank()) {
      finishRegion();
      region = nullptr;
      finishPage();
      page = nullptr;
      continue;
    }
    if (!page) {
      page = atlas->AddPage();
      page->name = Trim(l.begin, l.end);
      // The page's own keys follow until a line without ':'.
      while (i + 1 < lines.size() && !lines[i + 1].Blank() && SplitKey(lines[i + 1], &key, &v)) {
        ++i;
        if (key == "size" && v.size() >= 2) {
          if (!ToInt(v[0], &page->width) || !ToInt(v[1], &page->height) || page->width < 0 ||
              page->height < 0)
            return fail("the page size is not two sizes", i);
        } else if (key == "filter" && v.size() >= 2) {
          page->minFilter = Filter(v[0]);
          page->magFilter = Filter(v[1]);
        } else if (key == "repeat" && !v.empty()) {
          page->uWrap =
              v[0].find('x') != std::string::npos ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
          page->vWrap =
              v[0].find('y') != std::string::npos ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
        }
      }
      continue;
    }
    if (!SplitKey(l, &key, &v)) {
      finishRegion();
      region = atlas->AddRegion();
      region->name = Trim(l.begin, l.end);
      region->page = page;
      continue;
    }
    if (!region) continue;  // a page key after the page's block started: ignored
    int32_t a = 0, b = 0;
    const bool two = v.size() >= 2 && ToInt(v[0], &a) && ToInt(v[1], &b);
    if (key == "rotate") {
      region->rotate = !v.empty() && (v[0] == "true" || v[0] == "90");
    } else if (key == "xy") {
      if (!two || a < 0 || b < 0) return fail("a region position is not two numbers", i);
      region->x = a;
      region->y = b;
    } else if (key == "size" || key == "bounds") {
      if (key == "bounds") {
        if (v.size() < 4) return fail("a region's bounds need four numbers", i);
        int32_t w = 0, h = 0;
        if (!ToInt(v[0], &a) || !ToInt(v[1], &b) || !ToInt(v[2], &w) || !ToInt(v[3], &h))
          return fail("a region's bounds need four numbers", i);
        region->x = a;
        region->y = b;
        a = w;
        b = h;
      } else if (!two) {
        return fail("a region size is not two numbers", i);
      }
      if (a < 0 || b < 0) return fail("a region size is negative", i);
      region->width = a;
      region->height = b;
    } else if (key == "orig") {
      if (!two) return fail("a region's original size is not two numbers", i);
      region->originalWidth = a;
      region->originalHeight = b;
    } else if (key == "offset") {
      if (!two) return fail("a region offset is not two numbers", i);
      region->offsetX = a;
      region->offsetY = b;
    } else if (key == "index") {
      if (!v.empty()) ToInt(v[0], &region->index);
    }
  }
  finishRegion();
  finishPage();
  for (auto& r : atlas->regions) {
    const AtlasPage* pg = r->page;
    const float pw = pg->width > 0 ? float(pg->width) : 1.0f;
    const float ph = pg->height > 0 ? float(pg->height) : 1.0f;
    const int32_t w = r->rotate ? r->height : r->width;
    const int32_t h = r->rotate ? r->width : r->height;
    r->u = float(r->x) / pw;
    r->v = float(r->y) / ph;
    r->u2 = float(r->x + w) / pw;
    r->v2 = float(r->y + h) / ph;
  }
  if (atlas->pages.empty()) return fail("the atlas has no page", 0);
  return atlas.release();
}

}  // namespace skel
