/*
 * Checks that the default content folder is the installed one next to the binary's folder when it
 * exists and the checkout's otherwise, using a throwaway tree on disk.
 */
#include "app/content_dir.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Tree {
    fs::path root = rangeday::testing::scratchFolder("rangeday-content-dir");
    Tree() { fs::create_directories(root / "bin"); }
    ~Tree() { fs::remove_all(root); }
    // Kept out of the constructor so that one test can ask before and after the content exists.
    void installContent() {
        fs::create_directories(root / "share/rangeday");
        std::ofstream(root / "share/rangeday/build.json") << "[]";
    }
};

}  // namespace

TEST(ContentDir, InstalledBinaryFindsItsPrefixElseTheCheckout) {
    Tree t;
    const fs::path exe = t.root / "bin/rangeday";
    EXPECT_EQ(rd::defaultContentDir(exe, "../share/rangeday", "/src/content"), "/src/content")
        << "no installed content beside the binary: the checkout's";
    t.installContent();
    // The relative part starts from the folder of the binary: bin/../share/rangeday becomes
    // share/rangeday, hence the normalized form.
    EXPECT_EQ(rd::defaultContentDir(exe, "../share/rangeday", "/src/content"),
              (t.root / "share/rangeday").lexically_normal());
    EXPECT_EQ(rd::defaultContentDir({}, "../share/rangeday", "/src/content"), "/src/content")
        << "an unreadable executable path falls back to the checkout";
}

TEST(ContentDir, RunningExecutableIsThisTestBinary) {
    const fs::path exe = rd::runningExecutable();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::exists(exe));
}
