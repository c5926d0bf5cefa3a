// The comma-separated-values loader behind load_csv.
#include "core/support_csv.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_manager.h"

SupportCsvHooks Support_CsvHooks = {};

namespace {

// Splits one line into fields. A quote opens a quoted field at the start of the line
// or right after a comma and closes it when a comma or the end of the line follows;
// elsewhere a doubled quote gives one quote and a lone one is dropped. `field` is
// called with each field's number and text; returns the number of fields.
template <typename Field>
int CsvSplitLine(std::string_view line, Field&& field) {
  std::string text;
  int column = 0;
  bool inQuotes = false, afterComma = false, quotePending = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ',' && !inQuotes) {
      field(column++, text);
      text.clear();
      afterComma = true;
      continue;
    }
    if (c == '"') {
      if (inQuotes && (i + 1 == line.size() || line[i + 1] == ',')) {
        inQuotes = false;
      } else if (i == 0 || afterComma) {
        inQuotes = true;
      } else if (quotePending) {
        text += '"';
        quotePending = false;
      } else {
        quotePending = true;
      }
    } else {
      text += c;
    }
    afterComma = false;
  }
  field(column++, text);
  return column;
}

// The lines of the text: runs of characters between CR and LF characters.
std::vector<std::string_view> CsvLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

char* CsvReadFile(const char* fileName, int* size) {
  const SupportCsvHooks& h = Support_CsvHooks;
  if (h.saveFileExists && h.readSaveFile && h.saveFileExists(fileName))
    return h.readSaveFile(fileName, size);
  if (h.bundleFileExists && h.readBundleFile && h.bundleFileExists(fileName))
    return h.readBundleFile(fileName, size);
  return nullptr;
}

}  // namespace

void Support_GridSetString(int32_t grid, int x, int y, const char* text) {
  const SupportCsvHooks& h = Support_CsvHooks;
  int32_t width = 0, height = 0;
  if (!text || !h.gridSize || !h.gridSetString || !h.gridSize(grid, &width, &height)) return;
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  h.gridSetString(grid, x, y, text);
}

int32_t Support_LoadCSV(const char* fileName) {
  const SupportCsvHooks& h = Support_CsvHooks;
  if (!fileName || !h.gridCreate || !h.gridSize || !h.gridDestroy) return -1;
  int size = -1;
  char* data = CsvReadFile(fileName, &size);
  if (!data) return -1;
  // The block is zero-terminated; a zero byte inside it ends the text.
  size_t length = size >= 0 ? strnlen(data, static_cast<size_t>(size)) : strlen(data);
  std::vector<std::string_view> lines = CsvLines(std::string_view(data, length));
  int32_t result = -1;
  if (!lines.empty()) {
    int columns = CsvSplitLine(lines[0], [](int, const std::string&) {});
    int32_t rows = static_cast<int32_t>(lines.size());
    int32_t grid = h.gridCreate(columns, rows);
    int32_t width = 0, height = 0;
    if (!h.gridSize(grid, &width, &height)) {
      h.gridDestroy(grid);
    } else {
      for (int32_t y = 0; y < rows; ++y) {
        CsvSplitLine(lines[y], [&](int x, const std::string& text) {
          Support_GridSetString(grid, x, y, text.c_str());
        });
      }
      result = grid;
    }
  }
  KV_FREE(data);
  return result;
}
