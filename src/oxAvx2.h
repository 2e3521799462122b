// Marks the functions between AVX2_BEGIN and AVX2_END as built for AVX2;
// they run only where oxAlign2VectorAvailable() says the processor has it.
#ifndef OX_AVX2_H
#define OX_AVX2_H

#if defined(__clang__)
#define AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define AVX2_END _Pragma("clang attribute pop")
#else
#define AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define AVX2_END _Pragma("GCC pop_options")
#endif

#endif
