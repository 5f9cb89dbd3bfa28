// Names table-driven cases by their row, instead of by their bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct CaseNumber {
    template <typename T>
    std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        return "row" + std::to_string(info.index + 1);
    }
};

}  // namespace test_support
