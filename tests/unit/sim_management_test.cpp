// The simulated terminal's management calls: clock, receipt printing, tracing, state, queries.
#include "print_child.h"
#include "sim/sim_payment.h"
#include "sim_txn.h"

#include <ctime>
#include <future>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

using SimManagement = SimStateTest;

Transaction_out sale(const std::string& amount) {
    return launch({"00", amount});
}

// Year, month, day, hour, minute, second.
TimeDate_out set_time(const TimeDate_in& in) {
    return answer_of(SetTimeDate, in);
}

short terminal_state() {
    const Status_out out = answer_of(GetTerminalState);
    EXPECT_EQ(out.DiagRequestOut, 0);
    return out.StateOut;
}

ReadTracks_out read_tracks() {
    return answer_of(ReadSwipeCardTracks);
}

TEST_F(SimManagement, TheSetClockRunsOnAndSurvivesARestart) {
    ASSERT_EQ(set_time({"26", "12", "04", "09", "05", "00"}).StatusOut, 0);
    const std::string date = text_of(sale("1500").DateTimeOut); // yymmddhhmmss
    EXPECT_EQ(date.substr(0, 10), "2612040905");
    EXPECT_LE(std::stoi(date.substr(10)), 5) << "runs on from the time set";

    EXPECT_NE(set_time({"26", "02", "30", "09", "05", "00"}).StatusOut, 0);
    EXPECT_EQ(text_of(sale("1500").DateTimeOut).substr(0, 6), "261204") << "a refusal keeps it";

    korvex_sim_reload_state();
    EXPECT_EQ(text_of(sale("1500").DateTimeOut).substr(0, 10), "2612040905");

    // A damaged kept offset, beyond any year the terminal takes: the system's clock.
    auto today = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[8];
        std::strftime(text, sizeof text, "%y%m%d", &local);
        return std::string(text);
    };
    // Another till on the same state folder sets the clock back: seen at the next
    // call, without a restart.
    std::ofstream(state_dir_ + "/terminal.conf") << "clock_offset=0\n";
    EXPECT_EQ(text_of(sale("1500").DateTimeOut).substr(0, 6), today()) << "another process";
    for (const char* kept : {"9223372036854775807", "-9223372036854775807"}) {
        std::ofstream(state_dir_ + "/terminal.conf") << "clock_offset=" << kept << "\n";
        korvex_sim_reload_state();
        EXPECT_EQ(text_of(sale("1500").DateTimeOut).substr(0, 6), today()) << kept;
    }

    // What the terminal keeps is the tester's alone, also files and a folder that
    // were left readable (terminal.conf above was written with the default mode).
    std::filesystem::permissions(state_dir_, std::filesystem::perms(0755));
    korvex_sim_reload_state();
    sale("1500");
    EXPECT_EQ(std::filesystem::status(state_dir_).permissions(), std::filesystem::perms(0700));
    std::set<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(state_dir_)) {
        kept.insert(entry.path().filename());
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms(077),
                  std::filesystem::perms::none)
            << entry.path();
    }
    for (const char* name : {"batch.db", "batch.db-wal", "batch.db-shm", "terminal.conf"})
        EXPECT_TRUE(kept.count(name)) << name;
}

TEST_F(SimManagement, TheStateWalksThroughASaleAndIsAnsweredAtOnce) {
    EXPECT_EQ(terminal_state(), sim::kStateIdle);
    // A sale of about 2.5 s, each step about half a second: a state that waited for
    // the sale's step would take hundreds of milliseconds, far beyond what a loaded
    // machine adds to a call that waits for nothing.
    korvex_sim_set_delay_scale(0.25);
    auto running = std::async(std::launch::async, [] { return sale("1500"); });
    std::vector<short> seen;
    auto slowest = std::chrono::steady_clock::duration::zero();
    while (running.wait_for(0ms) != std::future_status::ready) {
        const auto start = std::chrono::steady_clock::now();
        const short state = terminal_state();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(text_of(running.get().TransactionStatusOut), "00");
    EXPECT_EQ(terminal_state(), sim::kStateIdle);
    const std::vector<short> steps = {sim::kStateCardInsert, sim::kStatePinEntryFirstAttempt,
                                      sim::kStateAuthorising, sim::kStateCompletion};
    auto from = seen.begin();
    for (short step : steps) {
        from = std::find(from, seen.end(), step);
        EXPECT_NE(from, seen.end()) << "state " << step << " not seen in order";
    }
    EXPECT_LT(slowest, 250ms) << "the state waits for nothing the sale holds";
}

// Printing switched on and off, and a switch that does not exist: the management
// scenario.
TEST_F(SimManagement, ReceiptPrintingOffPrintsNothingAndIsKeptAcrossARestart) {
    print_test::SimTill till("PrinterState-management");
    InitTxnReceiptPrint_InOut off{0, -1};
    SetTxnReceiptPrintStatus(&off);
    EXPECT_EQ(off.DiagRequestOut, 0);
    korvex_sim_reload_state();
    EXPECT_EQ(text_of(sale("1500").TransactionStatusOut), "00");
    EXPECT_FALSE(till.next_line(300)) << "a receipt was printed with printing off";
}

SetTraceTlvMessagesEnabelement_InOut set_trace(const std::string& folder, bool on) {
    SetTraceTlvMessagesEnabelement_InOut io{};
    put(io.FolderPathInOut, folder);
    io.TraceEnabelementINOut = on ? 1 : 0;
    SetTraceTlvMessagesEnabelement(&io);
    return io;
}

TEST_F(SimManagement, TracingWritesEveryLaterCallWithItsRecords) {
    const std::string folder = state_dir_ + "-trace";
    std::filesystem::create_directories(folder);
    const auto on = set_trace(folder, true);
    ASSERT_EQ(on.DiagRequestOut, 0);
    EXPECT_EQ(on.TraceEnabelementINOut, 1);
    EXPECT_EQ(text_of(on.FolderPathInOut), folder);

    set_time({"26", "12", "04", "09", "05", "00"});
    terminal_state();
    set_trace(folder, false);
    terminal_state(); // after the switch-off: not traced

    const std::string trace = read_file(folder + "/korvex-trace.log");
    // One heading line per call ("<date> <time> <call>"), the items indented below it.
    std::vector<std::string> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ')
            calls.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"SetTimeDate", "GetTerminalState",
                                               "SetTraceTlvMessagesEnabelement"}))
        << "the call that switches tracing on is not traced, the one that switches it off is";
    // The date request: "26" at the start of an 18-byte record, in hex and as text.
    const auto date = trace.find(" SetTimeDate\n");
    ASSERT_NE(date, std::string::npos) << trace;
    const std::string entry = trace.substr(date, trace.find(" GetTerminalState", date) - date);
    EXPECT_NE(entry.find("T=02 L=0018 request\n    0000  32 36 00 31 32 00 30 34 00 30 39 00 30 "
                         "35 00 30  |26.12.04.09.05.0|\n    0010  30 00"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("T=03 L=0004 response\n    0000  00 00 00 00"), std::string::npos)
        << "result 0, status 0\n"
        << entry;
    EXPECT_NE(trace.find("T=03 L=0004 response\n    0000  01 00 00 00"), std::string::npos)
        << "the idle state";
}

TEST_F(SimManagement, TracingRefusesAFolderItCannotWriteAndDefaultsAnEmptyOne) {
    const std::string file = state_dir_ + "-not-a-folder";
    std::ofstream(file) << "x";
    const auto refused = set_trace(file, true); // a folder that is missing: the scenario
    EXPECT_NE(refused.DiagRequestOut, 0);
    EXPECT_EQ(refused.TraceEnabelementINOut, 0) << "tracing returned off";
    const auto io = set_trace("", true);
    EXPECT_EQ(io.DiagRequestOut, 0);
    EXPECT_EQ(text_of(io.FolderPathInOut), state_dir_ + "/trace");
    terminal_state();
    set_trace("", false);
    EXPECT_NE(read_file(state_dir_ + "/trace/korvex-trace.log").find("GetTerminalState"),
              std::string::npos);
}

// The bytes of every item of a trace, as one string (a secret may span two rows).
std::string traced_bytes(const std::string& trace) {
    std::string bytes;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const auto bar = line.find("  |");
        if (line.rfind("    ", 0) != 0 || bar == std::string::npos || bar < 10)
            continue;
        std::istringstream hex(line.substr(10, bar - 10));
        for (std::string pair; hex >> pair;)
            bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return bytes;
}

// Traces are mailed to support: no password, track or whole card number in them, and
// the file is the owner's alone, never reached through a link.
TEST_F(SimManagement, TracesHoldNoSecretAndAreTheOwnersAlone) {
    const std::string folder = state_dir_ + "-trace-secrets";
    const std::string file = folder + "/korvex-trace.log";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(folder + "/elsewhere", file);
    EXPECT_NE(set_trace(folder, true).DiagRequestOut, 0) << "a link in the file's place";
    EXPECT_FALSE(std::filesystem::exists(folder + "/elsewhere"));
    std::filesystem::remove(file);
    std::ofstream(file) << "";
    std::filesystem::permissions(file, std::filesystem::perms(0644));

    ASSERT_EQ(set_trace(folder, true).DiagRequestOut, 0);
    SetPasswordIn password{};
    put(password.PasswordIn, "987654321");
    SetPasswordOut answer{};
    SetPassword(&password, &answer);
    const std::string track2 = text_of(read_tracks().Track2BufferOut);
    set_trace(folder, false);

    const std::string bytes = traced_bytes(read_file(file));
    ASSERT_NE(bytes.find("ReadSwipeCardTracks"), std::string::npos);
    const std::string pan = track2.substr(1, track2.find('=') - 1);
    for (const std::string& secret : {std::string("987654321"), track2, pan.substr(6)})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

bool luhn_valid(const std::string& pan) {
    int sum = 0;
    for (std::size_t i = 0; i < pan.size(); ++i) {
        int digit = pan[pan.size() - 1 - i] - '0';
        if (i % 2 == 1)
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
    }
    return !pan.empty() && sum % 10 == 0;
}

// The tracks' card, name, expiry and service code: the management scenario.
TEST_F(SimManagement, ASwipedCardGivesIsoTracksOneAndTwo) {
    const ReadTracks_out out = read_tracks(); // its statuses: see the testers' swipes
    // Track 1: %B PAN ^ SURNAME/FIRST NAME ^ YYMM service-code discretionary ?
    // Track 2: ; PAN = YYMM service-code discretionary ?, the same card.
    const std::string one = text_of(out.Track1BufferOut), two = text_of(out.Track2BufferOut);
    std::smatch t1, t2;
    ASSERT_TRUE(
        std::regex_match(one, t1, std::regex(R"(%B(\d{13,19})\^([^^]{2,26})\^(\d{7})[^?]*\?)")))
        << one;
    ASSERT_TRUE(std::regex_match(two, t2, std::regex(R"(;(\d{13,19})=(\d{7})[^?]*\?)"))) << two;
    EXPECT_LE(one.size(), 79u);
    EXPECT_LE(two.size(), 40u);
    EXPECT_EQ(t2.str(1), t1.str(1));
    EXPECT_TRUE(luhn_valid(t1.str(1))) << t1.str(1);
}

TEST_F(SimManagement, TestersCanSpoilOrCancelASwipe) {
    // Track statuses 0 ISO_OK, 3 DEF_LRC, 6 NO_DATA, 7 USER_CANCEL; a track is given
    // only when read.
    struct Case {
        const char* swipe;
        short track1, track2, track3;
    };
    for (const Case& c :
         {Case{nullptr, 0, 0, 6}, Case{"bad-lrc", 0, 3, 6}, Case{"cancel", 7, 7, 7}}) {
        SCOPED_TRACE(c.swipe ? c.swipe : "read");
        ScopedEnv swipe("KORVEX_SIM_SWIPE", c.swipe);
        const ReadTracks_out out = read_tracks();
        EXPECT_EQ(out.DiagRequestOut, 0);
        EXPECT_EQ(std::tuple(out.Track1StatusOut, out.Track2StatusOut, out.Track3StatusOut),
                  std::tuple(c.track1, c.track2, c.track3));
        EXPECT_EQ(text_of(out.Track1BufferOut).empty(), c.track1 != 0);
        EXPECT_EQ(text_of(out.Track2BufferOut).empty(), c.track2 != 0);
        EXPECT_EQ(text_of(out.Track3BufferOut), "");
    }
}

TEST_F(SimManagement, TheSwipeIsACardInsertStateAndWaitsForNoSale) {
    korvex_sim_set_delay_scale(0.04); // a swipe of 0.1 s
    auto reading = std::async(std::launch::async, read_tracks);
    std::set<short> seen;
    while (reading.wait_for(1ms) != std::future_status::ready)
        seen.insert(terminal_state());
    EXPECT_EQ(reading.get().Track1StatusOut, 0);
    EXPECT_TRUE(seen.count(sim::kStateCardInsert));
    EXPECT_EQ(terminal_state(), sim::kStateIdle);

    // While a sale holds the card reader, a swipe is not allowed.
    auto selling = std::async(std::launch::async, [] { return sale("1500"); });
    while (terminal_state() == sim::kStateIdle)
        std::this_thread::sleep_for(1ms);
    const ReadTracks_out refused = read_tracks();
    EXPECT_EQ(refused.Track1StatusOut, 9) << "NOT_ALLOWED";
    EXPECT_EQ(text_of(selling.get().TransactionStatusOut), "00");
}

PrintInformation_out print_information(const std::string& text) {
    PrintInformation_in in{};
    put(in.PrintBufferIn, text);
    return answer_of(PrintInformationsLaunch, in);
}

TEST_F(SimManagement, PrintInformationPrintsOneJobPerLine) {
    print_test::SimTill till("PrinterState-information");
    const PrintInformation_out out =
        print_information("OPEN 9-18\\nCLOSED SUNDAY\\n\\nEND\nLAST\\n");
    EXPECT_EQ(out.DiagRequestOut, 0);
    EXPECT_EQ(out.StatusOut, 0);
    // Each job's text and style digit (0, the normal style); the empty line is a line.
    for (const char* line : {"OPEN 9-180\n", "CLOSED SUNDAY0\n", " 0\n", "END0\n", "LAST0\n"})
        EXPECT_EQ(till.next_line().value_or("(none)"), line);
    EXPECT_FALSE(till.next_line(200)) << "a break at the end opens no new line";

    for (const char status : {'\x01', '\x02'}) { // out of paper, printer error
        write_file("PrinterState-information", std::string(1, status));
        EXPECT_EQ(print_information("A\\nB").StatusOut, status) << "printer status " << int(status);
    }
    kill(till.pid(), SIGKILL); // no print server on the port any more
    waitpid(till.pid(), nullptr, 0);
    EXPECT_NE(print_information("HELLO").StatusOut, 0);
}

TEST_F(SimManagement, ApplicationsCanBeDisabledByTesters) {
    auto enabled = [](short id) {
        const auto out = answer_of(CheckAppEnablement, CheckApplicationEnablementIn{id});
        return std::pair{out.DiagRequestOut, out.EnablementResultOut};
    };
    ScopedEnv disabled("KORVEX_SIM_DISABLED_APPS", "1,3");
    const std::vector<short> expected = {1, 0, 1, 0, 1};
    for (short id = 0; id < 5; ++id)
        EXPECT_EQ(enabled(id).second, expected[id]) << id;
    EXPECT_EQ(enabled(-1).first, 3); // 0 to 4 enabled and 5 refused: the management scenario

    // Every type's eligibility and limits: the management and limits scenarios.
    CheckEligibility_in in{};
    put(in.TransactionTypeIn, "00");
    ScopedEnv payment_off("KORVEX_SIM_DISABLED_APPS", "0");
    EXPECT_EQ(answer_of(CheckEligibilityLaunch, in).EligibilityResultOut, 0)
        << "the payment application is off";
}

// The result code of a call given its answer record but no request.
template <class In, class Out> short without_request(void (*call)(const In*, Out*)) {
    Out out{};
    call(nullptr, &out);
    call(nullptr, nullptr);
    return out.DiagRequestOut;
}

// A till that passes no record (or only the answer) gets no crash.
TEST_F(SimManagement, MissingRecordsAreRefusedWithoutACrash) {
    GetTerminalState(nullptr);
    SetTxnReceiptPrintStatus(nullptr);
    SetTraceTlvMessagesEnabelement(nullptr);
    SetIPAddress(nullptr);
    SetPath(nullptr);
    ReadSwipeCardTracks(nullptr);
    for (const short result :
         {without_request(SetTimeDate), without_request(CheckEligibilityLaunch),
          without_request(CheckPEDAuthenticity), without_request(PrintInformationsLaunch),
          without_request(CheckAppEnablement)})
        EXPECT_EQ(result, 3);
}

// The PED's serial numbers: the management scenario.
TEST_F(SimManagement, CertificateChecks) {
    auto set_path = [](const std::string& path) {
        SetSSLCertificate_InOut io{};
        put(io.PathIn, path);
        SetPath(&io);
        return io.DiagRequestOut;
    };
    const std::string pem = state_dir_ + "-cert.pem", other = state_dir_ + "-key.pem";
    std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    std::ofstream(other) << "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n";
    EXPECT_EQ(set_path(pem), 0); // no certificate, a missing one, a folder: the scenario
    EXPECT_NE(set_path(other), 0);
    EXPECT_NE(set_path("/dev/zero"), 0) << "a device that never ends";
}

} // namespace
