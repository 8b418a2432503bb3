/*
 * Keeps the skin's lookup tables in one process-wide instance: image and layout ids to paths, read
 * from resource XML, and text ids to texts, read from language JSON. LoadResource takes the XML
 * from an executable resource, a literal string or a skin file and registers each leaf Image or
 * Xml element. LoadLanguage merges a language object into the text table. ResetResourceMap, which
 * the destructor calls, empties all three tables; text loads, text lookups and the reset take
 * m_textLock.
 */
#include "CResourceRegistry.h"

#include <json/json.h>
#include <pugixml.hpp>

#include <memory>

#include "CSkinSource.h"
#include "models/JsonRead.h"
#include "StringUtil.h"

namespace {

// The tables are small: some fifty ids in "res.xml", about 120 texts a language.
const size_t kTableBuckets = 83;

// Compares ASCII letters without regard to case, so "IMAGE" matches "Image"; other bytes must be
// equal, and both names must end together.
bool SameName(const char* name, const char* expected)
{
    for (; *name && *expected; ++name, ++expected) {
        char a = (*name >= 'A' && *name <= 'Z') ? static_cast<char>(*name - 'A' + 'a') : *name;
        char b = (*expected >= 'A' && *expected <= 'Z') ? static_cast<char>(*expected - 'A' + 'a') : *expected;
        if (a != b) return false;
    }
    return *name == *expected;
}

bool HasChildElement(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return true;
    return false;
}

} // namespace

CResourceRegistry* CResourceRegistry::GetInstance()
{
    static CResourceRegistry registry;
    return &registry;
}

CResourceRegistry::CResourceRegistry()
{
    m_texts.rehash(kTableBuckets);
    m_images.rehash(kTableBuckets);
    m_layouts.rehash(kTableBuckets);
}

CResourceRegistry::~CResourceRegistry()
{
    ResetResourceMap();
}

bool CResourceRegistry::LoadResource(LPCWSTR name, LPCWSTR type)
{
    if (!name) return false;
    pugi::xml_document document;
    pugi::xml_parse_result parsed;
    // A numeric id is looked up among the executable's own resources, text beginning with '<' is
    // the XML itself, and anything else is a skin file path.
    if (IS_INTRESOURCE(name)) {
        HRSRC found = FindResourceW(nullptr, name, type);
        HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        DWORD size = found ? SizeofResource(nullptr, found) : 0;
        if (!bytes || size == 0) return false;
        parsed = document.load_buffer(bytes, size, pugi::parse_default, pugi::encoding_utf8);
        // load_buffer copies the bytes, so the resource can be released once it is parsed.
        FreeResource(loaded);
    } else if (name[0] == L'<') {
        parsed = document.load_string(WStringToUtf8(name).c_str());
    } else {
        DWORD size = 0;
        BYTE* bytes = nullptr;
        if (!ReadSkinFile(name, size, bytes)) return false;
        // owner releases the buffer with delete[] on every return after this point.
        std::unique_ptr<BYTE[]> owner(bytes);
        parsed = document.load_buffer(bytes, size, pugi::parse_default, pugi::encoding_utf8);
    }
    if (!parsed) return false;
    pugi::xml_node root = document.document_element();
    if (root) LoadResourceNode(root);
    return true;
}

void CResourceRegistry::LoadResourceNode(const pugi::xml_node& element)
{
    // Depth first in document order, walking the tree's own links instead of
    // recursing: a skin may nest as deep as it likes without using up the stack.
    pugi::xml_node child = element.first_child();
    while (child) {
        if (child.type() == pugi::node_element) {
            // An element with child elements is only a container, entered but not registered.
            // Example: in <Res><Group><Image/></Group><Xml/></Res> the walk registers Image,
            // climbs to Group, moves on to its sibling Xml, then climbs to Res and stops.
            if (HasChildElement(child)) {
                child = child.first_child();
                continue;
            }
            RegisterEntry(child);
        }
        while (child != element && !child.next_sibling()) child = child.parent();
        if (child == element) break;
        child = child.next_sibling();
    }
}

void CResourceRegistry::RegisterEntry(const pugi::xml_node& entry)
{
    // Elements with any other name are ignored.
    Table* table = SameName(entry.name(), "Image") ? &m_images : SameName(entry.name(), "Xml") ? &m_layouts : nullptr;
    if (!table) return;
    const char* id = nullptr;
    const char* path = nullptr;
    for (pugi::xml_attribute attribute = entry.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (SameName(attribute.name(), "id")) id = attribute.value();
        if (SameName(attribute.name(), "path")) path = attribute.value();
    }
    // When an attribute repeats, its last value counts; an entry lacking either attribute is
    // dropped.
    if (!id || !path) return;
    // emplace leaves an existing id alone, so the first registration of an id wins.
    table->emplace(Utf8ToWString(id), Utf8ToWString(path));
}

LPCWSTR CResourceRegistry::GetImagePath(LPCWSTR id) const
{
    if (!id) return nullptr;
    auto found = m_images.find(id);
    // The pointer points into the table and stays valid until ResetResourceMap erases the entry or
    // the registry ends.
    return found == m_images.end() ? nullptr : found->second.c_str();
}

LPCWSTR CResourceRegistry::GetXmlPath(LPCWSTR id) const
{
    if (!id) return nullptr;
    auto found = m_layouts.find(id);
    return found == m_layouts.end() ? nullptr : found->second.c_str();
}

bool CResourceRegistry::LoadLanguage(const std::string& text)
{
    Json::Value root;
    if (!jsonread::ParseDocument(text, &root) || !root.isObject()) return false;
    std::lock_guard<std::mutex> guard(m_textLock);
    for (auto member = root.begin(); member != root.end(); ++member) {
        std::wstring id = Utf8ToWString(member.name());
        if (id.empty()) continue;
        // Example: {"btn_ok":"OK","count":3,"x":""} stores "OK" for btn_ok and the ids themselves
        // for count and x; a later load overwrites ids already present.
        std::wstring value = member->isString() ? Utf8ToWString(member->asString()) : std::wstring();
        if (value.empty()) value = id;
        m_texts[id] = value;
    }
    return true;
}

std::wstring CResourceRegistry::GetText(LPCWSTR id)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    if (!id) return std::wstring();
    auto found = m_texts.find(id);
    // A missing id or an empty text yields the id itself, so unknown keys show as their names.
    if (found == m_texts.end() || found->second.empty()) return id;
    return found->second;
}

bool CResourceRegistry::ReadRawFile(LPCWSTR path, DWORD& size, BYTE*& data)
{
    if (!path || IS_INTRESOURCE(path)) return true;
    return ReadSkinFile(path, size, data);
}

void CResourceRegistry::ResetResourceMap()
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_texts.clear();
    m_images.clear();
    m_layouts.clear();
}

std::wstring resourcetext::Text(LPCWSTR id)
{
    return CResourceRegistry::GetInstance()->GetText(id);
}
