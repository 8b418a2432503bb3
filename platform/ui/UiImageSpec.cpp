/*
 * Turns one picture attribute string into a TImageSpec. ParseImageSpec resets the spec to its
 * defaults, then either takes the whole text as the file name or walks the key='value' pairs,
 * handing each to Apply. Apply stores the fields it knows and ignores every other key, and fade is
 * clamped to 0..255 once all pairs are read.
 */
#include "UiImageSpec.h"

#include "UIParse.h"

namespace DuiLib {

namespace {

// A key that matches no branch leaves the spec unchanged. "file" and "res" both set file, so
// whichever comes later in the text wins.
void Apply(TImageSpec* spec, const CDuiString& key, const CDuiString& value)
{
    if (SameName(key, L"file") || SameName(key, L"res")) {
        spec->file = value;
    } else if (SameName(key, L"source")) {
        spec->source = ParseRect(value);
        spec->hasSource = true;
    } else if (SameName(key, L"corner")) {
        spec->corner = ParseRect(value);
    } else if (SameName(key, L"dest")) {
        spec->dest = ParseRect(value);
        spec->hasDest = true;
    } else if (SameName(key, L"fade")) {
        spec->fade = ParseInt(value);
    } else if (SameName(key, L"xtiled")) {
        spec->xtiled = ParseBool(value);
    } else if (SameName(key, L"ytiled")) {
        spec->ytiled = ParseBool(value);
    } else if (SameName(key, L"hole")) {
        spec->hole = ParseBool(value);
    }
}

} // namespace

bool ParseImageSpec(const CDuiString& text, TImageSpec* spec)
{
    *spec = TImageSpec();
    // Text is read as pairs only when it holds both '=' and a quote, so "bk.png" or "a=b" is taken
    // whole as the file name.
    if (text.find(L'=') == CDuiString::npos || text.find(L'\'') == CDuiString::npos) {
        spec->file = text;
        return !spec->file.empty();
    }
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
        size_t eq = text.find(L'=', i);
        if (eq == CDuiString::npos) break;
        CDuiString key = text.substr(i, eq - i);
        while (!key.empty() && key.back() == L' ') key.pop_back();
        size_t open = text.find(L'\'', eq);
        // A missing quote ends the scan, and pairs already read stay applied.
        if (open == CDuiString::npos) break;
        size_t close = text.find(L'\'', open + 1);
        if (close == CDuiString::npos) break;
        Apply(spec, key, text.substr(open + 1, close - open - 1));
        // The scan resumes after the closing quote, so a value may contain '=' but never a quote.
        i = close + 1;
    }
    // For example, fade='300' becomes 255 and fade='-5' becomes 0.
    if (spec->fade < 0) spec->fade = 0;
    if (spec->fade > 255) spec->fade = 255;
    // A spec with keys but no file still yields false.
    return !spec->file.empty();
}

} // namespace DuiLib
