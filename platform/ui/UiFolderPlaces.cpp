/*
 * Supplies the chooser's side-panel places and the file operations it uses on Linux paths.
 * UiFolderPlacesFrom builds the places from mount-table text and a home path: Home when the path
 * is absolute, then the root, then the mounts that look like user volumes, in table order, each
 * path only once. UiFolderPlaces feeds it /proc/self/mounts and HOME. The other functions list,
 * create, name and join folders, and hand failures back as text for the user.
 */
#include "UiFolderPlaces.h"

#include "UiText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The mount table writes a space, a tab, a newline and a backslash as octal escapes.
std::string Unescape(const std::string& field)
{
    // A backslash followed by three octal digits becomes one byte ("\040" is a space); anything
    // else is copied as it is.
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// Prefix test on whole path components: "/mnt" and "/mnt/x" are under "/mnt", "/mntx" is not.
bool Under(const std::string& path, const char* folder)
{
    const size_t n = std::strlen(folder);
    return path.compare(0, n, folder) == 0 && (path.size() == n || path[n] == '/');
}

// A volume mounted where the desktop mounts media: folder/NAME, or folder/USER/NAME where
// a user's own media go.
bool MediaUnder(const std::string& path, const char* folder, int maxDepth)
{
    const size_t n = std::strlen(folder);
    if (!Under(path, folder) || path.size() <= n + 1) return false;
    // Depth counts the components after folder: "/media/a/usb" under "/media" has depth 2; folder
    // itself or folder with a trailing slash is rejected above.
    const int depth = static_cast<int>(std::count(path.begin() + static_cast<long>(n) + 1, path.end(), '/')) + 1;
    return depth <= maxDepth;
}

// Volumes a user keeps files on: removable media and the disks mounted beside the
// system's own, not the kernel's and the system's virtual file systems.
bool IsUserVolume(const std::string& source, const std::string& mountPoint)
{
    // The root is left out, since the places always list it as "File system".
    if (mountPoint == "/") return false;
    if (MediaUnder(mountPoint, "/media", 2) || MediaUnder(mountPoint, "/run/media", 2) ||
        MediaUnder(mountPoint, "/mnt", 1))
        return true;
    // Deeper mounts under the media folders are not volumes of their own.
    if (Under(mountPoint, "/media") || Under(mountPoint, "/run/media") || Under(mountPoint, "/mnt")) return false;
    // Only block devices count, and loop devices are left out.
    if (source.compare(0, 5, "/dev/") != 0 || source.compare(0, 10, "/dev/loop") == 0) return false;
    for (const char* system : {"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var", "/usr", "/etc", "/tmp"}) {
        if (Under(mountPoint, system)) return false;
    }
    return true;
}

std::wstring LastName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return UiFromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

} // namespace

// The first name added for a path wins: a home of "/" is listed as Home, and "File system" is then
// dropped as a duplicate.
std::vector<TUiFolderPlace> UiFolderPlacesFrom(const std::string& mountsText, const std::string& home)
{
    std::vector<TUiFolderPlace> places;
    std::set<std::string> seen;
    auto add = [&](const std::wstring& name, const std::string& path) {
        if (seen.insert(path).second) places.push_back(TUiFolderPlace{name, path});
    };
    if (!home.empty() && home[0] == '/')
        add(L"Home", home.size() > 1 && home.back() == '/' ? home.substr(0, home.size() - 1) : home);
    add(L"File system", "/");
    std::istringstream lines(mountsText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mountPoint;
        // Fields are split on whitespace, which is why the mount table escapes it; lines with
        // fewer than two fields are skipped.
        if (!(fields >> source >> mountPoint)) continue;
        mountPoint = Unescape(mountPoint);
        if (IsUserVolume(source, mountPoint)) add(LastName(mountPoint), mountPoint);
    }
    return places;
}

std::vector<TUiFolderPlace> UiFolderPlaces()
{
    // When the table cannot be read the text is empty and only Home and the file system remain.
    std::ifstream file("/proc/self/mounts");
    std::stringstream text;
    text << file.rdbuf();
    const char* home = std::getenv("HOME");
    return UiFolderPlacesFrom(text.str(), home != nullptr ? home : "");
}

// Names starting with '.' are hidden, and entries whose kind cannot be read are left out. An error
// while iterating ends the listing early, yet it still counts as success.
bool UiListFolders(const std::string& folder, std::vector<std::wstring>* names, std::wstring* error)
{
    names->clear();
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        *error = UiFromUtf8("Cannot open " + folder + ": " + ec.message());
        return false;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code kind;
        // A link to a folder is a folder here, as in the desktop's own file managers.
        if (fs::is_directory(it->path(), kind)) names->push_back(UiFromUtf8(name));
    }
    // Ordered without regard to case, with exact order breaking ties: "b", "a", "A" sort as "A",
    // "a", "b".
    std::sort(names->begin(), names->end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return true;
}

bool UiCreateFolder(const std::string& parent, const std::wstring& name, std::string* created, std::wstring* error)
{
    // ".", ".." and names with "/" are refused before mkdir, so the folder is always made directly
    // in parent.
    if (name.empty() || name == L"." || name == L"..") {
        *error = L"Type a name for the new folder.";
        return false;
    }
    if (name.find(L'/') != std::wstring::npos) {
        *error = L"A folder name cannot contain \"/\".";
        return false;
    }
    const std::string path = UiJoinPath(parent, UiToUtf8(name));
    if (mkdir(path.c_str(), 0777) != 0) {
        const int code = errno;
        // The common errno values get their own messages; any other is reported with strerror.
        if (code == EEXIST)
            *error = L"\"" + name + L"\" already exists here.";
        else if (code == EACCES || code == EPERM || code == EROFS)
            *error = UiFromUtf8("No right to create a folder in " + parent + ".");
        else
            *error = UiFromUtf8("Cannot create " + path + ": " + std::strerror(code));
        return false;
    }
    *created = path;
    return true;
}

// Tries "New folder", then "New folder (2)" onwards. A name whose existence cannot be checked
// counts as taken, and after "(9998)" "New folder (9999)" is returned unchecked.
std::wstring UiNewFolderName(const std::string& parent)
{
    std::wstring name = L"New folder";
    for (int n = 2; n < 10000; ++n) {
        std::error_code ec;
        if (!fs::exists(fs::path(UiJoinPath(parent, UiToUtf8(name))), ec) && !ec) return name;
        name = L"New folder (" + std::to_wstring(n) + L")";
    }
    return name;
}

std::string UiJoinPath(const std::string& folder, const std::string& name)
{
    // Adds a slash only when folder lacks one: "/" with "a" gives "/a", and an empty folder gives
    // just the name.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string UiParentPath(const std::string& path)
{
    // Trailing slashes are ignored: "/home/a/" gives "/home", "/home" and "/" give "/", and a path
    // with no slash is returned unchanged.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}
