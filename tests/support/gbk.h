// Expected console bytes for the tests, converted from the UTF-8 of the test
// sources by Windows' own code-page tables, not by the compiler that built
// the program.
#pragma once

#include <string>

namespace test_support {

// UTF-8 text to code page 936 (GBK) bytes.
std::string Gbk(const std::string& utf8);

// Code page 936 (GBK) bytes to UTF-8 text.
std::string Utf8FromGbk(const std::string& gbk);

// UTF-8 text to UTF-16.
std::wstring Wide(const std::string& utf8);

}  // namespace test_support
