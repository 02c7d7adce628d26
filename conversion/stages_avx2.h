#pragma once
// The double transform's stages written for AVX2, chosen at run time where
// the processor has it. The same operations in the same order as the plain
// version (no fused multiply-add), so the same bits.
#include <cstdint>

// For n >= 8.
void StagesAvx2(float* re, float* im, uint32_t n, const double* twRe, const double* twIm, bool inverse);

// Whether the AVX2 versions run: true where the processor has AVX2. Tests
// clear it to check that the plain versions give the same bits.
extern bool useAvx2;
