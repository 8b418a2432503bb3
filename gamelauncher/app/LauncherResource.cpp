/*
 * Connects the window kit to the launcher's skin. InitResource installs the one resource source
 * and loads the skin archive from the program's own resources; after that, the kit's layout, image
 * and text requests are answered through the resource registry. GetCurrLanguageValue settles the
 * run's language and returns that language's table bytes from the same registry.
 */
#include "LauncherResource.h"

#include "LauncherConstants.h"
#include "LauncherLog.h"
#include "language/LanguageSelection.h"
#include "resource/CResourceRegistry.h"
#include "resource/CSkinSource.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

CLauncherResourceSource& CLauncherResourceSource::Instance()
{
    // Created on the first call and kept until the process ends, so the pointer handed to the kit
    // stays valid.
    static CLauncherResourceSource source;
    return source;
}

namespace {

// The skin file registered under id, or the file at the path id itself.
bool ReadSkinEntry(LPCWSTR registered, const std::wstring& idOrPath, std::string* out)
{
    DWORD size = 0;
    BYTE* data = nullptr;
    // Reads the registered file when the id is known, else treats the id as a path. The read also
    // fails when no buffer comes back.
    if (!ReadSkinFile(registered != nullptr ? std::wstring(registered) : idOrPath, size, data) || data == nullptr)
        return false;
    // ReadSkinFile's buffer is owned from here on and freed with delete[] when the function
    // returns, after its bytes are copied into out.
    std::unique_ptr<BYTE[]> owned(data);
    out->assign(reinterpret_cast<const char*>(data), size);
    return true;
}

} // namespace

bool CLauncherResourceSource::LoadLayoutText(const std::wstring& idOrPath, std::string* xml)
{
    return ReadSkinEntry(CResourceRegistry::GetInstance()->GetXmlPath(idOrPath.c_str()), idOrPath, xml);
}

bool CLauncherResourceSource::LoadImageData(const std::wstring& idOrPath, std::string* data)
{
    return ReadSkinEntry(CResourceRegistry::GetInstance()->GetImagePath(idOrPath.c_str()), idOrPath, data);
}

std::wstring CLauncherResourceSource::GetText(const std::wstring& id)
{
    return CResourceRegistry::GetInstance()->GetText(id.c_str());
}

void InitResource()
{
    // Installed before any skin is loaded, so every later request of the kit comes to this source.
    DuiLib::CPaintManagerUI::SetResourceSource(&CLauncherResourceSource::Instance());
    LAUNCHER_APP_LOG("InitResource", L"InitResource RELEASE UILIB_ZIPRESOURCE");
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSkinResourceId), kSkinResourceType);
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    // A missing resource gives a null handle or a zero size and is skipped; res.xml is loaded only
    // when the archive was accepted.
    if (loaded != nullptr && size != 0) {
        if (CSkinSource::Instance().SetResourceZip(LockResource(loaded), size))
            CResourceRegistry::GetInstance()->LoadResource(L"res.xml", nullptr);
    }
    FreeResource(loaded);
}

std::string GetCurrLanguageValue()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    if (!runtime->m_language.empty()) {
        LAUNCHER_APP_LOG("GetCurrLanguageValue", L"设置的语言是: " + runtime->m_language);
    } else {
        const std::wstring system = GetSystemDefaultLanguage();
        LAUNCHER_APP_LOG("GetCurrLanguageValue", L"获取系统语言: " + system);
        runtime->m_language = system; // for this run only; the settings keep their own
    }
    // The language code is looked up as a layout id; the file registered under it is the language
    // table.
    const std::wstring code = runtime->m_language;
    LPCWSTR path = CResourceRegistry::GetInstance()->GetXmlPath(code.c_str());
    DWORD size = 0;
    BYTE* data = nullptr;
    if (path != nullptr && CResourceRegistry::GetInstance()->ReadRawFile(path, size, data) && data != nullptr) {
        std::unique_ptr<BYTE[]> owned(data);
        LAUNCHER_APP_LOG("GetCurrLanguageValue", L"获取语言成功");
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    LAUNCHER_APP_LOG("GetCurrLanguageValue", L"获取语言失败: " + code);
    // Empty when no file is registered for the code or the read fails.
    return std::string();
}
