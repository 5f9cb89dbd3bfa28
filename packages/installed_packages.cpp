#include "packages/installed_packages.h"

#include "packages/ascii_text.h"
#include "packages/package_name.h"
#include "platform/folder_reading.h"

#include <algorithm>
#include <optional>

namespace {

bool SameLetters(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (AsciiLower(text[i]) != lowerCase[i]) return false;
    return true;
}

// A field name is printable ASCII without ":", as the email parser that
// reads metadata takes it.
bool IsFieldName(std::string_view name)
{
    for (char c : name)
        if (c < '!' || c > '~' || c == ':') return false;
    return true;
}

bool EndsWithLetterCaseAside(const std::wstring& name, const wchar_t* suffix)
{
    const std::wstring_view tail(suffix);
    if (name.size() <= tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        wchar_t c = name[name.size() - tail.size() + i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// The header of the file at `path`, read a part at a time until it has both
// fields, it ends, or the file does: a METADATA holds the whole project
// description after its header.
std::optional<Distribution> ReadDistribution(const std::wstring& path)
{
    platform::TFileStart file(path);
    if (!file.Opened()) return std::nullopt;
    std::string bytes;
    // Each part as large as all before it, so that a long header is read in
    // a few parts and scanned a few times.
    size_t part = 4096;
    for (;;) {
        const bool more = file.ReadMore(bytes, part);
        const MetadataHeader header = ReadMetadataHeader(bytes, !more);
        if (!header.name.empty() && !header.version.empty()) return Distribution{header.name, header.version};
        if (header.ended || !more) return std::nullopt;
        part = bytes.size();
    }
}

}  // namespace

MetadataHeader ReadMetadataHeader(std::string_view text, bool whole)
{
    MetadataHeader header;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos && !whole) return header;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            header.ended = true;
            return header;
        }
        if (line.front() == ' ' || line.front() == '\t') continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsFieldName(line.substr(0, colon))) {
            header.ended = true;
            return header;
        }
        const std::string_view field = line.substr(0, colon);
        const std::string_view value = WithoutBlanks(line.substr(colon + 1));
        if (header.name.empty() && SameLetters(field, "name")) header.name = value;
        if (header.version.empty() && SameLetters(field, "version")) header.version = value;
    }
    header.ended = whole;
    return header;
}

std::wstring MetadataFileOf(const std::wstring& name, bool directory)
{
    if (name.empty() || name[0] == L'~') return {};
    if (directory && EndsWithLetterCaseAside(name, L".dist-info")) return name + L"\\METADATA";
    if (!EndsWithLetterCaseAside(name, L".egg-info")) return {};
    return directory ? name + L"\\PKG-INFO" : name;
}

std::string EntryProject(const std::wstring& name)
{
    std::string project;
    const size_t suffix = name.find_last_of(L'.');
    for (size_t i = 0; i < name.size() && name[i] != L'-' && i != suffix; ++i)
        project += name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
    return CanonicalName(project);
}

std::vector<Distribution> InstalledDistributions(const std::wstring& sitePackages,
                                                 const std::vector<Requirement>& wanted)
{
    // Made canonical once, not again for each of the folder's entries.
    std::vector<std::string> projects;
    for (const Requirement& requirement : wanted) projects.push_back(CanonicalName(requirement.name));
    std::vector<Distribution> distributions;
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(sitePackages)) {
        const std::wstring file = MetadataFileOf(entry.name, entry.directory);
        if (file.empty()) continue;
        if (std::find(projects.begin(), projects.end(), EntryProject(entry.name)) == projects.end()) continue;
        if (std::optional<Distribution> distribution = ReadDistribution(sitePackages + L"\\" + file))
            distributions.push_back(std::move(*distribution));
    }
    return distributions;
}
