#pragma once
// A scratch folder's name for the running test: under the system's temporary folder, with the
// process and the test in it, so test runs in several checkouts at once never share one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace rangeday::testing {

inline std::filesystem::path scratchFolder(const std::string& prefix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "-" + std::to_string(::getpid());
    if (test) name += std::string("-") + test->test_suite_name() + "-" + test->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised tests' names hold slashes
    return std::filesystem::temp_directory_path() / name;
}

}  // namespace rangeday::testing
