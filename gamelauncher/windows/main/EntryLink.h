#pragma once
#include "events/EventParams.h"

#include <string>

// The link of a mobile-guide or payment click: params["url"] gets href, or the text
// "GAME_HOME_URL_VALUE" when href is empty, and href is opened when it is a web address
// (OpenUrl); an empty or other text opens nothing. UI thread.
void OpenEntryLink(const std::string& href, CEventParams& params);
