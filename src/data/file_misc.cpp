// load_csv and the command-line parameter built-ins.
#include <string>

#include "core/hook.h"
#include "core/support_csv.h"
#include "core/value_convert.h"
#include "data/file_builtins.h"
#include "data/file_params.h"
#include "data/zip_unzip.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Holds the script functions for CSV loading, unzipping and command-line parameters, each leaving
// its answer in result. The parameter functions reach their data through this table of function
// pointers, so they work, with an empty list, before it is filled.
FileParameterHooks File_ParameterHooks = {nullptr, nullptr};

namespace {

// The old value is released before val and kind are overwritten, as nothing would refer to it
// afterwards.
void MiscSetReal(RValue& result, double d) {
  RValue_Free(&result);
  result.val = d;
  result.kind = KIND_NUMBER;
}

void F_load_csv(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (args[0].Kind() != KIND_STRING) VM_ThrowError("load_csv - parameter should be a filename");
  MiscSetReal(result, Support_LoadCSV(RValue_GetStringOrEmpty(&args[0])));
}

int32_t ParameterCount() {
  return Ask(File_ParameterHooks.count, 0);
}

void F_parameter_count(RValue& result, CInstance*, CInstance*, int, RValue*) {
  MiscSetReal(result, ParameterCount());
}

void F_parameter_string(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int32_t i = VXGetInt32(args, 0);
  const char* text = nullptr;
  // get answers only for 0 <= i < count, so the range is checked first: with 3 parameters, -1 and
  // 3 give an empty string.
  if (i >= 0 && i < ParameterCount() && File_ParameterHooks.get) text = File_ParameterHooks.get(i);
  RValue_SetString(&result, text ? text : "");
}

void F_zip_unzip(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A null name becomes an empty one, because a std::string cannot be built from a null pointer.
  std::string archive = VXGetString(args, 0) ? VXGetString(args, 0) : "";
  std::string target = VXGetString(args, 1) ? VXGetString(args, 1) : "";
  MiscSetReal(result, Zip_Unzip(archive.c_str(), target.c_str()));
}

}  // namespace

void FileMisc_RegisterBuiltins() {
  Function_Add("load_csv", F_load_csv, 1);
  Function_Add("parameter_count", F_parameter_count, 0);
  Function_Add("parameter_string", F_parameter_string, 1);
  Function_Add("zip_unzip", F_zip_unzip, 2);
}
