// The C++ library's own failures, as the runtime that pysetup.exe links
// raises them: the what() text that main reports, and std::bad_alloc for
// out of memory, which main reports apart from every other failure.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

struct LibraryFailureCase {
    const char* operation;
    std::function<void()> run;
    const char* text;
    bool outOfMemory;
};

// Kept from the optimiser, so that the null pointer reaches the library.
const char* volatile nullText = nullptr;

const LibraryFailureCase kCases[] = {
    {"substr past the end", [] { std::string("abc").substr(4); },
     "basic_string::substr: __pos (which is 4) > this->size() (which is 3)", false},
    {"wide at() past the end", [] { std::wstring(L"ab").at(2); },
     "basic_string::at: __n (which is 2) >= this->size() (which is 2)", false},
    {"erase past the end", [] { std::string("abc").erase(5); },
     "basic_string::erase: __pos (which is 5) > this->size() (which is 3)", false},
    {"string longer than it can be", [] { std::string().reserve(std::string().max_size() + 1); },
     "basic_string::_M_create", false},
    {"string from a null pointer", [] { std::string text(nullText); },
     "basic_string: construction from null is not valid", false},
    {"vector longer than it can be", [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); },
     "vector::reserve", false},
    {"vector at() past the end", [] { std::vector<int>{1}.at(3); },
     "vector::_M_range_check: __n (which is 3) >= this->size() (which is 1)", false},
    {"stoul of no number", [] { std::stoul("pip"); }, "stoul", false},
    {"stoi out of range", [] { std::stoi("99999999999"); }, "stoi", false},
    {"allocation beyond the address space", [] { static_cast<void>(std::allocator<char>().allocate(size_t{PTRDIFF_MAX} + 1)); },
     "std::bad_alloc", true},
    {"array larger than size_t counts", [] { static_cast<void>(std::allocator<int>().allocate(SIZE_MAX / 2)); },
     "std::bad_array_new_length", true},
};

TEST(LibraryFailureTest, CarriesTheLibrarysTextAndOutOfMemoryStaysBadAlloc)
{
    for (const LibraryFailureCase& failure : kCases) {
        SCOPED_TRACE(failure.operation);
        bool raised = false;
        try {
            failure.run();
        } catch (const std::bad_alloc& caught) {
            raised = true;
            EXPECT_TRUE(failure.outOfMemory);
            EXPECT_STREQ(caught.what(), failure.text);
        } catch (const std::exception& caught) {
            raised = true;
            EXPECT_FALSE(failure.outOfMemory);
            EXPECT_STREQ(caught.what(), failure.text);
        }
        EXPECT_TRUE(raised);
    }
}

}  // namespace
