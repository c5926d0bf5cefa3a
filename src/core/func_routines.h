// The routines of the math family, declared for its registrar. Private to the
// family's source files.
#pragma once

#include "core/builtin_signature.h"

// Numbers, geometry and the epsilon (func_math.cpp).
KV_BUILTIN(F_Abs);
KV_BUILTIN(F_Round);
KV_BUILTIN(F_Floor);
KV_BUILTIN(F_Ceil);
KV_BUILTIN(F_Sign);
KV_BUILTIN(F_Frac);
KV_BUILTIN(F_Sqrt);
KV_BUILTIN(F_Sqr);
KV_BUILTIN(F_Exp);
KV_BUILTIN(F_Ln);
KV_BUILTIN(F_Log2);
KV_BUILTIN(F_Log10);
KV_BUILTIN(F_Sin);
KV_BUILTIN(F_Cos);
KV_BUILTIN(F_Tan);
KV_BUILTIN(F_ArcSin);
KV_BUILTIN(F_ArcCos);
KV_BUILTIN(F_ArcTan);
KV_BUILTIN(F_ArcTan2);
KV_BUILTIN(F_DSin);
KV_BUILTIN(F_DCos);
KV_BUILTIN(F_DTan);
KV_BUILTIN(F_DArcSin);
KV_BUILTIN(F_DArcCos);
KV_BUILTIN(F_DArcTan);
KV_BUILTIN(F_DArcTan2);
KV_BUILTIN(F_DegToRad);
KV_BUILTIN(F_RadToDeg);
KV_BUILTIN(F_Power);
KV_BUILTIN(F_LogN);
KV_BUILTIN(F_Min);
KV_BUILTIN(F_Max);
KV_BUILTIN(F_Mean);
KV_BUILTIN(F_Median);
KV_BUILTIN(F_Clamp);
KV_BUILTIN(F_Lerp);
KV_BUILTIN(F_Real);
KV_BUILTIN(F_Bool);
KV_BUILTIN(F_String);
KV_BUILTIN(F_Int64);
KV_BUILTIN(F_Ptr);
KV_BUILTIN(F_PointDistance);
KV_BUILTIN(F_PointDirection);
KV_BUILTIN(F_LengthDirX);
KV_BUILTIN(F_LengthDirY);
KV_BUILTIN(F_PointDistance3D);
KV_BUILTIN(F_DotProduct);
KV_BUILTIN(F_DotProductNormalised);
KV_BUILTIN(F_DotProduct3D);
KV_BUILTIN(F_DotProduct3DNormalised);
KV_BUILTIN(F_MathSetEpsilon);
KV_BUILTIN(F_MathGetEpsilon);
KV_BUILTIN(F_AngleDifference);

// Strings (func_string.cpp).
KV_BUILTIN(F_StringFormat);
KV_BUILTIN(F_Chr);
KV_BUILTIN(F_AnsiChar);
KV_BUILTIN(F_Ord);
KV_BUILTIN(F_StringLength);
KV_BUILTIN(F_StringPos);
// The third argument is the number of characters to skip before the search, while the answer is a
// 1-based position in the whole text.
KV_BUILTIN(F_StringPosExt);
KV_BUILTIN(F_StringLastPos);
// The third argument is the 1-based position where the backward search begins; 0 tries the first
// character.
KV_BUILTIN(F_StringLastPosExt);
KV_BUILTIN(F_StringCopy);
KV_BUILTIN(F_StringCharAt);
KV_BUILTIN(F_StringOrdAt);
KV_BUILTIN(F_StringByteLength);
// A position past the end reads the last byte, whereas F_StringSetByteAt raises an error for it.
KV_BUILTIN(F_StringByteAt);
KV_BUILTIN(F_StringSetByteAt);
KV_BUILTIN(F_StringDelete);
KV_BUILTIN(F_StringInsert);
KV_BUILTIN(F_StringLower);
KV_BUILTIN(F_StringUpper);
KV_BUILTIN(F_StringRepeat);
KV_BUILTIN(F_StringLetters);
KV_BUILTIN(F_StringDigits);
KV_BUILTIN(F_StringLettersDigits);
KV_BUILTIN(F_StringReplace);
KV_BUILTIN(F_StringReplaceAll);
// Overlapping occurrences count separately, unlike the matches F_StringReplaceAll replaces.
KV_BUILTIN(F_StringCount);
KV_BUILTIN(F_StringHashToNewline);

// Arrays (func_array.cpp).
KV_BUILTIN(F_ArrayLength);
KV_BUILTIN(F_ArrayLength2D);
KV_BUILTIN(F_ArrayHeight2D);
KV_BUILTIN(F_ArrayGet);
KV_BUILTIN(F_ArraySet);
KV_BUILTIN(F_ArraySetPre);
KV_BUILTIN(F_ArraySetPost);
KV_BUILTIN(F_ArrayGet2D);
KV_BUILTIN(F_ArraySet2D);
KV_BUILTIN(F_ArraySet2DPre);
KV_BUILTIN(F_ArraySet2DPost);
KV_BUILTIN(F_ArrayEquals);
KV_BUILTIN(F_ArrayCreate);
KV_BUILTIN(F_ArrayCopy);
KV_BUILTIN(F_ArrayResize);
KV_BUILTIN(F_ArrayPush);
KV_BUILTIN(F_ArrayPop);
KV_BUILTIN(F_ArrayInsert);
KV_BUILTIN(F_ArrayDelete);
KV_BUILTIN(F_ArraySort);
KV_BUILTIN(F_ArraySetOwner);

// Random numbers and choose (func_random.cpp).
KV_BUILTIN(F_Random);
// The bounds may come in either order: the draw is scaled by their distance and added to the lower
// one.
KV_BUILTIN(F_RandomRange);
// The argument is moved one away from zero before the draw, so 5 asks for a range of 6 and -5 for
// a range of -6.
KV_BUILTIN(F_IRandom);
// Both ends are included and may be swapped: 3 and 7 draw from a range of 5, and 3 is added.
KV_BUILTIN(F_IRandomRange);
KV_BUILTIN(F_RandomSetSeed);
KV_BUILTIN(F_RandomGetSeed);
// Seeds from g_RandomizeSeedSource when it is set, otherwise from the clock. It answers the seed
// it set, a 32-bit number that a double holds exactly.
KV_BUILTIN(F_Randomize);
// Without arguments the answer is 0.
KV_BUILTIN(F_Choose);

// Type tests, method values and weak references (func_types.cpp).
KV_BUILTIN(F_IsBool);
KV_BUILTIN(F_IsReal);
KV_BUILTIN(F_IsNumeric);
KV_BUILTIN(F_IsString);
KV_BUILTIN(F_IsArray);
KV_BUILTIN(F_IsUndefined);
KV_BUILTIN(F_IsInt32);
KV_BUILTIN(F_IsInt64);
KV_BUILTIN(F_IsPtr);
KV_BUILTIN(F_IsVec3);
KV_BUILTIN(F_IsVec4);
KV_BUILTIN(F_IsMatrix);
KV_BUILTIN(F_IsStruct);
KV_BUILTIN(F_VxAsm);
KV_BUILTIN(F_Method);
// Leaves the result untouched for a value that can't be called.
KV_BUILTIN(F_MethodGetIndex);
KV_BUILTIN(F_MethodGetSelf);
KV_BUILTIN(F_IsMethod);
KV_BUILTIN(F_IsNaN);
KV_BUILTIN(F_IsInfinity);
KV_BUILTIN(F_TypeOf);
KV_BUILTIN(F_InstanceOf);
KV_BUILTIN(F_WeakRefCreate);
KV_BUILTIN(F_WeakRefAlive);
KV_BUILTIN(F_WeakRefAnyAlive);
