/*
 * Looks up the text for id in the shared resource registry.
 */
#include "http/HttpTexts.h"

#include "resource/CResourceRegistry.h"

std::wstring GetHttpText(const wchar_t* id)
{
    return CResourceRegistry::GetInstance()->GetText(id);
}
