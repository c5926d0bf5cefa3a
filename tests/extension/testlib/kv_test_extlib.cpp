// A small shared library for the extension tests: functions of every argument family,
// and "RegisterCallbacks" with a function that posts an event through the callbacks.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using PostEventFn = void (*)(int map, int kind);
using MapFromPairsFn = int (*)(int count, ...);
using MapAddNumberFn = void (*)(int map, const char* key, double value);
using MapAddTextFn = void (*)(int map, const char* key, const char* value);

PostEventFn g_post = nullptr;
MapFromPairsFn g_fromPairs = nullptr;
MapAddNumberFn g_addNumber = nullptr;
MapAddTextFn g_addText = nullptr;
int g_registrations = 0;
int g_calls = 0;
std::string g_text;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) double kvt_calls() {
  return g_calls;
}

__attribute__((visibility("default"))) double kvt_answer() {
  ++g_calls;
  return 42;
}

__attribute__((visibility("default"))) double kvt_add(double a, double b) {
  ++g_calls;
  return a + b;
}

__attribute__((visibility("default"))) const char* kvt_join(const char* a, const char* b) {
  ++g_calls;
  g_text = std::string(a ? a : "<null>") + "+" + (b ? b : "<null>");
  return g_text.c_str();
}

// A text and a number: the text repeated.
__attribute__((visibility("default"))) const char* kvt_repeat(const char* text, double times) {
  ++g_calls;
  g_text.clear();
  for (int i = 0; i < int(times); ++i) g_text += text ? text : "?";
  return g_text.c_str();
}

// A number, a text, a number, a text: the numbers' sum times the texts' total length.
__attribute__((visibility("default"))) double kvt_weigh(double a, const char* s, double b,
                                                        const char* t) {
  ++g_calls;
  return (a + b) * double(std::strlen(s ? s : "") + std::strlen(t ? t : ""));
}

__attribute__((visibility("default"))) const char* kvt_null_text() {
  ++g_calls;
  return nullptr;
}

__attribute__((visibility("default"))) double kvt_sum5(double a, double b, double c, double d,
                                                       double e) {
  ++g_calls;
  return a + 10 * b + 100 * c + 1000 * d + 10000 * e;
}

__attribute__((visibility("default"))) const char* kvt_list5(double a, double b, double c, double d,
                                                             double e) {
  ++g_calls;
  char text[128];
  std::snprintf(text, sizeof(text), "%g,%g,%g,%g,%g", a, b, c, d, e);
  g_text = text;
  return g_text.c_str();
}

// Each argument weighted by its position, so that an argument out of place shows.
__attribute__((visibility("default"))) double kvt_sum16(double a0, double a1, double a2, double a3,
                                                        double a4, double a5, double a6, double a7,
                                                        double a8, double a9, double a10,
                                                        double a11, double a12, double a13,
                                                        double a14, double a15) {
  ++g_calls;
  const double a[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  double sum = 0;
  for (int i = 0; i < 16; ++i) sum += a[i] * (i + 1);
  return sum;
}

__attribute__((visibility("default"))) void RegisterCallbacks(void* post, void* fromPairs,
                                                              void* addNumber, void* addText) {
  ++g_registrations;
  g_post = reinterpret_cast<PostEventFn>(post);
  g_fromPairs = reinterpret_cast<MapFromPairsFn>(fromPairs);
  g_addNumber = reinterpret_cast<MapAddNumberFn>(addNumber);
  g_addText = reinterpret_cast<MapAddTextFn>(addText);
}

__attribute__((visibility("default"))) double kvt_registrations() {
  return g_registrations;
}

// Posts an event of that kind with a map of two pairs and two added entries; answers the
// map's index, or -1 before the callbacks arrived.
__attribute__((visibility("default"))) double kvt_post_event(double kind) {
  ++g_calls;
  if (!g_post || !g_fromPairs || !g_addNumber || !g_addText) return -1;
  const int map =
      g_fromPairs(2, "greeting", 0.0, "hello", "value", 7.5, static_cast<const char*>(nullptr));
  g_addNumber(map, "extra", 3.0);
  g_addText(map, "who", "kv_test_extlib");
  g_post(map, int(kind));
  return map;
}

}  // extern "C"
