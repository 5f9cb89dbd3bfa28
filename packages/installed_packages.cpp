#include "packages/installed_packages.h"

#include "packages/ascii_text.h"
#include "packages/package_name.h"
#include "platform/folder_reading.h"

#include <algorithm>
#include <optional>

namespace {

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

// The whole of a small file, or its start up to the end of its header;
// "" when it cannot be opened. Read a part at a time, each as large as all
// before it, so that a long header is read in a few parts and scanned a few
// times.
std::string ReadStart(platform::FolderReader& reader, const std::wstring& path, bool header)
{
    platform::TFileStart file = reader.Open(path);
    std::string bytes;
    for (size_t part = 4096; file.Opened() && file.ReadMore(bytes, part); part = bytes.size())
        if (header && ReadMetadataHeader(bytes, false).ended) break;
    return bytes;
}

}  // namespace

MetadataHeader ReadMetadataHeader(std::string_view text, bool whole)
{
    MetadataHeader header;
    std::string* continued = nullptr;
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
        if (line.front() == ' ' || line.front() == '\t') {
            if (continued) (*continued += ' ') += WithoutBlanks(line);
            continue;
        }
        continued = nullptr;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsFieldName(line.substr(0, colon))) {
            header.ended = true;
            return header;
        }
        const std::string_view field = line.substr(0, colon);
        const std::string_view value = WithoutBlanks(line.substr(colon + 1));
        if (header.name.empty() && SameLettersAside(field, "name")) header.name = value;
        if (header.version.empty() && SameLettersAside(field, "version")) header.version = value;
        if (SameLettersAside(field, "requires-dist")) continued = &header.requires.emplace_back(value);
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

std::vector<std::string> EggRequirements(std::string_view text)
{
    std::vector<std::string> requirements;
    std::string condition;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view value = text.substr(start, end - start);
        start = end + 1;
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        value = WithoutBlanks(value);
        if (value.empty() || value[0] == '#') continue;
        if (value.front() == '[' && value.back() == ']') {
            const std::string_view section = value.substr(1, value.size() - 2);
            const size_t colon = section.find(':');
            const std::string_view extra = section.substr(0, colon);
            const std::string_view markers = colon == std::string_view::npos ? "" : section.substr(colon + 1);
            condition.clear();
            if (!markers.empty()) ((condition += extra.empty() ? "" : "(") += markers) += extra.empty() ? "" : ")";
            if (!extra.empty()) ((condition += condition.empty() ? "extra == \"" : " and extra == \"") += extra) += '"';
            continue;
        }
        std::string& requirement = requirements.emplace_back(value);
        if (requirement.find('@') != std::string::npos) requirement += ' ';
        if (!condition.empty()) (requirement += "; ") += condition;
    }
    return requirements;
}

TSitePackages::TSitePackages(const std::wstring& folder, platform::FolderReader& reader)
    : folder_(folder), reader_(reader)
{
    for (platform::DirectoryEntry& entry : reader.List(folder))
        if (!MetadataFileOf(entry.name, entry.directory).empty())
            entries_.push_back({EntryProject(entry.name), std::move(entry.name), entry.directory, entries_.size()});
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.project != b.project ? a.project < b.project : a.listed < b.listed;
    });
    for (size_t i = 0; i < entries_.size(); ++i)
        if (i == 0 || entries_[i].project != entries_[i - 1].project)
            projects_.push_back({i, i + 1, false, {}});
        else
            projects_.back().end = i + 1;
}

const std::vector<Distribution>& TSitePackages::Find(const std::string& project)
{
    static const std::vector<Distribution> kNone;
    const auto at = std::lower_bound(projects_.begin(), projects_.end(), project,
                                     [&](const Project& each, const std::string& name) {
                                         return entries_[each.first].project < name;
                                     });
    if (at == projects_.end() || entries_[at->first].project != project) return kNone;
    if (at->read) return at->found;
    at->read = true;
    for (size_t i = at->first; i < at->end; ++i) {
        const Entry& entry = entries_[i];
        MetadataHeader header = ReadMetadataHeader(
            ReadStart(reader_, folder_ + L"\\" + MetadataFileOf(entry.name, entry.directory), true), true);
        if (header.name.empty() || header.version.empty()) continue;
        // As importlib.metadata: an egg-info folder's requires.txt only when
        // its PKG-INFO names no requirement.
        if (header.requires.empty() && entry.directory && EndsWithLetterCaseAside(entry.name, L".egg-info"))
            header.requires =
                EggRequirements(ReadStart(reader_, folder_ + L"\\" + entry.name + L"\\requires.txt", false));
        at->found.push_back({std::move(header.name), std::move(header.version), std::move(header.requires)});
    }
    return at->found;
}
