// The tile, tile-map and sequence built-ins of the layer family until their subsystems
// provide them: each checks its argument count and answers the default result its
// family gives when nothing is found. A subsystem that builds its bodies adds its own
// table to the registrar and takes its names out of this one.
#include <cstdint>

#include "room/layer_builtins_util.h"
#include "room/layers.h"
#include "vm/runtime_error.h"

namespace {

enum DefaultKind { kNumber, kFalse, kGlobalMask };

struct PendingBuiltin {
  const char* name;
  int minCount, maxCount;  // the registered count is the larger
  DefaultKind kind;
  double value;
  const char* countMessage;  // null: "<name>() - wrong number of arguments"
};

constexpr PendingBuiltin kPending[] = {
    {"layer_tilemap_get_id", 1, 1, kNumber, -1, nullptr},
    {"layer_tilemap_exists", 2, 2, kNumber, 0, nullptr},
    {"layer_tilemap_create", 6, 6, kNumber, -1, nullptr},
    {"layer_tilemap_destroy", 1, 1, kNumber, -1, nullptr},
    {"tilemap_tileset", 2, 2, kNumber, -1, nullptr},
    {"tilemap_x", 2, 2, kNumber, -1, nullptr},
    {"tilemap_y", 2, 2, kNumber, -1, nullptr},
    {"tilemap_set", 4, 4, kFalse, 0, "tilemap_set() - wrong number of arguments\n"},
    {"tilemap_set_at_pixel", 4, 4, kFalse, 0, nullptr},
    {"tilemap_get_tileset", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_tile_width", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_tile_height", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_width", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_height", 1, 1, kNumber, -1, nullptr},
    {"tilemap_set_width", 1, 1, kNumber, -1, nullptr},
    {"tilemap_set_height", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_x", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_y", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get", 3, 3, kNumber, -1, nullptr},
    {"tilemap_get_at_pixel", 3, 3, kNumber, -1, nullptr},
    {"tilemap_get_cell_x_at_pixel", 3, 3, kNumber, -1, nullptr},
    {"tilemap_get_cell_y_at_pixel", 3, 3, kNumber, -1, nullptr},
    {"tilemap_clear", 2, 2, kNumber, -1, nullptr},
    {"draw_tilemap", 3, 3, kNumber, -1, nullptr},
    {"draw_tile", 5, 5, kNumber, -1, nullptr},
    {"tilemap_set_global_mask", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_global_mask", 0, 0, kGlobalMask, 0, nullptr},
    {"tilemap_set_mask", 2, 2, kNumber, -1, nullptr},
    {"tilemap_get_mask", 1, 1, kNumber, -1, nullptr},
    {"tilemap_get_frame", 1, 1, kNumber, -1, nullptr},
    {"tile_set_empty", 1, 1, kNumber, -1, nullptr},
    {"tile_set_index", 2, 2, kNumber, -1, nullptr},
    {"tile_set_flip", 2, 2, kNumber, -1, nullptr},
    {"tile_set_mirror", 2, 2, kNumber, -1, nullptr},
    {"tile_set_rotate", 2, 2, kNumber, -1, nullptr},
    {"tile_get_empty", 1, 1, kNumber, -1, "tilemap_tile_get_empty() - wrong number of arguments"},
    {"tile_get_index", 1, 1, kNumber, -1, "tilemap_tile_get_index() - wrong number of arguments"},
    {"tile_get_flip", 1, 1, kNumber, -1, "tilemap_tile_get_flip() - wrong number of arguments"},
    {"tile_get_mirror", 1, 1, kNumber, -1, "tilemap_tile_get_mirror() - wrong number of arguments"},
    {"tile_get_rotate", 1, 1, kNumber, -1, "tilemap_tile_get_rotate() - wrong number of arguments"},
    {"layer_tile_exists", 1, 2, kNumber, 0, "layer_tile_exists() - takes one or two parameters"},
    {"layer_tile_create", 8, 8, kNumber, -1, nullptr},
    {"layer_tile_destroy", 1, 1, kNumber, -1, nullptr},
    {"layer_tile_change", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_xscale", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_yscale", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_blend", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_alpha", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_x", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_y", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_region", 5, 5, kNumber, -1, nullptr},
    {"layer_tile_visible", 2, 2, kNumber, -1, nullptr},
    {"layer_tile_get_sprite", 1, 1, kNumber, -1, nullptr},
    {"layer_tile_get_xscale", 1, 1, kNumber, 1, nullptr},
    {"layer_tile_get_yscale", 1, 1, kNumber, 1, nullptr},
    {"layer_tile_get_blend", 1, 1, kNumber, 0, nullptr},
    {"layer_tile_get_alpha", 1, 1, kNumber, 0, nullptr},
    {"layer_tile_get_x", 1, 1, kNumber, 0, nullptr},
    {"layer_tile_get_y", 1, 1, kNumber, 0, nullptr},
    {"layer_tile_get_region", 1, 1, kNumber, -1, nullptr},
    {"layer_tile_get_visible", 1, 1, kNumber, 0, nullptr},
    {"layer_sequence_create", 4, 4, kNumber, -1, nullptr},
    {"layer_sequence_destroy", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_exists", 2, 2, kNumber, 0, nullptr},
    {"layer_sequence_x", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_y", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_angle", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_xscale", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_yscale", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_headpos", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_headdir", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_pause", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_play", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_speedscale", 2, 2, kNumber, -1, nullptr},
    {"layer_sequence_get_x", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_y", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_angle", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_xscale", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_yscale", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_headpos", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_headdir", 1, 1, kNumber, 1, nullptr},
    {"layer_sequence_get_sequence", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_instance", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_is_paused", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_is_finished", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_speedscale", 1, 1, kNumber, -1, nullptr},
    {"layer_sequence_get_length", 1, 1, kNumber, -1, nullptr},
    {"sequence_instance_exists", 1, 1, kFalse, 0, nullptr},
};
constexpr int kPendingCount = int(sizeof kPending / sizeof kPending[0]);

template <int I>
void Pending(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  const PendingBuiltin& p = kPending[I];
  if (argc < p.minCount || argc > p.maxCount) {
    if (p.countMessage) VM_ThrowErrorText(p.countMessage);
    VM_ThrowError("%s() - wrong number of arguments", p.name);
  }
  RValue_Free(&result);
  switch (p.kind) {
    case kNumber: result = RValue(p.value); break;
    case kFalse:
      result.val = 0;
      result.flags = 0;
      result.kind = KIND_BOOL;
      break;
    case kGlobalMask: result = RValue(double(g_LayerTileMask)); break;
  }
}

template <int... I>
struct Bodies {
  static const LayerBuiltin* Make() {
    static const LayerBuiltin entries[] = {{kPending[I].name, Pending<I>}...};
    return entries;
  }
};

template <int N, int... I>
struct Build : Build<N - 1, N - 1, I...> {};
template <int... I>
struct Build<0, I...> {
  using Type = Bodies<I...>;
};

}  // namespace

LayerBuiltinTable LayerBuiltins_Pending() {
  return {Build<kPendingCount>::Type::Make(), kPendingCount};
}
