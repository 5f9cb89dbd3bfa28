#include "platform/text_file.h"

#include "platform/errors.h"

namespace platform {
namespace {

UniqueFile CreateAnew(const std::string& path)
{
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseInOutError(GetLastError());
    return file;
}

}  // namespace

TTextFile::TTextFile(const std::string& path)
    : file_(CreateAnew(path)), writer_(file_.get(), false)
{
}

void TTextFile::Write(const std::string& bytes)
{
    writer_.Write(bytes);
}

void TTextFile::Close()
{
    writer_.Flush();
    if (!CloseHandle(file_.release())) RaiseInOutError(GetLastError());
}

}  // namespace platform
