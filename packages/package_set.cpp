/*
 * Turns a table of names and pinned versions into requirements; a null version adds no clause, so
 * any version passes.
 */
#include "packages/package_set.h"

std::vector<Requirement> DefaultPackageSet()
{
    static const char* const kSet[][2] = {
        {"scrapy", nullptr}, {"cryptography", "3.3.2"}, {"pyOpenSSL", "20.0.1"}, {"twisted", "21.2.0"}};
    std::vector<Requirement> set;
    for (const auto& row : kSet) {
        set.push_back({row[0], {}, {}});
        if (row[1]) set.back().clauses.push_back({"==", row[1]});
    }
    return set;
}
