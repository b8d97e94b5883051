// memcmp a word at a time. The page's C library compares byte by byte,
// and the interpreter compares a keyword for every command it runs; this
// one is a few per cent of a long run faster. Built without the compiler's
// own memcmp (-fno-builtin) and outside link-time optimisation, as the C
// library is.
#include <cstddef>
#include <cstdint>

extern "C" int memcmp(const void* left, const void* right, size_t size) {
    const auto* l = static_cast<const unsigned char*>(left);
    const auto* r = static_cast<const unsigned char*>(right);
    for (; size >= 8; l += 8, r += 8, size -= 8) {
        uint64_t a, b;
        __builtin_memcpy(&a, l, 8);
        __builtin_memcpy(&b, r, 8);
        if (a != b) break;
    }
    if (size >= 4) {
        uint32_t a, b;
        __builtin_memcpy(&a, l, 4);
        __builtin_memcpy(&b, r, 4);
        if (a == b) {
            l += 4;
            r += 4;
            size -= 4;
        }
    }
    for (; size != 0; --size, ++l, ++r)
        if (*l != *r) return *l - *r;
    return 0;
}
