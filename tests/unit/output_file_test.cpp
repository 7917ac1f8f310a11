// Output files are opened as a shell redirection opens them: devices, FIFOs and the process's
// own streams are written in place; regular files, also behind symlinks, are replaced whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/output_file.h"
#include "host/stop_signals.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using qbm_test::read_text;
// Fixture shared by the tests below: each works in its own scratch folder and ends, where it
// matters, by asking which entries the write added there.
class OutputFileTest : public ::testing::Test {
protected:
    // Everything in the folder but `keep`: what a write left behind.
    std::vector<std::string> others(const std::vector<std::string>& keep) const {
        // The iteration lists the top level only and in no fixed order. The callers expect an
        // empty result, where order plays no part, and a failed comparison then prints the names
        // left over.
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(root)) {
            const std::string name = e.path().filename().string();
            if (std::find(keep.begin(), keep.end(), name) == keep.end()) found.push_back(name);
        }
        return found;
    }
    // Must stay declared above `root`: members are initialised in declaration order, and `root`
    // takes its path from this object.
    qbm_test::ScratchFolder scratch_{"qbm-output"};
    const fs::path root = scratch_.path();
};

TEST_F(OutputFileTest, ARegularFileIsReplacedWholeAndKeepsItsMode) {
    const fs::path file = root / "dump.txt";
    // The temporary stream closes at the end of the statement, so the old content is in the file
    // before anything opens it again.
    std::ofstream(file) << "old content";
    // Mode 0600 is set explicitly so that a replacement created with other permissions would show
    // up in the check after the commit.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    std::string error;
    auto out = host::open_output_file(file, error);
    ASSERT_TRUE(out) << error;
    EXPECT_FALSE(out->in_place());
    ASSERT_TRUE(out->write("new", error)) << error;
    // Until the commit the old content stands.
    EXPECT_EQ(read_text(file), "old content");
    ASSERT_TRUE(out->commit(error)) << error;
    EXPECT_EQ(read_text(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(others({"dump.txt"}), std::vector<std::string>{});
}

TEST_F(OutputFileTest, AnAbandonedFileLeavesTheOldOneAndNoTemporary) {
    const fs::path file = root / "dump.txt";
    std::ofstream(file) << "old content";
    std::string error;
    {
        // The inner scope ends without a commit, so the destructor of `out` has to discard the
        // half-written output before the checks run.
        auto out = host::open_output_file(file, error);
        ASSERT_TRUE(out) << error;
        ASSERT_TRUE(out->write("half", error));
    }
    EXPECT_EQ(read_text(file), "old content");
    EXPECT_EQ(others({"dump.txt"}), std::vector<std::string>{});
}

TEST_F(OutputFileTest, ASymlinkIsFollowedAndItsTargetReplaced) {
    fs::create_directories(root / "real");
    std::ofstream(root / "real" / "target.txt") << "old";
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory. The second link is absolute and points to a file that does not exist yet, so the
    // write has to create it.
    fs::create_symlink("real/target.txt", root / "link.txt");
    fs::create_symlink(root / "real" / "new.txt", root / "dangling.txt");
    std::string error;
    ASSERT_TRUE(host::write_output_file(root / "link.txt", "through the link", error)) << error;
    ASSERT_TRUE(host::write_output_file(root / "dangling.txt", "made", error)) << error;
    // Both links must still be links: a rename onto the link's own path would have turned it into
    // a regular file and left the target unchanged.
    EXPECT_TRUE(fs::is_symlink(root / "link.txt"));
    EXPECT_TRUE(fs::is_symlink(root / "dangling.txt"));
    EXPECT_EQ(read_text(root / "real" / "target.txt"), "through the link");
    EXPECT_EQ(read_text(root / "real" / "new.txt"), "made");
    EXPECT_EQ(others({"real", "link.txt", "dangling.txt"}), std::vector<std::string>{});
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlace) {
    const fs::path fifo = root / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for reading blocks until a writer arrives, so the reader needs its own
    // thread. It reads to the end of the data, which comes once the write side is closed.
    std::thread reader([&] { received = read_text(fifo); });
    std::string error;
    // The result is kept and checked only after the join, because leaving the test with a joinable
    // thread would terminate the process.
    const bool written = host::write_output_file(fifo, "to the reader", error);
    reader.join();
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(received, "to the reader");
    struct stat st {};
    // lstat looks at the entry itself, which must still be the FIFO and not a regular file put in
    // its place.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Nothing ever blocks on a FIFO: a reader that comes within the second is waited for (and the
// output then blocks as usual while the reader is slow); with none, the open is refused.
TEST_F(OutputFileTest, AFifoIsWaitedForASecondForItsReaderThenRefused) {
    const fs::path fifo = root / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread late_reader([&] {
        // 300 ms falls well inside the one-second wait, so the open below starts with no reader
        // and succeeds when this one appears.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        received = read_text(fifo);
    });
    std::string why;
    const int fd = host::open_in_place(fifo, why);
    EXPECT_GE(fd, 0) << why;
    if (fd >= 0) {
        // The descriptor must be in blocking mode by the time it is handed over; otherwise a full
        // pipe would fail the write instead of making it wait for a slow reader.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(::write(fd, "late", 4), 4);
        ::close(fd);
    }
    late_reader.join();
    EXPECT_EQ(received, "late");

    // No reader exists any more, so both ways of opening, as an output file and as a stdio stream,
    // must give up with the same message.
    for (const bool as_stream : {false, true}) {
        const auto started = std::chrono::steady_clock::now();
        std::string error;
        bool opened = false;
        if (as_stream) {
            std::FILE* stream = host::open_stream_in_place(fifo, why);
            opened = stream != nullptr;
            if (stream != nullptr) std::fclose(stream);
        } else {
            opened = static_cast<bool>(host::open_output_file(fifo, error));
            why = error;
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_FALSE(opened);
        EXPECT_NE(why.find("nothing reads from this FIFO or pipe (a reader was waited for 1 "
                           "second)"),
                  std::string::npos)
            << why;
        // The lower bound shows that the wait really took place; the upper one is generous so that
        // a loaded machine does not fail the test.
        EXPECT_GE(waited, std::chrono::milliseconds(host::fifo_reader_patience_ms));
        EXPECT_LT(waited, std::chrono::seconds(10));
    }
}

// A reader that goes away is an error of the next write (with SIGPIPE ignored, as the program
// ignores it), never the end of the process.
TEST_F(OutputFileTest, AReaderThatLeavesIsAnErrorOfTheWrite) {
    // The SIGPIPE disposition belongs to the whole process, so the current one is read here and
    // put back as the last step.
    struct sigaction before {};
    ::sigaction(SIGPIPE, nullptr, &before);
    host::ignore_broken_pipes();
    const fs::path fifo = root / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char c;
        (void)!::read(fd, &c, 1);
        ::close(fd); // gone after the first byte
    });
    std::string error;
    auto out = host::open_output_file(fifo, error);
    ASSERT_TRUE(out) << error;
    ASSERT_TRUE(out->write("x", error)) << error;
    // After the join the only read end is closed, so the next write is certain to meet a pipe
    // without readers.
    reader.join();
    EXPECT_FALSE(out->write("more", error));
    EXPECT_EQ(error, "cannot write " + fifo.string() + ": Broken pipe");
    ::sigaction(SIGPIPE, &before, nullptr);
}

TEST_F(OutputFileTest, TheProcesssOwnStreamsAreWrittenInPlaceEvenWhenTheyAreFiles) {
    // Standard output redirected to a regular file, reached through /proc/self/fd.
    const fs::path redirected = root / "stdout.txt";
    const int fd = ::open(redirected.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // This entry leads to a regular file, which by its type alone would be replaced; the path
    // through the process's own descriptor is what calls for writing in place.
    const fs::path stream = "/proc/self/fd/" + std::to_string(fd);
    std::string error;
    auto out = host::open_output_file(stream, error);
    ASSERT_TRUE(out) << error;
    EXPECT_TRUE(out->in_place());
    ASSERT_TRUE(out->write("dumped", error)) << error;
    ASSERT_TRUE(out->commit(error)) << error;
    ::close(fd);
    EXPECT_EQ(read_text(redirected), "dumped");
    EXPECT_EQ(others({"stdout.txt"}), std::vector<std::string>{});
}

TEST_F(OutputFileTest, ADeviceIsWrittenInPlaceAndItsErrorsReported) {
    // A device node of our own where we may make one; the machine's own otherwise (which only
    // root could have replaced).
    fs::path null_device = "/dev/null", full_device = "/dev/full";
    // On Linux, character device 1:3 is the null device and 1:7 the full one, whose writes fail
    // for lack of space. Creating nodes needs privilege; unless both calls succeed, the paths keep
    // pointing to /dev.
    if (::mknod((root / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
        ::mknod((root / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        null_device = root / "null";
        full_device = root / "full";
    }
    std::string error;
    EXPECT_TRUE(host::write_output_file(null_device, "gone", error)) << error;
    EXPECT_FALSE(host::write_output_file(full_device, "no room", error));
    EXPECT_EQ(error, "cannot write " + full_device.string() + ": No space left on device");
    // Neither the successful nor the failed write may have put a regular file where the device
    // node was.
    for (const fs::path& device : {null_device, full_device}) {
        struct stat st {};
        ASSERT_EQ(::lstat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
    }
    // Both names are listed whether or not the nodes were made, since a name that is absent does
    // no harm here.
    EXPECT_TRUE(others({"null", "full"}).empty());
}

TEST_F(OutputFileTest, WhatCannotBeOpenedIsNamedInTheError) {
    std::string error;
    // The parent folder does not exist and is not created; the message carries the full path as
    // given and the system's reason.
    EXPECT_FALSE(host::open_output_file(root / "missing" / "x.txt", error));
    EXPECT_EQ(error, "cannot write " + (root / "missing" / "x.txt").string() +
                         ": No such file or directory");
    EXPECT_FALSE(host::open_output_file(root, error)); // a folder
    EXPECT_FALSE(error.empty());
}

} // namespace
