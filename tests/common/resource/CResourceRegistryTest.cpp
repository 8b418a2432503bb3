/*
 * Tests CResourceRegistry, which maps text ids to translated text from language JSON, and image
 * and xml ids to paths from a resource XML document. It also tests the Win32 resource functions
 * the registry relies on. Language loads merge into one map, while resource loads keep the first
 * path given for an id. A failed load adds nothing, and ResetResourceMap empties the maps.
 * Resource blobs are registered with Win32RegisterResource, then found by name or id with the
 * usual Windows error codes.
 */
#include <gtest/gtest.h>

#include <memory>

#include <Win32.h>
#include <WinResource.h>
#include "resource/CResourceRegistry.h"

namespace {

TEST(CResourceRegistryTest, GetTextFallsBackToTheId)
{
    CResourceRegistry registry;
    // A null id gives empty text, and an id with no entry comes back as itself.
    EXPECT_EQ(L"", registry.GetText(nullptr));
    EXPECT_EQ(L"MISSING", registry.GetText(L"MISSING"));
    ASSERT_TRUE(registry.LoadLanguage("{\"OK\":\"Confirm\",\"EMPTY\":\"\",\"NUMBER\":5,\"NULL\":null,\"\":\"nameless\","
                                      "\"KO\":\"\xED\x99\x95\xEC\x9D\xB8\"}"));
    EXPECT_EQ(L"Confirm", registry.GetText(L"OK"));
    // Entries whose value is empty text, a number or null are treated as missing, so their ids
    // come back unchanged. The empty key gives "" because that is its own id.
    EXPECT_EQ(L"EMPTY", registry.GetText(L"EMPTY"));
    EXPECT_EQ(L"NUMBER", registry.GetText(L"NUMBER"));
    EXPECT_EQ(L"NULL", registry.GetText(L"NULL"));
    EXPECT_EQ(L"", registry.GetText(L""));
    // The UTF-8 bytes in the JSON come back as the matching wide characters.
    EXPECT_EQ(L"\xD655\xC778", registry.GetText(L"KO"));
    EXPECT_EQ(L"ok", registry.GetText(L"ok")); // ids are case-sensitive
}

TEST(CResourceRegistryTest, LanguageLoadsLayOverEachOtherAndRefuseNonObjects)
{
    CResourceRegistry registry;
    ASSERT_TRUE(registry.LoadLanguage("{\"A\":\"first\",\"B\":\"kept\"}"));
    // A second load replaces A and keeps B from the first load.
    ASSERT_TRUE(registry.LoadLanguage("{\"A\":\"second\"}"));
    EXPECT_EQ(L"second", registry.GetText(L"A"));
    EXPECT_EQ(L"kept", registry.GetText(L"B"));
    // Empty input, non-JSON, an array, a bare string and truncated JSON are all refused, and each
    // leaves the loaded text as it was.
    const char* refused[] = {"", "not json", "[\"A\"]", "\"A\"", "{\"A\":"};
    for (const char* text : refused) {
        EXPECT_FALSE(registry.LoadLanguage(text)) << text;
        EXPECT_EQ(L"second", registry.GetText(L"A")) << text;
    }
    registry.ResetResourceMap();
    EXPECT_EQ(L"A", registry.GetText(L"A"));
}

TEST(CResourceRegistryTest, ResXmlFirstDeclarationWinsAndIncompleteElementsAddNothing)
{
    CResourceRegistry registry;
    ASSERT_TRUE(registry.LoadResource(
        L"<Res>"
        L"<Images><Image id=\"a\" path=\"img/first.png\"/><Image id=\"a\" path=\"img/second.png\"/></Images>"
        L"<Deep><Deeper><IMAGE ID=\"upper\" PATH=\"img/upper.png\"/></Deeper></Deep>"
        L"<Image id=\"twice\" ID=\"later\" path=\"img/twice.png\"/>"
        L"<Xml id=\"XML_A\" path=\"xml/a.xml\"/><Xml id=\"XML_B\"/><xml path=\"xml/c.xml\"/>"
        L"<Image id=\"container\" path=\"img/c.png\"><Xml id=\"inner\" path=\"xml/inner.xml\"/></Image>"
        L"<Other id=\"o\" path=\"x\"/><Image/>"
        L"</Res>",
        nullptr));
    // The first path declared for "a" wins over the later one.
    EXPECT_STREQ(L"img/first.png", registry.GetImagePath(L"a"));
    // Element and attribute names match in any case, and entries are found at any depth under the
    // root.
    EXPECT_STREQ(L"img/upper.png", registry.GetImagePath(L"upper"));
    // When an element has both id and ID, it is registered under "later", the value of ID.
    EXPECT_STREQ(L"img/twice.png", registry.GetImagePath(L"later"));
    EXPECT_EQ(nullptr, registry.GetImagePath(L"twice"));
    EXPECT_STREQ(L"xml/a.xml", registry.GetXmlPath(L"XML_A"));
    // An Xml without a path and an xml without an id add nothing.
    EXPECT_EQ(nullptr, registry.GetXmlPath(L"XML_B"));
    // An Image that has children is not registered, but the Xml inside it is.
    EXPECT_EQ(nullptr, registry.GetImagePath(L"container"));
    EXPECT_STREQ(L"xml/inner.xml", registry.GetXmlPath(L"inner"));
    // Elements of other names add nothing.
    EXPECT_EQ(nullptr, registry.GetImagePath(L"o"));
    EXPECT_EQ(nullptr, registry.GetXmlPath(L"o"));
    EXPECT_EQ(nullptr, registry.GetImagePath(nullptr));
}

TEST(CResourceRegistryTest, ResXmlNestedThirtyThousandDeepLoadsInDocumentOrder)
{
    // 30,000 levels (about 210 KB) once overflowed the stack of a recursive walk.
    const int depth = 30000;
    std::wstring xml = L"<Res>";
    for (int i = 0; i < depth; ++i) xml += L"<D>";
    xml += L"<Image id=\"deep\" path=\"img/deep.png\"/><Xml id=\"twice\" path=\"xml/deep.xml\"/>";
    for (int i = 0; i < depth; ++i) xml += L"</D>";
    xml += L"<Xml id=\"twice\" path=\"xml/later.xml\"/><Image id=\"after\" path=\"img/after.png\"/></Res>";

    CResourceRegistry registry;
    ASSERT_TRUE(registry.LoadResource(xml.c_str(), nullptr));
    EXPECT_STREQ(L"img/deep.png", registry.GetImagePath(L"deep"));
    // The deep "twice" comes first in document order, so it wins over the later one at the top
    // level.
    EXPECT_STREQ(L"xml/deep.xml", registry.GetXmlPath(L"twice")) << "the deeper one comes first in the document";
    EXPECT_STREQ(L"img/after.png", registry.GetImagePath(L"after"));
}

TEST(CResourceRegistryTest, ResXmlComesFromAResourceAndFailuresChangeNothing)
{
    static const char kDocument[] = "<Res><Image id=\"res\" path=\"img/res.png\"/></Res>";
    static const char kBroken[] = "<Res><Image id=\"broken\" path=\"img/b.png\"/>";
    // The broken document is left without its closing </Res>. The size leaves out the literal's
    // terminator.
    Win32RegisterResource(nullptr, L"XMLRES", MAKEINTRESOURCEW(7), kDocument, sizeof(kDocument) - 1);
    Win32RegisterResource(nullptr, L"XMLRES", MAKEINTRESOURCEW(8), kBroken, sizeof(kBroken) - 1);

    CResourceRegistry registry;
    EXPECT_TRUE(registry.LoadResource(MAKEINTRESOURCEW(7), L"XMLRES"));
    EXPECT_STREQ(L"img/res.png", registry.GetImagePath(L"res"));
    EXPECT_FALSE(registry.LoadResource(MAKEINTRESOURCEW(8), L"XMLRES"));
    // A failed load adds nothing, not even the Image that came before the point where the document
    // broke.
    EXPECT_EQ(nullptr, registry.GetImagePath(L"broken"));
    // Id 9 was never registered, a truncated document fails, and so does a file name that does not
    // exist. None of these removes the earlier entry.
    EXPECT_FALSE(registry.LoadResource(MAKEINTRESOURCEW(9), L"XMLRES"));
    EXPECT_FALSE(registry.LoadResource(L"<Res><Image id=\"x\"", nullptr));
    EXPECT_FALSE(registry.LoadResource(L"no-such-file.xml", nullptr));
    EXPECT_STREQ(L"img/res.png", registry.GetImagePath(L"res"));
    registry.ResetResourceMap();
    EXPECT_EQ(nullptr, registry.GetImagePath(L"res"));
}

TEST(CResourceRegistryTest, RawFileOfNoPathOrAResourceIdIsNotRead)
{
    CResourceRegistry registry;
    DWORD size = 77;
    BYTE* data = nullptr;
    // A null path and a resource id both return true without reading, leaving size and data as the
    // caller set them.
    EXPECT_TRUE(registry.ReadRawFile(nullptr, size, data));
    EXPECT_TRUE(registry.ReadRawFile(MAKEINTRESOURCEW(132), size, data));
    EXPECT_EQ(77u, size);
    EXPECT_EQ(nullptr, data);
}

TEST(WinResourceTest, FindsRegisteredBlobsByNameOrIdWithWindowsErrors)
{
    static const char kFirst[] = "first";
    static const char kSecond[] = "second!";
    Win32RegisterResource(nullptr, L"Custom", L"Blob", kFirst, 5);
    // Names and types match in any case, whatever case they were registered in.
    HRSRC found = FindResourceW(nullptr, L"BLOB", L"custom");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(5u, SizeofResource(nullptr, found));
    // LockResource gives back the very pointer that was registered.
    EXPECT_EQ(static_cast<const void*>(kFirst), LockResource(LoadResource(nullptr, found)));
    // GetModuleHandleW(nullptr) finds the same entry as a null module.
    EXPECT_EQ(found, FindResourceW(GetModuleHandleW(nullptr), L"blob", L"CUSTOM"));

    // Registering the same name and type again replaces the earlier blob.
    Win32RegisterResource(nullptr, L"CUSTOM", L"BLOB", kSecond, 7);
    EXPECT_EQ(7u, SizeofResource(nullptr, FindResourceW(nullptr, L"Blob", L"Custom")));

    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceW(nullptr, L"Other", L"Custom"));
    // An unknown name in a known type gives ERROR_RESOURCE_NAME_NOT_FOUND, and an unknown type
    // gives ERROR_RESOURCE_TYPE_NOT_FOUND.
    EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
    EXPECT_EQ(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(1), L"NoSuchType"));
    EXPECT_EQ(ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());
    EXPECT_EQ(nullptr, FindResourceW(nullptr, L"Blob", MAKEINTRESOURCEW(10)));
    EXPECT_EQ(nullptr, LockResource(nullptr));
    EXPECT_EQ(0u, SizeofResource(nullptr, nullptr));
}

} // namespace
