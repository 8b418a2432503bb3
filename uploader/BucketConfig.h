#pragma once

#include <string>

// One storage configuration: where and as whom a dump is put.
struct BucketConfig {
    std::string endpoint; // service address, used as the endpoint override
    std::string accessKeyId;
    std::string secretAccessKey; // never written anywhere
    std::string bucket;
    std::string region;
};
