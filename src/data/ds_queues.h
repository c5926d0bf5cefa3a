// The priority queue (an unsorted array of value and priority pairs), the queue (an
// array with a moving head that compacts now and then) and the stack.
#pragma once
#include <cstdint>

#include "core/rvalue.h"

// Holds script values in three containers, each owning its arrays and growing them to 16 past the
// entries in use. Adding a value first calls DsProxy_EnsureFor and then stores under a
// DsRootScope, while the mark functions in ds_queues.cpp walk the arrays for the garbage
// collector. The finders, Dequeue and Pop return pointers into those arrays, or null when there is
// nothing to return, so an entry must be used before the container changes again. Contents are
// copied with Assign, as copy construction and assignment are deleted.
class DS_GCProxy;

class CDS_Priority {
 public:
  CDS_Priority();
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  void ChangePriority(const RValue* value, const RValue* priority);
  RValue* FindPriority(const RValue* value) const;
  void DeleteValue(const RValue* value);
  RValue* FindMax() const;
  RValue* FindMin() const;
  void DeleteMax(RValue* out);
  void DeleteMin(RValue* out);
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  void Clear();
  void Assign(const CDS_Priority* source);
  void WriteToString(char** out) const;
  bool ReadFromString(const char* text, bool legacy);

  int32_t count = 0;
  // Index i below count names one pair across both arrays, and Add grows both capacities to the
  // same number.
  int32_t valueCapacity = 0;
  RValue* values = nullptr;
  int32_t priorityCapacity = 0;
  RValue* priorities = nullptr;
  DS_GCProxy* proxy = nullptr;

 private:
  int32_t Extreme(bool wantMax) const;
  int32_t IndexOf(const RValue* value) const;
  void RemovePair(int32_t i);
  void DeleteExtreme(bool wantMax, RValue* out);
};

class CDS_Queue {
 public:
  CDS_Queue();
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  RValue* Dequeue();
  RValue* Head() const { return tail == head ? nullptr : &values[head]; }
  RValue* Tail() const { return tail == head ? nullptr : &values[tail - 1]; }
  int32_t Size() const { return tail - head; }
  bool Empty() const { return head == tail; }
  void Clear();
  void Assign(const CDS_Queue* source);
  void WriteToString(char** out) const;
  bool ReadFromString(const char* text, bool legacy);

  int32_t tail = 0;
  // Waiting entries run from head to tail - 1; slots outside that range can still hold values.
  int32_t head = 0;
  int32_t capacity = 0;
  RValue* values = nullptr;
  DS_GCProxy* proxy = nullptr;
};

class CDS_Stack {
 public:
  CDS_Stack();
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  RValue* Pop();
  RValue* Top() const { return count == 0 ? nullptr : &values[count - 1]; }
  int32_t Size() const { return count; }
  bool Empty() const { return count == 0; }
  void Clear();
  void Assign(const CDS_Stack* source);
  void WriteToString(char** out) const;
  bool ReadFromString(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  RValue* values = nullptr;
  DS_GCProxy* proxy = nullptr;
};

// The platform-service code drains a queue of callbacks through these.
void DsQueue_Dequeue(int32_t queue, RValue* out);
int32_t DsQueue_Size(int32_t queue);
