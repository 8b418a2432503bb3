#pragma once
#include <string>
#include <vector>

// What the folder chooser shows, read from the Linux file system: the places beside the
// folders and the folders of a place. Paths are Linux paths; names are wide text.

struct TUiFolderPlace {
    std::wstring name;
    std::string path;
};

// The home folder ("Home"), the file system's root ("File system") and the mounted
// volumes a user keeps files on, from the mount table mountsText (the text of
// /proc/self/mounts) and the home folder home ("" leaves it out).
std::vector<TUiFolderPlace> UiFolderPlacesFrom(const std::string& mountsText, const std::string& home);
// The same for this machine and user.
std::vector<TUiFolderPlace> UiFolderPlaces();

// The folders directly in folder, hidden ones left out, sorted by name regardless of
// case; false with *error set when folder cannot be read.
bool UiListFolders(const std::string& folder, std::vector<std::wstring>* names, std::wstring* error);

// Creates the folder name in parent; false with *error saying why in the user's words
// (an empty name, a name with "/", one that exists, no right to write there).
bool UiCreateFolder(const std::string& parent, const std::wstring& name, std::string* created, std::wstring* error);

// A name "New folder", "New folder (2)", ... that no entry of parent has.
std::wstring UiNewFolderName(const std::string& parent);

// The folder path joined with name, and the folder above path ("/" stays "/").
std::string UiJoinPath(const std::string& folder, const std::string& name);
std::string UiParentPath(const std::string& path);
