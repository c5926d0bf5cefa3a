// The check of a code object's byte code before it first runs. The interpreter reads
// its value stack as raw bytes whose layout the instructions' type fields fix, so code
// that pushes one kind and takes another (a double read back as a string record, a
// branch into an operand, a pop below the frame) would make it forge pointers. The
// check follows every path of the code from its start with the kinds of the slots on
// the stack and refuses such code; paths whose stack the encoding does not fix (after
// instructions whose effect depends on values known only at run time) are followed
// for their branch targets and instruction bounds only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCode;
struct VMExecFrame;

struct VMVerifyFault {
  int32_t offset = -1;  // byte offset of the instruction at fault
  std::string message;
  // Whether every path was followed with the kinds of its stack slots (false when some
  // path passed an instruction whose stack effect is known only at run time).
  bool complete = true;
};

// What a slot of the value stack holds: plain 4 or 8 bytes, a string record pointer, a
// full value, or the saved state of a with-block.
enum VMSlotKind : uint8_t {
  VM_SLOT_PLAIN4,
  VM_SLOT_PLAIN8,
  VM_SLOT_STRING,
  VM_SLOT_VALUE,
  VM_SLOT_WITH,
};

// Checks `size` bytes of byte code entered at `start`. False with the first fault.
bool VM_VerifyByteCode(const uint8_t* code, int32_t size, int32_t start, VMVerifyFault* fault);

// The kinds of the stack's slots (bottom first) on entry to the instruction at `pc`, or
// at the code's end when `pc` is its size: false unless the code passes the check and
// every path reaching `pc` fixes them.
bool VM_StackKindsAt(const uint8_t* code, int32_t size, int32_t start, int32_t pc,
                     std::vector<VMSlotKind>* kinds);

// Checks the code object's byte code once (the answer is kept in the object). When it
// is refused, the fault is raised through the fatal error path on `frame`, naming the
// code and the offset, and the answer is false: the code must not run.
bool VM_VerifyCode(CCode* code, VMExecFrame* frame);
