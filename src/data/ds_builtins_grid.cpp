// The ds_grid built-ins, with the checked and release-mode bodies of ds_grid_get and
// ds_grid_set.
#include "core/console.h"
#include "core/support_csv.h"
#include "core/value_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "vm/function_registry.h"

namespace {

// The grid and cell of a single-cell access; null when the access is dropped.
CDS_Grid* CellAccess(RValue* args, bool checks, const char* what) {
  int32_t index = VXGetInt32(args, 0);
  int32_t x = VXGetInt32(args, 1);
  int32_t y = VXGetInt32(args, 2);
  if (!checks) {
    CDS_Grid* g = static_cast<CDS_Grid*>(DsGridTable.At(index));
    return (g && g->cells && g->Inside(x, y)) ? g : nullptr;
  }
  CDS_Grid* g = DsGrid_Arg(args, 0);
  if (g->cells == nullptr || !g->Inside(x, y)) {
    OutputConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", index,
                          what, x, y, g->width, g->height);
    return nullptr;
  }
  return g;
}

void GridGet(RValue& result, RValue* args, bool checks) {
  CDS_Grid* g = CellAccess(args, checks, "reading");
  if (g == nullptr) {
    RValue_Free(&result);
    return;
  }
  Ds_Store(&result, g->Cell(VXGetInt32(args, 1), VXGetInt32(args, 2)));
}

void GridSet(RValue& result, RValue* args, bool checks, int resultMode) {
  CDS_Grid* g = CellAccess(args, checks, "writing");
  if (g == nullptr) return;
  int32_t x = VXGetInt32(args, 1);
  int32_t y = VXGetInt32(args, 2);
  if (resultMode == 2) Ds_Store(&result, g->Cell(x, y));
  g->SetCell(x, y, &args[3]);
  if (resultMode == 1) Ds_Store(&result, &args[3]);
}

KV_BUILTIN(F_ds_grid_get) {
  GridGet(result, args, true);
}
KV_BUILTIN(F_ds_grid_get_release) {
  GridGet(result, args, false);
}
KV_BUILTIN(F_ds_grid_set) {
  GridSet(result, args, true, 0);
}
KV_BUILTIN(F_ds_grid_set_release) {
  GridSet(result, args, false, 0);
}
KV_BUILTIN(F_ds_grid_set_pre) {
  GridSet(result, args, true, 1);
}
KV_BUILTIN(F_ds_grid_set_post) {
  GridSet(result, args, true, 2);
}

KV_BUILTIN(F_ds_grid_create) {
  Ds_SetNumber(result, DsGrid_Create(VXGetInt32(args, 0), VXGetInt32(args, 1)));
}

KV_BUILTIN(F_ds_grid_destroy) {
  DsGrid_Arg(args, 0);
  int32_t index = VXGetInt32(args, 0);
  delete static_cast<CDS_Grid*>(DsGridTable.slots[index]);
  DsGridTable.Release(index);
}

KV_BUILTIN(F_ds_grid_copy) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  CDS_Grid* source = DsGrid_Arg(args, 1);
  g->Assign(source);
}

KV_BUILTIN(F_ds_grid_resize) {
  DsGrid_Arg(args, 0)->Resize(VXGetInt32(args, 1), VXGetInt32(args, 2));
}

KV_BUILTIN(F_ds_grid_width) {
  Ds_SetNumber(result, 0);
  Ds_SetNumber(result, DsGrid_Arg(args, 0)->width);
}
KV_BUILTIN(F_ds_grid_height) {
  Ds_SetNumber(result, 0);
  Ds_SetNumber(result, DsGrid_Arg(args, 0)->height);
}

KV_BUILTIN(F_ds_grid_clear) {
  DsGrid_Arg(args, 0)->Clear(&args[1]);
}

void ApplyAt(RValue* args, int32_t op) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  g->ApplyAt(VXGetInt32(args, 0), op, VXGetInt32(args, 1), VXGetInt32(args, 2), &args[3]);
}
KV_BUILTIN(F_ds_grid_add) {
  ApplyAt(args, GRID_OP_ADD);
}
KV_BUILTIN(F_ds_grid_multiply) {
  ApplyAt(args, GRID_OP_MULTIPLY);
}

void ApplyRegion(RValue* args, int32_t op) {
  DsGrid_Arg(args, 0)->ApplyRegion(op, VXGetInt32(args, 1), VXGetInt32(args, 2),
                                   VXGetInt32(args, 3), VXGetInt32(args, 4), &args[5]);
}
KV_BUILTIN(F_ds_grid_set_region) {
  ApplyRegion(args, GRID_OP_SET);
}
KV_BUILTIN(F_ds_grid_add_region) {
  ApplyRegion(args, GRID_OP_ADD);
}
KV_BUILTIN(F_ds_grid_multiply_region) {
  ApplyRegion(args, GRID_OP_MULTIPLY);
}

void ApplyDisk(RValue* args, int32_t op) {
  DsGrid_Arg(args, 0)->ApplyDisk(op, VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3),
                                 &args[4]);
}
KV_BUILTIN(F_ds_grid_set_disk) {
  ApplyDisk(args, GRID_OP_SET);
}
KV_BUILTIN(F_ds_grid_add_disk) {
  ApplyDisk(args, GRID_OP_ADD);
}
KV_BUILTIN(F_ds_grid_multiply_disk) {
  ApplyDisk(args, GRID_OP_MULTIPLY);
}

void ApplyGridRegion(RValue* args, int32_t op) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  CDS_Grid* source = DsGrid_Arg(args, 1);
  g->ApplyGridRegion(op, source, VXGetInt32(args, 2), VXGetInt32(args, 3), VXGetInt32(args, 4),
                     VXGetInt32(args, 5), VXGetInt32(args, 6), VXGetInt32(args, 7));
}
KV_BUILTIN(F_ds_grid_set_grid_region) {
  ApplyGridRegion(args, GRID_OP_SET);
}
KV_BUILTIN(F_ds_grid_add_grid_region) {
  ApplyGridRegion(args, GRID_OP_ADD);
}
KV_BUILTIN(F_ds_grid_multiply_grid_region) {
  ApplyGridRegion(args, GRID_OP_MULTIPLY);
}

using RegionStat = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
void Region(RValue& result, RValue* args, RegionStat stat) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  (g->*stat)(&result, VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
             VXGetInt32(args, 4));
}
KV_BUILTIN(F_ds_grid_get_sum) {
  Region(result, args, &CDS_Grid::GetSum);
}
KV_BUILTIN(F_ds_grid_get_max) {
  Region(result, args, &CDS_Grid::GetMax);
}
KV_BUILTIN(F_ds_grid_get_min) {
  Region(result, args, &CDS_Grid::GetMin);
}
KV_BUILTIN(F_ds_grid_get_mean) {
  Region(result, args, &CDS_Grid::GetMean);
}

using DiskStat = void (CDS_Grid::*)(RValue*, double, double, double) const;
void Disk(RValue& result, RValue* args, DiskStat stat) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  (g->*stat)(&result, VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3));
}
KV_BUILTIN(F_ds_grid_get_disk_sum) {
  Disk(result, args, &CDS_Grid::GetDiskSum);
}
KV_BUILTIN(F_ds_grid_get_disk_max) {
  Disk(result, args, &CDS_Grid::GetDiskMax);
}
KV_BUILTIN(F_ds_grid_get_disk_min) {
  Disk(result, args, &CDS_Grid::GetDiskMin);
}
KV_BUILTIN(F_ds_grid_get_disk_mean) {
  Disk(result, args, &CDS_Grid::GetDiskMean);
}

using RegionSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t,
                                        const RValue*) const;
void Search(RValue& result, RValue* args, RegionSearch search) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  (g->*search)(&result, VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
               VXGetInt32(args, 4), &args[5]);
}
KV_BUILTIN(F_ds_grid_value_exists) {
  Search(result, args, &CDS_Grid::ValueExists);
}
KV_BUILTIN(F_ds_grid_value_x) {
  Search(result, args, &CDS_Grid::ValueX);
}
KV_BUILTIN(F_ds_grid_value_y) {
  Search(result, args, &CDS_Grid::ValueY);
}

using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;
void SearchDisk(RValue& result, RValue* args, DiskSearch search) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  (g->*search)(&result, VXGetReal(args, 1), VXGetReal(args, 2), VXGetReal(args, 3), &args[4]);
}
KV_BUILTIN(F_ds_grid_value_disk_exists) {
  SearchDisk(result, args, &CDS_Grid::ValueDiskExists);
}
KV_BUILTIN(F_ds_grid_value_disk_x) {
  SearchDisk(result, args, &CDS_Grid::ValueDiskX);
}
KV_BUILTIN(F_ds_grid_value_disk_y) {
  SearchDisk(result, args, &CDS_Grid::ValueDiskY);
}

KV_BUILTIN(F_ds_grid_shuffle) {
  DsGrid_Arg(args, 0)->Shuffle();
}

KV_BUILTIN(F_ds_grid_write) {
  char* text = nullptr;
  DsGrid_Arg(args, 0)->WriteToString(&text);
  Ds_SetTextResult(result, text);
}

KV_BUILTIN(F_ds_grid_read) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  bool legacy = Ds_LegacyArg(argc, args);
  const char* text = VXGetString(args, 1);
  if (text != nullptr) g->ReadFromString(text, legacy);
}

KV_BUILTIN(F_ds_grid_sort) {
  CDS_Grid* g = DsGrid_Arg(args, 0);
  g->Sort(VXGetInt32(args, 1), VXGetBool(args, 2) ? 1 : -1);
}

const DsBuiltinEntry kGridBuiltins[] = {
    {"ds_grid_create", F_ds_grid_create, 2},
    {"ds_grid_destroy", F_ds_grid_destroy, 1},
    {"ds_grid_copy", F_ds_grid_copy, 2},
    {"ds_grid_resize", F_ds_grid_resize, 3},
    {"ds_grid_width", F_ds_grid_width, 1},
    {"ds_grid_height", F_ds_grid_height, 1},
    {"ds_grid_clear", F_ds_grid_clear, 2},
    {"ds_grid_set", F_ds_grid_set, 4},
    {"ds_grid_set_pre", F_ds_grid_set_pre, 4},
    {"ds_grid_set_post", F_ds_grid_set_post, 4},
    {"ds_grid_add", F_ds_grid_add, 4},
    {"ds_grid_multiply", F_ds_grid_multiply, 4},
    {"ds_grid_set_region", F_ds_grid_set_region, 6},
    {"ds_grid_add_region", F_ds_grid_add_region, 6},
    {"ds_grid_multiply_region", F_ds_grid_multiply_region, 6},
    {"ds_grid_set_disk", F_ds_grid_set_disk, 5},
    {"ds_grid_add_disk", F_ds_grid_add_disk, 5},
    {"ds_grid_multiply_disk", F_ds_grid_multiply_disk, 5},
    {"ds_grid_set_grid_region", F_ds_grid_set_grid_region, 8},
    {"ds_grid_add_grid_region", F_ds_grid_add_grid_region, 8},
    {"ds_grid_multiply_grid_region", F_ds_grid_multiply_grid_region, 8},
    {"ds_grid_get", F_ds_grid_get, 3},
    {"ds_grid_get_sum", F_ds_grid_get_sum, 5},
    {"ds_grid_get_max", F_ds_grid_get_max, 5},
    {"ds_grid_get_min", F_ds_grid_get_min, 5},
    {"ds_grid_get_mean", F_ds_grid_get_mean, 5},
    {"ds_grid_get_disk_sum", F_ds_grid_get_disk_sum, 4},
    {"ds_grid_get_disk_max", F_ds_grid_get_disk_max, 4},
    {"ds_grid_get_disk_min", F_ds_grid_get_disk_min, 4},
    {"ds_grid_get_disk_mean", F_ds_grid_get_disk_mean, 4},
    {"ds_grid_value_exists", F_ds_grid_value_exists, 6},
    {"ds_grid_value_x", F_ds_grid_value_x, 6},
    {"ds_grid_value_y", F_ds_grid_value_y, 6},
    {"ds_grid_value_disk_exists", F_ds_grid_value_disk_exists, 5},
    {"ds_grid_value_disk_x", F_ds_grid_value_disk_x, 5},
    {"ds_grid_value_disk_y", F_ds_grid_value_disk_y, 5},
    {"ds_grid_shuffle", F_ds_grid_shuffle, 1},
    {"ds_grid_write", F_ds_grid_write, 1},
    {"ds_grid_read", F_ds_grid_read, 2},
    {"ds_grid_sort", F_ds_grid_sort, 3},
};

}  // namespace

void DsGrid_RegisterBuiltins() {
  Ds_RegisterTable(kGridBuiltins, int(sizeof(kGridBuiltins) / sizeof(kGridBuiltins[0])));
}

void DS_SetGridChecks(bool checks) {
  GridChecks = checks ? 1 : 0;
  Function_Replace("ds_grid_set", checks ? F_ds_grid_set : F_ds_grid_set_release);
  Function_Replace("ds_grid_get", checks ? F_ds_grid_get : F_ds_grid_get_release);
}

// ---- grid hooks of the CSV loader -------------------------------------------------

namespace {
bool CsvGridSize(int32_t grid, int32_t* width, int32_t* height) {
  CDS_Grid* g = static_cast<CDS_Grid*>(DsGridTable.At(grid));
  if (g == nullptr) return false;
  *width = g->width;
  *height = g->height;
  return true;
}
void CsvGridSetString(int32_t grid, int32_t x, int32_t y, const char* text) {
  CDS_Grid* g = static_cast<CDS_Grid*>(DsGridTable.At(grid));
  if (g == nullptr || text == nullptr || g->cells == nullptr || !g->Inside(x, y)) return;
  RValue v(text);
  g->SetCell(x, y, &v);
}
void CsvGridDestroy(int32_t grid) {
  CDS_Grid* g = static_cast<CDS_Grid*>(DsGridTable.At(grid));
  if (g == nullptr) return;
  delete g;
  DsGridTable.Release(grid);
}
}  // namespace

void DsGrid_RegisterCsvHooks() {
  Support_CsvHooks.gridCreate = DsGrid_Create;
  Support_CsvHooks.gridSize = CsvGridSize;
  Support_CsvHooks.gridSetString = CsvGridSetString;
  Support_CsvHooks.gridDestroy = CsvGridDestroy;
}
