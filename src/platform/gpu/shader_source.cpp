// Reading shader "bytecode": the tag, the declarations the binding rules depend on, and
// the vertex-stage epilogue for drivers without clip control.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/core.h"

namespace {

// Turns a shader blob into GLSL text and reads from it the names that decide binding slots.
// GpuShader_SourceFromBytecode removes the tag and padding, GpuShader_ScanDeclarations lists
// inputs, uniform blocks and samplers in source order, and GpuShader_AddClipEpilogue wraps main to
// convert the clip-space position. The scan is purely textual: macros are not expanded, and every
// branch of an #if is read. GpuCore::GetProgram takes slots from the order of these lists, so that
// order has to be kept.
struct Token {
  std::string text;
  bool ident = false;
};

// Identifiers, numbers and single punctuation characters at file level, without comments
// and preprocessor lines.
std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> out;
  size_t i = 0, n = s.size();
  bool line_start = true;
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      line_start = true;
      ++i;
      continue;
    }
    if (isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
      continue;
    }
    if (c == '#' && line_start) {
      while (i < n && s[i] != '\n') {
        // A backslash before the newline continues the directive, so a macro spread over several
        // lines is skipped whole.
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') ++i;
        ++i;
      }
      continue;
    }
    line_start = false;
    if (isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < n && (isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      // A word that starts with a digit is no identifier, so an array length cannot pass for a
      // name.
      out.push_back({s.substr(i, j - i), !isdigit(static_cast<unsigned char>(c))});
      i = j;
      continue;
    }
    out.push_back({std::string(1, c), false});
    ++i;
  }
  return out;
}

bool IsSamplerType(const std::string& t) {
  return t.rfind("sampler", 0) == 0 || t.rfind("isampler", 0) == 0 || t.rfind("usampler", 0) == 0;
}

}  // namespace

void GpuShader_ScanDeclarations(const std::string& source, GpuStageDeclarations* out) {
  *out = GpuStageDeclarations();
  std::vector<Token> t = Tokenize(source);
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& x = t[i].text;
    if (x == "{") ++depth;
    if (x == "}") --depth;
    // Inside braces nothing is collected, which keeps function bodies and struct members out of
    // the lists.
    if (depth != 0) continue;
    if (x == "layout" || x == "in") {
      // [layout(... location = N ...)] [qualifiers] in type name;
      int location = -1;
      size_t j = i;
      if (x == "layout") {
        int parens = 0;
        for (++j; j < t.size(); ++j) {
          if (t[j].text == "(") ++parens;
          if (t[j].text == ")" && --parens == 0) break;
          if (t[j].text == "location" && j + 2 < t.size() && t[j + 1].text == "=")
            location = static_cast<int>(std::strtol(t[j + 2].text.c_str(), nullptr, 0));
        }
      }
      size_t end = j;
      while (end < t.size() && t[end].text != ";" && t[end].text != "{" && t[end].text != "(")
        ++end;
      // A layout that leads to a block stops at '{' and is left here. The loop then reaches its
      // "uniform" token and handles the block below.
      if (end >= t.size() || t[end].text != ";") continue;
      bool is_input = false;
      bool in_parameters = false;  // a prototype's "in" parameter
      for (size_t k = j; k < end; ++k) {
        is_input |= t[k].text == "in";
        in_parameters |= t[k].text == ")" && k > j;
      }
      if (!is_input || in_parameters) continue;
      // The name is the last identifier before any '[': pos in "in vec4 pos;".
      size_t name_at = end;
      for (size_t k = j; k < end && t[k].text != "["; ++k)
        if (t[k].ident) name_at = k;
      if (name_at < end) out->inputs.push_back({t[name_at].text, location});
      i = end;
      continue;
    }
    if (x != "uniform") continue;
    // Declaration after "uniform": up to ';' or a block's '{'.
    size_t j = i + 1;
    while (j < t.size() && t[j].text != ";" && t[j].text != "{") ++j;
    if (j >= t.size()) break;
    if (t[j].text == "{") {
      if (j > i + 1 && t[j - 1].ident) out->blocks.push_back(t[j - 1].text);
      // Skips to the block's own closing brace. Both braces are passed over here, so depth stays 0
      // for what follows.
      int d = 0;
      for (; j < t.size(); ++j) {
        if (t[j].text == "{") ++d;
        if (t[j].text == "}" && --d == 0) break;
      }
      i = j;
      continue;
    }
    // Plain uniforms: qualifiers and a type, then declarators separated by commas; each
    // declarator is a name with an optional array length.
    std::string type;
    size_t seg = i + 1;
    bool first = true;
    while (seg < j) {
      size_t end = seg;
      while (end < j && t[end].text != ",") ++end;
      size_t name_at = seg;
      if (first) {
        size_t m = seg;
        while (m < end && t[m].ident) ++m;  // the identifiers before any '['
        // A type and a name are the least a declaration needs. In "highp sampler2D tex" the last
        // two of three identifiers count, so the precision qualifier is ignored.
        if (m - seg >= 2) {
          type = t[m - 2].text;
          name_at = m - 1;
        } else {
          name_at = end;
        }
      }
      if (name_at < end && t[name_at].ident) {
        uint32_t count = 1;
        if (name_at + 2 < end && t[name_at + 1].text == "[") {
          count = static_cast<uint32_t>(std::strtoul(t[name_at + 2].text.c_str(), nullptr, 0));
          if (count == 0) count = 1;
        }
        // Other loose uniforms are not recorded here; GetProgram refuses them if they are active.
        if (IsSamplerType(type)) out->samplers.push_back({t[name_at].text, count});
      }
      first = false;
      seg = end + 1;
    }
    i = j;
  }
}

bool GpuShader_SourceFromBytecode(const void* bytecode, size_t size, std::string* source,
                                  std::string* error) {
  const char* p = static_cast<const char*>(bytecode);
  if (!p || size < 4 || std::memcmp(p, "GL33", 4) != 0) {
    *error =
        "shader bytecode is not GLSL 330 source behind the tag \"GL33\" (compiled for "
        "another device)";
    return false;
  }
  // Drops the tag and any zero padding at the end; a zero byte left inside the text is an error. A
  // blob of just the tag yields an empty source.
  size_t len = size - 4;
  while (len > 0 && p[4 + len - 1] == '\0') --len;
  source->assign(p + 4, len);
  if (source->find('\0') != std::string::npos) {
    *error = "shader source behind the tag \"GL33\" holds a zero byte";
    return false;
  }
  return true;
}

std::string GpuShader_AddClipEpilogue(const std::string& source) {
  // Insert after the #version line (GLSL wants it first) and keep line numbers.
  size_t at = 0;
  size_t v = source.find("#version");
  int version_line = 1;
  if (v != std::string::npos) {
    size_t eol = source.find('\n', v);
    at = eol == std::string::npos ? source.size() : eol + 1;
    for (size_t i = 0; i < v; ++i) version_line += source[i] == '\n';
  }
  std::string out = source.substr(0, at);
  if (at == source.size() && (at == 0 || source[at - 1] != '\n')) out += "\n";
  out += "#define main kv_stage_main\n#line " + std::to_string(version_line + 1) + "\n";
  out += source.substr(at);
  // The leading newline puts #undef at the start of a line even if the source does not end in one.
  // The new main flips y and maps depth from 0..w to GL's -w..w: with w = 1, z = 0 becomes -1, 0.5
  // becomes 0 and 1 stays 1.
  out +=
      "\n#undef main\nvoid main() {\n  kv_stage_main();\n"
      "  gl_Position.y = -gl_Position.y;\n"
      "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
  return out;
}
