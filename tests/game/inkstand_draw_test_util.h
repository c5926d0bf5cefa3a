// Shared pieces of the element drawing tests: the drawing built-ins replaced by stand-ins
// that record each call (uniforms by the name of their handle), stand-in models made
// as plain structs and handed to an element through the model cache, and the clock.
#pragma once
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "gfx/matrix_builtins.h"
#include "inkstand_test_util.h"
#include "run/frame_step.h"
#include "sprite/graphics_builtins.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"
#include "vm/object_base.h"
#include "vm/structs.h"

namespace inkstand_draw_test {

inline std::vector<std::string> g_calls;
inline std::map<double, std::string> g_handleNames;
inline double g_surfaceTarget = -1;

inline std::string Number(const RValue& v) {
  if (v.Kind() == KIND_UNDEFINED) return "undefined";
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", RValue_ToReal(&v));
  return text;
}

inline std::string Values(int argc, RValue* args, int from) {
  std::string out;
  for (int i = from; i < argc; ++i) {
    if (i > from) out += ",";
    if (args[i].Kind() == KIND_ARRAY) {
      out += "[";
      for (int j = 0; j < Array_Length(args[i].arr); ++j)
        out += (j ? "," : "") + Number(*Array_Entry(args[i].arr, j));
      out += "]";
    } else {
      out += Number(args[i]);
    }
  }
  return out;
}

inline std::string Handle(const RValue& v) {
  const auto name = g_handleNames.find(RValue_ToReal(&v));
  return name == g_handleNames.end() ? "?" + Number(v) : name->second;
}

// A uniform call as "<kind> <uniform> <values>", kind f (real), i (integer) or a (array).
template <char Kind>
void Uniform(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  g_calls.push_back(std::string(1, Kind) + " " + Handle(args[0]) + " " + Values(argc, args, 1));
}
template <const char* Name>
void Record(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  g_calls.push_back(std::string(Name) + "(" + Values(argc, args, 0) + ")");
}
inline void SurfaceTarget(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = g_surfaceTarget;
}
// A surface is 100 + its id wide and 50 + its id high; the window is 640 x 360.
template <int Base>
void SurfaceSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  result = Base + RValue_ToReal(&args[0]);
}
template <int Size>
void WindowSize(RValue& result, CInstance*, CInstance*, int, RValue*) {
  result = Size;
}

inline constexpr char kShaderSet[] = "shader_set";
inline constexpr char kShaderReset[] = "shader_reset";

// What a stand-in model's methods record.
inline RValue& ModelDraw(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  kvc::Frame frame("test_model_draw", self, result);
  std::string call =
      "model.draw(" + Number(kvc::Arg(argc, args, 0)) + "," + Number(kvc::Arg(argc, args, 1)) + ",";
  const RValue& element = kvc::Arg(argc, args, 2);
  call += element.Kind() == KIND_OBJECT ? "element)" : "?)";
  g_calls.push_back(call);
  return result;
}

inline int g_typewriterUpdates = 0;
inline RValue& Nothing(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("test_nothing", self, result);
  return result;
}

inline RValue& UpdateTypewriter(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("test_update_typewriter", self, result);
  ++g_typewriterUpdates;
  g_calls.push_back("__update_typewriter()");
  return result;
}

// The element's model lookup from the cache, standing in while the element has none of
// its own: the null model for a flushed element or an empty text, else the live cached
// model of its name.
inline RValue& GetModel(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("test_get_model", self, result);
  static kvc::Var flushed("flushed"), text("text"), name("model_cache_name"), model("model"),
      ref("ref"), dict("__inkstand_mcache_dict"), nullModel("__inkstand_null_model");
  RValue found = kvc::Get(kvc::Global(), nullModel);
  if (!kvc::Truth(kvc::Get(self, flushed)) && !kvc::Equal(kvc::Get(self, text), "")) {
    const RValue entry = kvtest::CallBuiltin(
        "ds_map_find_value", {kvc::Get(kvc::Global(), dict), kvc::Get(self, name)}, self, other);
    if (entry.Kind() != KIND_UNDEFINED &&
        kvtest::CallBuiltin("weak_ref_alive", {entry}, self, other).val > 0.5) {
      const RValue m = kvc::Get(entry, ref);
      if (!kvc::Truth(kvc::Get(m, flushed))) found = m;
    }
  }
  kvc::Set(self, model, found);
  result = found;
  return result;
}

class InkstandDrawTest : public inkstand_test::InkstandCoreTest {
 protected:
  void SetUp() override {
    InkstandCoreTest::SetUp();
    g_calls.clear();
    g_handleNames.clear();
    g_surfaceTarget = -1;
    // The colour and matrix built-ins are the runner's own.
    kvtest::EnsureBuiltins("colour_get_red", Graphics_RegisterColourAndSettings);
    kvtest::EnsureBuiltins("matrix_build", MatrixGpu_RegisterBuiltins);
    const struct {
      const char* name;
      TBuiltinRoutine routine;
    } standIns[] = {
        {"shader_set", Record<kShaderSet>},           {"shader_reset", Record<kShaderReset>},
        {"shader_set_uniform_f", Uniform<'f'>},       {"shader_set_uniform_i", Uniform<'i'>},
        {"shader_set_uniform_f_array", Uniform<'a'>}, {"surface_get_target", SurfaceTarget},
        {"surface_get_width", SurfaceSize<100>},      {"surface_get_height", SurfaceSize<50>},
        {"window_get_width", WindowSize<640>},        {"window_get_height", WindowSize<360>},
    };
    for (const auto& s : standIns) kvtest::SetBuiltin(s.name, s.routine);
    kvc::BindNames();
    // Every uniform handle a number of its own: 100 + n for the standard text shader's,
    // 200 + n for the MSDF text shader's.
    int n = 0;
    const auto name = [&](const char* uniform, bool both) {
      if (both) {
        game.SetGlobal(("__inkstand_" + std::string(uniform)).c_str(), 100 + n);
        g_handleNames[100 + n] = uniform;
      }
      game.SetGlobal(("__inkstand_msdf_" + std::string(uniform)).c_str(), 200 + n);
      g_handleNames[200 + n] = std::string("msdf.") + uniform;
      ++n;
    };
#define KVL_TEST_BOTH(u) name(#u, true);
#define KVL_TEST_MSDF(u) name(#u, false);
    INKSTAND_UNIFORMS(KVL_TEST_BOTH, KVL_TEST_MSDF)
#undef KVL_TEST_BOTH
#undef KVL_TEST_MSDF
    DeltaTime = 16666;
    // Two frames a second, so that a frame (and the clock's once-per-frame test) outlasts
    // any slow step of a test; the frame time the clock advances by is DeltaTime's.
    Builtin("game_set_speed", {2, 0});
    ASSERT_EQ(Builtin("game_get_speed", {1}).val, 500000);
    g_typewriterUpdates = 0;
    // The model lookup stands in while the element has none of its own; the typewriter's
    // step and restart are counted and do nothing, always: the stand-in models have no
    // pages for them.
    VXObjectBase* statics = VM_GetStaticStruct(kvl_Script___inkstand_class_element_CodeId.id);
    ASSERT_NE(statics, nullptr);
    const struct {
      const char* name;
      TCompiledRoutine function;
      bool always;
    } methods[] = {{"__get_model", GetModel, false},
                   {"__update_typewriter", UpdateTypewriter, true},
                   {"__refresh_typewriter_for_page", Nothing, true}};
    for (const auto& [name, function, always] : methods) {
      RValue* cell = statics->FindValue(Code_Variable_Resolve(name));
      if (always || !cell || cell->Kind() == KIND_UNSET)
        kvc::Set(AsInstance(statics), Code_Variable_Resolve(name), kvc::Method(function, nullptr));
    }
  }

  double Now() {
    return kvc::Get(game.Global(), Code_Variable_Resolve("current_time")).val;
  }

  template <typename... A>
  RValue Inkstand(const A&... args) {
    return game.Call(kvl_Script_inkstand, args...);
  }

  // A stand-in model: a plain struct with the fields element code reads, a recording
  // draw, and whatever the test adds.
  RValue FakeModel(bool standard, bool msdf) {
    RValue model = kvc::NewStruct();
    SetMember(model, "flushed", 0);
    SetMember(model, "uses_standard_font", standard ? 1 : 0);
    SetMember(model, "uses_msdf_font", msdf ? 1 : 0);
    SetMember(model, "valign", 0);
    SetMember(model, "draw", kvc::Method(ModelDraw, nullptr));
    models_.push_back(model);
    return model;
  }
  // Gives the element the model through the model cache, under a name of its own, so
  // that the element's model lookup finds it as it finds any cached model.
  void UseModel(const RValue& element, const RValue& model) {
    const std::string name = "test model " + std::to_string(++modelNames_);
    SetMember(element, "model_cache_name_dirty", 0);
    SetMember(element, "model_cache_name", name.c_str());
    Builtin("ds_map_set", {game.GetGlobal("__inkstand_mcache_dict"), name.c_str(),
                           Builtin("weak_ref_create", {model})});
  }
  // An element with a fresh stand-in model.
  RValue ElementWith(const char* text, const RValue& model) {
    const RValue e = Inkstand(text);
    UseModel(e, model);
    return e;
  }
  // The element's clock due to advance at the next draw, or not.
  void ClockDue(const RValue& e, bool due) {
    SetMember(e, "last_drawn", due ? Now() - 1000 : Now());
  }

  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    out.swap(g_calls);
    return out;
  }

  std::vector<RValue> models_;  // the stand-in models stay alive for the test
  int modelNames_ = 0;
};

}  // namespace inkstand_draw_test
