#pragma once

#include <cstddef>

// The demo's pictures as the build rendered them from their vector sources (art/NAME.svg
// becomes "NAME.png"): the PNG bytes from begin to end.
struct DemoArtFile {
    const char* name;
    const char* begin;
    const char* end;
};

extern const DemoArtFile kDemoArt[];
extern const size_t kDemoArtCount;
