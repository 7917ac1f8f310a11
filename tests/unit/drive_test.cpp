// Drive C: on a host folder: name matching, the root, other drives, read-only files, and saves
// that replace a file only once written whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/drive.h"
#include "pc/services.h"
#include "support/files.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

using qbm_test::read_text;
using qbm_test::write_text;

// The bodies handed to run_on_machine capture nothing, so they cannot reach the fixture's members.
// SetUp copies root here for the body that must look at the host folder while the machine is still
// running; results travel the other way through the global outcome.
fs::path drive_root;

// GoogleTest builds a new fixture object for each test, so every test starts from its own scratch
// folder and files, and one test's saves cannot show up in another.
class DriveTest : public ::testing::Test {
protected:
    // The host names are in mixed case on purpose: a lookup that compared case exactly would miss
    // them when the tests ask for "stats.dat" or "games".
    void SetUp() override {
        fs::create_directories(root / "Games" / "Notes");
        write_text(root / "Stats.DAT", "old");
        write_text(root / "Games" / "Notes" / "lesson1.sta", "x");
        write_text(root / "locked.dat", "keep");
        // Write permission goes only after the content is in place, since write_text has to be
        // able to create and fill the file first.
        fs::permissions(root / "locked.dat", fs::perms::owner_read | fs::perms::group_read);
        drive_root = root;
    }
    void TearDown() override {
        std::error_code ec;
        // Runs before scratch_ is destroyed, so the file is writable again by the time the folder
        // goes. The error_code overload keeps a failure here from throwing out of the teardown.
        fs::permissions(root / "locked.dat", fs::perms::owner_all, ec);
    }
    // Calls the name mapping directly, with no machine running. cwd lists the current directory's
    // folders from the root down; the empty default means the root itself.
    pc::ResolvedPath resolve(const std::string& name, std::vector<std::string> cwd = {}) {
        return pc::resolve_dos_path(root, cwd, name);
    }
    qbm_test::ScratchFolder scratch_{"qbm-drive"};
    // Must stay declared after scratch_: members are initialised in declaration order, and this
    // one takes its value from scratch_.
    const fs::path root = scratch_.path();
};

// Each host path is given relative to root. "New File.txt" does not exist, yet resolves without
// error, because a save needs a path for a file that is still to be made.
TEST_F(DriveTest, NamesMatchHostFilesWithoutRegardToCase) {
    struct Case {
        const char* dos;
        fs::path host;
    } cases[] = {
        {"stats.dat", "Stats.DAT"},
        {"C:\\STATS.DAT", "Stats.DAT"},
        {"c:stats.dat", "Stats.DAT"},
        {"\\games\\NOTES\\Lesson1.STA", "Games/Notes/lesson1.sta"},
        {"games/notes/lesson1.sta", "Games/Notes/lesson1.sta"},
        {"stats.dat      ", "Stats.DAT"},   // trailing blanks dropped
        {"New File.txt", "New File.txt"},   // new files keep the name as typed
        {"..\\..\\stats.dat", "Stats.DAT"}, // .. never leaves the drive
        {"games\\..\\..\\STATS.dat", "Stats.DAT"},
    };
    for (const auto& c : cases) {
        const pc::ResolvedPath r = resolve(c.dos);
        // ASSERT stops at the first name that fails to resolve, so the host path below is compared
        // only for a successful result.
        ASSERT_EQ(r.error, pc::PathError::none) << c.dos;
        EXPECT_EQ(r.host, root / c.host) << c.dos;
    }
}

TEST_F(DriveTest, RelativeNamesStartAtTheCurrentDirectory) {
    const pc::ResolvedPath r = resolve("lesson1.sta", {"Games", "Notes"});
    EXPECT_EQ(r.host, root / "Games/Notes/lesson1.sta");
    // A leading backslash starts at the root, so the current directory "Games" plays no part.
    EXPECT_EQ(resolve("\\stats.dat", {"Games"}).host, root / "Stats.DAT");
}

// The last row is the counterexample: a trailing backslash after an existing folder is accepted,
// whereas one more component after a file is path_not_found.
TEST_F(DriveTest, BadNamesAndOtherDrivesAreRefused) {
    struct Case {
        const char* dos;
        pc::PathError error;
    } cases[] = {
        {"", pc::PathError::path_not_found},
        {"                                      ", pc::PathError::path_not_found},
        {"A:\\STATS.DAT", pc::PathError::drive_not_ready},
        {"d:x", pc::PathError::drive_not_ready},
        {"nofolder\\x.dat", pc::PathError::path_not_found},
        {"stats.dat\\x", pc::PathError::path_not_found}, // a file is no folder
        {"*.dat", pc::PathError::invalid_name},
        {"a|b", pc::PathError::invalid_name},
        {"games\\", pc::PathError::none},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.dos).error, c.error) << "'" << c.dos << "'";
}

// DOS requests over the mapping, through a running machine.
struct Outcome {
    // One entry per recorded request, in call order: 1 where the request failed, 0 where it
    // succeeded.
    std::vector<int> carry;
    // What it holds depends on the request: a handle after a create or open, a byte count after a
    // read, a position after a seek.
    std::vector<uint16_t> ax;
    std::string seen;
} outcome;

// Requests are recorded inside the machine and checked after the run, so a test can compare the
// whole sequence at once. outcome has to be reset before each run, or the entries of an earlier
// one stay in front.
void record(const pc::dos::Result& r) {
    outcome.carry.push_back(r.carry ? 1 : 0);
    outcome.ax.push_back(r.ax);
}

TEST_F(DriveTest, ReadOnlyFilesAndFoldersCannotBeOpenedForWritingOrReplaced) {
    outcome = {};
    pc::Config config = qbm_test::test_config();
    config.drive_c = root;
    pc::Machine m(config);
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        record(pc::dos::open_file("LOCKED.DAT", 2));
        record(pc::dos::open_file("LOCKED.DAT", 0));
        record(pc::dos::create_file("locked.dat"));
        record(pc::dos::delete_file("locked.dat"));
        record(pc::dos::open_file("games", 2));
        record(pc::dos::create_file("games"));
        record(pc::dos::open_file("missing.dat", 2));
    });
    // Only the second request succeeds: mode 0 asks for reading alone, while mode 2 asks for
    // reading and writing.
    EXPECT_EQ(outcome.carry, (std::vector<int>{1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(read_text(root / "locked.dat"), "keep");
}

TEST_F(DriveTest, CreateReplacesAFileOnlyWhenClosedWhole) {
    outcome = {};
    pc::Config config = qbm_test::test_config();
    config.drive_c = root;
    pc::Machine m(config);
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        // On success ax carries the file handle, which the write and the close below need.
        const auto h = pc::dos::create_file("STATS.DAT");
        record(h);
        record(pc::dos::write_file(h.ax, "new!", 4));
        // Until the close, the old content stands.
        outcome.seen = read_text(drive_root / "Stats.DAT");
        record(pc::dos::close_file(h.ax));
    });
    EXPECT_EQ(outcome.carry, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(outcome.seen, "old");
    EXPECT_EQ(read_text(root / "Stats.DAT"), "new!");
    // The new content is held in a temporary file with ".qbm-" in its name; none may remain once
    // the save is complete.
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".qbm-"), std::string::npos) << e.path();
}

TEST_F(DriveTest, AFailedWriteNeverReplacesTheOldFile) {
    outcome = {};
    pc::Config config = qbm_test::test_config();
    config.drive_c = root;
    pc::Machine m(config);
    qbm_test::FreeHost host;
    // A disk that fills up: the process may write files of 8 bytes at most.
    std::signal(SIGXFSZ, SIG_IGN);
    // Passing RLIMIT_FSIZE raises SIGXFSZ, which would end the test process by default. With the
    // signal ignored, the host write fails with an error instead, and the drive can report it.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so an unprivileged process can raise it again. It applies to
    // the whole process and therefore has to be restored right after the run.
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    qbm_test::run_on_machine(m, host, [] {
        const auto h = pc::dos::create_file("stats.dat");
        record(h);
        record(pc::dos::write_file(h.ax, "0123456789abcdef", 16));
        record(pc::dos::close_file(h.ax));
        // A handle left open after a failed write is not committed when the program ends.
        const auto h2 = pc::dos::create_file("stats.dat");
        record(pc::dos::write_file(h2.ax, "0123456789abcdef", 16));
    });
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The first create succeeds, its 16-byte write exceeds the 8-byte limit, and its close fails
    // too, which tells the program that the save did not happen. The last 1 is the write on the
    // second handle, whose create is not recorded.
    EXPECT_EQ(outcome.carry, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(read_text(root / "Stats.DAT"), "old");
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".qbm-"), std::string::npos) << e.path();
}

// Saves "new!" as `name` on a machine over the test's drive.
void save_new_content(const fs::path& root, const char* name) {
    // A static local can be used in the body without a capture. It is assigned on a separate line
    // because a static's initialiser runs only on the first call, and a later call would otherwise
    // save under the first name.
    static const char* saved_name;
    saved_name = name;
    outcome = {};
    pc::Config config = qbm_test::test_config();
    config.drive_c = root;
    pc::Machine m(config);
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        const auto h = pc::dos::create_file(saved_name);
        record(h);
        record(pc::dos::write_file(h.ax, "new!", 4));
        record(pc::dos::close_file(h.ax));
    });
}

// Replacing a file by a new one would normally give it the default mode and the saving user as
// owner, so both have to be carried over from the old file.
TEST_F(DriveTest, ASaveKeepsTheFilesModeAndOwnerAndGoesThroughASymlink) {
    fs::permissions(root / "Stats.DAT", fs::perms::owner_read | fs::perms::owner_write);
    // A different owner can only be given where this process may (as root).
    const bool may_give_owners = ::chown((root / "Stats.DAT").c_str(), 1234, 1234) == 0;
    save_new_content(root, "stats.dat");
    EXPECT_EQ(outcome.carry, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(read_text(root / "Stats.DAT"), "new!");
    EXPECT_EQ(fs::status(root / "Stats.DAT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // std::filesystem reports no owner, so the POSIX call is needed here.
    struct stat st {};
    ASSERT_EQ(::stat((root / "Stats.DAT").c_str(), &st), 0);
    if (may_give_owners) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 1234u);
    } else {
        EXPECT_EQ(st.st_uid, ::getuid());
    }

    // Load reads through a link; Save writes through it and the link stays.
    fs::create_symlink("Games/Notes/lesson1.sta", root / "link.sta");
    save_new_content(root, "link.sta");
    EXPECT_EQ(outcome.carry, (std::vector<int>{0, 0, 0}));
    // is_symlink examines the link itself without following it, so it would be false had the save
    // put a regular file in the link's place.
    EXPECT_TRUE(fs::is_symlink(root / "link.sta"));
    EXPECT_EQ(read_text(root / "Games" / "Notes" / "lesson1.sta"), "new!");
    // Both folders are searched, as a temporary could have been left beside the link or beside its
    // target.
    for (const fs::path& folder : {root, root / "Games" / "Notes"})
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().find(".qbm-"), std::string::npos) << e.path();
}

// This process's start time, as the kernel gives it (field 22 of /proc/self/stat).
std::string own_start_time() {
    const std::string stat = read_text("/proc/self/stat");
    // Field 2 is the process name in parentheses and may itself contain blanks or parentheses.
    // Searching for the last ')' and skipping two characters lands on field 3 whatever the name
    // is.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // The first word read is field 3, so the loop reads 20 words and leaves field 22 in the
    // variable.
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

// A temporary's name ends in process number, start time and counter; the older form lacks the
// start time. The start time tells a running owner from a later process that was given the same
// number.
TEST_F(DriveTest, TemporariesLeftByEndedProcessesGoAndNeverBlockASave) {
    const std::string pid = std::to_string(::getpid());
    const std::string start = own_start_time();
    // 4194999 lies above 4194304, the highest process number limit on Linux, so it cannot be
    // running. Process 1 does run, but not with the start time in the last name, so that file
    // counts as left behind.
    const std::vector<std::string> left_behind = {
        ".stats.dat.qbm-" + pid + "-0", // the older form, with this process's number
        ".stats.dat.qbm-" + pid + "-1",
        ".other.sta.qbm-4194999-12345-3",  // a process that no longer runs
        ".other.sta.qbm-1-999999999999-0", // a number taken again by another process
    };
    // The loop below adds counters 0 to 49 under this process's number and start time. These look
    // like live saves, so the save may neither delete nor overwrite them and has to find a free
    // name.
    std::vector<std::string> kept = {
        ".other.sta.qbm-1-7",      // a running process's, of the older form
        ".notes.qbm-old",          // not ours
        "plain.qbm-" + pid + "-0", // not hidden: not ours
    };
    // This process's own names for its next saves are in use: the save takes another.
    for (int n = 0; n < 50; ++n)
        kept.push_back(".stats.dat.qbm-" + pid + "-" + start + "-" + std::to_string(n));
    for (const auto& name : left_behind) write_text(root / name, "x");
    for (const auto& name : kept) write_text(root / name, "x");

    // Saving stats.dat also has to clear the leftovers of other.sta: the clean-up covers the
    // folder, not just the file being saved.
    save_new_content(root, "stats.dat");
    EXPECT_EQ(outcome.carry, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(read_text(root / "Stats.DAT"), "new!");
    for (const auto& name : left_behind) EXPECT_FALSE(fs::exists(root / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(root / name)) << name;
}

TEST_F(DriveTest, SeekReportsTheSizeAndReadsGiveTheBytes) {
    outcome = {};
    write_text(root / "ten.txt", "0123456789");
    pc::Config config = qbm_test::test_config();
    config.drive_c = root;
    pc::Machine m(config);
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        const auto h = pc::dos::open_file("TEN.TXT", 2);
        // Seeking to offset 0 from the end gives the size, 10. The next seek returns to the start;
        // without it the read would begin at the end and find nothing.
        record(pc::dos::seek_file(h.ax, 2, 0));
        record(pc::dos::seek_file(h.ax, 0, 0));
        char buffer[16] = {};
        record(pc::dos::read_file(h.ax, buffer, 16));
        // This puts the comparison's result in ax between the read and the close, so ax[3] below
        // is the comparison and 0 means the bytes match.
        outcome.ax.push_back(static_cast<uint16_t>(std::strncmp(buffer, "0123456789", 10)));
        record(pc::dos::close_file(h.ax));
    });
    EXPECT_EQ(outcome.ax[0], 10u);
    EXPECT_EQ(outcome.ax[1], 0u);
    EXPECT_EQ(outcome.ax[2], 10u); // the count that was there
    EXPECT_EQ(outcome.ax[3], 0u);
}

TEST_F(DriveTest, HelpFileFallsBackToTheProgramFolderWhenDriveCHasNone) {
    // The installed copy is read-only, as it is where the program is installed for all users.
    const fs::path installed = root / "installed";
    fs::create_directories(installed);
    write_text(installed / "quavr.hlp", "installed\r\n");
    fs::permissions(installed / "quavr.hlp", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(root / "drive" / "Games");
    write_text(root / "drive" / "Games" / "stats.dat", "x");
    // A decoy: it makes the later open of "stats.dat" fail only if the fallback really is limited
    // to the help file.
    write_text(installed / "stats.dat", "beside the program");

    struct Case {
        const char* label;
        std::string drive_file; // written as QUAVR.HLP on drive C first, unless empty
        std::string seen;       // what the first read gives
    } cases[] = {
        {"drive C has none: the installed copy", "", "installed\r\n"},
        {"drive C has one: drive C's", "drive c\r\n", "drive c\r\n"},
    };
    for (const auto& c : cases) {
        outcome = {};
        // Clears what an earlier case wrote, so that an empty drive_file really means drive C has
        // no help file.
        fs::remove(root / "drive" / "QUAVR.HLP");
        if (!c.drive_file.empty()) write_text(root / "drive" / "QUAVR.HLP", c.drive_file);
        pc::Config config = qbm_test::test_config();
        config.drive_c = root / "drive";
        config.program_dir = installed;
        pc::Machine m(config);
        qbm_test::FreeHost host;
        qbm_test::run_on_machine(m, host, [] {
            // Mode 2 asks for writing as well, yet the read-only installed copy must open, unlike
            // locked.dat on drive C.
            const auto h = pc::dos::open_file("quavr.hlp", 2);
            record(h);
            char buffer[16] = {};
            record(pc::dos::read_file(h.ax, buffer, 16));
            // The last ax is the read's byte count, so this line has to follow its record
            // directly. The count sets the length of the text, 11 for "installed\r\n".
            outcome.seen.assign(buffer, outcome.ax.back());
            record(pc::dos::close_file(h.ax));
        });
        EXPECT_EQ(outcome.carry, (std::vector<int>{0, 0, 0})) << c.label;
        EXPECT_EQ(outcome.seen, c.seen) << c.label;
    }

    // Only the help file's own name falls back, and the installed copy takes no writes.
    outcome = {};
    // The last case above left its own copy on drive C, which would be opened in place of the
    // installed one.
    fs::remove(root / "drive" / "QUAVR.HLP");
    pc::Config config = qbm_test::test_config();
    config.drive_c = root / "drive";
    config.program_dir = installed;
    pc::Machine m(config);
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(m, host, [] {
        const auto h = pc::dos::open_file("QUAVR.HLP  ", 2);
        record(h);
        record(pc::dos::write_file(h.ax, "x", 1));
        record(pc::dos::close_file(h.ax));
        record(pc::dos::open_file("stats.dat", 0));
        // The folder Games exists on this drive, so the failure comes from the missing file: a
        // help file name with a folder in front does not fall back.
        record(pc::dos::open_file("games\\quavr.hlp", 0));
    });
    // In order: the open succeeds despite the trailing blanks, the write is refused, the close
    // succeeds, and both remaining opens fail.
    EXPECT_EQ(outcome.carry, (std::vector<int>{0, 1, 0, 1, 1}));
    EXPECT_EQ(read_text(installed / "quavr.hlp"), "installed\r\n");
    fs::permissions(installed / "quavr.hlp", fs::perms::owner_all);
}

} // namespace
