#pragma once
#include <UIlib.h>

#include <string>

// The window kit's skin: layouts by skin id or path, and texts, from the skin registry
// and the skin archive. One process-wide object that InitResource installs.
class CLauncherResourceSource : public DuiLib::IUIResourceSource {
public:
    static CLauncherResourceSource& Instance();
    bool LoadLayoutText(const std::wstring& idOrPath, std::string* xml) override;
    std::wstring GetText(const std::wstring& id) override;
    bool LoadImageData(const std::wstring& idOrPath, std::string* data) override;
};

// Hands the skin archive (the program's resource "ZIPRES" 132) to the window kit and
// loads its resource list "res.xml". Without the resource the kit has no skin, and no
// error is reported.
void InitResource();

// The UTF-8 text of the current language's table, or "" when it cannot be read. When
// the settings name no language, the system's becomes the run's language.
std::string GetCurrLanguageValue();
