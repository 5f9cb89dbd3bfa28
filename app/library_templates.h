// Read before anything else in the shipped program's own files (the build
// names it with -include; see cmake/ReleaseExecutable.cmake).
//
// libstdc++ declares std::string and std::wstring as explicitly
// instantiated in the library, so every member the program calls is the
// library's copy, compiled for speed, and each such member keeps its
// unwind entry and whatever else its object holds. Without those
// declarations the compiler instantiates the members the program uses
// itself, from the same headers, at the program's size-first settings, and
// the link-time optimiser inlines or drops them like the program's own
// code: the same behaviour in fewer bytes.
#pragma once

#include <bits/c++config.h>

#if defined(__GLIBCXX__)
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE 0
#endif
