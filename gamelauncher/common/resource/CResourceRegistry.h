#pragma once
#include <Win32.h>
#include <WinResource.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace pugi {
class xml_node;
}

// The skin's resource and text registry, one per process: image and layout ids from
// "res.xml" to paths inside the skin, and the texts of the current language. GetText
// may be called from any thread; the loads run at start-up on the UI thread.
class CResourceRegistry {
public:
    // The process-wide registry, made on first use.
    static CResourceRegistry* GetInstance();

    CResourceRegistry();
    ~CResourceRegistry();
    CResourceRegistry(const CResourceRegistry&) = delete;
    CResourceRegistry& operator=(const CResourceRegistry&) = delete;

    // Registers a "res.xml"-style document: a resource id (MAKEINTRESOURCEW) of type in
    // the program, the XML text itself when name begins with '<', or else a skin file
    // read through the skin source. False, tables unchanged, when it cannot be read or
    // parsed. The first declaration of an id wins.
    bool LoadResource(LPCWSTR name, LPCWSTR type);
    // The path registered for an image or layout id, null when none; owned by the registry.
    LPCWSTR GetImagePath(LPCWSTR id) const;
    LPCWSTR GetXmlPath(LPCWSTR id) const;
    // Lays the texts of a language table (a UTF-8 JSON object of text id to text) over
    // the current ones; false, nothing changed, when it is not a JSON object.
    bool LoadLanguage(const std::string& text);
    // The current text of id; the id itself when it has none; "" for a null id.
    std::wstring GetText(LPCWSTR id);
    // Reads a skin file into a new buffer of size + 1 bytes ending in 0, released by
    // the caller with delete[]. A null path or a resource id is not read: true, with
    // size and data untouched.
    bool ReadRawFile(LPCWSTR path, DWORD& size, BYTE*& data);
    // Releases every entry of the three tables.
    void ResetResourceMap();

private:
    // Registers every entry below element, in document order.
    void LoadResourceNode(const pugi::xml_node& element);
    // Registers one leaf element when it is an Image or Xml entry with an id and a path.
    void RegisterEntry(const pugi::xml_node& entry);

    typedef std::unordered_map<std::wstring, std::wstring> Table;
    Table m_texts;
    Table m_images;
    Table m_layouts;
    std::mutex m_textLock;
};

namespace resourcetext {
// The current text of id in the registry of the program (CResourceRegistry::GetText);
// the sources that show texts take it with `using resourcetext::Text;`.
std::wstring Text(LPCWSTR id);
} // namespace resourcetext
