// Typed values written to and read from a buffer at its cursor.
#include "data/buffer_stream.h"

#include "core/value_convert.h"
#include "data/buffer.h"

void BufferValueWriter::Put(int32_t type, double v) {
  RValue r = v;
  buffer_->Write(type, &r);
}
void BufferValueWriter::S32(int32_t v) {
  Put(buffer_s32, v);
}
void BufferValueWriter::U32(uint32_t v) {
  Put(buffer_u32, v);
}
void BufferValueWriter::U32s(const uint32_t* values, int64_t count) {
  IBuffer* b = buffer_;
  int64_t i = 0;
  // A growing or fixed buffer aligned to at most four bytes puts the values after the
  // first end to end; a fixed one takes those that fit whole and no more.
  if (count > 1 && (b->kind == buffer_grow || b->kind == buffer_fixed) && b->alignment <= 4) {
    U32(values[0]);
    i = 1;
    int64_t n = count - 1;
    if (b->kind == buffer_fixed) {
      const int64_t room = b->cursor < b->size ? int64_t(b->size) - b->cursor : 0;
      if (n > room / 4) n = room / 4;
    }
    if (b->WriteEncoded(values + 1, n * 4)) return;
  }
  for (; i < count; ++i) U32(values[i]);
}

void BufferValueWriter::F32(float v) {
  Put(buffer_f32, v);
}
void BufferValueWriter::F64(double v) {
  Put(buffer_f64, v);
}

void BufferValueWriter::Text(const char* text) {
  RValue r(text ? text : "");
  buffer_->Write(buffer_string, &r);
}

double BufferValueReader::Number(int32_t type) {
  if (!ok_) return 0;
  RValue r;
  if (buffer_->Read(type, &r) != kBufferOk) {
    ok_ = false;
    return 0;
  }
  return RValue_ToReal(&r);
}

int32_t BufferValueReader::S32() {
  return int32_t(Number(buffer_s32));
}
uint32_t BufferValueReader::U32() {
  return uint32_t(Number(buffer_u32));
}
int32_t BufferValueReader::S16() {
  return int32_t(Number(buffer_s16));
}
float BufferValueReader::F32() {
  return float(Number(buffer_f32));
}
double BufferValueReader::F64() {
  return Number(buffer_f64);
}

std::string BufferValueReader::Text() {
  if (!ok_) return std::string();
  RValue r;
  // A text is read up to its zero byte; one that runs into the end has none.
  if (buffer_->Read(buffer_string, &r) != kBufferOk || buffer_->cursor > buffer_->size) {
    ok_ = false;
    return std::string();
  }
  return RValue_GetStringOrEmpty(&r);
}

bool BufferValueReader::Count(int32_t count, int64_t minBytes) {
  if (!ok_) return false;
  if (count < 0 || int64_t(count) * minBytes > buffer_->Remaining()) ok_ = false;
  return ok_;
}
