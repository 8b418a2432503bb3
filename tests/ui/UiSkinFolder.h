/*
 * Presents the skin directory as the kit's resource source for as long as a CSkinFolder lives: the
 * constructor maps res.xml ids to relative paths, loads the named language's JSON text table and
 * registers the object, and the destructor unregisters it. Layout and image loads share Read,
 * which turns an id into its mapped path or else takes the argument as a path under the skin root.
 * GetText falls back to the id itself, and Ids lists one section's entries of res.xml without
 * needing an object.
 */
#pragma once
#include "UiRenderFixture.h"
#include "UiText.h"

#include <json/json.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

// The skin folder the build assembles (the layouts with the pictures rendered from their
// sources) as the kit's resources while the object lives: layouts and pictures by their
// res.xml ids, texts from the language table of code language ("en", "zh-Hans", ...).
class CSkinFolder : public DuiLib::IUIResourceSource {
public:
    explicit CSkinFolder(const std::string& language)
    {
        std::string res;
        CFixtureResources::ReadFile(Root() + "/res.xml", &res);
        // Only entries written with id directly followed by path, each in double quotes, are
        // matched; the id (group 2) becomes the key and the path (group 3) the value.
        std::regex entry("<(Image|Xml) id=\"([^\"]+)\" path=\"([^\"]+)\"");
        for (std::sregex_iterator it(res.begin(), res.end(), entry), end; it != end; ++it) {
            m_paths[UiFromUtf8((*it)[2])] = (*it)[3];
        }
        std::string table;
        CFixtureResources::ReadFile(Root() + "/lang/" + language + ".js", &table);
        Json::Value root;
        Json::Reader().parse(table, root);
        for (const std::string& key : root.getMemberNames())
            m_texts[UiFromUtf8(key)] = UiFromUtf8(root[key].asString());
        // The registration is global: a second CSkinFolder replaces it and either destructor
        // clears it.
        DuiLib::CPaintManagerUI::SetResourceSource(this);
    }
    ~CSkinFolder() override { DuiLib::CPaintManagerUI::SetResourceSource(nullptr); }

    bool LoadLayoutText(const std::wstring& idOrPath, std::string* xml) override { return Read(idOrPath, xml); }
    bool LoadImageData(const std::wstring& idOrPath, std::string* data) override { return Read(idOrPath, data); }
    std::wstring GetText(const std::wstring& id) override
    {
        auto it = m_texts.find(id);
        // An id missing from the table comes back unchanged, e.g. "RETRY" yields "RETRY".
        return it == m_texts.end() ? id : it->second;
    }

    static std::string Root() { return UI_SKIN_DIR; }
    // The ids of res.xml's Xml entries below element (Layouts or Languages), in order.
    static std::vector<std::wstring> Ids(const char* element)
    {
        std::string res;
        CFixtureResources::ReadFile(Root() + "/res.xml", &res);
        const size_t begin = res.find(std::string("<") + element + ">");
        const size_t end = res.find(std::string("</") + element + ">");
        std::vector<std::wstring> ids;
        // A missing opening or closing tag gives an empty list rather than an error.
        if (begin == std::string::npos || end == std::string::npos) return ids;
        // The part runs from the opening tag up to, but not including, the closing tag, so only
        // entries inside that section are found.
        const std::string part = res.substr(begin, end - begin);
        std::regex entry("<Xml id=\"([^\"]+)\"");
        for (std::sregex_iterator it(part.begin(), part.end(), entry), last; it != last; ++it)
            ids.push_back(UiFromUtf8((*it)[1]));
        return ids;
    }

private:
    bool Read(const std::wstring& idOrPath, std::string* bytes)
    {
        auto it = m_paths.find(idOrPath);
        std::string path = it != m_paths.end() ? it->second : UiToUtf8(idOrPath);
        // An empty path or any ".." is refused, so reads stay below the skin root.
        if (path.empty() || path.find("..") != std::string::npos) return false;
        return CFixtureResources::ReadFile(Root() + "/" + path, bytes);
    }

    std::map<std::wstring, std::string> m_paths;
    std::map<std::wstring, std::wstring> m_texts;
};
