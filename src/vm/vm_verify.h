// The check of a code object's byte code before it first runs. The interpreter reads
// its value stack as raw bytes whose layout the instructions' type fields fix, so code
// that pushes one kind and takes another (a double read back as a string record, a
// branch into an operand, a pop below the frame) would make it forge pointers. The
// check follows every path of the code from its start with the kinds of the slots on
// the stack and refuses such code. Every instruction's stack effect follows from its
// encoding, with one exception: an instance code taken from the stack names stack
// targets (one value for -9, two for -10) only by its value. Where the code does not
// fix that value the check takes it to name none, and the instruction refuses -9 and
// -10 when it runs (VM_StackCodeUnfixed). A try hook's handler code is followed from the
// hook's call with the stack the unwinding leaves there (the exception in the call's
// result), so the hook's offsets must be constants of the code; while its record is
// installed nothing may take or move the slots below its stack position. A hook whose
// offsets the code does not fix is refused when it runs (VM_TryHandlerFixed).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCode;
struct VMExecFrame;

struct VMVerifyFault {
  int32_t offset = -1;  // byte offset of the instruction at fault
  std::string message;
  // False when some instruction takes an instance code from the stack that the code
  // does not fix; `unfixed` lists their offsets, in order.
  bool complete = true;
  std::vector<int32_t> unfixed;
  // The try hooks whose offsets the code fixes, three entries each: the call's offset,
  // the catch offset and the finally offset, in the order of the calls.
  std::vector<int32_t> tries;
};

// What a slot of the value stack holds: plain 4 or 8 bytes, a string record pointer, a
// full value, or the saved state of a with-block (three to five words, as its top word
// says: 0 three, -1 five with a heap list of instances, anything else four).
enum VMSlotKind : uint8_t {
  VM_SLOT_PLAIN4,
  VM_SLOT_PLAIN8,
  VM_SLOT_STRING,
  VM_SLOT_VALUE,
  VM_SLOT_WITH,
  // A with-block state that some paths reaching here have and others do not (a skipped
  // block whose branch target lies past its end): nothing at or below it can be taken.
  VM_SLOT_MAYBE_WITH,
};

// Checks `size` bytes of byte code entered at `start`. False with the first fault.
bool VM_VerifyByteCode(const uint8_t* code, int32_t size, int32_t start, VMVerifyFault* fault);

// The kinds of the stack's slots (bottom first) on entry to the instruction at `pc`, or
// at the code's end when `pc` is its size: false unless the code passes the check and
// some path reaches `pc`. `taken` (when given) receives the number of top slots the
// instruction takes as its operands: its routine owns them, and releases them when it
// raises; the slots below, and the ones it only reads, stay on the stack.
bool VM_StackKindsAt(const uint8_t* code, int32_t size, int32_t start, int32_t pc,
                     std::vector<VMSlotKind>* kinds, int32_t* taken = nullptr);

// The slot type an operator instruction (arithmetic, logic, neg, not, set) pushes, from
// its encoding alone, or -1 when it raises whatever its operands hold.
int VM_OperatorResultType(uint32_t word);

// Whether the running instruction of the frame takes an instance code from the stack
// that the check of its code could not fix: such an instruction must not take stack
// targets for it (-9 and -10 end in the fatal-error path).
bool VM_StackCodeUnfixed(const VMExecFrame* frame);

// Whether the running instruction of the frame is a try hook whose catch and finally
// offsets the check of its code fixed as these: only such a record may be installed,
// as the check followed its handler's code from there alone.
bool VM_TryHandlerFixed(const VMExecFrame* frame, int32_t catchOffset, int32_t finallyOffset);

// Checks the code object's byte code once (the answer is kept in the object). When it
// is refused, the fault is raised through the fatal error path on `frame`, naming the
// code and the offset, and the answer is false: the code must not run.
bool VM_VerifyCode(CCode* code, VMExecFrame* frame);
