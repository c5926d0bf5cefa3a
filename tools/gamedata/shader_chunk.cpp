/*
 * Describes GLSL sources in binary shader blobs and writes those into the SHDR chunk. WriteShaders
 * takes a ready blob or has BuildShaderBlob make one. That calls ReflectGlsl, which splits the
 * source into tokens, scans the declarations outside braces and lays out uniform blocks by the
 * std140 rules. Parsing steps report failure by returning false with an error text, which
 * BuildShaderBlob turns into std::invalid_argument. This is no full GLSL parser: directives are
 * dropped and macros are not expanded, so declarations must be spelled out plainly.
 */
#include "gamedata/shader_chunk.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "gfx/shader_blob.h"

namespace gamedata {

namespace {

using Tokens = std::vector<std::string>;

// Testing the first character is enough, because Tokenize already limits the rest of a word:
// "vec4" passes, "4" and "[" do not.
bool IsIdent(const std::string& t) {
  return !t.empty() && (isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

// Identifiers, numbers and single punctuation characters, without comments and
// preprocessor lines.
Tokens Tokenize(const std::string& s) {
  Tokens out;
  size_t i = 0, n = s.size();
  // Stays true across leading blanks, so an indented '#' still starts a directive. After any token
  // on the line it is false until the next newline.
  bool lineStart = true;
  while (i < n) {
    char c = s[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
    } else if (isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      // A comment that is never closed swallows the rest of the source.
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '#' && lineStart) {
      while (i < n && s[i] != '\n') {
        // Steps over a backslash and its newline together, so a directive continued on the next
        // line is dropped as a whole.
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') ++i;
        ++i;
      }
    } else {
      lineStart = false;
      if (isalnum(static_cast<unsigned char>(c)) || c == '_') {
        size_t j = i;
        // The dot belongs to the word, so "1.5" is one token, and so is "color.rgb".
        while (j < n && (isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.'))
          ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
      } else {
        out.push_back(std::string(1, c));
        ++i;
      }
    }
  }
  return out;
}

// Vectors keep their component count in `columns` with one row: vec3 is 3 by 1. A mat4x3 has 4
// columns and 3 rows.
struct TypeLayout {
  uint32_t type = 0;  // type code
  uint32_t columns = 1, rows = 1;
  bool matrix = false;
};

// Returns false, leaving `out` untouched, for every other name, such as a struct or a sampler.
bool DescribeType(const std::string& t, TypeLayout* out) {
  using namespace shader_blob;
  static const std::map<std::string, uint32_t> scalars = {
      {"float", kTypeFloat}, {"int", kTypeInt}, {"uint", kTypeUint}, {"bool", kTypeBool}};
  auto s = scalars.find(t);
  if (s != scalars.end()) {
    *out = {s->second, 1, 1, false};
    return true;
  }
  static const std::map<std::string, uint32_t> vectors = {
      {"vec", kTypeFloat}, {"ivec", kTypeInt}, {"uvec", kTypeUint}, {"bvec", kTypeBool}};
  for (auto& [prefix, code] : vectors) {
    // The exact length and the match from the first character keep "ivec3" from being taken for a
    // "vec".
    if (t.size() == prefix.size() + 1 && t.compare(0, prefix.size(), prefix) == 0 &&
        t.back() >= '2' && t.back() <= '4') {
      *out = {code, uint32_t(t.back() - '0'), 1, false};
      return true;
    }
  }
  // matC and matCxR: C columns of R rows.
  if (t.size() >= 4 && t.compare(0, 3, "mat") == 0) {
    uint32_t c = 0, r = 0;
    if (t.size() == 4 && t[3] >= '2' && t[3] <= '4') {
      c = r = uint32_t(t[3] - '0');
    } else if (t.size() == 6 && t[4] == 'x' && t[3] >= '2' && t[3] <= '4' && t[5] >= '2' &&
               t[5] <= '4') {
      c = uint32_t(t[3] - '0');
      r = uint32_t(t[5] - '0');
    } else {
      return false;
    }
    *out = {kTypeMatrix, c, r, true};
    return true;
  }
  return false;
}

// Rounds up to a multiple of `a`, which must not be 0: RoundUp(20, 16) is 32 and RoundUp(16, 16)
// is 16.
uint32_t RoundUp(uint32_t v, uint32_t a) {
  return (v + a - 1) / a * a;
}

// The std140 base alignment and the size of one (non-array) value.
void Std140(const TypeLayout& t, bool rowMajor, uint32_t* align, uint32_t* size) {
  // The size leaves out the padding after the last vector: a mat3 is 2 * 16 + 12 = 44 bytes.
  // Storage order matters when the matrix is not square: a mat4x3 takes 60 bytes by columns and 48
  // by rows. A vec3 aligns to 16 but has size 12, so a float can follow it directly.
  if (t.matrix) {
    // Column-major: `columns` vectors of `rows` components, each on a 16-byte stride.
    uint32_t vectors = rowMajor ? t.rows : t.columns;
    uint32_t comps = rowMajor ? t.columns : t.rows;
    *align = 16;
    *size = (vectors - 1) * 16 + comps * 4;
    return;
  }
  *size = t.columns * 4;
  *align = t.columns == 1 ? 4 : t.columns == 2 ? 8 : 16;
}

// Reads an optional "[N]" at *at and moves past its three tokens. Without a bracket it succeeds
// with *elements at 0, which callers take to mean "not an array".
bool ArrayLength(const Tokens& t, size_t* at, size_t end, uint32_t* elements, std::string* error) {
  *elements = 0;
  if (*at < end && t[*at] == "[") {
    // Also makes sure that the number and the closing bracket lie before `end`, so the reads below
    // stay within the declaration.
    if (*at + 2 >= end || t[*at + 2] != "]") {
      *error = "array lengths must be plain numbers";
      return false;
    }
    char* stop = nullptr;
    unsigned long n = strtoul(t[*at + 1].c_str(), &stop, 0);
    // The whole token must be a number, so a named constant or "4u" is refused, as is a length of
    // 0.
    if (!stop || *stop || n == 0) {
      *error = "array length '" + t[*at + 1] + "' is not a positive number";
      return false;
    }
    *elements = uint32_t(n);
    *at += 3;
  }
  return true;
}

// A layout(...) qualifier starting at t[i]: its words, and the index past ')'.
size_t ReadLayout(const Tokens& t, size_t i, std::vector<std::string>* words,
                  std::map<std::string, int>* values) {
  size_t j = i + 1;
  if (j >= t.size() || t[j] != "(") return i + 1;
  for (++j; j < t.size() && t[j] != ")"; ++j) {
    // Skips commas and other tokens that are not names. For layout(std140, binding = 1), `words`
    // gets std140 and `values` gets binding with 1.
    if (!IsIdent(t[j])) continue;
    if (j + 2 < t.size() && t[j + 1] == "=") {
      (*values)[t[j]] = int(strtol(t[j + 2].c_str(), nullptr, 0));
      j += 2;
    } else {
      words->push_back(t[j]);
    }
  }
  // For a list without ')' this is beyond the last token, so callers must check the index before
  // using it.
  return j + 1;
}

bool Has(const std::vector<std::string>& w, const char* s) {
  return std::find(w.begin(), w.end(), s) != w.end();
}

// Matches parts of the lower-cased name, so in_Position gives POSITION and in_Colour0 gives COLOR.
// A name that holds none of the table's words, such as in_uv, becomes TEXCOORD.
std::string SemanticOf(const std::string& name) {
  std::string n;
  for (char c : name) n += char(tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, const char*> table[] = {{"position", "POSITION"},
                                                              {"colour", "COLOR"},
                                                              {"color", "COLOR"},
                                                              {"normal", "NORMAL"},
                                                              {"texcoord", "TEXCOORD"},
                                                              {"texturecoord", "TEXCOORD"},
                                                              {"binormal", "BINORMAL"},
                                                              {"tangent", "TANGENT"},
                                                              {"blendweight", "BLENDWEIGHT"},
                                                              {"blendindices", "BLENDINDICES"},
                                                              {"psize", "PSIZE"},
                                                              {"fog", "FOG"}};
  for (auto& [needle, semantic] : table)
    if (n.find(needle) != std::string::npos) return semantic;
  return "TEXCOORD";
}

// Reads the members between the braces at `open` and `close`, appends them to `out` and gives each
// its std140 offset. For { float a; vec3 b; float c; mat4 m; } the offsets are 0, 16, 28 and 32,
// and the block size is 96.
bool ParseBlock(const Tokens& t, size_t open, size_t close, bool blockRowMajor,
                uint32_t bufferIndex, ShaderReflection* out, uint32_t* blockSize,
                std::string* error) {
  uint32_t offset = 0;
  size_t i = open + 1;
  while (i < close) {
    size_t end = i;
    while (end < close && t[end] != ";") ++end;
    // Starts from the block's matrix order for each member, so a qualifier on one member does not
    // carry over to the next.
    bool rowMajor = blockRowMajor;
    size_t j = i;
    while (j < end) {
      if (t[j] == "layout") {
        std::vector<std::string> words;
        std::map<std::string, int> values;
        j = ReadLayout(t, j, &words, &values);
        if (Has(words, "row_major")) rowMajor = true;
        if (Has(words, "column_major")) rowMajor = false;
      } else if (t[j] == "highp" || t[j] == "mediump" || t[j] == "lowp" || t[j] == "precise") {
        ++j;
      } else {
        break;
      }
    }
    // Nothing but qualifiers or an empty statement, as a stray ';' leaves, so there is no member
    // to add.
    if (j >= end) {
      i = end + 1;
      continue;
    }
    TypeLayout type;
    if (!DescribeType(t[j], &type)) {
      *error = "uniform block member type '" + t[j] + "' is not supported";
      return false;
    }
    ++j;
    // One type can serve several names, as in "vec2 a, b[3];". Each name has its own array length
    // and offset.
    while (j < end) {
      if (!IsIdent(t[j])) {
        *error = "unexpected '" + t[j] + "' in a uniform block";
        return false;
      }
      ShaderReflection::Variable v;
      v.name = t[j++];
      if (!ArrayLength(t, &j, end, &v.elements, error)) return false;
      uint32_t align = 0, size = 0;
      Std140(type, rowMajor, &align, &size);
      if (v.elements > 0) {
        // In std140 every array element starts on a 16-byte step. For float w[3] the size is 2 *
        // 16 + 4 = 36, while the offset moves on by 48.
        uint32_t stride = RoundUp(size, 16);
        offset = RoundUp(offset, 16);
        v.offset = offset;
        v.size = (v.elements - 1) * stride + size;
        offset += v.elements * stride;
      } else {
        offset = RoundUp(offset, align);
        v.offset = offset;
        v.size = size;
        // A matrix fills its last vector's step, so a mat3 of 44 bytes moves the offset by 48.
        // Scalars and vectors are not padded, which lets the next member use the gap.
        offset += type.matrix ? RoundUp(size, 16) : size;
      }
      v.buffer = bufferIndex;
      v.type = type.type;
      v.columns = type.columns;
      v.rows = type.rows;
      out->variables.push_back(v);
      if (j < end && t[j] == ",") ++j;
    }
    i = end + 1;
  }
  *blockSize = RoundUp(offset, 16);
  return true;
}

}  // namespace

// Clears `out` first. After a false return it may hold part of the result and should not be used.
bool ReflectGlsl(const std::string& source, bool vertexStage, ShaderReflection* out,
                 std::string* error) {
  *out = ShaderReflection();
  Tokens t = Tokenize(source);
  std::vector<std::string> structs;
  uint32_t unit = 0;
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == "{") ++depth;
    if (t[i] == "}") --depth;
    // Only declarations outside all braces count, which passes over function and struct bodies.
    if (depth != 0) continue;
    if (t[i] == "struct" && i + 1 < t.size()) {
      structs.push_back(t[i + 1]);
      continue;
    }
    // A declaration: [layout(...)] qualifiers ... up to ';' or a block's '{'.
    std::vector<std::string> words;
    std::map<std::string, int> values;
    size_t j = i;
    if (t[j] == "layout") j = ReadLayout(t, j, &words, &values);
    // Covers a layout list that runs off the end of the source.
    if (j >= t.size()) break;
    if (t[j] == "uniform") {
      size_t end = j + 1;
      while (end < t.size() && t[end] != ";" && t[end] != "{") ++end;
      if (end >= t.size()) break;
      if (t[end] == "{") {
        size_t close = end;
        // Starts on the opening brace with d at 0, so the loop stops at the brace that matches it.
        for (int d = 0; close < t.size(); ++close) {
          if (t[close] == "{") ++d;
          if (t[close] == "}" && --d == 0) break;
        }
        if (close >= t.size()) {
          *error = "unterminated uniform block";
          return false;
        }
        // Any token equal to a struct name seen so far is refused before parsing, which gives a
        // clearer message than an unsupported type would.
        for (size_t k = end; k < close; ++k)
          if (std::find(structs.begin(), structs.end(), t[k]) != structs.end()) {
            *error = "struct members in uniform blocks are not supported ('" + t[k] + "')";
            return false;
          }
        ShaderReflection::ConstantBuffer cb;
        // This is the block's own name, just before '{', not the instance name after '}'.
        cb.name = t[end - 1];
        // Slots follow the order of the blocks in the source; a binding given in layout(...) is
        // not used.
        cb.slot = uint32_t(out->constantBuffers.size());
        if (!ParseBlock(t, end, close, Has(words, "row_major"), cb.slot, out, &cb.size, error))
          return false;
        // Added only once its members have parsed. The jump below passes both braces of the block,
        // so `depth` stays 0.
        out->constantBuffers.push_back(cb);
        // Skip an instance name and the closing ';'.
        i = close;
        while (i + 1 < t.size() && t[i + 1] != ";") ++i;
        continue;
      }
      // uniform [precision] type name[N];
      size_t k = j + 1;
      while (k < end && (t[k] == "highp" || t[k] == "mediump" || t[k] == "lowp")) ++k;
      // At least a type and a name must remain after the precision words.
      if (k + 1 >= end) {
        *error = "unreadable uniform declaration";
        return false;
      }
      const std::string& type = t[k];
      bool sampler = type.rfind("sampler", 0) == 0 || type.rfind("isampler", 0) == 0 ||
                     type.rfind("usampler", 0) == 0;
      if (!sampler) {
        *error = "uniform '" + t[k + 1] + "' is outside any uniform block";
        return false;
      }
      size_t m = k + 1;
      while (m < end) {
        ShaderReflection::Sampler s;
        s.name = t[m++];
        uint32_t elements = 0;
        if (!ArrayLength(t, &m, end, &elements, error)) return false;
        // Units are handed out in source order, and an array takes one per element: for "a, b[4],
        // c" the units are 0, 1 and 5.
        s.bindPoint = unit;
        unit += elements ? elements : 1;
        out->samplers.push_back(s);
        if (m < end && t[m] == ",") ++m;
      }
      i = end;
      continue;
    }
    // In the pixel stage, inputs come from the vertex stage and are not listed.
    if (vertexStage && t[j] == "in") {
      size_t end = j + 1;
      while (end < t.size() && t[end] != ";" && t[end] != "(" && t[end] != "{") ++end;
      // Passes over a parameter of a function definition: in "void f(in vec3 p) {" the brace comes
      // before any ';'.
      if (end >= t.size() || t[end] != ";") continue;
      auto loc = values.find("location");
      std::string name = t[end - 1];
      if (loc == values.end()) {
        *error = "vertex input '" + name + "' has no layout(location = n)";
        return false;
      }
      ShaderReflection::Input in;
      in.semantic = SemanticOf(name);
      in.location = uint32_t(loc->second);
      out->inputs.push_back(in);
      i = end;
      continue;
    }
  }
  std::sort(out->inputs.begin(), out->inputs.end(),
            [](auto& a, auto& b) { return a.location < b.location; });
  // With the inputs sorted, each location must equal its index. This finds gaps and duplicates
  // alike: 0, 0 fails at index 1, and 0, 2 fails there too.
  for (size_t i = 0; i < out->inputs.size(); ++i) {
    if (out->inputs[i].location != i) {
      *error = "vertex input locations must run 0, 1, 2, ... without gaps";
      return false;
    }
    // Counts the earlier inputs with the same semantic, so two TEXCOORD inputs get indices 0 and 1
    // in order of location.
    uint32_t same = 0;
    for (size_t k = 0; k < i; ++k) same += out->inputs[k].semantic == out->inputs[i].semantic;
    out->inputs[i].semanticIndex = same;
  }
  return true;
}

// Lays out the blob as header, lists, names, padding and code. The lists' counts at 4 to 20 pair
// in order with their offsets at 28 to 44; the code's size and offset are at 24 and 48.
std::vector<uint8_t> BuildShaderBlob(const std::string& source, bool vertexStage) {
  using namespace shader_blob;
  ShaderReflection r;
  std::string error;
  if (!ReflectGlsl(source, vertexStage, &r, &error))
    throw std::invalid_argument("shader source cannot be described: " + error);
  std::vector<uint8_t> b(kHeaderSize, 0);
  // Overwrites a word that is already there, so the header must reach past byte 51 for the last
  // one, at 48.
  auto put = [&b](uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  auto push = [&b](uint32_t v) {
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    b.insert(b.end(), bytes, bytes + 4);
  };
  // Strings go after the lists; their offsets are patched once known.
  std::vector<std::pair<uint32_t, std::string>> names;
  put(4, uint32_t(r.constantBuffers.size()));
  put(8, uint32_t(r.variables.size()));
  put(12, uint32_t(r.samplers.size()));
  // This list is always empty: its count here and its offset at 40 are both 0.
  put(16, 0);
  put(20, uint32_t(r.inputs.size()));
  put(28, uint32_t(b.size()));
  for (auto& cb : r.constantBuffers) {
    // Remembers where the record starts, since its first word, pushed as 0, is the name offset to
    // patch.
    names.push_back({uint32_t(b.size()), cb.name});
    for (uint32_t v : {0u, cb.slot, 0u, 0u, cb.size}) push(v);
  }
  put(32, uint32_t(b.size()));
  for (auto& v : r.variables) {
    names.push_back({uint32_t(b.size()), v.name});
    for (uint32_t x : {0u, v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements})
      push(x);
  }
  put(36, uint32_t(b.size()));
  for (auto& s : r.samplers) {
    names.push_back({uint32_t(b.size()), s.name});
    for (uint32_t v : {0u, s.bindPoint, 0u}) push(v);
  }
  put(40, 0);
  put(44, uint32_t(b.size()));
  for (auto& in : r.inputs) {
    names.push_back({uint32_t(b.size()), in.semantic});
    for (uint32_t v : {0u, in.semanticIndex, in.location, 0u, 0u}) push(v);
  }
  // Each record gets its own zero-terminated copy of its name, even when two names are equal.
  for (auto& [at, text] : names) {
    put(at, uint32_t(b.size()));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
  }
  while (b.size() % 4) b.push_back(0);
  // Taken after the padding, so the code starts on a multiple of 4.
  put(48, uint32_t(b.size()));
  std::string code = "GL33" + source;
  // The size counts the four-byte "GL33" tag but not the zero byte added after the source.
  put(24, uint32_t(code.size()));
  b.insert(b.end(), code.begin(), code.end());
  b.push_back(0);
  return b;
}

void WriteShaders(GameDataWriter& w, const std::vector<ShaderSpec>& shaders) {
  // Blobs are built now so that a source the writer cannot describe fails Build's caller
  // at once.
  struct Blobs {
    // Empty when the shader gives neither a blob nor a source for that stage; its offset is then
    // written as 0.
    std::optional<std::vector<uint8_t>> vertex, pixel;
  };
  std::vector<Blobs> blobs(shaders.size());
  for (size_t i = 0; i < shaders.size(); ++i) {
    const ShaderSpec& s = shaders[i];
    // A ready blob wins over a source, which is then not parsed at all.
    if (s.vertexBlob)
      blobs[i].vertex = s.vertexBlob;
    else if (!s.vertex.empty())
      blobs[i].vertex = BuildShaderBlob(s.vertex, true);
    if (s.pixelBlob)
      blobs[i].pixel = s.pixelBlob;
    else if (!s.pixel.empty())
      blobs[i].pixel = BuildShaderBlob(s.pixel, false);
  }
  // The callback keeps its own copies of the shaders and blobs, because it may run after this
  // function has returned.
  w.AddChunk("SHDR", [shaders, blobs](ChunkBuffer& b) {
    std::vector<Label> records(shaders.size());
    b.U32(uint32_t(shaders.size()));
    for (size_t i = 0; i < shaders.size(); ++i) {
      // An absent shader keeps its place in the list as offset 0, so the indices of the others do
      // not shift.
      if (!shaders[i].present) {
        b.U32(0);
        continue;
      }
      records[i] = b.NewLabel();
      b.Ref(records[i]);
    }
    // Blobs are held back until all records are written. The pointers refer to the callback's own
    // copy of `blobs`, which outlives this list.
    std::vector<std::pair<Label, const std::vector<uint8_t>*>> pending;
    for (size_t i = 0; i < shaders.size(); ++i) {
      const ShaderSpec& s = shaders[i];
      if (!s.present) continue;
      b.Bind(records[i]);
      b.String(s.name);
      // The top bit marks a record that ends with the version and its extra words.
      b.U32(s.type | (s.extension ? 0x80000000u : 0));
      for (int k = 0; k < 6; ++k) b.U32(0);
      for (const auto* blob : {&blobs[i].vertex, &blobs[i].pixel}) {
        if (*blob) {
          Label l = b.NewLabel();
          b.Ref(l);
          pending.push_back({l, &**blob});
        } else {
          b.U32(0);
        }
      }
      b.U32(uint32_t(s.attributes.size()));
      for (auto& a : s.attributes) b.String(a);
      if (s.extension) {
        b.U32(s.version);
        // The parts add up: version 1 adds 32 zero bytes, and version 2 or later adds 12 more
        // after them.
        if (s.version >= 1) b.Zeros(8 * 4);
        if (s.version >= 2) b.Zeros(3 * 4);
      }
    }
    for (auto& [label, bytes] : pending) {
      // A blob may have any length, so each start is aligned anew. The label is bound after that,
      // or it would point at the padding.
      b.Align(4);
      b.Bind(label);
      b.Raw(bytes->data(), bytes->size());
    }
  });
}

}  // namespace gamedata
