#include "LauncherSettings.h"

#include "CAes.h"
#include "CProgramSettings.h"
#include "Logger.h"
#include "http/CurlTransport.h"

#include <unistd.h>

namespace {

// Addresses of the publisher's services that have a setting of their own; unset, they
// follow the service base address.
struct CServiceAddress {
    const char* setting;
    const char* path;
};
const CServiceAddress kServiceAddresses[] = {
    {"cloud_config_address", "/sdk-hot-deploy/featureFlag/client/config"},
    {"nettry_config_address", "/support/netcheck/config/safe"},
};

} // namespace

void ApplyLauncherSettings()
{
    CurlTransportSettings transport = GetCurlTransportSettings();
    transport.caFile = GetCaFile();
    SetCurlTransportSettings(transport);
    // A bundle that cannot be read is still used: every request then fails its check
    // rather than trusting what the system trusts.
    if (!transport.caFile.empty() && access(transport.caFile.c_str(), R_OK) != 0)
        LOG_ERROR("the CA bundle " + transport.caFile + " cannot be read; HTTPS requests will fail");
    else if (!transport.caFile.empty())
        LOG_INFO("HTTPS trusts the CA bundle " + transport.caFile);

    // The unpack records are enciphered with the shared key; without it none are written.
    if (!CAes().HasKey())
        LOG_ERROR("the setting aes_key is missing or invalid: the records of unpacked game packages are not written");

    CProgramSettings& settings = CProgramSettings::Instance();
    const std::string base = GetServiceBaseAddress();
    for (const CServiceAddress& address : kServiceAddresses) {
        if (settings.Get(address.setting, "").empty()) settings.Set(address.setting, base + address.path);
    }
}
