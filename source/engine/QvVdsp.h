#pragma once

// Single-precision vector routines with the calling convention of Apple's
// vDSP. On Apple platforms the real Accelerate framework is used; elsewhere a
// small portable implementation with identical meaning stands in. Only unit
// strides are used by the program; other strides are honoured anyway.

#include <cstddef>

#if defined(__APPLE__)
 #include <Accelerate/Accelerate.h>
#else

using vDSP_Stride = long;
using vDSP_Length = unsigned long;

// C[n] = 0
inline void vDSP_vclr (float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) C[n * IC] = 0.0f;
}

// C[n] = *A
inline void vDSP_vfill (const float* A, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    const float a = *A;
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) C[n * IC] = a;
}

// C[n] = A[n] * *B
inline void vDSP_vsmul (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    const float b = *B;
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) C[n * IC] = A[n * IA] * b;
}

// C[n] = A[n] + *B
inline void vDSP_vsadd (const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    const float b = *B;
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) C[n * IC] = A[n * IA] + b;
}

// C[n] = A[n] + B[n]
inline void vDSP_vadd (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) C[n * IC] = A[n * IA] + B[n * IB];
}

// C[n] = A[n] - B[n]: note the operand order, vDSP subtracts its *first*
// operand from its second.
inline void vDSP_vsub (const float* B, vDSP_Stride IB, const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) C[n * IC] = A[n * IA] - B[n * IB];
}

// C[n] = A[n] * B[n]
inline void vDSP_vmul (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) C[n * IC] = A[n * IA] * B[n * IB];
}

// D[n] = A[n] * *B + C[n]
inline void vDSP_vsma (const float* A, vDSP_Stride IA, const float* B, const float* C, vDSP_Stride IC, float* D, vDSP_Stride ID, vDSP_Length N) noexcept
{
    const float b = *B;
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) D[n * ID] = A[n * IA] * b + C[n * IC];
}

// D[n] = A[n] * B[n] + C[n]
inline void vDSP_vma (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, vDSP_Stride IC, float* D, vDSP_Stride ID, vDSP_Length N) noexcept
{
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) D[n * ID] = A[n * IA] * B[n * IB] + C[n * IC];
}

// D[n] = min (max (A[n], *B), *C); a NaN takes the lower bound, so that a
// clipped control signal is always usable as a time or an index.
inline void vDSP_vclip (const float* A, vDSP_Stride IA, const float* B, const float* C, float* D, vDSP_Stride ID, vDSP_Length N) noexcept
{
    const float lo = *B, hi = *C;
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n)
    {
        const float a = A[n * IA];
        D[n * ID] = ! (a >= lo) ? lo : (a > hi ? hi : a);
    }
}

// C[n] = |A[n]|
inline void vDSP_vabs (const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) { const float a = A[n * IA]; C[n * IC] = a < 0.0f ? -a : (a == 0.0f ? 0.0f : a); }
}

// C[n] = max (A[n], B[n])
inline void vDSP_vmax (const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N) noexcept
{
    for (vDSP_Stride n = 0; n < (vDSP_Stride) N; ++n) { const float a = A[n * IA], b = B[n * IB]; C[n * IC] = a > b ? a : b; }
}

#endif
