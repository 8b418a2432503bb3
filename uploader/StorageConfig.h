#pragma once

#include "BucketConfig.h"

#include <string>

class CUploaderSettings;

// Storage type 1 is Alibaba Cloud OSS through its S3-compatible interface,
// type 2 Amazon S3. Each profile is five settings ("oss<type>_endpoint",
// "_access_key_id", "_secret_access_key", "_bucket", "_region"), each value
// enciphered under the shared key.
std::string StorageSettingName(int type, const char* field);

// The deciphered configuration of type 1 or 2 (empty for any other type, or
// for a setting that is missing); writes the choice ("使用阿里云" or
// "使用亚马逊", no end of line) to standard output.
BucketConfig GetBucketConfig(int type, const CUploaderSettings& settings, const std::string& cipherKey);
