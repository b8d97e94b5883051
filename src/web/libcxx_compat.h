// Debian's emscripten (3.1.6) comes with the C++ library of LLVM 14, which
// lacks a few C++20 library pieces that the core uses and the native
// compilers have. The page's build includes this header ahead of every
// source (web/CMakeLists.txt); it fills in only what that library lacks.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}

template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t size) {
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}

}  // namespace std
#endif
