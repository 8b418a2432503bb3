#pragma once
#include <string>

namespace DuiLib {

// Where the kit takes its layouts and texts from; the program hands it its skin registry.
class IUIResourceSource {
public:
    virtual ~IUIResourceSource() = default;
    // The UTF-8 XML of a layout named by skin id or by its path inside the skin;
    // false when there is no such layout.
    virtual bool LoadLayoutText(const std::wstring& idOrPath, std::string* xml) = 0;
    // The current language's text of a text id, or the id itself when there is none.
    virtual std::wstring GetText(const std::wstring& id) = 0;
    // The bytes of a picture named by image id or by its path inside the skin; false when
    // the skin has no such picture (the presenter then tries it as a file path).
    virtual bool LoadImageData(const std::wstring& idOrPath, std::string* data) { return false; }
};

} // namespace DuiLib
