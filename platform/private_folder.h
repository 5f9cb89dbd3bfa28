// A folder of the run's own under TEMP, for the files it hands to programs
// that run with its rights (pip, an installer) and for what they write
// there: nobody else can change them.
#pragma once

#include "platform/handles.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TPrivateFolder {
public:
    // What the destructor does with the folder.
    enum class End {
        Removed,  // the files written into it, then the folder
        Kept,     // nothing: what others wrote there stays for the administrator to read
    };

    // Creates a new folder right under TEMP, named `prefix` and eight hex
    // digits, that only SYSTEM and the administrators can open, and holds it
    // so that it cannot be renamed or removed while the object lives.
    // Raises EInOutError when it cannot be made.
    explicit TPrivateFolder(const wchar_t* prefix = L"pysetup-", End end = End::Removed);
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    // The folder's full path, without a final backslash.
    const std::wstring& Path() const { return path_; }

    // Creates the file `name` new in the folder, holding `bytes`, and
    // returns its full path; the file stays open for reading alone, and
    // cannot be written, renamed or deleted, while the object lives. Raises
    // EInOutError.
    std::wstring WriteFile(const std::wstring& name, std::string_view bytes);

private:
    struct Written {
        std::wstring path;
        UniqueFile held;
    };

    std::wstring path_;
    End end_;
    UniqueFile folder_;
    std::vector<Written> files_;
};

// The security descriptor every private folder is created with: SYSTEM and
// the administrators alone, inherited by what is made inside, nothing
// inherited from TEMP. Raises EInOutError.
UniqueLocalMemory PrivateFolderDescriptor();

}  // namespace platform
