#pragma once
#include "UiTestWindows.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// Layouts and pictures of the render fixtures, read from the UiRender folder: a layout
// "NAME" is NAME.xml, a picture name is a file of UiRender/img.
class CFixtureResources : public CFakeResources {
public:
    bool LoadLayoutText(const std::wstring& idOrPath, std::string* xml) override
    {
        if (CFakeResources::LoadLayoutText(idOrPath, xml)) return true;
        return ReadFile(std::string(UI_RENDER_DATA) + "/" + Narrow(idOrPath) + ".xml", xml);
    }
    bool LoadImageData(const std::wstring& idOrPath, std::string* data) override
    {
        if (idOrPath.find(L'/') != std::wstring::npos || idOrPath.find(L'\\') != std::wstring::npos) return false;
        return ReadFile(std::string(UI_RENDER_DATA) + "/img/" + Narrow(idOrPath), data);
    }

    static std::string Narrow(const std::wstring& text)
    {
        std::string out;
        for (wchar_t c : text) out += static_cast<char>(c);
        return out;
    }
    static bool ReadFile(const std::string& path, std::string* bytes)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::ostringstream out;
        out << in.rdbuf();
        *bytes = out.str();
        return true;
    }
};

// A fixture window made from layout NAME, created and shown on the calling thread.
inline std::unique_ptr<CXmlWindow> OpenFixtureWindow(const std::wstring& name, int x = 0, int y = 0)
{
    auto window = std::make_unique<CXmlWindow>(name);
    window->Create(nullptr, name.c_str(), WS_POPUP, 0, x, y, 0, 0);
    window->ShowWindow();
    return window;
}
