// The folders the program finds for itself: its installed data from its own place, and drive C
// in the user's documents for a start from the desktop's menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "host/folders.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Tries the folder lookups in a scratch tree on the real file system with a pretend environment.
// Every test starts with an existing home folder and HOME as the one variable set; it then adds
// folders, files or variables and compares the path that comes back. The lookups reach the
// variables through the function environment() returns, so a test steers them by editing env_
// between calls.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "home");
        env_["HOME"] = (root_ / "home").string();
    }

    // The function returned holds this and searches env_ at each call, so it must not outlive the
    // fixture. An unset name gives nullptr, as getenv does; a set one gives a pointer into the
    // map, good until that entry is changed or erased.
    std::function<const char*(const char*)> environment() const {
        return [this](const char* name) -> const char* {
            const auto found = env_.find(name);
            return found == env_.end() ? nullptr : found->second.c_str();
        };
    }
    // Opening the stream empties an existing file, so each call replaces the text of the one
    // before. The stream is a temporary and closes at the end of its statement, which puts the
    // text on disk before a lookup reads it.
    void write_user_dirs(const fs::path& config, const std::string& text) {
        fs::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << text;
    }

    qbm_test::ScratchFolder scratch_{"qbm-folders"};
    // Must stay below scratch_: members are initialised in the order they are declared, and this
    // one is built from it.
    const fs::path root_ = scratch_.path();
    std::map<std::string, std::string> env_;
};

TEST_F(FoldersTest, DataFolderIsTheInstalledShareFolderWhenThereIsOne) {
    fs::create_directories(root_ / "prefix/bin");
    fs::create_directories(root_ / "prefix/share/quaverbustermax");
    // Paths compare element by element without looking at the disk, so the result must come back
    // with "bin/.." already folded away.
    EXPECT_EQ(host::data_folder(root_ / "prefix/bin", "../share/quaverbustermax"),
              root_ / "prefix/share/quaverbustermax");
}

TEST_F(FoldersTest, DataFolderIsTheProgramsOwnFolderInABuildTree) {
    fs::create_directories(root_ / "build");
    EXPECT_EQ(host::data_folder(root_ / "build", "../share/quaverbustermax"), root_ / "build");
    // A file of that name is no data folder.
    fs::create_directories(root_ / "share");
    std::ofstream(root_ / "share/quaverbustermax") << "x";
    EXPECT_EQ(host::data_folder(root_ / "build", "../share/quaverbustermax"), root_ / "build");
}

TEST_F(FoldersTest, DocumentsFolderFollowsUserDirsInEitherForm) {
    struct Case {
        const char* line;
        fs::path expected; // relative to the home folder, or absolute
    };
    const fs::path home = root_ / "home";
    // The "$HOME/" case also expects no trailing slash, since a path ending in one does not
    // compare equal to home. "$HOMEWORK" shows that $HOME counts only when a slash follows it.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\n",
         home / "My Documents"},
        {"XDG_DOCUMENTS_DIR=\"/srv/class/docs\"\n", "/srv/class/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        // Forms the file does not allow are passed over: the home folder is left.
        {"XDG_DOCUMENTS_DIR=relative/docs\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", home},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", home},
    };
    for (const Case& c : cases) {
        write_user_dirs(home / ".config", c.line);
        EXPECT_EQ(host::documents_folder(environment()), c.expected) << c.line;
    }
}

TEST_F(FoldersTest, DocumentsFolderReadsTheConfigHomeAndFallsBackToTheVariable) {
    const fs::path home = root_ / "home";
    // This folder has no dot and lies outside home, so Papers can be found only through
    // XDG_CONFIG_HOME.
    write_user_dirs(root_ / "config", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    env_["XDG_CONFIG_HOME"] = (root_ / "config").string();
    EXPECT_EQ(host::documents_folder(environment()), home / "Papers");

    env_.erase("XDG_CONFIG_HOME"); // ~/.config has no user-dirs.dirs
    env_["XDG_DOCUMENTS_DIR"] = (root_ / "elsewhere").string();
    EXPECT_EQ(host::documents_folder(environment()), root_ / "elsewhere");
    env_.erase("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(host::documents_folder(environment()), home);
    env_.erase("HOME");
    // With no HOME either, the answer is an empty path.
    EXPECT_EQ(host::documents_folder(environment()), fs::path());
}

TEST_F(FoldersTest, DocumentsDriveCIsMadeOnFirstUseAndKeptAfterwards) {
    const fs::path home = root_ / "home";
    write_user_dirs(home / ".config", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    std::string error;
    // Neither Documents nor the folder in it exists yet, so both levels have to be made.
    const auto drive = host::documents_drive_c(environment(), error);
    ASSERT_TRUE(drive) << error;
    EXPECT_EQ(*drive, home / "Documents/Quaverbustermax");
    EXPECT_TRUE(fs::is_directory(*drive));

    // A marker file: the second call must accept the folder that is there and leave its contents
    // alone.
    std::ofstream(*drive / "anna.sta") << "kept";
    const auto again = host::documents_drive_c(environment(), error);
    ASSERT_TRUE(again) << error;
    EXPECT_TRUE(fs::exists(*again / "anna.sta"));
}

TEST_F(FoldersTest, DocumentsDriveCSaysWhyThereIsNone) {
    const fs::path home = root_ / "home";
    // No user-dirs.dirs is written here, so the documents folder is home itself, and a plain file
    // already holds the name the drive's folder needs.
    std::ofstream(home / "Quaverbustermax") << "a file in the way";
    std::string error;
    EXPECT_FALSE(host::documents_drive_c(environment(), error));
    EXPECT_NE(error.find("Quaverbustermax"), std::string::npos) << error;

    env_.erase("HOME");
    error.clear();
    EXPECT_FALSE(host::documents_drive_c(environment(), error));
    EXPECT_NE(error.find("HOME"), std::string::npos) << error;
}

} // namespace
