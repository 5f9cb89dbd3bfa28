#include "platform/text_file.h"

#include "platform/errors.h"

namespace platform {
namespace {

UniqueFile CreateNew(const std::string& path)
{
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseInOutError(GetLastError());
    return file;
}

bool NameTaken(const EInOutError& failure)
{
    return failure.ErrorCode() == ERROR_FILE_EXISTS || failure.ErrorCode() == ERROR_ALREADY_EXISTS;
}

}  // namespace

TTextFile::TTextFile(const std::string& path)
    : file_(CreateNew(path)), writer_(file_.get(), false)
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

TScratchFile::TScratchFile(const std::string& directory)
{
    // Another program may hold (or have planted) any one name; try others.
    // Creating new, never opening, is what keeps this safe, not the name.
    const unsigned seed = GetCurrentProcessId() * 2654435761u + GetTickCount();
    constexpr unsigned kAttempts = 64;
    for (unsigned attempt = 0;; ++attempt) {
        char name[16];
        wsprintfA(name, "~ps%04X.tmp", (seed + attempt * 40503u) & 0xFFFFu);
        try {
            file_.emplace(directory + name);
            path_ = directory + name;
            return;
        } catch (const EInOutError& failure) {
            if (!NameTaken(failure) || attempt + 1 == kAttempts) throw;
        }
    }
}

TScratchFile::~TScratchFile()
{
    file_.reset();
    if (!moved_ && !path_.empty()) DeleteFileA(path_.c_str());
}

void TScratchFile::Write(const std::string& bytes)
{
    file_->Write(bytes);
}

void TScratchFile::MoveOver(const std::string& target)
{
    file_->Close();
    file_.reset();
    if (!MoveFileExA(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        RaiseInOutError(GetLastError());
    moved_ = true;
}

UniqueFile HoldForReading(const std::string& path)
{
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseInOutError(GetLastError());
    return file;
}

std::string ReadFileStart(const std::wstring& path, size_t limit)
{
    // Shared with writers: an editor that holds the file open does not stop the run.
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseInOutError(GetLastError());
    std::string bytes(limit, '\0');
    size_t filled = 0;
    DWORD read = 0;
    while (filled < limit) {
        if (!ReadFile(file.get(), &bytes[filled], static_cast<DWORD>(limit - filled), &read, nullptr))
            RaiseInOutError(GetLastError());
        if (read == 0) break;
        filled += read;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace platform
