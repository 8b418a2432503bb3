// The skin's res.xml and language tables: any document loads or is refused without
// harm, nesting depth included.
#include "FuzzTarget.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

LAUNCHER_FUZZ_TARGET(ResourceXml)
{
    const std::string text = FuzzText(data, size);
    CResourceRegistry registry;
    registry.LoadLanguage(text);
    std::wstring document = L"<" + Utf8ToWString(text);
    registry.LoadResource(document.c_str(), L"xml");
    registry.GetImagePath(L"bg");
    registry.GetXmlPath(L"XML_LAUNCHER");
}
