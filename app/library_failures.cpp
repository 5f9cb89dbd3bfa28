// How the C++ library raises its own failures in pysetup.exe: a string
// position past the end, a size beyond what a string or vector can hold.
//
// libstdc++ raises them through the std::__throw_* functions. Its copies all
// live in one object with one unwind section, which keeps every standard
// exception class, their transactional-memory copies and the old string
// type in the program: some 24 KB, because GNU ld cannot drop a function
// whose unwind entry shares a section with a used one. main reports
// whatever the library raises by its what() text, so these raise one small
// class with the library's own text instead; the out-of-memory failures stay
// std::bad_alloc, which main reports as such. Code that must tell these
// failures apart by type (std::invalid_argument from std::stoi) gets no such
// type here: parse with std::strtoul or std::from_chars instead.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#if defined(__GLIBCXX__)

namespace {

class LibraryFailure : public std::exception {
public:
    explicit LibraryFailure(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// The library's messages use "%s", "%zu" and "%%" only.
std::string Format(const char* format, va_list arguments)
{
    std::string text;
    for (const char* at = format; *at != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            text += va_arg(arguments, const char*);
            at += 1;
        } else if (at[0] == '%' && at[1] == 'z' && at[2] == 'u') {
            text += std::to_string(va_arg(arguments, size_t));
            at += 2;
        } else if (at[0] == '%' && at[1] == '%') {
            text += '%';
            at += 1;
        } else {
            text += *at;
        }
    }
    return text;
}

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }

void __throw_logic_error(const char* text) { throw LibraryFailure(text); }
void __throw_domain_error(const char* text) { throw LibraryFailure(text); }
void __throw_invalid_argument(const char* text) { throw LibraryFailure(text); }
void __throw_length_error(const char* text) { throw LibraryFailure(text); }
void __throw_out_of_range(const char* text) { throw LibraryFailure(text); }
void __throw_runtime_error(const char* text) { throw LibraryFailure(text); }
void __throw_range_error(const char* text) { throw LibraryFailure(text); }
void __throw_overflow_error(const char* text) { throw LibraryFailure(text); }
void __throw_underflow_error(const char* text) { throw LibraryFailure(text); }

void __throw_out_of_range_fmt(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    throw LibraryFailure(std::move(text));
}

}  // namespace std

#endif
