// A folder of the run's own under TEMP, for the files it hands to programs
// that run with its rights (pip, an installer): nobody else can change them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TPrivateFolder {
public:
    // Creates a new folder right under TEMP that only SYSTEM and the
    // administrators can open. Raises EInOutError when it cannot be made.
    TPrivateFolder();
    // Removes the files written into it, then the folder.
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    // The folder's full path, without a final backslash.
    const std::wstring& Path() const { return path_; }

    // Creates the file `name` new in the folder, holding `bytes`, and
    // returns its full path. Raises EInOutError.
    std::wstring WriteFile(const std::wstring& name, std::string_view bytes);

private:
    std::wstring path_;
    std::vector<std::wstring> files_;
};

}  // namespace platform
