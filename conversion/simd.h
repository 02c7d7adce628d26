// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small fixed-width vectors for the conversion's inner loops. Each lane does
// exactly the scalar operation (same IEEE rounding, no contraction), so the
// results are bit for bit those of the plain loops.
#include <cstring>

namespace conversion {

// These vectors never cross a library boundary, so the wide-vector ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float FloatX4 __attribute__((vector_size(16)));
typedef float FloatX8 __attribute__((vector_size(32)));
typedef double DoubleX4 __attribute__((vector_size(32)));
typedef int IntX4 __attribute__((vector_size(16)));
typedef int IntX8 __attribute__((vector_size(32)));
typedef short ShortX8 __attribute__((vector_size(16)));
typedef unsigned char ByteX8 __attribute__((vector_size(8)));

template <class V, class T>
[[gnu::always_inline]] inline V LoadVector(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V, class T>
[[gnu::always_inline]] inline void StoreVector(T* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace conversion
