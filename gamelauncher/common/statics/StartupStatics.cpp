/*
 * Reads the network diagnosis's pass phrase from the program settings; it is empty when unset.
 */
#include "StartupStatics.h"
#include "CProgramSettings.h"

const char* const kNetTryPassPhraseSetting = "nettry_pass_phrase";

std::string GetNetTryPassPhrase()
{
    return CProgramSettings::Instance().Get(kNetTryPassPhraseSetting, "");
}
