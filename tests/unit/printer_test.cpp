// The printer on LPT1: a printout goes whole and in order to its file, FIFO or device, or as one
// job to the print service; a printer that cannot take it reports an error instead of hanging,
// dying of SIGPIPE or saying nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/services.h"
#include "support/files.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

using qbm_test::read_text;
constexpr uint8_t status_time_out = 0x01, status_io_error = 0x08;

bool status_ready(uint8_t s) {
    return (s & (status_time_out | status_io_error | 0x20)) == 0 && (s & 0x90) != 0;
}

// Lets more than two seconds of virtual time pass without output: the printout ends.
void pause_printer() { pc::cpu::busy_loop(4'000'000); }

// What the routine run on the machine did, step by step.
struct Step {
    uint8_t status_before = 0;
    bool written = false;
    uint8_t status_after = 0;
};
std::vector<Step> steps;
int printouts = 1;
std::string line = "\xC9\xCD\xCD\xBB Hits 0012\r\n"; // code page 437: ╔══╗

void print_line() {
    Step s;
    s.status_before = pc::bios::printer_status(0);
    s.written = static_cast<bool>(pc::dos::write_file(pc::dos::printer_handle, line.data(),
                                                      static_cast<uint16_t>(line.size())));
    pc::dos::printer_output('\r');
    pc::dos::printer_output('\n');
    s.status_after = pc::bios::printer_status(0);
    steps.push_back(s);
}

void print_some() {
    for (int i = 0; i < printouts; ++i) {
        print_line();
        print_line();
        pause_printer();
    }
}

const std::string printed_utf8 = "╔══╗ Hits 0012\r\n\r\n";

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        steps.clear();
        printouts = 1;
        if (const char* path = std::getenv("PATH")) saved_path = path;
    }
    void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }
    pc::Config config(pc::PrinterSetting setting, const fs::path& file = {}) const {
        pc::Config c = qbm_test::test_config();
        c.drive_c = root;
        c.printer = setting;
        c.printer_file = file;
        return c;
    }
    void run(const pc::Config& c) {
        pc::Machine machine(c);
        qbm_test::FreeHost host;
        qbm_test::run_on_machine(machine, host, print_some);
    }
    // A stand-in for the print service's lp: each job's standard input goes to job-N and its
    // arguments to args-N; it exits with `exit_status`.
    void install_lp(int exit_status) {
        const fs::path bin = root / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "lp") << "#!/bin/sh\n"
                                     "n=$(ls '"
                                  << root.string()
                                  << "' | grep -c '^job-')\n"
                                     "cat > '"
                                  << root.string()
                                  << "/job-'$n\n"
                                     "echo \"$@\" > '"
                                  << root.string()
                                  << "/args-'$n\n"
                                     "echo 'request id is fake-1 (1 file(s))'\n"
                                     "exit "
                                  << exit_status << "\n";
        fs::permissions(bin / "lp", fs::perms::owner_all);
        ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    }
    qbm_test::ScratchFolder scratch_{"qbm-printer"};
    const fs::path root = scratch_.path();
    std::string saved_path;
};

TEST_F(PrinterTest, APrintoutGoesToItsFileWholeAndAfterWhatWasThere) {
    std::ofstream(root / "quavr.prn") << "before\n";
    printouts = 2;
    run(config(pc::PrinterSetting::file));
    EXPECT_EQ(read_text(root / "quavr.prn"),
              "before\n" + printed_utf8 + printed_utf8 + printed_utf8 + printed_utf8);
    ASSERT_EQ(steps.size(), 4u);
    for (const Step& s : steps) {
        EXPECT_TRUE(status_ready(s.status_before));
        EXPECT_TRUE(s.written);
        EXPECT_TRUE(status_ready(s.status_after));
    }
}

TEST_F(PrinterTest, APrinterFileThatCannotTakeThePrintoutReportsAnError) {
    fs::create_directories(root / "folder");
    struct Case {
        const char* name;
        fs::path file;
        bool ready_at_first; // the file opens, and only writing fails
    } cases[] = {
        {"a folder", root / "folder", false},
        {"a missing folder", root / "missing" / "lpt1.txt", false},
        {"a full device", "/dev/full", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        run(config(pc::PrinterSetting::file, c.file));
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(status_ready(steps[0].status_before), c.ready_at_first);
        for (const Step& s : steps) {
            EXPECT_FALSE(s.written);
            EXPECT_FALSE(status_ready(s.status_after));
        }
    }
    EXPECT_TRUE(fs::is_directory(root / "folder"));
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(PrinterTest, NoPrinterFileNameMeansNoPrinter) {
    pc::Config c = config(pc::PrinterSetting::file);
    c.printer_file_name.clear();
    run(c);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(status_ready(steps[0].status_before));
    EXPECT_FALSE(steps[0].written);
}

TEST_F(PrinterTest, AFifoWithNobodyReadingIsAnErrorWithinASecondOrSo) {
    const fs::path fifo = root / "lpt1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    run(config(pc::PrinterSetting::file, fifo));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(status_ready(steps[0].status_before));
    EXPECT_FALSE(steps[0].written);
    EXPECT_FALSE(status_ready(steps[1].status_after));
    // One second of patience per attempt to reach a reader, never a hang.
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_GE(waited, std::chrono::milliseconds(900));
}

TEST_F(PrinterTest, AReaderAtAFifoGetsEachPrintoutWholeAsOneStream) {
    const fs::path fifo = root / "lpt1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader takes what comes until the printer closes the FIFO: the end of one printout.
    std::string received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    run(config(pc::PrinterSetting::file, fifo));
    reader.join();
    EXPECT_EQ(received, printed_utf8 + printed_utf8);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(steps[1].written);
}

TEST_F(PrinterTest, AReaderThatGoesAwayIsAnErrorNotTheEndOfTheProgram) {
    const fs::path fifo = root / "lpt1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there when the printer opens, and gone before the first byte: the write
    // raises SIGPIPE, which must not end this test process.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    static int reader_fd;
    reader_fd = reader;
    struct Once {
        static void routine() {
            Step s;
            s.status_before = pc::bios::printer_status(0);
            ::close(reader_fd);
            s.written = static_cast<bool>(pc::dos::write_file(pc::dos::printer_handle, line.data(),
                                                              static_cast<uint16_t>(line.size())));
            s.status_after = pc::bios::printer_status(0);
            steps.push_back(s);
        }
    };
    pc::Machine machine(config(pc::PrinterSetting::file, fifo));
    qbm_test::FreeHost host;
    qbm_test::run_on_machine(machine, host, Once::routine);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(status_ready(steps[0].status_before));
    EXPECT_FALSE(steps[0].written);
    EXPECT_FALSE(status_ready(steps[0].status_after));
}

TEST_F(PrinterTest, ThePrintServiceGetsEachPrintoutAsOneJobInUtf8) {
    install_lp(0);
    printouts = 2;
    run(config(pc::PrinterSetting::system));
    EXPECT_EQ(read_text(root / "job-0"), printed_utf8 + printed_utf8);
    EXPECT_EQ(read_text(root / "job-1"), printed_utf8 + printed_utf8);
    EXPECT_FALSE(fs::exists(root / "job-2"));
    EXPECT_EQ(read_text(root / "args-0"), "\n"); // the default printer, no other arguments
    ASSERT_EQ(steps.size(), 4u);
    for (const Step& s : steps) {
        EXPECT_TRUE(status_ready(s.status_before));
        EXPECT_TRUE(s.written);
    }
}

TEST_F(PrinterTest, TheProgramsEndSendsThePrintoutItWasIn) {
    install_lp(0);
    struct Once {
        static void routine() { print_line(); }
    };
    {
        pc::Machine machine(config(pc::PrinterSetting::system));
        qbm_test::FreeHost host;
        qbm_test::run_on_machine(machine, host, Once::routine);
    }
    EXPECT_EQ(read_text(root / "job-0"), printed_utf8);
}

TEST_F(PrinterTest, NoPrintServiceOrARefusedJobIsAPrinterError) {
    // No lp anywhere on PATH.
    ::setenv("PATH", (root / "nothing").c_str(), 1);
    run(config(pc::PrinterSetting::system));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_FALSE(status_ready(steps[0].status_before));

    // An lp that refuses (no default printer): the lost job shows at the next look.
    install_lp(1);
    steps.clear();
    printouts = 2;
    run(config(pc::PrinterSetting::system));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_TRUE(status_ready(steps[0].status_before));
    EXPECT_FALSE(status_ready(steps[2].status_before));
    EXPECT_TRUE(fs::exists(root / "job-0"));
}

} // namespace

// A host that shows printouts itself (a web page's panel) gets each one whole when it ends: two
// seconds after its last byte, or at the run's end, also when the host stops the run.
TEST_F(PrinterTest, AHostThatTakesPrintoutsGetsEachOneWholeAtItsEnd) {
    struct PrintoutHost : qbm_test::FreeHost {
        explicit PrintoutHost(uint64_t limit) : FreeHost(limit) {}
        void printout(const std::string& text) override { printed.push_back(text); }
        std::vector<std::string> printed;
    };
    const std::string two_lines = printed_utf8 + printed_utf8;
    struct Case {
        const char* name;
        int printouts;
        bool stopped; // the host stops the run after a second, in the middle of the printout
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"two printouts", 2, false, {two_lines, two_lines}},
        {"the run ends by the host's stop", 1, true, {two_lines}},
    };
    struct Unpaused {
        static void routine() {
            print_line();
            print_line();
            pc::cpu::busy_loop(1'000'000); // half a second: the printout goes on
            pc::cpu::busy_loop(4'000'000); // the host stops the run in here
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        printouts = c.printouts;
        PrintoutHost host(c.stopped ? pc::pit_hz : 3600 * pc::pit_hz);
        {
            pc::Machine machine(config(pc::PrinterSetting::host));
            if (c.stopped) {
                EXPECT_THROW(qbm_test::run_on_machine(machine, host, Unpaused::routine),
                             pc::HostStop);
                EXPECT_EQ(host.printed, c.expected) << "when the run ended";
            } else {
                qbm_test::run_on_machine(machine, host, print_some);
            }
        }
        EXPECT_EQ(host.printed, c.expected);
        for (const Step& s : steps) {
            EXPECT_TRUE(status_ready(s.status_before));
            EXPECT_TRUE(s.written);
            EXPECT_TRUE(status_ready(s.status_after));
        }
        EXPECT_FALSE(fs::exists(root / "quavr.prn")) << "no printer file in drive C";
    }
}
