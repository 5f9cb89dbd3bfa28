#include "packages/package_set.h"

std::vector<Requirement> DefaultPackageSet()
{
    return {
        {"scrapy", {}, {}},
        {"cryptography", {}, {{"==", "3.3.2"}}},
        {"pyOpenSSL", {}, {{"==", "20.0.1"}}},
        {"twisted", {}, {{"==", "21.2.0"}}},
    };
}
